#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <string>
#include <vector>

#include "DSP/ui/VisuWindow.h"
#include "app/FrameToolCommands.h"
#include "app/LogIn.h"
#include "app/MainFrame.h"
#include "app/SplashWnd.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "engine/PlayPosition.h"
#include "core/SettingsIni.h"
#include "core/SystemBase.h"
#include "core/UsageStatistics.h"
#include "dialogs/Workspaces.h"
#include "platform/base/Paths.h"
#include "platform/base/Time.h"
#include "platform/ui/frame/FrameWindow.h"
#include "platform/ui/frame/MenuBar.h"
#include "platform/ui/frame/MenuResources.h"
#include "platform/ui/wnd/CommonDialogs.h"
#include "platform/ui/wnd/Dialog.h"
#include "platform/ui/wnd/Menu.h"
#include "platform/ui/wnd/Window.h"
#include "app/DocumentChecks.h"
#include "record/InputMonitoring.h"
#include "record/RecordState.h"
#include "tests/kit/TestKit.h"

namespace {

using plat::UINT;

std::vector<std::string>& trace() {
  static std::vector<std::string> t;
  return t;
}

// The application's end of the route: the about box and one more command.
class AppTarget : public plat::CommandTarget {
 public:
  AppTarget() {
    addCommand(57664, [] { trace().push_back("about"); });
  }
};

plat::HWND g_video = nullptr;
int g_videoWidth = 320, g_videoHeight = 240;
bool g_stretchVisible = false, g_shortcutEditorVisible = false;

class FrameToolCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::resetWindowSystemForTesting();
    plat::setMessageClock(&clock);
    plat::registerFrameKitClasses();
    plat::clearMenuResources();
    ASSERT_GT(plat::loadMenuResources(plat::programFolder() / "menus"), 0);
    SetMainSettingsFilePath(dir.path() / "corvadyne.ini");
    savedFlags2 = MainSettings.Flags2;
    savedFlags = MainSettings.Flags;
    MainSettings.Flags2 |= 0x8;
    savedServices = mainFrameServices();
    savedTools = frameToolServices();
    MainFrameServices& s = mainFrameServices();
    s.playbackRunning = [] { return false; };
    s.closeAllProjects = [](int) { return true; };
    s.writeUsageStatistics = nullptr;
    s.releaseEngine = nullptr;
    s.saveAndCloseManagerWindows = nullptr;
    InstallFrameToolCommands();
    FrameToolServices& t = frameToolServices();
    t.videoWindow = [] { return g_video; };
    t.videoSize = [](int* w, int* h) {
      *w = g_videoWidth;
      *h = g_videoHeight;
      return true;
    };
    t.stretchDialogVisible = [] { return g_stretchVisible; };
    t.shortcutEditorVisible = [] { return g_shortcutEditorVisible; };
    t.playTutorialVideo = [](int i) { trace().push_back("tutorial " + std::to_string(i)); };
    t.chooseSkinSet = [](int i) { trace().push_back("skin set " + std::to_string(i)); };
    g_stretchVisible = g_shortcutEditorVisible = false;
    g_videoWidth = 320;
    g_videoHeight = 240;
    trace().clear();
    ViewOptionWord = DisplayOptionWord = 0;
    DynamicMenuKind = 0;
    FrameMenuState = 0;
    FrameMenuSelectTime = 0;
    SetFrameToolCommand(toolcmd::kCdToc, [](UINT) { trace().push_back("toc"); });
    plat::setAppCommandTarget(&app);
    ShellState = 0;
    ShellMode = 0;
    SetActiveWorkspaceId(0);
    EnableSplash(0);
    frame = std::make_unique<CMainFrame>();
    plat::Rect r{0, 0, 1000, 640};
    ASSERT_TRUE(frame->loadFrame(kMainFrameResource,
                                 plat::WS_OVERLAPPEDWINDOW | plat::FWS_ADDTOTITLE, nullptr, &r));
    plat::ShowWindow(frame->hwnd(), plat::SW_SHOW);
    CSplashWnd::Hide(0);
    plat::pumpMessages();
  }
  void TearDown() override {
    stopRecording();
    if (g_video) plat::DestroyWindow(g_video);
    g_video = nullptr;
    frame.reset();
    SetFrameToolCommand(toolcmd::kCdToc, nullptr);
    plat::setAppCommandTarget(nullptr);
    mainFrameServices() = savedServices;
    frameToolServices() = savedTools;
    MainSettings.Flags2 = savedFlags2;
    MainSettings.Flags = savedFlags;
    WorkspaceList().clear();
    ViewOptionWord = DisplayOptionWord = 0;
    ShellState = 0;
    ShellMode = 0;
    SetActiveWorkspaceId(0);
    plat::resetWindowSystemForTesting();
    plat::setMessageClock(nullptr);
    plat::clearMenuResources();
    SetMainSettingsFilePath({});
  }

  // A multitrack recording of a VIP runs.
  void startRecording() {
    monitoringHooks().playbackRuns = [] { return true; };
    MainSettings.Flags = (MainSettings.Flags | 0x4) & ~0x8;
    sb_RecordState.fetch_or(0x80);
    RecordRunning.store(1);
    ASSERT_TRUE(RecordingRuns());
  }
  void stopRecording() {
    RecordRunning.store(0);
    sb_RecordState.fetch_and(~0x80u);
    monitoringHooks() = MonitoringHooks{};
  }
  // A command from a menu (lParam 0), as the menu bar sends it.
  void menuCommand(UINT id) {
    plat::SendMessage(frame->hwnd(), plat::WM_COMMAND, id, 0);
    plat::pumpMessages();
  }
  // The item's state after the update handlers ran over a popup holding it.
  UINT itemState(UINT id) {
    plat::HMENU popup = plat::CreatePopupMenu();
    plat::AppendMenu(popup, plat::MF_STRING, id, "item");
    plat::updateMenuItems(popup, frame.get());
    const UINT state = plat::GetMenuState(popup, id, plat::MF_BYCOMMAND);
    plat::DestroyMenu(popup);
    return state;
  }
  bool grey(UINT id) { return (itemState(id) & plat::MF_GRAYED) != 0; }
  bool ticked(UINT id) { return (itemState(id) & plat::MF_CHECKED) != 0; }

  testkit::TempDir dir;
  plat::ManualClock clock;
  AppTarget app;
  std::unique_ptr<CMainFrame> frame;
  int32_t savedFlags2 = 0;
  uint32_t savedFlags = 0;
  MainFrameServices savedServices;
  FrameToolServices savedTools;
};

