// The stereo enhancer and the karaoke effect: the width formula, levels,
// inversion, copy and swap, the meters, non-stereo blocks, the display
// buffer and goniometer points, the knobs, and files through both (sox).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "AudioEffects/Enhancer.h"
#include "tests/AudioEffects/BuiltinEffectKit.h"
#include "tests/kit/TestKit.h"

using builtinkit::Made;

namespace {

// A switched-on enhancer with its parameters at their defaults.
void AtDefaults(CEnhancer* e, int format = 7) {
  e->SetPowerOn(true, 0, false);
  e->Reset();
  e->SetProperty(4, format);
}

std::vector<float> TwoTones(int frames) {
  std::vector<float> s(2 * static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    s[2 * i] = 0.4f * std::sin(0.031f * i);
    s[2 * i + 1] = 0.3f * std::sin(0.017f * i + 1.0f);
  }
  return s;
}

}  // namespace

TEST(StereoEnhancer, TheFactoryMakesBothWithTheirPresets) {
  struct Row {
    int type;
    const char* name;
    float enhance, levelMin;  // enhance as made: both load preset 1, "Wide"
  } const rows[] = {{171, "Stereo Enhancer", 140, -100}, {172, "Karaoke", 140, -50}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    Made<CEnhancer> e(r.type);
    ASSERT_NE(e.effect, nullptr);
    EXPECT_EQ(e->GetType(0), r.type);
    EXPECT_STREQ(e->GetName(), r.name);
    EXPECT_FALSE(e->IsPowerOn(0));
    EXPECT_EQ(e->GetParameterCount(), 8);
    ASSERT_EQ(e->GetPresetCount(0), 19);
    EXPECT_STREQ(e->GetPresetName(8, 0), "Karaoke");
    EXPECT_TRUE(e->GetPreset(8, 0)->hidden);
    EXPECT_STREQ(e->GetPresetName(14, 0), "Copy   L ->R");
    EXPECT_EQ(e->GetParameterValue(CEnhancer::kEnhance), r.enhance);
    float mn = 0, mx = 0;
    ASSERT_TRUE(e->GetParameterRange(CEnhancer::kLeftVol, &mn, &mx, nullptr));
    EXPECT_EQ(mn, r.levelMin);
    EXPECT_TRUE(e->TestParameterFlagsById(CEnhancer::kMeterLeft, 1));
  }
}

TEST(StereoEnhancer, EnhanceMixesTheChannelsFromMonoToTheSideSignal) {
  struct Case {
    float enhance;
    float ll, lr;  // outL = ll L + lr R; outR = ll R + lr L
  } const cases[] = {
      {0, 2.0f / 3, 2.0f / 3}, {100, 1, 0}, {200, 4.0f / 3, -4.0f / 3}, {50, 5.0f / 6, 5.0f / 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.enhance);
    Made<CEnhancer> e(171);
    ASSERT_NE(e.effect, nullptr);
    AtDefaults(e.effect);
    e->SetParameterValue(CEnhancer::kEnhance, c.enhance, true, true);
    std::vector<float> s = TwoTones(300);
    const std::vector<float> in = s;
    ASSERT_EQ(e->ProcessFloat(s.data(), 2400, nullptr), 0);
    for (int i = 0; i < 300; ++i) {
      ASSERT_NEAR(s[2 * i], c.ll * in[2 * i] + c.lr * in[2 * i + 1], 1e-6) << i;
      ASSERT_NEAR(s[2 * i + 1], c.ll * in[2 * i + 1] + c.lr * in[2 * i], 1e-6) << i;
    }
  }
}

