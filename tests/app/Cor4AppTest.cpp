// The application object's start and exit, offscreen, with its own HOME and
// XDG folders: settings, root record, key store, crash log and the settings
// file written at exit (read back with crudini).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/Cor4App.h"
#include "app/CrashGuard.h"
#include "app/HookTable.h"
#include "app/MainFrame.h"
#include "app/MessageLoop.h"
#include "app/QtShellHook.h"
#include "app/QtUiHook.h"
#include "core/Settings.h"
#include "core/SettingsIni.h"
#include "core/SystemBase.h"
#include "platform/base/FaultGuard.h"
#include "platform/base/KeyStore.h"
#include "platform/base/Paths.h"
#include "platform/base/TextCatalogue.h"
#include "platform/ui/frame/MenuResources.h"
#include "platform/ui/wnd/Window.h"
#include "tests/kit/TestKit.h"
#include "transport/ConnectedPrograms.h"
#include "transport/ControlSurface.h"

namespace fs = std::filesystem;

namespace {

int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class AppObject : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v :
         {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_RUNTIME_DIR"}) {
      const char* old = std::getenv(v);
      saved.push_back({v, old ? old : "", old != nullptr});
    }
    ::setenv("HOME", (tree / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (tree / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (tree / "config").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (tree / "system").c_str(), 1);
    fs::create_directory(tree / "run");
    ::chmod((tree / "run").c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", (tree / "run").c_str(), 1);
    SetMainSettingsFilePath(ini);
    SetUsageCountersFilePath(tree / "UserInfo.ini");
    ResetMainSettings();
    frame = plat::CreateWindowEx(0, "Static", "corvadyne", 0, 0, 0, 0, 0, plat::HWND_MESSAGE, 0);
    shell.setMainFrame(frame);
    shell.setLogFolder(tree.path());
  }
  void TearDown() override {
    plat::DestroyWindow(frame);
    // The start loads the English texts for a non-German locale; the
    // program's exit leaves them to the end of the process, a test must not.
    plat::unloadLanguageCatalogue();
    SetMainSettingsFilePath({});
    SetUsageCountersFilePath({});
    ResetMainSettings();
    for (const auto& s : saved) {
      if (s.set)
        ::setenv(s.name, s.value.c_str(), 1);
      else
        ::unsetenv(s.name);
    }
  }
  struct Saved {
    const char* name;
    std::string value;
    bool set;
  };
  std::vector<Saved> saved;
  testkit::TempDir tree;
  fs::path ini = tree / "corvadyne.ini";
  QtShellHook shell;
  QtUiHook ui;
  plat::HWND frame = nullptr;
};

TEST_F(AppObject, StartLoadsEverythingAndExitWritesTheSettings) {
  TESTKIT_REQUIRE_TOOL("crudini");
  testkit::writeFile(ini, "[Factors]\r\nIniFileVersion=10017\r\nScrubbingSpeed=0.5\r\n");
  const fs::path program = "/opt/corvadyne/bin/corvadyne";
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const char* argv[] = {"corvadyne", "-e", nullptr};
    CCor4App app(2, argv);
    app.setShellHooks(&shell, &ui);
    app.setProgramPath(program);
    ASSERT_TRUE(app.InitInstance());
    EXPECT_TRUE(app.settingsLoaded());
    // The second start reads what the first one wrote at its exit.
    EXPECT_FLOAT_EQ(MainSettings.ScrubbingSpeed, run == 0 ? 0.5f : 0.75f);
    EXPECT_NE(SysBase, nullptr);
    EXPECT_TRUE(app::MessageLoopInstalled());
    // The crash guard is in place with the crash log of the path table.
    EXPECT_TRUE(CrashGuardInstalled());
    EXPECT_TRUE(plat::faultGuardInstalled());
    EXPECT_EQ(fs::path(CrashLogPath()), tree / "data/Orvanta/crash.log");
    EXPECT_TRUE(fs::exists(CrashLogPath()));
    EXPECT_EQ(plat::keyStore().queryString(plat::RegistryRoot::LocalMachine,
                                           "SOFTWARE\\Orvanta\\ProgramPathes", "Tonehall"),
              program.string());
    // Settings read through the hooks the application installs.
    ASSERT_NE(settingsHooks().commonControlsVersion, nullptr);
    EXPECT_EQ(settingsHooks().commonControlsVersion(), 600);
    ASSERT_NE(settingsHooks().millisecondsSinceStart, nullptr);
    EXPECT_LT(settingsHooks().millisecondsSinceStart(), 60000u);
    EXPECT_GT(settingsHooks().desktopWorkAreaRight(), 0);
    const std::string log = testkit::readFile(tree / "crash.log");
    EXPECT_EQ(countOf(log, "SetProcessWorkingSetSize failed  MinSize: "), 1) << log;
    // Every installed row of the hook table is in place, those of the
    // application object included.
    for (const ProgramHook& row : ProgramHookTable()) {
      SCOPED_TRACE(row.hook);
      if (row.installer) {
        EXPECT_TRUE(row.installed()) << "not installed by " << row.installer;
      }
    }
    // The peer channel: a peer that announces itself is a control-surface
    // client.
    ASSERT_TRUE(ConnectedProgramChannelOpen());
    const std::string channel = ConnectedProgramChannelPath();
    EXPECT_EQ(fs::path(channel), tree / "run/corvadyne/peers");
    const int peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, channel.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::connect(peer, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::send(peer, "HELLO 4 Video\n", 14, MSG_NOSIGNAL), 14);
    for (int i = 0; i < 100 && PollConnectedPrograms() == 0; ++i) ::usleep(10000);
    EXPECT_EQ(ConnectedProgramCount(), 1);
    EXPECT_EQ(ControlSurfacePeerCount(), 1);
    // "-e": nothing opened, nothing posted.
    EXPECT_EQ(app.commandLineResult().postedCommand, 0);
    const std::vector<int>& steps = app.stepsRun();
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front(), 1);
    EXPECT_EQ(steps.back(), 31);
    MainSettings.ScrubbingSpeed = 0.75f;
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_FALSE(app::MessageLoopInstalled());
    EXPECT_FALSE(CrashGuardInstalled());
    EXPECT_FALSE(plat::faultGuardInstalled());
    EXPECT_EQ(SysBase, nullptr);
    // The channel went with the exit.
    EXPECT_FALSE(ConnectedProgramChannelOpen());
    EXPECT_EQ(ControlSurfacePeerCount(), 0);
    EXPECT_FALSE(fs::exists(channel));
    ::close(peer);
    const testkit::ToolResult read =
        testkit::runTool({"crudini", "--get", ini.string(), "Factors", "ScrubbingSpeed"});
    EXPECT_EQ(read.exitCode, 0) << read.output;
    EXPECT_EQ(read.output.substr(0, 4), "0.75") << read.output;
    EXPECT_EQ(testkit::runTool({"crudini", "--get", ini.string(), "Setup", "WorkingSetSizeLog"})
                  .output.substr(0, 1),
              "0");
  }
}

