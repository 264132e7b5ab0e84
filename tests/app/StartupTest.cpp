// The program's real start and exit, headless on the null audio device.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

#include "app/HookTable.h"
#include "app/QtShellHook.h"
#include "app/QtUiHook.h"
#include "app/Startup.h"
#include "AudioEffects/EffectLibrary.h"
#include "arranger/model/TrackArming.h"
#include "arranger/model/VipTracks.h"
#include "core/ProjectLifecycle.h"
#include "arranger/model/MarkerEntries.h"
#include "core/Lists.h"
#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "core/SettingsIni.h"
#include "core/SyncTrace.h"
#include "core/SystemBase.h"
#include "engine/DeviceLayer.h"
#include "engine/MidiDevices.h"
#include "engine/OutputDevices.h"
#include "engine/PlayUnit.h"
#include "platform/base/Profile.h"
#include "platform/midi/MidiIn.h"
#include "platform/ui/wnd/Window.h"
#include "record/MultiChannelInput.h"
#include "record/RecordMarkerQueue.h"
#include "record/RecordThread.h"
#include "record/RecordUnit.h"
#include "tests/kit/CountedAllocations.h"
#include "tests/kit/TestKit.h"

namespace {

class ProgramStartup : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMainSettingsFilePath(ini);
    SetUsageCountersFilePath(dir / "UserInfo.ini");
    ResetMainSettings();
    frame = plat::CreateWindowEx(0, "Static", "corvadyne", 0, 0, 0, 0, 0, plat::HWND_MESSAGE, 0);
    shell.setMainFrame(frame);
    shell.setLogFolder(dir.path());
  }
  void TearDown() override {
    plat::DestroyWindow(frame);
    SetMainSettingsFilePath({});
    SetUsageCountersFilePath({});
    ResetMainSettings();
  }
  testkit::TempDir dir;
  std::filesystem::path ini = dir / "corvadyne.ini";
  QtShellHook shell;
  QtUiHook ui;
  plat::HWND frame = nullptr;
};

TEST_F(ProgramStartup, InstallsEveryListedHookLoadsSettingsAndStopsTheRecordThreadAtExit) {
  // Devices that are not there: the loader clamps them to the last device.
  testkit::writeFile(ini,
                     "[Factors]\r\nIniFileVersion=10017\r\n"
                     "[Special]\r\nRecordDevice=99\r\nPlayDevice=99\r\n");
  ASSERT_TRUE(StartProgram({&shell, &ui}));

  std::set<std::string> names;
  for (const ProgramHook& row : ProgramHookTable()) {
    SCOPED_TRACE(row.hook);
    EXPECT_TRUE(names.insert(row.hook).second) << "listed twice";
    if (row.installer && std::string(row.installer).rfind("CCor4App", 0) == 0) {
      continue;  // the application object installs it (tests/app/Cor4AppTest.cpp)
    }
    if (row.installer) {
      EXPECT_EQ(row.waitingFor, nullptr);
      ASSERT_NE(row.installed, nullptr);
      EXPECT_TRUE(row.installed()) << "not installed by " << row.installer;
    } else {
      ASSERT_NE(row.waitingFor, nullptr);
      EXPECT_NE(*row.waitingFor, '\0') << "a waiting hook names its owner";
    }
  }

  // A side chain's source track is muted and unmuted through the
  // arrangement's track mute.
  {
    NewProjektParams r;
    r.np_Kind = kProjektKindVip;
    r.np_Tracks = 2;
    r.np_Name = "SideChain.VIP";
    ProjektInfo* vip = GlobalNewProjekt(&r);
    ASSERT_NE(vip, nullptr);
    SampleInfo* source = GetVipTrack(vip, 1);
    GetSideChainRegistry(vip)->MarkSourceTrack(1, true);
    EXPECT_NE(source->si_TrackFlags & kTrackFlagMute, 0u);
    GetSideChainRegistry(vip)->MarkSourceTrack(1, false);
    EXPECT_EQ(source->si_TrackFlags & kTrackFlagMute, 0u);
    DeleteProjekt(vip);
  }

  const ProgramRunState& run = LastProgramRun();
  EXPECT_TRUE(run.settingsLoaded);
  const int inputs = static_cast<int>(DLLwaveInGetNumDevs()) + GetVirtualWaveInCount();
  const int outputs = GetWaveOutDeviceTotal();
  EXPECT_EQ(MainSettings.RecordDevice, inputs - 1);
  EXPECT_EQ(MainSettings.PlayDevice, outputs - 1);
  EXPECT_EQ(MainSettings.MidiDisable, plat::midiOutGetNumDevs() == 0 ? 1 : 0);
  EXPECT_EQ(run.midiInDevices, static_cast<int>(plat::midiInGetNumDevs()));
  EXPECT_EQ(MidiInDeviceCount(), run.midiInDevices);

  // A record thread that runs at exit is stopped, within its bound.
  ASSERT_EQ(StartRecordThread(), 1);
  ASSERT_TRUE(RecordThreadRunning());
  StopProgram();
  EXPECT_TRUE(LastProgramRun().settingsSaved);
  EXPECT_TRUE(LastProgramRun().recordThreadStopped);
  EXPECT_FALSE(RecordThreadRunning());
  EXPECT_EQ(MidiInDeviceCount(), 0);
  // Written back: the always-written driver name was not in the file.
  EXPECT_EQ(plat::getProfileString("Special", "AsioDriverName", "", ini), "None");
  EXPECT_FALSE(ProgramShellInstalled());
}

