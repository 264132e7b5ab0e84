#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/MusicalTimeHook.h"
#include "core/TrackView.h"
#include "platform/base/Log.h"

namespace {

// One second at 44.1 kHz over 441 pixels starting at pixel 10: 100 samples
// per pixel.
TrackView secondView() {
  TrackView v;
  v.x0 = 10;
  v.y0 = 0;
  v.w = 441;
  v.h = 100;
  v.topLevel = 32767.0f;
  v.bottomLevel = -32768.0f;
  v.s0 = 0;
  v.s1 = 44100;
  return v;
}

ProjektInfo* fakeProject() {
  static int tag;
  return reinterpret_cast<ProjektInfo*>(&tag);
}

// A tempo map: piecewise constant tempo, samples per quarter note changing at
// the given sample positions.
class TempoMapHook : public MusicalTimeHook {
 public:
  struct Segment {
    double start;  // first sample
    double samplesPerQuarter;
  };
  explicit TempoMapHook(std::vector<Segment> segments) : segments_(std::move(segments)) {
    setMusicalTimeHook(this);
  }
  ~TempoMapHook() override { setMusicalTimeHook(nullptr); }

  double SamplesToMusicalTime(ProjektInfo* project, double samples, unsigned flags) override {
    note(project, flags);
    double q = 0;
    for (size_t i = 0; i < segments_.size(); ++i) {
      const double end = i + 1 < segments_.size() ? segments_[i + 1].start : INFINITY;
      const double len = std::min(samples, end) - segments_[i].start;
      if (len > 0) q += len / segments_[i].samplesPerQuarter;
    }
    return q;
  }

  double MusicalTimeToSamples(ProjektInfo* project, double pos, unsigned flags) override {
    note(project, flags);
    double q = 0;
    for (size_t i = 0; i < segments_.size(); ++i) {
      const double end = i + 1 < segments_.size() ? segments_[i + 1].start : INFINITY;
      const double quarters = (end - segments_[i].start) / segments_[i].samplesPerQuarter;
      if (pos <= q + quarters)
        return segments_[i].start + (pos - q) * segments_[i].samplesPerQuarter;
      q += quarters;
    }
    return segments_.back().start;
  }

  bool sawOtherArguments = false;

 private:
  void note(ProjektInfo* project, unsigned flags) {
    if (project != fakeProject() || flags != kMusicalTimeQuarterNotes) sawOtherArguments = true;
  }
  std::vector<Segment> segments_;
};

}  // namespace

TEST(TrackView, PixelsAndPositionsMapLinearly) {
  const TrackView v = secondView();
  struct PixelCase {
    int x;
    int64_t pos;
  };
  for (const PixelCase& c : std::vector<PixelCase>{
           {10, 0}, {11, 100}, {451, 44100}, {500, 44100}, {0, 0}, {230, 22000}}) {
    EXPECT_EQ(PixelToSamplePos(&v, c.x), c.pos) << "pixel " << c.x;
  }
  struct PosCase {
    int64_t pos;
    int x;
  };
  for (const PosCase& c : std::vector<PosCase>{{0, 10},
                                               {-5, 10},
                                               {150, 12},  // 11.5 rounds up
                                               {149, 11},
                                               {44100, 451},
                                               {44101, 451},
                                               {22050, 231}}) {
    EXPECT_EQ(SamplePosToPixel(&v, c.pos), c.x) << "position " << c.pos;
  }
  // Unclamped: outside the view the line continues.
  EXPECT_EQ(SamplePosToPixel64(&v, 88200), 892);
  EXPECT_EQ(SamplePosToPixel64(&v, -1000), 1);  // -10 + 0.5, fraction dropped: -9
  EXPECT_EQ(SamplePosToPixel64(&v, 150), 12);
  // Over a width reduced by 41 pixels.
  EXPECT_EQ(SamplePosToPixelInner(&v, 0, 41), 10);
  EXPECT_EQ(SamplePosToPixelInner(&v, 22050, 41), 210);
  EXPECT_EQ(SamplePosToPixelInner(&v, 44100, 41), 410);
  EXPECT_EQ(SamplePosToPixelInner(&v, 50000, 41), 410);
  // Counts.
  EXPECT_EQ(PixelsToSampleCount(&v, 3), 300);
  EXPECT_EQ(PixelsToSampleCount(&v, -3), -300);
  EXPECT_EQ(SampleCountToPixels(&v, 150), 1);
  EXPECT_DOUBLE_EQ(SampleCountToPixelsF(&v, 150), 1.5);
  EXPECT_EQ(SampleCountToPixels(&v, -250), -2);
}

