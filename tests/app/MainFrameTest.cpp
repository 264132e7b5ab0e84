#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "app/SplashWnd.h"
#include "controls/Dib.h"
#include "core/Settings.h"
#include "core/SettingsIni.h"
#include "platform/base/Paths.h"
#include "platform/ui/frame/MenuResources.h"
#include "platform/ui/wnd/Window.h"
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
  EXPECT_EQ(map[0], 0xFF0000u);           // blue 255
  EXPECT_EQ(map[127], 0x8000FEu);         // blue 128, red 254
  EXPECT_EQ(map[128], 0x7F0000u);         // blue 127, red 0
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

TEST_F(MainFrameTest, PostingWhileTheFrameClosesDropsTheMessageButAnswersAsPosted) {
  ASSERT_TRUE(make());
  ShellState |= kShellStateClosing;
  EXPECT_NE(PostMainFrameMessage(plat::WM_COMMAND, 40999, 0), 0);
  EXPECT_EQ(plat::pumpMessages(), 0) << "nothing was posted";
  ShellState &= ~kShellStateClosing;
  EXPECT_NE(PostMainFrameMessage(plat::WM_NULL, 0, 0), 0);
  EXPECT_EQ(plat::pumpMessages(), 1);
}

TEST_F(MainFrameTest, ClosingStopsPlaybackFirstAndACancelledSaveKeepsTheFrame) {
  ASSERT_TRUE(make());
  g_playing = true;
  g_projectsLeft = true;  // the user cancels a project's save question
  plat::SendMessage(frame->hwnd(), plat::WM_CLOSE, 0, 0);
  EXPECT_EQ(trace(), (std::vector<std::string>{"stop 17", "close projects"}));
  EXPECT_TRUE(plat::IsWindow(frame->hwnd()));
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
  EXPECT_EQ(trace(), (std::vector<std::string>{"close projects", "usage"}));
  EXPECT_EQ(frame->hwnd(), nullptr);
  EXPECT_NE(ShellMode.load() & kShellModeClosed, 0u);
}

TEST_F(MainFrameTest, AfterAWorkspaceSwitchTheToolbarLayoutIsNotWritten) {
  ASSERT_TRUE(make());
  g_projectsLeft = true;
  SetActiveWorkspaceId(3);
  plat::SendMessage(frame->hwnd(), plat::WM_CLOSE, 0, 0);
  EXPECT_EQ(GetIniString("W0-Summary", "Bars", "<none>", toolbarFile().c_str()), "<none>");
  EXPECT_EQ(GetIniString("W3-Summary", "Bars", "<none>", toolbarFile().c_str()), "<none>");
  EXPECT_EQ(GetIniInt("Windows", "MainBottomEdge", -7), 640);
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
