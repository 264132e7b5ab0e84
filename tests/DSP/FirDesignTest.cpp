// Remez and windowed-sinc FIR designs, and the curve readers beside them.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "DSP/RemezDesign.h"
#include "DSP/WindowedSinc.h"
#include "DspFixtures.h"
#include "core/ShellHooks.h"

namespace {

double GainAt(const std::vector<float>& h, double f) {
  double re = 0, im = 0;
  for (size_t n = 0; n < h.size(); ++n) {
    re += h[n] * std::cos(2 * std::numbers::pi * f * n);
    im -= h[n] * std::sin(2 * std::numbers::pi * f * n);
  }
  return std::hypot(re, im);
}

// Counts the program log entries while it lives.
class LogCounter : public ShellHook {
 public:
  LogCounter() { setShellHook(this); }
  ~LogCounter() override { setShellHook(nullptr); }
  int WriteLogEntry(std::string_view text, bool, const char*, const char*) override {
    last = std::string(text);
    ++entries;
    return 1;
  }
  bool PostWindowMessage(WindowHandle, uint32_t, uintptr_t, intptr_t) override { return false; }
  WindowHandle MainFrame() override { return nullptr; }
  uint32_t MainThreadId() override { return 0; }
  int entries = 0;
  std::string last;
};

TEST(RemezDesign, LowpassMatchesScipyAndIsSymmetric) {
  const std::vector<float> expected = dsptest::Fixture("remez_lowpass31.f32");
  ASSERT_EQ(expected.size(), 31u);
  std::vector<float> h(31, 0.0f);
  LogCounter log;
  const double bands[4] = {0, 0.1, 0.15, 0.5}, desired[2] = {1, 0}, weights[2] = {2, 1};
  ASSERT_EQ(RemezDesign(h.data(), 31, 2, bands, desired, weights, kRemezBandPass), 0);
  EXPECT_EQ(log.entries, 0) << "converged designs write nothing to the log";
  for (int n = 0; n < 31; ++n) {
    EXPECT_NEAR(h[n], expected[n], 1e-4) << "tap " << n;
    EXPECT_FLOAT_EQ(h[n], h[30 - n]) << "tap " << n;
  }
  // At 0 Hz the equiripple error of the pass band (about 0.018 here, as
  // scipy's design has it) and no more; the stop band stays down.
  EXPECT_NEAR(GainAt(h, 0.0), 1.0, 0.02);
  EXPECT_NEAR(GainAt(h, 0.0), GainAt(expected, 0.0), 1e-4);
  for (double f = 0.16; f <= 0.5; f += 0.01) EXPECT_LT(GainAt(h, f), 0.04) << f;  // 2 x 0.018
}

TEST(RemezDesign, HilbertIsAntisymmetricWithZeroCentre) {
  const std::vector<float> expected = dsptest::Fixture("remez_hilbert31.f32");
  ASSERT_EQ(expected.size(), 31u);
  std::vector<float> h(31, 99.0f);
  const double bands[2] = {0.05, 0.45}, desired[1] = {1}, weights[1] = {1};
  ASSERT_EQ(RemezDesign(h.data(), 31, 1, bands, desired, weights, kRemezHilbert), 0);
  EXPECT_NEAR(h[15], 0.0f, 1e-7);
  // scipy hands the taps out in reverse order, which for antisymmetric
  // taps flips their sign; ours have h[M + 1] > 0 like the ideal 2 / (pi n).
  EXPECT_GT(h[16], 0.6f);
  for (int n = 0; n < 31; ++n) {
    EXPECT_NEAR(h[n], -h[30 - n], 1e-6) << "tap " << n;
    EXPECT_NEAR(h[n], expected[30 - n], 1e-4) << "tap " << n;
  }
  EXPECT_NEAR(GainAt(h, 0.25), 1.0, 0.01);
}

TEST(RemezDesign, RefusesBadBandsWithoutTouchingTheTaps) {
  struct Case {
    const char* what;
    int numtaps;
    double bands[4];
    double weight;
    int type;
  } cases[] = {
      {"edge above 0.5", 31, {0, 0.1, 0.15, 0.6}, 1, 1},
      {"negative edge", 31, {-0.1, 0.1, 0.15, 0.5}, 1, 1},
      {"descending edges", 31, {0, 0.2, 0.15, 0.5}, 1, 1},
      {"zero weight", 31, {0, 0.1, 0.15, 0.5}, 0, 1},
      {"unknown type", 31, {0, 0.1, 0.15, 0.5}, 1, 4},
      {"no taps", 0, {0, 0.1, 0.15, 0.5}, 1, 1},
      {"not a number", 31, {0, NAN, 0.15, 0.5}, 1, 1},
  };
  for (const Case& c : cases) {
    std::vector<float> h(31, 7.0f);
    const double desired[2] = {1, 0}, weights[2] = {c.weight, 1};
    EXPECT_EQ(RemezDesign(h.data(), c.numtaps, 2, c.bands, desired, weights, c.type), -8) << c.what;
    for (float v : h) ASSERT_EQ(v, 7.0f) << c.what;
  }
  const double bands[4] = {0, 0.1, 0.15, 0.5}, desired[2] = {1, 0}, weights[2] = {2, 1};
  EXPECT_EQ(RemezDesign(nullptr, 31, 2, bands, desired, weights, 1), -8);
}

TEST(RemezDesign, LowpassWrapperChoosesLengthAndEdges) {
  struct Case {
    int numtaps, maxTaps;
    float pass, stop;
    int expectTaps;
    float expectPass;
  } cases[] = {
      {1, 500, 0.1f, 0.15f, 2, 0.1f},      // at least two taps
      {200, 500, 0.1f, 0.15f, 200, 0.1f},  // within the maximum
      {600, 500, 0.1f, 0.15f, 500, 0.1f},  // limited to it
      {31, 500, 0.0f, 0.2f, 31, 0.005f},   // a pass edge of 0
      {31, 500, 0.1f, 0.0f, 31, 0.1f},     // a stop edge of 0
      {31, 500, 0.05f, 1.5f, 31, 1.0f},    // an edge above 1
  };
  for (const Case& c : cases) {
    const RemezLowpassEdges e = ChooseLowpassRemezEdges(c.numtaps, c.pass, c.stop, c.maxTaps);
    EXPECT_EQ(e.numtaps, c.expectTaps) << c.numtaps;
    EXPECT_FLOAT_EQ(e.passEdge, c.expectPass) << c.pass << " " << c.stop;
  }
  std::vector<float> h(500, 0.0f);
  EXPECT_EQ(DesignLowpassRemez(h.data(), 1, 0.1f, 0.3f, 0, 500), 2);
  {
    LogCounter quiet;  // this length does not converge (see below)
    EXPECT_EQ(DesignLowpassRemez(h.data(), 200, 0.1f, 0.15f, 0, 500), 200);
  }
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(std::isfinite(h[i])) << i;
  // The lengths the spectral engine designs (below 101 taps) come out right.
  ASSERT_EQ(DesignLowpassRemez(h.data(), 100, 0.1f, 0.15f, 0, 500), 100);
  const std::vector<float> h100(h.begin(), h.begin() + 100);
  EXPECT_NEAR(GainAt(h100, 0.0), 1.0, 0.001);
  EXPECT_LT(GainAt(h100, 0.3), 0.001);
  // A pass edge of 0 designs with 0.005: the response there is still full.
  ASSERT_EQ(DesignLowpassRemez(h.data(), 15, 0.0f, 0.2f, 0, 500), 15);
  EXPECT_NEAR(GainAt(std::vector<float>(h.begin(), h.begin() + 15), 0.005), 1.0, 0.01);
  // Overlapping bands (stop edge 0) and edges beyond 0.5 are refused.
  std::fill(h.begin(), h.end(), 3.0f);
  EXPECT_EQ(DesignLowpassRemez(h.data(), 31, 0.1f, 0.0f, 0, 500), -8);
  EXPECT_EQ(DesignLowpassRemez(h.data(), 31, 0.05f, 1.5f, 0, 500), -8);
  EXPECT_EQ(h[0], 3.0f);
}

TEST(RemezDesign, NonConvergenceGoesToTheLogAndTheDesignGoesOn) {
  // 200 taps over these bands have a ripple near 1e-8, which the exchange
  // cannot resolve in double precision: it does not settle in 40 rounds.
  std::vector<float> h(200, 0.0f);
  LogCounter log;
  const double bands[4] = {0, 0.1, 0.15, 0.5}, desired[2] = {1, 0}, weights[2] = {2, 1};
  ASSERT_EQ(RemezDesign(h.data(), 200, 2, bands, desired, weights, kRemezBandPass), 0);
  ASSERT_EQ(log.entries, 1);
  EXPECT_NE(log.last.find("Reached maximum iteration count."), std::string::npos);
  for (float v : h) EXPECT_TRUE(std::isfinite(v));
}

TEST(RemezDesign, DifferentiatorRisesWithFrequency) {
  const std::vector<float> expected = dsptest::Fixture("remez_diff32.f32");
  ASSERT_EQ(expected.size(), 32u);
  std::vector<float> h(32, 0.0f);
  const double bands[2] = {0, 0.45}, desired[1] = {1}, weights[1] = {1};
  ASSERT_EQ(RemezDesign(h.data(), 32, 1, bands, desired, weights, kRemezDifferentiator), 0);
  for (int n = 0; n < 32; ++n) {
    EXPECT_NEAR(h[n], -h[31 - n], 1e-6) << n;
    EXPECT_NEAR(h[n], expected[31 - n], 1e-4) << n;  // scipy's are reversed
  }
  // The response of a differentiator band is desired x f.
  EXPECT_NEAR(GainAt(h, 0.1), 0.1, 0.001);
  EXPECT_NEAR(GainAt(h, 0.3), 0.3, 0.001);
}

TEST(WindowedSinc, TapsSumBelowOneAndAreSymmetric) {
  std::vector<float> taps(101 + kWindowedSincClearExtra, 5.0f);
  ASSERT_EQ(DesignWindowedSinc(taps.data(), 101, 0.49f, static_cast<int>(taps.size())), 0);
  float sum = 0.0f;
  for (int i = 0; i < 101; ++i) sum += taps[i];
  EXPECT_NEAR(sum, 0.9999f, 1e-5);
  for (int i = 0; i < 101; ++i) EXPECT_NEAR(taps[i], taps[100 - i], 1e-7) << i;
  EXPECT_GT(taps[50], taps[49]);
  for (size_t i = 101; i < taps.size(); ++i) ASSERT_EQ(taps[i], 0.0f) << i;

  std::vector<float> inPlace(101, 5.0f);
  ASSERT_EQ(DesignWindowedSincInPlace(inPlace.data(), 101, 0.49f), 0);
  for (int i = 0; i < 101; ++i) EXPECT_FLOAT_EQ(inPlace[i], taps[i]) << i;
  std::vector<float> band(101, 5.0f);
  ASSERT_EQ(DesignWindowedSincBand(band.data(), 101, 0.4f, 0.58f, 0), 0);
  for (int i = 0; i < 101; ++i) EXPECT_FLOAT_EQ(band[i], taps[i]) << i;
}

TEST(WindowedSinc, ClearsNoMoreThanItsCapacity) {
  // 100 taps clear 20100 floats when the buffer has them...
  std::vector<float> big(20200, 5.0f);
  ASSERT_EQ(DesignWindowedSinc(big.data(), 100, 0.3f, 20200), 0);
  for (int i = 100; i < 20100; ++i) ASSERT_EQ(big[i], 0.0f) << i;
  for (int i = 20100; i < 20200; ++i) ASSERT_EQ(big[i], 5.0f) << i;
  // ...and only what the caller says it has otherwise (ASan checks the rest).
  std::vector<float> small(150, 5.0f);
  ASSERT_EQ(DesignWindowedSinc(small.data(), 100, 0.3f, 150), 0);
  for (int i = 100; i < 150; ++i) EXPECT_EQ(small[i], 0.0f);
  // Too small for the taps, or a cutoff of 0: refused, untouched.
  EXPECT_EQ(DesignWindowedSinc(small.data(), 200, 0.3f, 150), -8);
  EXPECT_EQ(DesignWindowedSinc(small.data(), 100, 0.0f, 150), -8);
  EXPECT_EQ(DesignWindowedSincInPlace(small.data(), 0, 0.3f), -8);
  EXPECT_EQ(DesignWindowedSinc(nullptr, 10, 0.3f, 10), -8);
}

TEST(WindowedSinc, WindowAndSinc) {
  std::vector<float> w(11);
  MakeFirWindow(w.data(), 11);
  EXPECT_NEAR(w[0], 0.04f, 1e-6);
  EXPECT_NEAR(w[10], 0.04f, 1e-6);
  EXPECT_NEAR(w[5], 0.96f, 1e-6);
  EXPECT_EQ(Sinc(0.0f), 1.0L);
  EXPECT_NEAR(static_cast<double>(Sinc(static_cast<float>(std::numbers::pi))), 0.0, 1e-7);
  EXPECT_NEAR(static_cast<double>(Sinc(1.0f)), std::sin(1.0), 1e-12);
}

TEST(CurveReaders, HalfPowerEdgesPlateauAndCrossing) {
  const std::vector<float> zeros(16, 0.0f);
  EXPECT_EQ(FirstHalfPowerIndex(zeros.data(), 16, 0.0f), 16.0f);
  EXPECT_EQ(PeakPlateauCentre(zeros.data(), 16), 0.0f);
  EXPECT_EQ(LastHalfPowerPosition(zeros.data(), 16, 0.0f), 0.0f);

  // 0 0.2 0.5 0.8 1 1 0.9 0.6 0.3 0
  const std::vector<float> bump = {0, 0.2f, 0.5f, 0.8f, 1, 1, 0.9f, 0.6f, 0.3f, 0};
  EXPECT_EQ(FirstHalfPowerIndex(bump.data(), 10, 0.0f), 3.0f);
  // A floor above the curve makes nothing reach half power.
  EXPECT_EQ(FirstHalfPowerIndex(bump.data(), 10, 2.0f), 10.0f);
  // Last value at or above 0.707 is 0.9 at 6, then 0.6 at 7.
  EXPECT_NEAR(LastHalfPowerPosition(bump.data(), 10, 0.0f), 6.0f + (0.707f - 0.9f) / (0.6f - 0.9f),
              1e-5);
  // Equal neighbouring ratios: the index itself.
  const std::vector<float> flat = {1, 1, 1, 1};
  EXPECT_EQ(LastHalfPowerPosition(flat.data(), 4, 0.0f), 3.0f);
  // No value reaches half power of the floor: i = 0 with a = b.
  const std::vector<float> low = {0.1f, 0.1f, 0.1f};
  EXPECT_EQ(LastHalfPowerPosition(low.data(), 3, 1.0f), 0.0f);
  const std::vector<float> step = {1, 0.8f, 0.8f, 0.1f};
  EXPECT_NEAR(LastHalfPowerPosition(step.data(), 4, 0.0f), 2.0f + (0.707f - 0.8f) / (0.1f - 0.8f),
              1e-5);

  // Plateau above 0.9: indices 4 ... 6 (0.9 is not above 0.9): (4 + 6) / 2.
  EXPECT_EQ(PeakPlateauCentre(bump.data(), 10), 5.0f);
  std::vector<float> spike(12, 0.1f);
  spike[7] = 1.0f;
  EXPECT_EQ(PeakPlateauCentre(spike.data(), 12), 7.5f);

  // a falls from its peak at 2, b rises: a - b = 0.4 at 4 ... -0.4 at 5.
  const std::vector<float> a = {0.5f, 0.8f, 1.0f, 0.8f, 0.6f, 0.4f, 0.2f};
  const std::vector<float> b = {0.0f, 0.0f, 0.0f, 0.1f, 0.2f, 0.8f, 0.9f};
  EXPECT_NEAR(CurveCrossing(a.data(), b.data(), 7), 4.5f, 1e-5);
  // Equal slopes at the crossing: the index reached.
  const std::vector<float> a2 = {0.5f, 1.0f};
  const std::vector<float> b2 = {0.75f, 1.25f};
  EXPECT_EQ(CurveCrossing(a2.data(), b2.data(), 2), 1.0f);
  // b never rises above a.
  EXPECT_EQ(CurveCrossing(a.data(), zeros.data(), 7), 7.0f);
}

}  // namespace
