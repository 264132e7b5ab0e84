// The monitoring matrix (input kinds, volume, pan, sends, routing) and the
// live track pass (input kinds, 3 ms fades, scrubbing), and the switch that
// turns monitoring off and closes the driver.
#include <cmath>

#include "core/ProjectRecords.h"
#include "AsioTestSupport.h"

using namespace asiotest;

namespace {

constexpr int32_t I = 2, O = 2;

struct Matrix {
  explicit Matrix(MonitorProject& p) : cols(O + p.instrumentOutputs) {
    m.assign(static_cast<size_t>((I + 2 * p.trackCount + p.instrumentOutputs) * cols), 0.0f);
    EXPECT_EQ(BuildMonitoringMatrix(p, m.data(), p.instrumentOutputs, 1, I, O), 1);
  }
  float at(int row, int col) const { return m[static_cast<size_t>(row * cols + col)]; }
  std::vector<float> m;
  int cols;
};

class MonitoringMatrixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = MainSettings.Flags4;
    MainSettings.Flags4 = 0;  // classic mode
    tracks.assign(3, MonitorTrack{});
    for (auto& t : tracks) {
      t.flags = kTrackInputMonitoring;
      t.inputPair = 0;
      t.output = 0;
    }
    project.tracks = tracks.data();
    project.trackCount = 1;
  }
  void TearDown() override {
    MainSettings.Flags4 = saved;
    FreeMonitoringMatrix();
  }
  int32_t saved = 0;
  std::vector<MonitorTrack> tracks;
  MonitorProject project;
};

TEST_F(MonitoringMatrixTest, InputKindsSetTheGainsFromTheInputPair) {
  const struct {
    int kind;
    float ll, rl, lr, rr;  // input channel -> output channel
  } rows[] = {{0, 1, 0, 0, 1},
              {1, 1, 0, 1, 0},
              {2, 0, 1, 0, 1},
              {8, 0.5f, 0.5f, 0.5f, 0.5f},
              {5, 1, 0, 0, 1}};
  for (auto& r : rows) {
    tracks[0].inputKind = r.kind;
    Matrix m(project);
    EXPECT_FLOAT_EQ(m.at(0, 0), r.ll) << r.kind;
    EXPECT_FLOAT_EQ(m.at(1, 0), r.rl) << r.kind;
    EXPECT_FLOAT_EQ(m.at(0, 1), r.lr) << r.kind;
    EXPECT_FLOAT_EQ(m.at(1, 1), r.rr) << r.kind;
  }
}

TEST_F(MonitoringMatrixTest, VolumePanAndMutingScaleTheTrack) {
  const struct {
    int volume, pan;
    bool muted;
    float left, right;
  } rows[] = {
      {32767, 0, false, 1.0f, 1.0f},      {0, 0, false, 32768.0f / 65535.0f, 32768.0f / 65535.0f},
      {-32768, 0, false, 0.0f, 0.0f},     {32767, 16384, false, 0.5f, 1.0f},
      {32767, -16384, false, 1.0f, 0.5f}, {32767, 0, true, 0.0f, 0.0f}};
  for (auto& r : rows) {
    tracks[0].volume[0] = r.volume;
    tracks[0].pan = r.pan;
    tracks[0].muted = r.muted;
    Matrix m(project);
    EXPECT_FLOAT_EQ(m.at(0, 0), r.left) << r.volume << "/" << r.pan;
    EXPECT_FLOAT_EQ(m.at(1, 1), r.right) << r.volume << "/" << r.pan;
  }
}

