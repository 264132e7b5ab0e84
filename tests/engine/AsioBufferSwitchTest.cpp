// The buffer switch on a scripted driver: output units drained into the
// driver's buffers, input captured into record units, lost buffers at the
// interval threshold and by the driver's index, the stop fade, the speed
// exponents, and the monitoring mix of a live track.
#include <cmath>

#include "core/ProjectRecords.h"
#include "AsioTestSupport.h"
#include "engine/AudioThreadKind.h"
#include "engine/EngineServices.h"
#include "engine/PlaySpeed.h"
#include "engine/PlayUnit.h"

using namespace asiotest;

namespace {

class AsioSwitchTest : public AsioHostTest {
 protected:
  void open(plat::DriverSampleType type = plat::DriverSampleType::Float32LSB, double rate = 44100) {
    fakeConfig().type = type;
    fakeConfig().rate = rate;
    ASSERT_EQ(OpenAsioDriver(0, 0, 0), 1);
  }
  float* input(int channel, int half) {
    return static_cast<float*>(g_AsioHost.bufferInfos[g_AsioInputMap[channel]].buffers[half]);
  }
};

TEST_F(AsioSwitchTest, DrainsAStereoFloatUnitAndThenPlaysSilence) {
  TestOutputUnit unit(2, 16);
  std::vector<float> data(2 * 256);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<float>(i) / 1024.0f;
  unit.fill(data);
  units.output = &unit;
  open();
  EXPECT_EQ(unit.read.load(), 0u) << "the silent pre-run at open takes nothing";
  switchAfter(5804);
  const float* left = outputHalf<float>(0, 0);
  const float* right = outputHalf<float>(1, 0);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(left[i], data[2 * i]) << i;
    ASSERT_EQ(right[i], data[2 * i + 1]) << i;
  }
  EXPECT_EQ(unit.read.load(), data.size() * 4);
  EXPECT_EQ(units.wakes.load(), 1) << "the used-up device buffer wakes the playback thread";
  switchAfter(5804);
  const float* next = outputHalf<float>(0, 1);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(next[i], 0.0f);
}

TEST_F(AsioSwitchTest, AMono16BitUnitFeedsBothOutputsOfAnInt32Device) {
  open(plat::DriverSampleType::Int32LSB);
  TestOutputUnit unit(1, 0);
  std::vector<int16_t> data(256);
  for (int i = 0; i < 256; ++i) data[i] = static_cast<int16_t>(i * 100 - 12800);
  unit.fill(data);
  units.output = &unit;
  switchAfter(5804);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(outputHalf<int32_t>(0, 0)[i], data[i] * 65536) << i;
    ASSERT_EQ(outputHalf<int32_t>(1, 0)[i], data[i] * 65536) << i;
  }
  units.playing = false;
  unit.fill(data);
  switchAfter(5804);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(outputHalf<int32_t>(0, 1)[i], 0) << "no live playing";
}

TEST_F(AsioSwitchTest, CapturesInputIntoStereoAndMonoRecordUnits) {
  open();
  units.recording = true;
  for (int channels : {2, 1}) {
    TestRecordUnit unit(channels, 16, 256 * 2 * channels);
    units.record = &unit;
    const int half = lastFake()->index();
    for (int i = 0; i < 256; ++i) {
      input(0, half)[i] = 0.5f;
      input(1, half)[i] = -0.25f;
    }
    switchAfter(5804);
    ASSERT_EQ(unit.written.load(), unit.data.size());
    const auto* v = reinterpret_cast<const int16_t*>(unit.data.data());
    if (channels == 2) {
      EXPECT_EQ(v[0], 16384);
      EXPECT_EQ(v[1], -8192);
      EXPECT_EQ(v[510], 16384);
    } else {
      EXPECT_EQ(v[0], 16384 / 2 - 8192 / 2);
      EXPECT_EQ(v[255], 4096);
    }
  }
}

