#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "DSP/FftByLength.h"
#include "DSP/SignalWrappers.h"
#include "core/Memory.h"
#include "tests/DSP/DspFixtures.h"

namespace {

// Without the cache (InitFftCache plans every order, which the program does
// once at start-up) each transform plans for itself: same results. Only the
// tests of the cache itself build it.
class RealFft : public ::testing::Test {};

// The packed spectrum's bin k.
float re(const std::vector<float>& s, int k) { return s[2 * static_cast<size_t>(k)]; }
float im(const std::vector<float>& s, int k) { return s[2 * static_cast<size_t>(k) + 1]; }

TEST_F(RealFft, ImpulseCosineAndSineGiveTheirWorkedBins) {
  constexpr int kN = 64;
  struct Row {
    const char* name;
    double (*signal)(int n);
    // Expected re and im of bin k.
    double (*expectRe)(int k);
    double (*expectIm)(int k);
  };
  const Row rows[] = {
      {"impulse", [](int n) { return n == 0 ? 1.0 : 0.0; }, [](int) { return 1.0; },
       [](int) { return 0.0; }},
      {"cosine", [](int n) { return std::cos(2 * std::numbers::pi * n / kN); },
       [](int k) { return k == 1 ? kN / 2.0 : 0.0; }, [](int) { return 0.0; }},
      {"sine", [](int n) { return std::sin(2 * std::numbers::pi * n / kN); },
       [](int) { return 0.0; }, [](int k) { return k == 1 ? -kN / 2.0 : 0.0; }},
  };
  for (const Row& row : rows) {
    for (int entry = 0; entry < 2; ++entry) {
      SCOPED_TRACE(testing::Message() << row.name << (entry ? " RealFftInPlace" : " FftForwardN"));
      std::vector<float> x(kN + 2, 0.0f);
      for (int n = 0; n < kN; ++n) x[static_cast<size_t>(n)] = static_cast<float>(row.signal(n));
      ASSERT_EQ(entry ? RealFftInPlace(x.data(), kN) : FftForwardN(x.data(), kN), 0);
      for (int k = 0; k <= kN / 2; ++k) {
        EXPECT_NEAR(re(x, k), row.expectRe(k), 1e-4) << "bin " << k;
        EXPECT_NEAR(im(x, k), row.expectIm(k), 1e-4) << "bin " << k;
      }
    }
  }
}

// Within 1e-5 of the transform's full scale (N times the input's peak).
void expectSpectrum(const std::vector<float>& got, const std::vector<float>& want, double scale) {
  ASSERT_EQ(got.size(), want.size());
  int bad = 0;
  for (size_t i = 0; i < want.size() && bad < 5; ++i)
    if (std::fabs(got[i] - want[i]) > 1e-5 * scale)
      ADD_FAILURE() << "value " << i << ": " << got[i] << " != " << want[i], ++bad;
}

TEST_F(RealFft, MatchesNumpyForTwoAnd1024Points) {
  for (auto [n, seed] : {std::pair{2, 7u}, std::pair{1024, 11u}}) {
    SCOPED_TRACE(n);
    std::vector<float> x = dsptest::Noise(static_cast<size_t>(n), seed);
    x.resize(static_cast<size_t>(n) + 2);
    ASSERT_EQ(FftForwardN(x.data(), n), 0);
    expectSpectrum(x, dsptest::Fixture("rfft_" + std::to_string(n) + ".f32"), n * 0.5);
  }
}

TEST_F(RealFft, MatchesNumpyAt2To19PointsAndKeepsParseval) {
  constexpr int kN = 1 << 19;
  const std::vector<float> input = dsptest::Noise(kN, 13);
  std::vector<float> x = input;
  x.resize(kN + 2);
  ASSERT_EQ(FftForwardN(x.data(), kN), 0);
  const int64_t planned = FftCachePrivatePlans();

  std::vector<int> bins;
  for (int k = 0; k < 64; ++k) bins.push_back(k);
  for (int k = kN / 4; k < kN / 4 + 32; ++k) bins.push_back(k);
  for (int k = kN / 2 - 31; k <= kN / 2; ++k) bins.push_back(k);
  std::vector<float> slice;
  for (int k : bins) slice.push_back(re(x, k)), slice.push_back(im(x, k));
  expectSpectrum(slice, dsptest::Fixture("rfft_524288_slice.f32"), kN * 0.5);

  // Parseval over the packed half spectrum: sum x^2 = (|X0|^2 + |XN/2|^2 +
  // 2 sum |Xk|^2) / N.
  double energy = 0, spectral = 0;
  for (float v : input) energy += double{v} * v;
  for (int k = 0; k <= kN / 2; ++k) {
    const double p = double{re(x, k)} * re(x, k) + double{im(x, k)} * im(x, k);
    spectral += (k == 0 || k == kN / 2) ? p : 2 * p;
  }
  EXPECT_NEAR(spectral / kN, energy, energy * 1e-5);

  ASSERT_EQ(FftInverseN(x.data(), kN), 0);
  EXPECT_EQ(FftCachePrivatePlans(), planned) << "the first call's plan is kept";
  for (int n = 0; n < kN; n += 997)
    ASSERT_NEAR(x[static_cast<size_t>(n)], input[static_cast<size_t>(n)], 1e-5);
}

TEST_F(RealFft, OrdersBeyond19PlanForEveryCall) {
  constexpr int kOrder = 20;
  std::vector<float> x(static_cast<size_t>(1 << kOrder) + 2, 0.0f);
  x[0] = 1.0f;
  const int64_t before = FftCachePrivatePlans();
  ASSERT_EQ(FftReal(x.data(), kOrder, 1), 0);
  EXPECT_EQ(x[2 * 12345], 1.0f);
  ASSERT_EQ(FftReal(x.data(), kOrder, 2), 0);
  EXPECT_EQ(FftCachePrivatePlans(), before + 2);
  EXPECT_NEAR(x[0], 1.0f, 1e-6);
}

TEST_F(RealFft, InverseAfterForwardReturnsTheInputAtEveryCachedOrder) {
  for (int order = 1; order < kFftCacheOrders; ++order) {
    const int n = 1 << order;
    const std::vector<float> input = dsptest::Noise(static_cast<size_t>(n), 100 + order);
    std::vector<float> x = input;
    x.resize(static_cast<size_t>(n) + 2);
    ASSERT_EQ(FftForwardN(x.data(), n), 0);
    ASSERT_EQ(FftInverseN(x.data(), n), 0);
    for (int i = 0; i < n; ++i)
      ASSERT_NEAR(x[static_cast<size_t>(i)], input[static_cast<size_t>(i)], 1e-5)
          << "order " << order << " sample " << i;
  }
}

// An aligned buffer runs the SIMD plan, an unaligned one the plain plan:
// the same spectrum within rounding.
TEST_F(RealFft, UnalignedBuffersGiveTheSameSpectrum) {
  constexpr int kN = 256;
  FftSetup setup;
  ASSERT_EQ(InitFftSetup(&setup, kN), 0);
  std::vector<float> storage(kN + 8);
  const std::vector<float> input = dsptest::Noise(kN, 5);
  std::vector<float> reference;
  for (int offset = 0; offset < 4; ++offset) {
    float* x = storage.data() + offset;
    std::copy(input.begin(), input.end(), x);
    ASSERT_EQ(FftForwardInPlace(&setup, x, kN), 0);
    std::vector<float> got(x, x + kN + 2);
    if (offset == 0) {
      reference = got;
    } else {
      SCOPED_TRACE(offset);
      expectSpectrum(got, reference, kN * 0.5);
    }
  }
  ReleaseFftSpec(&setup);
}

TEST_F(RealFft, LengthsThatAreNoPowerOfTwoOrOutOfRangeAreRefusedUntouched) {
  struct Row {
    int n;
    int status;
  } rows[] = {{1000, -8}, {1026, -8}, {0, -8}, {-4, -8}, {3, -8}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.n);
    std::vector<float> x(1100, 7.0f);
    EXPECT_EQ(FftForwardN(x.data(), row.n), row.status);
    EXPECT_EQ(FftInverseN(x.data(), row.n), row.status);
    EXPECT_EQ(RealFftInPlace(x.data(), row.n), row.status);
    EXPECT_TRUE(std::all_of(x.begin(), x.end(), [](float v) { return v == 7.0f; }));
  }
  std::vector<float> big(8, 7.0f);
  EXPECT_EQ(RealFftInPlace(big.data(), 1 << 20), -6) << "RealFftInPlace ends at 2^19";
  EXPECT_EQ(FftForwardN(nullptr, 1024), -8);
  EXPECT_EQ(FftReal(big.data(), -1, 1), -6);
  EXPECT_TRUE(std::all_of(big.begin(), big.end(), [](float v) { return v == 7.0f; }));
}