TEST_F(FrameToolCommandsTest, WhileRecordingAListedCommandDoesNothingAndItsItemIsGreyed) {
  menuCommand(toolcmd::kCdToc);
  EXPECT_FALSE(grey(toolcmd::kCdToc));
  startRecording();
  menuCommand(toolcmd::kCdToc);
  EXPECT_TRUE(grey(toolcmd::kCdToc));
  // Not on the list: the about box still opens.
  menuCommand(57664);
  stopRecording();
  menuCommand(toolcmd::kCdToc);
  EXPECT_EQ(trace(), (std::vector<std::string>{"toc", "about", "toc"}));
}

TEST_F(FrameToolCommandsTest, TheTimeStretchDialogLeavesOnlyTheAboutBoxAndTheHelp) {
  g_stretchVisible = true;
  menuCommand(toolcmd::kCdToc);
  menuCommand(57664);
  EXPECT_TRUE(grey(toolcmd::kCdToc));
  EXPECT_FALSE(grey(57664));
  // Notifications with other codes are not filtered.
  EXPECT_FALSE(FrameCommandFilter(toolcmd::kCdToc, 5, nullptr));
  EXPECT_TRUE(FrameCommandFilter(toolcmd::kCdToc, plat::CN_COMMAND, nullptr));
  for (UINT kept : {1098u, 57664u, 57666u, 57671u})
    EXPECT_FALSE(FrameCommandFilter(kept, plat::CN_COMMAND, nullptr)) << kept;
  EXPECT_TRUE(FrameCommandFilter(57665, plat::CN_COMMAND, nullptr));
  EXPECT_EQ(trace(), (std::vector<std::string>{"about"}));
}

