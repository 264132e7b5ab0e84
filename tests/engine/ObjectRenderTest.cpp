#include "engine/ObjectRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "AudioEffects/ChannelRecords.h"
#include "AudioEffects/ChannelSettings.h"
#include "AudioEffects/EffectPlayStart.h"
#include "AudioEffects/ObjectEcho.h"
#include "AudioEffects/StripDsp.h"
#include "DSP/Dither.h"
#include "core/SystemBase.h"
#include "engine/EngineServices.h"
#include "engine/ObjectEffects.h"
#include "engine/ObjectGain.h"
#include "engine/OutputConversion.h"
#include "tests/engine/ObjectRenderFixture.h"
#include "tests/engine/PlayUnitFixture.h"
#include "tests/kit/TestKit.h"

using namespace enginetest;
using objrendertest::TestArrangement;

namespace {

constexpr double kScale = 65537.0 / 4294967296.0;

class ObjectRender : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    MixFormat = kMixFormatFloat;
  }
  void TearDown() override {
    MixFormat = kMixFormatFloat;
    engineServices() = EngineServices{};
    FreeSystemBase();
  }

  // Renders track 0 of the arrangement over [0, total) in blocks, each into
  // its own track buffer with filledFrames, and returns the frames joined.
  static std::vector<float> render(TestArrangement& a, int64_t total, int block, int track = 0,
                                   int* result = nullptr) {
    ObjectRenderContext context;
    context.project = a.vip;
    std::vector<float> out, scratch(2 * block), buffer(2 * block);
    for (int64_t at = 0; at < total; at += block) {
      const int n = static_cast<int>(std::min<int64_t>(block, total - at));
      std::fill(buffer.begin(), buffer.end(), 7.0f);  // stale data must not survive
      int filled = 0;
      const int r = RenderTrackObjects(nullptr, &context, a.tracks[track], scratch.data(),
                                       buffer.data(), at, n, 0, 0, &filled);
      if (result) *result = r;
      EXPECT_EQ(r, 1) << "block at " << at;
      if (filled < n) ClearMixBuffer(buffer.data(), n - filled, filled, 0);
      out.insert(out.end(), buffer.begin(), buffer.begin() + 2 * n);
    }
    return out;
  }
  testkit::TempDir dir;
};

// A RAM wave project of stereo frames with the value pair (a, b) scaled by
// the frame index plus one, in 16-bit units.
ProjektInfo* rampProject(const char* folder, int frames, int a, int b) {
  std::vector<int16_t> v;
  for (int i = 0; i < frames; ++i) {
    v.push_back(static_cast<int16_t>(a * (1 + i % 100)));
    v.push_back(static_cast<int16_t>(b * (1 + i % 100)));
  }
  return RamWaveProject(folder, "ramp.wav", v, 2);
}

}  // namespace

TEST_F(ObjectRender, SoxSourcesRenderWithFadesAndVolumeFromDiskAndMemory) {
  TESTKIT_REQUIRE_TOOL("sox");
  const auto path = dir / "take.wav";
  testkit::expectTool({"sox", "-n", "-r", "44100", "-b", "16", "-c", "2", path.string(), "synth",
                       "0.1", "sine", "440", "sine", "1000", "vol", "0.5"});
  const std::vector<int16_t> ref = ReadWav16(testkit::readFile(path));
  ASSERT_GT(ref.size(), 8000u);
  const int64_t frames = static_cast<int64_t>(ref.size()) / 2;

  for (bool disk : {true, false}) {
    SCOPED_TRACE(disk ? "disk" : "memory");
    ProjektInfo* p = disk ? FileWaveProject(dir.path().c_str(), "take.wav", frames, 2, 16)
                          : RamWaveProject(dir.path().c_str(), "take-ram.wav", ref, 2);
    ASSERT_NE(p, nullptr);
    TestArrangement a(1);
    // The object plays source frames 500.. from project frame 1000 for 3000
    // frames: linear fade-in of 300, raised-cosine fade-out of 400.
    PlayListEntry* o = a.add(0, 1000, 4000, p, Channel(p, 0), 500);
    o->ple_Volume = 40000;
    o->ple_FadeIn = 300;
    o->ple_FadeOut = 400;
    o->ple_FadeOutCurve = 100;
    o->ple_Flags |= kPleFlagCosineFadeOut;
    const std::vector<float> out = render(a, 4300, 256);
    for (int64_t j = 0; j < 4300; ++j) {
      double gain = 0;
      if (j >= 1000 && j < 4000) {
        const int64_t f = j - 1000;
        gain = 40000 * kScale;
        if (f < 300) gain = 40000 * kScale * f / 300.0;
        if (f >= 2600)
          gain = 40000 * kScale * 0.5 * (std::cos(2.0 * (f - 2600) * 3.1415925 / 800) + 1);
      }
      for (int c = 0; c < 2; ++c) {
        const double src = j >= 1000 && j < 4000 ? ref[2 * (j - 1000 + 500) + c] / 32768.0 : 0;
        ASSERT_NEAR(out[2 * j + c], src * gain, 2e-5) << "frame " << j << " channel " << c;
      }
    }
    DeleteProjekt(p);
  }
}

