// The command-line step of start-up: switches, the range and zoom arguments
// on a saved virtual project, and what an empty line posts to the frame.
#include "AudioEffects/AudioEffectsHooks.h"
#include "core/SampleStoreHooks.h"
#include <gtest/gtest.h>

#include <vector>

#include "app/CommandLine.h"
#include "app/QtShellHook.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "core/SettingsIni.h"
#include "core/SystemBase.h"
#include "platform/ui/wnd/Window.h"
#include "project/ProjectOpenSave.h"
#include "tests/kit/ScriptedUiHook.h"
#include "tests/kit/TestKit.h"

using namespace plat;

namespace {

TEST(CommandLineSpans, RegionAndZoomClampToTheProject) {
  struct Case {
    const char* name;
    int64_t length, a, b;
    SampleSpan region, zoom;
  } cases[] = {
      {"length 0 runs to the end", 100000, 44100, 0, {44100, 100000}, {44100, 100000}},
      {"start beyond the end becomes 0", 100000, 200000, 10, {0, 10}, {0, 10}},
      {"start at the end becomes 0", 100000, 100000, 5, {0, 5}, {0, 5}},
      {"length past the end is cut", 100000, 90000, 50000, {90000, 100000}, {90000, 100000}},
      {"negative length", 1000, 10, -5, {10, 1000}, {10, 1000}},
      {"zoom end below the start", 1000, 500, 400, {500, 900}, {500, 1000}},
      {"zoom end equal to the start", 1000, 500, 500, {500, 1000}, {500, 1000}},
      {"inside", 1000, 100, 200, {100, 300}, {100, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SampleSpan r = RegionSpan(c.length, c.a, c.b);
    EXPECT_EQ(r.left, c.region.left);
    EXPECT_EQ(r.right, c.region.right);
    const SampleSpan z = ZoomSpan(c.length, c.a, c.b);
    EXPECT_EQ(z.left, c.zoom.left);
    EXPECT_EQ(z.right, c.zoom.right);
  }
}

TEST(CommandLineSpans, NumberPairsNeverReadPastTheArgument) {
  struct Case {
    std::string text;
    bool ok;
    int64_t a, b;
  } cases[] = {
      {"44100,0", true, 44100, 0}, {"12,34", true, 12, 34},  {"12", true, 12, 0},
      {"12,", true, 12, 0},        {"12,x", true, 12, 0},    {"", false, 0, 0},
      {",5", false, 0, 0},         {"x", false, 0, 0},       {"-3,7", true, -3, 7},
      {"99999999999999999999999,1", true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The argument's bytes alone, so a read past the end is caught.
    std::vector<char> exact(c.text.begin(), c.text.end());
    int64_t a = -1, b = -1;
    EXPECT_EQ(ParseNumberPair(std::string(exact.begin(), exact.end()), &a, &b), c.ok);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
  }
}

TEST(CommandLineSwitches, SwitchesAreToldFromPaths) {
  struct Case {
    std::vector<std::string> args;
    bool opensNothing, logon, splash;
  } cases[] = {
      {{"-e"}, true, false, true},
      {{"/E"}, true, false, true},
      {{"-Lfoo"}, true, false, true},
      {{"/L"}, true, true, true},
      {{"song.vip", "/L"}, false, true, true},
      {{"/home/Lisa/song.vip"}, false, false, true},
      {{"/Lisa.vip"}, true, false, true},
      {{"/REGION:1,2"}, false, false, true},
      {{"-nologo", "x.vip"}, false, false, false},
      {{"/l"}, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    CommandLine line(c.args);
    EXPECT_EQ(line.opensNothing(), c.opensNothing);
    EXPECT_EQ(line.hasLogonSwitch(), c.logon);
    EXPECT_EQ(line.showSplash(), c.splash);
  }
  const char* argv[] = {"corvadyne", "-UNREGISTER", nullptr};
  EXPECT_TRUE(CommandLine(2, argv).firstIs("-unregister"));
  EXPECT_FALSE(CommandLine(2, argv).firstIs("-unreg"));
}

// Records the commands posted to the frame.
class Frame : public WindowBehavior {
 public:
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_COMMAND) commands.push_back(static_cast<int>(wParam));
    return defaultProc(msg, wParam, lParam);
  }
  std::vector<int> commands;
};

class CommandLineRun : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMainSettingsFilePath(dir / "corvadyne.ini");
    ResetMainSettings();
    ASSERT_TRUE(StartupDefaults());
    InstallAudioEffectsHooks();  // projects get and release their effect chains
    frame = createWindowWith(&frameBehavior, 0, "Static", "frame", 0, {0, 0, 10, 10},
                             HWND_MESSAGE, 0);
    shell.setMainFrame(frame);
    shell.setLogFolder(dir.path());
    setShellHook(&shell);
    setUiHook(&ui);
    commandLineServices() = CommandLineServices{};
  }
  void TearDown() override {
    for (ProjektInfo* p : opened) DeleteProjekt(p);
    sampleStoreHooks().initProjectEffects = nullptr;
    sampleStoreHooks().releaseProjectEffects = nullptr;
    FreeSystemBase();
    setUiHook(nullptr);
    setShellHook(nullptr);
    DestroyWindow(frame);
    SetMainSettingsFilePath({});
    ResetMainSettings();
  }
  // A virtual project of `length` samples saved under dir/name.
  std::string SavedVip(const char* name, int64_t length) {
    NewProjektParams r;
    r.np_Kind = kProjektKindVip;
    r.np_Tracks = 1;
    r.np_Name = name;
    r.np_Folder = dir.path().c_str();
    ProjektInfo* p = GlobalNewProjekt(&r);
    EXPECT_NE(p, nullptr);
    p->pi_Length = length;
    p->pi_HasFileName = 1;
    EXPECT_EQ(SaveProject(p, 0, 0, 1, 0), 1);
    const std::string path = (dir / name).string();
    DeleteProjekt(p);
    return path;
  }
  CommandLineResult Run(std::vector<std::string> args) {
    CommandLineResult r = HandleCommandLine(CommandLine(std::move(args)));
    for (ListNode* n = ListFirst(&SysBase->sb_PLProjekts); n; n = ListNext(n)) {
      auto* p = reinterpret_cast<ProjektInfo*>(n);
      bool known = false;
      for (ProjektInfo* o : opened) known = known || o == p;
      if (!known) opened.push_back(p);
    }
    pumpMessages();
    return r;
  }
  testkit::TempDir dir;
  testkit::ScriptedUiHook ui;
  QtShellHook shell;
  Frame frameBehavior;
  HWND frame = nullptr;
  std::vector<ProjektInfo*> opened;
};

// A virtual project has a floor of three minutes; the opened project is
// given the saved length its objects would give it.
int64_t g_length = 0;
ProjektInfo* OpenWithLength(const char* path, uint32_t flags) {
  ProjektInfo* p = OpenProjectFile(path, 0, 1, 1, flags);
  if (p) p->pi_Length = g_length;
  return p;
}

TEST_F(CommandLineRun, RegionArgumentsSetTheRangeOfTheSavedProject) {
  const std::string vip = SavedVip("Long.VIP", 100000);
  g_length = 100000;
  commandLineServices().openFileByType = &OpenWithLength;
  const std::string before = testkit::readFile(vip);
  struct Case {
    const char* region;
    int64_t left, right;
  } cases[] = {{"/REGION:44100,0", 44100, 100000},
               {"/region:200000,10", 0, 10},
               {"/REGION:300", 300, 100000}};  // no comma: to the end
  for (const Case& c : cases) {
    SCOPED_TRACE(c.region);
    const CommandLineResult r = Run({vip, c.region});
    ASSERT_EQ(r.projectsOpened, 1);
    ASSERT_NE(r.lastProject, nullptr);
    ASSERT_EQ(r.lastProject->pi_Length, 100000);
    EXPECT_EQ(r.lastProject->pi_RangeInfo.ri_Left, c.left);
    EXPECT_EQ(r.lastProject->pi_RangeInfo.ri_Right, c.right);
    for (ProjektInfo* p : opened) DeleteProjekt(p);
    opened.clear();
  }
  EXPECT_EQ(testkit::readFile(vip), before) << "opening never writes";
}

TEST_F(CommandLineRun, ZoomShowsTheClampedSpan) {
  const std::string vip = SavedVip("Short.VIP", 1000);
  g_length = 1000;
  commandLineServices().openFileByType = &OpenWithLength;
  static SampleSpan shown;
  shown = {-1, -1};
  commandLineServices().applyZoom = [](ProjektInfo*, int64_t a, int64_t b) { shown = {a, b}; };
  const CommandLineResult r = Run({vip, "/ZOOM:500,400"});
  EXPECT_EQ(r.projectsOpened, 1);
  EXPECT_EQ(shown.left, 500);
  EXPECT_EQ(shown.right, 1000);
}

TEST_F(CommandLineRun, RangeSwitchWithoutAProjectIsAFileName) {
  const CommandLineResult r = Run({"/REGION:0,10", "/ZOOM:1,2"});
  EXPECT_EQ(r.projectsOpened, 0);
  EXPECT_EQ(r.filesFailed, 2);
  EXPECT_TRUE(frameBehavior.commands.empty());
  // A file that does not open leaves no current project: the switch behind
  // it is a file name again.
  const CommandLineResult r2 = Run({(dir / "missing.vip").string(), "/REGION:0,10"});
  EXPECT_EQ(r2.filesFailed, 2);
}

TEST_F(CommandLineRun, EmptyLineOrLogonSwitchPostsTheStartCommand) {
  MainSettings.Flags |= 0x2000;
  struct Case {
    std::vector<std::string> args;
    int shown;  // "Startup"/"FirstRunWizardShown"
    int command;
  } cases[] = {{{}, 0, 33816}, {{}, 1, 32907}, {{"/L"}, 0, 33816}, {{"x.vip", "/L"}, 1, 32907}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    WriteIniInt("Startup", "FirstRunWizardShown", c.shown);
    frameBehavior.commands.clear();
    const CommandLineResult r = Run(c.args);
    EXPECT_EQ(r.firstRun, c.shown == 0);
    EXPECT_EQ(r.projectsOpened + r.filesFailed, 0) << "nothing is opened";
    EXPECT_EQ(frameBehavior.commands, std::vector<int>{c.command});
  }
  EXPECT_EQ(MainSettings.Flags & 0x2000, 0);
  // "-e" opens nothing and posts nothing.
  frameBehavior.commands.clear();
  const CommandLineResult e = Run({"-e", "x.vip"});
  EXPECT_EQ(e.projectsOpened + e.filesFailed, 0);
  EXPECT_TRUE(frameBehavior.commands.empty());
  // The wave drawing switch posts its command.
  Run({"/DRAWWAVE"});
  EXPECT_EQ(frameBehavior.commands, std::vector<int>{33135});
}

}  // namespace