TEST_F(MonitoringMatrixTest, SendsReachOnlyLaterTracksAndTheMasterScalesItsPair) {
  project.trackCount = 3;
  tracks[1].flags = 0;  // a send target that monitors nothing itself
  tracks[1].output = 0;
  tracks[2].flags = 0;
  tracks[2].output = 0;
  tracks[2].inputPair = -1;
  const MonitorSend sends[2] = {{1, 0, 0.5f}, {2, 1, 0.5f}};  // the second is disabled
  tracks[0].sends = sends;
  tracks[0].sendCount = 2;
  tracks[0].output = -2;  // heard only through the send
  Matrix m(project);
  EXPECT_FLOAT_EQ(m.at(0, 0), 0.5f);
  EXPECT_FLOAT_EQ(m.at(1, 1), 0.5f);

  const MonitorSend back[1] = {{0, 0, 1.0f}};
  tracks[1].flags = kTrackInputMonitoring;
  tracks[1].sends = back;
  tracks[1].sendCount = 1;
  tracks[0].sendCount = 0;
  tracks[0].output = -2;
  Matrix m2(project);
  EXPECT_FLOAT_EQ(m2.at(0, 0), 1.0f) << "a send to an earlier track changes nothing";

  // On the master's pair the master volume and "MonitoringVolume" apply.
  project.trackCount = 1;
  tracks[0].output = 0;
  project.masterOutputPair = 0;
  project.masterVolume[0] = 0;
  const float savedVolume = MainSettings.MonitoringVolume;
  MainSettings.MonitoringVolume = 0.5f;
  Matrix m3(project);
  EXPECT_FLOAT_EQ(m3.at(0, 0), 32768.0f / 65535.0f * 0.5f);
  EXPECT_FLOAT_EQ(m3.at(1, 1), 32768.0f / 65535.0f * 0.5f) << "right follows left";
  MainSettings.MonitoringVolume = savedVolume;
}

TEST(AsioLiveFades, LastThreeMillisecondsCutToTheBuffer) {
  const struct {
    int rate, samples, frames;
  } rows[] = {{44100, 256, 132}, {44100, 64, 64}, {48000, 256, 144}, {96000, 128, 128}};
  for (auto& r : rows) EXPECT_EQ(LiveFadeFrames(r.rate, r.samples), r.frames) << r.rate;
}

MonitorTrack g_track;
MonitorProject g_view;
// A project record of its own: the switch takes the project's spin lock.
ProjektInfo g_projectRecord{};
ProjektInfo* const kProject = &g_projectRecord;

