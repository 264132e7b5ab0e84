#include "engine/MtcSync.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "engine/PlayUnit.h"

namespace {

uint32_t gNow = 0;
std::vector<std::pair<uint32_t, uint32_t>> gSent;    // time, message
std::vector<std::pair<uint32_t, uint32_t>> gPosted;  // time, message

class MtcSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gNow = 100000;
    gSent.clear();
    gPosted.clear();
    syncHooks() = SyncHooks{};
    syncHooks().now = [] { return gNow; };
    syncHooks().sendShort = [](uint32_t m, int) { gSent.emplace_back(gNow, m); };
    syncHooks().post = [](uint32_t m, uintptr_t, intptr_t) { gPosted.emplace_back(gNow, m); };
    SyncStateWord.store(0);
    SyncRunFlags.store(0);
    MainSettings.Flags5 = 0;
    MainSettings.SyncStopDetectionTime = 400;
  }
  void TearDown() override {
    syncHooks() = SyncHooks{};
    SyncStateWord.store(0);
  }
  static int posted(uint32_t message) {
    int n = 0;
    for (auto& p : gPosted) n += p.second == message;
    return n;
  }
  // Sends one full MTC frame (8 quarter frames, 8.33 ms apart at 30 fps).
  static void sendFrame(SmpteTime t, int type) {
    const int code = type == 5 ? 0 : type == 4 ? 2 : type == 3 ? 4 : 6;
    const int data[8] = {t.frames & 15,           0x10 | (t.frames >> 4),
                         0x20 | (t.seconds & 15), 0x30 | (t.seconds >> 4),
                         0x40 | (t.minutes & 15), 0x50 | (t.minutes >> 4),
                         0x60 | (t.hours & 15),   0x70 | (t.hours >> 4) | code};
    for (int d : data) {
      SyncMidiInMessage(0xF1 | static_cast<uint32_t>(d) << 8, 0);
      gNow += 8;
    }
  }
};

