// Input monitoring around arming, playback and a busy engine; the input
// tables of the low-latency driver and the wave devices; the record-state
// queries the engine asks.
#include <gtest/gtest.h>

#include <memory>

#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "engine/ASIO/AsioHost.h"
#include "engine/ASIO/AsioMonitoring.h"
#include "engine/EngineServices.h"
#include "platform/audio/AudioDeviceList.h"
#include "record/InputDeviceTables.h"
#include "record/BouncingExport.h"
#include "record/InputMonitoring.h"
#include "tests/record/TakeRecordingSupport.h"

namespace {

using namespace takes;

MonitorTrack g_tracks[3];
MonitorProject g_view{g_tracks, 3};

class Monitoring : public ::testing::Test {
 protected:
  void SetUp() override {
    setShellHook(&window);
    plat::AudioDeviceList::setBackends(plat::AudioBackends::NullOnly);
    plat::NullDeviceClock::setManual(true);
    saved = MainSettings;
    ResetInputDeviceTables();
    project = std::make_unique<ProjektInfo>();
    *project = ProjektInfo{};
    project->pi_Kind = kProjektKindVip;
    project->pi_SampleRate = 44100;
    for (MonitorTrack& t : g_tracks) t = MonitorTrack{};
    g_tracks[0].inputPair = 0;
    g_tracks[1].inputPair = 1;
    g_tracks[2].inputPair = 1;
    g_tracks[2].inputKind = 8;
    SetMonitorProjectSource([](ProjektInfo*) { return &g_view; });
    RunFlags.fetch_or(0x4);
  }
  void TearDown() override {
    CloseInputMonitoringDevices(project.get(), 0);
    for (int i = 0; i < 4; ++i)
      if (GetRecordUnit(i)->deviceHandle) CloseAIU(GetRecordUnit(i));
    monitoringHooks() = MonitoringHooks{};
    SetMonitorProjectSource(nullptr);
    RunFlags.store(0);
    MainSettings = saved;
    plat::NullDeviceClock::setManual(false);
    StopRecordThread();
    ResetInputDeviceTables();
    SetFreeSpaceQueryForTesting(nullptr);
    RecordSampleFormat = 0;
    setShellHook(nullptr);
  }
  bool unitOpen(int input) { return GetRecordUnit(input)->deviceHandle != nullptr; }
  FrameWindow window;
  ProgramSettings saved;
  std::unique_ptr<ProjektInfo> project;
};

TEST_F(Monitoring, ArmingTheFirstTrackOpensAndDisarmingTheLastCloses) {
  StartInputMonitoring(project.get());
  EXPECT_FALSE(unitOpen(0)) << "nothing armed";
  g_tracks[0].flags |= kTrackArmed;
  StartInputMonitoring(project.get());
  EXPECT_TRUE(unitOpen(0));
  EXPECT_EQ(GetRecordUnit(0)->state, kRecordUnitStarted);
  EXPECT_EQ(GetRecordUnit(0)->bufferBytes, 4096 * 4);
  EXPECT_EQ(GetRecordUnit(0)->bufferCount, 8);
  EXPECT_TRUE(MonitoringOpen);
  g_tracks[2].flags |= kTrackArmed;
  StartInputMonitoring(project.get());
  EXPECT_TRUE(unitOpen(0) && unitOpen(1));
  g_tracks[0].flags &= ~kTrackArmed;
  g_tracks[2].flags &= ~kTrackArmed;
  StartInputMonitoring(project.get());
  EXPECT_FALSE(unitOpen(0) || unitOpen(1));
  EXPECT_FALSE(MonitoringOpen);
}

// The export commands close the monitoring of a VIP for the export and
// open it again at the project's rate afterwards.
TEST_F(Monitoring, AnExportClosesTheMonitoringAndOpensItAgainAfterwards) {
  EXPECT_EQ(CloseMonitoringForExport(project.get()), 0) << "nothing open";
  g_tracks[0].flags |= kTrackArmed;
  StartInputMonitoring(project.get());
  ASSERT_TRUE(unitOpen(0));
  EXPECT_EQ(CloseMonitoringForExport(project.get()), 1);
  EXPECT_FALSE(unitOpen(0));
  EXPECT_FALSE(AreMonitoringDevicesOpen());
  ReopenMonitoringAfterExport(project.get(), 44100);
  EXPECT_TRUE(unitOpen(0));
  EXPECT_TRUE(AreMonitoringDevicesOpen());
}

TEST_F(Monitoring, OpeningWhilePlayingOpensNothingAndABusyEngineFailsTheOpen) {
  g_tracks[0].flags |= kTrackArmed;
  monitoringHooks().playbackRuns = [] { return true; };
  OpenInputMonitoringDevices(project.get(), 44100, 0);
  EXPECT_FALSE(unitOpen(0));
  EXPECT_FALSE(MonitoringUnitsHeld);
  monitoringHooks().playbackRuns = nullptr;
  monitoringHooks().engineBusy = [] { return true; };
  OpenInputMonitoringDevices(project.get(), 44100, 0);
  EXPECT_FALSE(unitOpen(0)) << "no unit is opened while the engine is busy";
  EXPECT_TRUE(RunFlags.load() & 0x200);
  EXPECT_EQ(MonitoringErrorCode, kMonitoringOpenError);
  EXPECT_TRUE(window.logged("Must wait for opening Input Monitoring Devices"));
  monitoringHooks().engineBusy = nullptr;
  OpenInputMonitoringDevices(project.get(), 44100, 0);
  EXPECT_TRUE(unitOpen(0));
  EXPECT_FALSE(RunFlags.load() & 0x200);
  // Nor are they closed under a busy engine: the close fails and keeps them.
  monitoringHooks().engineBusy = [] { return true; };
  CloseInputMonitoringDevices(project.get(), 0);
  EXPECT_TRUE(unitOpen(0));
  EXPECT_TRUE(RunFlags.load() & 0x200);
  monitoringHooks().engineBusy = nullptr;
  CloseInputMonitoringDevices(project.get(), 0);
  EXPECT_FALSE(unitOpen(0));
}

TEST_F(Monitoring, TheMeterOfEachTrackFollowsItsChannelMode) {
  g_tracks[0].flags |= kTrackArmed;
  g_tracks[2].flags |= kTrackArmed;
  StartInputMonitoring(project.get());
  ASSERT_TRUE(unitOpen(1));
  GetRecordUnit(0)->ru_LevelHold[0].store(1200);
  GetRecordUnit(0)->ru_LevelHold[1].store(300);
  GetRecordUnit(1)->ru_LevelHold[0].store(100);
  GetRecordUnit(1)->ru_LevelHold[1].store(900);
  TakeHeldLevels();
  int l = -1, r = -1;
  GetTrackInputLevels(project.get(), 0, &l, &r);
  EXPECT_EQ(l, 1200);
  EXPECT_EQ(r, 300);
  GetTrackInputLevels(project.get(), 2, &l, &r);
  EXPECT_EQ(l, 900) << "mix mode: the louder channel";
  EXPECT_EQ(r, 900);
  EXPECT_EQ(GetRecordUnit(1)->ru_LevelHold[1].load(), 0) << "taken";
}

TEST_F(Monitoring, TheDriverGivesEightPairsOfWhichFourShowWithNumberedNames) {
  const int32_t channels = g_AsioHost.inputChannels;
  g_AsioHost.inputChannels = 16;
  std::snprintf(MainSettings.AsioDriverName, sizeof MainSettings.AsioDriverName, "Studio");
  MainSettings.Flags4 |= 0x20000;
  ResetInputDeviceTables();
  EXPECT_EQ(GetInputDeviceCount(), 4);
  InputDeviceRecord records[kInputTableEntries];
  int order[kInputTableEntries];
  EXPECT_EQ(GetInputDeviceTable(records, order, kInputTableEntries, 1), 4);
  EXPECT_TRUE(records[4].flags & kInputHidden);
  EXPECT_STREQ(records[7].name, "Studio In (15+16)");
  char name[128];
  EXPECT_EQ(GetInputDeviceName(0, name, sizeof name, 0), nullptr);
  EXPECT_STREQ(name, "Studio In ( 1+ 2)");
  EXPECT_EQ(MapInputDeviceIndex(3), 3);
  EXPECT_EQ(GetInputDeviceRecord(4), nullptr);
  EXPECT_EQ(GetInputDeviceName(4, name, sizeof name, 0), nullptr);
  EXPECT_STREQ(name, "");
  g_AsioHost.inputChannels = channels;
}

TEST_F(Monitoring, AWaveInputRenamedBackToItsProductNameIsStoredWithoutAName) {
  InputDeviceRecord records[kInputTableEntries];
  int order[kInputTableEntries];
  ASSERT_EQ(GetInputDeviceTable(records, order, kInputTableEntries, 0), 1);
  EXPECT_STREQ(records[0].name, "Null Audio Device");
  StoreInputDeviceTable(records, order, kInputTableEntries, 0);
  char name[128];
  EXPECT_EQ(GetInputDeviceName(0, name, sizeof name, 0), nullptr);
  std::snprintf(records[0].name, sizeof records[0].name, "Vocals");
  StoreInputDeviceTable(records, order, kInputTableEntries, 0);
  EXPECT_NE(GetInputDeviceName(0, name, sizeof name, 0), nullptr);
  EXPECT_STREQ(name, "Vocals");
}

TEST_F(Monitoring, FreeRecordFramesFollowTheArmedTracksAndNeverGoBelowZero) {
  g_tracks[0].flags |= kTrackArmed;
  g_tracks[1].flags |= kTrackArmed;
  RecordSampleFormat = 0x2;
  SetFreeSpaceQueryForTesting([] { return int64_t{200} * 1048576; });
  int hd = 0, ram = 0, per = 0;
  GetRecordBytesPerSample(project.get(), &hd, &ram, &per);
  EXPECT_EQ(hd, 12);
  EXPECT_EQ(per, 6);
  EXPECT_EQ(GetFreeRecordSamples(project.get()), int64_t{200} * 1048576 / 12 - 1048576);
  SetFreeSpaceQueryForTesting([] { return int64_t{1048576}; });
  EXPECT_EQ(GetFreeRecordSamples(project.get()), 0);
  SetFreeSpaceQueryForTesting([] { return int64_t{0}; });
  EXPECT_EQ(GetFreeRecordSamples(project.get()), 0);
}

TEST_F(Monitoring, TheEngineAsksTheRecordingStateThroughItsServices) {
  const EngineServices before = engineServices();
  InstallRecordingEngineServices();
  MainSettings.Flags |= 0x4;
  RecordRunning.store(1);
  sb_RecordState.store(0x84);
  EXPECT_EQ(IsVipRecording(project.get()), 1);
  sb_RecordState.store(0x80);
  EXPECT_EQ(IsVipRecording(project.get()), 0);
  EXPECT_EQ(sb_RecordState.load() & 0x80, 0u) << "the pending punch is cleared";
  RecordRunning.store(0);
  sb_RecordState.store(0);
  engineServices() = before;
}

}  // namespace
