// The multiband stereo enhancer: factory preset, latency, output peak
// meters on both sample formats, the maximizer and width routing, the
// macro knobs and the phase scope.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/MultibandEnhancer.h"

namespace {

using E = CMultibandEnhancer;

struct Made {
  Made()
      : effect(CreateAudioEffect(235, nullptr, 0, nullptr)),
        e(dynamic_cast<CMultibandEnhancer*>(effect)) {}
  ~Made() {
    if (effect) effect->Release(false);
  }
  float V(int id) { return e->GetParameterValue(id); }
  // Switched on, with the DSP prepared (its stereo engine exists).
  void Prepare(int mode = 7) {
    e->SetPowerOn(true, 0, false);
    e->SetProperty(11, mode);
    ASSERT_EQ(e->CreateDsp(), 0);
    ASSERT_EQ(e->InitializeDsp(), 9);
    ASSERT_NE(e->GetAdapter()->Engine(), nullptr);
  }
  int PendingUpdates() {
    int a = 0, b = 0;
    e->TakePendingChanges(&a, &b, true);
    return b;
  }
  IAudioEffect* effect;
  CMultibandEnhancer* e;
};

TEST(MultibandEnhancer, FactoryAppliesMoreWide) {
  Made m;
  ASSERT_NE(m.e, nullptr);
  EXPECT_EQ(m.e->GetType(0), 235);
  EXPECT_STREQ(m.e->GetName(), "MB Stereo Enhancer");
  EXPECT_EQ(m.e->GetPresetCount(0), 25);
  EXPECT_FLOAT_EQ(m.V(E::kStereo2), 120);
  EXPECT_EQ(m.e->FindMatchingPresetIndex(0), 1);
  AudioEffectPreset* group = m.e->GetPreset(9, 0);
  ASSERT_NE(group, nullptr);
  EXPECT_STREQ(group->name, "Left +6dB");
  EXPECT_EQ(group->hidden, 1);
  EXPECT_STREQ(m.e->GetPresetName(20, 0), "Copy   L ->R");
  EXPECT_EQ(m.e->GetInterfaceBufferSize(1), 500 * 4);
  EXPECT_TRUE(m.e->TestParameterFlagsById(E::kMeterLeft, 1));
}

TEST(MultibandEnhancer, LatencyFollowsBandSplitting) {
  Made m;
  AudioLatencyResult info;
  EXPECT_EQ(m.e->GetLatencyHook(&info), 107 / 2 + 5 / 2 + 2 + 256);
  EXPECT_EQ(info.latency, 313);
  EXPECT_EQ(info.tail, 313);
  info.flag = 1;
  EXPECT_EQ(m.e->GetLatencyHook(&info), 57);
  EXPECT_EQ(info.tail, 0);
  m.e->SetParameterValue(E::kMultichannel, 0, false, true);
  info = AudioLatencyResult{};
  EXPECT_EQ(m.e->GetLatencyHook(&info), 0);
  info.flag = 1;
  EXPECT_EQ(m.e->GetLatencyHook(&info), 0);
}

TEST(MultibandEnhancer, OutputPeakMeters) {
  auto db = [](int peak16) { return 20.0f * std::log10((peak16 + 1.0f) / 32768.0f); };
  struct FloatCase {
    float left, right;
    int left16, right16;
  };
  const FloatCase cases[] = {
      {1.0f, 0.5f, 32763, 16383}, {1.01f, -0.9995f, 33094, 32763}, {0.0f, -0.25f, 0, 8191}};
  for (const FloatCase& c : cases) {
    Made m;
    m.Prepare(7);
    std::vector<float> block(64, 0.0f);
    block[10] = c.left;
    block[21] = c.right;
    const std::vector<float> original = block;
    ASSERT_EQ(m.e->ProcessFloat(block.data(), static_cast<int>(block.size() * 4), nullptr), 0);
    EXPECT_EQ(block, original);
    EXPECT_NEAR(m.V(E::kMeterLeft), db(c.left16), 1e-4) << c.left;
    EXPECT_NEAR(m.V(E::kMeterRight), db(c.right16), 1e-4) << c.right;
  }
  Made mono;  // 16-bit mono: the right meter reads the floor
  mono.Prepare(4);
  std::vector<int16_t> samples(32, 0);
  samples[3] = -32768;
  ASSERT_EQ(mono.e->ProcessFloat(samples.data(), static_cast<int>(samples.size() * 2), nullptr), 0);
  EXPECT_NEAR(mono.V(E::kMeterLeft), db(32768), 1e-4);
  EXPECT_NEAR(mono.V(E::kMeterRight), -90.309f, 1e-3);
  Made off;
  std::vector<float> block(8, 0.5f);
  EXPECT_EQ(off.e->ProcessFloat(block.data(), 32, nullptr), 0);  // switched off
  EXPECT_FLOAT_EQ(off.V(E::kMeterLeft), -100);
  off.e->SetPowerOn(true, 0, false);
  EXPECT_EQ(off.e->ProcessFloat(block.data(), 32, nullptr), -2);  // no format bits
  EXPECT_EQ(off.e->ProcessFloat(nullptr, 32, nullptr), -8);
}

TEST(MultibandEnhancer, MaximizerSwitchesRebuildAndMovesRetune) {
  Made m;
  m.Prepare();
  EnhancerDspAdapter* dsp = m.e->GetAdapter();
  m.e->SetStateFlags(EFFECT_LOCAL_PLAYING);  // requests stay queued
  m.PendingUpdates();
  m.e->SetParameterValue(E::kMaxim2, 30, true, true);
  EXPECT_EQ(m.PendingUpdates(), 16);
  EXPECT_FLOAT_EQ(dsp->Engine()->amount, 30);
  const int retunes = dsp->MaximizerUpdates();
  m.e->SetParameterValue(E::kMaxim2, 60, true, true);
  EXPECT_EQ(m.PendingUpdates(), 0);
  EXPECT_EQ(dsp->MaximizerUpdates(), retunes + 1);
  EXPECT_FLOAT_EQ(dsp->Engine()->amount, 60);
  // The width retunes the maximizer only while it is on.
  m.e->SetParameterValue(E::kStereo2, 150, true, true);
  EXPECT_FLOAT_EQ(dsp->Engine()->width, 150);
  EXPECT_EQ(dsp->MaximizerUpdates(), retunes + 2);
  EXPECT_NEAR(dsp->Engine()->gain, 1.0f + 0.04f * (1 - 0.5f) * 60 / 4, 1e-5);
  m.e->SetParameterValue(E::kMaxim2, 0, true, true);
  EXPECT_EQ(m.PendingUpdates(), 16);
  m.e->SetParameterValue(E::kStereo2, 90, true, true);
  EXPECT_FLOAT_EQ(dsp->Engine()->width, 150);      // not retuned
  EXPECT_FLOAT_EQ(dsp->Engine()->fields[13], 90);  // but passed as a parameter
  EXPECT_EQ(m.PendingUpdates(), 0);
  // Without the engine both ask for an update.
  Made bare;
  bare.e->SetPowerOn(true, 0, false);
  bare.e->SetStateFlags(EFFECT_LOCAL_PLAYING);
  bare.PendingUpdates();
  bare.e->SetParameterValue(E::kMaxim2, 10, true, true);
  EXPECT_EQ(bare.PendingUpdates(), 16);
  bare.e->SetParameterValue(E::kStereo2, 10, true, true);
  EXPECT_EQ(bare.PendingUpdates(), 32);
  EXPECT_TRUE(bare.e->NeedsParameterUpdate(0, 4));
  EXPECT_FALSE(bare.e->NeedsParameterUpdate(0, 8));
  EXPECT_EQ(bare.e->ApplyParameterChanges(0, 1, 1), -4);
}

TEST(MultibandEnhancer, MacroKnobs) {
  Made m;
  EXPECT_EQ(m.e->SetMacroValue(0, 240), nullptr);
  EXPECT_FLOAT_EQ(m.V(E::kStereo2), 200);
  m.e->SetMacroValue(1, 60);
  EXPECT_FLOAT_EQ(m.V(E::kMaxim2), 25);
  m.e->SetParameterValue(E::kMaxim2, 33, false, true);
  EXPECT_FLOAT_EQ(m.e->GetMacroValue(1), 79);  // trunc(33 x 2.4)
  EXPECT_FLOAT_EQ(m.e->GetMacroValue(2), 0);
}

TEST(MultibandEnhancer, PhaseScopePlotsEachPair) {
  Made m;
  std::vector<std::pair<int, int>> points;
  ScopeCanvas canvas;
  canvas.context = &points;
  canvas.setPixel = [](void* c, int x, int y, uint32_t colour) {
    EXPECT_EQ(colour, E::kScopeColour);
    static_cast<std::vector<std::pair<int, int>>*>(c)->emplace_back(x, y);
  };
  const ScopeRect rect{10, 20, 110, 220};  // h 50, g 100
  std::vector<int16_t> pairs(1024, 0);
  pairs[2] = 16384;   // left only: up and to the left
  pairs[5] = -16384;  // right only negative: down and to the left
  EXPECT_EQ(m.e->DrawPhaseScope(&canvas, &rect, pairs.data()), -2);
  ASSERT_EQ(points.size(), 512u);
  EXPECT_EQ(points[0], std::make_pair(60, 120));
  EXPECT_EQ(points[1], std::make_pair(60 - 16384 / 1310, 120 - 16384 / 655));
  EXPECT_EQ(points[2], std::make_pair(60 - 16384 / 1310, 120 + 16384 / 655));
  EXPECT_EQ(m.e->DrawPhaseScope(nullptr, &rect, pairs.data()), -3);
  EXPECT_EQ(m.e->DrawPhaseScope(&canvas, &rect, nullptr), -3);
  CAFXGraphicContextInterface* display = m.e;
  EXPECT_EQ(display->OpenGraphics(), 0);
  EXPECT_EQ(m.e->ContextCount(), 1);
  // The rack's drawing request lands on the same scope.
  struct Target : EffectDrawTarget {
    std::vector<std::pair<int, int>> at;
    void SetPixel(int x, int y, uint32_t) override { at.emplace_back(x, y); }
  } target;
  const int16_t r[4] = {10, 20, 110, 220};
  EXPECT_EQ(display->DrawGraphics(&target, r, pairs.data(), 0), -2);
  EXPECT_EQ(target.at, points);
  // An effect without a display answers -1.
  IAudioEffect* plain = CreateAudioEffect(46, nullptr, 0, nullptr);
  auto* plainDisplay = dynamic_cast<CAFXGraphicContextInterface*>(plain);
  ASSERT_NE(plainDisplay, nullptr);
  EXPECT_EQ(plainDisplay->OpenGraphics(), -1);
  EXPECT_EQ(plainDisplay->DrawGraphics(&target, r, pairs.data(), 0), -1);
  plain->Release(false);
}

}  // namespace