TEST(StereoEnhancer, LevelsInversionAndCopyModes) {
  struct Case {
    const char* what;
    int id;
    float value;
    float l[2], r[2];  // outL = l[0] L + l[1] R, outR = r[0] L + r[1] R
  } const cases[] = {
      {"left silent", CEnhancer::kLeftVol, -100, {0, 0}, {0, 1}},
      {"left +6", CEnhancer::kLeftVol, 6, {1.9952623f, 0}, {0, 1}},
      {"right inverted", CEnhancer::kRightInvert, 1, {1, 0}, {0, -1}},
      {"copy left", CEnhancer::kCopy, 1, {1, 0}, {1, 0}},
      {"copy right", CEnhancer::kCopy, 2, {0, 1}, {0, 1}},
      {"swap", CEnhancer::kCopy, 3, {0, 1}, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Made<CEnhancer> e(171);
    ASSERT_NE(e.effect, nullptr);
    AtDefaults(e.effect);
    e->SetParameterValue(c.id, c.value, true, true);
    std::vector<float> s = TwoTones(200);
    const std::vector<float> in = s;
    ASSERT_EQ(e->ProcessFloat(s.data(), 1600, nullptr), 0);
    for (int i = 0; i < 200; ++i) {
      const float L = in[2 * i], R = in[2 * i + 1];
      ASSERT_FLOAT_EQ(s[2 * i], c.l[0] * L + c.l[1] * R) << i;
      ASSERT_FLOAT_EQ(s[2 * i + 1], c.r[0] * L + c.r[1] * R) << i;
    }
  }
  Made<CEnhancer> e(171);
  AtDefaults(e.effect);
  e->SetParameterValue(CEnhancer::kLeftVol, -100, true, true);
  EXPECT_EQ(e->GetLeftGain(), 0.0f);  // exactly 0, not 10^-5
  EXPECT_EQ(e->ParametersChanged(-1), 1);
}

TEST(StereoEnhancer, MetersReadTheOutputPeaks) {
  Made<CEnhancer> e(171);
  ASSERT_NE(e.effect, nullptr);
  AtDefaults(e.effect);
  e->SetParameterValue(CEnhancer::kLeftInvert, 1, true, true);
  std::vector<float> s(64, 0.0f);
  s[10] = 1.0f;   // left peak, exactly full scale
  s[21] = -0.5f;  // right peak
  ASSERT_EQ(e->ProcessFloat(s.data(), 256, nullptr), 0);
  EXPECT_FLOAT_EQ(e->GetParameterValue(CEnhancer::kMeterLeft), 20 * std::log10(32764.0f / 32768));
  EXPECT_FLOAT_EQ(e->GetParameterValue(CEnhancer::kMeterRight),
                  20 * std::log10((int(0.5f * 32767) + 1) / 32768.0f));
  // 16-bit: the outputs are limited to +-32735.
  Made<CEnhancer> wide(171);
  AtDefaults(wide.effect, 6);
  wide->SetParameterValue(CEnhancer::kEnhance, 200, true, true);
  std::vector<int16_t> v = {30000, -30000, -30000, 30000};
  ASSERT_EQ(wide->ProcessFloat(v.data(), 8, nullptr), 0);
  EXPECT_EQ(v, (std::vector<int16_t>{32735, -32735, -32735, 32735}));
  EXPECT_FLOAT_EQ(wide->GetParameterValue(CEnhancer::kMeterLeft),
                  20 * std::log10(32736.0f / 32768));
}

TEST(StereoEnhancer, AMonoBlockIsRefusedAndLeftAlone) {
  Made<CEnhancer> e(171);
  ASSERT_NE(e.effect, nullptr);
  AtDefaults(e.effect, 5);
  // The framework widens mono for this effect (option 0x8); a mono stream
  // reaches it only when the effective mode says so.
  e->SetProperty(11, 5);
  e->SetParameterValue(CEnhancer::kEnhance, 0, true, true);
  std::vector<float> s = TwoTones(50);
  const std::vector<float> in = s;
  EXPECT_EQ(e->ProcessFloat(s.data(), 400, nullptr), -2);
  EXPECT_EQ(s, in);
  e->SetProperty(4, 7);
  EXPECT_EQ(e->ProcessFloat(nullptr, 400, nullptr), -8);
}

namespace {

struct Points : GoniometerPixelSink {
  std::vector<std::pair<int, int>> at;
  void SetPixel(int x, int y, uint32_t colour) override {
    EXPECT_EQ(colour, CEnhancer::kDisplayColour);
    at.emplace_back(x, y);
  }
};

}  // namespace

TEST(StereoEnhancer, TheDisplayBufferHoldsTheBlockForTheGoniometer) {
  Made<CEnhancer> e(171);
  ASSERT_NE(e.effect, nullptr);
  AtDefaults(e.effect);
  e->SetParameterValue(CEnhancer::kCopy, 1, true, true);  // both channels the left one
  // Through the graphic-context interface, as the effect rack calls it.
  CAFXGraphicContextInterface* display = e.effect;
  EXPECT_EQ(display->OpenGraphics(), 0);
  std::vector<float> s = TwoTones(100);
  ASSERT_EQ(e->ProcessFloat(s.data(), 800, nullptr), 0);
  int bytes = 0;
  const auto* shown = reinterpret_cast<const int16_t*>(e->GetDisplayBuffer().GetData(&bytes));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(bytes, 2048);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(shown[2 * i], int16_t(s[2 * i] * 32768.0f)) << i;
  for (int i = 200; i < 1024; ++i) ASSERT_EQ(shown[i], 0) << i;

  Points sink;
  const int16_t rect[4] = {0, 0, 200, 100};
  EXPECT_EQ(display->DrawGraphics(nullptr, rect, shown, 0), -3);
  EXPECT_EQ(display->DrawGraphics(&sink, rect, shown, 0), -2);
  ASSERT_EQ(sink.at.size(), 512u);
  // Equal channels lie on the vertical axis; height follows L + R.
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(sink.at[i].first, 100) << i;
    EXPECT_EQ(sink.at[i].second, 50 - (2 * shown[2 * i]) / (65536 / 50)) << i;
  }
}

