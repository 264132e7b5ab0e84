// The multiband dynamics: its knobs and preset types, the preset-loading
// protocol of its factory presets, preset matching, the read-only meter ids,
// latency by filter type, and blocks passing its DSP interface.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/MultibandDynAdv.h"

namespace {

using M = CMultibandDynAdv;

struct Made {
  Made()
      : effect(CreateAudioEffect(238, nullptr, 0, nullptr)),
        m(dynamic_cast<CMultibandDynAdv*>(effect)) {}
  ~Made() {
    if (effect) effect->Release(false);
  }
  float V(int id) { return m->GetParameterValue(id); }
  int PresetIndex(const char* name) {
    for (int i = 0; i < m->GetPresetCount(0); ++i)
      if (std::strcmp(m->GetPresetName(i, 0), name) == 0) return i;
    return -1;
  }
  void Apply(const char* name) {
    const int i = PresetIndex(name);
    ASSERT_GE(i, 0) << name;
    m->ApplyPreset(i, 0, 0);
  }
  IAudioEffect* effect;
  CMultibandDynAdv* m;
};

TEST(MultibandDynamics, FactoryMakesTheClassWithItsPresetsAndDefaults) {
  Made e;
  ASSERT_NE(e.m, nullptr);
  EXPECT_EQ(e.m->GetType(0), 238);
  EXPECT_STREQ(e.m->GetName(), "Multiband Advanced Dynamics");
  EXPECT_FALSE(e.m->IsPowerOn(0));
  EXPECT_EQ(e.m->GetPresetCount(0), 26);
  EXPECT_STREQ(e.m->GetPresetName(25, 0), "Noise Gate Strong Noisy Tracks");
  // The factory applies no preset: everything stands at its default.
  EXPECT_FALSE(e.m->HasAudibleEffect());
  struct Case {
    int id;
    float value;
  };
  const Case defaults[] = {{M::AttackTime(1), 25}, {M::ReleaseTime(3), 500},
                           {M::TimeMode(4), 6},    {M::LimitThres(2), -0.1f},
                           {M::CompMode(1), 2},    {64, 61},
                           {M::kFilterType, 2},    {141, 12000},
                           {M::Center(4), -20}};
  for (const Case& c : defaults) EXPECT_FLOAT_EQ(e.V(c.id), c.value) << c.id;
  EXPECT_STREQ(e.m->GetParameterName(M::LimitThres(4)), "limit_thres4");
  EXPECT_STREQ(e.m->GetParameterName(M::Typ(3)), "typ3");
  EXPECT_TRUE(e.m->TestParameterFlagsById(116, 1));
  EXPECT_EQ(e.m->GetInterfaceBufferSize(0), 1024 * 4);
  EXPECT_EQ(e.m->GetInterfaceBufferSize(3), 0);
  EXPECT_EQ(e.m->GetInterfaceBufferSize(43), 20000);
  for (const char* knob : {"knob_bass", "knob_mid", "knob_high", "preset_type"}) {
    Made k;
    for (int i = 0; i < k.m->GetParameterCount(); ++i)
      if (std::strcmp(k.m->GetParameterNameByIndex(i), knob) == 0)
        k.m->SetParameterValue(k.m->GetParameterId(i), 1, false, true);
    EXPECT_TRUE(k.m->HasAudibleEffect()) << knob;
  }
}

TEST(MultibandDynamics, KnobsSetTheirBandFromTheLevelCurve) {
  struct Case {
    int knob, band;
    float offset, slope, expand;
  };
  const Case cases[] = {{M::kKnobBass, 1, 10, -0.1f, 50},
                        {M::kKnobMid, 2, 15, -0.06666667f, 45},
                        {M::kKnobHigh, 4, 20, -0.05f, 40}};
  for (const Case& c : cases) {
    Made e;
    e.m->SetParameterValue(c.knob, 30, false, true);
    const float m = -20.0f * std::log10(2.0f) - c.offset;
    EXPECT_NEAR(e.V(M::Center(c.band)), m, 1e-4) << c.knob;
    EXPECT_NEAR(e.V(M::Ratio(c.band)), c.slope * m, 1e-4);
    EXPECT_NEAR(e.V(M::ExpanRatio(c.band)), c.expand / (m + 60), 1e-4);
    EXPECT_FLOAT_EQ(e.V(M::ExpanThres(c.band)), -60);
    EXPECT_FLOAT_EQ(e.V(c.knob), 30);
    EXPECT_FLOAT_EQ(e.V(M::Center(3)), -20);  // band 3 has no knob
  }
}

TEST(MultibandDynamics, KnobUnderAPresetTypeTouchesNoBand) {
  for (int type : {1, 2}) {
    Made e;
    e.m->SetParameterValue(M::kPresetType, static_cast<float>(type), false, true);
    const float center1 = e.V(M::Center(1)), ratio2 = e.V(M::Ratio(2));
    e.m->SetParameterValue(M::kKnobBass, 40, false, true);
    e.m->SetParameterValue(M::kKnobMid, 40, false, true);
    EXPECT_FLOAT_EQ(e.V(M::kKnobBass), 40) << type;
    EXPECT_FLOAT_EQ(e.V(M::Center(1)), center1);
    EXPECT_FLOAT_EQ(e.V(M::Ratio(2)), ratio2);
  }
}

TEST(MultibandDynamics, DeEsserStrongRunsTheBandSequence) {
  Made e;
  e.m->SetParameterValue(M::AttackTime(1), 999, false, true);  // undone by the type's reset
  e.Apply("DeEsser Strong");
  EXPECT_FLOAT_EQ(e.V(M::kPresetType), 1);
  EXPECT_FLOAT_EQ(e.V(M::kPresetLoadingFlag), 0);
  EXPECT_FALSE(e.m->InLoadingSequence());
  EXPECT_FLOAT_EQ(e.V(M::Center(2)), -35.1f);
  EXPECT_FLOAT_EQ(e.V(M::Ratio(2)), 8);
  EXPECT_FLOAT_EQ(e.V(M::Ratio(4)), 3);
  EXPECT_FLOAT_EQ(e.V(1), 18000.1f);
  // Type-1 values outside the preset's band columns.
  EXPECT_FLOAT_EQ(e.V(0), 2);  // Quality
  EXPECT_FLOAT_EQ(e.V(M::Typ(2)), 7);
  EXPECT_FLOAT_EQ(e.V(M::AttackTime(4)), 3.5f);
  EXPECT_FLOAT_EQ(e.V(M::ReleaseTime(4)), 12.8825f);
  EXPECT_FLOAT_EQ(e.V(M::Center(1)), -10);
  EXPECT_FLOAT_EQ(e.V(M::AttackTime(1)), 20);
}

TEST(MultibandDynamics, TapeDecoderDropsItsBandColumns) {
  Made e;
  e.Apply("Tape NR-B Decoder");
  EXPECT_FLOAT_EQ(e.V(M::kPresetType), 2);
  EXPECT_FLOAT_EQ(e.V(M::kPresetLoadingFlag), 0);
  // The row says center2 -20, ratio3 0.87, expan_thres2 -35; type 2 holds.
  EXPECT_FLOAT_EQ(e.V(M::Center(2)), -15);
  EXPECT_FLOAT_EQ(e.V(M::Ratio(3)), 1);
  EXPECT_FLOAT_EQ(e.V(M::ExpanThres(2)), -60);
  EXPECT_FLOAT_EQ(e.V(M::CompGain(2)), -9);
  EXPECT_FLOAT_EQ(e.V(M::ExpanRatio(4)), 1.57f);
  EXPECT_FLOAT_EQ(e.V(M::kFilterType), 2);  // unchanged by type 2
  EXPECT_FLOAT_EQ(e.V(1), 600);
}

TEST(MultibandDynamics, TypeChangesResetOnlyFromTypeZero) {
  struct Case {
    int from, to;
    bool keeps;  // id 4 (no type value) keeps 50
  };
  const Case cases[] = {{2, 1, true}, {1, 2, true}, {0, 1, false}, {0, 2, false}, {1, 0, false}};
  for (const Case& c : cases) {
    Made e;
    e.m->SetParameterValue(M::kPresetType, static_cast<float>(c.from), false, true);
    e.m->SetParameterValue(4, 50, false, true);
    e.m->SetParameterValue(M::kPresetType, static_cast<float>(c.to), false, true);
    SCOPED_TRACE(c.from * 10 + c.to);
    EXPECT_FLOAT_EQ(e.V(4), c.keeps ? 50 : 15);
    EXPECT_FLOAT_EQ(e.V(M::kPresetLoadingFlag), 1);
    if (c.to == 1) {
      EXPECT_FLOAT_EQ(e.V(M::Center(2)), -35.1f);
    }
    if (c.to == 2) {
      EXPECT_FLOAT_EQ(e.V(M::Center(2)), -15);
    }
    if (c.to == 0) {
      EXPECT_FLOAT_EQ(e.V(M::Center(2)), -20);
    }
  }
}

TEST(MultibandDynamics, ReadOnlyIdsAnswerRangesAndValues) {
  Made e;
  for (int id = 120; id <= 137; ++id) {
    if (id == 128 || id == 129) continue;
    float min = 1, max = 1, def = 1;
    ASSERT_TRUE(e.m->GetParameterRange(id, &min, &max, &def)) << id;
    EXPECT_EQ(min, id < 130 ? -60.0f : 0.0f) << id;
    EXPECT_EQ(max, id < 130 ? 0.0f : 10.0f) << id;
    EXPECT_EQ(def, id < 130 ? -60.0f : 0.0f) << id;
    EXPECT_EQ(e.V(id), 0.0f) << id;
  }
  float min = 0;
  EXPECT_FALSE(e.m->GetParameterRange(128, &min, nullptr, nullptr));
}

TEST(MultibandDynamics, FindMatchingPresetAfterApplying) {
  for (const char* name : {"MaxLoudness Medium", "DeEsser Strong", "Leveler Pop Strong",
                           "Tape NR-B Decoder", "None"}) {
    Made e;
    e.Apply(name);
    int position = -2;
    AudioEffectPreset* found = e.m->FindMatchingPreset(&position, 0);
    ASSERT_NE(found, nullptr) << name;
    EXPECT_STREQ(found->name, name);
    EXPECT_EQ(position, e.PresetIndex(name));
  }
  Made e;
  e.m->SetParameterValue(1, 123, false, true);
  int position = 0;
  EXPECT_EQ(e.m->FindMatchingPreset(&position, 0), nullptr);
  EXPECT_EQ(position, -1);
}

TEST(MultibandDynamics, LatencyByFilterType) {
  struct Case {
    int filterType;
    int crossover;  // 61, 13, 5 halved twice: 15, 3, 1
  };
  const Case cases[] = {{0, 0}, {1, 15}, {2, 18}, {3, 19}, {4, 0}};
  for (const Case& c : cases) {
    Made e;
    e.m->SetParameterValue(M::kFilterType, static_cast<float>(c.filterType), false, true);
    // Time mode 1: the look-ahead is the shorter of attack and release.
    for (int k = 1; k <= 4; ++k) e.m->SetParameterValue(M::TimeMode(k), 1, false, true);
    for (int k = 1; k <= 4; ++k) e.m->SetParameterValue(M::AttackTime(k), 100, false, true);
    e.m->SetParameterValue(M::AttackTime(3), 10, false, true);  // band 3 counts for types 0 and 3
    const int bandThree = c.filterType == 0 || c.filterType == 3;
    const int lookAhead = bandThree ? 441 : 4410;
    AudioLatencyResult info;
    info.flag = 1;
    SCOPED_TRACE(c.filterType);
    EXPECT_EQ(e.m->GetLatencyHook(&info), lookAhead + c.crossover + 256);
    EXPECT_EQ(info.latency, lookAhead + c.crossover + 256);
    EXPECT_EQ(info.tail, 256);
    info.flag = 0;
    EXPECT_EQ(e.m->GetLatencyHook(&info), lookAhead + c.crossover + 256 + 20000);
  }
  Made e;  // time mode 6 by default: no look-ahead
  AudioLatencyResult info;
  info.flag = 1;
  EXPECT_EQ(e.m->GetLatencyHook(&info), 18 + 256);
}

TEST(MultibandDynamics, BlocksPassTheInterfaceUnchanged) {
  Made e;
  std::vector<float> block(512);
  for (size_t i = 0; i < block.size(); ++i) block[i] = std::sin(0.01f * static_cast<float>(i));
  const std::vector<float> original = block;
  const int bytes = static_cast<int>(block.size() * 4);
  EXPECT_EQ(e.m->ProcessFloat(block.data(), bytes, nullptr), 0);  // switched off
  EXPECT_EQ(e.m->GetDspInterface(), nullptr);
  e.m->SetPowerOn(true, 0, false);
  EXPECT_EQ(e.m->ProcessFloat(block.data(), bytes, nullptr), -2);  // no format bits yet
  e.m->SetProperty(11, 7);                                         // float stereo
  EXPECT_EQ(e.m->ProcessFloat(nullptr, bytes, nullptr), -8);
  EXPECT_EQ(e.m->ProcessFloat(block.data(), bytes, nullptr), 0);
  EXPECT_EQ(block, original);
  ASSERT_NE(e.m->GetDspInterface(), nullptr);
  EXPECT_EQ(e.m->GetDspInterface()->State().formatBits, 7);
  EXPECT_EQ(e.m->ShowEditor(nullptr), 3);
}

TEST(MultibandDynamics, RoutingAndRebuild) {
  Made e;
  e.m->SetPowerOn(true, 0, false);
  e.m->SetParameterValue(M::kKnobMid, 10, true, true);  // creates the interface
  AecInterface* dsp = e.m->GetDspInterface();
  ASSERT_NE(dsp, nullptr);
  EXPECT_EQ(dsp->MacroFlags(), 2);
  e.m->SetParameterValue(11, 3, true, true);  // "vol" reloads the parameters
  EXPECT_FLOAT_EQ(dsp->LoadedParameters()[7], 3);
  // A rebuild copies the coefficient buffers into their working copies.
  std::vector<float> kof(1024, 0.25f);
  e.m->WriteInterfaceBuffer(1, kof.data(), 1024 * 4, true);
  const int resets = dsp->State().resetCount;
  EXPECT_EQ(e.m->InitializeDsp(), 9);
  EXPECT_EQ(dsp->State().resetCount, resets + 1);
  EXPECT_EQ(e.m->GetInterfaceBufferSize(4), 1024 * 4);
  int size = 0;
  auto* copied = static_cast<float*>(e.m->GetInterfaceBufferData(4, &size, 0, nullptr, nullptr, 0));
  ASSERT_NE(copied, nullptr);
  EXPECT_FLOAT_EQ(copied[1023], 0.25f);
  e.m->ReleaseInterfaceBuffer(4);
  Made bare;
  EXPECT_EQ(bare.m->ApplyParameterChanges(0, 1, 1), -4);  // no interface
}

}  // namespace
