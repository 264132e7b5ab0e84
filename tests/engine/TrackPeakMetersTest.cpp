// Track meters: segment layout and thresholds, clip mark, hold and decay,
// and the meter queues that wait for the play position.
#include "engine/TrackPeakMeters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DSP/Dither.h"
#include "core/ProjectRecords.h"

namespace {

class TrackMeters : public ::testing::Test {
 protected:
  void SetUp() override {
    meterServices() = MeterServices{};
    FlushMeterQueues();
    project.pi_Kind = kProjektKindVip;
    project.pi_Mode = 2;
  }
  void TearDown() override {
    meterServices() = MeterServices{};
    FlushMeterQueues();
  }
  ProjektInfo project{};
};

}  // namespace

TEST_F(TrackMeters, LayoutBuildsFortyEightSegmentsWithTheirThresholdsAndColours) {
  TrackMeter m{};
  MixFormat.store(kMixFormat16);
  LayoutTrackMeter(&project, &m, 100, 20, 480, 8, kMeterVisible);
  ASSERT_EQ(m.segmentCount, 48);
  EXPECT_EQ(m.segments[0].left, 97);
  EXPECT_EQ(m.segments[0].right, 107);
  EXPECT_EQ(m.segments[1].left, 108);
  EXPECT_EQ(m.segments[0].top, 21);
  EXPECT_EQ(m.segments[0].bottom, 27);
  EXPECT_EQ(m.segments[47].threshold, 0xFFFE);
  EXPECT_EQ(m.segments[46].threshold, 65422);
  EXPECT_EQ(m.segments[1].threshold, 10);
  EXPECT_EQ(m.segments[0].threshold, 0);
  for (int i = 1; i < 47; ++i) EXPECT_GT(m.segments[i + 1].threshold, m.segments[i].threshold);
  EXPECT_EQ(m.segments[27].lit, 0x00FF00u);
  EXPECT_EQ(m.segments[28].unlit, 0x808080u);
  EXPECT_EQ(m.segments[46].lit, 0x0000FFu);
  EXPECT_EQ(m.segments[47].lit, 0u);
  MixFormat.store(kMixFormatFloat);
  meterServices().displayFlags = [](ProjektInfo*) { return 0x2C0u; };
  LayoutTrackMeter(&project, &m, 100, 20, 480, 8, kMeterVisible);
  EXPECT_EQ(m.segments[46].lit, 0x6400C8u);
  EXPECT_EQ(m.segments[47].left, 97);  // numbered from the right
  meterServices().displayFlags = [](ProjektInfo*) { return 0x40u; };
  TrackMeter untouched{};
  LayoutTrackMeter(&project, &untouched, 0, 0, 480, 8, 0);
  EXPECT_EQ(untouched.segmentCount, 0);
}

TEST_F(TrackMeters, ClipMarkStaysUntilAPeakResetAndLevelsHoldThenDecay) {
  TrackMeter m{};
  LayoutTrackMeter(&project, &m, 0, 0, 480, 8, 0);
  PushMeterPeak(&m, 32767, 1000);
  EXPECT_TRUE(m.flags & kMeterClipped);
  EXPECT_GT(m.peakHold, 0);
  ResetTrackMeter(&m, &project, 0);
  EXPECT_TRUE(m.flags & kMeterClipped);
  EXPECT_EQ(m.level, 0);
  EXPECT_DOUBLE_EQ(m.decay, 0.95);
  ResetTrackMeter(&m, &project, 1);
  EXPECT_FALSE(m.flags & kMeterClipped);
  EXPECT_EQ(m.peakHold, 0);

  TrackMeter a = m, b = m;
  PushMeterPeak(&a, 20000, 1000);
  EXPECT_EQ(DecayMeter(&a, -1, 1050), 20000);  // held for 100 ms
  PushMeterPeak(&b, 20000, 1000);
  EXPECT_NEAR(DecayMeter(&b, -1, 1433), 20000 * std::exp(-1.0), 2.0);
  // Without a new peak the level falls by e every 333 ms, never below the value.
  EXPECT_NEAR(DecayMeter(&b, -1, 1766), 20000 * std::exp(-2.0), 4.0);
  EXPECT_EQ(DecayMeter(&b, 5000, 3000), 5000);
  EXPECT_EQ(ControlSurfaceMeterValue(32767), 4095);
  EXPECT_EQ(ControlSurfaceMeterValue(0x7FFF1), 65520);
}