TEST_F(FrameToolCommandsTest, TheShortcutEditorsKeyFieldSwallowsEveryCommand) {
  plat::HWND field = plat::CreateWindowEx(0, "Edit", "", plat::WS_CHILD | plat::WS_VISIBLE, 0, 0,
                                          80, 20, frame->hwnd(), 449);
  plat::HWND other = plat::CreateWindowEx(0, "Edit", "", plat::WS_CHILD | plat::WS_VISIBLE, 0, 30,
                                          80, 20, frame->hwnd(), 450);
  ASSERT_NE(field, nullptr);
  g_shortcutEditorVisible = true;
  plat::SetFocus(field);
  menuCommand(57664);
  menuCommand(toolcmd::kCdToc);
  EXPECT_TRUE(grey(57664));
  EXPECT_TRUE(FrameCommandFilter(1234, 7, nullptr)) << "every request";
  plat::SetFocus(other);
  menuCommand(57664);
  g_shortcutEditorVisible = false;
  plat::SetFocus(field);
  menuCommand(toolcmd::kCdToc);
  EXPECT_EQ(trace(), (std::vector<std::string>{"about", "toc"}));
  plat::DestroyWindow(field);
  plat::DestroyWindow(other);
}

TEST_F(FrameToolCommandsTest, WorkspaceFlagsKeepTheWorkspaceApplyingToOneKind) {
  WorkspaceList() = {{3, 8, "Nur VIP"}, {4, 9, "Beide"}, {5, 4 | 8, "Fest"}, {11, 8, "Elf"}};
  SetActiveWorkspaceId(3);
  EXPECT_TRUE(ticked(toolcmd::kVipWorkspace));
  EXPECT_FALSE(ticked(toolcmd::kWaveWorkspace));
  menuCommand(toolcmd::kVipWorkspace);
  EXPECT_EQ(FindWorkspace(3)->flags, 8u) << "still applies to VIPs";
  menuCommand(toolcmd::kWaveWorkspace);
  EXPECT_EQ(FindWorkspace(3)->flags, 9u);
  menuCommand(toolcmd::kVipWorkspace);
  EXPECT_EQ(FindWorkspace(3)->flags, 1u);
  EXPECT_FALSE(ticked(toolcmd::kVipWorkspace));
  EXPECT_TRUE(ticked(toolcmd::kWaveWorkspace));
  // Workspaces 11 and 12 are fixed.
  SetActiveWorkspaceId(11);
  menuCommand(toolcmd::kWaveWorkspace);
  EXPECT_EQ(FindWorkspace(11)->flags, 8u);
  // Deleting: never workspace 0 nor one with bit 4, and while the dialog is
  // missing not at all.
  const FrameToolCommand* del = FindFrameToolCommand(toolcmd::kDeleteWorkspace);
  ASSERT_NE(del, nullptr);
  EXPECT_EQ(del->run, nullptr);
  EXPECT_NE(del->waitsFor, nullptr);
  SetFrameToolCommand(toolcmd::kDeleteWorkspace, [](UINT) {});
  struct Case {
    int id;
    bool enabled;
  };
  for (Case c : {Case{0, false}, Case{5, false}, Case{4, true}, Case{77, false}}) {
    SetActiveWorkspaceId(c.id);
    EXPECT_EQ(!grey(toolcmd::kDeleteWorkspace), c.enabled) << c.id;
  }
  SetFrameToolCommand(toolcmd::kDeleteWorkspace, nullptr);
  SetActiveWorkspaceId(4);
  EXPECT_TRUE(grey(toolcmd::kDeleteWorkspace)) << "waits for its dialog";
}

