#include "DSP/BounceResampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Runs a stereo sine (left) and its negation (right) through the converter
// in blocks and flushes it; the interleaved output.
std::vector<float> convertSine(int from, int to, int frames, double hz, unsigned flags) {
  const int block = 4096;
  const int capacity = static_cast<int>(std::max(double(to) / from, 0.5) * block * 8 + 16);
  EXPECT_EQ(SetUpBounceResampler(from, to, capacity, flags), 1);
  std::vector<float> in(2 * block), out(capacity), all;
  for (int done = 0; done < frames; done += block) {
    const int n = std::min(block, frames - done);
    for (int f = 0; f < n; ++f) {
      const float v = 0.5f * std::sin(2 * M_PI * hz * (done + f) / from);
      in[2 * f] = v;
      in[2 * f + 1] = -v;
    }
    const int bytes = ResampleFloatBlock(in.data(), out.data(), 2 * n, 0);
    all.insert(all.end(), out.begin(), out.begin() + bytes / 4);
  }
  for (int bytes; (bytes = ResampleFloatBlock(nullptr, out.data(), 0, 0)) > 0;)
    all.insert(all.end(), out.begin(), out.begin() + bytes / 4);
  ReleaseBounceResampler();
  return all;
}

TEST(BounceResampler, TheHighestFilterBitChoosesTheLength) {
  struct Row {
    unsigned flags;
    int size;
  } rows[] = {{0, 64},         {0x10000, 32}, {0x20000, 64},   {0x40000, 256},
              {0x80000, 1024}, {0x30000, 64}, {0x90000, 1024}, {0x8, 64}};
  for (const Row& r : rows) EXPECT_EQ(BounceResamplerFilterSize(r.flags), r.size) << r.flags;
}

TEST(BounceResampler, ConvertsTheRateAndKeepsTheSignal) {
  for (unsigned flags : {0x10000u, 0x80000u}) {
    const int frames = 44100;
    const std::vector<float> out = convertSine(44100, 48000, frames, 1000.0, flags);
    // Every input frame comes out once the converter is flushed.
    EXPECT_NEAR(static_cast<double>(out.size() / 2), 48000.0, 2.0) << flags;
    // In the steady middle: the amplitude and the frequency hold, and the
    // channels stay apart (right is the negated left).
    double sum = 0;
    int crossings = 0;
    for (size_t f = 10000; f < 40000; ++f) {
      sum += out[2 * f] * out[2 * f];
      if ((out[2 * f] < 0) != (out[2 * f + 2] < 0)) ++crossings;
      ASSERT_NEAR(out[2 * f + 1], -out[2 * f], 1e-5);
    }
    EXPECT_NEAR(std::sqrt(sum / 30000), 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(crossings, 2 * 1000 * 30000 / 48000.0, 4);
  }
}

TEST(BounceResampler, ShortBlocksConvertAndNothingWorksWithoutSetUp) {
  std::vector<int16_t> in(2 * 1000, 1000), out(4000);
  EXPECT_EQ(ResampleShortBlock(in.data(), out.data(), 2000, 0, 0, 0), 0);
  EXPECT_FALSE(BounceResamplerActive());
  EXPECT_EQ(SetUpBounceResampler(0, 48000, 100, 0), 0);
  ASSERT_EQ(SetUpBounceResampler(48000, 24000, 4000, 0), 1);
  int values = 0, last = 0;
  for (int i = 0; i < 4; ++i)
    values += (last = ResampleShortBlock(in.data(), out.data(), 2000, 0, 0, 0) / 2);
  // Half the rate: about half the 8000 values, less the filter delay.
  EXPECT_GT(values, 3800);
  EXPECT_LE(values, 4000);
  ASSERT_GT(last, 2);
  EXPECT_NEAR(out[last - 2], 1000, 2);  // a constant stays constant
  ReleaseBounceResampler();
  EXPECT_FALSE(BounceResamplerActive());
}

}  // namespace