TEST(StereoEnhancer, KnobsSetTheWidthAndAMasterLevelThatKeepsTheBalance) {
  Made<CEnhancer> e(171);
  ASSERT_NE(e.effect, nullptr);
  AtDefaults(e.effect);
  EXPECT_EQ(e->SetMacroValue(0, 60), nullptr);
  EXPECT_FLOAT_EQ(e->GetParameterValue(CEnhancer::kEnhance), 50.0f);
  EXPECT_EQ(e->GetMacroValue(0), 60);
  e->SetParameterValue(CEnhancer::kLeftVol, -6, true, true);
  e->SetParameterValue(CEnhancer::kRightVol, -2, true, true);
  e->SetMacroValue(1, 240);  // the top of -12..6
  EXPECT_FLOAT_EQ(e->GetParameterValue(CEnhancer::kRightVol), 6.0f);
  EXPECT_FLOAT_EQ(e->GetParameterValue(CEnhancer::kLeftVol), 2.0f);
  EXPECT_EQ(e->GetMacroValue(1), 240);
}

// Files through the effects, read back by sox: the karaoke at its defaults
// makes a centred (mono-duplicated) file silent; the enhancer at enhance 0
// makes both channels of a two-tone file equal.
TEST(StereoEnhancer, FilesThroughKaraokeAndEnhancerReadBackBySox) {
  TESTKIT_REQUIRE_TOOL("sox");
  testkit::TempDir dir;
  for (const char* format : {"-b 16", "-e floating-point -b 32"}) {
    SCOPED_TRACE(format);
    const std::string in = (dir / "in.wav").string(), out = (dir / "out.wav").string();
    ASSERT_TRUE(builtinkit::SoxMake(in, format, "synth 0.5 sine 440 gain -3"));
    Made<CEnhancer> karaoke(172);
    ASSERT_NE(karaoke.effect, nullptr);
    AtDefaults(karaoke.effect);  // the factory loads preset 1 over them
    EXPECT_EQ(karaoke->GetParameterValue(CEnhancer::kEnhance), 200.0f);
    effectrunner::WavData d;
    ASSERT_TRUE(effectrunner::ReadWav(in, &d));
    ASSERT_EQ(builtinkit::RunInFormat(karaoke.effect, d, 256), 0);
    ASSERT_TRUE(effectrunner::WriteWav(out, d));
    EXPECT_LT(builtinkit::SoxStat(out, "RMS lev dB"), -90.0);
    EXPECT_GT(builtinkit::SoxStat(in, "RMS lev dB"), -10.0);

    ASSERT_TRUE(builtinkit::SoxMake(in, format, "synth 0.5 sine 440 sine 1250 gain -6"));
    Made<CEnhancer> mono(171);
    AtDefaults(mono.effect);
    mono->SetParameterValue(CEnhancer::kEnhance, 0, true, true);
    ASSERT_TRUE(effectrunner::ReadWav(in, &d));
    ASSERT_EQ(builtinkit::RunInFormat(mono.effect, d, 256), 0);
    ASSERT_TRUE(effectrunner::WriteWav(out, d));
    // Both channels now carry both tones at the same level.
    EXPECT_NEAR(builtinkit::SoxStat(out, "RMS lev dB", 1),
                builtinkit::SoxStat(out, "RMS lev dB", 2), 0.02);
    const std::string side = (dir / "side.wav").string();
    effectrunner::Capture("sox '" + out + "' '" + side + "' remix 1,2i");
    EXPECT_LT(builtinkit::SoxStat(side, "RMS lev dB"), -70.0);  // left minus right
  }
}
