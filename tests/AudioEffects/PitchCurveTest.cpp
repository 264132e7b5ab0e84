#include <gtest/gtest.h>

#include <cmath>

#include "AudioEffects/PitchCurveMap.h"
#include "AutomationCurveKit.h"

namespace {

constexpr float kMin = -64.0f, kMax = 64.0f;

float Semitones(float v) { return EncodeCurveValue(v, kMin, kMax); }

TEST(PitchCurve, AverageRateOfFlatCurvesAndARamp) {
  ScriptedCurveServices services;
  struct Case {
    float from, to;
    int64_t length;
    double rate;
  };
  const double k = -12.0 / std::log(2.0);
  const Case cases[] = {
      {12.0f, 12.0f, 48000, 2.0},
      {-12.0f, -12.0f, 48000, 0.5},
      {0.0f, 0.0f, 48000, 1.0},
      // Output duration (2^-1 - 1) x 1000 x K / 12 = 721.3 samples.
      {0.0f, 12.0f, 1000, 1000.0 / ((0.5 - 1.0) * 1000.0 * k / 12.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
    TestCurve curve({{0, Semitones(c.from)}, {c.length, Semitones(c.to)}});
    EXPECT_NEAR(GetPitchCurveRate(&curve.curve, 0, c.length, kMin, kMax, 0.0f), c.rate, 1e-9);
  }
  EXPECT_NEAR(PitchSegmentDuration(1000, 0.0, 12.0), 721.348, 1e-3);
}

TEST(PitchCurve, RangesOutsideThePointsRunAtRateOne) {
  ScriptedCurveServices services;
  TestCurve curve({{0, Semitones(12.0f)}, {1000, Semitones(12.0f)}});
  EXPECT_DOUBLE_EQ(GetPitchCurveRate(&curve.curve, 2000, 3000, kMin, kMax, 0.0f), 1.0);
  // Half at rate 2 (500 output samples), half at rate 1.
  EXPECT_NEAR(GetPitchCurveRate(&curve.curve, 0, 2000, kMin, kMax, 0.0f), 2000.0 / 1500.0, 1e-9);
  EXPECT_DOUBLE_EQ(GetPitchCurveRate(nullptr, 0, 1000, kMin, kMax, 0.0f), 1.0);
  SetEffectCurveServices(nullptr);
  EXPECT_DOUBLE_EQ(GetPitchCurveRate(&curve.curve, 0, 1000, kMin, kMax, 0.0f), 1.0);
}

TEST(PitchCurve, HoldFlagCountsTheSegmentAsTheDefault) {
  ScriptedCurveServices services;
  TestCurve curve({});
  curve.Add(0, Semitones(12.0f), 0x20);
  curve.Add(1000, Semitones(12.0f));
  EXPECT_DOUBLE_EQ(GetPitchCurveRate(&curve.curve, 0, 1000, kMin, kMax, 0.0f), 1.0);
}

TEST(PitchCurve, SourcePositionFollowsTheOutputTime) {
  ScriptedCurveServices services;
  TestCurve curve({{0, Semitones(12.0f)}, {1000, Semitones(12.0f)}});
  struct Case {
    int64_t output;
    double source;
  };
  const Case cases[] = {{0, 0.0}, {250, 500.0}, {500, 1000.0}, {700, 1200.0}, {1500, 2000.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "output " << c.output);
    EXPECT_NEAR(
        GetPitchCurveSourcePosition(&curve.curve, c.output, kMin, kMax, 0.0f, 0.0, 1.0f, nullptr),
        c.source, 1e-9);
  }
  EXPECT_DOUBLE_EQ(GetPitchCurveSourcePosition(nullptr, 100, kMin, kMax, 0.0f, 0.0, 1.0f, nullptr),
                   0.0);
}

TEST(PitchCurve, CursorAnswersConsecutivePositionsFromItsSegment) {
  ScriptedCurveServices services;
  TestCurve curve({{-100, Semitones(0.0f)}, {1000, Semitones(12.0f)}, {3000, Semitones(0.0f)}});
  CurveCursor cursor;
  const double first =
      GetPitchCurveSourcePosition(&curve.curve, 100, kMin, kMax, 0.0f, 0.0, 1.0f, &cursor);
  const int walked = ScriptedCurveServices::lookups;
  EXPECT_TRUE(cursor.flags & kCursorSegmentValid);
  for (int64_t t = 101; t < 110; ++t) {
    double cached = 0.0;
    ASSERT_TRUE(FindSourcePositionInSegment(&cached, &curve.curve, t, kMin, kMax, 0.0f, &cursor));
    const double plain =
        GetPitchCurveSourcePosition(&curve.curve, t, kMin, kMax, 0.0f, 0.0, 1.0f, nullptr);
    EXPECT_NEAR(cached, plain, 1e-6);
    EXPECT_GT(cached, first);
  }
  ScriptedCurveServices::lookups = walked;
  // Into the next segment: the walk goes on from the cached one.
  const double later =
      GetPitchCurveSourcePosition(&curve.curve, 1500, kMin, kMax, 0.0f, 0.0, 1.0f, &cursor);
  EXPECT_EQ(ScriptedCurveServices::lookups, walked);
  EXPECT_NEAR(later,
              GetPitchCurveSourcePosition(&curve.curve, 1500, kMin, kMax, 0.0f, 0.0, 1.0f, nullptr),
              1e-6);
  // After the last point one source sample per output sample.
  const double a =
      GetPitchCurveSourcePosition(&curve.curve, 9000, kMin, kMax, 0.0f, 0.0, 1.0f, &cursor);
  const double b =
      GetPitchCurveSourcePosition(&curve.curve, 9001, kMin, kMax, 0.0f, 0.0, 1.0f, &cursor);
  EXPECT_TRUE(cursor.flags & kCursorAfterLastPoint);
  EXPECT_NEAR(b - a, 1.0, 1e-9);
}

TEST(PitchCurve, MeanValueCountsTheRangeAfterTheLastPointAsZero) {
  ScriptedCurveServices services;
  TestCurve curve({{0, Semitones(3.0f)}, {1000, Semitones(3.0f)}});
  EXPECT_NEAR(GetCurveMeanValue(&curve.curve, 200, 800, kMin, kMax, 0.0f), 3.0, 1e-9);
  EXPECT_NEAR(GetCurveMeanValue(&curve.curve, 0, 2000, kMin, kMax, 0.0f), 1.5, 1e-9);
  EXPECT_DOUBLE_EQ(GetCurveMeanValue(nullptr, 0, 2000, kMin, kMax, 0.0f), 1.0);
  EXPECT_DOUBLE_EQ(GetCurveMeanValue(&curve.curve, 500, 500, kMin, kMax, 0.0f), 0.0);
}

}  // namespace
