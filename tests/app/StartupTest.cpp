// The program's real start and exit, headless on the null audio device.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/HookTable.h"
#include "app/QtShellHook.h"
#include "app/QtUiHook.h"
#include "app/Startup.h"
#include "core/Settings.h"
#include "core/SettingsIni.h"
#include "engine/DeviceLayer.h"
#include "engine/MidiDevices.h"
#include "engine/OutputDevices.h"
#include "platform/base/Profile.h"
#include "platform/midi/MidiIn.h"
#include "platform/ui/wnd/Window.h"
#include "record/MultiChannelInput.h"
#include "record/RecordThread.h"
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

}  // namespace
