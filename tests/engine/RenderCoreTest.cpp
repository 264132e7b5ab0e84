#include "engine/RenderCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "DSP/Dither.h"
#include "core/SystemBase.h"
#include "engine/EngineServices.h"
#include "engine/PlayPosition.h"
#include "engine/PlaySpeed.h"
#include "tests/core/LogRecorder.h"
#include "tests/engine/PlayUnitFixture.h"
#include "tests/kit/TestKit.h"

using namespace enginetest;

namespace {

constexpr int kKinds[] = {kSampleKind16, kSampleKind24, kSampleKind32, kSampleKindFloat};

class RenderCore : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    ClearPlayContexts();
    SetPlaySpeed(1.0);
  }
  void TearDown() override {
    SetPlaySpeed(1.0);
    engineServices() = EngineServices{};
    FreeSystemBase();
  }
  // Renders `buffers` buffers and returns the samples in 16-bit scale.
  std::vector<double> render(PlayUnit& u, int buffers) {
    std::vector<double> out;
    for (int b = 0; b < buffers; ++b) {
      EXPECT_EQ(RenderUnitBuffer(&u, 1, -1, 0, 0), 1) << "buffer " << b;
      const uint8_t* ring = u.ringBuffers[u.ringIndex];
      for (int i = 0; i < u.framesPerBuffer * u.channels; ++i)
        out.push_back(DeviceSample(ring, u.sampleKind, i));
    }
    return out;
  }
  testkit::TempDir dir;
  coretest::LogRecorder log;
};

// Interleaved stereo values: left 1000 + i, right -2000 - 3i.
std::vector<int16_t> ramp(int frames) {
  std::vector<int16_t> v;
  for (int i = 0; i < frames; ++i) {
    v.push_back(static_cast<int16_t>(1000 + i));
    v.push_back(static_cast<int16_t>(-2000 - 3 * i));
  }
  return v;
}

TEST_F(RenderCore, SoxFilesRenderIntoEveryDeviceKindForwardReverseLoopedAndAtOtherSpeeds) {
  TESTKIT_REQUIRE_TOOL("sox");
  const auto path = dir / "take.wav";
  testkit::expectTool({"sox", "-n", "-r", "44100", "-b", "16", "-c", "2", path.string(), "synth",
                       "0.05", "sine", "440", "sine", "1000", "vol", "0.5"});
  const std::vector<int16_t> ref = ReadWav16(testkit::readFile(path));
  ASSERT_GT(ref.size(), 4000u);
  const int64_t frames = static_cast<int64_t>(ref.size()) / 2;
  auto at = [&](int64_t frame, int c) { return static_cast<double>(ref[2 * frame + c]); };

  struct Mode {
    const char* name;
    bool reverse;
    int64_t loopLeft, loopRight;  // a selection, or 0/0 for the whole project
    double speed;
    // The expected source position of output frame j.
    std::function<double(int64_t j)> position;
  };
  const Mode modes[] = {
      {"forward", false, 0, 0, 1.0, [](int64_t j) { return double(j); }},
      {"reverse", true, 0, 0, 1.0,
       [&](int64_t j) { return double((2 * frames - 1 - j) % frames); }},
      {"loop", false, 100, 137, 1.0, [](int64_t j) { return double(100 + j % 37); }},
      {"speed 0.5", false, 0, 0, 0.5, [](int64_t j) { return j * 0.5; }},
      {"speed 1.5", false, 0, 0, 1.5, [](int64_t j) { return j * 1.5; }},
  };
  constexpr int kFrames = 256, kBuffers = 5;
  for (const Mode& m : modes) {
    for (int kind : kKinds) {
      SCOPED_TRACE(testing::Message() << m.name << ", kind " << kind);
      ProjektInfo* p = FileWaveProject(dir.path().c_str(), "take.wav", frames, 2, 16);
      ASSERT_NE(p, nullptr);
      ASSERT_EQ(Channel(p, 0)->si_Flags & kSiDisk, kSiDisk);
      if (m.reverse) p->pi_PlayMode |= kPiPlayModeReverse;
      p->pi_RangeInfo.ri_Left = m.loopLeft;
      p->pi_RangeInfo.ri_Right = m.loopRight;
      SetPlaySpeed(m.speed);
      PlayUnit u;
      UnitBuffers b;
      SetupUnit(u, b, p, kind, kFrames);
      ASSERT_EQ(SyncUnitRegion(&u, nullptr), 1);
      u.readPosition = m.reverse ? u.loopEnd : u.loopStart;
      const std::vector<double> out = render(u, kBuffers);
      // 1.5 x 5 x 256 frames stay inside the file, so no wrap is involved.
      int bad = 0;
      for (int64_t j = 0; j < kFrames * kBuffers && bad < 5; ++j) {
        const double x = m.position(j);
        const int64_t i = static_cast<int64_t>(x);
        const double frac = x - i;
        for (int c = 0; c < 2; ++c) {
          const double expected = at(i, c) + (at(i + 1 < frames ? i + 1 : i, c) - at(i, c)) * frac;
          const double tolerance = m.speed == 1.0 ? 1e-6 : 1.0;
          if (std::fabs(out[2 * j + c] - expected) > tolerance) {
            ADD_FAILURE() << "frame " << j << " channel " << c << ": " << out[2 * j + c]
                          << " != " << expected;
            ++bad;
          }
        }
      }
      DeleteProjekt(p);
    }
  }
}