TEST_F(MonitoringMatrixTest, InputMonitoringModeSetsTheMonitoringBits) {
  constexpr uint32_t kStart = kFlags4AsioMode | kFlags4EngineMonitoring | 0x200000u;
  struct Case {
    int mode;
    uint32_t flags4;
  };
  const Case cases[] = {
      {-2, kFlags4AsioMode | kFlags4EngineMonitoring | 0x80000000u},
      {static_cast<int>(0x80000000u), kFlags4AsioMode | kFlags4EngineMonitoring | 0x80000000u},
      {-3, kFlags4AsioMode | kFlags4EngineMonitoring | 0x80000000u | 0x100000u},
      {0x100000, kFlags4AsioMode | kFlags4EngineMonitoring | 0x80000000u | 0x100000u},
      {-1, kFlags4AsioMode | kFlags4EngineMonitoring},
      // Off: live input monitoring ends, the other bits stay.
      {0, kFlags4AsioMode | 0x200000u},
      {-5, kFlags4AsioMode | 0x200000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    MainSettings.Flags4 = static_cast<int32_t>(kStart);
    SetInputMonitoringMode(c.mode);
    EXPECT_EQ(static_cast<uint32_t>(MainSettings.Flags4), c.flags4);
  }

  // Outside the driver mode only the input units' monitoring goes off.
  static int offCalls;
  offCalls = 0;
  SetInputUnitMonitoringOff([] { ++offCalls; });
  const int32_t flags2 = MainSettings.Flags2;
  MainSettings.Flags2 = 0x204;
  MainSettings.Flags4 = static_cast<int32_t>(kFlags4EngineMonitoring | 0x200000u);
  SetInputMonitoringMode(-2);
  EXPECT_EQ(MainSettings.Flags2, 0x200);
  EXPECT_EQ(static_cast<uint32_t>(MainSettings.Flags4), kFlags4EngineMonitoring | 0x200000u);
  EXPECT_EQ(offCalls, 1);
  SetInputUnitMonitoringOff(nullptr);
  MainSettings.Flags2 = flags2;
}

class LiveTrackTest : public AsioHostTest {
 protected:
  void SetUp() override {
    AsioHostTest::SetUp();
    g_track = MonitorTrack{};
    g_track.flags = kTrackInputMonitoring;
    g_track.inputPair = 0;
    g_track.output = 0;
    g_view = MonitorProject{};
    g_view.tracks = &g_track;
    g_view.trackCount = 1;
    g_view.monitoringFlags = kProjectMonitoringOn;
    ASSERT_EQ(OpenAsioDriver(0, 0, 0), 1);
    ASSERT_TRUE(AsioLiveMemoryReady(1, g_AsioHost.outputBuffers, g_AsioHost.bufferSize));
    for (int c = 0; c < 2; ++c) {
      auto* in = static_cast<float*>(g_AsioHost.bufferInfos[g_AsioInputMap[c]].buffers[0]);
      for (int i = 0; i < 256; ++i) in[i] = c == 0 ? 0.5f : 0.25f;
    }
    g_AsioSpeedExponent = 0;
  }
  void TearDown() override {
    g_AsioSpeedExponent = 0;
    AsioHostTest::TearDown();
  }
  const float* slice() const { return g_AsioBusMix.mix; }
  AsioLiveTrackState state{};
};

TEST_F(LiveTrackTest, InputKindsFillTheSliceAndPublishIt) {
  const struct {
    int kind;
    float left, right;
  } rows[] = {{0, 0.5f, 0.25f}, {1, 0.5f, 0.5f}, {2, 0.25f, 0.25f}, {8, 0.375f, 0.375f}};
  for (auto& r : rows) {
    g_track.inputKind = r.kind;
    g_AsioBusMix.trackSlices[0] = nullptr;
    RenderLiveTrack(kProject, g_view, 0, state, 256, 0, kLivePlaying);
    EXPECT_EQ(g_AsioBusMix.trackSlices[0], slice()) << r.kind;
    EXPECT_FLOAT_EQ(slice()[0], r.left) << r.kind;
    EXPECT_FLOAT_EQ(slice()[511], r.right) << r.kind;
  }
  g_track.firstMonitorSetting = 1;
  RenderLiveTrack(kProject, g_view, 0, state, 256, 0, kLivePlaying);
  EXPECT_EQ(slice()[0], 0.0f) << "the input is not mixed in";
}

TEST_F(LiveTrackTest, LiveInputModeFadesInputInAndOutOver132Frames) {
  const uint32_t flags = kLivePlaying | kLiveInputMode;
  RenderLiveTrack(kProject, g_view, 0, state, 256, 0, flags);
  EXPECT_TRUE(state.liveState & kLiveInputMonitored);
  EXPECT_EQ(slice()[0], 0.0f);
  EXPECT_LT(slice()[2 * 131], 0.5f);
  EXPECT_GT(slice()[2 * 131], 0.49f);
  EXPECT_FLOAT_EQ(slice()[2 * 132], 0.5f);
  // Routed into the output bus of its pair.
  EXPECT_EQ(g_AsioBusMix.busFill[0], 256);

  RenderLiveTrack(kProject, g_view, 0, state, 256, 0, flags);
  EXPECT_FLOAT_EQ(slice()[0], 0.5f) << "no fade once monitored";

  g_track.flags = 0;  // monitoring ends: fade out, then silence
  RenderLiveTrack(kProject, g_view, 0, state, 256, 0, flags);
  EXPECT_FALSE(state.liveState & kLiveInputMonitored);
  EXPECT_FLOAT_EQ(slice()[0], 0.5f * 16383.0f / 16384.0f * 65535.0f / 65536.0f);
  EXPECT_LT(slice()[2 * 131], 0.01f);
  for (int i = 2 * 132; i < 512; ++i) ASSERT_EQ(slice()[i], 0.0f) << i;
}

TEST_F(LiveTrackTest, ScrubbingTakesNoInputInLiveInputMode) {
  g_AsioSpeedExponent = -2;
  RenderLiveTrack(kProject, g_view, 0, state, 256, 0, kLivePlaying | kLiveInputMode);
  for (int i = 0; i < 512; ++i) ASSERT_EQ(slice()[i], 0.0f) << i;
}

TEST_F(LiveTrackTest, ObjectPlayDataFadesOutAtAStopAndAddsOnlyTheFadedFrames) {
  std::vector<float> play(2 * 256, 0.25f);
  state.playData = play.data();
  state.playSamples = 256;
  g_track.flags = 0;  // objects heard, input not monitored
  RenderLiveTrack(kProject, g_view, 0, state, 256, 0,
                  kLivePlaying | kLiveInputMode | kLiveStopFade);
  EXPECT_NEAR(slice()[0], 0.25f, 1e-4);
  EXPECT_LT(slice()[2 * 131], 0.01f);
  for (int i = 2 * 132; i < 512; ++i) ASSERT_EQ(slice()[i], 0.0f) << i;
}

TEST_F(AsioHostTest, MonitoringOffOutsideDriverModeClosesTheDriverUnlessShortResetIsTwo) {
  for (int shortReset : {0, 2}) {
    MainSettings.Flags4 = 0;
    const int saved = GetIniValue(95);
    SetIniValue(95, shortReset);
    SetLiveInputMonitoring(1);
    EXPECT_EQ(g_AsioRunning.load(), 1);
    EXPECT_TRUE(g_EngineRun.load() & kEngineRunMonitoring);
    SetLiveInputMonitoring(0);
    EXPECT_FALSE(g_EngineRun.load() & kEngineRunMonitoring);
    EXPECT_EQ(g_AsioRunning.load(), shortReset >= 2 ? 1 : 0) << shortReset;
    CloseAsio(0);
    SetIniValue(95, saved);
  }
}

}  // namespace