TEST(TrackView, SixtyFourBitPositionsNeitherOverflowNorLoseTheEnds) {
  TrackView v = secondView();
  v.s0 = INT64_MAX - (int64_t(1) << 40);
  v.s1 = INT64_MAX;
  EXPECT_EQ(PixelToSamplePos(&v, v.x0), v.s0);
  EXPECT_EQ(PixelToSamplePos(&v, v.x0 + v.w), v.s1);
  EXPECT_EQ(SamplePosToPixel(&v, v.s0 + (int64_t(1) << 39)), v.x0 + 221);  // 220.5 rounded
  EXPECT_EQ(SampleCountToPixels(&v, int64_t(1) << 40), 441);
  EXPECT_EQ(SampleCountToPixels(&v, INT64_MAX), INT_MAX);  // saturates

  v.s0 = INT64_MIN;
  v.s1 = INT64_MAX;  // a span beyond 64 bits
  EXPECT_EQ(PixelToSamplePos(&v, v.x0 + v.w), INT64_MAX);
  EXPECT_EQ(PixelsToSampleCount(&v, INT_MAX), INT64_MAX);

  // A result beyond 64 bits is reported as the most negative value.
  v.s0 = -(int64_t(1) << 62);
  v.s1 = v.s0 + 1;
  v.w = INT_MAX;
  EXPECT_EQ(SamplePosToPixel64(&v, INT_MAX), INT64_MIN);
  EXPECT_EQ(SamplePosToPixel(&v, 0), INT_MAX);
}

TEST(TrackView, LevelsMapToRowsAndBack) {
  const TrackView v = secondView();  // top 32767, bottom -32768, y0 0, h 100
  struct LevelCase {
    int level;
    int y;
  };
  for (const LevelCase& c :
       std::vector<LevelCase>{{32767, 0}, {-32768, 100}, {40000, 0}, {-40000, 100}, {0, 49}}) {
    EXPECT_EQ(LevelToPixelY(&v, c.level), c.y) << "level " << c.level;
  }
  EXPECT_FLOAT_EQ(PixelYToLevel(&v, 0), 32767.0f);
  EXPECT_FLOAT_EQ(PixelYToLevel(&v, 100), -32768.0f);
  EXPECT_FLOAT_EQ(PixelYToLevel(&v, 50), -0.5f);
  EXPECT_FLOAT_EQ(PixelYToLevel(&v, 200), -32768.0f);
  EXPECT_FLOAT_EQ(PixelYToLevel(&v, -5), 32767.0f);
  EXPECT_FLOAT_EQ(PixelYToLevel(&v, 0.5f), 32767.0f - 0.5f * 655.35f);
  EXPECT_EQ(LevelSpanToPixels(&v, 65535), 100);
  EXPECT_EQ(LevelSpanToPixels(&v, -6554), -10);

  TrackView inverted = v;
  inverted.topLevel = -1.0f;
  inverted.bottomLevel = 1.0f;
  EXPECT_EQ(LevelToPixelY(&inverted, 0), 100);  // bottom not below top
  EXPECT_FLOAT_EQ(PixelYToLevel(&inverted, 200), 1.0f);
  EXPECT_FLOAT_EQ(PixelYToLevel(&inverted, -200), -1.0f);
}