TEST_F(RenderCore, PlayOnceAndStoppingReversePlayEndInSilence) {
  const std::vector<int16_t> values = ramp(1000);
  struct Row {
    bool reverse;
    uint32_t flags;
  } rows[] = {{false, 0x100}, {true, kPlayReverseStops}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.reverse ? "reverse" : "forward");
    ProjektInfo* p = RamWaveProject(dir.path().c_str(), "once.wav", values, 2);
    ASSERT_NE(p, nullptr);
    if (row.reverse) p->pi_PlayMode |= kPiPlayModeReverse;
    p->pi_RangeInfo.ri_Left = 100;
    p->pi_RangeInfo.ri_Right = 400;
    p->pi_PlayMode |= row.flags;
    PlaybackEndReached = 0;
    PlayUnit u;
    UnitBuffers b;
    SetupUnit(u, b, p, kSampleKind16, 256);
    ASSERT_EQ(SyncUnitRegion(&u, nullptr), 1);
    u.readPosition = row.reverse ? u.loopEnd : u.loopStart;
    const std::vector<double> out = render(u, 3);
    for (int j = 0; j < 768; ++j) {
      const int64_t position = row.reverse ? 399 - j : 100 + j;
      const double left = j < 300 ? 1000.0 + position : 0.0;
      ASSERT_EQ(out[2 * j], left) << "frame " << j;
    }
    EXPECT_EQ(u.endState, 1);
    EXPECT_EQ(PlaybackEndReached.load(), row.reverse ? 0 : 1);
    DeleteProjekt(p);
  }
}

TEST_F(RenderCore, MonoFoldWorksOnEverySampleKind) {
  const std::vector<int16_t> values = ramp(600);
  for (int kind : kKinds) {
    SCOPED_TRACE(kind);
    ProjektInfo* p = RamWaveProject(dir.path().c_str(), "fold.wav", values, 2);
    ASSERT_NE(p, nullptr);
    p->pi_OutputMode |= kPiOutputMonoFold;
    PlayUnit u;
    UnitBuffers b;
    SetupUnit(u, b, p, kind, 256);
    ASSERT_EQ(SyncUnitRegion(&u, nullptr), 1);
    const std::vector<double> out = render(u, 2);
    for (int j = 0; j < 512; ++j) {
      const double expected = ((1000 + j) + (-2000 - 3 * j)) / 2.0;
      ASSERT_NEAR(out[2 * j], expected, 1.0) << "frame " << j;
      ASSERT_EQ(out[2 * j], out[2 * j + 1]) << "frame " << j;
    }
    DeleteProjekt(p);
  }
}

TEST_F(RenderCore, StretchesWithoutSamplesRenderSilenceNotTheOldBuffer) {
  const std::vector<int16_t> values = ramp(600);
  enum Case { kEditLocked, kNoDataChannel, kPastTheEnd };
  for (Case c : {kEditLocked, kNoDataChannel, kPastTheEnd}) {
    SCOPED_TRACE(c);
    ProjektInfo* p = RamWaveProject(dir.path().c_str(), "gone.wav", values, 2);
    ASSERT_NE(p, nullptr);
    PlayUnit u;
    UnitBuffers b;
    SetupUnit(u, b, p, kSampleKind16, 256);
    ASSERT_EQ(SyncUnitRegion(&u, nullptr), 1);
    for (auto& staging : b.staging) std::fill(staging.begin(), staging.end(), 0x55);
    for (auto& ring : b.ring) std::fill(ring.begin(), ring.end(), 0x55);
    int silentFrom = 0;
    if (c == kEditLocked) p->pi_EditLock = 1;
    if (c == kNoDataChannel) Channel(p, 0)->si_Flags |= kSiNoData;
    if (c == kPastTheEnd) {
      // A latency tail reaches past the sample's end.
      u.loopEnd = 1000;
      u.readPosition = 500;
      silentFrom = 100;
    }
    const std::vector<double> out = render(u, 1);
    for (int j = 0; j < 256; ++j) {
      const double expected = j < silentFrom ? 1000.0 + 500 + j : 0.0;
      ASSERT_EQ(out[2 * j], expected) << "frame " << j;
      ASSERT_EQ(out[2 * j + 1], j < silentFrom ? -2000.0 - 3 * (500 + j) : 0.0) << "frame " << j;
    }
    DeleteProjekt(p);
  }
}