namespace {

TEST_F(LiveTrackTest, OutputBusesAreReadAtThePlaySpeed) {
  std::vector<float> slice(2 * 256);
  for (int i = 0; i < 256; ++i) slice[2 * i] = slice[2 * i + 1] = static_cast<float>(i);
  const struct {
    int exponent;
    int sends;                // render passes queued before the read
    std::vector<float> left;  // the first left values of the mix
    int queuedAfter;
  } rows[] = {{0, 1, {0, 1, 2, 3}, 0},
              {1, 2, {0, 2, 4, 6}, 0},
              {-2, 1, {0, 0, 0, 0, 0, 0.25f, 0.5f, 0.75f, 1}, 192},
              {kSpeedStop, 1, {0, 0, 0}, 0}};
  for (auto& r : rows) {
    FreeAsioLiveMemory();
    ASSERT_TRUE(AsioLiveMemoryReady(1, g_AsioHost.outputBuffers, 256));
    for (int pass = 0; pass < r.sends; ++pass) {
      g_AsioBusMix.busBase[0] = g_AsioBusMix.busFill[0];
      SendTrackToBus(slice.data(), 256, 0, 2, 1.0f);
    }
    std::vector<float> mix(2 * 256, 0.0f);
    ReadOutputBus(0, mix.data(), 256, r.exponent, r.exponent == kSpeedStop);
    for (size_t i = 0; i < r.left.size(); ++i)
      EXPECT_EQ(mix[2 * i], r.left[i]) << "exponent " << r.exponent << " frame " << i;
    EXPECT_EQ(g_AsioBusMix.busFill[0], r.queuedAfter) << "exponent " << r.exponent;
  }
  // Coming from normal speed the raw frames fade out under the stretch.
  FreeAsioLiveMemory();
  ASSERT_TRUE(AsioLiveMemoryReady(1, g_AsioHost.outputBuffers, 256));
  std::vector<float> ones(2 * 256, 1.0f);
  SendTrackToBus(ones.data(), 256, 0, 2, 1.0f);
  std::vector<float> mix(2 * 256, 0.0f);
  ReadOutputBus(0, mix.data(), 256, -2, false, 0);
  EXPECT_GT(mix[0], 0.99f) << "raw frames at full gain at the start";
  EXPECT_NEAR(mix[2 * 255], 1.0f, 0.01f) << "the stretch at full gain at the end";
}

TEST_F(AsioHostTest, AShortResetRestartsWithoutReloadingTheDriver) {
  ASSERT_EQ(OpenAsioDriver(0, 0, 0), 1);
  const int saved = GetIniValue(95);
  SetIniValue(95, 1);
  RestartAsio();
  EXPECT_EQ(g_AsioRunning.load(), 1);
  EXPECT_EQ(fakeConfig().created, 1);
  EXPECT_EQ(fakeConfig().started, 2);
  // The set-rate path restarts the buffers the same way.
  EXPECT_EQ(SetAsioDriverSampleRate(48000), ASE_OK);
  EXPECT_EQ(GetAsioSampleRate(), 48000);
  EXPECT_EQ(fakeConfig().started, 3);
  EXPECT_EQ(g_AsioRunning.load(), 1);
  SetIniValue(95, 0);
  RestartAsio();
  EXPECT_EQ(fakeConfig().created, 2) << "a full reset loads the driver again";
  EXPECT_EQ(g_AsioRunning.load(), 1);
  SetIniValue(95, saved);
}

TEST_F(AsioHostTest, TheBoostAsksForRealTimeOnlyFromTheDriverThread) {
  SetIniValue(94, 1);
  const int requests = AsioBoostRequests();
  StartAsioBoostDriver('b', 0);
  EXPECT_EQ(AsioBoostRequests(), requests) << "NoASIOBoost";
  SetIniValue(94, 0);
  StartAsioBoostDriver('b', kAsioBoostInstallOnly);
  EXPECT_EQ(AsioBoostRequests(), requests) << "install only";
  const int granted = AsioBoostGranted();
  std::thread([] { StartAsioBoostDriver('b', 0); }).join();
  EXPECT_EQ(AsioBoostRequests(), requests + 1);
  FlushAsioBoostLog();
  const bool logged = !shell.logs.empty() && shell.logs.back() == "ASIO Boost Driver not started";
  EXPECT_EQ(logged, AsioBoostGranted() == granted) << "logged exactly when refused";
}

}  // namespace