TEST_F(FrameToolCommandsTest, VideoSizesResizeTheClientAreaAndTickTheSizeItHas) {
  g_video = plat::CreateWindowEx(0, "Static", "Video", plat::WS_OVERLAPPEDWINDOW, 10, 10, 500, 400,
                                 nullptr, 0);
  ASSERT_NE(g_video, nullptr);
  plat::Rect window, client;
  menuCommand(toolcmd::kVideoQuarter);
  plat::GetClientRect(g_video, &client);
  EXPECT_EQ(client.width(), 80);
  EXPECT_EQ(client.height(), 60);
  plat::GetWindowRect(g_video, &window);
  EXPECT_EQ(window.left, 10) << "resized without moving";
  EXPECT_TRUE(plat::IsWindowVisible(g_video));
  EXPECT_TRUE(ticked(toolcmd::kVideoQuarter));
  EXPECT_FALSE(ticked(toolcmd::kVideoHalf));
  struct Case {
    UINT id;
    int w, h;
  };
  for (Case c : {Case{toolcmd::kVideoDouble, 640, 480}, Case{toolcmd::kVideoOwn, 320, 240},
                 Case{toolcmd::kVideoHalf, 160, 120}}) {
    menuCommand(c.id);
    plat::GetClientRect(g_video, &client);
    EXPECT_EQ(client.width(), c.w) << c.id;
    EXPECT_EQ(client.height(), c.h) << c.id;
    EXPECT_TRUE(ticked(c.id)) << c.id;
  }
  // A width of 0 does nothing, and the items are greyed.
  g_videoWidth = 0;
  menuCommand(toolcmd::kVideoQuarter);
  plat::GetClientRect(g_video, &client);
  EXPECT_EQ(client.width(), 160);
  EXPECT_TRUE(grey(toolcmd::kVideoQuarter));
}

TEST_F(FrameToolCommandsTest, OptionWordsToggleAndTickTheirItems) {
  struct Case {
    UINT id;
    uint32_t* word;
    uint32_t bit;
    bool tickedWhenSet;
  };
  for (Case c : {Case{toolcmd::kDspDisplay, &DisplayOptionWord, kDisplayDspPerformance, true},
                 Case{toolcmd::kTrackEditor, &ViewOptionWord, kViewTrackEditorOff, false},
                 Case{toolcmd::kVideoWindow, &ViewOptionWord, kViewVideoHidden, false}}) {
    const uint32_t before = *c.word;
    menuCommand(c.id);
    EXPECT_EQ(*c.word, before ^ c.bit) << c.id;
    EXPECT_EQ(ticked(c.id), c.tickedWhenSet) << c.id;
    menuCommand(c.id);
    EXPECT_EQ(*c.word, before) << c.id;
    EXPECT_EQ(ticked(c.id), !c.tickedWhenSet) << c.id;
  }
  // Hiding the video window hides it.
  g_video = plat::CreateWindowEx(0, "Static", "Video", plat::WS_OVERLAPPEDWINDOW | plat::WS_VISIBLE,
                                 0, 0, 200, 100, nullptr, 0);
  menuCommand(toolcmd::kVideoWindow);
  EXPECT_FALSE(plat::IsWindowVisible(g_video));
}

TEST_F(FrameToolCommandsTest, TheVisualisationCommandOpensAndClosesItsWindows) {
  ASSERT_TRUE(VisuWindows().empty());
  EXPECT_FALSE(ticked(toolcmd::kVisualisation));
  menuCommand(toolcmd::kVisualisation);
  ASSERT_FALSE(VisuWindows().empty()) << "a default window opens";
  EXPECT_TRUE(ticked(toolcmd::kVisualisation));
  menuCommand(toolcmd::kVisualisation);
  EXPECT_TRUE(VisuWindows().empty());
  EXPECT_FALSE(ticked(toolcmd::kVisualisation));
}

TEST_F(FrameToolCommandsTest, TheMainMenuSetsTheDynamicMenuKindAndTheKindChoosesWhatAnIdDoes) {
  DynamicMenuKind = kMenuKindSkinSets;
  // Another menu leaves the kind as it is.
  plat::HMENU other = plat::CreateMenu();
  plat::SendMessage(frame->hwnd(), plat::WM_INITMENU, reinterpret_cast<plat::WPARAM>(other), 0);
  EXPECT_EQ(DynamicMenuKind, kMenuKindSkinSets);
  plat::DestroyMenu(other);
  plat::HMENU main = plat::GetMenu(frame->hwnd());
  ASSERT_NE(main, nullptr);
  plat::SendMessage(frame->hwnd(), plat::WM_INITMENU, reinterpret_cast<plat::WPARAM>(main), 0);
  EXPECT_EQ(DynamicMenuKind, kMenuKindMain);
  menuCommand(34601);
  EXPECT_TRUE(trace().empty()) << "the main menu's kind runs nothing";
  DynamicMenuKind = kMenuKindSkinSets;
  menuCommand(34601);
  DynamicMenuKind = kMenuKindTutorials;
  menuCommand(34601);
  menuCommand(toolcmd::kTutorialFirst + 4);
  EXPECT_EQ(trace(), (std::vector<std::string>{"skin set 1", "tutorial 1", "tutorial 4"}));
}

