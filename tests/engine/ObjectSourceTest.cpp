#include "engine/ObjectSource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "DSP/Dither.h"
#include "core/SystemBase.h"
#include "engine/ObjectRender.h"
#include "tests/engine/ObjectRenderFixture.h"
#include "tests/engine/PlayUnitFixture.h"
#include "tests/kit/TestKit.h"

using namespace enginetest;
using objrendertest::TestArrangement;

namespace {

class ObjectSource : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    MixFormat = kMixFormatFloat;
  }
  void TearDown() override {
    MixFormat = kMixFormatFloat;
    FreeSystemBase();
  }
  testkit::TempDir dir;
};

// The 32-bit signed samples sox gives for a file.
std::vector<int32_t> soxInt32(const std::filesystem::path& file, const std::filesystem::path& raw) {
  testkit::expectTool(
      {"sox", "-D", file.string(), "-t", "raw", "-b", "32", "-e", "signed-integer", raw.string()});
  const std::string bytes = testkit::readFile(raw);
  std::vector<int32_t> out(bytes.size() / 4);
  std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

}  // namespace

TEST_F(ObjectSource, DiskSourcesOfEveryWidthReadAsSoxReadsThem) {
  TESTKIT_REQUIRE_TOOL("sox");
  for (int bits : {8, 16, 24}) {
    SCOPED_TRACE(bits);
    const std::string name = "w" + std::to_string(bits) + ".wav";
    const auto path = dir / name;
    testkit::expectTool({"sox", "-n", "-r", "44100", "-b", std::to_string(bits), "-c", "2",
                         path.string(), "synth", "0.02", "sine", "300", "sine", "700", "vol",
                         "0.7"});
    const std::vector<int32_t> ref = soxInt32(path, dir / (name + ".raw"));
    const int64_t frames = static_cast<int64_t>(ref.size()) / 2;
    ASSERT_GT(frames, 500);
    ProjektInfo* p = FileWaveProject(dir.path().c_str(), name.c_str(), frames, 2, bits);
    ASSERT_NE(p, nullptr);
    TestArrangement a(1);
    PlayListEntry* o = a.add(0, 0, frames, p, Channel(p, 0));
    ObjectRenderContext context;
    context.project = a.vip;
    for (int format : {kMixFormatFloat, kMixFormat16}) {
      MixFormat = format;
      std::vector<float> f(2 * 400 + 8, 99.0f);
      std::vector<int16_t> s(2 * 400 + 8, 99);
      void* dst = format == kMixFormatFloat ? static_cast<void*>(f.data()) : s.data();
      // 400 frames from frame 100, at value 4 of the destination.
      ASSERT_EQ(
          ReadObjectSource(nullptr, &context, o, a.tracks[0], 800, Channel(p, 0), dst, 200, 4, 0),
          1);
      for (int i = 0; i < 800; ++i) {
        const int32_t want = ref[200 + i];
        if (format == kMixFormatFloat)
          ASSERT_NEAR(f[4 + i], want / 2147483648.0, 1.0 / (1 << 23)) << i;
        else
          ASSERT_NEAR(s[4 + i], want / 65536.0, 1.0) << i;
      }
      EXPECT_EQ(format == kMixFormatFloat ? f[3] : s[3], 99);  // untouched before the piece
    }
    MixFormat = kMixFormatFloat;
    DeleteProjekt(p);
  }
}

TEST_F(ObjectSource, OutOfRangeValuesAreSilenceAndMissingMemoryIsAFailure) {
  std::vector<int16_t> v(2 * 300);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int16_t>(i + 1);
  ProjektInfo* p = RamWaveProject(dir.path().c_str(), "r.wav", v, 2);
  ASSERT_NE(p, nullptr);
  TestArrangement a(1);
  SampleInfo* src = Channel(p, 0);
  PlayListEntry* o = a.add(0, 0, 300, p, src);
  ObjectRenderContext context;
  context.project = a.vip;
  std::vector<float> out(40, 5.0f);
  // Values -10..10 and 590..610: silence outside [0, 600).
  ASSERT_EQ(ReadObjectSource(nullptr, &context, o, nullptr, 20, src, out.data(), -10, 0, 0), 1);
  EXPECT_EQ(out[9], 0.0f);
  EXPECT_FLOAT_EQ(out[10], 1 / 32768.0f);
  ASSERT_EQ(ReadObjectSource(nullptr, &context, o, nullptr, 20, src, out.data(), 590, 20, 0), 1);
  EXPECT_FLOAT_EQ(out[29], 600 / 32768.0f);
  EXPECT_EQ(out[30], 0.0f);
  // No render project: failure, nothing written.
  ObjectRenderContext none;
  out.assign(40, 5.0f);
  EXPECT_EQ(ReadObjectSource(nullptr, &none, o, nullptr, 20, src, out.data(), 0, 0, 0), 0);
  EXPECT_EQ(out[0], 5.0f);
  // A sample that claims more values than its blocks hold: the read fails,
  // and so does the object render.
  const int64_t size = src->si_Size;
  src->si_Size = size + 100000;
  o->ple_EndZeit = o->ple_SourceEnd = 50000;
  EXPECT_EQ(ReadObjectSource(nullptr, &context, o, nullptr, 20, src, out.data(), size + 100, 0, 0),
            0);
  std::vector<float> scratch(2 * 256), track(2 * 256);
  EXPECT_EQ(RenderTrackObjects(nullptr, &context, a.tracks[0], scratch.data(), track.data(), 1000,
                               256, 0, 0, nullptr),
            0);
  src->si_Size = size;
  DeleteProjekt(p);
}

