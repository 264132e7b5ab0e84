// WAVE files made now by sox and ffmpeg (stereo 16-bit, 24-bit and 32-bit
// integer extensible, float, RF64 with ds64) as the sources of a virtual
// project that is bounced offline and played on the null device, then
// closed: the bounce holds the tools' decoded values, the device plays the
// bounce, and every source file is byte for byte as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "DSP/Dither.h"
#include "NewStyleMixer/model/MixerChannel.h"
#include "engine/DiskCache.h"
#include "engine/EngineServices.h"
#include "engine/OutputConversion.h"
#include "engine/TrackRender.h"
#include "engine/VipRender.h"
#include "project/ObjectSources.h"
#include "record/Bouncing.h"
#include "tests/engine/ObjectRenderFixture.h"
#include "tests/engine/PlaybackFixture.h"

using namespace enginetest;
namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 512;

int Collect(void* user, const float* frames, int count) {
  auto* out = static_cast<std::vector<float>*>(user);
  out->insert(out->end(), frames, frames + 2 * count);
  return 1;
}

struct Source {
  const char* name;
  std::vector<std::string> make;  // "{out}" is replaced
  int rate;
};

std::vector<std::string> Sox(std::vector<std::string> format) {
  std::vector<std::string> a = {"sox", "-n", "-r", "44100", "-c", "2"};
  a.insert(a.end(), format.begin(), format.end());
  for (const char* s : {"{out}", "synth", "0.03", "sine", "300", "sine", "700", "vol", "0.7"})
    a.push_back(s);
  return a;
}

const Source kSources[] = {
    {"s16.wav", Sox({"-b", "16"}), 44100},
    {"s24-ext.wav", Sox({"-b", "24"}), 44100},
    {"s32-ext.wav", Sox({"-b", "32", "-e", "signed-integer"}), 44100},
    {"f32.wav", Sox({"-b", "32", "-e", "floating-point"}), 44100},
    {"rf64.wav",
     {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
      "sine=frequency=500:duration=0.03:sample_rate=48000", "-ac", "2", "-c:a", "pcm_s16le",
      "-rf64", "always", "{out}"},
     48000},
};

std::string Bytes(const fs::path& p) { return testkit::readFile(p); }

// The file's interleaved values as ffmpeg decodes them to 32-bit float
// (full scale 1.0).
std::vector<float> Decoded(const fs::path& file, const fs::path& raw) {
  testkit::expectTool({"ffmpeg", "-v", "error", "-y", "-i", file.string(), "-f", "f32le", "-c:a",
                       "pcm_f32le", raw.string()});
  const std::string b = testkit::readFile(raw);
  std::vector<float> out(b.size() / 4);
  std::memcpy(out.data(), b.data(), out.size() * 4);
  return out;
}

class SourceFilePlayback : public PlaybackTest {
 protected:
  void SetUp() override {
    PlaybackTest::SetUp();
    MainSettings.StudioBuffer = kFrames;
    MainSettings.BufferNumber = 4;
    MixFormat = kMixFormatFloat;
    DitherMode = kDitherNone;
    InstallVipRenderer();
  }
  void TearDown() override {
    Close();
    EndDiskCachePlay(nullptr, 1);
    FreeCacheMemory();
    StopDiskCacheThread();
    diskCacheSettings() = DiskCacheSettings{};
    engineServices() = EngineServices{};
    DitherMode = kDitherTriangular;
    PlaybackTest::TearDown();
  }
  void Close() {
    StopPlayback(0x3);
    CloseAllAudioOutUnits();
    if (arrangement) {
      for (SampleInfo* t : arrangement->tracks) FreeMixerChannel(t);
      FreeMasterSection(arrangement->vip);
    }
    for (PlayUnit& u : PlayUnits) u.project = nullptr;
    SetPlayProject(nullptr);
    arrangement.reset();
    if (source) DeleteProjekt(source);
    source = nullptr;
  }

  std::unique_ptr<objrendertest::TestArrangement> arrangement;
  ProjektInfo* source = nullptr;
};

}  // namespace

TEST_F(SourceFilePlayback, CorpusSourcesBounceToTheToolsValuesPlayAndStayUntouched) {
  for (const char* tool : {"sox", "ffmpeg"}) TESTKIT_REQUIRE_TOOL(tool);
  for (const Source& s : kSources) {
    SCOPED_TRACE(s.name);
    const fs::path file = dir / s.name;
    std::vector<std::string> argv;
    for (const std::string& a : s.make) argv.push_back(a == "{out}" ? file.string() : a);
    testkit::expectTool(argv);
    const std::string before = Bytes(file);
    const auto timeBefore = fs::last_write_time(file);
    const std::vector<float> ref = Decoded(file, dir / "ref.raw");

    source = LoadWaveFileAsProject(file.c_str());
    ASSERT_NE(source, nullptr);
    const int64_t total = source->pi_Length;
    ASSERT_EQ(static_cast<size_t>(2 * total), ref.size());
    arrangement = std::make_unique<objrendertest::TestArrangement>(1, total);
    ProjektInfo* vip = arrangement->vip;
    vip->pi_SampleRate = s.rate;
    vip->pi_Mode = 3;
    vip->pi_RangeInfo.ri_Left = 0;
    vip->pi_RangeInfo.ri_Right = total;
    vip->pi_PlayMode = kPlayReverseStops;  // play once
    arrangement->tracks[0]->si_TrackIndex = 0;
    arrangement->add(0, 0, total, source, Channel(source, 0));

    std::vector<float> bounce;
    ASSERT_EQ(BouncingIntern(vip, 0, total, &Collect, &bounce), 1);
    ASSERT_EQ(bounce.size(), ref.size());
    // One object at unity gain on a track at full fader: the float mix
    // (full scale 1.0) is the file's values as ffmpeg decodes them, bit for
    // bit, and it is not silence.
    int loud = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
      ASSERT_EQ(bounce[i], ref[i]) << "value " << i;
      loud += std::fabs(ref[i]) > 0.05f;
    }
    EXPECT_GT(loud, static_cast<int>(ref.size()) / 2);

    // Played on the null device, it sounds as its bounce.
    std::vector<int16_t> expected(bounce.size());
    int silence = 0;
    ConvertFloatTo16Dithered(expected.data(), bounce.data(), static_cast<int>(bounce.size()), 0,
                             0, &silence, 1);
    capture.samples.clear();
    ASSERT_EQ(PreLoadPlay(vip, 1.0, 1), 1);
    StartPlayback(vip, 0);
    for (int b = 0; b < 20 && PlaybackRunning.load(); ++b) {
      const int64_t at = std::atomic_ref<int64_t>(PlayUnits[0].outputCounter).load();
      plat::NullDeviceClock::step(1);
      RunMainUntil(
          [&] {
            return std::atomic_ref<int64_t>(PlayUnits[0].outputCounter).load() > at ||
                   !PlaybackRunning.load();
          },
          3000);
    }
    ASSERT_TRUE(RunMainUntil([] { return PlaybackRunning.load() == 0; }));
    const std::vector<int16_t> out = capture.snapshot();
    ASSERT_GE(out.size(), expected.size());
    const size_t fade = 2 * static_cast<size_t>(s.rate) * 3 / 1000;
    for (size_t i = fade; i < expected.size(); ++i)
      ASSERT_EQ(out[i], expected[i]) << "frame " << i / 2 << " channel " << i % 2;

    Close();
    EXPECT_EQ(Bytes(file) == before, true);
    EXPECT_EQ(fs::last_write_time(file), timeBefore);
  }
}
