#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AudioEffects/AudioChannelBuffers.h"
#include "core/Memory.h"

namespace {

TEST(ChannelBuffers, CallersBuffersMustCoverTheCommonLength) {
  AudioChannelBuffers set;
  std::vector<uint8_t> a(4096), b(2048), c(8192);
  EXPECT_TRUE(set.SetChannel(0, a.data(), 4096));
  EXPECT_FALSE(set.SetChannel(1, b.data(), 2048));
  EXPECT_TRUE(set.SetChannel(1, c.data(), 8192));
  EXPECT_EQ(set.GetLength(), 4096);
  EXPECT_EQ(set.GetChannelCount(), 2);
  EXPECT_FALSE(set.SetChannel(32, c.data(), 8192));
  EXPECT_FALSE(set.SetChannel(-1, c.data(), 8192));
  EXPECT_EQ(set.GetChannel(1, 8192), nullptr);  // the common length counts
  EXPECT_EQ(set.GetChannel(1, 4096), c.data());
  EXPECT_EQ(set.TakeChannel(0), a.data());
  EXPECT_EQ(set.TakeChannel(0), nullptr);
  EXPECT_EQ(set.TakeChannel(1), c.data());
  EXPECT_EQ(set.GetLength(), 0);
}

TEST(ChannelBuffers, OwnedBufferIsZeroedAndReusedAfterClear) {
  AudioChannelBuffers set;
  const int64_t before = MemTypeBytes(27);
  ASSERT_TRUE(set.SetChannel(0, nullptr, 4096));
  void* owned = set.GetChannel(0, 4096);
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(MemTypeBytes(27), before + 4096);
  std::memset(owned, 0x55, 4096);
  EXPECT_FALSE(set.SetChannel(0, nullptr, 4096));  // the slot is filled
  EXPECT_EQ(set.TakeChannel(0), owned);
  EXPECT_EQ(set.Clear(), 1);
  ASSERT_TRUE(set.SetChannel(0, nullptr, 4096));
  EXPECT_EQ(set.GetChannel(0, 0), owned);
  EXPECT_EQ(MemTypeBytes(27), before + 4096);
  EXPECT_EQ(static_cast<uint8_t*>(owned)[100], 0);
  // An owned buffer must match the length exactly.
  EXPECT_FALSE(set.SetChannel(1, nullptr, 2048));
  set.FreeOwnedBuffers();
  EXPECT_EQ(MemTypeBytes(27), before);
}

TEST(ChannelBuffers, PeakLevelInDecibels) {
  AudioChannelBuffers set;
  EXPECT_DOUBLE_EQ(set.GetPeakDb(true, -1), -100.0);
  std::vector<float> silent(256, 0.0f), half(256, 0.0f);
  half[10] = -0.5f;
  std::vector<int16_t> full(256, 0);
  full[3] = -32768;
  ASSERT_TRUE(set.SetChannel(0, silent.data(), 1024));
  EXPECT_DOUBLE_EQ(set.GetPeakDb(true, 0), -140.0);
  ASSERT_TRUE(set.SetChannel(1, half.data(), 1024));
  EXPECT_NEAR(set.GetPeakDb(true, -1), -6.0206, 1e-3);
  EXPECT_DOUBLE_EQ(set.GetPeakDb(true, 5), -100.0);

  AudioChannelBuffers shorts;
  ASSERT_TRUE(shorts.SetChannel(0, full.data(), 512));
  EXPECT_DOUBLE_EQ(shorts.GetPeakDb(false, -1), 0.0);
}

TEST(ChannelBuffers, CountingByFlagsAndZeroing) {
  AudioChannelBuffers set;
  std::vector<uint8_t> data(3 * 64, 0xFF);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(set.SetChannel(i, data.data() + 64 * i, 64));
    set.SetChannelFlags(i, 0x2 | (i == 2 ? 0x10 : 0));
  }
  EXPECT_EQ(set.CountChannels(0), 3);
  EXPECT_EQ(set.CountChannels(0x2), 1);  // stops at the first match
  EXPECT_EQ(set.CountChannels(0x10), 1);
  EXPECT_EQ(set.CountChannels(0x4), 0);
  EXPECT_TRUE(set.TestChannelFlags(2, 0x12));
  EXPECT_FALSE(set.TestChannelFlags(40, 0));
  EXPECT_EQ(set.SetChannelFlags(40, 1), 40);
  set.ZeroAll(1000);
  for (uint8_t b : data) ASSERT_EQ(b, 0);
  set.SetStatus(-15);
  EXPECT_EQ(set.GetStatus(true), -15);
  EXPECT_EQ(set.GetStatus(false), 0);
}

}  // namespace
