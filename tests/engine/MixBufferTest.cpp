#include "engine/MixBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "DSP/Dither.h"

namespace {

struct FormatScope {
  explicit FormatScope(int format) : saved(MixFormat.load()) { MixFormat = format; }
  ~FormatScope() { MixFormat = saved; }
  int saved;
};

TEST(MixBuffer, FloatCasesFollowTheFlags) {
  FormatScope scope(kMixFormatFloat);
  struct Case {
    const char* name;
    unsigned flags;
    float gain;
    std::vector<float> source;
    std::vector<float> expected;  // destination starts as {1,1,1,1}
  };
  const std::vector<Case> cases = {
      {"stereo add unity", 0, 1.0f, {1, 2, 3, 4}, {2, 3, 4, 5}},
      {"stereo add gain", 0, 0.5f, {2, 4, 6, 8}, {2, 3, 4, 5}},
      {"stereo copy gain", kMixCopy, 2.0f, {1, 2, 3, 4}, {2, 4, 6, 8}},
      {"invert", kMixCopy | kMixInvert, 1.0f, {1, 2, 3, 4}, {-1, -2, -3, -4}},
      {"mono right copy zeroes left", kMixCopy | kMixMonoRight, 1.0f, {5, 6}, {0, 5, 0, 6}},
      {"mono left add", kMixMonoLeft, 1.0f, {5, 6}, {6, 1, 7, 1}},
      {"mono both copy", kMixCopy | kMixMonoBoth, 2.0f, {1, 2}, {2, 2, 4, 4}},
      {"samples with mono flag does nothing", kMixSamples | kMixMonoBoth, 1.0f, {9, 9, 9, 9},
       {1, 1, 1, 1}},
      {"stereo to mono", kMixCopy | kMixStereoToMono, 1.0f, {1, 3, 5, 7}, {2, 6, 1, 1}},
  };
  for (const auto& c : cases) {
    std::vector<float> dst(4, 1.0f);
    std::vector<float> src = c.source;
    src.resize(4, 0.0f);
    const int count = (c.flags & kMixSamples) ? 4 : 2;
    MixBuffer(dst.data(), src.data(), 0, count, 0, c.flags, c.gain);
    EXPECT_EQ(dst, c.expected) << c.name;
  }
}

TEST(MixBuffer, UnityToleranceAndSelfMixing) {
  FormatScope scope(kMixFormatFloat);
  std::vector<float> dst(2, 0.0f);
  const float src[2] = {0.3f, 0.7f};
  // 1.0000005 counts as unity: a plain copy keeps the exact bits.
  MixBuffer(dst.data(), src, 0, 1, 0, kMixCopy, 1.0000005f);
  EXPECT_EQ(dst[0], 0.3f);
  MixBuffer(dst.data(), src, 0, 1, 0, kMixCopy, 1.00001f);
  EXPECT_NE(dst[1], 0.7f);
  EXPECT_FLOAT_EQ(dst[1], 0.7f * 1.00001f);

  std::vector<float> same = {1, 2};
  MixBuffer(same.data(), same.data(), 0, 1, 0, kMixCopy, 3.0f);
  MixBuffer(same.data(), same.data(), 0, 1, 0, 0, 3.0f);
  EXPECT_EQ(same, (std::vector<float>{1, 2}));
}

TEST(MixBuffer, SixteenBitAddsSaturateAndCount) {
  FormatScope scope(kMixFormat16);
  struct Case {
    unsigned flags;
    float gain;
    short a, b, expected;
  };
  const Case cases[] = {
      {0, 1.0f, 20000, 20000, 32767},
      {0, 1.0f, -20000, -20000, -32768},
      {0, 0.5f, 30000, 30000, 32767},
      {kMixMonoBoth, 1.0f, 20000, 20000, 32767},  // the mono path saturates too
      {0, 1.0f, 100, -50, 50},
  };
  for (const auto& c : cases) {
    short dst[4] = {c.a, c.a, c.a, c.a};
    short src[4] = {c.b, c.b, c.b, c.b};
    const uint32_t before = Mix16ClipCount.load();
    MixBuffer(reinterpret_cast<float*>(dst), reinterpret_cast<float*>(src), 0, 1, 0, c.flags,
              c.gain);
    EXPECT_EQ(dst[0], c.expected) << c.a << " + " << c.b << " x " << c.gain;
    const bool clipped = c.expected == 32767 || c.expected == -32768;
    EXPECT_EQ(Mix16ClipCount.load() > before, clipped);
  }
}

TEST(MixBuffer, OffsetsAdvanceUnlessKept) {
  FormatScope scope(kMixFormatFloat);
  std::vector<float> dst(8, 0.0f);
  std::vector<float> src = {1, 2, 3, 4, 5, 6, 7, 8};
  MixBuffer(dst.data(), src.data(), 2, 1, 0, kMixCopy, 1.0f);
  EXPECT_EQ(dst, (std::vector<float>{0, 0, 0, 0, 5, 6, 0, 0}));
  std::fill(dst.begin(), dst.end(), 0.0f);
  MixBuffer(dst.data(), src.data(), 2, 1, 0, kMixCopy | kMixKeepDestination, 1.0f);
  EXPECT_EQ(dst, (std::vector<float>{5, 6, 0, 0, 0, 0, 0, 0}));
  std::fill(dst.begin(), dst.end(), 0.0f);
  MixBuffer(dst.data(), src.data(), 2, 1, 0, kMixCopy | kMixKeepSource, 1.0f);
  EXPECT_EQ(dst, (std::vector<float>{0, 0, 0, 0, 1, 2, 0, 0}));
}

TEST(MixBuffer, SilenceTests) {
  FormatScope scope(kMixFormatFloat);
  const float tiny = std::ldexp(1.0f, -32);
  const float quiet[4] = {0, tiny, -tiny, 0};
  const float loud[4] = {0, 0, std::ldexp(1.0f, -30), 0};
  EXPECT_EQ(IsMixBlockSilent(quiet, 2, 2, 0), 1);
  EXPECT_EQ(IsMixBlockSilent(loud, 2, 2, 0), 0);
  EXPECT_EQ(IsMixBlockSilent(quiet, 1, 4, 0), 0);  // mono never counts as silent
  EXPECT_EQ(IsFloatSilentStrided(loud, 2, 1), 0);  // takes indexes 0 and 2
  EXPECT_EQ(IsFloatSilentStrided(loud, 2, 2), 1);  // takes indexes 0 and 3
  const float belowStep[2] = {std::ldexp(0.99f, -15), -std::ldexp(0.5f, -15)};
  const float oneStep[2] = {0, std::ldexp(1.0f, -15)};
  EXPECT_EQ(IsFloatBelow16BitStep(belowStep, 2, 0), 1);
  EXPECT_EQ(IsFloatBelow16BitStep(oneStep, 2, 0), 0);
}

TEST(FlushDenormals, CleanStartEndsTheScan) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float denormal = std::numeric_limits<float>::denorm_min();
  std::vector<float> clean(12, 0.5f);
  clean[10] = nan;
  EXPECT_EQ(FlushDenormals(clean.data(), 12, 1), 0);
  EXPECT_TRUE(std::isnan(clean[10]));

  std::vector<float> dirty(12, 0.5f);
  dirty[1] = denormal;
  dirty[9] = nan;
  dirty[11] = 0.0f;  // after a dirty start, zeros count too
  EXPECT_EQ(FlushDenormals(dirty.data(), 12, 1), 3);
  EXPECT_EQ(dirty[1], 0.0f);
  EXPECT_EQ(dirty[9], 0.0f);
  EXPECT_EQ(dirty[0], 0.5f);

  // Zeros alone in the probe do not start a full scan.
  std::vector<float> zeros(12, 0.0f);
  zeros[10] = denormal;
  EXPECT_EQ(FlushDenormals(zeros.data(), 12, 1), 0);
}

}  // namespace
