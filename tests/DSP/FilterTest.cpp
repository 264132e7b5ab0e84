#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "DSP/SignalWrappers.h"
#include "core/Memory.h"
#include "tests/DSP/DspFixtures.h"

namespace {

void expectNear(const std::vector<float>& got, const std::vector<float>& want, double tolerance) {
  ASSERT_EQ(got.size(), want.size());
  int bad = 0;
  for (size_t i = 0; i < want.size() && bad < 5; ++i)
    if (std::fabs(got[i] - want[i]) > tolerance)
      ADD_FAILURE() << "sample " << i << ": " << got[i] << " != " << want[i], ++bad;
}

TEST(IirFilters, WithoutTapsPassTheInputThrough) {
  const std::vector<float> input = dsptest::Noise(300, 1);
  struct Row {
    const char* name;
    int (*init)(IirFilter*, int, const float*);
    int order;
    int tapCount;
  } rows[] = {{"direct form of order 2", InitIirFilter, 2, 6},
              {"3 biquads", InitIirBiquads, 3, 18}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    IirFilter f;
    EXPECT_EQ(f.status, -9);
    ASSERT_EQ(row.init(&f, row.order, nullptr), 0);
    int taps = 0;
    EXPECT_NE(GetIirTaps(&f, &taps), nullptr);
    EXPECT_EQ(taps, row.tapCount);
    std::vector<float> out(input.size());
    ASSERT_EQ(IirProcess(&f, input.data(), out.data(), static_cast<int>(input.size())), 0);
    EXPECT_EQ(out, input);
    FreeIirFilter(&f);
    EXPECT_EQ(f.status, 0);
    FreeIirFilter(&f);
    EXPECT_EQ(f.status, -8) << "a second release finds no state";
  }
}

TEST(IirFilters, MatchScipyForADirectFormAndABiquadCascade) {
  const std::vector<float> input = dsptest::Noise(1024, 17);
  struct Row {
    const char* name;
    int (*init)(IirFilter*, int, const float*);
    const char* taps;
    const char* expected;
    int order;
  } rows[] = {{"lfilter", InitIirFilter, "iir_taps.f32", "iir_out.f32", 4},
              {"sosfilt", InitIirBiquads, "biquad_taps.f32", "biquad_out.f32", 6}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<float> taps = dsptest::Fixture(row.taps);
    ASSERT_FALSE(taps.empty());
    IirFilter f;
    ASSERT_EQ(row.init(&f, row.order, taps.data()), 0);
    // In two blocks, in place: the delay line carries over.
    std::vector<float> x = input;
    ASSERT_EQ(IirProcessInPlace(&f, x.data(), 333), 0);
    ASSERT_EQ(IirProcessInPlace(&f, x.data() + 333, 1024 - 333), 0);
    expectNear(x, dsptest::Fixture(row.expected), 1e-5);

    // A reset delay line starts the filter afresh.
    ASSERT_EQ(ResetIirDelay(&f), 0);
    ASSERT_EQ(SetIirTaps(&f, taps.data(), 1), 0);
    std::vector<float> again(1024);
    ASSERT_EQ(IirProcess(&f, input.data(), again.data(), 1024), 0);
    expectNear(again, dsptest::Fixture(row.expected), 1e-5);
    FreeIirFilter(&f);
  }
}

TEST(IirFilters, BadArgumentsGiveTheirStatus) {
  IirFilter f;
  EXPECT_EQ(InitIirFilter(&f, 0, nullptr), -6);
  EXPECT_EQ(InitIirBiquads(&f, -1, nullptr), -6);
  float out[4] = {};
  EXPECT_EQ(IirProcess(&f, out, out, 4), -8) << "no state";
  ASSERT_EQ(InitIirFilter(&f, 1, nullptr), 0);
  EXPECT_EQ(IirProcess(&f, nullptr, out, 4), -8);
  EXPECT_EQ(IirProcess(&f, out, out, 0), -6);
  const float zeroA0[4] = {1, 0, 0, 0};
  EXPECT_EQ(SetIirTaps(&f, zeroA0, 0), -6) << "a0 of 0 is refused";
  FreeIirFilter(&f);
  EXPECT_EQ(IirProcess(nullptr, out, out, 4), -8);
}

TEST(FirFilters, MatchScipyAndTheDirectFir) {
  const std::vector<float> input = dsptest::Noise(1024, 17);
  std::vector<float> taps = dsptest::Fixture("fir_taps.f32");
  ASSERT_EQ(taps.size(), 31u);
  const std::vector<float> want = dsptest::Fixture("fir_out.f32");

  FirFilterSet set;
  ASSERT_EQ(PrepareFirTaps(&set, taps.data(), 31, nullptr, 1), 0);
  EXPECT_TRUE(FirChannelReady(&set, 0));
  EXPECT_FALSE(FirChannelReady(&set, 1));
  std::vector<float> out(1024);
  for (int at = 0; at < 1024; at += 100)
    ASSERT_EQ(FirProcess(&set, input.data() + at, out.data() + at, std::min(100, 1024 - at), 0, 1),
              0);
  expectNear(out, want, 1e-5);
  FreeFirFilterSet(&set);

  FirDirectTaps direct;
  MakeFirDirectTaps(taps.data(), 31, &direct);
  std::vector<float> line(62, 1.0f);
  FirDirectDelay delay;
  MakeFirDirectDelay(&direct, line.data(), &delay);
  ClearFirDirectDelay(&direct, 0, &delay);
  std::vector<float> x = input;
  for (int at = 0; at < 1024; at += 7)
    ASSERT_EQ(
        FirDirectProcess(&direct, &delay, x.data() + at, x.data() + at, std::min(7, 1024 - at)), 0);
  expectNear(x, want, 1e-5);
  std::vector<float> copy(31);
  FirDirectTaps target;
  MakeFirDirectTaps(copy.data(), 31, &target);
  EXPECT_EQ(CopyFirDirectTaps(taps.data(), &target), 31 * 4);
  EXPECT_EQ(copy, taps);
}

TEST(FirFilters, APreparationMidStreamWithTheSameTapsChangesNoSample) {
  const std::vector<float> input = dsptest::Noise(2048, 23);
  const std::vector<float> taps = dsptest::Fixture("fir_taps.f32");
  auto run = [&](bool prepareMidway) {
    FirFilterSet set;
    EXPECT_EQ(PrepareFirTaps(&set, taps.data(), 31, nullptr, 2), 0);
    std::vector<float> out(2 * input.size());
    for (size_t at = 0; at < input.size(); at += 256) {
      if (prepareMidway && at == 1024) {
        EXPECT_EQ(PrepareFirTaps(&set, taps.data(), 31, nullptr, 0), 0);
        EXPECT_EQ(set.swapState.load(), kFirSwapPending) << "taken over at the next block";
      }
      for (int c = 0; c < 2; ++c)
        EXPECT_EQ(
            FirProcess(&set, input.data() + at, out.data() + c * input.size() + at, 256, c, 1), 0);
    }
    EXPECT_EQ(set.swapState.load(), kFirSwapIdle);
    FreeFirFilterSet(&set);
    return out;
  };
  const std::vector<float> plain = run(false);
  const std::vector<float> swapped = run(true);
  EXPECT_EQ(swapped, plain) << "the delay line carries over the swap";
}

// The audio thread filters while another thread prepares the same taps
// again and again: every swap carries the delay line, so the output is the
// uninterrupted filter's, and no state is freed while in use.
TEST(FirFilters, PreparationsRacingTheAudioThreadLeaveTheOutputUnchanged) {
  const std::vector<float> input = dsptest::Noise(16384, 29);
  const std::vector<float> taps = dsptest::Fixture("fir_taps.f32");
  std::vector<float> plain(input.size());
  {
    FirFilterSet set;
    ASSERT_EQ(PrepareFirTaps(&set, taps.data(), 31, nullptr, 1), 0);
    ASSERT_EQ(FirProcess(&set, input.data(), plain.data(), 16384, 0, 1), 0);
    FreeFirFilterSet(&set);
  }
  FirFilterSet set;
  ASSERT_EQ(PrepareFirTaps(&set, taps.data(), 31, nullptr, 1), 0);
  std::vector<float> out(input.size());
  std::atomic<bool> done{false};
  std::thread audio([&] {
    for (size_t at = 0; at < input.size(); at += 64) {
      FirProcess(&set, input.data() + at, out.data() + at, 64, 0, 1);
      std::this_thread::yield();
    }
    done.store(true);
  });
  int prepared = 0;
  while (!done.load()) {
    const int status = PrepareFirTaps(&set, taps.data(), 31, nullptr, 0);
    EXPECT_TRUE(status == 0 || status == -8) << status;
    prepared += status == 0;
  }
  audio.join();
  EXPECT_GT(prepared, 0);
  EXPECT_EQ(out, plain);
  FreeFirFilterSet(&set);
}

TEST(FirFilters, NewTapsTakeEffectOnlyAtTheSwapOfChannelZero) {
  const float identity[1] = {1.0f};
  const float half[1] = {0.5f};
  FirFilterSet set;
  ASSERT_EQ(PrepareFirTaps(&set, identity, 1, nullptr, 1), 0);
  float x[4] = {1, 2, 3, 4}, y[4] = {};
  ASSERT_EQ(PrepareFirTaps(&set, half, 1, nullptr, 0), 0);
  ASSERT_EQ(FirProcess(&set, x, y, 4, 0, 0), 0);
  EXPECT_EQ(y[3], 4.0f) << "without allowSwap the current taps stay";
  ASSERT_EQ(FirProcess(&set, x, y, 4, 0, 1), 0);
  EXPECT_EQ(y[3], 2.0f);
  float untouched[4] = {9, 9, 9, 9};
  FirProcess(&set, x, untouched, 4, 2, 1);
  EXPECT_EQ(untouched[0], 9.0f) << "channel 2 does nothing";
  FreeFirFilterSet(&set);
}

TEST(FirFilters, APreparationDuringALongSwapKeepsTheCurrentTaps) {
  const float identity[1] = {1.0f};
  const float half[1] = {0.5f};
  FirFilterSet set;
  ASSERT_EQ(PrepareFirTaps(&set, identity, 1, nullptr, 1), 0);
  set.swapState.store(kFirSwapping);  // the audio thread is inside its swap
  EXPECT_EQ(PrepareFirTaps(&set, half, 1, nullptr, 0), -8);
  set.swapState.store(kFirSwapIdle);
  float x[2] = {4, 4}, y[2] = {};
  ASSERT_EQ(FirProcess(&set, x, y, 2, 0, 1), 0);
  EXPECT_EQ(y[1], 4.0f) << "the refused preparation changed nothing";
  EXPECT_EQ(PrepareFirTaps(&set, half, 1, nullptr, 0), 0) << "a retry succeeds";
  FreeFirFilterSet(&set);
}

TEST(FirFilters, ReleaseFreesEveryStateOnceAndTheTransferBuffer) {
  const int64_t before = MemTypeBytes(kDspMemTypeFft);
  const std::vector<float> taps = dsptest::Fixture("fir_taps.f32");
  FirFilterSet set;
  ASSERT_EQ(PrepareFirTaps(&set, taps.data(), 31, nullptr, 2), 0);
  ASSERT_EQ(PrepareFirTaps(&set, taps.data(), 31, nullptr, 2), 0);
  float x[8] = {}, y[8];
  FirProcess(&set, x, y, 8, 0, 1);  // swaps: current, retired both set
  ASSERT_EQ(PrepareFirTaps(&set, taps.data(), 20, nullptr, 2), 0);
  EXPECT_EQ(MemTypeBytes(kDspMemTypeFft), before + 31 * 4) << "the transfer buffer only grows";
  FreeFirFilterSet(&set);
  EXPECT_EQ(MemTypeBytes(kDspMemTypeFft), before);
  EXPECT_FALSE(FirChannelReady(&set, 0));
  FreeFirFilterSet(&set);
  EXPECT_EQ(set.status.load(), -8);
  EXPECT_EQ(PrepareFirTaps(&set, nullptr, 31, nullptr, 1), -8);
  EXPECT_EQ(PrepareFirTaps(&set, taps.data(), 31, nullptr, 3), -6);
  EXPECT_EQ(PrepareFirTaps(&set, taps.data(), 31, nullptr, 0), -6) << "no previous channel count";
}

TEST(VectorHelpers, ComputeTheirTableAndRefuseBadInput) {
  std::vector<float> v = {4, -9, 0.25f};
  EXPECT_EQ(VectorAbsInPlace(v.data(), 3), 0);
  EXPECT_EQ(VectorSqrtInPlace(v.data(), 3), 0);
  EXPECT_EQ(v, (std::vector<float>{2, 3, 0.5f}));
  EXPECT_EQ(VectorClampInPlace(v.data(), 3, 1, 2.5f), 0);
  EXPECT_EQ(v, (std::vector<float>{2, 2.5f, 1}));
  std::vector<float> c = {1, 2, 3, 4};  // (1 + 2j), (3 + 4j)
  std::vector<float> m(2);
  EXPECT_EQ(ComplexMagnitude(c.data(), m.data(), 2), 0);
  EXPECT_FLOAT_EQ(m[1], 5.0f);
  EXPECT_EQ(ComplexPowerSpectrum(c.data(), m.data(), 2), 0);
  EXPECT_FLOAT_EQ(m[0], 5.0f);
  std::vector<float> p = {0, 1, -1, 0};
  EXPECT_EQ(ComplexPhase(p.data(), m.data(), 2), 0);
  EXPECT_FLOAT_EQ(m[0], static_cast<float>(M_PI / 2));
  std::vector<float> prod = {1, 2, 3, 4};
  EXPECT_EQ(ComplexMulInPlace(c.data(), prod.data(), 2), 0);
  EXPECT_EQ(prod, (std::vector<float>{-3, 4, -7, 24}));
  std::vector<float> logs = {100, 1000};
  EXPECT_EQ(VectorToLogScaleInPlace(logs.data(), 2, 10), 0);
  EXPECT_NEAR(logs[0], 20, 1e-5);
  EXPECT_NEAR(logs[1], 30, 1e-5);
  float mean = 0;
  EXPECT_EQ(VectorMean(c.data(), 4, &mean), 0);
  EXPECT_FLOAT_EQ(mean, 2.5f);
  std::vector<float> neg = {-1};
  EXPECT_GT(VectorSqrtInPlace(neg.data(), 1), 0) << "a warning, not success";
  EXPECT_EQ(VectorScaleInPlace(2, nullptr, 3), -8);
  EXPECT_EQ(VectorAddInPlace(c.data(), m.data(), 0), -6);
}

}  // namespace