namespace {

std::vector<MonitorTrack> g_tracks3;
MonitorProject g_view3;

class ProjectModeTest : public AsioHostTest {
 protected:
  void SetUp() override {
    AsioHostTest::SetUp();
    MainSettings.Flags4 = static_cast<int32_t>(kFlags4AsioMode | kFlags4EngineMonitoring);
    asioHostHooks().mixerProject = [] { return kProject; };
    g_tracks3.assign(3, MonitorTrack{});
    for (auto& t : g_tracks3) {
      t.flags = kTrackInputMonitoring;
      t.inputPair = 0;
      t.output = 0;
      t.desynchronise = true;
    }
    g_tracks3[1].desynchronise = false;
    g_view3 = MonitorProject{};
    g_view3.tracks = g_tracks3.data();
    g_view3.trackCount = 3;
    SetMonitorProjectSource([](ProjektInfo*) { return &g_view3; });
    ASSERT_EQ(OpenAsioDriver(0, 0, 0), 1);
  }
  float gain() {
    int32_t count = 0;
    const float* m = AsioMonitoringMatrix(&count);
    return m ? m[0] : -1.0f;
  }
};

TEST_F(ProjectModeTest, ModesSwitchTheProjectAndNumberRoomsOnTheWayOn) {
  g_EngineRun.fetch_or(0x4);
  UpdateMonitoringMatrix(kProject, 1);
  EXPECT_TRUE(g_view3.monitoringFlags & kProjectMonitoringOn);
  EXPECT_EQ(g_tracks3[0].roomNumber, 0);
  EXPECT_EQ(g_tracks3[1].roomNumber, 0) << "its set-up asks for none";
  EXPECT_EQ(g_tracks3[2].roomNumber, 1);
  EXPECT_FLOAT_EQ(gain(), 3.0f) << "three tracks hear input 0 on output 0";

  UpdateMonitoringMatrix(kProject, 0);
  EXPECT_FALSE(g_view3.monitoringFlags & kProjectMonitoringOn);
  EXPECT_FLOAT_EQ(gain(), 0.0f);

  // Mode 4 turns a project that is off on.
  g_EngineRun.fetch_and(~0x4u);
  UpdateMonitoringMatrix(kProject, 4);
  EXPECT_TRUE(g_view3.monitoringFlags & kProjectMonitoringOn);

  // Nothing happens for another project or without engine monitoring.
  g_view3.monitoringFlags = 0;
  UpdateMonitoringMatrix(reinterpret_cast<ProjektInfo*>(0x9999), 1);
  g_EngineRun.fetch_and(~kEngineRunMonitoring);
  UpdateMonitoringMatrix(kProject, 4);
  EXPECT_FALSE(g_view3.monitoringFlags & kProjectMonitoringOn);
}

TEST_F(ProjectModeTest, ExclusivePunchInMutesTheUnitOnMonitoredChannels) {
  MainSettings.Flags4 =
      static_cast<int32_t>(kFlags4AsioMode | kFlags4EngineMonitoring | kFlags4PresizeMonitoring);
  CloseAsio(0);
  ASSERT_EQ(OpenAsioDriver(0, 0, 0), 1);
  g_tracks3.resize(1);
  g_tracks3[0].inputKind = 1;  // left input on both sides
  g_view3.trackCount = 1;
  g_EngineRun.fetch_or(0x4);
  UpdateMonitoringMatrix(kProject, 1);
  TestOutputUnit unit(2, 16);
  units.output = &unit;
  const int32_t savedFlags = MainSettings.Flags;
  for (bool exclusive : {false, true}) {
    MainSettings.Flags = exclusive ? (savedFlags | 0x4) : (savedFlags & ~0x4);
    SetIniValue(100, exclusive ? 1 : 0);
    unit.fill(std::vector<float>(2 * 256, 0.25f));
    const int half = lastFake()->index();
    for (int c = 0; c < 2; ++c) {
      auto* in = static_cast<float*>(g_AsioHost.bufferInfos[g_AsioInputMap[c]].buffers[half]);
      for (int i = 0; i < 256; ++i) in[i] = c == 0 ? 0.5f : 0.0f;
    }
    switchAfter(5804);
    EXPECT_FLOAT_EQ(outputHalf<float>(0, half)[10], exclusive ? 0.5f : 0.75f) << exclusive;
  }
  MainSettings.Flags = savedFlags;
  SetIniValue(100, 0);
}

}  // namespace

