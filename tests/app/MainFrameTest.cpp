#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/CorStatusBar.h"
#include "app/MainFrame.h"
#include "app/SplashWnd.h"
#include "controls/Dib.h"
#include "dialogs/BatchProgress.h"
#include "DSP/RangeCommandHooks.h"
#include "core/Lists.h"
#include "core/Progress.h"
#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "core/ShellHooks.h"
#include "core/SystemBase.h"
#include "core/SettingsIni.h"
#include "platform/base/Paths.h"
#include "platform/base/TextCatalogue.h"
#include "platform/base/Thread.h"
#include "platform/ui/frame/FrameWindow.h"
#include "platform/ui/frame/MenuResources.h"
#include "platform/ui/wnd/CommonDialogs.h"
#include "platform/ui/wnd/Dialog.h"
#include "platform/ui/wnd/Screen.h"
#include "platform/ui/wnd/Window.h"
#include "tests/kit/ScriptedUiHook.h"
#include "tests/kit/TestKit.h"

namespace {

namespace fs = std::filesystem;
using plat::UINT;

std::vector<std::string>& trace() {
  static std::vector<std::string> t;
  return t;
}
bool g_playing = false, g_projectsLeft = false;

class MainFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::resetWindowSystemForTesting();
    plat::setMessageClock(&clock);
    plat::registerFrameKitClasses();
    plat::clearMenuResources();
    ASSERT_GT(plat::loadMenuResources(plat::programFolder() / "menus"), 0);
    SetMainSettingsFilePath(dir.path() / "corvadyne.ini");
    savedFlags2 = MainSettings.Flags2;
    MainSettings.Flags2 |= 0x8;
    savedServices = mainFrameServices();
    trace().clear();
    g_playing = false;
    g_projectsLeft = false;
    MainFrameServices& s = mainFrameServices();
    s.playbackRunning = [] { return g_playing; };
    s.stopPlayback = [](unsigned flags) {
      g_playing = false;
      trace().push_back("stop " + std::to_string(flags));
    };
    s.closeAllProjects = [](int) {
      trace().push_back(std::string("close projects") + (g_playing ? " while playing" : ""));
      return !g_projectsLeft;
    };
    s.writeUsageStatistics = [] { trace().push_back("usage"); };
    s.saveDockingLayout = [] { trace().push_back("docking"); };
    s.rememberTransportConsolePlacement = [](int) { trace().push_back("transport"); };
    s.storeVisuWindowSettings = [](int main) { trace().push_back("visu " + std::to_string(main)); };
    s.saveAndCloseManagerWindows = [] { trace().push_back("managers"); };
    s.releaseEngine = [] { trace().push_back("engine"); };
    ShellState = 0;
    ShellMode = 0;
    SetActiveWorkspaceId(0);
    EnableSplash(1);
  }
  void TearDown() override {
    CSplashWnd::Hide(0);
    frame.reset();
    mainFrameServices() = savedServices;
    MainSettings.Flags2 = savedFlags2;
    ShellState = 0;
    ShellMode = 0;
    SetActiveWorkspaceId(0);
    plat::resetWindowSystemForTesting();
    plat::setMessageClock(nullptr);
    plat::clearMenuResources();
    SetMainSettingsFilePath({});
  }
  bool make() {
    frame = std::make_unique<CMainFrame>();
    plat::Rect r{0, 0, 1000, 640};
    // Made hidden and shown afterwards, as the program does.
    const bool ok = frame->loadFrame(kMainFrameResource,
                                     plat::WS_OVERLAPPEDWINDOW | plat::FWS_ADDTOTITLE, nullptr, &r);
    if (ok) plat::ShowWindow(frame->hwnd(), plat::SW_SHOW);
    plat::pumpMessages();
    return ok;
  }
  std::vector<UINT> dockIds(UINT dockBar) {
    plat::DockBar* db = frame->dockBarOf(dockBar);
    return db ? db->barIds() : std::vector<UINT>{};
  }
  std::string toolbarFile() const { return (dir.path() / "corvadyne_TB.ini").string(); }

  testkit::TempDir dir;
  plat::ManualClock clock;
  std::unique_ptr<CMainFrame> frame;
  int32_t savedFlags2 = 0;
  MainFrameServices savedServices;
};

UINT barId(int i) { return ToolbarSet::kBarIds[static_cast<size_t>(i)]; }