TEST_F(RenderCore, SpeedsWithinTheQuantisationOfOnePlayWithoutRateConversion) {
  const std::vector<int16_t> values = ramp(2000);
  struct Row {
    double speed;
    int framesToRender;
  } rows[] = {{1.000005, 256}, {1.00002, 257}, {-1.000005, 256},
              // Faster than the staging buffers hold: the fastest that fits.
              {8.0, (256 * 16 + 1000) / 4}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.speed);
    ProjektInfo* p = RamWaveProject(dir.path().c_str(), "speed.wav", values, 2);
    ASSERT_NE(p, nullptr);
    SetPlaySpeed(row.speed);
    PlayUnit u;
    UnitBuffers b;
    SetupUnit(u, b, p, kSampleKind16, 256);
    ASSERT_EQ(SyncUnitRegion(&u, nullptr), 1);
    ASSERT_EQ(RenderUnitBuffer(&u, 1, -1, 0, 0), 1);
    EXPECT_EQ(u.framesToRender, row.framesToRender);
    DeleteProjekt(p);
  }
}

TEST_F(RenderCore, ChannelSilenceFlagsSilenceOneChannelAndTheSecondWins) {
  const std::vector<int16_t> values = ramp(600);
  struct Row {
    uint32_t mode;
    bool leftSilent, rightSilent;
  } rows[] = {{kPiOutputSilenceFirst, true, false},
              {kPiOutputSilenceSecond, false, true},
              {kPiOutputSilenceFirst | kPiOutputSilenceSecond, false, true}};
  for (const Row& row : rows) {
    ProjektInfo* p = RamWaveProject(dir.path().c_str(), "half.wav", values, 2);
    ASSERT_NE(p, nullptr);
    p->pi_OutputMode |= row.mode;
    PlayUnit u;
    UnitBuffers b;
    SetupUnit(u, b, p, kSampleKind16, 256);
    ASSERT_EQ(SyncUnitRegion(&u, nullptr), 1);
    const std::vector<double> out = render(u, 1);
    EXPECT_EQ(out[20] == 0, row.leftSilent) << row.mode;
    EXPECT_EQ(out[21] == 0, row.rightSilent) << row.mode;
    DeleteProjekt(p);
  }
}

TEST_F(RenderCore, ARegionShorterThanABufferRepeatsAndContinuesWhereThePassEnds) {
  const std::vector<int16_t> values = ramp(600);
  ProjektInfo* p = RamWaveProject(dir.path().c_str(), "short.wav", values, 2);
  ASSERT_NE(p, nullptr);
  p->pi_RangeInfo.ri_Left = 10;
  p->pi_RangeInfo.ri_Right = 60;  // 50 frames
  PlayUnit u;
  UnitBuffers b;
  SetupUnit(u, b, p, kSampleKind16, 256);
  ASSERT_EQ(SyncUnitRegion(&u, nullptr), 1);
  u.readPosition = 40;
  ASSERT_EQ(RenderUnitBuffer(&u, 1, -1, 0, 0), 1);
  // 20 frames to the end, then 236 = 4 passes + 36.
  EXPECT_EQ(u.readPosition, 10 + 236 % 50);
  const auto* ring = reinterpret_cast<const int16_t*>(u.ringBuffers[u.ringIndex]);
  for (int j = 0; j < 256; ++j) {
    const int position = j < 20 ? 40 + j : 10 + (j - 20) % 50;
    ASSERT_EQ(ring[2 * j], 1000 + position) << j;
  }
  DeleteProjekt(p);
}

