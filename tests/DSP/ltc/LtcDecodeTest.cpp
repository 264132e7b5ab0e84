// The time code the generator writes, written to a wave file by the
// program and read back with libltc.
#include <gtest/gtest.h>
#include <ltc.h>

#include <bit>
#include <cstring>
#include <set>
#include <vector>

#include "DSP/TimeCodeGenerator.h"
#include "core/PageCache.h"
#include "core/WaveHeader.h"
#include "tests/DSP/RangeProjects.h"

namespace {

using namespace rangetest;

struct Decoded {
  SMPTETimecode time;
  bool dropFrame;
  int ones;
  ltc_off_t start, end;
};

class TimeCode : public RangeCommandTest {
 protected:
  // LTC of `seconds` from the start time into a 16-bit wave file project,
  // its header written; the file's samples.
  WavData generate(int rateCode, int rate, double seconds, int h, int m, int s, int f) {
    NewProjektParams r;
    r.np_Kind = kProjektKindWave;
    r.np_Length = static_cast<int64_t>(seconds * rate);
    r.np_SampleFlags = kStorageNewFile | kSiMono | kSiWaveFile;
    r.np_SampleRate = rate;
    r.np_Name = "ltc.wav";
    std::strcpy(r.np_SourceName, "ltc.wav");
    const std::string folder = dir.path().string();
    r.np_Folder = folder.c_str();
    ProjektInfo* p = GlobalNewProjekt(&r);
    EXPECT_NE(p, nullptr);
    if (!p) return {};
    EXPECT_TRUE(GenerateTimeCode(p, r.np_Length, rateCode, rate, f, s, m, h));
    WriteAllPagesForProject(p);
    EXPECT_EQ(SaveWaveHeader(channel(p, 0), p, -1), 1);
    WavData w = readWav(dir / "ltc.wav");
    EXPECT_EQ(w.frames(), r.np_Length);
    return w;
  }

  static std::vector<Decoded> decode(const WavData& w, int framesPerSecond) {
    LTCDecoder* d = ltc_decoder_create(w.rate / framesPerSecond, 64);
    std::vector<Decoded> out;
    std::vector<short> block;
    LTCFrameExt frame;
    for (size_t at = 0; at < w.v.size(); at += 1024) {
      block.clear();
      for (size_t i = at; i < std::min(w.v.size(), at + 1024); ++i)
        block.push_back(static_cast<short>(w.v[i]));
      ltc_decoder_write_s16(d, block.data(), block.size(), static_cast<ltc_off_t>(at));
      while (ltc_decoder_read(d, &frame)) {
        Decoded x;
        ltc_frame_to_time(&x.time, &frame.ltc, 0);
        x.dropFrame = frame.ltc.dfbit != 0;
        uint8_t bytes[10];
        std::memcpy(bytes, &frame.ltc, 10);
        x.ones = 0;
        for (uint8_t b : bytes) x.ones += std::popcount(b);
        x.start = frame.off_start;
        x.end = frame.off_end;
        out.push_back(x);
      }
    }
    ltc_decoder_free(d);
    return out;
  }

  static std::string text(const SMPTETimecode& t) {
    char b[32];
    std::snprintf(b, sizeof b, "%02d:%02d:%02d:%02d", t.hours, t.mins, t.secs, t.frame);
    return b;
  }
};

TEST_F(TimeCode, TwentyFiveFramesAtFortyEightKilohertzHaveTheirLengthLevelsAndParity) {
  const WavData w = generate(25, 48000, 2.0, 1, 2, 3, 4);
  std::set<double> levels(w.v.begin(), w.v.end());
  EXPECT_EQ(levels, (std::set<double>{-16384, 16384}));
  // Level changes only on half-bit boundaries of 12 samples (the first run
  // also holds the encoder's one-sample start).
  int run = 1;
  bool first = true;
  for (size_t i = 1; i < w.v.size(); ++i) {
    if (w.v[i] == w.v[i - 1]) {
      ++run;
    } else {
      if (!first) {
        EXPECT_TRUE(run == 12 || run == 24) << i << " " << run;
      }
      first = false;
      run = 1;
    }
  }
  const auto frames = decode(w, 25);
  ASSERT_GE(frames.size(), 48u);
  EXPECT_EQ(text(frames[0].time), "01:02:03:04");
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].ones % 2, 0) << i;
    EXPECT_FALSE(frames[i].dropFrame);
    if (i > 0) {
      EXPECT_NEAR(static_cast<double>(frames[i].end - frames[i - 1].end), 1920.0, 1.0) << i;
    }
  }
}