TEST_F(MainFrameTest, BarsAreMadeAndDockedInTheirPlaces) {
  ASSERT_TRUE(make());
  EXPECT_EQ(GetMainFrame(), frame.get());
  EXPECT_EQ(GetMainFrameHwnd(), frame->hwnd());
  EXPECT_NE(GetMainFrameMDIClient(), nullptr);
  // Top: bar 0 with bar 7 beside it, then bar 3 (and the hidden bars).
  const std::vector<UINT> top = dockIds(plat::AFX_IDW_DOCKBAR_TOP);
  auto pos = [](const std::vector<UINT>& v, UINT id) {
    for (size_t i = 0; i < v.size(); ++i)
      if (v[i] == id) return static_cast<int>(i);
    return -1;
  };
  ASSERT_GE(pos(top, barId(0)), 0);
  EXPECT_EQ(pos(top, barId(7)), pos(top, barId(0)) + 1) << "bar 7 right of bar 0 in its row";
  EXPECT_GT(pos(top, barId(3)), pos(top, barId(7)));
  const std::vector<UINT> bottom = dockIds(plat::AFX_IDW_DOCKBAR_BOTTOM);
  EXPECT_EQ(pos(bottom, barId(8)), pos(bottom, barId(1)) + 1);
  EXPECT_EQ(pos(bottom, 40509), pos(bottom, CWorkSpaceToolBar::kBarId) + 1);
  EXPECT_EQ(pos(bottom, 40510), pos(bottom, 40509) + 1);
  EXPECT_GE(pos(bottom, barId(2)), 0);
  EXPECT_FALSE(plat::IsWindowVisible(frame->toolbarSet().GetBar(2)->hwnd()));
  EXPECT_EQ(frame->buttonBar(0).buttonCount(), 9);
  EXPECT_EQ(frame->buttonBar(1).buttonCount(), 3);
  EXPECT_EQ(plat::GetDlgCtrlID(frame->buttonBar(0).button(3)), 33599);
  // The status panes: 1 and 2 as wide as the indicator text plus 50.
  plat::StatusBar* status = frame->statusBar();
  ASSERT_NE(status, nullptr);
  ASSERT_EQ(status->paneCount(), 3);
  const int expected = status->textWidth("WWWWWWWWWWW") + plat::kStatusPaneMargin + 50;
  for (int i = 1; i <= 2; ++i) {
    UINT id = 0, style = 0;
    int width = 0;
    status->getPaneInfo(i, &id, &style, &width);
    EXPECT_EQ(width, expected) << i;
  }
  EXPECT_EQ(status->paneStyle(0) & plat::SBPS_STRETCH, plat::SBPS_STRETCH);
  // The shared pictures and maps.
  for (UINT id : kRequiredImages) EXPECT_NE(frame->image(id), nullptr) << id;
  for (UINT id : kFrameBitmaps) EXPECT_NE(frame->bitmap(id), nullptr) << id;
  EXPECT_NE(frame->icon(474), nullptr);
  EXPECT_NE(FaceBrush, nullptr);
  EXPECT_EQ(frame->toolbarWorkspace(), 0);
}

TEST_F(MainFrameTest, WithoutTheToolbarBitThereAreNoBarsAndNoStatusBar) {
  MainSettings.Flags2 &= ~0x8;
  ASSERT_TRUE(make());
  EXPECT_EQ(frame->statusBar(), nullptr);
  EXPECT_FALSE(frame->barsMade());
  EXPECT_TRUE(frame->controlBars().empty());
  // Saving a layout with no bars writes nothing.
  frame->SaveToolbarLayout(0, nullptr, 0);
  EXPECT_FALSE(fs::exists(toolbarFile()));
}

TEST_F(MainFrameTest, AMissingRequiredImageMakesCreationFail) {
  // A copy of the program's resources without image 343.
  const fs::path copy = dir.path() / "program";
  fs::create_directories(copy / "res");
  fs::copy(plat::programFolder() / "res", copy / "res", fs::copy_options::recursive);
  ASSERT_TRUE(fs::remove(copy / "res" / "bitmap" / "343.bmp"));
  ::setenv("CORVADYNE_RESOURCES", copy.c_str(), 1);
  const bool made = make();
  ::unsetenv("CORVADYNE_RESOURCES");
  EXPECT_FALSE(made);
  EXPECT_EQ(GetMainFrame(), nullptr);
  EXPECT_EQ(frame->hwnd(), nullptr);
  EXPECT_EQ(PostMainFrameMessage(plat::WM_NULL, 0, 0), 0);
}

TEST_F(MainFrameTest, TheVelocityMapsAndTheSharedPaletteAreAsComputed) {
  VelocityColorMap map{};
  map[128] = 0x123456;
  ReadVelocityColorMap(map, nullptr);
  EXPECT_EQ(map[0], 0xFF0000u);    // blue 255
  EXPECT_EQ(map[127], 0x8000FEu);  // blue 128, red 254
  EXPECT_EQ(map[128], 0x7F0000u);  // blue 127, red 0
  // An 8-bit or narrow picture gives the computed map too.
  for (auto [w, bytes] : {std::pair{200u, 1u}, std::pair{100u, 3u}}) {
    CDIB narrow;
    ASSERT_TRUE(narrow.Create(w, 2, bytes));
    VelocityColorMap m{};
    ReadVelocityColorMap(m, &narrow);
    EXPECT_EQ(m[127], 0x8000FEu) << w;
  }
  // The skin's map: the first pixels of its bottom row, entry 128 kept.
  ASSERT_TRUE(make());
  const VelocityColorMap& vip = frame->vipVelocityMap();
  EXPECT_NE(vip[0], 0xFF0000u);
  EXPECT_EQ(vip[128], 0u);

  BuildSharedPalette();
  plat::PaletteEntry e[256];
  ASSERT_EQ(SharedPalette().getEntries(0, 256, e), 256);
  EXPECT_EQ(e[7].peRed, 192);
  EXPECT_EQ(e[20].peRed, 255);
  EXPECT_EQ(e[20].peGreen, 0);
  EXPECT_EQ(e[35].peRed, 255 - 16 * 15);
  // 84..99: 0x808080 towards 0xC8C8C8 in steps of 72 / 16 = 4.
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(e[84 + k].peRed, 128 + 4 * k) << k;
    EXPECT_EQ(e[84 + k].peBlue, 128 + 4 * k) << k;
  }
  // 100: 0x808080 towards black, -128 / 16 = -8.
  EXPECT_EQ(e[115].peGreen, 128 - 8 * 15);
  // 148: 0x182994 (red 0x94, green 0x29, blue 0x18).
  EXPECT_EQ(e[148].peRed, 0x94);
  EXPECT_EQ(e[148].peBlue, 0x18);
  EXPECT_EQ(e[200].peRed + e[200].peGreen + e[200].peBlue, 0);
}

