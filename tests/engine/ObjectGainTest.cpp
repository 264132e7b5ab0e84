#include "engine/ObjectGain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DSP/Dither.h"
#include "arranger/model/CurveDbScale.h"
#include "core/ProjectRecords.h"
#include "core/TrackCurves.h"
#include "tests/engine/ObjectRenderFixture.h"

using objrendertest::AddCurve;
using objrendertest::Ones;

namespace {

constexpr double kScale = 65537.0 / 4294967296.0;

// The fade gains written out from their definitions, per value (the
// parabolic one for a fade run in two pieces, split at value 150).
double parabolic(int k, double from, double to, double F, double f) {
  if (to < from) k = -k;
  const double h = (to - from) / F * kScale;
  const double l = h * (k + 100) * 0.01;
  const double m = (h - l) * 2 / F;
  // GainCurve's steps, entered at offset e where the block starts.
  const double e = f < 150 ? 0 : 150, i = f - e;
  return e * (l + e * m / 2) + from * kScale + i * (l + e * m) + m * i * (i - 1) / 2;
}
double cosineIn(int k, double volume, double F, double f) {
  return volume *
         (k * 0.005 * (std::cos(f * 3.1415925 / F + 3.1415925) + 1) + (1 - k * 0.01) * f / F) *
         kScale;
}
double cosineOut(int k, double volume, double F, double f) {
  return volume * (k * 0.005 * (std::cos(f * 3.1415925 / F) + 1) + (1 - k * 0.01) * (F - f) / F) *
         kScale;
}

}  // namespace

TEST(ObjectGain, FadeShapesFollowTheirCurvatureClampedAndEnterAtTheOffset) {
  struct Row {
    bool cosine, in;
    int curvature, effective;
  };
  const Row rows[] = {{false, true, 0, 0},     {false, true, 100, 100}, {false, true, -60, -60},
                      {false, true, 250, 100}, {false, false, 40, 40},  {false, false, -300, -100},
                      {true, true, 0, 0},      {true, true, 100, 100},  {true, true, -150, -100},
                      {true, false, 70, 70},   {true, false, 101, 100}};
  constexpr int F = 400, kVolume = 50000;
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << (r.cosine ? "cosine" : "parabolic")
                                    << (r.in ? " in " : " out ") << r.curvature);
    PlayListEntry o{};
    o.ple_Volume = kVolume;
    o.ple_FadeInCurve = static_cast<int16_t>(r.curvature);
    o.ple_FadeOutCurve = static_cast<int16_t>(r.curvature);
    if (r.cosine) o.ple_Flags = kPleFlagCosineFadeIn | kPleFlagCosineFadeOut;
    // Two pieces of the fade, the second entered 150 values in.
    std::vector<float> buf = Ones(F);
    auto run = [&](int offset, int values) {
      if (r.in)
        FadeIn(buf.data(), offset, &o, nullptr, F, offset, values, 1);
      else
        FadeOut(buf.data(), offset, &o, nullptr, F, offset, values, 1);
    };
    run(0, 150);
    run(150, F - 150);
    for (int f = 0; f < F; f += 7) {
      double want;
      if (r.cosine)
        want = r.in ? cosineIn(r.effective, kVolume, F, f) : cosineOut(r.effective, kVolume, F, f);
      else
        want = r.in ? parabolic(r.effective, 0, kVolume, F, f)
                    : parabolic(r.effective, kVolume, 0, F, f);
      ASSERT_NEAR(buf[f], want, 1e-5) << "value " << f;
    }
  }
}