namespace {

struct Instrument {
  static inline int processed = 0;
  static inline float outputs[2][256];
};

TEST_F(ProjectModeTest, AnInstrumentFeedingTwoTracksIsProcessedOncePerSwitch) {
  MainSettings.Flags4 =
      static_cast<int32_t>(kFlags4AsioMode | kFlags4EngineMonitoring | kFlags4PresizeMonitoring);
  CloseAsio(0);
  auto& hooks = asioInstrumentHooks();
  hooks.count = [](ProjektInfo*) { return 1; };
  hooks.outputs = [](ProjektInfo*, int32_t) { return 2; };
  hooks.process = [](ProjektInfo*, int32_t, int32_t, int) {
    ++Instrument::processed;
    return true;
  };
  hooks.outputBuffer = [](ProjektInfo*, int32_t, int32_t n) -> const float* {
    return Instrument::outputs[n];
  };
  for (int i = 0; i < 256; ++i) Instrument::outputs[0][i] = 0.5f, Instrument::outputs[1][i] = 0.25f;
  g_tracks3.resize(2);
  for (auto& t : g_tracks3) t.instrumentOutputs[0] = 0;
  g_view3.trackCount = 2;
  g_view3.instrumentOutputs = 2;
  ASSERT_EQ(OpenAsioDriver(0, 0, 0), 1);
  g_EngineRun.fetch_or(0x4);
  UpdateMonitoringMatrix(kProject, 1);
  Instrument::processed = 0;
  const int half = lastFake()->index();
  switchAfter(5804);
  EXPECT_EQ(Instrument::processed, 1);
  EXPECT_FLOAT_EQ(outputHalf<float>(0, half)[3], 1.0f) << "both tracks hear output 0";
  EXPECT_FLOAT_EQ(outputHalf<float>(1, half)[3], 0.5f) << "both tracks hear output 1";
  int32_t number = -1;
  EXPECT_EQ(FindInstrumentOutput(kProject, 1, &number), 0);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(FindInstrumentOutput(kProject, 2, &number), -1);
  hooks = AsioInstrumentHooks{};
}

}  // namespace