TEST_F(MainFrameTest, SkinPicturesLoadByTheirSkinNameAndWindowsCentreOnTheScreen) {
  ASSERT_TRUE(make());
  struct Case {
    const char* path;
    int loaded;
  } cases[] = {{"Bitmaps\\velo_vip_map.bmp", 1},
               {"BITMAPS\\VELO_VIP_MAP.BMP", 1},
               {"velo_vip_map.bmp", 1},
               {"bitmaps\\missing.bmp", 0}};
  for (const Case& c : cases) {
    std::unique_ptr<CDIB> dib;
    EXPECT_EQ(LoadDibFile(frame.get(), c.path, &dib, nullptr, true), c.loaded) << c.path;
    ASSERT_NE(dib, nullptr) << "an empty picture stays in the slot";
    if (c.loaded) {
      EXPECT_EQ(dib->GetWidth(), 128) << c.path;
    }
  }
  // Without a slot the frame's own default slots take it.
  EXPECT_EQ(LoadDibFile(frame.get(), "SplashScreen.bmp", nullptr, nullptr, true), 1);
  ASSERT_NE(frame->defaultImage(), nullptr);
  EXPECT_EQ(frame->defaultImage()->GetWidth(), 480);
  EXPECT_EQ(LoadDibFile(nullptr, "SplashScreen.bmp", nullptr, nullptr, true), 0);

  plat::HWND w = plat::CreateWindowEx(0, "Static", "", plat::WS_POPUP, 3, 4, 200, 101, nullptr, 0);
  CenterWindowOnDesktop(w);
  const plat::Rect area = plat::screenWorkArea();
  plat::Rect r;
  plat::GetWindowRect(w, &r);
  EXPECT_EQ(r,
            (plat::Rect{area.left + (area.width() - 200) / 2, area.top + (area.height() - 101) / 2,
                        area.left + (area.width() - 200) / 2 + 200,
                        area.top + (area.height() - 101) / 2 + 101}));
  plat::DestroyWindow(w);
}

TEST_F(MainFrameTest, PostingWhileTheFrameClosesDropsTheMessageButAnswersAsPosted) {
  ASSERT_TRUE(make());
  ShellState |= kShellStateClosing;
  EXPECT_NE(PostMainFrameMessage(plat::WM_COMMAND, 40999, 0), 0);
  EXPECT_EQ(plat::pumpMessages(), 0) << "nothing was posted";
  ShellState &= ~kShellStateClosing;
  EXPECT_NE(PostMainFrameMessage(plat::WM_NULL, 0, 0), 0);
  EXPECT_EQ(plat::pumpMessages(), 1);
}

// The test's thread is the main thread; no shell frame takes core's own
// requests, so only the frame's messages move the bar.
struct MainThreadShell : ShellHook {
  MainThreadShell() : id(plat::currentThreadId()) { setShellHook(this); }
  ~MainThreadShell() override { setShellHook(nullptr); }
  int WriteLogEntry(std::string_view, bool, const char*, const char*) override { return 1; }
  bool PostWindowMessage(WindowHandle, uint32_t, uintptr_t, intptr_t) override { return false; }
  WindowHandle MainFrame() override { return nullptr; }
  uint32_t MainThreadId() override { return id; }
  uint32_t id;
};

// The commands of a menu, in their places: a popup as its texts' count of
// items and then its own commands, each separator as 0.
std::vector<UINT> menuShape(plat::HMENU menu) {
  std::vector<UINT> shape;
  const int n = plat::GetMenuItemCount(menu);
  for (int i = 0; i < n; ++i) {
    if (plat::HMENU sub = plat::GetSubMenu(menu, i)) {
      const std::vector<UINT> inner = menuShape(sub);
      shape.push_back(0xFFFF0000u | static_cast<UINT>(inner.size()));
      shape.insert(shape.end(), inner.begin(), inner.end());
    } else {
      shape.push_back(plat::GetMenuItemID(menu, i));
    }
  }
  return shape;
}

