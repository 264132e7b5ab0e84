#include <gtest/gtest.h>

#include <string>

#include "AudioEffects/AudioEffectsHooks.h"
#include "AudioEffects/DefaultEffectTypes.h"
#include "AudioEffects/HumPresetDefaults.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "tests/kit/TestKit.h"

namespace {

TEST(HumPresetDefaults, FrequencySelectsHarmonicsAndShowModeIsTakenInRange) {
  struct Case {
    int frequency, showMode;
    int harmonics, storedFrequency, storedShowMode;
  };
  // Each row starts from 12 harmonics at 60 Hz, show mode 1.
  const Case cases[] = {
      {50, 0, 6, 50, 0},  {60, 2, 12, 60, 2}, {5060, 1, 6, 5060, 1},
      {55, 2, 12, 60, 2}, {50, 3, 6, 50, 1},  {0, -1, 12, 60, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.frequency) + "/" + std::to_string(c.showMode));
    HumPresetDefaults = {12, 60, 1};
    SetHumPresetDefaults(c.frequency, c.showMode);
    EXPECT_EQ(HumPresetDefaults.Harmonics, c.harmonics);
    EXPECT_EQ(HumPresetDefaults.Frequency, c.storedFrequency);
    EXPECT_EQ(HumPresetDefaults.ShowMode, c.storedShowMode);
  }
  HumPresetDefaults = {};
}

TEST(DefaultEffectTypes, NoAmpSimInTheSettingsReplacesEveryAmpSimulation) {
  testkit::TempDir dir;
  SetMainSettingsFilePath(dir / "corvadyne.ini");
  SetUsageCountersFilePath(dir / "UserInfo.ini");
  ResetMainSettings();
  InstallAudioEffectsHooks();
  for (auto& group : DefaultEffectTypes)
    for (int32_t& type : group) type = 0;
  DefaultEffectTypes[0][1] = EffectTypeAmpSim;
  DefaultEffectTypes[4][4] = EffectTypeAmpSim;
  DefaultEffectTypes[2][0] = 17;

  testkit::writeFile(dir / "corvadyne.ini", "[Setup]\r\nNoAmpSim=0\r\n");
  LoadMainSettings(nullptr, nullptr);
  EXPECT_EQ(DefaultEffectTypes[0][1], EffectTypeAmpSim);

  ResetMainSettings();
  testkit::writeFile(dir / "corvadyne.ini", "[Setup]\r\nNoAmpSim=1\r\n");
  LoadMainSettings(nullptr, nullptr);
  EXPECT_EQ(DefaultEffectTypes[0][1], EffectTypeAmpSimReplacement);
  EXPECT_EQ(DefaultEffectTypes[4][4], EffectTypeAmpSimReplacement);
  EXPECT_EQ(DefaultEffectTypes[2][0], 17);

  settingsHooks() = SettingsHooks{};
  for (auto& group : DefaultEffectTypes)
    for (int32_t& type : group) type = 0;
  SetMainSettingsFilePath({});
  SetUsageCountersFilePath({});
  ResetMainSettings();
}

}  // namespace