TEST(SmpteTime, DropFrameSkipsTwoFramesExceptEveryTenthMinute) {
  struct Row {
    SmpteTime from;
    int frames;
    SmpteTime to;
  };
  const Row rows[] = {
      {{0, 0, 59, 29}, 1, {0, 1, 0, 2}}, {{0, 9, 59, 29}, 1, {0, 10, 0, 0}},
      {{0, 0, 59, 28}, 2, {0, 1, 0, 2}}, {{0, 9, 59, 28}, 2, {0, 10, 0, 0}},
      {{0, 1, 0, 2}, 2, {0, 1, 0, 4}},   {{23, 59, 59, 29}, 1, {0, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    SmpteTime t = r.from;
    AdvanceSmpteTime(t, r.frames, 3);
    EXPECT_EQ(t, r.to) << r.from.minutes << ":" << r.from.seconds << ":" << r.from.frames;
  }
  // Drop-frame labels count real frames: one frame apart across the skip.
  EXPECT_NEAR(SmpteTimeToMs({0, 1, 0, 2}, 3) - SmpteTimeToMs({0, 0, 59, 29}, 3), 1000.0 / 30, 1e-6);
  EXPECT_EQ(MsToSmpteTime(SmpteTimeToMs({1, 23, 45, 12}, 3), 3), (SmpteTime{1, 23, 45, 12}));
  EXPECT_EQ(MsToSmpteTime(SmpteTimeToMs({0, 1, 0, 2}, 3), 3), (SmpteTime{0, 1, 0, 2}));
}

TEST_F(MtcSyncTest, DropFrameOutputCountsAcrossTheMinute) {
  const double start = SmpteTimeToMs({0, 0, 59, 20}, 3);
  SetupSync(nullptr, kSyncMtcOut, 44100, 120.0, 3, start, -1.0, 0.0);
  StartSyncOutputs();
  std::vector<SmpteTime> frames;
  SmpteTime last = SyncOutputTime();
  for (int ms = 0; ms < 600; ++ms) {
    ++gNow;
    SyncTimerCallback();
    if (!(SyncOutputTime() == last)) {
      last = SyncOutputTime();
      frames.push_back(last);
    }
  }
  const std::vector<SmpteTime> expected = {{0, 0, 59, 22}, {0, 0, 59, 24}, {0, 0, 59, 26},
                                           {0, 0, 59, 28}, {0, 1, 0, 2},   {0, 1, 0, 4}};
  ASSERT_GE(frames.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(frames[i], expected[i]) << i;
  // Every quarter frame went out, in piece order, with the drop-frame rate code.
  ASSERT_GE(gSent.size(), 40u);
  for (size_t i = 0; i < 40; ++i) EXPECT_EQ((gSent[i].second >> 12) & 0xF, i % 8) << i;
  EXPECT_EQ((gSent[7].second >> 8) & 0x06, 4u);
}

TEST_F(MtcSyncTest, MidiClockAt120BpmTicksEvery20833Microseconds) {
  SetupSync(nullptr, kSyncClockOut, 44100, 120.0, 4, 0.0, -1.0, 0.0);
  StartSyncOutputs();
  for (int ms = 0; ms < 10000; ++ms) {
    ++gNow;
    SyncTimerCallback();
  }
  ASSERT_GT(gSent.size(), 2u);
  for (auto& s : gSent) ASSERT_EQ(s.second, 0xF8u);
  const double average =
      static_cast<double>(gSent.back().first - gSent.front().first) / (gSent.size() - 1);
  EXPECT_NEAR(average, 20.8333, 0.05);
  EXPECT_EQ(gSent.size(), 481u);  // one at the start, then 480 in 10 s
  EXPECT_NEAR(SyncClockIntervalMs(), 60000.0 / 2880.0, 1e-9);
}

TEST_F(MtcSyncTest, IncomingMtcKeepsIncreasingAcrossMidnight) {
  SetupSync(nullptr, kSyncMtcIn, 44100, 120.0, 2, 0.0, -1.0, SmpteTimeToMs({23, 59, 0, 0}, 2));
  sendFrame({23, 59, 59, 26}, 2);
  const double before = SyncIncomingMs();
  EXPECT_EQ(SyncIncomingPacked(), 23u << 24 | 59u << 16 | 59u << 8 | 28u);
  sendFrame({0, 0, 0, 0}, 2);
  EXPECT_GT(SyncIncomingMs(), before);
  EXPECT_NEAR(SyncIncomingMs() - before, 4 * 1000.0 / 30, 1e-6);
  EXPECT_EQ(posted(kSyncMtcFrameMessage), 2);
}

TEST_F(MtcSyncTest, OutOfOrderQuarterFrameAssemblesNothingUntilPieceZero) {
  SetupSync(nullptr, kSyncMtcIn, 44100, 120.0, 4, 0.0, -1.0, 0.0);
  // Pieces 0 to 3, then a jump to 5: the rest of this frame is dropped.
  for (int d : {0x05, 0x10, 0x21, 0x30, 0x50, 0x60, 0x72}) SyncMidiInMessage(0xF1 | d << 8, 0);
  EXPECT_EQ(posted(kSyncMtcFrameMessage), 0);
  sendFrame({1, 2, 3, 4}, 4);
  EXPECT_EQ(posted(kSyncMtcFrameMessage), 1);
  EXPECT_EQ(SyncIncomingPacked(), 1u << 24 | 2u << 16 | 3u << 8 | 6u);
}

TEST_F(MtcSyncTest, StopIsDetectedAfterTheDetectionTime) {
  for (const bool recording : {false, true}) {
    gPosted.clear();
    SetupSync(nullptr, kSyncMtcIn, 44100, 120.0, 2, 0.0, -1.0, 0.0);
    SyncStateWord.fetch_or(recording ? kSyncRecordChased : kSyncRunning);
    SmpteTime t{0, 0, 10, 0};
    for (int i = 0; i < 20; ++i) {  // 20 frames of a running master
      sendFrame(t, 2);
      AdvanceSmpteTime(t, 2, 2);
      CheckSyncStop(recording);
    }
    EXPECT_EQ(posted(kSyncStopMessage), 0);
    const uint32_t stopped = gNow;
    uint32_t detectedAt = 0;
    for (int ms = 0; ms < 2000 && !detectedAt; ms += 10) {
      gNow += 10;
      CheckSyncStop(recording);
      if (posted(kSyncStopMessage)) detectedAt = gNow;
    }
    const uint32_t limit = recording ? 800 : 400;
    EXPECT_GE(detectedAt - stopped, limit) << recording;
    EXPECT_LE(detectedAt - stopped, limit + 20) << recording;
    EXPECT_FALSE(SyncStateWord.load() & (recording ? kSyncRecordChased : kSyncRunning));
    EXPECT_EQ(SyncSpeedFactor(), 1.0);
  }
}

TEST_F(MtcSyncTest, GainOfZeroTurnsVarispeedOffWithGain100) {
  SetupSync(nullptr, kSyncClockIn, 44100, 120.0, 4, 0.0, 50.0, 0.0);
  EXPECT_TRUE(SyncStateWord.load() & kSyncVarispeed);
  EXPECT_EQ(SyncVarispeedGain(), 50.0);
  SetupSync(nullptr, kSyncClockIn, 44100, 120.0, 4, 0.0, 0.0, 0.0);
  EXPECT_FALSE(SyncStateWord.load() & kSyncVarispeed);
  EXPECT_EQ(SyncVarispeedGain(), 100.0);
}

// Timecode output of a looping arrangement jumps back at the loop end and
// keeps sending quarter frames at an even pace.
TEST_F(MtcSyncTest, MtcOutputFollowsTheLoop) {
  ProjektInfo vip{};
  vip.pi_Kind = kProjektKindVip;
  vip.pi_Length = 441000;
  vip.pi_RangeInfo.ri_Left = 0;
  vip.pi_RangeInfo.ri_Right = 44100;  // one second
  SetupSync(&vip, kSyncMtcOut, 44100, 120.0, 4, 0.0, -1.0, 0.0);
  StartSyncOutputs();
  double highest = 0.0;
  for (int ms = 0; ms < 1500; ++ms) {
    ++gNow;
    SyncTimerCallback();
    highest = std::max(highest, SmpteTimeToMs(SyncOutputTime(), 4));
  }
  EXPECT_LT(highest, 1000.0);
  EXPECT_NEAR(SmpteTimeToMs(SyncOutputTime(), 4), 500.0, 100.0);
  EXPECT_NEAR(static_cast<double>(gSent.size()), 1500.0 / 10.0,
              2.0);  // 100 quarter frames a second
  syncSettings().noLoopedSyncTimecode = 1;
  SetupSync(&vip, kSyncMtcOut, 44100, 120.0, 4, 0.0, -1.0, 0.0);
  StartSyncOutputs();
  for (int ms = 0; ms < 1500; ++ms) {
    ++gNow;
    SyncTimerCallback();
  }
  syncSettings().noLoopedSyncTimecode = 0;
  EXPECT_GT(SmpteTimeToMs(SyncOutputTime(), 4), 1300.0);
  SetupSync(nullptr, 0, 44100, 120.0, 4, 0.0, -1.0, 0.0);
}

int gRecordStarts = 0, gPlayStarts = 0;

// A slave chases: once the incoming time reaches the start offset, the
// prepared recording and playback units start, once.
TEST_F(MtcSyncTest, IncomingMtcStartsPreparedUnitsAtTheStartOffset) {
  gRecordStarts = gPlayStarts = 0;
  syncHooks().startRecordingUnits = [] { return ++gRecordStarts; };
  syncHooks().startPlaybackUnits = [] { return ++gPlayStarts; };
  SetupSync(nullptr, kSyncMtcIn, 44100, 120.0, 2, 200.0, -1.0, 0.0);
  SmpteTime t{0, 0, 0, 0};
  sendFrame(t, 2);  // 66 ms: before the offset
  EXPECT_EQ(gRecordStarts + gPlayStarts, 0);
  for (int i = 0; i < 4; ++i) {
    AdvanceSmpteTime(t, 2, 2);
    sendFrame(t, 2);
  }
  EXPECT_EQ(gRecordStarts, 1);
  EXPECT_EQ(gPlayStarts, 1);
  EXPECT_TRUE(SyncStateWord.load() & kSyncRecordChased);
  EXPECT_TRUE(SyncStateWord.load() & kSyncRunning);
}

TEST_F(MtcSyncTest, ChaseStartAtTheDriverBufferRunsOnlyWhenDue) {
  gPlayStarts = 0;
  syncHooks().startPlaybackUnits = [] { return ++gPlayStarts; };
  ChaseStartPlayback(512);
  EXPECT_EQ(gPlayStarts, 0);
  SyncRunFlags.store(0x100000);
  ChaseStartPlayback(512);
  EXPECT_EQ(gPlayStarts, 1);
  EXPECT_EQ(SyncRunFlags.load() & 0x100000, 0u);
  EXPECT_TRUE(SyncStateWord.load() & kSyncRunning);
}

// Following a MIDI clock master: with a gain below 100 only the
// proportional term acts, from 100 on the integral term adds each time.
TEST_F(MtcSyncTest, VarispeedIntegralTermActsFromGain100) {
  for (const double gain : {50.0, 200.0}) {
    SetupSync(nullptr, kSyncClockIn, 44100, 120.0, 4, -1.0, gain, 0.0);
    SyncMidiInMessage(0xFA, 0);
    for (int i = 0; i < 24; ++i) {  // half a second of clock at 120 BPM
      gNow += 21;
      SyncMidiInMessage(0xF8, 0);
    }
    auto unit = std::make_unique<PlayUnit>();
    unit->clockMaster = 1;
    SyncFollowAudioClock(unit.get(), 0, 21000);  // 476 ms of audio: the master is ahead
    const double first = SyncSpeedFactor();
    SyncFollowAudioClock(unit.get(), 0, 0);
    const double second = SyncSpeedFactor();
    EXPECT_GT(first, 1.0) << gain;
    if (gain < 100.0)
      EXPECT_DOUBLE_EQ(second, first);
    else
      EXPECT_GT(second, first);
  }
}

}  // namespace

namespace {

// A project's MIDI and synchronisation group becomes the system's, without
// the flags whose ports the system does not have.
TEST(ProjectSyncSettings, AppliedGroupDropsFlagsWithoutTheirPorts) {
  const struct {
    int inputs, outputs;
    uint32_t expected;
  } cases[] = {{2, 2, 0x80B}, {0, 2, 0x808}, {2, 0, 0x00B}, {0, 0, 0x008}};
  static int s_inputs, s_outputs;
  const SettingsHooks saved = settingsHooks();
  settingsHooks().midiInCount = [] { return s_inputs; };
  settingsHooks().midiOutCount = [] { return s_outputs; };
  auto project = std::make_unique<ProjektInfo>();
  const uint32_t flags = 0x80B;  // MTC in, clock in, MTC out, and 0x8
  std::memcpy(project->pi_InfoWords + 684, &flags, 4);
  const int32_t port = 3;
  std::memcpy(project->pi_InfoWords + 760, &port, 4);
  const double rate = 29.97;
  std::memcpy(project->pi_InfoWords + 1536, &rate, 8);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.inputs << " in, " << c.outputs << " out");
    s_inputs = c.inputs;
    s_outputs = c.outputs;
    ApplyProjectSyncSettings(project.get(), 1);
    uint8_t info[1560] = {};
    CurrentSyncGroup(info);
    uint32_t got;
    int32_t gotPort;
    double gotRate;
    std::memcpy(&got, info + 684, 4);
    std::memcpy(&gotPort, info + 760, 4);
    std::memcpy(&gotRate, info + 1536, 8);
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(gotPort, 3);
    EXPECT_DOUBLE_EQ(gotRate, 29.97);
    EXPECT_EQ(info[683], 0);  // nothing outside the group
    EXPECT_EQ(info[764], 0);
  }
  settingsHooks() = saved;
}

}  // namespace