TEST_F(MainFrameTest, TheMenuBarComesInTheLanguageOfTheTextsWithTheSameCommands) {
  ASSERT_TRUE(make());
  plat::HMENU german = frame->menu();
  ASSERT_NE(german, nullptr);
  const std::vector<UINT> germanShape = menuShape(german);
  EXPECT_EQ(plat::menuString(german, 0, plat::MF_BYPOSITION), "&Datei");
  EXPECT_EQ(plat::menuString(german, 1, plat::MF_BYPOSITION), "&Fenster");
  plat::HMENU file = plat::GetSubMenu(german, 0);
  const int last = plat::GetMenuItemCount(file) - 1;
  EXPECT_EQ(plat::GetMenuItemID(file, last), static_cast<UINT>(plat::ID_APP_EXIT));
  EXPECT_EQ(plat::menuString(file, static_cast<UINT>(last), plat::MF_BYPOSITION), "&Beenden");
  // A picture of the open "Datei" menu over the frame; choosing Exit from
  // it closes the frame.
  plat::setMenuTestHook([](plat::HWND popup, plat::HMENU) {
    EXPECT_TRUE(plat::saveWindowPng(popup, "main-frame-file-menu.png"));
    return static_cast<UINT>(plat::ID_APP_EXIT);
  });
  plat::Rect fr;
  plat::GetWindowRect(frame->hwnd(), &fr);
  EXPECT_EQ(
      plat::TrackPopupMenu(file, plat::TPM_RETURNCMD, fr.left + 8, fr.top + 40, 0, frame->hwnd()),
      plat::ID_APP_EXIT);
  plat::setMenuTestHook(nullptr);
  plat::SendMessage(frame->hwnd(), plat::WM_COMMAND, plat::ID_APP_EXIT, 0);
  plat::pumpMessages();
  EXPECT_EQ(frame->hwnd(), nullptr) << "File, Exit closes the frame";
  frame.reset();

  ASSERT_TRUE(plat::loadLanguageCatalogue(plat::programFolder() / "texts" / "en.texts"));
  const bool made = make();
  plat::unloadLanguageCatalogue();
  ASSERT_TRUE(made);
  plat::HMENU english = frame->menu();
  EXPECT_EQ(plat::menuString(english, 0, plat::MF_BYPOSITION), "&File");
  EXPECT_EQ(plat::menuString(english, 1, plat::MF_BYPOSITION), "&Window");
  file = plat::GetSubMenu(english, 0);
  EXPECT_EQ(plat::menuString(file, static_cast<UINT>(plat::GetMenuItemCount(file) - 1),
                             plat::MF_BYPOSITION),
            "E&xit");
  EXPECT_EQ(menuShape(english), germanShape) << "both menus hold the same commands in one order";
  EXPECT_GT(germanShape.size(), 60u);
}

TEST_F(MainFrameTest, AWorkersProgressRequestsRunOnTheFrameAndLowerTheirCount) {
  ASSERT_TRUE(make());
  MainThreadShell shell;
  testkit::ScriptedUiHook ui;
  ProgressReporter reporter;
  std::thread worker([&] {
    // A range past 2^31 is kept in units of 65536; half of it is reached.
    reporter.Start(0, int64_t{1} << 32, 0, ProgressReporter::kBarFlag);
    reporter.Update(int64_t{1} << 31);
    for (int request : {1, 3, 2}) {
      reporter.NotePostedRequest();
      EXPECT_NE(PostMainFrameMessage(WM_MAINFRAME_PROGRESS, static_cast<plat::WPARAM>(request),
                                     reinterpret_cast<plat::LPARAM>(&reporter)),
                0);
    }
  });
  worker.join();
  EXPECT_EQ(reporter.PendingMessages(), 3);
  plat::pumpMessages();
  EXPECT_EQ(reporter.PendingMessages(), 0);
  using Kind = testkit::ScriptedUiHook::Record::Kind;
  const auto records = ui.records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].kind, Kind::ProgressBegin);
  EXPECT_EQ(records[1].kind, Kind::ProgressUpdate);
  EXPECT_DOUBLE_EQ(records[1].fraction, 0.5);
  EXPECT_EQ(records[2].kind, Kind::ProgressEnd);
  EXPECT_FALSE(IsProgressActive());
  // Without a record nothing happens.
  EXPECT_EQ(plat::SendMessage(frame->hwnd(), WM_MAINFRAME_PROGRESS, 1, 0), 0);
  EXPECT_EQ(ui.records().size(), 3u);
}

std::vector<ProjektInfo*> g_painted;
std::map<ProjektInfo*, uint32_t> g_displayFlags;

TEST_F(MainFrameTest, MarkedProjectsAreRepaintedVirtualOnesFirstAndTheirMarkCleared) {
  ASSERT_TRUE(StartupDefaults());
  ProjektInfo projects[4] = {};
  ListHead* lists[4] = {&SysBase->sb_Projekts, &SysBase->sb_PLProjekts, &SysBase->sb_Projekts,
                        &SysBase->sb_PLProjekts};
  int32_t* counts[4] = {&SysBase->sb_ProjektCount, &SysBase->sb_PLProjektCount,
                        &SysBase->sb_ProjektCount, &SysBase->sb_PLProjektCount};
  // Wave 0 and VIP 1 are marked, wave 2 is not, VIP 3 has other bits only.
  const uint32_t flags[4] = {kDisplayRepaintTracks | 0x40, kDisplayRepaintTracks, 0x40, 0x201};
  g_displayFlags.clear();
  g_painted.clear();
  for (int i = 0; i < 4; ++i) {
    ListAddTail(lists[i], &projects[i].pi_Node, counts[i], 0);
    g_displayFlags[&projects[i]] = flags[i];
  }
  mainFrameServices().projectDisplayFlags = [](ProjektInfo* p) {
    auto it = g_displayFlags.find(p);
    return it == g_displayFlags.end() ? nullptr : &it->second;
  };
  const RangeCommandHooks savedRange = rangeCommandHooks();
  rangeCommandHooks().paintProjectTracks = [](ProjektInfo* p) { g_painted.push_back(p); };
  RepaintMarkedProjects();  // no frame yet: nothing
  EXPECT_TRUE(g_painted.empty());
  ASSERT_TRUE(make());
  RepaintMarkedProjects();
  EXPECT_EQ(g_painted, (std::vector<ProjektInfo*>{&projects[1], &projects[0]}));
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(g_displayFlags[&projects[i]], flags[i] & ~kDisplayRepaintTracks) << i;
  RepaintMarkedProjects();
  EXPECT_EQ(g_painted.size(), 2u) << "a cleared mark paints nothing";
  rangeCommandHooks() = savedRange;
  for (ProjektInfo& p : projects) ListRemove(&p.pi_Node, nullptr, 0);
  FreeSystemBase();
}