TEST_F(FrameToolCommandsTest, SelectingAMenuItemSetsTheMenuStateAndItsTime) {
  plat::HMENU main = plat::GetMenu(frame->hwnd());
  // A pop-up item does nothing extra.
  plat::SendMessage(frame->hwnd(), plat::WM_MENUSELECT, plat::MAKEWPARAM(0, plat::MF_POPUP),
                    reinterpret_cast<plat::LPARAM>(main));
  EXPECT_EQ(FrameMenuState, 0);
  EXPECT_EQ(FrameMenuSelectTime, 0u);
  const uint32_t before = plat::tickCountMs();
  plat::SendMessage(frame->hwnd(), plat::WM_MENUSELECT, plat::MAKEWPARAM(33891, 0),
                    reinterpret_cast<plat::LPARAM>(main));
  const uint32_t after = plat::tickCountMs();
  EXPECT_EQ(FrameMenuState, kMenuStateItemSelected);
  EXPECT_LE(FrameMenuSelectTime - before, after - before);
  EXPECT_NE(FrameMenuSelectTime, 0u);
}

TEST_F(FrameToolCommandsTest, ABarsCommandShowsAndHidesItAndMarksTheToolbarSetChanged) {
  plat::ControlBar* bar = frame->getControlBar(59392);
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(plat::IsWindowVisible(bar->hwnd()));
  frame->toolbarSet().setChanged(false);
  EXPECT_TRUE(ticked(59392));
  menuCommand(59392);
  EXPECT_FALSE(plat::IsWindowVisible(bar->hwnd()));
  EXPECT_TRUE(frame->toolbarSet().changed());
  EXPECT_FALSE(ticked(59392));
  menuCommand(59392);
  EXPECT_TRUE(plat::IsWindowVisible(bar->hwnd()));
  // A bar the frame does not have is greyed.
  EXPECT_TRUE(grey(19412));
}

TEST_F(FrameToolCommandsTest, EveryRowWithoutAHandlerNamesItsOwnerAndIsGreyed) {
  int waiting = 0;
  for (const FrameToolCommand& row : FrameToolCommandTable()) {
    if (row.run) continue;
    ++waiting;
    EXPECT_NE(row.waitsFor, nullptr) << row.first;
    EXPECT_TRUE(grey(row.first)) << row.first;
    EXPECT_TRUE(grey(row.last)) << row.last;
  }
  EXPECT_GT(waiting, 0);
  // The track list's updates wait for the project's state.
  EXPECT_TRUE(grey(34000));
  EXPECT_TRUE(grey(34127));
  // An unknown command goes nowhere and breaks nothing.
  menuCommand(31999);
  EXPECT_TRUE(trace().empty());
}

TEST_F(FrameToolCommandsTest, ThePictureOfTheWindowMenuWithGreyedAndTickedItems) {
  plat::HMENU main = plat::GetMenu(frame->hwnd());
  ASSERT_NE(main, nullptr);
  plat::HMENU windows = plat::GetSubMenu(main, 1);
  ASSERT_NE(windows, nullptr);
  plat::updateMenuItems(windows, frame.get());
  EXPECT_TRUE(plat::GetMenuState(windows, toolcmd::kTrackEditor, plat::MF_BYCOMMAND) &
              plat::MF_CHECKED);
  EXPECT_TRUE(plat::GetMenuState(windows, toolcmd::kTimeDisplay, plat::MF_BYCOMMAND) &
              plat::MF_GRAYED);
  plat::Rect r;
  plat::GetWindowRect(frame->hwnd(), &r);
  bool saved = false;
  plat::setMenuTestHook([&](plat::HWND popup, plat::HMENU) -> UINT {
    plat::Rect pr;
    plat::GetWindowRect(popup, &pr);
    const plat::Rect area{r.left, r.top, std::max(r.right, pr.right), std::max(r.bottom, pr.bottom)};
    saved = plat::saveScreenPng(area, "frame-window-menu.png");
    return 0;
  });
  plat::TrackPopupMenu(windows, plat::TPM_RETURNCMD, r.left + 60, r.top + 40, 0, frame->hwnd());
  plat::setMenuTestHook(nullptr);
  EXPECT_TRUE(saved);
}

