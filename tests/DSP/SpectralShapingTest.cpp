// Spectral smoothing, shaping and difference helpers, with the window
// generator and the equalizer step functions they use.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "DSP/EqStepFunctions.h"
#include "DSP/SpectralShaping.h"
#include "DSP/SpectrumHelpers.h"
#include "DSP/WindowFunctions.h"
#include "DspFixtures.h"
#include "core/Progress.h"

namespace {

// Clears the keep-going flag for its lifetime.
struct CancelledScope {
  CancelledScope() { processingCancelState().goOn = 0; }
  ~CancelledScope() { processingCancelState().goOn = 1; }
};

std::vector<float> Ramp(int n, float start = 1.0f) {
  std::vector<float> v(n);
  for (int i = 0; i < n; ++i) v[i] = start + i;
  return v;
}

TEST(TimeDomainHelpers, GainInDecibels) {
  struct Case {
    float dB, factor;
  } cases[] = {{6.0206f, 2.0f}, {0.0f, 1.0f}, {-6.0206f, 0.5f}, {-20.0f, 0.1f}};
  for (const Case& c : cases) {
    std::vector<float> v = Ramp(8);
    ApplyGainDb(4, v.data(), c.dB);
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(v[i], (1.0f + i) * c.factor) << c.dB;
  }
  // Five frames asked, four given: only 2 x frames values are touched.
  std::vector<float> v = Ramp(12);
  ApplyGainDb(5, v.data(), 6.0206f);
  EXPECT_FLOAT_EQ(v[9], 20.0f);
  EXPECT_FLOAT_EQ(v[10], 11.0f);
  // A cancelled operation stops.
  CancelledScope cancelled;
  std::vector<float> w = Ramp(8);
  ApplyGainDb(4, w.data(), 6.0206f);
  EXPECT_EQ(w, Ramp(8));
}

TEST(TimeDomainHelpers, SumOrSoloOfThreeBands) {
  const std::vector<float> a = Ramp(8, 1), b = Ramp(8, 100), c = Ramp(8, 1000);
  struct Case {
    int bypass, soloBand, soloMode;
    const std::vector<float>* solo;  // null: the sum; &none: nothing written
  };
  static const std::vector<float> none;
  const Case cases[] = {
      {0, 2, 1, &b},    {0, 1, 1, &a},      {0, 3, 1, &c},    {0, 4, 1, &none},
      {0, 0, 1, &none}, {0, 2, 0, nullptr}, {1, 2, 1, &none}, {1, 0, 0, &none},
  };
  for (const Case& k : cases) {
    std::vector<float> out(8, -1.0f);
    SumOrSoloThreeBands(out.data(), 0, a.data(), b.data(), c.data(), 0, 0, 0, 1, 3, k.bypass,
                        k.soloBand, k.soloMode);
    for (int i = 0; i < 8; ++i) {
      const bool inRange = i >= 2 && i < 6;  // frames 1 and 2
      float expected = -1.0f;
      if (inRange && k.solo == nullptr) expected = a[i] + b[i] + c[i];
      if (inRange && k.solo != nullptr && !k.solo->empty()) expected = (*k.solo)[i];
      EXPECT_EQ(out[i], expected) << "band " << k.soloBand << " mode " << k.soloMode << " bypass "
                                  << k.bypass << " at " << i;
    }
  }
}

TEST(TimeDomainHelpers, ScaledDifferenceCountsFramesForStereo) {
  const std::vector<float> in = Ramp(8, 10), processed = Ramp(8, 1);  // difference 9
  std::vector<float> mono(8, 0.0f), stereo(8, 0.0f);
  ScaledDifference(1, 4, in.data(), processed.data(), mono.data(), 0, 1, 2.0f);
  ScaledDifference(0, 4, in.data(), processed.data(), stereo.data(), 0, 2, 1.0f);
  const std::vector<float> monoExpected = {0, 18, 18, 18, 0, 0, 0, 0};
  EXPECT_EQ(mono, monoExpected);
  EXPECT_EQ(stereo, std::vector<float>(8, 9.0f));
}

TEST(TimeDomainHelpers, DelayedDifferenceDelaysTheInputAcrossCalls) {
  // Stereo, 4 frames per call (n = 8), delay 1 frame (d = 2).
  std::vector<float> ring(8, 0.0f), out(8);
  const std::vector<float> zero(8, 0.0f);
  const std::vector<float> first = Ramp(8, 1), second = Ramp(8, 101);
  DelayedDifference(0, 4, first.data(), zero.data(), out.data(), 1, ring.data(), 2, 1.0f);
  const std::vector<float> expectFirst = {0, 0, 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(out, expectFirst);
  const std::vector<float> processed(8, 1.0f);
  DelayedDifference(0, 4, second.data(), processed.data(), out.data(), 1, ring.data(), 2, 0.5f);
  const std::vector<float> expectSecond = {3, 3.5f, 50, 50.5f, 51, 51.5f, 52, 52.5f};
  EXPECT_EQ(out, expectSecond);
  // A delay that does not fit the ring writes nothing.
  std::vector<float> untouched(8, -1.0f);
  DelayedDifference(0, 4, first.data(), zero.data(), untouched.data(), 4, ring.data(), 2, 1.0f);
  EXPECT_EQ(untouched, std::vector<float>(8, -1.0f));
}

TEST(SpectrumHelpers2, IsolatedBinsQuietOnesGoLoudOnesStay) {
  const int N = 256, half = N / 2;  // bins 4 ... 125 are examined
  std::vector<float> mask(half, 0.0f), level(half, 1.0f), out(half, 7.0f);
  mask[0] = 0.5f;
  mask[20] = 1.0f;                        // single island, quiet level
  mask[40] = 1.0f;                        // single island, loud level
  level[40] = 1e5f;                       // 100 dB
  mask[60] = mask[61] = 1.0f;             // pair island, quiet
  mask[80] = mask[81] = mask[82] = 1.0f;  // three bins: no island
  mask[126] = 0.25f;
  SuppressIsolatedBins(mask.data(), out.data(), level.data(), N, 0);
  EXPECT_EQ(out[20], 1e-5f);
  EXPECT_EQ(out[40], 7.0f) << "an island above dBOffset + 90 dB stays";
  EXPECT_EQ(out[60], 1e-5f);
  EXPECT_EQ(out[61], 1e-5f);
  EXPECT_EQ(out[80], 7.0f);
  EXPECT_EQ(out[81], 7.0f);
  EXPECT_EQ(out[50], 7.0f) << "other bins keep their contents";
  EXPECT_EQ(out[0], 0.5f);  // the low bins and the last two come from the mask
  EXPECT_EQ(out[3], 0.0f);
  EXPECT_EQ(out[126], 0.25f);
  EXPECT_EQ(out[127], 0.0f);
  // A higher offset lets the loud island go too.
  std::vector<float> out2(half, 7.0f);
  SuppressIsolatedBins(mask.data(), out2.data(), level.data(), N, 20);
  EXPECT_EQ(out2[40], 1e-5f);
}

TEST(SpectrumHelpers2, BlockAndBandSmoothingOfAConstant) {
  const int N = 512, half = N / 2;
  const std::vector<float> in(half, 2.0f);  // exactly N/2 bins: ASan guards the end
  std::vector<float> blocks(half, -1.0f), bands(half, -1.0f);
  SmoothSpectrumBlocks(in.data(), blocks.data(), 0, N, 4);
  // Each block averages 2w + 1 values over 2w: 2 x 9 / 8.
  for (int i = 0; i <= N / 128; ++i) EXPECT_EQ(blocks[i], 2.0f) << i;
  // Blocks close at i = 8, 16, ... 248 and land at i - 3; the first line
  // from (10, 0) to 5 is empty, the others join equal averages.
  for (int i = 5; i <= 245; ++i) EXPECT_FLOAT_EQ(blocks[i], 2.25f) << i;
  for (int i = N / 128 + 1; i < 5; ++i) EXPECT_EQ(blocks[i], -1.0f) << i;
  for (int i = 246; i < half; ++i) EXPECT_EQ(blocks[i], -1.0f) << i;

  SmoothSpectrumLogBands(in.data(), bands.data(), 0, N, 4);
  for (int i = 0; i <= N / 128; ++i) EXPECT_EQ(bands[i], 2.0f) << i;
  for (int i = 12; i < 100; ++i) {
    EXPECT_GE(bands[i], 2.0f - 1e-5f) << i;
    EXPECT_LE(bands[i], 2.5f + 1e-5f) << i;
  }
  // Nothing to smooth with a width below 1.
  std::vector<float> untouched(half, -1.0f);
  SmoothSpectrumBlocks(in.data(), untouched.data(), 0, N, 0);
  EXPECT_EQ(untouched[100], -1.0f);
}

TEST(SpectrumHelpers2, WindowedSmoothing) {
  std::vector<float> in(32, 0.0f), out(32, -1.0f);
  in[16] = 1.0f;
  ASSERT_EQ(SmoothSpectrumWindowed(in.data(), out.data(), 32, 2), 1);
  // Hann of 5 points: 0 0.5 1 0.5 0, sum 2.
  EXPECT_FLOAT_EQ(out[16], 0.5f);
  EXPECT_FLOAT_EQ(out[15], 0.25f);
  EXPECT_FLOAT_EQ(out[17], 0.25f);
  EXPECT_NEAR(out[14], 0.0f, 1e-6);
  // The ends are extended with the edge values: a constant stays.
  const std::vector<float> flat(10, 3.0f);
  std::vector<float> flatOut(10);
  ASSERT_EQ(SmoothSpectrumWindowed(flat.data(), flatOut.data(), 10, 4), 1);
  for (float v : flatOut) EXPECT_FLOAT_EQ(v, 3.0f);
  // Half width 0: a one-point Hann window sums to 0.
  EXPECT_EQ(SmoothSpectrumWindowed(flat.data(), flatOut.data(), 10, 0), 0);
  EXPECT_EQ(SmoothSpectrumWindowed(flat.data(), flatOut.data(), 0, 2), 0);

  // A marked magnitude buffer: N/4 values are smoothed, the sentinel kept.
  const int N = 64;
  std::vector<float> spectrum(N / 2, 1.0f), smoothed(N / 2, -1.0f);
  spectrum[N / 2 - 1] = kMagnitudeSentinel;
  ASSERT_EQ(SmoothMagnitudeSpectrum(spectrum.data(), smoothed.data(), N, 2), 1);
  for (int i = 0; i < N / 4; ++i) EXPECT_FLOAT_EQ(smoothed[i], 1.0f) << i;
  for (int i = N / 4; i < N / 2 - 1; ++i) EXPECT_EQ(smoothed[i], -1.0f) << i;
  EXPECT_EQ(smoothed[N / 2 - 1], kMagnitudeSentinel);
}

TEST(SpectrumHelpers2, RiseAndFall) {
  const int N = 8;
  const std::vector<float> up(4, 10.0f), down(4, 0.0f);
  std::vector<float> state(4, 5.0f), out(4);
  SmoothRiseFall(up.data(), out.data(), state.data(), N, 50.0f, 0.0f);
  EXPECT_EQ(out, std::vector<float>(4, 10.0f)) << "rise 0 follows at once";
  SmoothRiseFall(down.data(), out.data(), state.data(), N, 100.0f, 0.0f);
  EXPECT_EQ(out, std::vector<float>(4, 10.0f)) << "fall 100 never falls";
  SmoothRiseFall(down.data(), out.data(), state.data(), N, 50.0f, 0.0f);
  EXPECT_EQ(out, std::vector<float>(4, 5.0f));
  SmoothRiseFall(up.data(), out.data(), state.data(), N, 0.0f, 51.0f);
  EXPECT_FLOAT_EQ(out[0], 7.5f);  // r = 51 / 102
}

TEST(SpectrumHelpers2, StretchRereadsTheCurve) {
  const std::vector<float> in = Ramp(10, 0);  // 0 ... 9
  std::vector<float> out(10, -1.0f);
  StretchSpectrum(0, 10, in.data(), out.data(), 0.5f);
  const std::vector<float> halved = {0, 2, 4, 6, 8, -1, -1, -1, -1, -1};
  EXPECT_EQ(out, halved);
  // Factor 2: half a value apart, capped at count; the reading starts from
  // (0, 0) and takes in[0] at the second step, so the curve lags by one.
  std::vector<float> doubled(10, -1.0f);
  StretchSpectrum(0, 10, in.data(), doubled.data(), 2.0f);
  const std::vector<float> expectDoubled = {0, 0, 0, 0, 0.5f, 1, 1.5f, 2, 2.5f, 3};
  EXPECT_EQ(doubled, expectDoubled);
  // Start counts the values written, not read.
  std::vector<float> started(10, -1.0f);
  StretchSpectrum(3, 10, in.data(), started.data(), 0.5f);
  const std::vector<float> expectStarted = {0, 2, -1, -1, -1, -1, -1, -1, -1, -1};
  EXPECT_EQ(started, expectStarted);
  // Factor 1, 0 or negative, or a start beyond the count: nothing.
  for (float factor : {1.0f, 0.0f, -2.0f}) {
    std::vector<float> none(10, -1.0f);
    StretchSpectrum(0, 10, in.data(), none.data(), factor);
    EXPECT_EQ(none, std::vector<float>(10, -1.0f)) << factor;
  }
  std::vector<float> none(10, -1.0f);
  StretchSpectrum(5, 10, in.data(), none.data(), 0.5f);
  EXPECT_EQ(none, std::vector<float>(10, -1.0f));
}

TEST(FilterResponse, MatchesTheDesignedFiltersWithinFiveHundredthsOfADecibel) {
  const int L = 1024;
  const std::vector<float> expected = dsptest::Fixture("filter_response.f32");
  ASSERT_EQ(expected.size(), 4u * (L + 1));
  struct Case {
    int type;
    float frequency, gainDb;
  } cases[] = {{1, 1000, 0}, {2, 1000, 0}, {3, 700, -12}, {4, 4500, -12}};
  for (int c = 0; c < 4; ++c) {
    std::vector<float> curve(L + 1, 1.0f);
    FilterResponseCoefficients record;
    ASSERT_EQ(AddFilterResponse(cases[c].frequency, cases[c].gainDb, 0, cases[c].type, curve.data(),
                                L, L, 44100, 1, &record),
              0);
    EXPECT_EQ(record.type, cases[c].type);
    double worst = 0;
    for (int i = 1; i < static_cast<int>(0.9 * L); ++i) {
      const double want = expected[c * (L + 1) + i];
      if (want < 1e-3) continue;  // deep in a stop band dB say little
      worst = std::max(worst, std::fabs(20 * std::log10(curve[i] / want)));
    }
    EXPECT_LT(worst, 0.05) << "type " << cases[c].type;
  }
  // The shelf coefficients are stored: k and H0 = G - 1.
  FilterResponseCoefficients record;
  std::vector<float> curve(L + 1, 1.0f);
  AddFilterResponse(700, -12, 0, 3, curve.data(), L, L, 44100, 1, &record);
  EXPECT_NEAR(record.shelf.h0, std::pow(10.0, -0.6) - 1, 1e-6);
  // A response multiplies into what the curve holds.
  std::vector<float> twice(L + 1, 2.0f);
  AddFilterResponse(1000, 0, 0, 1, twice.data(), L, L, 44100, 1, nullptr);
  EXPECT_NEAR(twice[0], 2.0f, 1e-4);
}

TEST(FilterResponse, RefusesWhatItCannotMeasure) {
  std::vector<float> curve(101, 1.0f);
  EXPECT_EQ(AddFilterResponse(1000, 0, 0, 1, curve.data(), 100, 100, 44100, 1, nullptr), -8)
      << "2L must be a power of two";
  EXPECT_EQ(AddFilterResponse(1000, 0, 0, 1, curve.data(), 64, 64, 44100, 2, nullptr), -8);
  EXPECT_EQ(AddFilterResponse(1000, 0, 0, 1, curve.data(), 64, 64, 0, 1, nullptr), -8);
  EXPECT_EQ(AddFilterResponse(1000, 0, 0, 1, nullptr, 64, 64, 44100, 1, nullptr), -8);
  EXPECT_EQ(curve, std::vector<float>(101, 1.0f));
  // A short maxLength measures 2 x maxLength points only.
  std::vector<float> partial(65, 1.0f);
  ASSERT_EQ(AddFilterResponse(1000, 0, 0, 1, partial.data(), 64, 8, 44100, 1, nullptr), 0);
  EXPECT_LT(partial[16], 1.0f);
  for (int i = 17; i <= 64; ++i) EXPECT_EQ(partial[i], 1.0f) << i;
}

TEST(DampingCurve, ModesAndTheUndampedCase) {
  const int N = 2048, M = N / 2;
  std::vector<float> curve(M + 1, -1.0f);
  ASSERT_EQ(MakeDampingCurve(100, 100, curve.data(), N, 0, 44100, nullptr, nullptr), 0);
  EXPECT_EQ(curve, std::vector<float>(M + 1, 1.0f));

  // first 0: a -20 dB high shelf at 700 Hz damps the top bins.
  ASSERT_EQ(MakeDampingCurve(0, 100, curve.data(), N, 0, 44100, nullptr, nullptr), 0);
  EXPECT_NEAR(curve[0], 1.0f, 1e-3);
  EXPECT_NEAR(curve[M * 9 / 10], 0.1f, 0.01f);
  // second 0: a -20 dB low shelf at 4500 Hz damps the low bins.
  FilterResponseCoefficients low;
  ASSERT_EQ(MakeDampingCurve(100, 0, curve.data(), N, 0, 44100, nullptr, &low), 0);
  EXPECT_EQ(low.type, 4);
  EXPECT_NEAR(curve[0], 0.1f, 0.01f);
  EXPECT_GT(curve[M * 9 / 10], 0.8f);
  EXPECT_GT(curve[M * 9 / 10], curve[M / 10]);

  ASSERT_EQ(MakeDampingCurve(40, 70, curve.data(), N, 1, 44100, nullptr, nullptr), 0);
  const double f = (100.0 - (70 + 2900.0) * 0.033333335) * 0.01, h = 0.6;
  for (int i : {0, 100, 512, M}) {
    const double expect = std::pow(1 - (double(M - i) / N) * 0.5 * f, 450) *
                          std::pow(1 - (double(i) / N) * 0.5 * h, 16);
    EXPECT_NEAR(curve[i], expect, 1e-5 * std::max(1.0, expect)) << i;
  }
}

TEST(WindowFunctions, TypesAndNormalisation) {
  struct Case {
    int type;
    int periodic;
    std::vector<float> expect;
  } cases[] = {
      {kWindowRectangle, 0, {1, 1, 1, 1, 1}},
      {kWindowHann, 0, {0, 0.5f, 1, 0.5f, 0}},
      {kWindowHann, 1, {0, 0.3454915f, 0.9045085f, 0.9045085f, 0.3454915f}},
      {kWindowSqrtHann, 0, {0, 0.70710677f, 1, 0.70710677f, 0}},
      {kWindowHamming, 0, {0.08f, 0.54f, 1, 0.54f, 0.08f}},
      {kWindowTriangle, 0, {0, 0.5f, 1, 1, 0.5f}},
      {kWindowBlackman, 0, {0, 0.34f, 1, 0.34f, 0}},
      {kWindowNone, 0, {-1, -1, -1, -1, -1}},
      {20, 0, {-1, -1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    std::vector<float> w(5, -1.0f);
    float norm = 0;
    MakeWindowFunction(w.data(), 5, c.type, c.periodic, &norm);
    EXPECT_FLOAT_EQ(norm, 0.8f);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(w[i], c.expect[i], 2e-6) << c.type << " at " << i;
  }
}

TEST(EqStepFunctions, ShelvesReachTheirGainsAndTheFirstSampleClears) {
  // A high shelf with k = -0.5 and gain 0.25: 1 at 0 Hz, 0.25 at Nyquist.
  const ShelfStepCoefficients c{-0.5f, -0.75f};
  ShelfStepState s;
  float y = 0;
  for (int n = 0; n < 200; ++n) y = HighShelfStep(c, s, 1.0f, n == 0);
  EXPECT_NEAR(y, 1.0f, 1e-5);
  for (int n = 0; n < 200; ++n) y = HighShelfStep(c, s, n % 2 ? -1.0f : 1.0f, n == 0);
  EXPECT_NEAR(std::fabs(y), 0.25f, 1e-5);
  for (int n = 0; n < 200; ++n) y = LowShelfStep(c, s, 1.0f, n == 0);
  EXPECT_NEAR(y, 0.25f, 1e-5);
  // Tiny outputs do not linger in the recursion.
  HighShelfStep(c, s, 1e-36f, true);
  EXPECT_EQ(s.y1, 0.0f);

  // Biquad in direct form II: b = (1, 2, 1), a = (0.5, 0.25) on an impulse.
  const BiquadStepCoefficients b{1, 2, 1, 0.5f, 0.25f};
  BiquadStepState bs{9, 9};
  float w1 = 0, w2 = 0, got[4];
  for (int n = 0; n < 4; ++n) got[n] = BiquadStep(b, bs, n == 0 ? 1.0f : 0.0f, n == 0);
  // Reference recursion.
  for (int n = 0; n < 4; ++n) {
    const float x = n == 0 ? 1.0f : 0.0f;
    const float w = x - 0.5f * w1 - 0.25f * w2;
    EXPECT_FLOAT_EQ(got[n], w + 2 * w1 + w2) << n;
    w2 = w1;
    w1 = w;
  }
  EXPECT_FLOAT_EQ(got[0], 1.0f);
  EXPECT_FLOAT_EQ(got[1], 1.5f);
}

}  // namespace