TEST_F(MainFrameTest, APostedMessageBoxShowsItsTextOnceAndAnEmptyOneShowsNone) {
  ASSERT_TRUE(make());
  std::vector<std::string> shown;
  uint32_t modeWhileShown = 0;
  plat::setModalTestHook([&](plat::HWND box) {
    shown.push_back(plat::windowText(plat::GetDlgItem(box, plat::kMessageBoxTextId)));
    modeWhileShown = ShellMode.load();
    plat::EndDialog(box, plat::IDOK);
  });
  SetPendingMainFrameMessage("");
  EXPECT_NE(PostMainFrameMessage(WM_MAINFRAME_MESSAGEBOX, 0, 0), 0);
  plat::pumpMessages();
  EXPECT_TRUE(shown.empty());
  SetPendingMainFrameMessage("Disk full");
  PostMainFrameMessage(WM_MAINFRAME_MESSAGEBOX, 0, 0);
  PostMainFrameMessage(WM_MAINFRAME_MESSAGEBOX, 0, 0);
  plat::pumpMessages();
  plat::setModalTestHook(nullptr);
  EXPECT_EQ(shown, (std::vector<std::string>{"Disk full"}));
  EXPECT_NE(modeWhileShown & kShellModeMessageBox, 0u);
  EXPECT_EQ(ShellMode.load() & kShellModeMessageBox, 0u);
}

TEST_F(MainFrameTest, ClosingStopsPlaybackFirstAndACancelledSaveKeepsTheFrame) {
  ASSERT_TRUE(make());
  g_playing = true;
  g_projectsLeft = true;  // the user cancels a project's save question
  plat::SendMessage(frame->hwnd(), plat::WM_CLOSE, 0, 0);
  // The windows store their state although the frame stays.
  EXPECT_EQ(trace(), (std::vector<std::string>{"stop 17", "close projects", "docking", "transport",
                                               "visu 1", "managers"}));
  EXPECT_TRUE(plat::IsWindow(frame->hwnd()));
  EXPECT_EQ(GetIniInt("MenuConfig", "MenuConfigEntries", -7, toolbarFile().c_str()), 0);
  EXPECT_EQ(GetIniInt("WorkspaceSetup", "Count", -7, toolbarFile().c_str()), 1);
  EXPECT_EQ(GetIniInt("Workspace0", "WorkspaceID", -7, toolbarFile().c_str()), 0);
  EXPECT_EQ(GetIniInt("Windows", "MainLeftEdge", -7), 0);
  EXPECT_EQ(GetIniInt("Windows", "MainRightEdge", -7), 1000);
  EXPECT_NE(GetIniInt("W0-Summary", "Bars", 0, toolbarFile().c_str()), 0) << "layout written";
  EXPECT_EQ(ShellState.load() & kShellStateClosing, 0u);
  EXPECT_NE(PostMainFrameMessage(plat::WM_NULL, 0, 0), 0);
  EXPECT_EQ(plat::pumpMessages(), 1) << "posting works again";

  // Nothing left: the statistics, then the frame goes.
  g_projectsLeft = false;
  trace().clear();
  plat::SendMessage(frame->hwnd(), plat::WM_CLOSE, 0, 0);
  EXPECT_EQ(trace(), (std::vector<std::string>{"close projects", "docking", "transport", "visu 1",
                                               "managers", "usage", "engine"}));
  EXPECT_EQ(frame->hwnd(), nullptr);
  EXPECT_NE(ShellMode.load() & kShellModeClosed, 0u);
}

TEST_F(MainFrameTest, AfterAWorkspaceSwitchTheToolbarLayoutIsNotWritten) {
  ASSERT_TRUE(make());
  g_projectsLeft = true;
  SetActiveWorkspaceId(3);
  mainFrameServices().saveAndCloseManagerWindows = savedServices.saveAndCloseManagerWindows;
  plat::SendMessage(frame->hwnd(), plat::WM_CLOSE, 0, 0);
  for (const char* section : {"W0-Summary", "W3-Summary"})
    EXPECT_EQ(GetIniString(section, "Bars", "<none>", toolbarFile().c_str()), "<none>") << section;
  for (const char* section : {"MenuConfig", "MenuConfig3"})
    EXPECT_EQ(GetIniInt(section, "MenuConfigEntries", -7, toolbarFile().c_str()), -7) << section;
  EXPECT_EQ(GetIniInt("Windows", "MainBottomEdge", -7), 640);
  // The workspace list and the managers' count are written all the same.
  EXPECT_EQ(GetIniInt("WorkspaceSetup", "ActiveWorkspaceID", -7, toolbarFile().c_str()), 3);
  EXPECT_EQ(GetIniInt("ManagerConfig", "Count", -7), 0);
}

TEST_F(MainFrameTest, AStoredToolbarLayoutComesBackWithTheNextFrame) {
  ASSERT_TRUE(make());
  plat::ToolBar* bar3 = frame->toolbarSet().GetBar(3);
  frame->floatControlBar(bar3, {420, 300});
  ASSERT_TRUE(bar3->isFloating());
  g_projectsLeft = false;
  plat::SendMessage(frame->hwnd(), plat::WM_CLOSE, 0, 0);
  ASSERT_EQ(frame->hwnd(), nullptr);
  ASSERT_TRUE(make());
  EXPECT_TRUE(frame->toolbarSet().GetBar(3)->isFloating());
  plat::Rect r;
  plat::GetWindowRect(plat::GetAncestorTopLevel(frame->toolbarSet().GetBar(3)->hwnd()), &r);
  EXPECT_EQ(r.left, 420);
  EXPECT_EQ(r.top, 300);
}