namespace {

MonitorTrack g_two[2];
MonitorProject g_twoView;

TEST_F(LiveTrackTest, TracksReachTheOutputsThroughBusTracksAndTheLiveInputTrack) {
  const struct {
    uint32_t type0, type1;
    int32_t output0;
    bool liveInput1, masterThrough;
    float heard;  // left of output bus 0 after the fade
  } rows[] = {
      {kTypeToBusTrack, 0x2, 1, false, false, 0.5f},  // into the later bus track
      {0, 0, 0, true, true, 0.5f},                    // through the live-input track
      {0, 0, 0, false, false, 0.5f},                  // straight to its pair
  };
  for (auto& r : rows) {
    g_two[0] = MonitorTrack{};
    g_two[0].flags = kTrackInputMonitoring;
    g_two[0].inputPair = 0;
    g_two[0].typeWord = r.type0;
    g_two[0].output = r.output0;
    g_two[1] = MonitorTrack{};
    g_two[1].typeWord = r.type1;
    g_two[1].output = 0;
    g_two[1].isLiveInputTrack = r.liveInput1;
    g_twoView = MonitorProject{};
    g_twoView.tracks = g_two;
    g_twoView.trackCount = 2;
    g_twoView.monitoringFlags = kProjectMonitoringOn;
    g_twoView.masterOutputPair = 0;
    g_twoView.masterThroughLiveInput = r.masterThrough;
    FreeAsioLiveMemory();
    ASSERT_TRUE(AsioLiveMemoryReady(2, g_AsioHost.outputBuffers, 256));
    RenderLiveTracks(kProject, g_twoView, 256, 0, kLivePlaying | kLiveInputMode);
    EXPECT_FLOAT_EQ(g_AsioBusMix.busBlocks[2 * 200], r.heard) << r.type0 << "/" << r.liveInput1;
  }
  // A bus track before the sender gets nothing.
  g_two[0].typeWord = 0x2;
  g_two[0].flags = 0;
  g_two[1] = g_two[0];
  g_two[1].flags = kTrackInputMonitoring;
  g_two[1].typeWord = kTypeToBusTrack;
  g_two[1].output = 0;
  FreeAsioLiveMemory();
  ASSERT_TRUE(AsioLiveMemoryReady(2, g_AsioHost.outputBuffers, 256));
  RenderLiveTracks(kProject, g_twoView, 256, 0, kLivePlaying | kLiveInputMode);
  EXPECT_EQ(g_AsioBusMix.busBlocks[2 * 200], 0.0f);
}

}  // namespace

namespace {

TEST(AsioInputPeaks, AClippedSideShowsJustAboveZeroDecibels) {
  ResetAsioInputPeaks();
  const float peaks[2] = {16383.5f, 32767.0f};
  const bool clips[2] = {false, true};
  UpdateInputPeakPair(peaks, clips, 4410);
  EXPECT_FLOAT_EQ(g_AsioInputPeaks.levelDb[0],
                  static_cast<float>(20.0 * std::log10(16383.6 / 32767.0)));
  EXPECT_FLOAT_EQ(g_AsioInputPeaks.levelDb[1],
                  static_cast<float>(20.0 * std::log10(33000.1 / 32767.0)));
  EXPECT_GT(g_AsioInputPeaks.levelDb[1], 0.0f);
  EXPECT_EQ(g_AsioInputPeaks.position[1], 4410);
  // A quieter block keeps the louder level and its position.
  const float quiet[2] = {100.0f, 100.0f};
  const bool none[2] = {false, false};
  UpdateInputPeakPair(quiet, none, 9000);
  EXPECT_EQ(g_AsioInputPeaks.position[0], 4410);
  EXPECT_FLOAT_EQ(g_AsioInputPeaks.levelDb[1],
                  static_cast<float>(20.0 * std::log10(33000.1 / 32767.0)));
}

}  // namespace