TEST_F(RealFft, SetupsRunOnlyAtTheirLengthAndReleaseOnce) {
  FftSetup setup;
  EXPECT_EQ(setup.status, -9);
  EXPECT_EQ(InitFftSetup(&setup, 0), -9) << "N below 1 leaves the record as it was";
  EXPECT_EQ(setup.spec, nullptr);
  EXPECT_EQ(InitFftSetup(&setup, 1000), -8) << "1000 is refused, not rounded to 1024";
  EXPECT_EQ(setup.spec, nullptr);
  EXPECT_EQ(setup.length, 0);

  ASSERT_EQ(InitFftSetup(&setup, 512), 0);
  EXPECT_EQ(setup.length, 512);
  std::vector<float> x(514, 3.0f);
  FftForwardInPlace(&setup, x.data(), 256);
  EXPECT_TRUE(std::all_of(x.begin(), x.end(), [](float v) { return v == 3.0f; }))
      << "another length is a no-operation";

  const std::vector<float> input = dsptest::Noise(512, 3);
  std::vector<float> viaSetup(514), viaN(input);
  viaN.resize(514);
  ASSERT_EQ(FftForward(&setup, input.data(), viaSetup.data(), 512), 0);
  ASSERT_EQ(FftForwardN(viaN.data(), 512), 0);
  expectSpectrum(viaSetup, viaN, 512 * 0.5);
  ASSERT_EQ(FftInverseInPlace(&setup, viaSetup.data(), 512), 0);
  for (int i = 0; i < 512; ++i)
    ASSERT_NEAR(viaSetup[static_cast<size_t>(i)], input[static_cast<size_t>(i)], 1e-5);

  ReleaseFftSpec(&setup);
  EXPECT_EQ(setup.status, 0);
  ReleaseFftSpec(&setup);
  EXPECT_EQ(setup.status, -8) << "a second release finds no state";
}

