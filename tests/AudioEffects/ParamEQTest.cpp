// The four-band equalizer effect: parameters and presets as the factory
// makes it, the activity rule (0 dB, and low- and high-pass bands at any
// gain), levels of files through it (sox), the meters, the response curve
// command and per-channel buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AudioEffects/AudioChannelBuffers.h"
#include "AudioEffects/ParamEQ.h"
#include "tests/AudioEffects/BuiltinEffectKit.h"
#include "tests/kit/TestKit.h"

using builtinkit::LevelChange;
using builtinkit::Made;

namespace {

int PresetIndex(CAudioEffect* e, const char* name) {
  for (int i = 0; i < e->GetPresetCount(0); ++i)
    if (std::string(e->GetPresetName(i, 0)) == name) return i;
  return -1;
}

}  // namespace

TEST(FourBandEqualizer, TheFactoryMakesItOffWithDefaultsAndEightPresets) {
  Made<CParamEQ> eq(102);
  ASSERT_NE(eq.effect, nullptr);
  EXPECT_STREQ(eq->GetName(), "Param EQ");
  EXPECT_FALSE(eq->IsPowerOn(0));
  EXPECT_EQ(eq->GetParameterCount(), 19);
  struct Row {
    int id;
    const char* name;
    float def;
  } const rows[] = {{0, "Volume", 0},     {5, "VolMeterIn", -100}, {6, "VolMeterOut", -100},
                    {11, "FreqLow", 100}, {13, "FuncLow", 1},      {21, "FreqHigh", 10000},
                    {23, "FuncHigh", 2},  {31, "FreqMid1", 1000},  {41, "FreqMid2", 5000},
                    {43, "FuncMid2", 0},  {42, "QualMid2", 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_STREQ(eq->GetParameterName(r.id), r.name);
    EXPECT_EQ(eq->GetParameterValue(r.id), r.def);
  }
  EXPECT_TRUE(eq->TestParameterFlagsById(5, 1));
  ASSERT_EQ(eq->GetPresetCount(0), 8);
  const char* names[] = {"None",         "Bass Killer", "Loudness",  "Phone",
                         "Super Woofer", "Bass Boost",  "Mid Boost", "Treble Boost"};
  for (int i = 0; i < 8; ++i) EXPECT_STREQ(eq->GetPresetName(i, 0), names[i]);
  // Marker cells hold the value at construction.
  const AudioEffectPreset* none = eq->GetPreset(0, 0);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->values[2], 100.0f);                // FreqLow
  EXPECT_EQ(eq->GetPreset(3, 0)->values[12], 0.0f);  // Phone's FuncMid1
  EXPECT_EQ(eq->GetValidChannels(), 32);             // no fill buffer: every set
}

TEST(FourBandEqualizer, AnyGainOtherThanZeroOrALowOrHighPassMakesItActive) {
  Made<CParamEQ> eq(102);
  ASSERT_NE(eq.effect, nullptr);
  eq->SetPowerOn(true, 0, false);
  EXPECT_FALSE(eq->IsActive());
  for (int id : {10, 20, 30, 40}) eq->SetParameterValue(id, 1.0f, true, true);
  EXPECT_TRUE(eq->IsActive());  // +1 dB everywhere is a setting, not neutral
  for (int id : {10, 20, 30, 40}) eq->SetParameterValue(id, 0.0f, true, true);
  EXPECT_FALSE(eq->IsActive());
  ASSERT_GE(eq->ApplyPreset(PresetIndex(eq.effect, "Phone"), 0, 0), 0);
  eq->SetParameterValue(10, 0.0f, true, true);
  eq->SetParameterValue(20, 0.0f, true, true);
  EXPECT_TRUE(eq->IsActive());
  eq->SetBypass(true, 0, false);
  EXPECT_FALSE(eq->IsActive());
}