TEST_F(AppObject, DamagedSettingsFileGivesDefaults) {
  testkit::writeFile(ini, std::string("\x00\xff[Factors\r\nScrubbingSpeed=\x01zz\r\n=\r\n[", 36));
  const char* argv[] = {"corvadyne", "-e", nullptr};
  CCor4App app(2, argv);
  app.setShellHooks(&shell, &ui);
  ASSERT_TRUE(app.InitInstance());
  EXPECT_FLOAT_EQ(MainSettings.ScrubbingSpeed, 0.25f);
  app.ExitInstance();
}

std::unique_ptr<CMainFrame> g_mainFrame;

TEST_F(AppObject, AMainFrameWithoutARequiredPictureEndsTheStartAtItsStep) {
  // A copy of the program's resources: whole, then without image 343.
  const fs::path copy = tree / "program";
  fs::copy(plat::programFolder(), copy, fs::copy_options::recursive);
  ::setenv("CORVADYNE_RESOURCES", copy.c_str(), 1);
  plat::registerFrameKitClasses();
  plat::clearMenuResources();
  plat::loadMenuResources(copy / "menus");
  startupServices().createMainFrame = [] {
    g_mainFrame = std::make_unique<CMainFrame>();
    return g_mainFrame->loadFrame() ? g_mainFrame->hwnd() : nullptr;
  };
  const char* argv[] = {"corvadyne", "-e", nullptr};
  for (bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "whole" : "without 343");
    if (!whole) {
      ASSERT_TRUE(fs::remove(copy / "res" / "bitmap" / "343.bmp"));
    }
    CCor4App app(2, argv);
    app.setShellHooks(&shell, &ui);
    EXPECT_EQ(app.InitInstance(), whole);
    if (!whole) {
      EXPECT_EQ(app.stepsRun().back(), 18) << "the start ends where the frame is made";
    }
    EXPECT_EQ(GetMainFrame() != nullptr, whole);
    app.ExitInstance();
    g_mainFrame.reset();
  }
  startupServices().createMainFrame = nullptr;
  ::unsetenv("CORVADYNE_RESOURCES");
  plat::clearMenuResources();
}

