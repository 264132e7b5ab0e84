// The audio file encoder: a WMA file in ASF that ffmpeg decodes at its
// length, short last frames padded, and bad requests that leave no file.
#include "platform/media/AudioFileEncoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/media/RateConverter.h"
#include "tests/kit/TestKit.h"

namespace {

namespace fs = std::filesystem;

std::vector<int16_t> Tone(int frames, int channels) {
  std::vector<int16_t> v(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      v[static_cast<size_t>(i) * channels + c] =
          static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440.0 * (c + 1) * i / 44100.0));
  return v;
}

std::string Probe(const fs::path& p, const std::string& field) {
  const auto r = testkit::runTool({"ffprobe", "-v", "error", "-select_streams", "a:0",
                                   "-show_entries", "stream=" + field, "-of",
                                   "default=noprint_wrappers=1:nokey=1", p.string()});
  std::string s = r.exitCode == 0 ? r.output : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

TEST(AudioFileEncoder, WritesAnAsfOfWmaThatDecodesToItsLengthInOddBlocks) {
  TESTKIT_REQUIRE_TOOL("ffprobe");
  if (!plat::AudioFileEncoder::hasEncoder("wmav2")) GTEST_SKIP() << "no wmav2 encoder";
  testkit::TempDir dir;
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    const fs::path path = dir / ("tone" + std::to_string(channels) + ".wma");
    plat::AudioFileEncoder e;
    ASSERT_TRUE(e.open(path.string(), "asf", "wmav2", 44100, channels, 96000));
    const std::vector<int16_t> tone = Tone(44100, channels);
    // Blocks that are no multiple of the encoder's frame.
    for (int at = 0; at < 44100; at += 1000) {
      const int n = std::min(1000, 44100 - at);
      ASSERT_TRUE(e.write(tone.data() + static_cast<size_t>(at) * channels, n));
    }
    ASSERT_TRUE(e.finish());
    EXPECT_FALSE(e.isOpen());
    EXPECT_EQ(Probe(path, "codec_name"), "wmav2");
    EXPECT_EQ(Probe(path, "channels"), std::to_string(channels));
    EXPECT_NEAR(std::atof(Probe(path, "duration").c_str()), 1.0, 0.06);
    EXPECT_EQ(testkit::runTool({"ffmpeg", "-v", "error", "-xerror", "-i", path.string(), "-f",
                                "null", "-"})
                  .exitCode,
              0);
  }
}

TEST(AudioFileEncoder, BadRequestsAndAbandonedFilesLeaveNothing) {
  testkit::TempDir dir;
  plat::AudioFileEncoder e;
  EXPECT_FALSE(plat::AudioFileEncoder::hasEncoder("no-such-encoder"));
  EXPECT_FALSE(e.open((dir / "a.wma").string(), "asf", "no-such-encoder", 44100, 2, 128000));
  EXPECT_FALSE(e.open((dir / "b.wma").string(), "asf", "wmav2", 44100, 3, 128000));
  EXPECT_FALSE(e.open((dir / "missing" / "c.wma").string(), "asf", "wmav2", 44100, 2, 128000));
  EXPECT_FALSE(e.write(nullptr, 0));
  EXPECT_FALSE(e.finish());
  if (plat::AudioFileEncoder::hasEncoder("wmav2")) {
    ASSERT_TRUE(e.open((dir / "d.wma").string(), "asf", "wmav2", 44100, 2, 128000));
    const std::vector<int16_t> tone = Tone(4096, 2);
    ASSERT_TRUE(e.write(tone.data(), 4096));
    e.abandon();
    EXPECT_FALSE(e.isOpen());
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(AudioFileEncoder, AFinishAfterAConverterDrainsItOrAbandonsTheFile) {
  if (!plat::AudioFileEncoder::hasEncoder("wmav2")) GTEST_SKIP() << "no wmav2 encoder";
  const struct {
    bool converting, ok, writeWorks;
    bool writes, finished;
  } cases[] = {
      {false, true, true, false, true},   // nothing to drain
      {false, false, true, false, false},  // an earlier failure abandons
      {true, true, true, true, true},     // the drained frames are written
      {true, true, false, true, false},   // a failed write abandons
      {true, false, true, false, false},  // no drain after a failure
  };
  testkit::TempDir dir;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n);
    const fs::path path = dir / ("f" + std::to_string(n++) + ".wma");
    plat::AudioFileEncoder e;
    ASSERT_TRUE(e.open(path.string(), "asf", "wmav2", 44100, 2, 128000));
    const std::vector<int16_t> tone = Tone(2048, 2);
    ASSERT_TRUE(e.write(tone.data(), 2048));
    plat::RateConverter converter;
    std::vector<float> scratch;
    if (c.converting) {
      ASSERT_TRUE(converter.init(48000, 44100, 2, 16));
      std::vector<float> in(2 * 1024, 0.25f);
      scratch.resize(static_cast<size_t>(converter.outputFrames(1024)) * 2);
      ASSERT_GE(converter.convert(in.data(), 1024, scratch.data(),
                                  static_cast<int>(scratch.size() / 2)),
                0);
    }
    int writes = 0, drained = 0;
    const bool finished = e.finishAfter(converter, scratch, 44100, 2, c.ok,
                                        [&](const float* f, int frames) {
                                          ++writes;
                                          drained += frames;
                                          std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2);
                                          for (size_t k = 0; k < pcm.size(); ++k)
                                            pcm[k] = static_cast<int16_t>(f[k] * 32767.0f);
                                          return c.writeWorks && e.write(pcm.data(), frames);
                                        });
    EXPECT_EQ(finished, c.finished);
    EXPECT_EQ(writes, c.writes ? 1 : 0);
    if (c.writes) {
      EXPECT_GT(drained, 0) << "the filter's delay is drained";
    }
    EXPECT_FALSE(converter.isOpen());
    EXPECT_FALSE(e.isOpen());
    EXPECT_EQ(fs::exists(path), c.finished);
  }
}

}  // namespace