TEST(ObjectGain, PanStepModes) {
  struct Row {
    const char* name;
    uint32_t flags, options;
    int pan;
    float pan2;
    float in1, in2, out1, out2;
  };
  const Row rows[] = {
      {"centre balance", 0, 0, 0, 0, 0.5f, -0.25f, 0.5f, -0.25f},
      {"balance right", 0, 0, 16384, 0, 0.5f, 0.5f, 0.25f, 0.5f},
      {"balance left", 0, 0, -16384, 0, 0.5f, 0.5f, 0.5f, 0.25f},
      {"swap", kPleFlagSwapChannels, 0, 0, 0, 0.5f, -0.25f, -0.25f, 0.5f},
      {"pan law centre", kPleFlagPanLaw, 0, 0, 0, 1, 1, 0.6f, 0.6f},
      {"pan law right", kPleFlagPanLaw, 0, 32767, 0, 1, 1, 0.6f * (1 - 32767 / 32768.f),
       0.6f + 0.4f * 32767 / 32768.f},
      {"pan law cross-feed", kPleFlagPanLaw, 0, 0, 0.5f, 1, 0, 0.6f, -0.3f},
      {"channel gains", 0, kPleOptionChannelGain, -16384, 0.5f, 1, 1, 0.5f, 1.5f},
      {"balance cross-feed", 0, 0, 0, 0.5f, 1, 0, 1, -0.5f},
  };
  for (const Row& r : rows) {
    PlayListEntry o{};
    o.ple_Flags = r.flags;
    o.ple_Options = r.options;
    o.ple_Pan = r.pan;
    o.ple_Pan2 = r.pan2;
    float buf[4] = {r.in1, r.in2, r.in1, r.in2};
    ApplyObjectPanFloat(buf, 2, &o);
    EXPECT_NEAR(buf[2], r.out1, 1e-5) << r.name;
    EXPECT_NEAR(buf[3], r.out2, 1e-5) << r.name;
  }
}

TEST(ObjectGain, ObjectVolumeCurveWithEqualEndsIsAConstantGainAndRampsBetweenPoints) {
  PlayListEntry o{};
  o.ple_Volume = 0xFFFF;
  ListInitRaw(&o.ple_Curves, &o.ple_CurveCount);
  RubberCurve* c =
      AddCurve(&o.ple_Curves, &o.ple_CurveCount, kCurveVolume, {{100, 0}, {300, 0}, {500, 32767}});
  ASSERT_NE(c, nullptr);
  std::vector<float> buf = Ones(2 * 600);
  ApplyObjectVolumeCurve(buf.data(), 0, 0, 600, nullptr, &o, 2);
  // Curve value 0 is gain 8192/16384 * 65535/16384 * 65537/2^32 on [0, 300).
  const double half = 8192 * 3.99993896484375 * kScale;
  for (int f : {0, 99, 150, 299}) {
    EXPECT_NEAR(buf[2 * f], half, 1e-6) << f;
    EXPECT_EQ(buf[2 * f], buf[2 * f + 1]);
  }
  // The ramp from 0 to 32767 over [300, 500): halfway at 400.
  EXPECT_NEAR(buf[2 * 400], (16384 * 0.25 + 8192 * 0.5 + 4096) / 16384.0 * 65535 / 65536, 2e-3);
  EXPECT_NEAR(buf[2 * 550], 32767 * 0.25 * 0 + (65535 * 0.25) * 3.99993896484375 * kScale, 1e-3);
  FreeRubberCurveList(&o.ple_Curves, &o.ple_CurveCount);
}

TEST(ObjectGain, FreehandFadeCurvesRunFromTheImpliedEnds) {
  PlayListEntry o{};
  o.ple_Volume = 0xFFFF;
  ListInitRaw(&o.ple_Curves, &o.ple_CurveCount);
  // A fade-in with one point halfway at value 0 (half gain); a fade-out
  // with one point 100 into the fade (counted from its end) at value 0.
  AddCurve(&o.ple_Curves, &o.ple_CurveCount, kCurveFadeIn, {{200, 0}});
  AddCurve(&o.ple_Curves, &o.ple_CurveCount, kCurveFadeOut, {{100, 0}});
  std::vector<float> in = Ones(400), out = Ones(400);
  ASSERT_EQ(ApplyObjectFadeCurve(in.data(), 0, 0, 400, 400, &o, kCurveFadeIn, 1), 1);
  ASSERT_EQ(ApplyObjectFadeCurve(out.data(), 0, 0, 400, 400, &o, kCurveFadeOut, 1), 1);
  EXPECT_NEAR(in[0], 0.0, 1e-6);
  EXPECT_NEAR(in[200], 0.5, 1e-3);
  EXPECT_NEAR(in[399], 1.0, 5e-3);
  EXPECT_NEAR(out[0], 1.0, 1e-3);
  EXPECT_NEAR(out[300], 0.5, 1e-3);  // fade length 400 - point 100
  EXPECT_NEAR(out[399], 0.0, 5e-3);
  // No such curve: nothing done, 0.
  PlayListEntry bare{};
  ListInitRaw(&bare.ple_Curves, &bare.ple_CurveCount);
  EXPECT_EQ(ApplyObjectFadeCurve(in.data(), 0, 0, 400, 400, &bare, kCurveFadeIn, 1), 0);
  FreeRubberCurveList(&o.ple_Curves, &o.ple_CurveCount);
}