TEST_F(RenderCore, ReversePlayWrapsFromTheRegionStartToItsEnd) {
  const std::vector<int16_t> values = ramp(600);
  ProjektInfo* p = RamWaveProject(dir.path().c_str(), "back.wav", values, 2);
  ASSERT_NE(p, nullptr);
  p->pi_PlayMode |= kPiPlayModeReverse;
  p->pi_RangeInfo.ri_Left = 10;
  p->pi_RangeInfo.ri_Right = 110;  // 100 frames
  PlayUnit u;
  UnitBuffers b;
  SetupUnit(u, b, p, kSampleKind16, 256);
  ASSERT_EQ(SyncUnitRegion(&u, nullptr), 1);
  u.readPosition = 40;
  ASSERT_EQ(RenderUnitBuffer(&u, 1, -1, 0, 0), 1);
  const auto* ring = reinterpret_cast<const int16_t*>(u.ringBuffers[u.ringIndex]);
  for (int j = 0; j < 256; ++j) {
    // 39 down to 10, then 109 down to 10 twice, then 109 down.
    const int position = j < 30 ? 39 - j : 109 - (j - 30) % 100;
    ASSERT_EQ(ring[2 * j], 1000 + position) << j;
  }
  EXPECT_EQ(u.readPosition, 110 - (256 - 30) % 100);
  DeleteProjekt(p);
}

TEST_F(RenderCore, VirtualProjectsNeedTheArrangementRenderer) {
  NewProjektParams v;
  v.np_Kind = kProjektKindVip;
  v.np_Name = "Song.VIP";
  v.np_Folder = dir.path().c_str();
  ProjektInfo* p = GlobalNewProjekt(&v);
  ASSERT_NE(p, nullptr);
  PlayUnit u;
  UnitBuffers b;
  SetupUnit(u, b, p, kSampleKind16, 256);
  EXPECT_EQ(RenderUnitBuffer(&u, 1, 3, 0, 0), 0);
  bool logged = false;
  for (const auto& e : log.entries()) logged |= e.text.find("RenderVipBuffer") != std::string::npos;
  EXPECT_TRUE(logged);

  static int calls;
  calls = 0;
  engineServices().renderVipBuffer = [](PlayUnit*, int slot, int, int) {
    calls += slot == 3;
    return 1;
  };
  EXPECT_EQ(RenderUnitBuffer(&u, 1, 3, 0, 0), 1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(RenderUnitBuffer(nullptr, 1, 3, 0, 0), 0);
  u.project = nullptr;
  EXPECT_EQ(RenderUnitBuffer(&u, 1, 3, 0, 0), 0);
  DeleteProjekt(p);
}

TEST_F(RenderCore, MasterPeaksOfTwoMonoChannelsComeFromEachChannel) {
  NewProjektParams w;
  w.np_Kind = kProjektKindWave;
  w.np_Tracks = 2;
  w.np_Length = 300;
  w.np_SampleFlags = kStorageRam | kSiMono;
  w.np_Name = "pair.wav";
  w.np_Folder = dir.path().c_str();
  ProjektInfo* p = GlobalNewProjekt(&w);
  ASSERT_NE(p, nullptr);
  for (int c = 0; c < 2; ++c) {
    VPointer* vp = CreateShortPointer(Channel(p, c), 0, kVpWrite, __FILE__, __LINE__, 0);
    for (int i = 0; i < 300; ++i) PutNextSample(vp, c == 0 ? 100 : -7000);
    FreeVPointer(vp, __FILE__, __LINE__);
  }
  static int left, right;
  engineServices().addPeakPosition = [](PlayUnit*, int l, int r, int64_t) {
    left = l;
    right = r;
  };
  PlayUnit u;
  UnitBuffers b;
  SetupUnit(u, b, p, kSampleKind16, 128);
  ASSERT_EQ(SyncUnitRegion(&u, nullptr), 1);
  const std::vector<double> out = render(u, 1);
  EXPECT_EQ(out[0], 100);
  EXPECT_EQ(out[1], -7000);
  EXPECT_EQ(left, 100);
  EXPECT_EQ(right, 7000);
  DeleteProjekt(p);
}

}  // namespace