TEST_F(TrackMeters, QueuedPeaksWaitForThePlayPositionAndTheLastTwoStay) {
  static std::vector<int> seen;
  seen.clear();
  meterServices().mixerLevels = [](ProjektInfo*, int track, int left, int, int) {
    seen.push_back(track * 100000 + left);
  };
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(PushMeterQueueEntry(0, 100 * (i + 1), i % 2, 10 + i, 0));
  EXPECT_EQ(DrainMeterQueues(&project, 5000, 250), 1);
  EXPECT_EQ(seen, (std::vector<int>{10, 100011}));
  EXPECT_EQ(MeterQueueLength(0), 2);
  DrainMeterQueues(&project, 5030, 1000);
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(MeterQueueLength(0), 2);  // taken, but the last two are kept
  DrainMeterQueues(&project, 5060, 2000);
  EXPECT_EQ(seen.size(), 4u);
  ASSERT_TRUE(PushMeterQueueEntry(2, kMeterDueAtOnce, 1, 77, 0));
  EXPECT_EQ(DrainMeterQueues(&project, 5090, 0), 1);
  EXPECT_EQ(seen.back(), 100077);

  // A stereo track takes both values; a mono right-channel track the right one.
  static TrackMeter meters[2][4];
  meters[0][0] = meters[0][1] = meters[1][0] = meters[1][1] = TrackMeter{};
  meterServices().trackMeters = [](ProjektInfo*, int t) { return meters[t]; };
  meterServices().trackIsStereo = [](ProjektInfo*, int t) { return t == 0 ? 1 : 0; };
  meterServices().trackIsRightChannel = [](ProjektInfo*, int) { return 1; };
  SetTrackMeterLevels(&project, 0, 111, 222, 10, 0);
  SetTrackMeterLevels(&project, 1, 111, 222, 10, 0);
  EXPECT_EQ(meters[0][0].level, 111);
  EXPECT_EQ(meters[0][1].level, 222);
  EXPECT_EQ(meters[1][0].level, 222);
  EXPECT_EQ(meters[1][1].level, 222);
}

TEST_F(TrackMeters, InputMetersFollowTheTracksThatShowInput) {
  // Track 0 stereo armed, 1 right-channel mono monitored, 2 eight-bit kind
  // armed, 3 plain mono neither armed nor monitored.
  static TrackMeter meters[4][4];
  static int inputDisplay;
  static uint32_t flags[4];
  static int mixerTrack;
  for (auto& track : meters)
    for (auto& m : track) m = TrackMeter{};
  inputDisplay = 0;
  mixerTrack = -1;
  flags[0] = 0x100;
  flags[1] = 0x10000000;
  flags[2] = 0x100;
  flags[3] = 0;
  project.pi_Mode = 4;
  MeterServices& s = meterServices();
  s.trackMeters = [](ProjektInfo*, int t) { return meters[t]; };
  s.trackFlags = [](ProjektInfo*, int t) { return flags[t]; };
  s.trackIsStereo = [](ProjektInfo*, int t) { return t == 0 ? 1 : 0; };
  s.trackIsRightChannel = [](ProjektInfo*, int t) { return t == 1 ? 1 : 0; };
  s.trackIsEightBitKind = [](ProjektInfo*, int t) { return t == 2 ? 1 : 0; };
  s.trackInputMonitoring = [](ProjektInfo*, int t) { return t == 1 ? 1 : 0; };
  s.inputDisplayOption = [](ProjektInfo*) { return inputDisplay; };
  s.trackInputLevels = [](ProjektInfo*, int t, int* l, int* r) {
    *l = 100 + t;
    *r = t == 2 ? 90 : 200 + t;
  };
  s.currentTrack = [](ProjektInfo*) { return 3; };
  s.mixerInputDisplay = [](ProjektInfo*, int t) {
    mixerTrack = t;
    return 7;
  };

  auto levels = [](int t) {
    return std::vector<int>{meters[t][0].level, meters[t][1].level, meters[t][2].level,
                            meters[t][3].level};
  };
  EXPECT_EQ(UpdateInputMeters(&project, 0), 0);  // the current track shows no input
  EXPECT_EQ(levels(0), (std::vector<int>{100, 200, 100, 200}));
  EXPECT_EQ(levels(1), (std::vector<int>{201, 201, 201, 201}));
  EXPECT_EQ(levels(2), (std::vector<int>{102, 102, 102, 102}));
  EXPECT_EQ(levels(3), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(mixerTrack, -1);

  // Every track counts as armed: the plain mono track shows its left level.
  EXPECT_EQ(UpdateInputMeters(&project, 1), 7);
  EXPECT_EQ(levels(3), (std::vector<int>{103, 103, 103, 103}));
  EXPECT_EQ(mixerTrack, 3);

  // With the input-display option the track flag decides, not monitoring.
  for (auto& track : meters)
    for (auto& m : track) m = TrackMeter{};
  inputDisplay = 1;
  flags[1] = 0;
  flags[3] = 0x10000000;
  EXPECT_EQ(UpdateInputMeters(&project, 0), 7);
  EXPECT_EQ(levels(1), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(levels(3), (std::vector<int>{103, 103, 103, 103}));

  ProjektInfo wave{};
  EXPECT_EQ(UpdateInputMeters(&wave, 1), 0);
  EXPECT_EQ(UpdateInputMeters(nullptr, 1), 0);
}