TEST_F(TimeCode, ARunThroughMidnightDecodesEveryFrameInOrder) {
  const WavData w = generate(25, 48000, 0.5, 23, 59, 59, 20);
  const auto frames = decode(w, 25);
  std::vector<std::string> got;
  for (const auto& f : frames) got.push_back(text(f.time));
  ASSERT_GE(got.size(), 9u);
  const std::vector<std::string> expected = {"23:59:59:20", "23:59:59:21", "23:59:59:22",
                                             "23:59:59:23", "23:59:59:24", "00:00:00:00",
                                             "00:00:00:01", "00:00:00:02", "00:00:00:03"};
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 9), expected);
}

TEST_F(TimeCode, DropFrameCountingSkipsTheFirstTwoFramesOfMostMinutes) {
  struct Row {
    int m, s, f;
    std::vector<std::string> expected;
  } rows[] = {{0, 59, 28, {"00:00:59:28", "00:00:59:29", "00:01:00:02", "00:01:00:03"}},
              {9, 59, 28, {"00:09:59:28", "00:09:59:29", "00:10:00:00", "00:10:00:01"}}};
  for (const Row& row : rows) {
    const WavData w = generate(29, 48000, 0.25, 0, row.m, row.s, row.f);
    const auto frames = decode(w, 30);
    ASSERT_GE(frames.size(), 4u) << row.m;
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(text(frames[i].time), row.expected[i]) << row.m;
      EXPECT_TRUE(frames[i].dropFrame) << row.m;
      EXPECT_EQ(frames[i].ones % 2, 0);
    }
  }
}

TEST_F(TimeCode, TheEncoderAddsParityAndTheSyncWord) {
  LtcEncoder e(1, 48000, 0, 0, 0, 0);
  for (int i = 0; i < 200; ++i) {
    const uint8_t* f = e.frame();
    EXPECT_EQ(f[8], 0xFC);
    EXPECT_EQ(f[9], 0xBF);
    int ones = 0;
    for (int k = 0; k < 10; ++k) ones += std::popcount(f[k]);
    EXPECT_EQ(ones % 2, 0) << i;
    e.AdvanceTimeCode();
    e.BuildFrame();
  }
  EXPECT_EQ(e.seconds(), 8);
  EXPECT_EQ(TimeCodeRateType(24), 0);
  EXPECT_EQ(TimeCodeRateType(28), 4);
  EXPECT_EQ(TimeCodeRateType(31), 3);
}

TEST_F(TimeCode, TwentyNineNineSevenKeepsExactTimeOverALongRun) {
  // Five minutes of 29.97 non-drop at 44.1 kHz straight from the encoder:
  // frame k ends k x 1001 / 30000 seconds after frame 0.
  const int rate = 44100;
  const int64_t samples = int64_t{300} * rate;
  LtcEncoder e(TimeCodeRateType(28), rate, 0, 0, 0, 0);
  std::vector<int8_t> levels(static_cast<size_t>(samples));
  e.Generate(levels.data(), samples);
  LTCDecoder* d = ltc_decoder_create(rate / 30, 64);
  std::vector<short> block;
  LTCFrameExt frame;
  std::vector<std::pair<int64_t, ltc_off_t>> starts;  // frame index, its end
  for (int64_t at = 0; at < samples; at += 4096) {
    block.clear();
    for (int64_t i = at; i < std::min(samples, at + 4096); ++i)
      block.push_back(static_cast<short>(levels[static_cast<size_t>(i)] * 256));
    ltc_decoder_write_s16(d, block.data(), block.size(), static_cast<ltc_off_t>(at));
    while (ltc_decoder_read(d, &frame)) {
      SMPTETimecode t;
      ltc_frame_to_time(&t, &frame.ltc, 0);
      starts.push_back({((t.hours * 60 + t.mins) * 60 + t.secs) * 30 + t.frame, frame.off_end});
    }
  }
  ltc_decoder_free(d);
  const double perFrame = rate * 1001.0 / 30000.0;
  // Every frame is there, in order.
  ASSERT_NEAR(static_cast<double>(starts.size()), samples / perFrame, 2.0);
  for (size_t i = 1; i < starts.size(); ++i)
    ASSERT_EQ(starts[i].first, starts[i - 1].first + 1) << i;
  // No drift: the last frame ends where exact time puts it (a rounded rate
  // is tens of samples off by now).
  const auto& first = starts.front();
  const auto& last = starts.back();
  EXPECT_NEAR(static_cast<double>(last.second - first.second),
              static_cast<double>(last.first - first.first) * perFrame, 4.0);
}

}  // namespace
