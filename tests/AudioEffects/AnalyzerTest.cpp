// The analyzer: read-only meter parameters, silence and full scale, the
// decay of the meters, short blocks, the band of a sine, and two analyzers
// that keep their own frames.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AudioEffects/Analyzer.h"
#include "tests/AudioEffects/BuiltinEffectKit.h"

using builtinkit::Made;

namespace {

// Stereo float frames of a sine on both channels (amplitude of full scale).
std::vector<float> Sine(double hz, int frames, float amplitude = 0.5f) {
  std::vector<float> s(2 * static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i)
    s[2 * i] = s[2 * i + 1] = amplitude * static_cast<float>(std::sin(2 * M_PI * hz * i / 44100));
  return s;
}

void Feed(CAnalyzer* a, std::vector<float>& s, int blockFrames) {
  for (size_t at = 0; at < s.size(); at += 2 * static_cast<size_t>(blockFrames))
    ASSERT_EQ(a->ProcessFloat(s.data() + at, blockFrames * 8, nullptr), 0);
}

int LoudestBand(CAnalyzer* a, int channel) {
  int best = 0;
  for (int b = 1; b < CAnalyzer::kBands; ++b)
    if (a->GetBandMeter(channel, b) > a->GetBandMeter(channel, best)) best = b;
  return best;
}

}  // namespace

TEST(Analyzer, TheFactoryMakesItOffWithTwentyTwoReadOnlyMeters) {
  Made<CAnalyzer> a(190);
  ASSERT_NE(a.effect, nullptr);
  EXPECT_STREQ(a->GetName(), "Analyzer");
  EXPECT_FALSE(a->IsPowerOn(0));
  EXPECT_EQ(a->GetParameterCount(), 22);
  EXPECT_STREQ(a->GetParameterName(5), "");
  float mn = 0, mx = 0, df = 0;
  ASSERT_TRUE(a->GetParameterRange(1, &mn, &mx, &df));
  EXPECT_EQ(mn, -82.0f);
  EXPECT_EQ(mx, 6.0f);
  ASSERT_TRUE(a->GetParameterRange(21, &mn, &mx, &df));
  EXPECT_EQ(df, -42.0f);
  EXPECT_FALSE(a->GetParameterRange(22, &mn, &mx, &df));
  // Silence reads 20 log10(1 / 32768), shown as the floors.
  for (int id = 0; id < 22; ++id) EXPECT_EQ(a->GetParameterValue(id), id < 2 ? -82.0f : -42.0f);
  EXPECT_EQ(a->GetParameterValue(40), -42.0f);
  a->SetParameterValue(0, 3.0f, true, true);
  a->SetParameterValueByIndex(4, 3.0f, true, true);
  EXPECT_EQ(a->GetParameterValue(0), -82.0f);
  EXPECT_EQ(a->GetParameterValue(4), -42.0f);
}

TEST(Analyzer, PeaksReadFullScaleAs32763AndDecayByAQuarter) {
  Made<CAnalyzer> a(190);
  ASSERT_NE(a.effect, nullptr);
  a->SetProperty(4, 7);
  std::vector<float> s(512, 1.0f);
  s[1] = -1.0f;
  const std::vector<float> in = s;
  ASSERT_EQ(a->ProcessFloat(s.data(), 2048, nullptr), 0);
  EXPECT_EQ(s, in);  // the samples are never changed
  EXPECT_EQ(a->GetPeakMeter(0), 32763u);
  EXPECT_FLOAT_EQ(a->GetParameterValue(0), 20 * std::log10(32764.0f / 32768));
  std::vector<float> quiet(512, 0.0f);
  quiet[0] = 0.01f;
  ASSERT_EQ(a->ProcessFloat(quiet.data(), 2048, nullptr), 0);
  EXPECT_EQ(a->GetPeakMeter(0), 32763u / 4);
  EXPECT_EQ(a->GetPeakMeter(1), 32763u / 4);
  ASSERT_EQ(a->ProcessFloat(quiet.data(), 2048, nullptr), 0);
  EXPECT_EQ(a->GetPeakMeter(0), 32763u / 16);  // the new 327 stays below
  // 16-bit blocks are measured in their own units.
  a->SetProperty(4, 6);
  std::vector<int16_t> v = {1000, -20000, 0, 0};
  a->Reset();
  ASSERT_EQ(a->ProcessFloat(v.data(), 8, nullptr), 0);
  EXPECT_EQ(a->GetPeakMeter(0), 1000u);
  EXPECT_EQ(a->GetPeakMeter(1), 20000u);
  EXPECT_EQ(a->ProcessFloat(nullptr, 8, nullptr), -8);
}

