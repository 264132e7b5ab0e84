// Grain overlap-add, alignment, splice heuristics and the phase-vocoder
// frame of the granular time stretch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "DSP/GrainHelpers.h"
#include "DspFixtures.h"

namespace {

TEST(GrainNumbers, RoundToIntModes) {
  struct Case {
    double x, mode;
    int expect;
  } cases[] = {
      {2.9999995, 0, 3},
      {2.5, 0, 2},
      {-2.5, 0, -3},
      {2.1, 1, 3},
      {-2.5, 1, -2},
      {2.5, 2, 3},
      {-2.5, 2, -3},
      {3e9, 0, 2147483647},
      {3e9, 1, 2147483647},
      {-3e9, 2, -2147483647 - 1},
      {0.0, 0, 0},
      {-0.0000001, 1, 0},
      {2147483646.9, 1, 2147483647}, {NAN, 2, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(RoundToInt(c.x, c.mode), c.expect) << c.x << " " << c.mode;
}

TEST(GrainNumbers, PeriodRatioOfSemitones) {
  EXPECT_EQ(SemitonesToPeriodRatio(-12), 2.0);
  EXPECT_EQ(SemitonesToPeriodRatio(12), 0.5);
  EXPECT_EQ(SemitonesToPeriodRatio(0), 1.0);
  EXPECT_NEAR(SemitonesToPeriodRatio(7), 0.6674, 1e-4);
}

// Runs one grain of ones (stereo) into a zero target and returns the left
// channel of the target.
std::vector<float> FloatGrain(int grain, float fadeIn, int inShape, float fadeOut, int outShape,
                              int bypass = 0, int targetFrames = 16) {
  const std::vector<float> source(2 * 200, 1.0f);
  std::vector<float> target(2 * targetFrames, 0.0f);
  OverlapAddGrainFloat(source.data(), 200, target.data(), 0, bypass, 0, grain, fadeIn, inShape,
                       fadeOut, outShape, 0, 0);
  std::vector<float> left(targetFrames);
  for (int i = 0; i < targetFrames; ++i) {
    left[i] = target[2 * i];
    EXPECT_EQ(target[2 * i + 1], target[2 * i]) << "both channels alike";
  }
  return left;
}

void ExpectNear(const std::vector<float>& got, const std::vector<float>& want, float tolerance) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "frame " << i;
}

TEST(GrainOverlapAdd, FadeShapes) {
  // Linear: fade-in 0 .25 .5 .75, middle 1 1, fade-out 1 .75 .5 .25.
  ExpectNear(FloatGrain(10, 4, 0, 4, 0),
             {0, 0.25f, 0.5f, 0.75f, 1, 1, 1, 0.75f, 0.5f, 0.25f, 0, 0, 0, 0, 0, 0}, 1e-6f);
  // Raised cosine: 0 .188 .611 .950, and for the fade-out w(t - v).
  ExpectNear(
      FloatGrain(10, 4, 1, 4, 1),
      {0, 0.1883f, 0.6113f, 0.9505f, 1, 1, 0.9505f, 0.9505f, 0.6113f, 0.1883f, 0, 0, 0, 0, 0, 0},
      1e-4f);
  // An unknown shape writes nothing and does not advance: the middle starts
  // at the first target frame.
  ExpectNear(FloatGrain(10, 4, 7, 4, 0),
             {1, 1, 1, 0.75f, 0.5f, 0.25f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1e-6f);
  // Bypass writes nothing.
  ExpectNear(FloatGrain(10, 4, 0, 4, 0, 1), std::vector<float>(16, 0.0f), 0);
}

TEST(GrainOverlapAdd, FadesLongerThanTheGrainCopyItWhole) {
  std::vector<float> source(2 * 150), target(2 * 120, 5.0f);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<float>(i);
  OverlapAddGrainFloat(source.data(), 150, target.data(), 0, 0, 10, 100, 60, 0, 60, 0, 5, 0);
  for (int f = 0; f < 120; ++f)
    for (int c = 0; c < 2; ++c) {
      const float want = f >= 5 && f < 105 ? source[2 * (f - 5 + 10) + c] : 5.0f;
      ASSERT_EQ(target[2 * f + c], want) << f;
    }
}

TEST(GrainOverlapAdd, ExtraOffsetOnlyWhileTheGrainFits) {
  std::vector<float> source(2 * 100);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<float>(i / 2);
  std::vector<float> target(2 * 4, 0.0f);
  // 2 x 100 - 0 > 2 x (10 + 4 + 20): the extra offset holds.
  OverlapAddGrainFloat(source.data(), 100, target.data(), 0, 0, 10, 4, 0, 0, 0, 0, 0, 20);
  EXPECT_EQ(target[0], 30.0f);
  // 2 x 100 <= 2 x (10 + 4 + 90): it is dropped.
  OverlapAddGrainFloat(source.data(), 100, target.data(), 0, 0, 10, 4, 0, 0, 0, 0, 0, 90);
  EXPECT_EQ(target[0], 10.0f);
  // A negative sum falls back on the source offset.
  OverlapAddGrainFloat(source.data(), 100, target.data(), 0, 0, 10, 4, 0, 0, 0, 0, 0, -30);
  EXPECT_EQ(target[0], 10.0f);
}

TEST(GrainOverlapAdd, SixteenBitSaturatesInsteadOfWrapping) {
  const std::vector<int16_t> source(2 * 10, 20000);
  std::vector<int16_t> target(2 * 10, 0);
  for (int f = 0; f < 10; ++f) {
    target[2 * f] = 30000;
    target[2 * f + 1] = -30000;
  }
  std::vector<int16_t> negative(2 * 10, -20000);
  // Fade-in of 4 then 2 copied, fade-out of 4: the fades add to what is there.
  OverlapAddGrain16(source.data(), 10, target.data(), 0, 0, 0, 10, 4, 0, 4, 0, 0, 0);
  EXPECT_EQ(target[0], 30000);   // weight 0
  EXPECT_EQ(target[2], 32767);   // 30000 + 5000 saturates
  EXPECT_EQ(target[3], -25000);  // -30000 + 5000
  EXPECT_EQ(target[8], 20000);   // the middle replaces
  std::vector<int16_t> low(2 * 10, -30000);
  OverlapAddGrain16(negative.data(), 10, low.data(), 0, 0, 0, 10, 4, 0, 4, 0, 0, 0);
  EXPECT_EQ(low[2], -32768);  // -30000 - 5000 saturates
  // Truncation toward zero: 20000 x 0.75 + 1 = 15001 exactly; 3 x 0.25 = 0.75 -> 0.
  std::vector<int16_t> small(2 * 10, 0);
  const std::vector<int16_t> three(2 * 10, 3);
  OverlapAddGrain16(three.data(), 10, small.data(), 0, 0, 0, 10, 4, 0, 4, 0, 0, 0);
  EXPECT_EQ(small[2], 0);
  EXPECT_EQ(small[4], 1);  // 1.5 -> 1
}

TEST(GrainOverlapAdd, StopsAtTheEndOfTheSource) {
  const std::vector<float> source(2 * 5, 1.0f);  // ASan guards its end
  std::vector<float> target(2 * 20, 0.0f);
  OverlapAddGrainFloat(source.data(), 5, target.data(), 0, 0, 2, 10, 0, 0, 0, 0, 0, 0);
  for (int f = 0; f < 20; ++f) EXPECT_EQ(target[2 * f], f < 3 ? 1.0f : 0.0f) << f;
}

std::vector<float> StereoNoise(int frames, uint32_t seed) {
  const std::vector<float> mono = dsptest::Noise(frames, seed);
  std::vector<float> out(2 * frames);
  for (int i = 0; i < frames; ++i) out[2 * i] = out[2 * i + 1] = mono[i];
  return out;
}

TEST(GrainAlignment, FindsTheLagAndRatesTheMatch) {
  const int frames = 8192;
  const std::vector<float> source = StereoNoise(frames, 31);
  struct Case {
    int position1, position2;
    double divisor;
    int lag;
  } cases[] = {{1000, 1037, 1, 37}, {1037, 1000, 1, -37}, {1000, 1000, 1, 0}, {1000, 1037, 2, 18}};
  for (const Case& c : cases) {
    double dissimilarity = -1;
    const int lag =
        FindGrainAlignment(source.data(), nullptr, nullptr, nullptr, frames, 0, c.position1, 1024,
                           c.position2, 1024, 2048, 1024, 1024, c.divisor, &dissimilarity);
    EXPECT_EQ(lag, c.lag) << c.position1 << " " << c.position2;
    if (c.divisor == 1) {
      EXPECT_NEAR(dissimilarity, 0.0, 1e-6) << "aligned pieces are alike";
    }
  }
  // The 16-bit source finds the same lag.
  std::vector<int16_t> shorts(source.size());
  for (size_t i = 0; i < source.size(); ++i) shorts[i] = static_cast<int16_t>(source[i] * 30000);
  EXPECT_EQ(FindGrainAlignment(nullptr, shorts.data(), nullptr, nullptr, frames, 0, 1000, 1024,
                               1037, 1024, 2048, 1024, 1024, 1, nullptr),
            37);
}

TEST(GrainAlignment, UnrelatedPiecesOfEqualPower) {
  const int n = 4096;
  std::vector<float> first = dsptest::Noise(n + 2, 41), second = dsptest::Noise(n + 2, 43);
  // A huge divisor holds the lag at 0, where the pieces share nothing (the
  // best lag of two noises is the one where they happen to correlate most).
  double dissimilarity = -1;
  EXPECT_EQ(FindGrainAlignment(nullptr, nullptr, first.data(), second.data(), 0, 0, 0, n, 0, n, n,
                               n / 2, n, 1e9, &dissimilarity),
            0);
  EXPECT_NEAR(dissimilarity, 4.0 / std::sqrt(2.0) - 2.0, 0.03);  // about 0.83
  // Pieces in opposite phase rate higher still.
  std::vector<float> a = dsptest::Noise(n + 2, 41), b(n + 2);
  for (int i = 0; i < n + 2; ++i) b[i] = -0.9f * a[i];  // exactly opposite: S = 0, 0.5
  FindGrainAlignment(nullptr, nullptr, a.data(), b.data(), 0, 0, 0, n, 0, n, n, n / 2, n, 1e9,
                     &dissimilarity);
  EXPECT_GT(dissimilarity, 1.0);
}

TEST(GrainAlignment, RefusesPositionsItCannotRead) {
  const int frames = 4096;
  const std::vector<float> source = StereoNoise(frames, 5);
  struct Case {
    int position1, position2;
  } cases[] = {{-1, 100}, {100, -5}, {frames - 1023, 100}, {100, frames - 1}};
  for (const Case& c : cases) {
    double dissimilarity = -7;
    EXPECT_EQ(FindGrainAlignment(source.data(), nullptr, nullptr, nullptr, frames, 0, c.position1,
                                 512, c.position2, 512, 1024, 512, 512, 1, &dissimilarity),
              0);
  }
  // 1024 frames left is enough: the same piece twice lines up at lag 0...
  double same = -1;
  EXPECT_EQ(FindGrainAlignment(source.data(), nullptr, nullptr, nullptr, frames, 0, frames - 1024,
                               512, frames - 1024, 512, 1024, 512, 512, 1, &same),
            0);
  EXPECT_NEAR(same, 0.0, 1e-6);
  // Not a power of two: nothing.
  EXPECT_EQ(FindGrainAlignment(source.data(), nullptr, nullptr, nullptr, frames, 0, 100, 512, 137,
                               512, 1000, 500, 512, 1, nullptr),
            0);
}

TEST(SpliceAdjustments, AttacksDropsNoiseAndQuietEnds) {
  auto window = [](std::vector<float>& block, int w, float amplitude, bool alternate) {
    for (int i = 0; i < 200; ++i) block[200 * w + i] = alternate && i % 2 ? -amplitude : amplitude;
  };
  int shift = -1, attack = -1;
  // Region 1: 10 windows of +-1000; region 2: 10 windows, a burst in window 3.
  std::vector<float> block(4000);
  for (int w = 0; w < 20; ++w) window(block, w, 1000, true);
  window(block, 13, 50000, true);
  FindSpliceAdjustments(0, block.data(), 1000, 0, 1000, 0, &shift, &attack);
  EXPECT_EQ(attack, 300);
  EXPECT_EQ(shift, 0);
  // skip: both 0 whatever the block holds.
  shift = attack = -1;
  FindSpliceAdjustments(0, block.data(), 1000, 0, 1000, 1, &shift, &attack);
  EXPECT_EQ(shift, 0);
  EXPECT_EQ(attack, 0);

  // Window 6 of region 1 at +50 without sign changes: a drop (below 10 % of
  // the reference 1000) at 6 and a change of noisiness at 7; the later one
  // found wins: 100 x (8 - 7).
  window(block, 13, 1000, true);
  window(block, 6, 50, false);
  FindSpliceAdjustments(0, block.data(), 1000, 0, 1000, 0, &shift, &attack);
  EXPECT_EQ(attack, 0);
  EXPECT_EQ(shift, 100);
  // Silent window 6: the quiet end wins over both: 100 x (9 - 6).
  window(block, 6, 0, false);
  FindSpliceAdjustments(0, block.data(), 1000, 0, 1000, 0, &shift, &attack);
  EXPECT_EQ(shift, 300);
}

TEST(PhaseVocoder, UnitFactorsGiveTheFrameBack) {
  const int n = 256;
  std::vector<float> input(n);
  for (int i = 0; i < n; ++i)
    input[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 8 * i / n) +
                                  0.25 * std::cos(2 * std::numbers::pi * 21 * i / n));
  std::vector<float> analysis(n + 2), synthesis(n + 2);
  std::copy(input.begin(), input.end(), analysis.begin());
  std::vector<float> phaseSum(n / 2 + 1, 0.0f), lastPhase(n / 2 + 1, 0.0f);
  ASSERT_EQ(
      PhaseVocoderFrame(analysis.data(), synthesis.data(), n, n / 2, n, n / 2, 0, phaseSum.data(),
                        lastPhase.data(), 1.0, 1.0, 1.0f, 1.0f, 0, 100.0, 2 * std::numbers::pi, 0),
      0);
  for (int i = 0; i < n; ++i) ASSERT_NEAR(synthesis[i], input[i], 1e-4) << i;
  // A gain applies unless the switch is 1; the phases go on from the last
  // frame, so the same frame again has no phase advance.
  std::copy(input.begin(), input.end(), analysis.begin());
  ASSERT_EQ(
      PhaseVocoderFrame(analysis.data(), synthesis.data(), n, n / 2, n, n / 2, 0, phaseSum.data(),
                        lastPhase.data(), 1.0, 1.0, 0.5f, 0.0f, 0, 100.0, 2 * std::numbers::pi, 0),
      0);
  for (int i = 0; i < n; ++i) ASSERT_NEAR(synthesis[i], 0.5f * input[i], 1e-4) << i;
  EXPECT_EQ(PhaseVocoderFrame(analysis.data(), synthesis.data(), 100, 50, 100, 50, 0,
                              phaseSum.data(), lastPhase.data(), 1, 1, 1, 1, 0, 4, 6, 0),
            -8);
}

}  // namespace