TEST_F(MainFrameTest, TheSplashWindowWaitsForTheStartUpAndThePictureIsSaved) {
  ASSERT_TRUE(make());
  CSplashWnd* splash = CSplashWnd::Current();
  ASSERT_NE(splash, nullptr) << "shown on the frame's creation";
  const plat::HWND hwnd = splash->hwnd();
  EXPECT_EQ(splash->readyBits(), CSplashWnd::kFrameReady);
  plat::Rect r;
  plat::GetWindowRect(hwnd, &r);
  EXPECT_EQ(r.width(), 480);
  EXPECT_EQ(plat::GetWindow(hwnd, plat::GW_OWNER), frame->hwnd());
  EXPECT_TRUE(plat::saveWindowPng(hwnd, "splash-window.png"));
  // However many ticks pass, only the frame has reported.
  plat::runMessagesFor(20 * CSplashWnd::kTimerMs);
  ASSERT_EQ(CSplashWnd::Current(), splash);
  EXPECT_TRUE(plat::IsWindow(hwnd));
  EXPECT_EQ(splash->readyBits(), CSplashWnd::kFrameReady | CSplashWnd::kTimerTick);
  CSplashWnd::Hide(CSplashWnd::kStartupReady);
  EXPECT_EQ(CSplashWnd::Current(), nullptr);
  EXPECT_FALSE(plat::IsWindow(hwnd));
  // Splash display off: none is shown.
  EnableSplash(0);
  CSplashWnd::ShowSplashScreen(frame->hwnd());
  EXPECT_EQ(CSplashWnd::Current(), nullptr);
}

TEST_F(MainFrameTest, ThePictureOfTheFrame) {
  ASSERT_TRUE(make());
  CSplashWnd::Hide(0);
  plat::pumpMessages();
  EXPECT_TRUE(plat::saveWindowPng(frame->hwnd(), "main-frame.png"));
}

}  // namespace

// ---------------------------------------------------------------------------
// The status panes and the progress bar.