TEST_F(ObjectRender, WithoutTheTrackFadeFlagTheBodyGainReachesTheAudibleEnd) {
  ProjektInfo* p = rampProject(dir.path().c_str(), 4000, 100, -100);
  ASSERT_NE(p, nullptr);
  TestArrangement a(1);
  a.tracks[0]->si_Flags2 &= ~kSiFlags2Fades;
  PlayListEntry* o = a.add(0, 0, 2000, p, Channel(p, 0));
  o->ple_Volume = 30000;
  o->ple_FadeOut = 500;
  const std::vector<float> out = render(a, 2000, 256);
  for (int j = 0; j < 2000; ++j)
    ASSERT_NEAR(out[2 * j], 100.0 * (1 + j % 100) / 32768 * 30000 * kScale, 1e-6) << j;
  DeleteProjekt(p);
}

TEST_F(ObjectRender, AnObjectIsCutAtItsSuccessorUnlessTheSuccessorOverlaps) {
  ProjektInfo* p = rampProject(dir.path().c_str(), 4000, 100, 100);
  ASSERT_NE(p, nullptr);
  for (bool overlap : {false, true}) {
    SCOPED_TRACE(overlap ? "overlapping" : "cut");
    TestArrangement a(1);
    a.add(0, 0, 1000, p, Channel(p, 0));
    PlayListEntry* b = a.add(0, 600, 1600, p, Channel(p, 0), 600);
    if (overlap) b->ple_Flags |= kPleFlagOverlapsPrevious;
    const std::vector<float> out = render(a, 1600, 128);
    for (int j : {0, 599, 600, 800, 999, 1000, 1500}) {
      const double one = 100.0 * (1 + j % 100) / 32768 * 0xFFFF * kScale;
      const double want = (j >= 600 && j < 1000 && overlap) ? 2 * one : one;
      EXPECT_NEAR(out[2 * j], want, 1e-6) << j;
    }
  }
  DeleteProjekt(p);
}