TEST_F(FrameToolCommandsTest, AWorkersCursorMessageMovesTheActiveProjectsPlayCursor) {
  ProjektInfo project{};
  project.pi_Kind = kProjektKindWave;
  project.pi_Length = 10000;
  project.pi_RangeInfo = {100, 100, 0, 0, 0, 0};
  SetActiveProject(&project);
  EXPECT_EQ(plat::SendMessage(frame->hwnd(), kMsgSetPlayCursor, 4000, 0), 1);
  EXPECT_EQ(GetPlayCursor(&project), 4000);
  // Beyond the end the cursor stays.
  EXPECT_EQ(plat::SendMessage(frame->hwnd(), kMsgSetPlayCursor, 20000, 0), 1);
  EXPECT_EQ(GetPlayCursor(&project), 4000);
  SetActiveProject(nullptr);
  EXPECT_EQ(plat::SendMessage(frame->hwnd(), kMsgSetPlayCursor, 5, 0), 1) << "no project";
  // The other worker messages wait for their owners with the results they
  // will give; a stale object pointer is never touched.
  EXPECT_EQ(plat::SendMessage(frame->hwnd(), kMsgObjectEditor, 1, 0xDEAD0), 1);
  EXPECT_EQ(plat::SendMessage(frame->hwnd(), kMsgPluginIdle, 0xDEAD0, 3), 0);
  static int beeps = 0;
  frameToolServices().beep = [](int f, int d) { beeps += f == 880 && d == 100; };
  EXPECT_EQ(plat::SendMessage(frame->hwnd(), kMsgBeep, 880, 100), 0);
  EXPECT_EQ(beeps, 1);
}

TEST_F(FrameToolCommandsTest, ScreenSharingReportsTheMissingComponentForEachSide) {
  ResetUsageStatistics();
  std::vector<std::string> shown;
  plat::setModalTestHook([&](plat::HWND box) {
    shown.push_back(plat::windowText(plat::GetDlgItem(box, plat::kMessageBoxTextId)));
    plat::EndDialog(box, plat::IDOK);
  });
  menuCommand(toolcmd::kShareHost);
  menuCommand(toolcmd::kShareGuest);
  plat::setModalTestHook(nullptr);
  EXPECT_EQ(shown, (std::vector<std::string>{"PCVisit ScreenSharing server is not installed!",
                                             "PCVisit ScreenSharing client is not installed!"}));
  EXPECT_EQ(UsageEventList(UsageFunctions),
            (std::vector<std::string>{"PCVisit ScreenSharingServer not installed",
                                      "PCVisit ScreenSharingClient not installed"}));
  EXPECT_TRUE(UsageEventList(UsageScreenSharing).empty());
  ResetUsageStatistics();
}