TEST_F(AsioSwitchTest, ABlockedCallbackIsALostBufferAtTheIntervalThresholdAndMarksTheRecording) {
  open();
  TestRecordUnit record(2, 16, 1 << 22);
  units.record = &record;
  units.recording = true;
  // 256 samples at 44100 Hz: 5804 µs per buffer.
  const struct {
    std::vector<int64_t> intervals;
    int lost;
  } rows[] = {
      {{11507}, 0},
      {{11508}, 1},
      {{5804, 11507, 5804}, 0},
      {{6529, 6529, 6529, 6529, 6529, 6529, 6529, 6529, 6529}, 0},
      {{6530, 6530, 6530, 6530, 6530, 6530, 6530, 6530, 6530}, 1},
  };
  for (auto& r : rows) {
    ResetAsioDropDetector();
    switchAfter(5804);  // the first switch only sets the previous counter
    const int before = g_AsioLostBuffers.load();
    const int markers = units.markers;
    for (int64_t us : r.intervals) switchAfter(us);
    EXPECT_EQ(g_AsioLostBuffers.load() - before, r.lost)
        << r.intervals.size() << "/" << r.intervals[0];
    EXPECT_EQ(units.markers - markers, r.lost);
  }
  ASSERT_FALSE(shell.lostTexts.empty());
  EXPECT_EQ(shell.lostTexts.front(), "Lost ASIO Buffer: 1");
  bool markerPosted = false;
  for (auto& p : shell.posts) markerPosted |= p.message == kMsgRecordMarker && p.lParam == 1;
  EXPECT_TRUE(markerPosted);

  // Without a running recording the interval test does not apply.
  units.recording = false;
  ResetAsioDropDetector();
  switchAfter(5804);
  const int before = g_AsioLostBuffers.load();
  switchAfter(20000);
  EXPECT_EQ(g_AsioLostBuffers.load(), before);
}

// A late switch never waits for the device section a second time: when
// another thread holds it as the lost buffer is to be marked, the marker is
// skipped and counted and the switch returns at once; free again, the next
// lost buffer is marked.
TEST_F(AsioSwitchTest, ALateSwitchSkipsTheMarkerWhileTheDeviceSectionIsTaken) {
  open();
  TestRecordUnit record(2, 16, 1 << 22);
  TestOutputUnit out(2, 16);
  units.output = &out;
  units.record = &record;
  units.recording = true;
  std::atomic<int> step{0};
  std::thread holder;
  out.onLost = [&] {
    TESTKIT_FIXTURE_ON_AUDIO_THREAD();
    holder = std::thread([&] {
      AudioDeviceSection.enter();
      step = 1;
      // Gives up after a while, so that a switch that waits fails the test
      // instead of hanging it.
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (step.load() != 2 && std::chrono::steady_clock::now() < end) std::this_thread::yield();
      AudioDeviceSection.leave();
    });
    while (step.load() != 1) std::this_thread::yield();
  };
  ResetAsioDropDetector();
  switchAfter(5804);
  const int skipped = AsioSkippedLostMarkers();
  const int markers = units.markers;
  switchAfter(11508);
  const bool returnedWhileHeld = step.exchange(2) == 1;
  holder.join();
  EXPECT_TRUE(returnedWhileHeld);
  EXPECT_EQ(AsioSkippedLostMarkers() - skipped, 1);
  EXPECT_EQ(units.markers, markers);
  out.onLost = nullptr;
  switchAfter(11508);
  EXPECT_EQ(units.markers, markers + 1);
  units.output = nullptr;
  units.record = nullptr;
}

TEST_F(AsioSwitchTest, TheDriversBufferIndexRevealsASwitchThatRanPastItsBuffer) {
  fakeConfig().reportsIndex = true;
  open();
  EXPECT_TRUE(g_EngineState.load() & kEngineStateDriverIndex);
  g_AsioLostBuffers = 0;
  switchAfter(50000);  // late, but the driver says it is on time
  EXPECT_EQ(g_AsioLostBuffers.load(), 0);
  units.recording = true;
  fakeConfig().lateIndex = lastFake()->index() ^ 1;
  switchAfter(5804);
  EXPECT_EQ(g_AsioLostBuffers.load(), 1);
  EXPECT_EQ(units.markers, 1) << "the index differed at entry too";
  EXPECT_EQ(shell.lostTexts.back(), "Lost ASIO Buffer: 1");
}

