#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "DSP/EngineCounters.h"
#include "DSP/SamplePrimitives.h"

namespace {

struct Clips {
  int32_t left = ClipCounters[0].load(), right = ClipCounters[1].load();
  int32_t addedLeft() const { return ClipCounters[0].load() - left; }
  int32_t addedRight() const { return ClipCounters[1].load() - right; }
};

TEST(LinearResampling, HalfRatioOnAMonoRampGivesTheWorkedValues) {
  const short src[] = {0, 100, 200, 200};
  short dst[6] = {};
  LinearResampleState s;
  s.source = src;
  s.destination = dst;
  ResampleLinear16Mono(&s, 6, 0x8000);
  EXPECT_EQ(std::vector<short>(dst, dst + 6), (std::vector<short>{0, 0, 50, 100, 150, 200}));
  EXPECT_EQ(static_cast<const short*>(s.source), src + 3);
  EXPECT_EQ(s.previousLeft, 200);
}

TEST(LinearResampling, MidpointOfOppositeExtremesIsZeroInEveryIntegerWidth) {
  // Previous -30000, next 30000, at phase 0x8000 (the worked case that a
  // 16-bit difference turns into -32768).
  {
    const short src[] = {30000, 30000};
    short dst[2] = {1, 1};
    LinearResampleState s;
    s.source = src;
    s.destination = dst;
    s.previousLeft = -30000;
    s.phase = 0;
    ResampleLinear16Mono(&s, 1, 0x8000);
    EXPECT_EQ(dst[0], 0);
  }
  {
    const unsigned char src[] = {0x30, 0x75, 0x00};  // 30000
    unsigned char dst[3] = {1, 1, 1};
    LinearResampleState s;
    s.source = src;
    s.destination = dst;
    s.previousLeft = -30000;
    ResampleLinear24Mono(&s, 2, 0x8000);
    EXPECT_EQ(dst[0] | dst[1] << 8 | dst[2] << 16, 0);
  }
  {
    const int32_t src[] = {2147483647};
    int32_t dst[1] = {1};
    LinearResampleState s;
    s.source = src;
    s.destination = dst;
    s.previousLeft = -2147483647 - 1;
    ResampleLinear32Mono(&s, 2, 0x8000);
    // Half of 2^32 - 1, floored; a 32-bit difference would wrap to -1 and
    // leave the output at the lower extreme.
    EXPECT_EQ(dst[0], -1) << "the 32-bit difference needs 33 bits";
  }
}

// The reference: output f at (f + 1) x step past the previous sample.
template <typename T>
std::vector<double> referenceResample(const std::vector<T>& src, int channels, int frames,
                                      int step) {
  std::vector<double> out;
  for (int f = 0; f < frames; ++f) {
    const int64_t pos = int64_t{f + 1} * step;  // from the "previous" frame -1
    const int64_t k = pos >> 16;
    const int64_t frac = pos & 0xFFFF;
    for (int c = 0; c < channels; ++c) {
      const double a = k == 0 ? 0.0 : static_cast<double>(src[(k - 1) * channels + c]);
      const double b = static_cast<double>(src[k * channels + c]);
      out.push_back(a + (b - a) * frac / 65536.0);
    }
  }
  return out;
}

TEST(LinearResampling, BlocksContinueWithoutASeamInEveryFormat) {
  struct Row {
    int code, channels, bytes;
  } rows[] = {{kResampleFormat16, 1, 2},    {kResampleFormat16, 2, 2},   {kResampleFormat24, 1, 3},
              {kResampleFormat24, 2, 3},    {kResampleFormat32, 1, 4},   {kResampleFormat32, 2, 4},
              {kResampleFormatFloat, 1, 4}, {kResampleFormatFloat, 2, 4}};
  for (double ratio : {0.37, 1.0, 1.61}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(testing::Message()
                   << "code " << row.code << ", " << row.channels << " channels, ratio " << ratio);
      constexpr int kFrames = 300, kSource = 600;
      std::vector<int32_t> values(kSource * row.channels);
      for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<int32_t>((i * 7919 % 2001) * 16) - 16000;
      // The source in the row's format.
      std::vector<unsigned char> src(values.size() * row.bytes);
      for (size_t i = 0; i < values.size(); ++i) {
        unsigned char* p = src.data() + i * row.bytes;
        if (row.code == kResampleFormatFloat) {
          const float f = static_cast<float>(values[i]);
          std::memcpy(p, &f, 4);
        } else if (row.bytes == 3) {
          p[0] = static_cast<unsigned char>(values[i]);
          p[1] = static_cast<unsigned char>(values[i] >> 8);
          p[2] = static_cast<unsigned char>(values[i] >> 16);
        } else if (row.bytes == 2) {
          const int16_t s = static_cast<int16_t>(values[i]);
          std::memcpy(p, &s, 2);
        } else {
          std::memcpy(p, &values[i], 4);
        }
      }
      std::vector<unsigned char> dst(kFrames * row.channels * row.bytes);
      ResampleEngineState engine;
      engine.formatCode = row.code;
      int consumed = 0;
      for (int done = 0; done < kFrames;) {
        const int n = std::min(37, kFrames - done);
        consumed += ResampleBlockLinear(&engine, dst.data() + done * row.channels * row.bytes,
                                        src.data() + consumed * row.channels * row.bytes, 2 * n,
                                        ratio, row.channels);
        done += n;
      }
      const int step = static_cast<int>(ratio * 65536.0);
      EXPECT_EQ(consumed, static_cast<int>((int64_t{kFrames} * step) >> 16));
      const std::vector<double> want = referenceResample(values, row.channels, kFrames, step);
      int bad = 0;
      for (size_t i = 0; i < want.size() && bad < 3; ++i) {
        const unsigned char* p = dst.data() + i * row.bytes;
        double got;
        if (row.code == kResampleFormatFloat) {
          float f;
          std::memcpy(&f, p, 4);
          got = f;
        } else if (row.bytes == 3) {
          got = static_cast<int32_t>(p[0] << 8 | p[1] << 16 | p[2] << 24) >> 8;
        } else if (row.bytes == 2) {
          int16_t s;
          std::memcpy(&s, p, 2);
          got = s;
        } else {
          int32_t s;
          std::memcpy(&s, p, 4);
          got = s;
        }
        if (std::fabs(got - want[i]) > 1.0)
          ADD_FAILURE() << "value " << i << ": " << got << " != " << want[i], ++bad;
      }
    }
  }
}