TEST_F(FrameToolCommandsTest, TheCdMeterMediumAndOptionAreSetTickedAndFiled) {
  ResetUsageStatistics();
  static int medium = 3;
  EXPECT_TRUE(grey(toolcmd::kCdMediumFirst + 5)) << "no project to set it on";
  frameToolServices().projectMediumKind = [] { return &medium; };
  EXPECT_TRUE(ticked(toolcmd::kCdMediumFirst + 3));
  menuCommand(toolcmd::kCdMediumFirst + 5);
  EXPECT_EQ(medium, 5);
  EXPECT_EQ(LastCdMeterMedium, 5);
  menuCommand(toolcmd::kCdMedium16);
  EXPECT_EQ(medium, 16);
  EXPECT_TRUE(ticked(toolcmd::kCdMedium16));
  EXPECT_FALSE(ticked(toolcmd::kCdMediumFirst + 5));
  CdMeterOptions = 0;
  EXPECT_TRUE(ticked(toolcmd::kCdOptionOff));
  menuCommand(toolcmd::kCdOptionOn);
  EXPECT_EQ(CdMeterOptions, 1u);
  EXPECT_TRUE(ticked(toolcmd::kCdOptionOn));
  EXPECT_FALSE(ticked(toolcmd::kCdOptionOff));
  menuCommand(toolcmd::kCdOptionOff);
  EXPECT_EQ(CdMeterOptions, 0u);
  EXPECT_EQ(UsageEventList(UsageFunctions).size(), 4u);
  EXPECT_EQ(UsageEventList(UsageFunctions).front(), "CDMeter Medium changed");
  ResetUsageStatistics();
}

// A stub xdg-open first on PATH writes its arguments to a file.
class WebPages : public FrameToolCommandsTest {
 protected:
  void SetUp() override {
    FrameToolCommandsTest::SetUp();
    bin = dir.path() / "bin";
    std::filesystem::create_directories(bin);
    record = dir.path() / "opened.txt";
    {
      std::ofstream stub(bin / "xdg-open");
      stub << "#!/bin/sh\nprintf '%s|' \"$@\" >> '" << record.string() << "'\n";
    }
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    savedPath = path ? path : "";
    setenv("PATH", (bin.string() + ":" + savedPath).c_str(), 1);
    config = dir.path() / "Install.cfg";
    static std::string file;
    file = config.string();
    frameToolServices().installSettingsFile = [](const char*) { return file; };
  }
  void TearDown() override {
    setenv("PATH", savedPath.c_str(), 1);
    FrameToolCommandsTest::TearDown();
  }
  void writeConfig(const std::string& text) { std::ofstream(config) << text; }
  // What the stub got, once the started program ended.
  std::string opened() {
    for (int i = 0; i < 200; ++i) {
      std::ifstream in(record);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (!text.empty()) return text;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
  }
  bool nothingOpened() {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return !std::filesystem::exists(record);
  }
  std::filesystem::path bin, record, config;
  std::string savedPath;
};

TEST_F(WebPages, TheDownloadPageOfTheInstallSettingsOpensThroughXdgOpen) {
  writeConfig("[Online]\nDownloadPage=https://sounds.example.org/get?a=1&b=2\n");
  menuCommand(toolcmd::kDownloadSounds);
  EXPECT_EQ(opened(), "https://sounds.example.org/get?a=1&b=2|");
}

TEST_F(WebPages, TheSynthPageOpensOnlyWhenOneIsNamed) {
  writeConfig("[Online]\nSynthUrl=notfound\n");
  menuCommand(toolcmd::kDownloadSynth);
  EXPECT_TRUE(nothingOpened());
  writeConfig("[Online]\nSynthUrl=http://synth.example.org/setups\n");
  menuCommand(toolcmd::kDownloadSynth);
  EXPECT_EQ(opened(), "http://synth.example.org/setups|");
}

TEST_F(WebPages, AFileAddressOrAProgramPathIsRefused) {
  for (const char* bad : {"file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)",
                          "https://", "https://a.example.org/x y", "--help"}) {
    writeConfig(std::string("[Online]\nSynthUrl=") + bad + "\n");
    EXPECT_FALSE(IsWebPageUrl(bad)) << bad;
    menuCommand(toolcmd::kDownloadSynth);
  }
  EXPECT_TRUE(nothingOpened());
  EXPECT_TRUE(IsWebPageUrl("HTTPS://Example.org/"));
}

TEST_F(WebPages, WithoutAnAddressTheCommunityPageOpensNothingAndIsFiledAsAnOnlineService) {
  ResetUsageStatistics();
  menuCommand(toolcmd::kCommunity);
  EXPECT_TRUE(nothingOpened()) << "no address is built in";
  EXPECT_EQ(UsageEventList(UsageOnlineServices),
            (std::vector<std::string>{"OpenOnlineCommunity"}));
  ResetUsageStatistics();
}

}  // namespace