namespace {

TEST_F(RenderCore, EightTwentyFourAndThirtyTwoBitFilesMatchSoxsSixteenBitsAndStayUntouched) {
  TESTKIT_REQUIRE_TOOL("sox");
  const int savedDither = DitherMode.load();
  DitherMode = kDitherNone;
  const struct {
    const char* name;
    std::vector<std::string> format;
    int bits;
    double tolerance;
  } rows[] = {
      {"u8.wav", {"-b", "8", "-e", "unsigned-integer"}, 8, 0},
      {"s24.wav", {"-b", "24"}, 24, 1},
      {"f32.wav", {"-b", "32", "-e", "floating-point"}, 32, 1},
      {"s32.wav", {"-b", "32", "-e", "signed-integer"}, 32, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto path = dir / row.name;
    std::vector<std::string> make = {"sox", "-n", "-r", "44100", "-c", "2"};
    make.insert(make.end(), row.format.begin(), row.format.end());
    make.push_back(path.string());
    for (const char* a : {"synth", "0.02", "sine", "300", "sine", "700", "vol", "0.7"})
      make.push_back(a);
    testkit::expectTool(make);
    const auto ref16 = dir / (std::string("ref-") + row.name);
    testkit::expectTool(
        {"sox", "-D", path.string(), "-b", "16", "-e", "signed-integer", ref16.string()});
    const std::vector<int16_t> ref = ReadWav16(testkit::readFile(ref16));
    const int64_t frames = static_cast<int64_t>(ref.size()) / 2;
    ASSERT_GT(frames, 600);
    const std::string before = testkit::readFile(path);
    ProjektInfo* p = FileWaveProject(dir.path().c_str(), row.name, frames, 2, row.bits);
    ASSERT_NE(p, nullptr);
    PlayUnit u;
    UnitBuffers b;
    SetupUnit(u, b, p, kSampleKind16, 256);
    ASSERT_EQ(SyncUnitRegion(&u, nullptr), 1);
    const std::vector<double> out = render(u, 2);
    for (int i = 0; i < 1024; ++i) ASSERT_NEAR(out[i], ref[i], row.tolerance) << i;
    DeleteProjekt(p);
    // Played and closed, the file is as it was.
    EXPECT_EQ(testkit::readFile(path), before);
  }
  DitherMode = savedDither;
}

TEST_F(RenderCore, MixBuffersConvertIntoEveryDeviceKind) {
  const int savedFormat = MixFormat.load();
  const int savedDither = DitherMode.load();
  DitherMode = kDitherNone;
  MixFormat = kMixFormatFloat;
  const float mix[8] = {0.5f, -0.25f, 1.5f, -1.5f, 0.0f, 0.125f, -0.5f, 0.75f};
  for (int kind : kKinds) {
    PlayUnit u{};
    std::vector<uint8_t> out(64, 0xEE);
    ConvertMixToDevice(&u, kind, out.data(), mix, 4);
    for (int i = 0; i < 8; ++i) {
      const double clipped = std::clamp(mix[i], -1.0f, kind == kSampleKindFloat ? 1.5f : 1.0f);
      const double expected = kind == kSampleKindFloat ? mix[i] * 32768.0 : clipped * 32768.0;
      EXPECT_NEAR(DeviceSample(out.data(), kind, i), expected, 1.0) << kind << " " << i;
    }
  }
  MixFormat = kMixFormat16;
  const short mix16[4] = {1, -2, 300, -400};
  PlayUnit u{};
  short out16[4] = {};
  ConvertMixToDevice(&u, kSampleKind16, out16, mix16, 2);
  EXPECT_EQ(std::memcmp(out16, mix16, sizeof mix16), 0);
  MixFormat = savedFormat;
  DitherMode = savedDither;
}

}  // namespace

namespace {

TEST_F(RenderCore, RegionChangesAndRestartsTakeEffectAtTheRegionEnd) {
  const std::vector<int16_t> values = ramp(1000);
  const struct {
    const char* name;
    uint32_t flag;
    int64_t newLeft, newRight;  // the range after the first sync
    int64_t secondStretch;      // where the frames after the end come from
    uint32_t flagsAfter;
  } rows[] = {
      {"region change", kPlayRegionChanged, 500, 600, 500, 0},
      {"restart", kPlayRestart, 0, 300, 0, kPlayFromStart},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ProjektInfo* p = RamWaveProject(dir.path().c_str(), "change.wav", values, 2);
    ASSERT_NE(p, nullptr);
    p->pi_RangeInfo.ri_Left = 0;
    p->pi_RangeInfo.ri_Right = 300;
    PlayUnit u;
    UnitBuffers b;
    SetupUnit(u, b, p, kSampleKind16, 64);
    ASSERT_EQ(SyncUnitRegion(&u, nullptr), 1);
    u.readPosition = 280;
    p->pi_RangeInfo.ri_Left = row.newLeft;
    p->pi_RangeInfo.ri_Right = row.newRight;
    u.playFlags |= row.flag;
    const std::vector<double> out = render(u, 1);
    for (int j = 0; j < 64; ++j) {
      const int64_t position = j < 20 ? 280 + j : row.secondStretch + (j - 20);
      ASSERT_EQ(out[2 * j], 1000.0 + position) << j;
    }
    EXPECT_EQ(u.playFlags, row.flagsAfter);
    EXPECT_EQ(u.readPosition, row.secondStretch + 44);
    DeleteProjekt(p);
  }
}

}  // namespace