TEST_F(RealFft, SetupArraysReleaseTheSetupsInUse) {
  FftSetup a, b;
  ASSERT_EQ(InitFftSetup(&a, 256), 0);
  ASSERT_EQ(InitFftSetup(&b, 256), 0);
  const int64_t before = MemTypeBytes(kDspMemTypeFilters);
  FftSetupArray array;
  array.count = 2;
  array.setups =
      static_cast<FftSetup**>(MyGlobalAllocMemPtr(2 * sizeof(FftSetup*), kDspMemTypeFilters));
  array.inUse = static_cast<uint8_t*>(MyGlobalAllocMemPtr(2, kDspMemTypeFilters));
  ASSERT_TRUE(array.setups && array.inUse);
  array.setups[0] = &a;
  array.setups[1] = &b;
  array.inUse[0] = 1;
  array.inUse[1] = 0;
  FreeFftSetupArray(&array);
  EXPECT_EQ(a.spec, nullptr);
  EXPECT_NE(b.spec, nullptr) << "a set-up not in use stays";
  EXPECT_EQ(array.count, 0);
  EXPECT_EQ(MemTypeBytes(kDspMemTypeFilters), before);
  FreeFftSetupArray(&array);
  EXPECT_EQ(array.status, -8);
  ReleaseFftSpec(&b);
}

// Four threads at order 10: every result exact, no call plans (the only
// path that takes the planner lock), and both entries in use at times.
TEST_F(RealFft, FourThreadsShareTheCacheWithoutLocks) {
  InitFftCache();
  constexpr int kN = 1024, kThreads = 4, kRounds = 400;
  const std::vector<float> input = dsptest::Noise(kN, 21);
  std::vector<float> reference = input;
  reference.resize(kN + 2);
  ASSERT_EQ(FftReal(reference.data(), 10, 1), 0);

  const int64_t privateBefore = FftCachePrivatePlans();
  std::atomic<int> mismatches{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      std::vector<float> x(kN + 2);
      while (!go.load()) std::this_thread::yield();
      for (int r = 0; r < kRounds; ++r) {
        std::copy(input.begin(), input.end(), x.begin());
        const FftRequest request{x.data(), 10, 1};
        if (FftRealInPlace(&request) != 0 || x != reference) mismatches.fetch_add(1);
      }
    });
  go.store(true);
  for (auto& t : threads) t.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(FftCachePrivatePlans(), privateBefore);
}

}  // namespace