// A finished device buffer is taken as its play unit's only when the unit
// lies in the table of play units: the start-up numbers the units and sets
// that table, so that playback goes on past the buffers queued at its start.
TEST_F(ProgramStartup, NumbersThePlayUnitsSoThatFinishedBuffersFindTheirUnit) {
  SetPlayUnitTable(nullptr, 0);
  for (PlayUnit& u : PlayUnits) u.unitIndex = -1;
  ASSERT_FALSE(IsPlayUnitPointer(&PlayUnits[0]));
  ASSERT_TRUE(StartProgram({&shell, &ui}));
  for (const int i : {0, 1, kPlayUnitCount - 1}) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(IsPlayUnitPointer(&PlayUnits[i]));
    EXPECT_EQ(PlayUnits[i].unitIndex, i);
    EXPECT_EQ(PlayUnits[i].heardPosition, -1);
  }
  EXPECT_FALSE(IsPlayUnitPointer(&PlayUnits[kPlayUnitCount - 1] + 1));
  StopProgram();
}

// The overrun markers of the record paths: set on a device thread without
// allocating, added to their project by the main thread's idle pass; a
// project closed meanwhile gets none, and a full queue drops and counts.
TEST_F(ProgramStartup, OverrunMarkersAreQueuedWithoutAllocatingAndAddedOnTheMainThread) {
  ASSERT_TRUE(StartProgram({&shell, &ui}));
  auto add = recordThreadHooks().addOverrunMarker;
  ASSERT_NE(add, nullptr);
  ProjektInfo* project = AllocProjektRecord();
  ProjektInfo* closed = AllocProjektRecord();
  ASSERT_TRUE(project && closed && SysBase);
  project->pi_SampleRate = 44100;
  project->pi_Length = 44100 * 60;
  ListAddTail(&SysBase->sb_Projekts, &project->pi_Node, &SysBase->sb_ProjektCount, 0);
  RecordUnit unit;
  RecordUnit gone;
  unit.project = project;
  gone.project = closed;

  long allocations = -1;
  std::thread device([&] {
    t_countAllocations = true;
    add(&unit, "E1", 4410);
    add(&gone, "E2", 100);
    add(&unit, "E3", 8820);
    t_countAllocations = false;
    allocations = g_countedAllocations.exchange(0);
  });
  device.join();
  EXPECT_EQ(allocations, 0) << "allocations on the device thread";
  EXPECT_EQ(project->pi_MarkerCount[0], 0) << "added before the main thread took them";

  EXPECT_EQ(AddQueuedRecordMarkers(), 3);
  std::vector<std::pair<std::string, int64_t>> markers;
  for (ListNode* n = ListFirst(&project->pi_Markers[0]); n; n = ListNext(n)) {
    const MarkerListEntry* m = MarkerFromNode(n);
    markers.emplace_back(m->mle_Name, m->mle_Start);
    EXPECT_TRUE(m->mle_Flags & 0x40) << m->mle_Name;
  }
  const std::vector<std::pair<std::string, int64_t>> expected{{"E1", 4410}, {"E3", 8820}};
  EXPECT_EQ(markers, expected);
  EXPECT_EQ(closed->pi_MarkerCount[0], 0);

  const int64_t droppedBefore = DroppedRecordMarkers();
  for (int i = 0; i < kRecordMarkerQueueSlots + 5; ++i) add(&gone, "E", i);
  EXPECT_EQ(DroppedRecordMarkers() - droppedBefore, 5);
  EXPECT_EQ(AddQueuedRecordMarkers(), kRecordMarkerQueueSlots);
  EXPECT_EQ(AddQueuedRecordMarkers(), 0);

  ListRemove(&project->pi_Node, &SysBase->sb_ProjektCount, 0);
  FreeProjektRecord(project);
  FreeProjektRecord(closed);
  StopProgram();
}

}  // namespace

// The sync trace is started on the main thread (the crash guard's start-up
// does it); a driver thread's trace line then allocates nothing.
TEST(SyncTraceStart, ATraceLineAfterTheStartAllocatesNothing) {
  ASSERT_TRUE(SyncTraceInit());
  long allocations = -1;
  size_t grew = 0;
  std::thread driver([&] {
    const uint8_t bytes[] = {0xf8};
    const std::string longLine(200, 'y');
    const size_t fill = SyncTraceFill();
    t_countAllocations = true;
    AddSyncTrace("clock", bytes, 1);
    AddSyncTrace(longLine.c_str(), nullptr, 0);
    t_countAllocations = false;
    allocations = g_countedAllocations.exchange(0);
    grew = SyncTraceFill() - fill;
  });
  driver.join();
  EXPECT_EQ(allocations, 0) << "allocations on the driver thread";
  EXPECT_GT(grew, 200u);
}