TEST_F(AppObject, SwitchesEndTheStartEarly) {
  struct Case {
    const char* arg;
    int lastStep;
  } cases[] = {{"-unregister", 1}, {"/UNREGISTER", 1}, {"/register", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    const char* argv[] = {"corvadyne", c.arg, nullptr};
    CCor4App app(2, argv);
    app.setShellHooks(&shell, &ui);
    app.setProgramPath("/usr/bin/corvadyne");
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.stepsRun().back(), c.lastStep);
    EXPECT_EQ(SysBase, nullptr) << "the engine never started";
    app.ExitInstance();
  }
  EXPECT_TRUE(fs::exists(tree / "data/applications/corvadyne.desktop"));
}

TEST_F(AppObject, UnwritableSettingsMoveToTheApplicationDataFolder) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes everywhere";
  const fs::path locked = tree / "locked";
  fs::create_directories(locked);
  SetMainSettingsFilePath(locked / "corvadyne.ini");
  ::chmod(locked.c_str(), 0500);
  const fs::path now = LocateMainSettingsFile();
  ::chmod(locked.c_str(), 0700);
  EXPECT_EQ(now, tree / "config/Orvanta/corvadyne/corvadyne.ini");
  EXPECT_EQ(MainSettingsFilePath(), now);
  EXPECT_TRUE(WriteIniInt("Setup", "Probe", 3));
  EXPECT_EQ(GetIniInt("Setup", "Probe", 0), 3);
}

TEST_F(AppObject, WritableSettingsFileIsProbedWithoutChange) {
  const std::string content = "[Factors]\r\nIniFileVersion=10017\r\n";
  testkit::writeFile(ini, content);
  EXPECT_EQ(LocateMainSettingsFile(), ini);
  EXPECT_EQ(testkit::readFile(ini), content);
  fs::remove(ini);
  EXPECT_EQ(LocateMainSettingsFile(), ini);
  EXPECT_TRUE(fs::exists(ini)) << "a missing file is created";
}

TEST(WorkingSet, MegabytesGiveTheMinimumSize) {
  struct Case {
    int megabytes;
    uint64_t total;
    bool apply;
    uint64_t min, max;
  } cases[] = {
      {128, 0x100000000ull, true, 128ull << 20, 0xFFFFFFFFull},
      {1, 0x100000000ull, true, 128ull << 20, 0xFFFFFFFFull},
      {256, 0x7FFFFFFFull, true, 256ull << 20, 0x7FFFFFFFull},
      {0, 0x100000000ull, false, 0, 0},
      {-5, 0x100000000ull, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.megabytes);
    const WorkingSetRequest r = WorkingSetRequestFor(c.megabytes, c.total);
    EXPECT_EQ(r.apply, c.apply);
    EXPECT_EQ(r.minBytes, c.min);
    EXPECT_EQ(r.maxBytes, c.max);
  }
}

}  // namespace