TEST(LinearResampling, TheDispatcherRefusesWhatItCannotConvert) {
  float src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  float dst[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  ResampleEngineState engine;
  engine.formatCode = kResampleFormatFloat;
  EXPECT_EQ(ResampleBlockLinear(&engine, dst, src, 4, 1.0, 3), 0);
  EXPECT_EQ(dst[0], 9.0f) << "3 channels write nothing";
  engine.formatCode = 7;
  EXPECT_EQ(ResampleBlockLinear(&engine, dst, src, 4, 1.0, 2), 4)
      << "an unknown code returns the count";
  EXPECT_EQ(dst[0], 9.0f);
  engine.formatCode = kResampleFormatFloat;
  EXPECT_EQ(ResampleBlockLinear(&engine, nullptr, src, 4, 1.0, 2), 0);
  EXPECT_EQ(ResampleBlockLinear(&engine, dst, src, 0, 1.0, 2), 0);
  EXPECT_EQ(ResampleRecorded16(dst, src, 0, 1.0, 2), 0);
  EXPECT_EQ(dst[0], 9.0f);
}

TEST(LinearResampling, TheRecordingPathKeepsItsOwnStates) {
  ResetRecordedResamplers();
  const short src[] = {10, -10, 20, -20, 30, -30};
  short dst[4] = {};
  EXPECT_EQ(ResampleRecorded16(dst, src, 4, 1.0, 2), 2);
  EXPECT_EQ(std::vector<short>(dst, dst + 4), (std::vector<short>{10, -10, 20, -20}));
  const int32_t wide[] = {5, 6, 7, 8, 9, 10};
  int32_t out[4] = {};
  EXPECT_EQ(ResampleRecorded32Stereo(out, wide, 4, 1.0, 2), 2);
  EXPECT_EQ(out[2], 7);
  ResetRecordedResamplers();
}

TEST(SamplePrimitives, GainRampsClampAndCountAsTheWorkedCases) {
  struct Row {
    const char* name;
    short in;
    int start, end, factor;
    short out;
    int clips;  // added to each counter
  } rows[] = {
      {"unity", 20000, 16384, 16384, 65536, 20000, 0},
      {"double clamps and counts", 20000, 16384, 16384, 131072, 32767, 1},
      {"negative clamps", -20000, 16384, 16384, 131072, -32768, 1},
      {"half", -20000, 8192, 8192, 65536, -10000, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    short v = row.in;
    Clips clips;
    ApplyGainRamp16(&v, 1, row.start, row.end, row.factor);
    EXPECT_EQ(v, row.out);
    EXPECT_EQ(clips.addedLeft(), row.clips);
    EXPECT_EQ(clips.addedRight(), row.clips);
  }
  // A falling ramp clamps without counting.
  short falling[2] = {30000, 30000};
  Clips clips;
  ApplyGainRamp16(falling, 2, 32767, 0, 65536);
  EXPECT_EQ(falling[0], 32767);
  EXPECT_EQ(clips.addedLeft(), 0);
}

TEST(SamplePrimitives, TheGainRampFollowsItsStraightLine) {
  int32_t table[8];
  BuildGainRamp(table, 8, 0, 16384, 65536);  // 0 toward 65536 in 8 steps
  for (int i = 0; i < 8; ++i) EXPECT_EQ(table[i], 8192 * i);
  BuildGainRamp(table, 3, 0, 16384, 65536);
  EXPECT_EQ(table[1], 21845);
  EXPECT_EQ(table[2], 43690);
  int32_t wide[2] = {1 << 20, -(1 << 20)};
  ApplyGainRamp32(wide, 2, 32768, 32768, 65536);  // gain 2.0
  EXPECT_EQ(wide[0], 1 << 21);
  EXPECT_EQ(wide[1], -(1 << 21));
}

TEST(SamplePrimitives, ApplyGainCountsBySideOfTheAddress) {
  alignas(4) short frame[2] = {30000, 30000};
  Clips clips;
  ApplyGain16(frame, 2, 131072);
  EXPECT_EQ(frame[0], 32767);
  EXPECT_EQ(clips.addedLeft(), 1);
  EXPECT_EQ(clips.addedRight(), 1);
}

TEST(SamplePrimitives, PhaseMonoAndInterleavingEdges) {
  short v[3] = {-32768, 5, 32767};
  InvertPhase16(v, 3);
  EXPECT_EQ(std::vector<short>(v, v + 3), (std::vector<short>{-32768, -5, -32767}));
  short lr[4] = {1, 2, -32768, 7};
  InvertPhaseLeft16(lr, 2);
  EXPECT_EQ(std::vector<short>(lr, lr + 4), (std::vector<short>{-1, 2, -32768, 7}));

  short mono[4] = {32767, 32767, -3, 4};
  MixStereoToMono16(mono, 4);
  EXPECT_EQ(std::vector<short>(mono, mono + 4), (std::vector<short>{32766, 32766, 0, 0}));

  const short l[2] = {1, 2}, r[2] = {3, 4};
  short inter[4];
  InterleaveMonoPair16(l, r, inter, 4);
  EXPECT_EQ(std::vector<short>(inter, inter + 4), (std::vector<short>{1, 3, 2, 4}));
  short l2[2], r2[2];
  DeinterleaveStereo16(inter, l2, r2, 4);
  EXPECT_EQ(l2[1], 2);
  EXPECT_EQ(r2[1], 4);
  short untouched[2] = {9, 9};
  MixStereoToMono16(untouched, 0);
  InterleaveMonoPair16(l, r, untouched, -2);
  EXPECT_EQ(untouched[0], 9);
}

TEST(Panning, BalanceAttenuatesOneSideAndTheExtremesFeedOneSide) {
  const short src[2] = {16384, 16384};
  short dst[2] = {};
  PanMixStereo16(src, dst, 2, 16384, 0, 1);
  EXPECT_EQ(dst[0], 8192);
  EXPECT_EQ(dst[1], 16384);
  PanMixStereo16(src, dst, 2, -16384, 1, 1);  // shifted by one first
  EXPECT_EQ(dst[0], 8192);
  EXPECT_EQ(dst[1], 4096);

  const short monoSrc[1] = {1000};
  short st[2] = {-5, -5};
  PanMonoToStereo16(monoSrc, st, 2, 32767, 0, 1);
  EXPECT_EQ(st[0], -5) << "b = 32767 leaves the left side untouched";
  EXPECT_EQ(st[1], 1000);
  st[0] = st[1] = -5;
  PanMonoToStereo16(monoSrc, st, 2, -32768, 0, 0);
  EXPECT_EQ(st[0], 995);
  EXPECT_EQ(st[1], -5);

  float fs[2] = {1.0f, 1.0f};
  PanMixStereoFloat(fs, fs, 2, 16384, 0, 0);
  EXPECT_EQ(fs[0], 0.5f) << "in place only the attenuated side is scaled";
  EXPECT_EQ(fs[1], 1.0f);
  float fm[1] = {0.5f}, fd[2] = {0.25f, 0.25f};
  PanMonoToStereoFloat(fm, fd, 2, 0);
  EXPECT_EQ(fd[0], 0.75f);
  EXPECT_EQ(fd[1], 0.75f);
}

// Every adding 16-bit path saturates into the clip counter of its side
// (the ramped and mono panners wrapped around before).
TEST(Panning, EveryAddingPathSaturatesAndCounts) {
  struct Row {
    const char* name;
    void (*mix)(short* dst);
    short left, right;
    int clipsLeft, clipsRight;
  } rows[] = {
      {"PanMixStereo16",
       [](short* d) {
         const short s[2] = {20000, -20000};
         PanMixStereo16(s, d, 2, 0, 0, 0);
       },
       32767, -32768, 1, 1},
      {"PanRampLeft16",
       [](short* d) {
         const short s[2] = {20000, 20000};
         PanRampLeft16(s, d, 1, 32768, 32768, 0, 0);
       },
       32767, 32767, 1, 1},
      {"PanRampRight16",
       [](short* d) {
         const short s[2] = {20000, 20000};
         PanRampRight16(s, d, 1, 32768, 32768, 0, 0);
       },
       32767, 32767, 1, 1},
      {"PanMonoToStereo16",
       [](short* d) {
         const short s[1] = {20000};
         PanMonoToStereo16(s, d, 2, 0, 0, 0);
       },
       32767, 32767, 1, 1},
      {"PanRampMonoLeft16",
       [](short* d) {
         const short s[1] = {20000};
         PanRampMonoLeft16(s, d, 1, 32768, 32768, 0, 0);
       },
       32767, 32767, 1, 1},
      {"PanRampMonoRight16",
       [](short* d) {
         const short s[1] = {-20000};
         PanRampMonoRight16(s, d, 1, 32768, 32768, 0, 0);
       },
       -7233, -32768, 0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    short dst[2] = {20000,
                    row.right == -32768 ? static_cast<short>(-20000) : static_cast<short>(20000)};
    if (row.clipsLeft == 0) dst[0] = 32767 - 20000;
    Clips clips;
    row.mix(dst);
    EXPECT_EQ(dst[0], row.left);
    EXPECT_EQ(dst[1], row.right);
    EXPECT_EQ(clips.addedLeft(), row.clipsLeft);
    EXPECT_EQ(clips.addedRight(), row.clipsRight);
  }
}

TEST(Panning, RampsRunFromStartToEndGain) {
  const short src[8] = {16384, 100, 16384, 100, 16384, 100, 16384, 100};
  short dst[8] = {};
  PanRampLeft16(src, dst, 4, 0, 32768, 0, 1);
  EXPECT_EQ(dst[0], 0);
  EXPECT_EQ(dst[2], 4096);
  EXPECT_EQ(dst[4], 8192);
  EXPECT_EQ(dst[6], 12288);
  EXPECT_EQ(dst[1], 100) << "the other side at full level";
}

TEST(Peaks, NegativeFullScaleCountsAsPositive) {
  const short a[] = {-32768};
  const short b[] = {-5, 3};
  EXPECT_EQ(PeakAbs16(a, 1), 32767);
  EXPECT_EQ(PeakAbs16(b, 2), 5);
  const float f[] = {0.5f, -0.75f};
  EXPECT_EQ(PeakAbsFloat(f, 2), 0.75f);
  EXPECT_EQ(PeakAbsFloat(f, 0), 0.0f);
}

}  // namespace