TEST_F(AsioSwitchTest, TheStopFadeCoversSixMillisecondsThenSilence) {
  const struct {
    int rate, size, channels, values;
  } rows[] = {
      {48000, 128, 2, 256}, {48000, 256, 2, 288}, {44100, 256, 1, 256}, {44100, 64, 2, 128}};
  for (auto& r : rows)
    EXPECT_EQ(AsioStopFadeValues(r.rate, r.size, r.channels), r.values) << r.rate << "/" << r.size;

  open(plat::DriverSampleType::Float32LSB, 48000);
  TestOutputUnit unit(2, 16);
  unit.fill(std::vector<float>(2 * 256 * 4, 1.0f));
  units.output = &unit;
  g_AsioStopCountdown = 1;
  g_AsioStopEventSignaled = 0;
  switchAfter(5333);
  const float* left = outputHalf<float>(0, 0);
  const float* right = outputHalf<float>(1, 0);
  EXPECT_FLOAT_EQ(left[0], 1.0f);
  EXPECT_FLOAT_EQ(right[0], 1.0f - 1.0f / 288);
  EXPECT_FLOAT_EQ(left[72], 1.0f - 144.0f / 288);
  EXPECT_GT(right[143], 0.0f);
  for (int i = 144; i < 256; ++i) ASSERT_EQ(left[i] + right[i], 0.0f) << i;
  EXPECT_EQ(unit.read.load(), 288u * 4) << "only the faded values are taken";
  EXPECT_EQ(g_AsioStopCountdown.load(), 0);
  EXPECT_EQ(g_AsioStopEventSignaled.load(), 1);
}

TEST(AsioSpeed, ExponentsFollowTheQuantisedSpeed) {
  const struct {
    double speed;
    int exponent, samples;
  } rows[] = {{1.0, 0, 256},         {1.414, 0, 256},     {1.5, 1, 512}, {4.0, 1, 512},
              {0.3, -2, 64},         {-0.3, -2, 64},      {0.03, -5, 8}, {0.7, -1, 128},
              {0.02, kSpeedStop, 0}, {0.0, kSpeedStop, 0}};
  for (auto& r : rows) {
    double m = 0;
    const int n = AsioSpeedExponent(r.speed, &m);
    EXPECT_EQ(n, r.exponent) << r.speed;
    EXPECT_EQ(AsioTargetSamples(256, n), r.samples) << r.speed;
    if (n != kSpeedStop) {
      EXPECT_DOUBLE_EQ(m, std::ldexp(1.0, n)) << r.speed;
    }
  }
}

// The monitored project of the live tests: one track on input pair 0 to
// output pair 0.
MonitorTrack g_track;
MonitorProject g_project;
// A project record of its own: the switch takes the project's spin lock.
ProjektInfo g_projectRecord{};
ProjektInfo* const kProject = &g_projectRecord;

TEST_F(AsioSwitchTest, AMonitoredTrackReachesTheOutputsThroughTheMatrix) {
  MainSettings.Flags4 =
      static_cast<int32_t>(kFlags4AsioMode | kFlags4EngineMonitoring | kFlags4PresizeMonitoring);
  asioHostHooks().mixerProject = [] { return kProject; };
  g_track = MonitorTrack{};
  g_track.flags = kTrackInputMonitoring;
  g_track.inputPair = 0;
  g_track.output = 0;
  g_project = MonitorProject{};
  g_project.tracks = &g_track;
  g_project.trackCount = 1;
  SetMonitorProjectSource([](ProjektInfo*) { return &g_project; });
  open();
  ASSERT_TRUE(g_EngineRun.load() & kEngineRunMonitoring);
  g_EngineRun.fetch_or(0x4);
  UpdateMonitoringMatrix(kProject, 1);
  int32_t count = 0;
  ASSERT_NE(AsioMonitoringMatrix(&count), nullptr);
  EXPECT_EQ(count, (2 + 2) * 2);
  EXPECT_TRUE(g_project.monitoringFlags & kProjectMonitoringOn);

  const int half = lastFake()->index();
  for (int i = 0; i < 256; ++i) {
    input(0, half)[i] = 0.5f;
    input(1, half)[i] = -0.125f;
  }
  switchAfter(5804);
  EXPECT_TRUE(AsioHaveBusRecords());
  for (int i = 0; i < 256; ++i) {
    ASSERT_FLOAT_EQ(outputHalf<float>(0, half)[i], 0.5f) << i;
    ASSERT_FLOAT_EQ(outputHalf<float>(1, half)[i], -0.125f) << i;
  }
  // A muted track is left out of the matrix.
  g_track.muted = true;
  UpdateTrackMonitoring(kProject, 1);
  switchAfter(5804);
  switchAfter(5804);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(outputHalf<float>(0, half)[i], 0.0f) << i;

  // The switch holds the project with its spin lock and gives it back; a
  // project whose lock is taken for good (being deleted) is left alone.
  static std::atomic<int> described{0};
  SetMonitorProjectSource([](ProjektInfo*) {
    described.fetch_add(1);
    return &g_project;
  });
  switchAfter(5804);
  EXPECT_GT(described.load(), 0);
  EXPECT_EQ(kProject->pi_UseLock, 0);
  kProject->pi_UseLock = 1;
  described = 0;
  switchAfter(5804);
  EXPECT_EQ(described.load(), 0) << "a switch without the project's lock leaves it alone";
  EXPECT_EQ(kProject->pi_UseLock, 1);
  kProject->pi_UseLock = 0;
}

}  // namespace

