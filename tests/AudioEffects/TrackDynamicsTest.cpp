// The single-band track dynamics: factory types and presets, the knobs of
// the older interface, the switches, latency, blocks through the adapter,
// and the INI sections of the older variant read back by Python.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AudioEffects/CorDynamics.h"
#include "AudioEffects/EffectFactory.h"
#include "tests/AudioEffects/EffectRunner.h"

namespace {

template <typename T>
struct Made {
  explicit Made(int type)
      : effect(CreateAudioEffect(static_cast<unsigned>(type), nullptr, 0, nullptr)),
        d(dynamic_cast<T*>(effect)) {}
  ~Made() {
    if (effect) effect->Release(false);
  }
  float V(int id) { return d->GetParameterValue(id); }
  void Set(int id, float v) { d->SetParameterValue(id, v, false, true); }
  IAudioEffect* effect;
  T* d;
};

int PresetIndex(CAudioEffect* e, const char* name) {
  for (int i = 0; i < e->GetPresetCount(0); ++i)
    if (std::strcmp(e->GetPresetName(i, 0), name) == 0) return i;
  return -1;
}

TEST(TrackDynamics, FactoryTypesNamesAndDefaultPreset) {
  for (int type : {237, 400, 401}) {
    Made<CCorDynamics> e(type);
    ASSERT_NE(e.d, nullptr) << type;
    EXPECT_EQ(e.d->GetType(0), type);
    EXPECT_STREQ(e.d->GetName(), "Advanced Dynamics");
    EXPECT_EQ(e.d->GetPresetCount(0), 15);
    EXPECT_EQ(e.d->FindMatchingPresetIndex(0), 0);  // "Default" was applied
    EXPECT_FLOAT_EQ(e.V(CCorDynamics::kTimeMode), 5);
    EXPECT_FALSE(e.d->IsPowerOn(0));
  }
  CCorDynamics plain(3);
  EXPECT_EQ(plain.GetType(0), 237);
  Made<CCorOldDynamics> old(236);
  ASSERT_NE(old.d, nullptr);
  EXPECT_EQ(old.d->GetType(0), 236);
  EXPECT_STREQ(old.d->GetName(), "Dynamics");
  EXPECT_EQ(old.d->GetPresetCount(0), 0);
  EXPECT_FLOAT_EQ(old.V(CCorOldDynamics::kCenter), -0.2f);
  EXPECT_TRUE(old.d->SupportsMode(2));
  EXPECT_FALSE(old.d->SupportsMode(4));
  EXPECT_TRUE(plain.SupportsMode(4));
}

TEST(TrackDynamics, PresetsSetTheirColumns) {
  Made<CCorDynamics> e(237);
  e.d->ApplyPreset(PresetIndex(e.d, "Leveler_Pop_Strong"), 0, 0);
  EXPECT_FLOAT_EQ(e.V(CCorDynamics::kKnobThreshOld), -43);
  EXPECT_FLOAT_EQ(e.V(CCorDynamics::kCenter), -43.5f);
  EXPECT_FLOAT_EQ(e.V(CCorDynamics::kRatio), 5);
  EXPECT_FLOAT_EQ(e.V(9), 9);  // soft
  e.d->ApplyPreset(PresetIndex(e.d, "Noise_Gate_Strong"), 0, 0);
  EXPECT_FLOAT_EQ(e.V(CCorDynamics::kAttack), 200.1f);
  EXPECT_FLOAT_EQ(e.V(CCorDynamics::kThreshold), -40);
  EXPECT_EQ(e.d->FindMatchingPresetIndex(0), PresetIndex(e.d, "Noise_Gate_Strong"));
}

TEST(TrackDynamics, OlderKnobsByType) {
  struct Case {
    int typ;
    float knobRatio;
    float center, ratio, compGain, threshold;
  };
  // Knobs: threshold -30, gain 4. Types 1 and 7 copy them; 3 sets the DSP's
  // ratio to the inverse of the scaled knob; 4 the gate and gain; 5 nothing.
  const Case cases[] = {{1, 2, -30, 2, 4, -100},    {7, 3, -30, 3, 4, -100},
                        {3, 2, -30, 0.8f, 0, -100}, {3, 0.5f, -30, 2, 0, -100},
                        {3, 5, -30, 0.5f, 0, -100}, {4, 2, -20, 1, 4, -30},
                        {5, 2, -20, 1, 0, -100}};
  for (const Case& c : cases) {
    Made<CCorDynamics> e(237);
    e.Set(CCorDynamics::kTyp, static_cast<float>(c.typ));
    e.Set(CCorDynamics::kKnobThreshOld, -30);
    e.Set(CCorDynamics::kKnobRatioOld, c.knobRatio);
    e.Set(CCorDynamics::kKnobGainOld, 4);
    SCOPED_TRACE(c.typ * 100 + static_cast<int>(c.knobRatio * 10));
    EXPECT_EQ(e.d->ExecuteCommand(1), 0);
    EXPECT_FLOAT_EQ(e.V(CCorDynamics::kCenter), c.center);
    EXPECT_NEAR(e.V(CCorDynamics::kRatio), c.ratio, 1e-6);
    EXPECT_FLOAT_EQ(e.V(CCorDynamics::kCompGain), c.compGain);
    EXPECT_FLOAT_EQ(e.V(CCorDynamics::kThreshold), c.threshold);
  }
  Made<CCorDynamics> e(237);
  EXPECT_EQ(e.d->ExecuteCommand(3), 0);
  EXPECT_EQ(e.d->ExecuteCommand(9), -1);
}

TEST(TrackDynamics, GainKnobShiftsOnlyByItsChange) {
  Made<CCorDynamics> e(237);
  e.Set(CCorDynamics::kTyp, 3);
  e.Set(CCorDynamics::kCompGain, 1);
  e.Set(CCorDynamics::kKnobGainOld, 5);
  EXPECT_EQ(e.d->ExecuteCommand(2), 0);
  EXPECT_FLOAT_EQ(e.V(CCorDynamics::kCompGain), 6);
  EXPECT_FLOAT_EQ(e.V(CCorDynamics::kKnobGainOldTemp), 5);
  EXPECT_EQ(e.d->ExecuteCommand(2), 0);
  EXPECT_FLOAT_EQ(e.V(CCorDynamics::kCompGain), 6);  // same knob: no second shift
  e.Set(CCorDynamics::kKnobGainOld, 2);
  e.d->ExecuteCommand(2);
  EXPECT_FLOAT_EQ(e.V(CCorDynamics::kCompGain), 3);
  // Type 1 takes the knob as it stands.
  e.Set(CCorDynamics::kTyp, 1);
  e.d->ExecuteCommand(2);
  EXPECT_FLOAT_EQ(e.V(CCorDynamics::kCompGain), 2);
}

TEST(TrackDynamics, DisplayOptionsWorkTheTwoSwitches) {
  Made<CCorDynamics> e(237);
  EXPECT_EQ(e.d->DisplayOption(2), 0);  // no adapter yet: nothing
  EXPECT_FALSE(e.d->TestSwitchBits(0x2000));
  ASSERT_EQ(e.d->CreateDsp(), 0);
  e.d->ClearStateFlags(EFFECT_CHANGED);
  e.d->DisplayOption(2);
  EXPECT_EQ(e.d->DisplayOption(0), 1);
  EXPECT_TRUE(e.d->GetStateFlags() & EFFECT_CHANGED);
  e.d->DisplayOption(1);
  EXPECT_EQ(e.d->DisplayOption(0), 0);
  e.d->DisplayOption(6);
  EXPECT_EQ(e.d->DisplayOption(4), 1);
  e.d->DisplayOption(5);
  EXPECT_EQ(e.d->DisplayOption(4), 0);
  e.d->DisplayOption(6);
  e.d->DisplayOption(7);
  EXPECT_EQ(e.d->DisplayOption(4), 0);
  // Without the capability bit the switches are not set.
  e.d->ClearOptions(0x1000000);
  e.d->DisplayOption(2);
  e.d->DisplayOption(6);
  EXPECT_EQ(e.d->DisplayOption(0), 0);
  EXPECT_EQ(e.d->DisplayOption(4), 0);
}

TEST(TrackDynamics, TimeModeConversionAndMacros) {
  struct Case {
    float from, to;
  };
  for (const Case& c : {Case{1, 4}, Case{2, 5}, Case{3, 6}, Case{7, 7}}) {
    Made<CCorDynamics> e(237);
    e.Set(CCorDynamics::kTimeMode, c.from);
    e.d->ConvertLegacyTimeMode();
    EXPECT_FLOAT_EQ(e.V(CCorDynamics::kTimeMode), c.to) << c.from;
  }
  Made<CCorDynamics> e(237);
  int* ids = e.d->SetMacroValue(0, 240);
  ASSERT_NE(ids, nullptr);
  EXPECT_EQ(ids[0], CCorDynamics::kKnobRatioOld);
  EXPECT_FLOAT_EQ(e.V(CCorDynamics::kKnobRatioOld), 5);
  e.d->SetMacroValue(1, 0);
  EXPECT_FLOAT_EQ(e.V(CCorDynamics::kKnobThreshOld), -60);
  EXPECT_FLOAT_EQ(e.d->GetMacroValue(1), 0);
  Made<CCorOldDynamics> old(236);
  old.d->SetMacroValue(0, 120);
  EXPECT_FLOAT_EQ(old.V(CCorOldDynamics::kRatio), 50);
  old.d->SetMacroValue(1, 120);
  EXPECT_FLOAT_EQ(old.V(CCorOldDynamics::kCenter), -30);
}

TEST(TrackDynamics, Latency) {
  Made<CCorDynamics> e(237);
  e.d->SetProperty(1, 48000);
  struct Case {
    float timeMode, attack, release, prevLen, compMode;
    int expected;
  };
  const Case cases[] = {
      {1, 20, 50, 12000, 0, 960},   // the shorter of attack and release
      {1, 20, 50, 12000, 4, 1008},  // plus the filter delay (quality bit 2)
      {3, 20, 50, 12000, 4, 960},   // mode 3 adds no filter delay
      {1, 20, 50, 500, 0, 500},     // limited by PrevLen
      {5, 20, 50, 12000, 4, 48},    // no look-ahead, the filter delay only
      {6, 20, 50, 12000, 4, 0},    {2, 1000, 900, 12000, 4, 12000},  // the maximum
  };
  for (const Case& c : cases) {
    e.Set(CCorDynamics::kTimeMode, c.timeMode);
    e.Set(CCorDynamics::kAttack, c.attack);
    e.Set(CCorDynamics::kRelease, c.release);
    e.Set(CCorDynamics::kPrevLen, c.prevLen);
    e.Set(CCorDynamics::kCompMode, c.compMode);
    AudioLatencyResult info;
    EXPECT_EQ(e.d->GetLatencyHook(&info), c.expected) << c.timeMode << " " << c.prevLen;
    EXPECT_EQ(info.latency, c.expected);
  }
  Made<CCorOldDynamics> old(236);
  old.d->SetProperty(1, 48000);
  struct OldCase {
    float disPrev, attack, release, prevLen;
    int expected;
  };
  const OldCase oldCases[] = {{0, 2, 6, 12000, 192},
                              {0, 200, 600, 12000, 12000},
                              {0, 20, 60, 100, 100},
                              {1, 2, 6, 12000, 0}};
  for (const OldCase& c : oldCases) {
    old.Set(CCorOldDynamics::kDisPrevFlag, c.disPrev);
    old.Set(CCorOldDynamics::kAttack, c.attack);
    old.Set(CCorOldDynamics::kRelease, c.release);
    old.Set(CCorOldDynamics::kPrevLen, c.prevLen);
    EXPECT_EQ(old.d->GetLatencyHook(nullptr), c.expected) << c.attack;
  }
}

TEST(TrackDynamics, BlocksPassAndMetersFollow) {
  for (int type : {237, 236}) {
    Made<CDynamicsEffectCommon> e(type);
    ASSERT_NE(e.d, nullptr);
    std::vector<float> block(256, 0.5f);
    for (size_t i = 1; i < block.size(); i += 2) block[i] = -0.25f;
    const std::vector<float> original = block;
    const int bytes = static_cast<int>(block.size() * 4);
    EXPECT_EQ(e.d->ProcessFloat(nullptr, bytes, nullptr), -3) << type;
    EXPECT_EQ(e.d->ProcessFloat(block.data(), 0, nullptr), -3);
    EXPECT_EQ(e.d->ProcessFloat(block.data(), bytes, nullptr), 0);  // switched off
    EXPECT_EQ(e.d->GetAdapter(), nullptr);
    e.d->SetPowerOn(true, 0, false);
    e.d->SetProperty(11, 7);
    EXPECT_EQ(e.d->ProcessFloat(block.data(), bytes, nullptr), 0);
    EXPECT_EQ(block, original);
    EXPECT_NEAR(e.V(CDynamicsEffectCommon::kVolumeLeft), 20 * std::log10(0.5), 1e-4);
    EXPECT_NEAR(e.V(CDynamicsEffectCommon::kVolumeRight), 20 * std::log10(0.25), 1e-4);
    EXPECT_EQ(e.d->ResetDsp(), 0);
    EXPECT_FLOAT_EQ(e.V(CDynamicsEffectCommon::kVolumeLeft), -90);
    EXPECT_EQ(e.d->InitializeDsp(), 9);
    EXPECT_TRUE(e.d->GetAdapter()->HasBuffers());
    EXPECT_EQ(e.d->ShutdownDsp(), 0);
    EXPECT_FALSE(e.d->GetAdapter()->HasBuffers());
    EXPECT_EQ(e.d->ShowEditor(nullptr), 3);
  }
  CCorOldDynamics bare;
  EXPECT_EQ(bare.ResetDsp(), -4);
  EXPECT_EQ(bare.ApplyParameterChanges(0, 1, 1), -4);
}

std::string Python(const std::string& script) {
  return effectrunner::Capture("python3 -c '" + script + "' 2>&1");
}

TEST(TrackDynamics, IniGroupsReadBackByConfigparser) {
  const auto dir = std::filesystem::temp_directory_path() / "corvadyne_dyn_ini";
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "dyn.ini").string();
  std::filesystem::remove(file);
  Made<CCorOldDynamics> e(236);
  e.Set(CCorOldDynamics::kTyp, 4);
  e.Set(CCorOldDynamics::kCenter, -12.5f);
  e.Set(CCorOldDynamics::kRatio, 3.25f);
  e.Set(CCorOldDynamics::kThreshold, -55);
  e.Set(CCorOldDynamics::kDisPrevFlag, 1);
  e.Set(CCorOldDynamics::kPrevLen, 3000);
  EXPECT_EQ(e.d->SaveToIni(file.c_str(), 5), 0);
  const std::string read = Python(
      "import configparser; c = configparser.ConfigParser(); c.optionxform = str; "
      "c.read(\"" +
      file +
      "\"); s = c[\"Dynamics_G05\"]; "
      "print(s[\"Version\"], s[\"Type\"], float(s[\"Threshold\"]), float(s[\"Ratio\"]), "
      "s[\"Gate\"], s[\"DisPrev\"], s[\"PrevLen\"], sorted(s.keys()))");
  EXPECT_EQ(read,
            "9900 4 -12.5 3.25 -55 1 3000 ['Attack', 'DisPrev', 'Gain', 'Gate', 'PrevLen', "
            "'Ratio', 'Release', 'Threshold', 'Type', 'Version']\n");