TEST_F(ObjectRender, BlockPlacementLoopsAndReverse) {
  ProjektInfo* p = rampProject(dir.path().c_str(), 1000, 10, 20);
  ASSERT_NE(p, nullptr);
  auto source = [](int64_t frame, int c) { return (c ? 20.0 : 10.0) * (1 + frame % 100) / 32768; };
  struct Row {
    const char* name;
    std::function<void(PlayListEntry*)> setup;
    std::function<int64_t(int64_t)> frame;  // source frame of object frame f
  };
  const Row rows[] = {
      {"plain", [](PlayListEntry*) {}, [](int64_t f) { return 200 + f; }},
      {"empty loop plays as no loop",
       [](PlayListEntry* o) {
         o->ple_Flags |= kPleFlagLoop;
         o->ple_LoopStart = o->ple_LoopEnd = 210;
       },
       [](int64_t f) { return 200 + f; }},
      {"loop shorter than a block",
       [](PlayListEntry* o) {
         o->ple_Flags |= kPleFlagLoop;
         o->ple_LoopStart = 210;
         o->ple_LoopEnd = 247;
       },
       [](int64_t f) { return 210 + ((200 + f - 210) % 37 + 37) % 37; }},  // folded from the start
      {"reverse", [](PlayListEntry* o) { o->ple_Options |= kPleOptionReverse; },
       [](int64_t f) { return 1000 - 1 - (200 + f); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TestArrangement a(1);
    PlayListEntry* o = a.add(0, 50, 650, p, Channel(p, 0), 200);
    r.setup(o);
    const std::vector<float> out = render(a, 700, 100);
    for (int64_t j = 0; j < 700; ++j) {
      for (int c = 0; c < 2; ++c) {
        const double want = j < 50 || j >= 650 ? 0 : source(r.frame(j - 50), c) * 0xFFFF * kScale;
        ASSERT_NEAR(out[2 * j + c], want, 1e-6) << "frame " << j;
      }
    }
  }
  DeleteProjekt(p);
}

TEST_F(ObjectRender, MonoTracksAndChannelHandling) {
  ProjektInfo* p = rampProject(dir.path().c_str(), 1000, 100, 300);
  ASSERT_NE(p, nullptr);
  TestArrangement a(1);
  PlayListEntry* o = a.add(0, 0, 500, p, Channel(p, 0));
  // Mono track on its first channel: the mean of the frame; the other stays 0.
  a.tracks[0]->si_Channels = 1;
  a.tracks[0]->si_Flags |= kSiFlagsMonoFirst;
  std::vector<float> out = render(a, 500, 128);
  EXPECT_NEAR(out[2 * 3], 200.0 * 4 / 32768 * 0xFFFF * kScale, 1e-6);
  EXPECT_EQ(out[2 * 3 + 1], 0.0f);
  // Stereo track, second channel off, first inverted.
  a.tracks[0]->si_Channels = 2;
  o->ple_Flags |= kPleFlagSecondOff | kPleFlagInvertFirst;
  out = render(a, 500, 128);
  EXPECT_NEAR(out[2 * 3], -100.0 * 4 / 32768 * 0xFFFF * kScale, 1e-6);
  EXPECT_EQ(out[2 * 3 + 1], 0.0f);
  // Muted: nothing.
  o->ple_State |= kPleStateMuted;
  out = render(a, 500, 128);
  for (float v : out) ASSERT_EQ(v, 0.0f);
  DeleteProjekt(p);
}

TEST_F(ObjectRender, ObjectsNeedingAStretchRenderSilenceAndAreCounted) {
  ProjektInfo* p = rampProject(dir.path().c_str(), 1000, 100, 100);
  ASSERT_NE(p, nullptr);
  TestArrangement a(1);
  PlayListEntry* o = a.add(0, 0, 500, p, Channel(p, 0));
  o->ple_RateFactor = 48000.0f / 44100.0f;
  const uint32_t before = objectRenderStatus().stretchSilenced.load();
  const std::vector<float> out = render(a, 500, 128);
  for (float v : out) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(objectRenderStatus().stretchSilenced.load() - before, 4u);
  DeleteProjekt(p);
}

TEST_F(ObjectRender, NestedArrangementsRenderButCyclesAndDeepChainsGiveSilence) {
  ProjektInfo* p = rampProject(dir.path().c_str(), 1000, 100, 100);
  ASSERT_NE(p, nullptr);
  // A chain of arrangements, each holding the next; the last holds the
  // wave object.
  constexpr int kChain = kMaxArrangementNesting + 2;
  std::vector<std::unique_ptr<TestArrangement>> chain;
  for (int i = 0; i < kChain; ++i) chain.push_back(std::make_unique<TestArrangement>(1));
  auto link = [&](int from, int to) {
    chain[from]->add(0, 0, 400, chain[to]->vip, chain[to]->tracks[0]);
  };
  chain.back()->add(0, 0, 400, p, Channel(p, 0));
  for (int i = 0; i + 1 < kChain; ++i) link(i, i + 1);
  const double one = 100.0 * 5 / 32768;  // source frame 4
  auto frame4 = [](const std::vector<float>& v) { return static_cast<double>(v[2 * 4]); };

  // Two levels deep the wave plays (at unity volume, times the levels).
  const double level = 0xFFFF * kScale;
  EXPECT_NEAR(frame4(render(*chain[kChain - 3], 400, 128)), one * level * level * level, 1e-6);
  // Past the bound: silence, counted.
  uint32_t before = objectRenderStatus().nestingRefused.load();
  EXPECT_EQ(frame4(render(*chain[0], 400, 128)), 0.0);
  EXPECT_GT(objectRenderStatus().nestingRefused.load(), before);

  // A inside B inside A: silence, not a stack overflow.
  TestArrangement x(1), y(1);
  x.add(0, 0, 400, y.vip, y.tracks[0]);
  y.add(0, 0, 400, x.vip, x.tracks[0]);
  y.add(0, 0, 400, p, Channel(p, 0))->ple_Flags |= kPleFlagOverlapsPrevious;
  before = objectRenderStatus().nestingRefused.load();
  const std::vector<float> out = render(x, 400, 128);
  EXPECT_NEAR(frame4(out), one * level * level, 1e-6);  // y's wave object still plays
  EXPECT_GT(objectRenderStatus().nestingRefused.load(), before);

  // In the 16-bit mix a nested arrangement cannot be read: the render fails.
  MixFormat = kMixFormat16;
  int result = 1;
  ObjectRenderContext context;
  context.project = chain[kChain - 2]->vip;
  std::vector<float> scratch(256), buffer(256);
  result = RenderTrackObjects(nullptr, &context, chain[kChain - 2]->tracks[0], scratch.data(),
                              buffer.data(), 0, 128, 0, 0, nullptr);
  EXPECT_EQ(result, 0);
  MixFormat = kMixFormatFloat;
  chain.clear();
  DeleteProjekt(p);
}

TEST_F(ObjectRender, BusyObjectsAreSkippedForTheBlock) {
  ProjektInfo* p = rampProject(dir.path().c_str(), 1000, 100, 100);
  ASSERT_NE(p, nullptr);
  TestArrangement a(1);
  PlayListEntry* o = a.add(0, 0, 500, p, Channel(p, 0));
  o->ple_UseLock = 1;  // an editor holds it
  const uint32_t before = objectRenderStatus().lockSkips.load();
  const std::vector<float> out = render(a, 256, 256);
  for (float v : out) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(objectRenderStatus().lockSkips.load() - before, 1u);
  o->ple_UseLock = 0;
  DeleteProjekt(p);
}

TEST_F(ObjectRender, TheSixteenBitMixRendersWhatTheFloatMixRenders) {
  ProjektInfo* p = rampProject(dir.path().c_str(), 2000, 200, -150);
  ASSERT_NE(p, nullptr);
  struct Row {
    const char* name;
    uint32_t flags;
    int pan;
    float eqGainDb = 0.0f;  // the object's equalizer, switched on when not 0
  };
  const Row rows[] = {
      {"parabolic, balance", 0, 12000},
      {"cosine, pan law", kPleFlagCosineFadeIn | kPleFlagCosineFadeOut | kPleFlagPanLaw, -9000},
      {"object equalizer", 0, 0, 3.0f}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TestArrangement a(1);
    PlayListEntry* o = a.add(0, 100, 1900, p, Channel(p, 0), 20);
    if (r.eqGainDb != 0.0f) {
      GetObjectFxState(o)->outputGainDb = r.eqGainDb;
      o->ple_Options |= kPleOptionEqOn;
    }
    o->ple_Flags |= r.flags;
    o->ple_Pan = r.pan;
    o->ple_Volume = 45000;
    o->ple_FadeIn = 500;
    o->ple_FadeOut = 700;
    o->ple_FadeInCurve = 60;
    o->ple_FadeOutCurve = -40;
    const std::vector<float> wide = render(a, 2000, 256);
    MixFormat = kMixFormat16;
    ObjectRenderContext context;
    context.project = a.vip;
    std::vector<int16_t> scratch(2 * 256), buffer(2 * 256), narrow;
    for (int64_t at = 0; at < 2000; at += 256) {
      const int n = static_cast<int>(std::min<int64_t>(256, 2000 - at));
      int filled = 0;
      ASSERT_EQ(RenderTrackObjects(nullptr, &context, a.tracks[0],
                                   reinterpret_cast<float*>(scratch.data()),
                                   reinterpret_cast<float*>(buffer.data()), at, n, 0, 0, &filled),
                1);
      if (filled < n) ClearMixBuffer(buffer.data(), n - filled, filled, 0);
      narrow.insert(narrow.end(), buffer.begin(), buffer.begin() + 2 * n);
    }
    MixFormat = kMixFormatFloat;
    for (size_t i = 0; i < wide.size(); ++i)
      ASSERT_NEAR(narrow[i], wide[i] * 32768, 2.0) << "value " << i;
    FreeObjectFxState(o);
  }
  DeleteProjekt(p);
}

TEST_F(ObjectRender, FadesLongerThanTheObjectAreClippedAndEachFrameIsMixedOnce) {
  ProjektInfo* p = rampProject(dir.path().c_str(), 2000, 100, 100);
  ASSERT_NE(p, nullptr);
  auto src = [](int64_t j) { return 100.0 * (1 + j % 100) / 32768; };
  struct Row {
    const char* name;
    int fadeIn, fadeOut;
    std::function<double(int64_t)> gain;  // of object frame f (of 300)
  };
  const Row rows[] = {
      {"fade-in past the end", 1000, 0, [](int64_t f) { return f / 1000.0; }},
      // Fade-in 200 and fade-out 200 overlap on [100, 200): the fade-out
      // starts where the fade-in ends, measured from its own start at 100.
      {"fades overlapping", 200, 200,
       [](int64_t f) { return f < 200 ? f / 200.0 : (300 - f) / 200.0; }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TestArrangement a(1);
    PlayListEntry* o = a.add(0, 0, 300, p, Channel(p, 0));
    o->ple_FadeIn = r.fadeIn;
    o->ple_FadeOut = r.fadeOut;
    const std::vector<float> out = render(a, 300, 64);
    for (int64_t j = 0; j < 300; ++j)
      ASSERT_NEAR(out[2 * j], src(j) * r.gain(j) * 0xFFFF * kScale, 1e-5) << "frame " << j;
  }
  DeleteProjekt(p);
}

TEST_F(ObjectRender, WholeSourceModesLayTheSourceOutWholeAndLeaveOtherObjectsOut) {
  ProjektInfo* p = rampProject(dir.path().c_str(), 1000, 100, 100);
  ASSERT_NE(p, nullptr);
  TestArrangement a(1);
  // Starts at 50 with source frame 100: the whole source would start at -50.
  PlayListEntry* shown = a.add(0, 50, 150, p, Channel(p, 0), 100);
  shown->ple_FadeIn = shown->ple_FadeOut = 20;
  shown->ple_State |= kPleStateWholeSource1;
  PlayListEntry* other = a.add(0, 400, 500, p, Channel(p, 0));
  a.vip->pi_OutputMode |= 0x20000;
  std::vector<float> out = render(a, 1100, 128);
  // Still cut where the next object starts, which itself is left out.
  for (int64_t f = 0; f < 1100; ++f) {
    const double want = f < 400 ? 100 * (1 + (50 + f) % 100) / 32768.0 : 0.0;
    ASSERT_NEAR(out[2 * f], want, 1e-6) << "frame " << f;
  }
  other->ple_Flags |= kPleFlagOverlapsPrevious;
  out = render(a, 1100, 128);
  for (int64_t f = 0; f < 1100; ++f) {
    const double want = f < 950 ? 100 * (1 + (50 + f) % 100) / 32768.0 : 0.0;
    ASSERT_NEAR(out[2 * f], want, 1e-6) << "frame " << f;
  }
  EXPECT_EQ(shown->ple_StartZeit, 50);
  EXPECT_EQ(shown->ple_SourceStart, 100);
  EXPECT_EQ(shown->ple_EndZeit, 150);
  EXPECT_EQ(shown->ple_FadeIn, 20);
  // Outside the modes both objects play as laid out.
  a.vip->pi_OutputMode = 0;
  const std::vector<float> plain = render(a, 500, 128);
  EXPECT_NEAR(plain[2 * 420], 100 * (1 + 20) / 32768.0, 1e-6);
  EXPECT_EQ(plain[2 * 10], 0.0f);
  DeleteProjekt(p);
}

TEST_F(ObjectRender, ChildProjectsSilenceChannelsByTheirOptionsOutsideBounces) {
  ProjektInfo* p = rampProject(dir.path().c_str(), 1000, 100, 200);
  ASSERT_NE(p, nullptr);
  TestArrangement a(1);
  a.add(0, 0, 200, p, Channel(p, 0));
  a.vip->pi_OutputMode |= 0x4000000;
  const struct {
    uint32_t options;
    int bounce;
    bool first, second;
  } rows[] = {{0, -1, true, true},
              {0x1000, -1, false, true},
              {0x800, -1, true, false},
              {0x1800, -1, false, false},
              {0x1800, 0, true, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.options);
    a.vip->pi_Options = r.options;
    OfflineRenderOptions = r.bounce;
    const std::vector<float> out = render(a, 128, 128);
    EXPECT_EQ(out[2 * 5] != 0.0f, r.first);
    EXPECT_EQ(out[2 * 5 + 1] != 0.0f, r.second);
  }
  OfflineRenderOptions = -1;
  DeleteProjekt(p);
}

// The object's own equalizer, dynamics and echo run on its block: only
// while switched on, never while its effects are bypassed.
TEST_F(ObjectRender, TheObjectsEqualizerAndEchoRunOnItsBlock) {
  ProjektInfo* p = rampProject(dir.path().c_str(), 2000, 100, 300);
  ASSERT_NE(p, nullptr);
  TestArrangement a(1);
  PlayListEntry* o = a.add(0, 0, 1000, p, Channel(p, 0));
  const std::vector<float> dry = render(a, 1000, 256);

  ObjectFxState* fx = GetObjectFxState(o);
  ASSERT_NE(fx, nullptr);
  fx->outputGainDb = 6.0f;
  EXPECT_EQ(render(a, 1000, 256), dry);  // the record alone does not switch it on
  o->ple_Options |= kPleOptionEqOn;
  std::vector<float> out = render(a, 1000, 256);
  const double factor = std::trunc(1.9952623 * 65535.1) / 65535.0;
  for (size_t i = 0; i < dry.size(); i += 37) ASSERT_NEAR(out[i], dry[i] * factor, 1e-5) << i;
  o->ple_Options |= kPleOptionEffectsBypassed;
  EXPECT_EQ(render(a, 1000, 256), dry);
  o->ple_Options &= ~kPleOptionEffectsBypassed;

  // A band's sections are designed for the run at the play start's request.
  fx->outputGainDb = 0.0f;
  fx->bands[1].gainDb = 12.0f;
  ASSERT_EQ(PrepareObjectEffects(a.vip, o), 0);
  EXPECT_TRUE(SectionFlags(fx->sections[0]) & kSectionRedesign);
  out = render(a, 1000, 256);
  EXPECT_FALSE(SectionFlags(fx->sections[0]) & kSectionRedesign);
  double diff = 0, energy = 0;
  for (size_t i = 0; i < dry.size(); ++i) {
    ASSERT_TRUE(std::isfinite(out[i]));
    diff += std::fabs(out[i] - dry[i]);
    energy += std::fabs(out[i]);
  }
  EXPECT_GT(diff, 0.01 * energy);
  o->ple_Options &= ~kPleOptionEqOn;

  // The echo: the block passes dry until its delay, then the echo joins in.
  ObjectEchoBlock* echo = EnsureObjectEcho(a.vip, o, nullptr, 0);
  ASSERT_NE(echo, nullptr);
  echo->settings.mode = 1;
  echo->settings.delayMs = 2.0f;
  ASSERT_EQ(PrepareObjectEffects(a.vip, o), 0);
  ASSERT_TRUE(ObjectEchoActive(o));
  const int first = echo->settings.delayLength - 2;
  ASSERT_GT(first, 0);
  out = render(a, 1000, 256);
  for (int i = 0; i < first; ++i) ASSERT_EQ(out[i], dry[i]) << i;
  double echoed = 0;
  for (size_t i = first; i < dry.size(); ++i) echoed += std::fabs(out[i] - dry[i]);
  EXPECT_GT(echoed, 0.0);
  echo->settings.flags &= ~kEchoActive;
  EXPECT_FALSE(ObjectEchoActive(o));
  EXPECT_EQ(render(a, 1000, 256), dry);
  FreeObjectEcho(o);
  FreeObjectFxState(o);
  DeleteProjekt(p);
}