namespace {

// The main unit's ring of four 512-frame buffers, as the playback thread
// renders it in the live input mode.
class LiveUnits : public TestUnitTable {
 public:
  UnitBufferRecord* mainUnitBufferRecord(int index) override { return &records[index]; }
  int32_t mainUnitBufferFrames() const override { return 512; }
  int32_t mainUnitBufferCount() const override { return 4; }
  void completeAsioPlayBuffer(int index) override {
    TESTKIT_FIXTURE_ON_AUDIO_THREAD();
    completed.push_back(index);
  }
  UnitBufferRecord records[4] = {
      {0, 512, 0, 0}, {512, 1024, 0, 0}, {1024, 1536, 0, 0}, {1536, 2048, 0, 0}};
  std::vector<int> completed;
};

TEST_F(AsioSwitchTest, TheLiveInputModeFollowsTheMainUnitAtThePlaySpeed) {
  LiveUnits live;
  SetAsioUnitTable(&live);
  asioHostHooks().mixerProject = [] { return kProject; };
  engineServices().getLiveInputMode = [](ProjektInfo*, void*, int) { return 1; };
  engineServices().getPlayOrActiveProject = [] { return kProject; };
  g_track = MonitorTrack{};
  g_track.inputPair = 0;
  g_project = MonitorProject{};
  g_project.tracks = &g_track;
  g_project.trackCount = 1;
  g_project.liveInputMode = true;
  SetMonitorProjectSource([](ProjektInfo*) { return &g_project; });
  g_AsioPlayingBuffer = g_AsioPlayingOffset = 0;
  g_AsioScrubPosition = -1;
  g_AsioSpeedExponent = 0;
  open();
  LiveInputSpeed = 1.0;
  switchAfter(5804);
  switchAfter(5804);
  EXPECT_EQ(live.completed, std::vector<int>{0}) << "two 256-frame switches play one buffer";
  EXPECT_EQ(g_AsioScrubPosition.load(), -1) << "normal speed without scrubbing sets none";
  LiveInputSpeed = 2.0;  // exponent 1: two buffers rendered per switch
  switchAfter(5804);
  EXPECT_EQ(g_AsioSpeedExponent.load(), 1);
  EXPECT_EQ(live.completed, (std::vector<int>{0, 1}));
  EXPECT_EQ(g_AsioScrubPosition.load(), 512 + 256 + 2 * 256);
  LiveInputSpeed = 0.01;  // STOP: one more buffer at the old speed, then none
  switchAfter(5804);
  EXPECT_EQ(g_AsioSpeedExponent.load(), kSpeedStop);
  EXPECT_EQ(live.completed, (std::vector<int>{0, 1, 2}));
  switchAfter(5804);
  EXPECT_EQ(live.completed.size(), 3u);
  LiveInputSpeed = 1.0;
  engineServices().getLiveInputMode = nullptr;
  engineServices().getPlayOrActiveProject = nullptr;
  SetAsioUnitTable(&units);
}

}  // namespace