TEST(ObjectGain, PanCurveCrossingTheCentreRampsEachSideOnlyOnItsOwnPart) {
  SampleInfo track{};
  ListInitRaw(&track.si_Curves, &track.si_CurveCount);
  // From -16384 at 0 to +16384 at 200: crosses 0 at frame 100.
  RubberCurve* c =
      AddCurve(&track.si_Curves, &track.si_CurveCount, kCurvePan, {{0, -16384}, {200, 16384}});
  std::vector<float> buf = Ones(2 * 200);
  ApplyTrackPanCurve(nullptr, &track, buf.data(), buf.data(), 0, 200, 2, c, -32768, 32767);
  for (int f = 0; f < 100; ++f) {
    // The first channel rises from (0x7FFF - 16384) / 32768 to unity at the
    // crossing; the second stays.
    EXPECT_NEAR(buf[2 * f], (0x7FFF - 16384 + 16384.0 * f / 100) / 32768, 2e-4) << f;
    EXPECT_NEAR(buf[2 * f + 1], 1.0, 1e-6) << f;
  }
  for (int f = 100; f < 200; ++f) {
    EXPECT_NEAR(buf[2 * f], 1.0, 1e-6) << f;
    EXPECT_NEAR(buf[2 * f + 1], (0x7FFF - 16384.0 * (f - 100) / 100) / 32768, 2e-4) << f;
  }
  FreeRubberCurveList(&track.si_Curves, &track.si_CurveCount);
}

TEST(ObjectGain, TrackVolumeChangeIsSmoothedOver256FramesNeverLongerThanTheBlock) {
  for (int frames : {1024, 100}) {
    SCOPED_TRACE(frames);
    SampleInfo track{};
    ListInitRaw(&track.si_Curves, &track.si_CurveCount);
    TrackMixModule m;
    m.track = &track;
    m.frames = frames;
    std::vector<float> buf = Ones(2 * frames);
    m.buffer = buf.data();
    m.volume = 32767;  // unity
    ApplyTrackVolume(&m, 0);
    EXPECT_EQ(buf[0], 1.0f);  // the first block has nothing to ramp from
    buf = Ones(2 * frames);
    m.buffer = buf.data();
    m.volume = 0;  // gain (0 + 32768) / 65535, about one half
    ApplyTrackVolume(&m, 0);
    const int ramp = std::min(frames, 256);
    EXPECT_NEAR(buf[0], 1.0, 1e-3);
    EXPECT_GT(buf[2 * (ramp - 1)], 0.5f);
    EXPECT_NEAR(buf[2 * (ramp / 2)], 0.75, 3e-3);
    if (frames > ramp) {
      EXPECT_NEAR(buf[2 * ramp], 32768.0 * kScale, 1e-6);
    }
    EXPECT_EQ(m.automation.lastVolume, 0);
    EXPECT_TRUE(m.automation.flags & kAutomationVolume);
  }
}

