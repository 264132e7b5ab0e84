#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/signal/Filters.h"
#include "platform/signal/RealFft.h"
#include "platform/signal/SignalStatus.h"

namespace {

std::vector<float> ramp(int n) {
  std::vector<float> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = std::sin(0.37 * i) + 0.1f * (i % 5);
  return v;
}

TEST(SignalLayer, APlanOfItsOwnAndACreatedPlanAgree) {
  EXPECT_EQ(plat::RealFft::create(-1), nullptr);
  EXPECT_EQ(plat::RealFft::create(plat::RealFft::kMaxOrder + 1), nullptr);
  for (int order : {0, 1, 5, 12}) {
    SCOPED_TRACE(order);
    const int n = 1 << order;
    auto fft = plat::RealFft::create(order);
    ASSERT_NE(fft, nullptr);
    std::vector<float> a = ramp(n), b = ramp(n), c(static_cast<size_t>(n) + 2);
    a.resize(static_cast<size_t>(n) + 2);
    b.resize(static_cast<size_t>(n) + 2);
    ASSERT_EQ(fft->forwardInPlace(a.data()), plat::kSignalOk);
    ASSERT_EQ(plat::realFftOnce(b.data(), order, false), plat::kSignalOk);
    const std::vector<float> input = ramp(n);
    ASSERT_EQ(fft->forward(input.data(), c.data()), plat::kSignalOk);
    for (size_t i = 0; i < a.size(); ++i) {
      ASSERT_NEAR(a[i], b[i], 1e-5 * n) << i;  // within 1e-5 of full scale
      ASSERT_EQ(a[i], c[i]) << i;
    }
    EXPECT_EQ(a[1], 0.0f);
    ASSERT_EQ(fft->inverseInPlace(a.data()), plat::kSignalOk);
    for (int i = 0; i < n; ++i)
      ASSERT_NEAR(a[static_cast<size_t>(i)], input[static_cast<size_t>(i)], 1e-5);
  }
  EXPECT_EQ(plat::realFftOnce(nullptr, 4, false), plat::kSignalNullPtrErr);
  float x[4] = {};
  EXPECT_EQ(plat::realFftOnce(x, 40, false), plat::kSignalSizeErr);
}

// A FIR in place and out of place, in uneven blocks, and the direct FIR
// with its caller-kept delay line, all against the plain convolution.
TEST(SignalLayer, FirFormsAgreeWithTheConvolution) {
  const std::vector<float> taps = {0.5f, -0.25f, 0.125f, 1.0f, 0.0625f};
  const std::vector<float> x = ramp(200);
  std::vector<double> want(x.size());
  for (size_t j = 0; j < x.size(); ++j)
    for (size_t k = 0; k < taps.size() && k <= j; ++k) want[j] += double{taps[k]} * x[j - k];

  auto fir = plat::FirFilter::create(taps.data(), 5, nullptr);
  ASSERT_NE(fir, nullptr);
  std::vector<float> inPlace = x;
  std::vector<float> direct(x.size());
  std::vector<float> line(10, 0.0f);
  int index = 0;
  for (size_t at = 0, step = 1; at < x.size(); at += step, step = step % 7 + 1) {
    const int n = static_cast<int>(std::min(step, x.size() - at));
    fir->process(inPlace.data() + at, inPlace.data() + at, n);
    plat::firDirect(taps.data(), 5, line.data(), &index, x.data() + at, direct.data() + at, n);
  }
  for (size_t j = 0; j < x.size(); ++j) {
    ASSERT_NEAR(inPlace[j], want[j], 1e-5) << j;
    ASSERT_NEAR(direct[j], want[j], 1e-5) << j;
  }
  // The delay line holds the newest inputs first and can be moved across.
  std::vector<float> delay(5);
  fir->getDelayLine(delay.data());
  EXPECT_EQ(delay[0], x.back());
  auto next = plat::FirFilter::create(taps.data(), 5, delay.data());
  float one = 0.0f, out1 = 0.0f, out2 = 0.0f;
  fir->process(&one, &out1, 1);
  next->process(&one, &out2, 1);
  EXPECT_EQ(out1, out2);
  EXPECT_EQ(plat::FirFilter::create(nullptr, 5, nullptr), nullptr);
  EXPECT_EQ(plat::FirFilter::create(taps.data(), 0, nullptr), nullptr);
}

TEST(SignalLayer, IirTapsAreNormalisedByA0) {
  // y = 0.5 x + 0.5 y[-1], given with a0 = 2.
  const float taps[4] = {1.0f, 0.0f, 2.0f, -1.0f};
  auto iir = plat::IirFilter::createDirectForm(taps, 1);
  ASSERT_NE(iir, nullptr);
  float x[3] = {1, 0, 0};
  iir->process(x, x, 3);
  EXPECT_FLOAT_EQ(x[0], 0.5f);
  EXPECT_FLOAT_EQ(x[1], 0.25f);
  EXPECT_FLOAT_EQ(x[2], 0.125f);
  float d[1];
  iir->getDelayLine(d);
  EXPECT_FLOAT_EQ(d[0], 0.0625f);
  iir->setDelayLine(nullptr);
  iir->getDelayLine(d);
  EXPECT_EQ(d[0], 0.0f);
  const float noA0[4] = {1, 0, 0, 1};
  EXPECT_EQ(plat::IirFilter::createDirectForm(noA0, 1), nullptr);
  EXPECT_EQ(plat::IirFilter::createBiquads(taps, 0), nullptr);
}

}  // namespace
