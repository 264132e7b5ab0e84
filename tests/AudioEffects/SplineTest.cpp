// The natural cubic spline of the graphic-equalizer curve.
#include "AudioEffects/Spline.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<double> Fixture64(const std::string& name) {
  std::ifstream in(std::string(CORVADYNE_TEST_DATA_DIR) + "/dsp/" + name, std::ios::binary);
  std::vector<double> out;
  double v;
  while (in.read(reinterpret_cast<char*>(&v), sizeof v)) out.push_back(v);
  return out;
}

TEST(Spline, TwoPointsGiveALine) {
  CSpline s;
  const int32_t points[] = {10, 5, 30, 45};
  ASSERT_TRUE(s.SetPoints(2, points));
  for (int x = 0; x <= 40; ++x) EXPECT_NEAR(s.Evaluate(x), 5 + 2.0 * (x - 10), 1e-12) << x;
}

TEST(Spline, ThreePointsAreSymmetric) {
  CSpline s;
  const int32_t points[] = {0, 0, 10, 10, 20, 0};
  ASSERT_TRUE(s.SetPoints(3, points));
  EXPECT_DOUBLE_EQ(s.Evaluate(10), 10.0);
  for (int d = 1; d <= 10; ++d)
    EXPECT_NEAR(s.Evaluate(10 - d), s.EvaluateBisect(10 + d), 1e-12) << d;
  // Natural ends: the second derivative is 0 at the knots 0 and 20, so the
  // curve is straight there to first order.
  EXPECT_NEAR(s.Evaluate(5), 10 * (1.5 * 0.5 - 0.5 * 0.125), 1e-12);
}

TEST(Spline, SteppingMatchesBisectionAndScipy) {
  const std::vector<double> expected = Fixture64("spline_natural.f64");
  ASSERT_EQ(expected.size(), 71u);  // x = -5 ... 65
  const int32_t points[] = {0, 0, 7, 12, 15, -5, 30, 20, 42, 3, 60, 8};
  CSpline stepped, bisected;
  ASSERT_TRUE(stepped.SetPoints(6, points));
  ASSERT_TRUE(bisected.SetPoints(6, points));
  for (int x = -5; x <= 65; ++x) {
    const double a = stepped.Evaluate(x);
    EXPECT_DOUBLE_EQ(a, bisected.EvaluateBisect(x)) << x;
    EXPECT_NEAR(a, expected[x + 5], 1e-9) << x;
  }
  // Backwards and in jumps the cache still finds the right interval.
  for (int x = 65; x >= -5; x -= 3) EXPECT_NEAR(stepped.Evaluate(x), expected[x + 5], 1e-9) << x;
  for (int x : {50, 1, 59, 8, 31}) EXPECT_NEAR(stepped.Evaluate(x), expected[x + 5], 1e-9) << x;
}

TEST(Spline, BadPointsAreRefusedAndTheOldCurveStays) {
  CSpline s;
  EXPECT_EQ(s.Evaluate(3), 0.0) << "no knots yet";
  const int32_t line[] = {0, 0, 10, 10};
  ASSERT_TRUE(s.SetPoints(2, line));
  const int32_t one[] = {5, 5};
  const int32_t equal[] = {0, 0, 10, 3, 10, 4};
  const int32_t falling[] = {0, 0, 10, 3, 5, 4};
  EXPECT_FALSE(s.SetPoints(1, one));
  EXPECT_FALSE(s.SetPoints(0, nullptr));
  EXPECT_FALSE(s.SetPoints(3, nullptr));
  EXPECT_FALSE(s.SetPoints(3, equal));
  EXPECT_FALSE(s.SetPoints(3, falling));
  EXPECT_EQ(s.GetPointCount(), 2);
  EXPECT_DOUBLE_EQ(s.Evaluate(4), 4.0);
  // New knots drop the cached interval.
  const int32_t up[] = {0, 0, 100, 100, 200, 0};
  ASSERT_TRUE(s.SetPoints(3, up));
  EXPECT_DOUBLE_EQ(s.Evaluate(100), 100.0);
}

}  // namespace