TEST(ObjectGain, TrackPanChangeCrossFadesTheOldBalanceIntoTheNew) {
  SampleInfo track{};
  ListInitRaw(&track.si_Curves, &track.si_CurveCount);
  TrackMixModule m;
  m.track = &track;
  m.frames = 512;
  std::vector<float> buf = Ones(2 * 512);
  m.buffer = buf.data();
  ApplyTrackPan(&m, 0);  // centre: unchanged
  EXPECT_EQ(buf[0], 1.0f);
  buf = Ones(2 * 512);
  m.buffer = buf.data();
  m.pan = 16384;  // the first channel to one half
  ApplyTrackPan(&m, 0);
  EXPECT_NEAR(buf[0], 1.0, 1e-6);
  EXPECT_NEAR(buf[2 * 128], 0.75, 1e-3);
  EXPECT_NEAR(buf[2 * 300], 0.5, 1e-6);
  for (int f = 0; f < 512; ++f) ASSERT_NEAR(buf[2 * f + 1], 1.0, 1e-6);
  EXPECT_EQ(m.automation.lastPan, 16384);
}

TEST(ObjectGain, TrackVolumeCurveStartsFromTheLastAppliedValue) {
  SampleInfo track{};
  ListInitRaw(&track.si_Curves, &track.si_CurveCount);
  RubberCurve* c =
      AddCurve(&track.si_Curves, &track.si_CurveCount, kCurveVolume, {{0, 0}, {1000, 0}});
  std::vector<float> buf = Ones(2 * 100);
  int32_t last = 32767;  // the previous block ended at unity
  ApplyTrackCurveGain(nullptr, &track, buf.data(), 0, 0, 100, 65536, 2, c, &last);
  EXPECT_NEAR(buf[0], (32767 + 32768) * 0.25 / 16384, 1e-3);
  EXPECT_NEAR(buf[2 * 99], 0.5, 0.02);
  EXPECT_EQ(last, 0);
  FreeRubberCurveList(&track.si_Curves, &track.si_CurveCount);
}

TEST(ObjectGain, DbScaleCurvesInterpolateAsDisplayPositions) {
  // The display scale's worked values.
  const struct {
    double dB, position;
  } rows[] = {{-120, 0}, {-100, 0}, {-65, 0.25}, {-30, 0.5}, {0, 30.0 / 72 + 0.5}, {6, 1}};
  for (const auto& r : rows) {
    EXPECT_NEAR(CurveDbToPosition(r.dB), r.position, 1e-12) << r.dB << " dB";
    if (r.dB >= -100) {
      EXPECT_NEAR(CurvePositionToDb(r.position), r.dB, 1e-9) << r.dB << " dB";
    }
  }
  EXPECT_EQ(CurveDbPositionToValue(0), -32768);

  // A segment from 0 dB to -30 dB: halfway along it the position is
  // halfway between theirs, which is -15 dB, where a linear curve has the
  // mean of the two gains.
  auto value = [](double dB) { return std::pow(10.0, dB / 20) * 65536 - 32768; };
  SampleInfo track{};
  ListInitRaw(&track.si_Curves, &track.si_CurveCount);
  const int v0 = static_cast<int>(std::lround(value(0) - 1)), v30 = static_cast<int>(value(-30));
  RubberCurve* c =
      AddCurve(&track.si_Curves, &track.si_CurveCount, kCurveVolume, {{0, v0}, {1000, v30}});
  auto gainAt500 = [&](uint32_t flags) {
    c->rc_Flags = flags;
    std::vector<float> buf = Ones(2 * 2);
    ApplyTrackCurveGain(nullptr, &track, buf.data(), 0, 500, 501, 65536, 2, c, nullptr);
    return buf[0];
  };
  const uint32_t visible = c->rc_Flags;
  EXPECT_NEAR(20 * std::log10(gainAt500(visible | kCurveFlagDbScale)), -15.0, 0.01);
  EXPECT_NEAR(gainAt500(visible & ~kCurveFlagDbScale),
              ((v0 + 32768.0) + (v30 + 32768.0)) / 2 / 65536, 1e-4);
  FreeRubberCurveList(&track.si_Curves, &track.si_CurveCount);
}