TEST(Analyzer, BlocksUnder512BytesUpdateOnlyThePeaks) {
  Made<CAnalyzer> a(190);
  ASSERT_NE(a.effect, nullptr);
  a->SetProperty(4, 7);
  std::vector<float> s = Sine(1000, 8192);
  for (size_t at = 0; at + 62 < s.size(); at += 62)  // 31 frames, 248 bytes a block
    ASSERT_EQ(a->ProcessFloat(s.data() + at, 248, nullptr), 0);
  EXPECT_GT(a->GetPeakMeter(0), 16000u);
  EXPECT_EQ(a->GetFillPosition(), 0);
  EXPECT_EQ(a->GetSpectrumCount(), 0);
  for (int b = 0; b < CAnalyzer::kBands; ++b) EXPECT_EQ(a->GetBandMeter(0, b), 0u) << b;
}

// Blocks of 2048 bytes and more use 2048-point frames; shorter blocks the
// largest power of two not above their byte count (1024 bytes: 1024).
TEST(Analyzer, ASineLiftsItsBandHighest) {
  struct Case {
    double hz;
    int band, blockFrames, spectra;
  } const cases[] = {
      {1000, 5, 256, 3}, {100, 0, 256, 3}, {3000, 6, 512, 3}, {600, 3, 256, 3}, {1000, 5, 128, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hz);
    SCOPED_TRACE(c.blockFrames);
    Made<CAnalyzer> a(190);
    ASSERT_NE(a.effect, nullptr);
    a->SetProperty(4, 7);
    std::vector<float> s = Sine(c.hz, 3 * 2048);
    Feed(a.effect, s, c.blockFrames);
    EXPECT_EQ(a->GetSpectrumCount(), c.spectra);  // per frame, not per block
    EXPECT_EQ(LoudestBand(a.effect, 0), c.band);
    EXPECT_EQ(LoudestBand(a.effect, 1), c.band);
    EXPECT_GT(a->GetParameterValue(2 + c.band), -42.0f);
  }
}

// Two analyzers fed block by block in turn: each frame holds only its own
// signal, so each shows its own tone's band.
TEST(Analyzer, TwoAnalyzersKeepTheirOwnSpectra) {
  Made<CAnalyzer> high(190), low(190);
  ASSERT_NE(high.effect, nullptr);
  ASSERT_NE(low.effect, nullptr);
  high->SetProperty(4, 7);
  low->SetProperty(4, 7);
  // Quiet tones, so that no band meter reaches its cap.
  std::vector<float> a = Sine(1000, 4 * 2048, 0.02f), b = Sine(100, 4 * 2048, 0.02f);
  for (size_t at = 0; at < a.size(); at += 2 * 300) {
    const int frames = static_cast<int>(std::min<size_t>(300, (a.size() - at) / 2));
    ASSERT_EQ(high->ProcessFloat(a.data() + at, frames * 8, nullptr), 0);
    ASSERT_EQ(low->ProcessFloat(b.data() + at, frames * 8, nullptr), 0);
  }
  EXPECT_EQ(high->GetSpectrumCount(), 4);
  EXPECT_EQ(low->GetSpectrumCount(), 4);
  EXPECT_EQ(LoudestBand(high.effect, 0), 5);
  EXPECT_EQ(LoudestBand(low.effect, 0), 0);
  // A shared frame would carry the 1 kHz tone into the low analyzer too.
  EXPECT_GT(high->GetBandMeter(0, 5), 10 * low->GetBandMeter(0, 5));
  EXPECT_GT(low->GetBandMeter(0, 0), 10 * high->GetBandMeter(0, 0));
}