TEST_F(ObjectSource, AReversedPieceThatWouldPassTheSourceEndIsReadForwards) {
  std::vector<int16_t> v(2 * 100);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int16_t>(i / 2);
  ProjektInfo* p = RamWaveProject(dir.path().c_str(), "r.wav", v, 2);
  ASSERT_NE(p, nullptr);
  TestArrangement a(1);
  SampleInfo* src = Channel(p, 0);
  PlayListEntry* o = a.add(0, 0, 100, p, src);
  o->ple_Options |= kPleOptionReverse;
  ObjectRenderContext context;
  context.project = a.vip;
  std::vector<float> out(20);
  // Frames 0..9 mirrored: frames 99..90.
  ASSERT_EQ(ReadObjectSource(nullptr, &context, o, nullptr, 20, src, out.data(), 0, 0, 0), 1);
  EXPECT_FLOAT_EQ(out[0] * 32768, 99);
  EXPECT_FLOAT_EQ(out[18] * 32768, 90);
  // A reverse end of 5 frames: frames 0..9 would leave the source, so forwards.
  o->ple_ReverseEnd = 5;
  ASSERT_EQ(ReadObjectSource(nullptr, &context, o, nullptr, 20, src, out.data(), 0, 0, 0), 1);
  EXPECT_FLOAT_EQ(out[0] * 32768, 0);
  EXPECT_FLOAT_EQ(out[18] * 32768, 9);
  DeleteProjekt(p);
}

namespace {

int gCacheServes = 0;
int64_t gCachePosition = -1;
int CacheRead(ProjektInfo*, SampleInfo*, SampleInfo*, PlayListEntry*, int64_t frame, int samples,
              void* dst, int force16) {
  gCachePosition = frame;
  if (!gCacheServes) return 0;
  for (int i = 0; i < samples; ++i) static_cast<float*>(dst)[i] = force16 ? 0 : 0.125f;
  return 1;
}

int gSynthResult = 0;
int64_t gSynthFrame = -1;
int SynthBlock(ProjektInfo*, SampleInfo*, PlayListEntry*, void* dst, int samples, int64_t frame,
               int rate, double) {
  gSynthFrame = frame;
  EXPECT_EQ(rate, 44100);
  for (int i = 0; i < samples; ++i) {
    if (gSynthResult == 1)
      static_cast<float*>(dst)[i] = 0.25f;
    else
      static_cast<short*>(dst)[i] = static_cast<short>(1000 * i);
  }
  return gSynthResult;
}

}  // namespace

TEST_F(ObjectSource, DiskSamplesComeFromTheCacheWhenItServesThemAndSynthsFromTheirInstrument) {
  TESTKIT_REQUIRE_TOOL("sox");
  const auto path = dir / "c.wav";
  testkit::expectTool({"sox", "-n", "-r", "44100", "-b", "16", "-c", "2", path.string(), "synth",
                       "0.01", "sine", "300", "vol", "0.5"});
  ProjektInfo* p = FileWaveProject(dir.path().c_str(), "c.wav", 441, 2, 16);
  ASSERT_NE(p, nullptr);
  TestArrangement a(1);
  SampleInfo* src = Channel(p, 0);
  PlayListEntry* o = a.add(0, 0, 441, p, src);
  ObjectRenderContext context;
  context.project = a.vip;
  std::vector<float> fromFile(64), out(64);
  ASSERT_EQ(ReadObjectSource(nullptr, &context, o, nullptr, 64, src, fromFile.data(), 100, 0, 0),
            1);

  static const ObjectSourceServices services{&CacheRead, &SynthBlock};
  SetObjectSourceServices(&services);
  gCacheServes = 0;
  ASSERT_EQ(ReadObjectSource(nullptr, &context, o, nullptr, 64, src, out.data(), 100, 0, 0), 1);
  EXPECT_EQ(gCachePosition, 50);  // frames of the stereo source
  EXPECT_EQ(out, fromFile) << "a miss reads the file";
  gCacheServes = 1;
  ASSERT_EQ(ReadObjectSource(nullptr, &context, o, nullptr, 64, src, out.data(), 100, 0, 0), 1);
  for (float v : out) ASSERT_EQ(v, 0.125f);

  // A synth sample: the instrument's 16-bit output is widened, float output
  // kept; its failure fails the read.
  src->si_Flags |= 0x8000;
  gSynthResult = 0;
  ASSERT_EQ(ReadObjectSource(nullptr, &context, o, nullptr, 8, src, out.data(), 40, 0, 0), 1);
  EXPECT_EQ(gSynthFrame, 20);
  for (int i = 0; i < 8; ++i) ASSERT_FLOAT_EQ(out[i], 1000 * i / 32768.0f);
  gSynthResult = 1;
  ASSERT_EQ(ReadObjectSource(nullptr, &context, o, nullptr, 8, src, out.data(), 40, 0, 0), 1);
  EXPECT_EQ(out[7], 0.25f);
  gSynthResult = -1;
  EXPECT_EQ(ReadObjectSource(nullptr, &context, o, nullptr, 8, src, out.data(), 40, 0, 0), 0);
  src->si_Flags &= ~0x8000u;
  SetObjectSourceServices(nullptr);
  DeleteProjekt(p);
}