TEST(TrackView, EmptyViewsAnswerTheStartValues) {
  struct Case {
    const char* name;
    int w, h;
    int64_t s0, s1;
    float top, bottom;
  };
  const Case cases[] = {
      {"zero width", 0, 100, 1000, 2000, 1.0f, -1.0f},
      {"negative width", -7, 100, 1000, 2000, 1.0f, -1.0f},
      {"empty span", 441, 100, 1000, 1000, 1.0f, -1.0f},
      {"reversed span", 441, 100, 2000, 1000, 1.0f, -1.0f},
      {"zero height", 441, 0, 1000, 2000, 1.0f, -1.0f},
      {"negative height", 441, -3, 1000, 2000, 1.0f, -1.0f},
      {"flat levels", 441, 100, 1000, 2000, 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrackView v = secondView();
    v.x0 = 20;
    v.y0 = 30;
    v.w = c.w;
    v.h = c.h;
    v.s0 = c.s0;
    v.s1 = c.s1;
    v.topLevel = c.top;
    v.bottomLevel = c.bottom;
    const bool horizontal = c.w <= 0 || c.s1 <= c.s0;
    if (horizontal) {
      EXPECT_EQ(PixelToSamplePos(&v, 300), c.s0);
      EXPECT_EQ(SamplePosToPixel(&v, 1500), 20);
      EXPECT_EQ(SamplePosToPixel64(&v, 1500), 20);
      EXPECT_EQ(SamplePosToPixelInner(&v, 1500, 3), 20);
      EXPECT_EQ(PixelsToSampleCount(&v, 5), 0);
      EXPECT_EQ(SampleCountToPixels(&v, 5), 0);
      EXPECT_EQ(SampleCountToPixelsF(&v, 5), 0.0);
    } else {
      EXPECT_FLOAT_EQ(PixelYToLevel(&v, 77), c.top);
      EXPECT_FLOAT_EQ(PixelYToLevel(&v, 77.5f), c.top);
      EXPECT_EQ(LevelSpanToPixels(&v, 1), 0);
      // The row of a level keeps its own rule: flat levels count as "bottom
      // not below top" (y0 + h); without height every level is at y0.
      EXPECT_EQ(LevelToPixelY(&v, 0), c.h > 0 ? 30 + c.h : 30);
    }
  }
  EXPECT_EQ(PixelToSamplePos(nullptr, 5), 0);
  EXPECT_EQ(SamplePosToPixel(nullptr, 5), 0);
  EXPECT_EQ(LevelToPixelY(nullptr, 5), 0);
  EXPECT_EQ(PixelYToLevel(nullptr, 5), 0.0f);
}

TEST(TrackView, BarModeAtConstantTempoEqualsTheLinearMapping) {
  // 16384 samples per quarter keeps every step exact; 22050 (120 bpm at
  // 44.1 kHz) goes through inexact quarter-note values, where the truncated
  // sample may come out one lower.
  for (double spq : {16384.0, 22050.0}) {
    SCOPED_TRACE(spq);
    const int64_t tolerance = spq == 16384.0 ? 0 : 1;
    TempoMapHook hook({{0.0, spq}});
    TrackView linear = secondView();
    linear.s0 = 3000;
    linear.s1 = 3000 + 44100 * 3;
    TrackView bar = linear;
    bar.flags = kTrackViewBarMode;
    bar.project = fakeProject();
    for (int x = linear.x0 - 3; x <= linear.x0 + linear.w + 3; ++x) {
      ASSERT_NEAR(double(PixelToSamplePos(&bar, x)), double(PixelToSamplePos(&linear, x)),
                  double(tolerance))
          << "pixel " << x;
    }
    for (int64_t pos = linear.s0 - 1000; pos <= linear.s1 + 1000; pos += 97) {
      ASSERT_NEAR(SamplePosToPixel(&bar, pos), SamplePosToPixel(&linear, pos), double(tolerance))
          << "position " << pos;
      ASSERT_NEAR(double(SamplePosToPixel64(&bar, int(pos))),
                  double(SamplePosToPixel64(&linear, int(pos))), double(tolerance))
          << "position " << pos;
    }
    EXPECT_FALSE(hook.sawOtherArguments);
  }
}

TEST(TrackView, BarModeIsLinearInQuarterNotes) {
  // Two quarters at 22050 samples each, then the tempo doubles.
  TempoMapHook hook({{0.0, 22050.0}, {44100.0, 11025.0}});
  TrackView v = secondView();
  v.s1 = 88200;  // 2 + 4 = 6 quarter notes
  v.w = 600;
  v.flags = kTrackViewBarMode;
  v.project = fakeProject();
  EXPECT_EQ(PixelToSamplePos(&v, v.x0 + 200), 44100);  // quarter 2
  EXPECT_EQ(PixelToSamplePos(&v, v.x0 + 300), 55125);  // quarter 3
  EXPECT_EQ(SamplePosToPixel(&v, 55125), v.x0 + 300);
  EXPECT_EQ(SamplePosToPixel(&v, 11025), v.x0 + 50);
  EXPECT_EQ(SamplePosToPixel64(&v, 99225), v.x0 + 700);  // beyond the view: quarter 7
  EXPECT_FALSE(hook.sawOtherArguments);

  // No quarter-note span: the start.
  TempoMapHook flat({{0.0, INFINITY}});
  EXPECT_EQ(PixelToSamplePos(&v, v.x0 + 300), 0);
  EXPECT_EQ(SamplePosToPixel(&v, 55125), v.x0);
}

TEST(TrackView, BarModeWithoutATempoMapFallsBackToLinearAndLogsOnce) {
  std::vector<std::string> lines;
  plat::setLogSink([&](plat::LogLevel, std::string_view line) { lines.emplace_back(line); });
  setMusicalTimeHook(nullptr);
  TrackView linear = secondView();
  TrackView bar = linear;
  bar.flags = kTrackViewBarMode;
  for (int x : {0, 11, 230, 460})
    EXPECT_EQ(PixelToSamplePos(&bar, x), PixelToSamplePos(&linear, x));
  for (int64_t pos : {-1, 149, 150, 30000}) {
    EXPECT_EQ(SamplePosToPixel(&bar, pos), SamplePosToPixel(&linear, pos));
  }
  plat::setLogSink({});
  EXPECT_EQ(lines.size(), 1u);
}
