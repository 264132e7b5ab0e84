// The lock options page state and the CD pause settings.
#include <gtest/gtest.h>

#include "ObjectTestVip.h"
#include "core/Texts.h"
#include "core/UiHook.h"
#include "tests/kit/ScriptedUiHook.h"

namespace {

TEST(ObjectLockOptions, PageShowsTheFourLocksAndWritesThemBackOnOk) {
  TestVip v(1);
  MainSettings.Flags = static_cast<int32_t>(kLockNoMove | kLockNoFades | 0x3);
  MainSettings.Flags4 = 0x2000;  // control 282 shows unticked
  LockOptionsPage page;
  page.Load();
  EXPECT_TRUE(page.ticked[0]);
  EXPECT_FALSE(page.ticked[1]);
  EXPECT_TRUE(page.ticked[2]);
  EXPECT_FALSE(page.ticked[3]);
  EXPECT_FALSE(page.ticked[7]);
  EXPECT_TRUE(page.ticked[8]);
  for (bool& t : page.ticked) t = !t;
  page.Apply();
  EXPECT_EQ(static_cast<uint32_t>(MainSettings.Flags), kLockNoVolume | kLockNoLength | 0x3);
  // Dialog 170 has no controls for the optional switches: their bits stay.
  EXPECT_EQ(MainSettings.Flags4, 0x2000);
  EXPECT_EQ(MainSettings.Flags8, 0x20008000);
  // Where a layout holds them, they are written, 282 and 283 inverted.
  for (bool& p : page.present) p = true;
  page.Apply();
  EXPECT_EQ(static_cast<uint32_t>(MainSettings.Flags4), 0x1000u | 0x20u);
  EXPECT_EQ(static_cast<uint32_t>(MainSettings.Flags8),
            0x20008000u | 0x4000u | kFlags8IgnoreLocked);
}

TEST(ObjectLockOptions, EditLockOptionsStoresOnlyOnOk) {
  TestVip v(1);
  const int32_t before = MainSettings.Flags;
  EXPECT_EQ(EditLockOptions(), 0);  // no window
  static int answer;
  lockOptionsHooks().runLockOptionsPage = [](LockOptionsPage& page) {
    page.ticked[0] = !page.ticked[0];
    return answer;
  };
  answer = kIdCancel;
  EXPECT_EQ(EditLockOptions(), 0);
  EXPECT_EQ(MainSettings.Flags, before);
  answer = kIdOk;
  EXPECT_EQ(EditLockOptions(), 1);
  EXPECT_EQ(static_cast<uint32_t>(MainSettings.Flags), static_cast<uint32_t>(before) ^ kLockNoMove);
}

TEST(ObjectLockOptions, LockForbidsOnlyLockedObjectsWithTheOptionOn) {
  TestVip v(1);
  PlayListEntry* locked = v.add(0, 0, 10, kPleLocked);
  PlayListEntry* free = v.add(0, 20, 30, 0);
  EXPECT_TRUE(LockForbids(locked, kLockNoMove));  // on by default
  EXPECT_FALSE(LockForbids(locked, kLockNoVolume));
  EXPECT_FALSE(LockForbids(free, kLockNoMove));
  EXPECT_FALSE(LockForbids(nullptr, kLockNoMove));
}

int64_t g_entered;
int g_ok;
int g_title;
int timeInput(ProjektInfo*, int64_t* value, int title, int, int) {
  g_title = title;
  if (g_ok) *value = g_entered;
  return g_ok;
}

TEST(ObjectLockOptions, StartPauseWarnsAndIsLimitedTo40Seconds) {
  TestVip v(1);
  testkit::ScriptedUiHook ui;
  lockOptionsHooks().uniTimeInput = timeInput;
  g_ok = 1;
  g_entered = 50 * 44100;
  SetCdStartPause(v.vip);
  EXPECT_EQ(MainSettings.StartPauseSamples, kMaxStartPauseSamples);
  EXPECT_EQ(g_title, 33174);
  ASSERT_EQ(ui.records().size(), 1u);
  EXPECT_EQ(ui.records()[0].text, LoadTextById(33088));
  g_entered = -5;
  SetCdStartPause(v.vip);
  EXPECT_EQ(MainSettings.StartPauseSamples, 0);
  g_ok = 0;
  SetCdStartPause(v.vip);
  EXPECT_EQ(MainSettings.StartPauseSamples, 0);
}

TEST(ObjectLockOptions, PauseTimeAndIndexOffsetKeepTheirValueOnCancel) {
  TestVip v(1);
  lockOptionsHooks().uniTimeInput = timeInput;
  MainSettings.CDAutoTimeOffset = 588;
  g_ok = 0;
  SetCdIndexOffset(v.vip);
  EXPECT_EQ(MainSettings.CDAutoTimeOffset, 588);
  EXPECT_EQ(g_title, 1027);
  EXPECT_EQ(AskTimeValue(v.vip, 77, 1027), 77);
  g_ok = 1;
  g_entered = 1000;
  SetCdIndexOffset(v.vip);
  EXPECT_EQ(MainSettings.CDAutoTimeOffset, 1000);
  g_entered = 22050;
  SetCdPauseTime(v.vip);
  EXPECT_EQ(MainSettings.CDPauseInSamples, 22050);
  EXPECT_EQ(g_title, 33159);
  lockOptionsHooks().uniTimeInput = nullptr;
  EXPECT_EQ(AskTimeValue(v.vip, 77, 1027), 77);
}

}  // namespace