TEST(FourBandEqualizer, FilesThroughPresetsAndGainsChangeTheLevelsSoxMeasures) {
  TESTKIT_REQUIRE_TOOL("sox");
  struct Case {
    const char* what;
    const char* preset;  // null: all four gains at +1 dB
    bool phoneGainsAtZero;
    const char* format;
    int hz;
    double db, tolerance;
  } const cases[] = {
      {"bass boost at 100 Hz", "Bass Boost", false, "-b 16", 100, 7.0, 0.4},
      {"bass boost at 5 kHz", "Bass Boost", false, "-e floating-point -b 32", 5000, -3.0, 0.3},
      {"phone at 200 Hz", "Phone", true, "-e floating-point -b 32", 200, -20.0, 6.0},
      // The low-pass at 3 kHz has Q 0.1: it droops long before its corner
      // (about -14 dB at 1.5 kHz in the analog prototype, -31 at 12 kHz).
      {"phone at 12 kHz", "Phone", true, "-b 16", 12000, -33.0, 3.0},
      {"phone at 1.5 kHz", "Phone", true, "-b 16", 1500, -13.1, 1.5},
      {"+1 dB at 1 kHz", nullptr, false, "-e floating-point -b 32", 1000, 1.0, 0.35},
  };
  testkit::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Made<CParamEQ> eq(102);
    ASSERT_NE(eq.effect, nullptr);
    eq->SetPowerOn(true, 0, false);
    if (c.preset) {
      ASSERT_GE(eq->ApplyPreset(PresetIndex(eq.effect, c.preset), 0, 0), 0);
    } else {
      for (int id : {10, 20, 30, 40}) eq->SetParameterValue(id, 1.0f, true, true);
    }
    if (c.phoneGainsAtZero) {
      eq->SetParameterValue(10, 0.0f, true, true);
      eq->SetParameterValue(20, 0.0f, true, true);
    }
    const double got = LevelChange(eq.effect, dir.path().string(), c.format,
                                   "synth 1 sine " + std::to_string(c.hz) + " gain -20");
    EXPECT_NEAR(got, c.db, c.tolerance) << got;
  }
  // The preset's own values, as the rack shows them.
  Made<CParamEQ> eq(102);
  eq->ApplyPreset(PresetIndex(eq.effect, "Bass Boost"), 0, 0);
  EXPECT_EQ(eq->GetParameterValue(0), -3.0f);
  EXPECT_EQ(eq->GetParameterValue(10), 10.0f);
  EXPECT_EQ(eq->GetParameterValue(11), 100.0f);
}

TEST(FourBandEqualizer, MetersFollowTheBlocksAndAPlayStartClearsTheBandHistory) {
  Made<CParamEQ> eq(102);
  ASSERT_NE(eq.effect, nullptr);
  eq->SetPowerOn(true, 0, false);
  eq->SetProperty(4, 7);
  eq->SetParameterValue(30, 6.0f, true, true);
  std::vector<float> block(1024);
  for (size_t i = 0; i < block.size(); ++i)
    block[i] = 0.5f * std::sin(2 * 3.14159265f * 1000.0f * (i / 2) / 44100.0f);
  ASSERT_EQ(eq->ProcessFloat(block.data(), 4096, nullptr), 0);
  EXPECT_NEAR(eq->GetParameterValue(5), -6.02f, 0.05f);
  EXPECT_GT(eq->GetParameterValue(6), -6.02f + 3.0f);
  // The bands ring on for a few blocks after the sine.
  for (int i = 0; i < 8; ++i) {
    std::fill(block.begin(), block.end(), 0.0f);
    ASSERT_EQ(eq->ProcessFloat(block.data(), 4096, nullptr), 0);
  }
  EXPECT_EQ(eq->GetParameterValue(5), -100.0f);
  EXPECT_EQ(eq->GetParameterValue(6), -100.0f);
  eq->SetParameterValue(6, 0.0f, false, false);
  EXPECT_EQ(eq->ClearDsp(), 0);
  EXPECT_EQ(eq->GetParameterValue(6), -100.0f);

  // A local play start clears the band history and meters.
  for (size_t i = 0; i < block.size(); ++i) block[i] = 0.3f * std::sin(0.07f * i);
  ASSERT_EQ(eq->ProcessFloat(block.data(), 4096, nullptr), 0);
  const FilterSection& mid1 = eq->GetBandSets(0)[1];
  bool ringing = false;
  for (int w = 6; w < 14; ++w) ringing = ringing || mid1.words[w] != 0.0f;
  EXPECT_TRUE(ringing);
  EXPECT_EQ(eq->ResetDsp(), 0);
  for (int c : {0, 5, 31})
    for (int b = 0; b < CParamEQ::kBands; ++b)
      for (int w = 6; w < 14; ++w) ASSERT_EQ(eq->GetBandSets(c)[b].words[w], 0.0f) << c << b << w;
  EXPECT_EQ(eq->GetParameterValue(5), -100.0f);
  EXPECT_EQ(eq->GetBandSets(7)[1].words[5], mid1.words[5]);  // the same design everywhere
}

