#include <gtest/gtest.h>

#include <thread>

#include "core/AccessLocks.h"
#include "core/EngineHooks.h"
#include "engine/AudioThreadKind.h"

namespace {

TEST(AudioThreadKind, RegisteredThreadsAreKnownToCoreThroughTheHook) {
  InstallEngineHooks();
  int playbackKind = -1, asioKind = -1, coreSeesAsio = -1, afterUnregister = -1;
  std::thread playback([&] {
    ASSERT_TRUE(RegisterAudioThreadKind(kAudioThreadPlayback));
    playbackKind = GetAudioThreadKind();
  });
  playback.join();
  std::thread asio([&] {
    ASSERT_TRUE(RegisterAudioThreadKind(kAudioThreadAsio));
    asioKind = GetAudioThreadKind();
    coreSeesAsio = AudioThreadKindOfCaller();
    UnregisterAudioThreadKind(kAudioThreadAsio);
    afterUnregister = GetAudioThreadKind();
  });
  asio.join();
  EXPECT_EQ(playbackKind, 1);
  EXPECT_EQ(asioKind, 2);
  EXPECT_EQ(coreSeesAsio, 2);
  EXPECT_EQ(afterUnregister, 0);
  EXPECT_EQ(GetAudioThreadKind(), 0);
  EXPECT_EQ(AudioThreadKindOfCaller(), 0);
  EXPECT_FALSE(RegisterAudioThreadKind(3));
  EXPECT_FALSE(RegisterAudioThreadKind(0));
  UnregisterAudioThreadKind(kAudioThreadPlayback);
}

TEST(AudioThreadKind, TheDeviceSectionGetsTheSpinCountOfTheFirstSpinCountedSection) {
  InstallEngineHooks();
  plat::CriticalSection section;
  MyDeleteCriticalSection(&section, 1);
  AudioDeviceSection.setSpinCount(0);
  SetCriticalSectionSpinCountSetting(1234);
  MyInitializeCriticalSection(&section, 1);
  EXPECT_EQ(AudioDeviceSection.spinCount(), 1234u);
  SetCriticalSectionSpinCountSetting(4000);
}

}  // namespace