  Made<CCorOldDynamics> back(236);
  EXPECT_EQ(back.d->LoadFromIni(file.c_str(), 5), 0);
  EXPECT_FLOAT_EQ(back.V(CCorOldDynamics::kCenter), -12.5f);
  EXPECT_FLOAT_EQ(back.V(CCorOldDynamics::kTyp), 4);
  EXPECT_FLOAT_EQ(back.V(CCorOldDynamics::kDisPrevFlag), 1);
  EXPECT_FLOAT_EQ(back.V(CCorOldDynamics::kPrevLen), 3000);

  // An older group: the look-ahead keys are ignored; missing keys default.
  {
    std::ofstream out(file, std::ios::app);
    out << "[Dynamics]\nVersion=6999\nDisPrev=1\nPrevLen=500\nRatio=2.0\n";
  }
  EXPECT_EQ(back.d->LoadFromIni(file.c_str(), -1), 0);
  EXPECT_FLOAT_EQ(back.V(CCorOldDynamics::kDisPrevFlag), 0);
  EXPECT_FLOAT_EQ(back.V(CCorOldDynamics::kPrevLen), 12000);
  EXPECT_FLOAT_EQ(back.V(CCorOldDynamics::kRatio), 2);
  EXPECT_FLOAT_EQ(back.V(CCorOldDynamics::kCenter), -6);
  EXPECT_FLOAT_EQ(back.V(CCorOldDynamics::kTyp), 1);

  // Refused calls read and write nothing.
  const auto size = std::filesystem::file_size(file);
  back.Set(CCorOldDynamics::kCenter, -1);
  EXPECT_EQ(back.d->LoadFromIni(file.c_str(), 100), -2);
  EXPECT_EQ(back.d->SaveToIni(file.c_str(), 100), -2);
  EXPECT_EQ(back.d->LoadFromIni(nullptr, 1), -11);
  EXPECT_EQ(back.d->SaveToIni("", 1), -11);
  EXPECT_FLOAT_EQ(back.V(CCorOldDynamics::kCenter), -1);
  EXPECT_EQ(std::filesystem::file_size(file), size);
  std::filesystem::remove_all(dir);
}

}  // namespace