TEST(FourBandEqualizer, CommandOneFillsTheResponseCurveAndOtherCodesAreRefused) {
  Made<CParamEQ> eq(102);
  ASSERT_NE(eq.effect, nullptr);
  eq->ApplyPreset(PresetIndex(eq.effect, "Bass Boost"), 0, 0);
  EqResponseRecord curve{};
  ASSERT_EQ(eq->ExecuteCommand(1, &curve), 0);
  auto at = [&](float hz) {
    int best = 0;
    for (int p = 0; p < EqResponseRecord::kPoints; ++p)
      if (std::fabs(curve.frequency[p] - hz) < std::fabs(curve.frequency[best] - hz)) best = p;
    return curve.gainDb[best];
  };
  EXPECT_NEAR(curve.frequency[0], 20.0f, 0.01f);
  EXPECT_NEAR(at(100), 7.0f, 0.5f);
  EXPECT_NEAR(at(8000), -3.0f, 0.2f);
  EXPECT_EQ(eq->ExecuteCommand(1, nullptr), -1);
  EXPECT_EQ(eq->ExecuteCommand(2, &curve), -10);
  EXPECT_EQ(eq->CustomCommand(1, &curve), 0);
}

// Per-channel buffers: each channel runs its own sets; with a 16-bit and a
// float set the 100 Hz boost is the same as the interleaved path's.
TEST(FourBandEqualizer, EachBufferOfAChannelSetRunsItsOwnBands) {
  Made<CParamEQ> eq(102);
  ASSERT_NE(eq.effect, nullptr);
  eq->SetPowerOn(true, 0, false);
  eq->SetProperty(4, 5);  // float mono
  eq->ApplyPreset(PresetIndex(eq.effect, "Bass Boost"), 0, 0);
  constexpr int kFrames = 8192;
  std::vector<std::vector<float>> buffers(3, std::vector<float>(kFrames));
  const float amplitude[3] = {0.1f, 0.2f, 0.0f};
  AudioChannelBuffers set;
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < kFrames; ++i)
      buffers[c][i] = amplitude[c] * std::sin(2 * 3.14159265f * 100.0f * i / 44100.0f);
    ASSERT_TRUE(set.SetChannel(c, buffers[c].data(), kFrames * 4));
  }
  set.channelCount = 3;
  ASSERT_EQ(eq->ProcessFloat(nullptr, kFrames * 4, &set), 0);
  EXPECT_NEAR(eq->GetParameterValue(5), 20 * std::log10(0.2f), 0.01f);
  for (int c = 0; c < 2; ++c) {
    float peak = 0;
    for (int i = kFrames / 2; i < kFrames; ++i) peak = std::max(peak, std::fabs(buffers[c][i]));
    EXPECT_NEAR(20 * std::log10(peak / amplitude[c]), 7.0f, 0.4f) << c;
  }
  for (float s : buffers[2]) ASSERT_EQ(s, 0.0f);
  EXPECT_NEAR(eq->GetParameterValue(6), 20 * std::log10(0.2f) + 7.0f, 0.5f);
}

// The low- and high-pass bands are the cookbook biquads that sox's
// highpass and lowpass (two poles, width as Q) run: "Phone" with its gains
// at 0 matches sox's chain on the same noise file to within -90 dB.
TEST(FourBandEqualizer, PhoneMatchesSoxHighpassAndLowpass) {
  TESTKIT_REQUIRE_TOOL("sox");
  testkit::TempDir dir;
  const std::string in = (dir / "noise.wav").string(), out = (dir / "eq.wav").string(),
                    ref = (dir / "sox.wav").string(), diff = (dir / "diff.wav").string();
  ASSERT_TRUE(builtinkit::SoxMake(in, "-e floating-point -b 32", "synth 1 whitenoise gain -12"));
  Made<CParamEQ> eq(102);
  ASSERT_NE(eq.effect, nullptr);
  eq->SetPowerOn(true, 0, false);
  eq->ApplyPreset(PresetIndex(eq.effect, "Phone"), 0, 0);
  eq->SetParameterValue(10, 0.0f, true, true);
  eq->SetParameterValue(20, 0.0f, true, true);
  effectrunner::WavData d;
  ASSERT_TRUE(effectrunner::ReadWav(in, &d));
  ASSERT_EQ(builtinkit::RunInFormat(eq.effect, d, 256), 0);
  ASSERT_TRUE(effectrunner::WriteWav(out, d));
  effectrunner::Capture("sox '" + in + "' -e floating-point -b 32 '" + ref +
                        "' highpass -2 800 0.6q lowpass -2 3000 0.1q gain 2");
  effectrunner::Capture("sox -m '" + out + "' -v -1 '" + ref + "' -e floating-point -b 32 '" +
                        diff + "'");
  const double level = builtinkit::SoxStat(ref, "RMS lev dB");
  ASSERT_TRUE(std::isfinite(level));
  EXPECT_LT(builtinkit::SoxStat(diff, "RMS lev dB") - level, -90.0)
      << builtinkit::SoxStat(diff, "RMS lev dB") << " against " << level;
}
