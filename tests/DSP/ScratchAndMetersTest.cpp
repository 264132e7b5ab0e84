#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "DSP/DspServices.h"
#include "DSP/EngineCounters.h"
#include "DSP/FftByLength.h"
#include "DSP/LevelMeters.h"
#include "DSP/ScratchBuffers.h"
#include "DSP/SignalWrappers.h"
#include "core/EngineHooks.h"
#include "core/Memory.h"

namespace {

thread_local int t_kind = 0;
int scriptedKind() { return t_kind; }

class ScratchBuffers : public ::testing::Test {
 protected:
  void SetUp() override { SetAudioThreadKindHook(&scriptedKind); }
  void TearDown() override {
    t_kind = 0;
    SetAudioThreadKindHook(nullptr);
  }
};

TEST_F(ScratchBuffers, CountsOutsideTheRangeAndBadGroupsGiveNothing) {
  float* out[256] = {};
  struct Row {
    int length, group, count, threadSet;
  } rows[] = {{64, 0, 0, 0}, {64, 0, 256, 0}, {64, 4, 1, 0}, {64, -1, 1, 0}, {0, 0, 1, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "count " << row.count << " group " << row.group);
    EXPECT_EQ(GetScratchBuffers(out, row.length, 0, row.group, row.count, row.threadSet), 0);
    EXPECT_EQ(out[0], nullptr);
  }
  EXPECT_EQ(GetScratchBuffers(nullptr, 64, 0, 0, 1, 0), 0);
}

TEST_F(ScratchBuffers, TheSameSlotGivesTheSameBufferAndGrowsOnlyForLongerOnes) {
  float* a[2] = {};
  float* b[2] = {};
  ASSERT_EQ(GetScratchBuffers(a, 128, 0, 2, 2, 3), 1);
  ASSERT_EQ(GetScratchBuffers(b, 64, 0, 2, 2, 3), 1);
  EXPECT_EQ(a[0], b[0]);
  EXPECT_EQ(a[1], b[1]);
  EXPECT_NE(a[0], a[1]);
  EXPECT_EQ(ScratchSlotLength(2, 3, 0), 128) << "a shorter request keeps the buffer";

  const int64_t before = MemTypeBytes(kScratchMemType);
  ASSERT_EQ(GetScratchBuffers(b, 4096, 0, 2, 1, 3), 1);
  EXPECT_EQ(ScratchSlotLength(2, 3, 0), 4096);
  EXPECT_EQ(MemTypeBytes(kScratchMemType), before + (4096 - 128) * 4);

  // With clear, only the requested length is zeroed.
  for (int i = 0; i < 4096; ++i) b[0][i] = 1.0f;
  ASSERT_EQ(GetScratchBuffers(b, 100, 1, 2, 1, 3), 1);
  EXPECT_EQ(b[0][99], 0.0f);
  EXPECT_EQ(b[0][100], 1.0f);
}

TEST_F(ScratchBuffers, AudioThreadsUseTheirSetsAndOtherThreadsBuffersOfTheirOwn) {
  auto borrow = [](int kind) {
    float* out[1] = {};
    std::thread([&] {
      t_kind = kind;
      EXPECT_EQ(GetScratchBuffers(out, 32, 0, 1, 1, -1), 1);
    }).join();
    return out[0];
  };
  float* shared[1];
  ASSERT_EQ(GetScratchBuffers(shared, 32, 0, 1, 1, 0), 1);
  float* asio[1];
  ASSERT_EQ(GetScratchBuffers(asio, 32, 0, 1, 1, 1), 1);
  EXPECT_EQ(borrow(1), shared[0]) << "the playback thread uses set 0";
  EXPECT_EQ(borrow(2), asio[0]) << "the ASIO thread uses set 1";

  float* mine[1];
  ASSERT_EQ(GetScratchBuffers(mine, 32, 0, 1, 1, -1), 1);
  EXPECT_NE(mine[0], shared[0]) << "the main thread does not share the playback thread's set";
  float* again[1];
  ASSERT_EQ(GetScratchBuffers(again, 32, 0, 1, 1, -1), 1);
  EXPECT_EQ(again[0], mine[0]);

  // A worker's own pool goes back to the allocator when the thread ends.
  const int64_t before = MemTypeBytes(kScratchMemType);
  std::thread([] {
    float* out[3];
    EXPECT_EQ(GetScratchBuffers(out, 1000, 0, 0, 3, -1), 1);
  }).join();
  EXPECT_EQ(MemTypeBytes(kScratchMemType), before);
}

// ------------------------------------------------------------------ meters

struct DrawnMeter {
  int calls = 0;
  float dB = 0, hold = 0;
  int clipMode = -1;
};
DrawnMeter g_drawn;

class LevelMeters : public ::testing::Test {
 protected:
  void SetUp() override {
    g_drawn = DrawnMeter{};
    dspServices().drawLevelMeter = [](WindowHandle, const LevelMeterRecord* r, float dB, unsigned,
                                      int clipMode) {
      ++g_drawn.calls;
      g_drawn.dB = dB;
      g_drawn.hold = r->level;
      g_drawn.clipMode = clipMode;
    };
  }
  void TearDown() override {
    dspServices() = DspServices{};
    PlaybackLoad.store(-1.0f);
  }
  int window = 0;
  WindowHandle handle() { return &window; }
};

TEST_F(LevelMeters, SixteenBitPeaksInDb) {
  const std::vector<short> full = {100, -32767, 5};
  float out = 1;
  EXPECT_NEAR(PeakLevelDb16(nullptr, nullptr, full.data(), 3, 0, &out), 0.0f, 1e-4);
  EXPECT_NEAR(out, 0.0f, 1e-4);
  const std::vector<short> negative = {-32768};
  EXPECT_NEAR(PeakLevelDb16(nullptr, nullptr, negative.data(), 1, 0, nullptr), 0.0f, 1e-4);
  const std::vector<short> silence(16, 0);
  EXPECT_EQ(PeakLevelDb16(nullptr, nullptr, silence.data(), 16, 0, nullptr),
            -std::numeric_limits<float>::infinity());
  EXPECT_EQ(RememberedLevel(0), -std::numeric_limits<float>::infinity())
      << "without an output place the second remembered level takes it";
}

TEST_F(LevelMeters, FloatLevelsAreLimitedByTheClipFlag) {
  const float block[] = {0.1f, -2.0f};
  LevelMeterRecord record;
  record.x = 50;
  record.y = 120;
  float out = 0;
  ComputeLevelDb(handle(), &record, block, 2, 0, &out);
  EXPECT_FLOAT_EQ(out, 2.0f);
  EXPECT_EQ(g_drawn.clipMode, 1) << "+2 dB meters clip at 0.01 dB";
  ComputeLevelDb(handle(), &record, block, 2, kLevelClipAt0dB, &out);
  EXPECT_FLOAT_EQ(out, 0.0f);
  EXPECT_EQ(g_drawn.clipMode, 0);
  EXPECT_EQ(g_drawn.calls, 2);
  EXPECT_FLOAT_EQ(g_drawn.hold, 2.0f) << "the hold keeps the highest level";
}

TEST_F(LevelMeters, AnInactiveRecordDrawsNothingUnlessAskedToStore) {
  const float block[] = {0.5f};
  LevelMeterRecord record;  // x = 0
  ComputeLevelDb(handle(), &record, block, 1, 0, nullptr);
  EXPECT_EQ(g_drawn.calls, 0);
  EXPECT_EQ(record.level, -100.0f);
  ComputeLevelDb(handle(), &record, block, 1, kLevelStoreOnly | kLevelFirstRemembered, nullptr);
  EXPECT_EQ(g_drawn.calls, 0);
  EXPECT_NEAR(record.level, -6.0206f, 1e-3);
  EXPECT_NEAR(RememberedLevel(1), -6.0206f, 1e-3);
  ShowLevelDb(handle(), &record, 32767.0f, 0);
  EXPECT_NEAR(record.level, -6.0206f, 1e-3) << "ShowLevelDb does nothing for an inactive record";
}

TEST_F(LevelMeters, MultiChannelLevelsMeasureTheFirstTwelveChannels) {
  std::vector<std::vector<float>> channels(16, std::vector<float>(8, 0.0f));
  for (int c = 0; c < 12; ++c) channels[static_cast<size_t>(c)][3] = 100.0f * (c + 1);
  for (int c = 12; c < 16; ++c) channels[static_cast<size_t>(c)][3] = 30000.0f;
  std::vector<const float*> pointers;
  for (auto& ch : channels) pointers.push_back(ch.data());
  std::vector<float> perChannel(14, 99.0f);
  const float dB = MultiChannelLevelDb(nullptr, 8, 0, 1.0f, 16, pointers.data(), perChannel.data());
  const float loudestOfTwelve = 20.0f * std::log10(1200.0f * 3.0518509e-5f);
  EXPECT_NEAR(dB, loudestOfTwelve, 1e-4);
  EXPECT_NEAR(perChannel[13], loudestOfTwelve, 1e-4);
  EXPECT_NEAR(perChannel[1], 20.0f * std::log10(100.0f * 3.0518509e-5f), 1e-4);
  EXPECT_EQ(perChannel[0], 99.0f);

  std::vector<float> quiet(8, 0.0f);
  EXPECT_EQ(MultiChannelLevelDb(quiet.data(), 8, 0, 1.0f, 1, nullptr, nullptr), -140.0f);
  EXPECT_EQ(MultiChannelLevelDb(nullptr, 8, 0, 1.0f, 0, nullptr, nullptr), -100.0f);
  LevelMeterRecord record;
  MultiChannelLevelToRecord(&record, quiet.data(), 8, 0, 1.0f, 1, nullptr);
  EXPECT_EQ(record.level, -100.0f) << "an inactive record";
}

TEST_F(LevelMeters, TheCentreMeterRemembersTwiceTheValue) {
  LevelMeterRecord record;
  record.x = 10;
  float drawn = 0;
  dspServices().drawCentreMeter = [](WindowHandle, const LevelMeterRecord* r, float, unsigned) {
    g_drawn.dB = r->level;
    ++g_drawn.calls;
  };
  DrawCentreMeter(handle(), &record, 7.0f, kLevelStoreOnly | kLevelFirstRemembered);
  EXPECT_EQ(record.level, 14.0f);
  EXPECT_EQ(g_drawn.calls, 0);
  DrawCentreMeter(handle(), &record, 0.0f, kLevelDrawRemembered | kLevelFirstRemembered);
  drawn = g_drawn.dB;
  EXPECT_EQ(drawn, 7.0f);
}

TEST_F(LevelMeters, TheSpectralOutputLevelComesFromTheInverseTransform) {
  constexpr int kBins = 64;
  std::vector<float> block(2 * kBins + 2, 0.0f);
  block[5] = 0.01f;
  std::vector<float> spectrum = block;
  ASSERT_EQ(FftForwardN(spectrum.data(), 2 * kBins), 0);
  LevelMeterRecord record;
  auto expectedDb = [](float peak) { return 20.0f * std::log10(peak * 517.7551f * 3.0518509e-5f); };
  float peak = 0.0f;
  SpectrumOutputLevel(nullptr, &record, spectrum.data(), kBins, &peak, kLevelStoreOnly, nullptr);
  // The Nyquist bin is not copied back; it moves each sample by 1/128 of
  // the impulse at most.
  EXPECT_NEAR(record.level, expectedDb(0.01f), 0.1);
  float held = 0.5f;
  SpectrumOutputLevel(nullptr, &record, spectrum.data(), kBins, &held, kLevelStoreOnly, nullptr);
  EXPECT_NEAR(record.level, expectedDb(0.5f), 1e-3) << "a higher peak state wins";
  EXPECT_EQ(held, 0.0f) << "the peak state is reset";

  // With a noise power far below the threshold, each bin gets the floor.
  std::vector<float> noise(kBins, 1e-6f);
  float lowest = 0.0f;
  block.assign(2 * kBins + 2, 0.0f);
  block[9] = -0.02f;
  spectrum = block;
  ASSERT_EQ(FftForwardN(spectrum.data(), 2 * kBins), 0);
  ProcessedSpectrumLevel(nullptr, &record, spectrum.data(), kBins, &lowest, noise.data(), 1.0f,
                         0.5f, 1.0f, kLevelStoreOnly);
  EXPECT_NEAR(record.level, expectedDb(0.01f), 0.1);
}

TEST_F(LevelMeters, RefreshCountersFireAfterTheirLimit) {
  RefreshCounter counter;
  counter.limit = 2048;
  int fired = 0, counted = 0;
  EXPECT_EQ(RefreshByCount(&counter, &fired, &counted), 0);
  EXPECT_EQ(RefreshByCount(&counter, &fired, &counted), 0) << "one count per cycle";
  EXPECT_EQ(counter.accumulated, 1024);
  for (int cycle = 0; cycle < 2; ++cycle) {
    counted = 0;
    RefreshByCount(&counter, &fired, &counted);
  }
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(counter.accumulated, 0);

  struct Row {
    float load, x, factor;
  } rows[] = {{-1, 1, 8}, {84, 1, 8}, {85, 1, 16}, {95, 4, 2}, {96, 1, 30000}};
  for (const Row& row : rows) {
    PlaybackLoad.store(row.load);
    RefreshCounter c;
    c.limit = 1;
    int f = 0, k = 0;
    RefreshByLoad(&c, &f, &k, row.x);
    EXPECT_EQ(c.factor, row.factor) << "load " << row.load;
    EXPECT_EQ(f, c.accumulated == 0 ? 1 : 0);
  }
  RefreshCounter c;
  c.limit = 100;
  int k = 0;
  PlaybackLoad.store(10);
  EXPECT_EQ(RefreshByLoad(&c, nullptr, &k, 1), 0) << "no fired flag, no 1";
  EXPECT_EQ(c.accumulated, 0) << "1024 > 800 fired";
}

}  // namespace
