#include "project/ObjectLockOptions.h"

#include <algorithm>

#include "arranger/model/ObjectPositions.h"
#include "core/Requesters.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "core/UiHook.h"

namespace {

constexpr int kCdTimeUnit = 7;
constexpr int kPauseTitleId = 33159;
constexpr int kStartPauseTitleId = 33174;
constexpr int kIndexOffsetTitleId = 1027;
constexpr uint32_t kStartPauseWarningId = 33088;

int32_t& settingWord(LockSetting setting) {
  switch (setting) {
    case LockSetting::Flags4:
      return MainSettings.Flags4;
    case LockSetting::Flags8:
      return MainSettings.Flags8;
    case LockSetting::Flags:
      break;
  }
  return MainSettings.Flags;
}

int32_t clampToInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

const LockOptionSwitch kLockOptionSwitches[kLockOptionSwitchCount] = {
    {277, LockSetting::Flags, kLockNoMove, false},
    {278, LockSetting::Flags, kLockNoVolume, false},
    {280, LockSetting::Flags, kLockNoFades, false},
    {281, LockSetting::Flags, kLockNoLength, false},
    {285, LockSetting::Flags8, 0x4000, false},
    {279, LockSetting::Flags4, 0x20, false},
    {284, LockSetting::Flags8, kFlags8IgnoreLocked, false},
    {282, LockSetting::Flags4, 0x2000, true},
    {283, LockSetting::Flags4, 0x1000, true},
};

LockOptionsHooks& lockOptionsHooks() {
  static LockOptionsHooks hooks;
  return hooks;
}

bool LockForbids(const PlayListEntry* object, uint32_t lockBit) {
  return object && (object->ple_Flags & kPleLocked) &&
         (static_cast<uint32_t>(MainSettings.Flags) & lockBit);
}

void LockOptionsPage::Load() {
  for (int i = 0; i < kLockOptionSwitchCount; ++i) {
    const LockOptionSwitch& s = kLockOptionSwitches[i];
    const bool set = (static_cast<uint32_t>(settingWord(s.setting)) & s.bit) != 0;
    ticked[i] = s.inverted ? !set : set;
  }
}

void LockOptionsPage::Apply() const {
  for (int i = 0; i < kLockOptionSwitchCount; ++i) {
    if (!present[i]) continue;
    const LockOptionSwitch& s = kLockOptionSwitches[i];
    const bool set = s.inverted ? !ticked[i] : ticked[i];
    auto word = static_cast<uint32_t>(settingWord(s.setting));
    word = set ? (word | s.bit) : (word & ~s.bit);
    settingWord(s.setting) = static_cast<int32_t>(word);
  }
}

int EditLockOptions() {
  LockOptionsHooks& hooks = lockOptionsHooks();
  if (!hooks.runLockOptionsPage) return 0;
  LockOptionsPage page;
  page.Load();
  const bool ok = hooks.runLockOptionsPage(page) == kIdOk;
  if (ok) page.Apply();
  if (hooks.showSystemOptionsPage) hooks.showSystemOptionsPage();
  return ok ? 1 : 0;
}

void SetCdPauseTime(ProjektInfo* project) {
  LockOptionsHooks& hooks = lockOptionsHooks();
  if (!hooks.uniTimeInput) return;
  int64_t value = MainSettings.CDPauseInSamples;
  if (hooks.uniTimeInput(project, &value, kPauseTitleId, kCdTimeUnit, 1))
    MainSettings.CDPauseInSamples = clampToInt32(std::max<int64_t>(value, 0));
}

void SetCdStartPause(ProjektInfo* project) {
  MessageBoxText(LoadTextById(kStartPauseWarningId,
                              "Attention!  Changes on this option are not compatible to the CD "
                              "Audio Standard.\nThe standard setting of 2 sec is recommended."),
                 kMbOk);
  LockOptionsHooks& hooks = lockOptionsHooks();
  if (!hooks.uniTimeInput) return;
  int64_t value = MainSettings.StartPauseSamples;
  if (hooks.uniTimeInput(project, &value, kStartPauseTitleId, kCdTimeUnit, 0))
    MainSettings.StartPauseSamples =
        static_cast<int32_t>(std::clamp<int64_t>(value, 0, kMaxStartPauseSamples));
}

int64_t AskTimeValue(ProjektInfo* project, int64_t start, int titleId) {
  LockOptionsHooks& hooks = lockOptionsHooks();
  int64_t value = start;
  if (!hooks.uniTimeInput || !hooks.uniTimeInput(project, &value, titleId, 0, 1)) return start;
  return value;
}

void SetCdIndexOffset(ProjektInfo* project) {
  MainSettings.CDAutoTimeOffset =
      clampToInt32(AskTimeValue(project, MainSettings.CDAutoTimeOffset, kIndexOffsetTitleId));
}