namespace {

// Records the texts the status control is sent.
class SetTextRecorder : public plat::WindowBehavior {
 public:
  std::vector<std::pair<plat::WPARAM, std::string>> sent;
  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override {
    if (msg == plat::SB_SETTEXT)
      sent.emplace_back(wParam, lParam ? reinterpret_cast<const char*>(lParam) : "");
    return defaultProc(msg, wParam, lParam);
  }
};

class StatusPanes : public MainFrameTest {
 protected:
  void SetUp() override {
    MainFrameTest::SetUp();
    progressBarState() = ProgressBarState{};
    clock.set(100000);
    ASSERT_TRUE(make());
    CSplashWnd::Hide(0);
    status = frame->statusBar();
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(plat::attachBehavior(status->hwnd(), &recorder));
  }
  void TearDown() override {
    if (status && status->hwnd()) plat::detachBehavior(status->hwnd(), &recorder);
    progressBarState() = ProgressBarState{};
    MainFrameTest::TearDown();
  }
  void text(const char* t, int pane, uint32_t kind) {
    SetStatusBarText(frame.get(), t, pane, kind);
  }
  std::string last(int pane) {
    for (auto it = recorder.sent.rbegin(); it != recorder.sent.rend(); ++it)
      if (static_cast<int>(it->first & 0xFF) == pane) return it->second;
    return "<none>";
  }
  plat::Rect inner() {
    plat::Rect r;
    status->getItemRect(0, &r);
    return {r.left + 1, r.top + 1, r.right - 2, r.bottom - 1};
  }
  plat::ColorRef pixel(int x, int y) {
    plat::HDC dc = plat::GetDC(status->hwnd());
    const plat::ColorRef c = plat::GetPixel(dc, x, y);
    plat::ReleaseDC(status->hwnd(), dc);
    return c;
  }
  plat::StatusBar* status = nullptr;
  SetTextRecorder recorder;
};

TEST(StatusTextRules, WhatReplacesWhat) {
  struct Case {
    uint32_t old;
    int64_t age;
    uint32_t kind;
    int pane;
    bool playing;
    bool shown;
    bool sameText = false;  // the pane already shows the new text
  } cases[] = {
      {kStatusSyncState, 500, kStatusLostSynch, 2, false, false},
      {kStatusSyncState, 1000, kStatusLostSynch, 2, false, true},
      // After its second "Lost Synch" still goes through the repeat check:
      // the same text again in a small pane is not sent, in pane 0 it is.
      {kStatusSyncState, 1000, kStatusLostSynch, 2, false, false, true},
      {kStatusSyncState, 1000, kStatusLostSynch, 1, false, false, true},
      {kStatusSyncState, 1000, kStatusLostSynch, 0, false, true, true},
      {kStatusSyncState, 500, kStatusLostSynch, 0, false, false, true},
      {kStatusSyncState, 5000, kStatusLowPriority, 2, true, false},
      {kStatusSyncState, 5000, kStatusLowPriority, 2, false, true},
      {kStatusSyncLocked, 5000, kStatusSyncState, 2, false, false},
      {kStatusDeviceError, 60000, kStatusLowPriority, 2, false, false},
      {0x70002, 999, 0, 2, false, false},
      {0x70002, 1000, 0, 2, false, true},
      {0x70002, 10, 0x70002, 2, false, true},
      {0, 0, 0, 3, false, false},
  };
  for (const Case& c : cases) {
    CMainFrame::StatusPaneRecord rec;
    rec.kind = c.old;
    rec.time = 1000;
    std::snprintf(rec.text, sizeof rec.text, "%s", c.sameText ? "after" : "before");
    EXPECT_EQ(StatusTextRules::Accept(rec, c.pane, c.kind, "after", 1000 + c.age, c.playing),
              c.shown)
        << std::hex << c.old << " -> " << c.kind << std::dec << " after " << c.age << " pane "
        << c.pane << (c.sameText ? " same text" : "");
  }
}

TEST_F(StatusPanes, LostSynchWaitsASecondAndRepeatsOfTheSmallPanesAreNotSent) {
  text("Chasing", 2, kStatusSyncState);
  clock.advance(500);
  text("Lost Synch", 2, kStatusLostSynch);
  EXPECT_EQ(last(2), "Chasing");
  clock.advance(500);
  text("Lost Synch", 2, kStatusLostSynch);
  EXPECT_EQ(last(2), "Lost Synch");
  // A low-priority text never replaces a device error.
  text("Device failed", 2, kStatusDeviceError);
  clock.advance(60000);
  text("hint", 2, kStatusLowPriority);
  EXPECT_EQ(last(2), "Device failed");

  recorder.sent.clear();
  text("24 Bit Playback", 1, 0x10000 | 1);
  text("24 Bit Playback", 1, 0x10000 | 1);
  text("Ready", 0, 0);
  text("Ready", 0, 0);
  ASSERT_EQ(recorder.sent.size(), 3u);
  EXPECT_EQ(recorder.sent[0].first & 0xFF, 1u);
  EXPECT_EQ(recorder.sent[1].first, 0u);
  EXPECT_EQ(recorder.sent[2].first, 0u);
  // Pop-out texts are raised; locked objects hold their pane.
  text("Pop", 1, kStatusPopOut);
  EXPECT_EQ(recorder.sent.back().first, plat::SBT_POPOUT | 1u);
  text("Object(s) locked!", 1, kStatusLocked);
  EXPECT_EQ(frame->statusPanes[1].held, 1);
}

TEST_F(StatusPanes, TheProgressBarsTextAndFill) {
  const plat::Rect in = inner();
  // An empty range draws as a span of one.
  const ProgressRange same{5, 5, true};
  StartProgressBar(frame.get(), 0, 0, 0, true);
  SetProgressPosition(frame.get(), 6, &same, 0, 0);
  EXPECT_NE(LastProgressBarText().find(" 100% "), std::string::npos) << LastProgressBarText();
  for (auto [f, shown] : {std::pair{1.5f, " 100% "}, std::pair{-0.5f, " 0% "}}) {
    DrawProgressBar(frame.get(), in, f, 0, 0);
    EXPECT_NE(LastProgressBarText().find(shown), std::string::npos) << f;
  }
  // Pass 2 of 3 at one half: half the whole bar.
  progressBarState().passes = 3;
  progressBarState().currentPass = 2;
  DrawProgressBar(frame.get(), in, 0.5f, 0, 0);
  EXPECT_NE(LastProgressBarText().find(" 50% "), std::string::npos) << LastProgressBarText();
  const int y = in.top + 2;
  EXPECT_EQ(pixel(in.left + in.width() * 45 / 100, y), kProgressFill);
  EXPECT_EQ(pixel(in.left + in.width() * 55 / 100, y), kProgressBackground);
  // After a second the remaining time: 2 s for the half, 2 s still to go
  // and one added.
  progressBarState() = ProgressBarState{};
  StartProgressBar(frame.get(), 0, 0, 0, true);
  clock.advance(2000);
  DrawProgressBar(frame.get(), in, 0.5f, 0, 0);
  EXPECT_NE(LastProgressBarText().find(": "), std::string::npos) << LastProgressBarText();
  EXPECT_NE(LastProgressBarText().find(":03"), std::string::npos) << LastProgressBarText();
  // A secondary bar keeps quiet for 3 s after a status text.
  text("Saved", 0, 0);
  const std::string before = LastProgressBarText();
  DrawProgressBar(frame.get(), in, 0.9f, 0, 1);
  EXPECT_EQ(LastProgressBarText(), before);
}

TEST_F(StatusPanes, ARunningBatchKeepsTheNormalCursorAsAnAbortWindowDoes) {
  ASSERT_FALSE(BatchProgressOpen());  // no batch has run
  const int before = plat::waitCursorCount();
  StartProgressBar(frame.get(), 0, 0, 0, false);
  EXPECT_TRUE(progressBarState().waitCursor);
  EXPECT_TRUE(progressBarState().noAbort);
  EXPECT_EQ(plat::waitCursorCount(), before + 1);
  ClearProgressBar(frame.get());
  EXPECT_EQ(plat::waitCursorCount(), before);

  // A batch's progress dialog registered (it is only ever compared, never
  // used, by the frame).
  alignas(8) unsigned char dialog[8] = {};
  CurrentBatchProgressDialog = reinterpret_cast<CBatchProgress*>(dialog);
  ASSERT_TRUE(BatchProgressOpen());
  StartProgressBar(frame.get(), 0, 0, 0, false);
  EXPECT_FALSE(progressBarState().waitCursor);
  EXPECT_TRUE(progressBarState().noAbort);
  EXPECT_EQ(plat::waitCursorCount(), before);
  ClearProgressBar(frame.get());
  CurrentBatchProgressDialog = nullptr;
  // Preloading the file cache never shows it either.
  StartProgressBar(frame.get(), 1016, 0, 0, false);
  EXPECT_FALSE(progressBarState().waitCursor);
  ClearProgressBar(frame.get());
  EXPECT_EQ(plat::waitCursorCount(), before);
}

TEST_F(StatusPanes, TheBarTextIsCutAtItsEndToFitThePane) {
  const plat::Rect in = inner();
  std::string longText(200, 'W');
  std::snprintf(frame->statusPanes[0].text, kStatusTextSize, "%s", longText.c_str());
  DrawProgressBar(frame.get(), in, 0.25f, 0, 0);
  EXPECT_NE(LastProgressBarText().find("  25% "), std::string::npos);
  // Ink (colour 0) reaches close to the end of the pane, never past its
  // last five pixels.
  plat::HDC dc = plat::GetDC(status->hwnd());
  int lastInk = -1;
  for (int x = in.left; x < in.right; ++x)
    for (int y = in.top; y < in.bottom; ++y)
      if (plat::GetPixel(dc, x, y) == 0) lastInk = x;
  plat::ReleaseDC(status->hwnd(), dc);
  EXPECT_GT(lastInk, in.right - 40);
  EXPECT_LT(lastInk, in.right - 1);
}

TEST_F(StatusPanes, AFramePictureWithTheBarAtHalf) {
  ASSERT_TRUE(BeginFrameProgress("Normalisieren..."));
  text("Ready", 1, 0x10000);
  ASSERT_TRUE(UpdateFrameProgress(0.5, ""));
  EXPECT_NE(LastProgressBarText().find("Normalisieren...  50% "), std::string::npos);
  plat::pumpMessages();
  EXPECT_TRUE(plat::saveWindowPng(frame->hwnd(), "main-frame-progress.png"));
  EXPECT_EQ(pixel(inner().left + 3, inner().top + 2), kProgressFill);
  EndFrameProgress();
  EXPECT_EQ(pixel(inner().left + 3, inner().top + 2), kProgressBackground);
}

TEST_F(StatusPanes, AWorkersTextIsCopiedAndDroppedWhileTheFrameCloses) {
  std::string buffer = "from the worker";
  bool posted = false;
  std::thread worker([&] { posted = PostMainFrameStatusText(buffer.c_str(), 1, 0x10000); });
  worker.join();
  ASSERT_TRUE(posted);
  buffer = "overwritten";  // the message carries its own copy
  plat::pumpMessages();
  EXPECT_EQ(last(1), "from the worker");
  ShellState |= kShellStateClosing;
  std::thread late([&] { posted = PostMainFrameStatusText("late", 1, 0x10000); });
  late.join();
  EXPECT_FALSE(posted);
  EXPECT_EQ(plat::pumpMessages(), 0);
  ShellState &= ~kShellStateClosing;
}

// The engine's threads post message 1144 with buffers of their own (a
// literal, a static buffer): the frame shows them and leaves them alone,
// beside a copy the frame's poster made, which it frees.
TEST_F(StatusPanes, TextsTheEngineThreadsOwnAreShownAndNotFreed) {
  static char cacheText[32] = "Disk: 12 %";
  std::thread engine([&] {
    plat::PostMessage(frame->hwnd(), WM_MAINFRAME_STATUSTEXT, 0x10001,
                      reinterpret_cast<plat::LPARAM>(cacheText));
    PostMainFrameStatusText("copied", 0, 0);
    plat::PostMessage(frame->hwnd(), WM_MAINFRAME_STATUSTEXT, 0,
                      reinterpret_cast<plat::LPARAM>("      Cache vorgeladen"));
  });
  engine.join();
  plat::pumpMessages();
  EXPECT_EQ(last(1), "Disk: 12 %");
  EXPECT_EQ(last(0), "      Cache vorgeladen");
  EXPECT_STREQ(cacheText, "Disk: 12 %");
  // Shown once more, the same buffer is still the engine's.
  std::snprintf(cacheText, sizeof cacheText, "Disk: %d %%", 40);
  plat::PostMessage(frame->hwnd(), WM_MAINFRAME_STATUSTEXT, 0x10001,
                    reinterpret_cast<plat::LPARAM>(cacheText));
  plat::pumpMessages();
  EXPECT_EQ(last(1), "Disk: 40 %");
  EXPECT_FALSE(TakePostedStatusText(cacheText));
}

TEST_F(MainFrameTest, WithoutAStatusBarStatusAndProgressDoNothing) {
  MainSettings.Flags2 &= ~0x8;
  ASSERT_TRUE(make());
  SetStatusBarText(frame.get(), "text", 0, 0);
  EXPECT_EQ(frame->statusPanes[0].text[0], 0);
  EXPECT_FALSE(BeginFrameProgress("x"));
  SetProgressPosition(frame.get(), 5, nullptr, 0, 0);
  DrawProgressBar(frame.get(), {0, 0, 10, 10}, 0.5f, 0, 0);
  EXPECT_FALSE(ShowMainFrameStatusText("x"));
}

}  // namespace
