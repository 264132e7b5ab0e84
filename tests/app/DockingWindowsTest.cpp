// The docking tool windows on the real main frame: visualisation windows,
// manager windows and the transport console wrapped into bars, driven by
// messages; the layout file per workspace; the arrangement memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "DSP/ui/VisuWindow.h"
#include "app/DockingWiring.h"
#include "app/MainFrame.h"
#include "app/MessageLoop.h"
#include "controls/DockingWindow.h"
#include "core/Settings.h"
#include "core/SettingsGroups.h"
#include "core/SettingsIni.h"
#include "manager/CManager.h"
#include "platform/base/Paths.h"
#include "platform/ui/frame/MenuResources.h"
#include "platform/ui/wnd/Menu.h"
#include "platform/ui/wnd/Window.h"
#include "tests/kit/TestKit.h"
#include "transport/TransportConsole.h"

namespace {

namespace fs = std::filesystem;
using namespace plat;

constexpr UINT TOP = AFX_IDW_DOCKBAR_TOP, LEFT = AFX_IDW_DOCKBAR_LEFT,
               BOTTOM = AFX_IDW_DOCKBAR_BOTTOM;

class DockingWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    resetWindowSystemForTesting();
    setMessageClock(&clock);
    registerFrameKitClasses();
    clearMenuResources();
    ASSERT_GT(loadMenuResources(programFolder() / "menus"), 0);
    SetMainSettingsFilePath(dir.path() / "corvadyne.ini");
    savedServices = mainFrameServices();
    savedFlags2 = MainSettings.Flags2;
    savedFlags = MainSettings.Flags;
    MainSettings.Flags2 |= 0x8;
    MainFrameServices& s = mainFrameServices();
    s.playbackRunning = [] { return false; };
    s.closeAllProjects = [](int) { return true; };
    s.writeUsageStatistics = nullptr;
    s.releaseEngine = nullptr;
    InstallDockingWiring();
    DockingOptions = DockingOptionsRecord{};
    SetActiveWorkspaceId(0);
    SetTransportConsoleSize(320, 60);
    FastIdleMode = 0;
  }
  void TearDown() override {
    setMenuTestHook(nullptr);
    frame.reset();
    mainFrameServices() = savedServices;
    MainSettings.Flags2 = savedFlags2;
    MainSettings.Flags = savedFlags;
    DockingOptions = DockingOptionsRecord{};
    SetActiveWorkspaceId(0);
    FastIdleMode = 0;
    resetWindowSystemForTesting();
    setMessageClock(nullptr);
    clearMenuResources();
    SetMainSettingsFilePath({});
  }
  void make() {
    frame = std::make_unique<CMainFrame>();
    Rect r{0, 0, 1100, 720};
    ASSERT_TRUE(
        frame->loadFrame(kMainFrameResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &r));
    ShowWindow(frame->hwnd(), SW_SHOW);
    pumpMessages();
  }
  // Three numbered visualisation windows, two managers, the console.
  void openAll() {
    for (int n = 0; n < 3; ++n) {
      VisuWindowSettings s;
      s.OsciType = n == 0 ? 0 : 3;
      s.OsciFlags = 27;
      s.OsciWaveColor = n == 2 ? 0x30C0F0 : 0x40E070;
      s.OsciGridColor = 0x505050;
      ASSERT_NE(OpenVisuWindow(n, s), nullptr);
    }
    OpenManagerWindows(2);
    DockingOptions.bTransport = 1;
    ToggleTransportConsole();
    pumpMessages();
  }
  std::string toolbarFile() const { return (dir.path() / "corvadyne_TB.ini").string(); }
  CResizableDockingWindow* barOf(HWND tool) {
    return dynamic_cast<CResizableDockingWindow*>(behaviorFromHandle(GetParent(tool)));
  }
  CResizableDockingWindow* bar(UINT id, int key) {
    return frame->dockingManager().FindDockingWindow(static_cast<int>(id), key);
  }
  std::vector<void*> arr(UINT dockBar) { return frame->dockBarOf(dockBar)->arrBars; }
  static Rect clientOf(HWND h) {
    Rect r;
    GetClientRect(h, &r);
    return r;
  }
  static Rect rectOf(HWND h) {
    Rect r;
    GetWindowRect(h, &r);
    return r;
  }
  static int hitTest(HWND h, Point screen) {
    return static_cast<int>(SendMessage(h, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)));
  }
  // The items of the menu tracked by the next right click (empty: none).
  std::vector<std::string> rightClick(HWND h, Point client, UINT choose = 0) {
    std::vector<std::string> items;
    bool shown = false;
    setMenuTestHook([&](HWND, HMENU menu) {
      shown = true;
      for (int i = 0; i < GetMenuItemCount(menu); ++i)
        items.push_back(menuString(menu, static_cast<UINT>(i), MF_BYPOSITION));
      return choose;
    });
    SendMessage(h, WM_RBUTTONDOWN, 0, MAKELPARAM(client.x, client.y));
    pumpMessages();
    setMenuTestHook(nullptr);
    if (!shown) items.clear();
    return items;
  }
  std::string python(const std::string& script) {
    const fs::path py = dir.path() / "read.py";
    testkit::writeFile(py, script);
    const std::string cmd = "/usr/bin/python3 " + py.string() + " " + toolbarFile() + " 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buf[512];
      while (fgets(buf, sizeof buf, p)) out += buf;
      pclose(p);
    }
    return out;
  }

  testkit::TempDir dir;
  ManualClock clock;
  std::unique_ptr<CMainFrame> frame;
  MainFrameServices savedServices;
  int32_t savedFlags2 = 0, savedFlags = 0;
};

TEST_F(DockingWindows, EveryToolWindowIsWrappedAndTheFixedConsoleKeepsItsClient) {
  make();
  openAll();
  ASSERT_EQ(frame->dockingWindows().size(), 6u);
  for (VisuWindow* v : VisuWindows()) {
    CResizableDockingWindow* b = barOf(v->hwnd());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->controlId(), 660u);
    EXPECT_EQ(b->m_nWindowKey, v->number());
    EXPECT_EQ(windowStyle(v->hwnd()) & (WS_POPUP | WS_CAPTION), 0u);
  }
  for (CManager* m : ManagerWindows()) {
    CResizableDockingWindow* b = barOf(m->hwnd());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->controlId(), 739u);
    EXPECT_EQ(b->m_nWindowKey, m->number());
    EXPECT_EQ(b->szMinHorz.cx, 400);
    EXPECT_EQ(b->szMinVert.cy, 150);
  }
  EXPECT_NE(ManagerWindows()[0]->number(), ManagerWindows()[1]->number());
  CResizableDockingWindow* console = barOf(TransportConsoleWindow());
  ASSERT_NE(console, nullptr);
  EXPECT_EQ(console->controlId(), 33158u);
  EXPECT_EQ(console->dockBar()->barId(), BOTTOM);
  EXPECT_EQ(clientOf(console->hwnd()).width(), 320);
  EXPECT_EQ(clientOf(console->hwnd()).height(), 60);

  // Docked at another edge, the window changes and the client stays.
  const Rect before = rectOf(console->hwnd());
  frame->dockControlBar(console, LEFT);
  SendMessage(frame->hwnd(), WM_IDLEUPDATECMDUI, 1, 0);
  pumpMessages();
  EXPECT_EQ(console->dockBar()->barId(), LEFT);
  EXPECT_EQ(clientOf(console->hwnd()).width(), 320);
  EXPECT_EQ(clientOf(console->hwnd()).height(), 60);
  EXPECT_NE(rectOf(console->hwnd()).width(), before.width()) << "the gripper moved to the top";
  // Its edges answer HTCLIENT; the close button stays the close button.
  const Rect w = rectOf(console->hwnd());
  for (Point p : {Point{w.left + 1, w.top + 20}, Point{w.right - 2, w.top + 20},
                  Point{w.left + 30, w.bottom - 1}, Point{w.left + 30, w.top + 1}})
    EXPECT_EQ(hitTest(console->hwnd(), p), HTCLIENT) << p.x << "," << p.y;
  const Rect close = console->closeButtonRect();
  EXPECT_EQ(hitTest(console->hwnd(), {w.left + close.left + 5, w.top + close.top + 5}), HTCLOSE);
}

TEST_F(DockingWindows, BarAtTheLeftAsksForVerticalLayoutsAndEdgeDragsRunFastIdle) {
  make();
  openAll();
  CResizableDockingWindow* m = barOf(ManagerWindows()[0]->hwnd());
  ASSERT_NE(m, nullptr);
  m->SetBarSizes(600, 90, 220, 480, 0, 0);
  frame->dockControlBar(m, LEFT);
  SendMessage(frame->hwnd(), WM_IDLEUPDATECMDUI, 1, 0);
  for (DWORD mode : {LM_HORZ | LM_HORZDOCK, LM_HORZDOCK | LM_STRETCH, LM_VERTDOCK}) {
    const Size s = m->calcDynamicLayout(-1, mode);
    EXPECT_EQ(s.cx, 220) << mode;
    EXPECT_EQ(s.cy, 480) << mode;
  }
  EXPECT_TRUE(m->parentSizing);
  EXPECT_EQ(rectOf(m->hwnd()).width(), 220);

  // Its inner (right) edge drags its width; idle runs fast meanwhile.
  const Rect w = rectOf(m->hwnd());
  const Point edge{w.right - 2, (w.top + w.bottom) / 2};
  ASSERT_EQ(hitTest(m->hwnd(), edge), HTRIGHT);
  SendMessage(m->hwnd(), WM_NCLBUTTONDOWN, HTRIGHT, MAKELPARAM(edge.x, edge.y));
  EXPECT_EQ(FastIdleMode, 1);
  EXPECT_EQ(GetCapture(), m->hwnd());
  Point moved{edge.x + 60, edge.y};
  ScreenToClient(m->hwnd(), &moved);
  SendMessage(m->hwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(moved.x, moved.y));
  EXPECT_EQ(rectOf(m->hwnd()).width(), 280);
  EXPECT_EQ(clientOf(ManagerWindows()[0]->hwnd()).width(), clientOf(m->hwnd()).width())
      << "the manager follows its bar";
  SendMessage(m->hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(moved.x, moved.y));
  EXPECT_EQ(FastIdleMode, 0);
  EXPECT_NE(GetCapture(), m->hwnd());
  // A fixed bar starts no drag.
  CResizableDockingWindow* console = barOf(TransportConsoleWindow());
  SendMessage(console->hwnd(), WM_NCLBUTTONDOWN, HTTOP, MAKELPARAM(0, 0));
  EXPECT_EQ(FastIdleMode, 0);
  EXPECT_FALSE(console->tracking());
}

TEST_F(DockingWindows, GripperMenuOffersTheOneDisablingItemOfItsKind) {
  make();
  openAll();
  CResizableDockingWindow* m = barOf(ManagerWindows()[0]->hwnd());
  ASSERT_TRUE(m->isHorzDocked());
  // The strip left of the client area, below the close button.
  EXPECT_EQ(rightClick(m->hwnd(), {-4, 20}),
            std::vector<std::string>{"Docking für alle Managerfenster deaktivieren"});
  EXPECT_TRUE(rightClick(m->hwnd(), {30, 20}).empty()) << "the client area opens nothing";
  CResizableDockingWindow* v = barOf(VisuWindows()[1]->hwnd());
  EXPECT_EQ(rightClick(v->hwnd(), {-4, 20}),
            std::vector<std::string>{"Docking für alle Visualisierungsfenster deaktivieren"});
  frame->floatControlBar(v, {700, 200});
  pumpMessages();
  ASSERT_TRUE(v->isFloating());
  EXPECT_TRUE(rightClick(v->hwnd(), {-4, 20}).empty()) << "a floating bar offers none";
  // Choosing the item undocks every manager window.
  rightClick(m->hwnd(), {-4, 20}, ID_DISABLE_MANAGER_DOCKING);
  pumpMessages();
  EXPECT_EQ(DockingOptions.bManager, 0);
  EXPECT_EQ(bar(739, 1), nullptr);
  ASSERT_EQ(ManagerWindows().size(), 2u);
  for (CManager* w : ManagerWindows()) {
    EXPECT_EQ(barOf(w->hwnd()), nullptr);
    EXPECT_TRUE(windowStyle(w->hwnd()) & WS_POPUP);
  }
  EXPECT_NE(testkit::readFile(toolbarFile()).find("EnableDockingManager=0"), std::string::npos);
  // And on again: every open manager window is wrapped.
  SetManagerDocking(1);
  for (CManager* w : ManagerWindows()) {
    ASSERT_NE(barOf(w->hwnd()), nullptr);
    EXPECT_EQ(barOf(w->hwnd())->m_nWindowKey, w->number());
  }
  EXPECT_NE(testkit::readFile(toolbarFile()).find("EnableDockingManager=1"), std::string::npos);
}

TEST_F(DockingWindows, CloseButtonClosesTheConsoleAndCloseMessageOnlyHides) {
  make();
  openAll();
  CResizableDockingWindow* console = barOf(TransportConsoleWindow());
  SendMessage(console->hwnd(), WM_NCLBUTTONUP, HTCLOSE, 0);
  pumpMessages();
  EXPECT_EQ(IsTransportConsoleOpen(), 0);
  EXPECT_FALSE(console->isVisibleBar());
  DockingEntry e = DockingEntry::Prepared(33158, -1, 0);
  frame->dockingManager().FindEntry(e);
  EXPECT_EQ(e.ClosingCount, 1) << "the console's entry is closed";

  CResizableDockingWindow* v = barOf(VisuWindows()[2]->hwnd());
  HWND visu = VisuWindows()[2]->hwnd();
  SendMessage(v->hwnd(), WM_CLOSE, 0, 0);
  pumpMessages();
  EXPECT_FALSE(v->isVisibleBar());
  EXPECT_TRUE(IsWindow(visu)) << "WM_CLOSE to a bar only hides it";
  EXPECT_EQ(VisuWindows().size(), 3u);
  // The next wrap destroys both hidden bars and takes them out of the
  // bottom dock bar.
  const HWND hiddenVisuBar = v->hwnd(), hiddenConsoleBar = console->hwnd();
  OpenManagerWindows(1);
  EXPECT_FALSE(IsWindow(hiddenVisuBar));
  EXPECT_FALSE(IsWindow(hiddenConsoleBar));
  EXPECT_EQ(frame->dockingWindows().size(), 5u);
  // The destroyed bars' memory may hold the new bars now, so the dock bar is
  // checked against the frame's live bars: each entry one of them, none
  // twice, and as many entries as live bars sit there.
  std::vector<void*> live, entries;
  for (plat::ControlBar* b : frame->controlBars())
    if (b && b->dockBar() && b->dockBar()->barId() == BOTTOM) live.push_back(b);
  for (void* p : arr(BOTTOM))
    if (reinterpret_cast<uintptr_t>(p) >= 0x10000) entries.push_back(p);
  for (void* p : entries)
    EXPECT_NE(std::find(live.begin(), live.end(), p), live.end()) << "a stale entry";
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(std::adjacent_find(entries.begin(), entries.end()), entries.end());
  EXPECT_EQ(entries.size(), live.size());
}

TEST_F(DockingWindows, SwitchingManagerDockingOnWhileOnSavesNothing) {
  make();
  openAll();
  std::error_code ec;
  fs::remove(toolbarFile(), ec);
  SetManagerDocking(1);
  EXPECT_FALSE(fs::exists(toolbarFile()));
  SetVisuDocking(1);
  EXPECT_FALSE(fs::exists(toolbarFile()));
}

TEST_F(DockingWindows, EachWorkspaceKeepsItsLayoutInOneFileThatConfigParserReads) {
  make();
  openAll();
  // A floating visualisation window, one at a negative position.
  frame->floatControlBar(barOf(VisuWindows()[0]->hwnd()), {640, 300});
  frame->floatControlBar(barOf(VisuWindows()[1]->hwnd()), {-40, 120});
  frame->dockControlBar(barOf(ManagerWindows()[1]->hwnd()), LEFT);
  pumpMessages();
  SwitchWorkspace(1, true);
  EXPECT_EQ(ActiveWorkspaceId(), 1);
  EXPECT_TRUE(frame->dockingWindows().empty()) << "the old workspace's windows closed";
  EXPECT_TRUE(ManagerWindows().empty());
  // Workspace 1: one manager at the top.
  OpenManagerWindows(1);
  frame->dockControlBar(barOf(ManagerWindows()[0]->hwnd()), TOP);
  frame->dockingManager().SaveLayout();
  const std::string out = python(R"(import configparser, sys
c = configparser.ConfigParser(interpolation=None, strict=False)
c.optionxform = str
c.read(sys.argv[1], encoding='cp1252')
w0, w1 = c['W0'], c['W1']
print('count', w0['DockingMgtCount'], w1['DockingMgtCount'])
n = int(w0['DockingMgtCount'])
for i in range(n):
    e = 'Entry%d_' % i
    print('entry', w0[e + 'ControlID'], w0[e + 'Idx'], w0[e + 'IdDockBar'], w0[e + 'bFloating'],
          w0[e + 'LastFloatPos'], w0[e + 'ClosingCount'])
print('w1', w1['Entry0_ControlID'], w1['Entry0_IdDockBar'])
for b in range(4):
    print('arr', b, w0['DockingArrangementCount%d' % b])
print('visu', w0['Entry0_Ranges_OsciRangeYEnd'] if 'Entry0_Ranges_OsciRangeYEnd' in w0 else '-')
print('sections', len(c.sections()))
)");
  EXPECT_NE(out.find("count 6 1"), std::string::npos) << out;
  EXPECT_NE(out.find("entry 660 0 Bottom 1 640,300 -1"), std::string::npos) << out;
  EXPECT_NE(out.find("entry 660 1 Bottom 1 10,10 -1"), std::string::npos) << out;
  EXPECT_NE(out.find("entry 660 2 Bottom 0"), std::string::npos) << out;
  EXPECT_NE(out.find("Left 0"), std::string::npos) << out;
  EXPECT_NE(out.find("entry 33158 -1 Bottom 0"), std::string::npos) << out;
  EXPECT_NE(out.find("w1 739 Top"), std::string::npos) << out;
  EXPECT_EQ(out.find("Traceback"), std::string::npos) << out;

  // Back to workspace 0: its windows come back where they were.
  SwitchWorkspace(0, true);
  pumpMessages();
  EXPECT_EQ(ManagerWindows().size(), 2u);
  EXPECT_EQ(IsTransportConsoleOpen(), 1);
  int left = 0;
  for (CManager* m : ManagerWindows())
    if (CResizableDockingWindow* b = barOf(m->hwnd());
        b && b->dockBar() && b->dockBar()->barId() == LEFT)
      ++left;
  EXPECT_EQ(left, 1);
}

TEST_F(DockingWindows, ReopenTakesTheWindowClosedLastUnlessOneIsOpen) {
  DockingManager m;
  auto closed = [&](int key) {
    DockingEntry e = DockingEntry::Prepared(739, key, 1);
    m.StoreEntry(e);
  };
  closed(3);
  closed(5);
  closed(4);
  DockingEntry q = DockingEntry::Prepared(739, -1, -1);
  m.FindReopenEntry(q);
  EXPECT_EQ(q.ControlID, 739);
  EXPECT_EQ(q.Idx, 4);
  EXPECT_EQ(q.ClosingCount, 3);
  DockingEntry open = DockingEntry::Prepared(739, 7, -1);
  m.StoreEntry(open);
  q = DockingEntry::Prepared(739, -1, -1);
  m.FindReopenEntry(q);
  EXPECT_EQ(q.Idx, 7);
  // A key of 0 is not found.
  DockingManager zero;
  DockingEntry z = DockingEntry::Prepared(739, 0, -1);
  zero.StoreEntry(z);
  q = DockingEntry::Prepared(739, -1, -1);
  zero.FindReopenEntry(q);
  EXPECT_EQ(q.ControlID, 0);
  // FindEntry with a closing count below 0 marks the entry open again.
  q = DockingEntry::Prepared(739, 5, -1);
  m.FindEntry(q);
  EXPECT_EQ(q.ClosingCount, -1);
  q = DockingEntry::Prepared(739, 9, -1);
  m.FindEntry(q);
  EXPECT_EQ(q.ControlID, 0);
}

TEST_F(DockingWindows, RealWindowsClosedInTurnCountUpAndTheLastComesBack) {
  make();
  OpenManagerWindows(2);
  const int first = ManagerWindows()[0]->number(), second = ManagerWindows()[1]->number();
  SendMessage(barOf(ManagerWindows()[0]->hwnd())->hwnd(), WM_NCLBUTTONUP, HTCLOSE, 0);
  SendMessage(barOf(ManagerWindows()[0]->hwnd())->hwnd(), WM_NCLBUTTONUP, HTCLOSE, 0);
  pumpMessages();
  EXPECT_TRUE(ManagerWindows().empty());
  DockingEntry a = DockingEntry::Prepared(739, first, 0),
               b = DockingEntry::Prepared(739, second, 0);
  frame->dockingManager().FindEntry(a);
  frame->dockingManager().FindEntry(b);
  EXPECT_EQ(a.ClosingCount, 1);
  EXPECT_EQ(b.ClosingCount, 2);
  EXPECT_EQ(b.IdDockBar, static_cast<int>(BOTTOM));
  OpenManagerWindows(1);
  ASSERT_EQ(ManagerWindows().size(), 1u);
  EXPECT_EQ(ManagerWindows()[0]->number(), second);
}

TEST_F(DockingWindows, MissingToolbarFileReadsTheMainSettingsSection) {
  make();
  std::error_code ec;
  fs::remove(toolbarFile(), ec);
  testkit::writeFile(dir.path() / "corvadyne.ini",
                     "[W0]\r\nDockingMgtCount=2\r\nEntry0_ControlID=739\r\nEntry0_Idx=2\r\n"
                     "Entry0_IdDockBar=Left\r\nEntry0_SizeVert=240,500\r\n"
                     "Entry1_ControlID=0\r\nDockingArrangementCount1=2\r\n"
                     "DockBar1_Entry0=739,2\r\nDockBar1_Entry1=0,-1\r\n");
  DockingManager& m = frame->dockingManager();
  m.LoadLayout();
  ASSERT_EQ(m.m_Entries.size(), 1u) << "the entry with control id 0 is dropped";
  EXPECT_EQ(m.m_Entries[0].IdDockBar, static_cast<int>(LEFT));
  EXPECT_EQ(m.m_Entries[0].SizeVert.cx, 240);
  EXPECT_EQ(m.m_Entries[0].SizeHorz.cx, 200);
  EXPECT_EQ(m.m_Arrangement[1].size(), 2u);
  m.ReopenManagerWindows();
  ASSERT_EQ(ManagerWindows().size(), 1u);
  EXPECT_EQ(ManagerWindows()[0]->number(), 2);
  CResizableDockingWindow* b = barOf(ManagerWindows()[0]->hwnd());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->dockBar()->barId(), LEFT);
  EXPECT_EQ(rectOf(b->hwnd()).width(), 240);
  // Nothing there: the lists stay empty.
  DockingManager empty;
  SetActiveWorkspaceId(4);
  empty.LoadLayout();
  EXPECT_TRUE(empty.m_Entries.empty());
  for (const auto& list : empty.m_Arrangement) EXPECT_TRUE(list.empty());
}

TEST_F(DockingWindows, DamagedLayoutTakesDefaultsAndDropsWhatItCannotPlace) {
  testkit::writeFile(
      toolbarFile(),
      "[W0]\r\nDockingMgtCount=999999999\r\n"
      "Entry0_ControlID=12345\r\nEntry0_SizeHorz=abc\r\nEntry0_IdDockBar=Sideways\r\n"
      "Entry1_ControlID=739\r\nEntry1_Idx=x\r\nEntry1_LastFloatPos=1\r\n"
      "Entry1_bFloating=1\r\n"
      "DockingArrangementCount2=-5\r\nDockingArrangementCount0=3\r\n"
      "DockBar0_Entry0=-1,4\r\nDockBar0_Entry1=777,1\r\nDockBar0_Entry2=nonsense\r\n");
  make();
  DockingManager& m = frame->dockingManager();
  m.LoadLayout();
  ASSERT_EQ(m.m_Entries.size(), 2u);
  EXPECT_EQ(m.m_Entries[0].IdDockBar, static_cast<int>(BOTTOM));
  EXPECT_EQ(m.m_Entries[0].SizeHorz.cx, 200);
  EXPECT_EQ(m.m_Entries[1].Idx, 0);
  EXPECT_EQ(m.m_Arrangement[0].size(), 1u) << "only (777, 1) is kept";
  EXPECT_TRUE(m.m_Arrangement[2].empty());
  // A manager window with that layout floats at the default position; the
  // capture drops the unknown item.
  OpenManagerWindows(1);
  ASSERT_EQ(ManagerWindows().size(), 1u);
  m.CaptureArrangement();
  for (const auto& it : m.m_Arrangement[0]) EXPECT_NE(it.nControlID, 777);
  // A bar whose tool window is gone is skipped by the save and the capture.
  CResizableDockingWindow* b = barOf(ManagerWindows()[0]->hwnd());
  DestroyWindow(ManagerWindows()[0]->hwnd());
  EXPECT_EQ(b->childWindow(), nullptr);
  m.CaptureArrangement();
  m.SaveLayout();
  EXPECT_EQ(GetIniInt("W0", "DockingMgtCount", -1, toolbarFile().c_str()), 2);
}

TEST_F(DockingWindows, ClosedBarKeepsItsPlaceBetweenItsNeighbours) {
  make();
  OpenManagerWindows(3);
  ASSERT_EQ(ManagerWindows().size(), 3u);
  CResizableDockingWindow* a = barOf(ManagerWindows()[0]->hwnd());
  CResizableDockingWindow* b = barOf(ManagerWindows()[1]->hwnd());
  CResizableDockingWindow* c = barOf(ManagerWindows()[2]->hwnd());
  // One bottom row A, B, C.
  DockBar* bottom = frame->dockBarOf(BOTTOM);
  bottom->arrBars = {nullptr, a, b, c, nullptr};
  frame->recalcLayout();
  DockingManager& m = frame->dockingManager();
  m.CaptureArrangement();
  const int keyB = b->m_nWindowKey;
  auto keys = [&](int list) {
    std::string s;
    for (const auto& it : m.m_Arrangement[static_cast<size_t>(list)])
      s += it.isRowBreak() ? std::string("|") : std::to_string(it.nKey);
    return s;
  };
  const std::string abc = std::to_string(a->m_nWindowKey) + std::to_string(keyB) +
                          std::to_string(c->m_nWindowKey) + "|";
  EXPECT_EQ(keys(2), abc);
  // B closes with its close button; the next wrap removes its bar.
  SendMessage(b->hwnd(), WM_NCLBUTTONUP, HTCLOSE, 0);
  VisuWindowSettings vs;
  vs.OsciType = 3;
  OpenVisuWindow(0, vs);
  m.CaptureArrangement();
  EXPECT_EQ(keys(2).substr(keys(2).size() - abc.size()), abc) << keys(2);
  // Reopened, B lands between A and C.
  OpenManagerWindows(1);
  CResizableDockingWindow* b2 = bar(739, keyB);
  ASSERT_NE(b2, nullptr);
  const std::vector<void*> now = arr(BOTTOM);
  auto at = [&](void* p) { return std::find(now.begin(), now.end(), p) - now.begin(); };
  EXPECT_EQ(at(b2), at(a) + 1);
  EXPECT_EQ(at(c), at(b2) + 1);
  // A bar that was never in the list comes back as a new first row.
  DockingManager fresh;
  EXPECT_EQ(now[0], nullptr);
  const auto* visuBar = barOf(VisuWindows()[0]->hwnd());
  EXPECT_EQ(now[1], visuBar);
  EXPECT_EQ(now[2], nullptr);
}

TEST_F(DockingWindows, SavedListWithStrayRowBreaksIsCleanedAtTheNextCapture) {
  make();
  OpenManagerWindows(1);
  DockingManager& m = frame->dockingManager();
  const int key = ManagerWindows()[0]->number();
  m.m_Arrangement[2] = {kRowBreak, kRowBreak, {739, key}, kRowBreak, kRowBreak};
  m.CaptureArrangement();
  const DockArrangement& list = m.m_Arrangement[2];
  ASSERT_FALSE(list.empty());
  EXPECT_FALSE(list.front().isRowBreak());
  for (size_t i = 1; i < list.size(); ++i)
    EXPECT_FALSE(list[i].isRowBreak() && list[i - 1].isRowBreak()) << i;
  EXPECT_EQ(std::count(list.begin(), list.end(), DockArrangementItem{739, key}), 1);
  // The same cleaning for a list read from the file, with nothing docked.
  m.m_Arrangement[0] = {kRowBreak, kRowBreak, kRowBreak};
  m.CaptureArrangement();
  EXPECT_TRUE(m.m_Arrangement[0].empty() ||
              std::none_of(m.m_Arrangement[0].begin(), m.m_Arrangement[0].end(),
                           [](const DockArrangementItem& i) { return i.nControlID == 0; }) ||
              !m.m_Arrangement[0].front().isRowBreak());
}

TEST_F(DockingWindows, FramePictureWithBarsAtTheBottomTheLeftAndFloating) {
  make();
  openAll();
  // As a user would arrange them: two analyzers and the console in one
  // bottom row, a manager below them, the other manager at the left.
  CResizableDockingWindow* v0 = barOf(VisuWindows()[0]->hwnd());
  CResizableDockingWindow* v1 = barOf(VisuWindows()[1]->hwnd());
  CResizableDockingWindow* m0 = barOf(ManagerWindows()[0]->hwnd());
  CResizableDockingWindow* m1 = barOf(ManagerWindows()[1]->hwnd());
  CResizableDockingWindow* console = barOf(TransportConsoleWindow());
  v0->SetBarSizes(300, 150, 0, 0, 0, 0);
  v1->SetBarSizes(300, 150, 0, 0, 0, 0);
  m0->SetBarSizes(760, 150, 0, 0, 0, 0);
  m1->SetBarSizes(0, 0, 250, 400, 0, 0);
  frame->dockControlBar(m1, LEFT);
  DockBar* bottom = frame->dockBarOf(BOTTOM);
  std::vector<void*> others;
  for (void* p : bottom->arrBars)
    if (p && p != v0 && p != v1 && p != m0 && p != console) others.push_back(p);
  bottom->arrBars = {nullptr, v0, v1, console, nullptr, m0, nullptr};
  for (void* p : others) {
    bottom->arrBars.push_back(p);
    bottom->arrBars.push_back(nullptr);
  }
  CResizableDockingWindow* floating = barOf(VisuWindows()[2]->hwnd());
  const Rect fr = rectOf(frame->hwnd());
  frame->floatControlBar(floating, {fr.left + 790, fr.top + 420});
  floating->SetBarSizes(0, 0, 0, 0, 280, 170);
  if (auto* mf = dynamic_cast<MiniDockFrame*>(
          FrameWindow::fromHandle(GetAncestorTopLevel(floating->hwnd()))))
    mf->recalcLayout();
  SendMessage(frame->hwnd(), WM_IDLEUPDATECMDUI, 1, 0);
  RedrawWindow(frame->hwnd(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  pumpMessages();
  EXPECT_TRUE(floating->isFloating());
  EXPECT_EQ(clientOf(VisuWindows()[2]->hwnd()).width(), clientOf(floating->hwnd()).width());
  EXPECT_EQ(rectOf(TransportConsoleWindow()).width(), 320) << "the console fills its bar";
  EXPECT_EQ(clientOf(console->hwnd()).width(), 320);
  Rect area = fr;
  const Rect mini = rectOf(GetAncestorTopLevel(floating->hwnd()));
  area.right = std::max(area.right, mini.right + 10);
  area.bottom = std::max(area.bottom, mini.bottom + 10);
  EXPECT_TRUE(saveScreenPng(area, "docking-windows.png"));
}

TEST_F(DockingWindows, FloatingBarDraggedByACornerFollowsTheCursor) {
  make();
  openAll();
  CResizableDockingWindow* v = barOf(VisuWindows()[0]->hwnd());
  frame->floatControlBar(v, {500, 300});
  pumpMessages();
  ASSERT_TRUE(v->isFloating());
  const HWND mini = GetAncestorTopLevel(v->hwnd());
  const Rect fr = rectOf(mini), br = rectOf(v->hwnd());
  // Bottom right: the size grows by how far the cursor is beyond the frame.
  v->dockContext()->startResize(HTBOTTOMRIGHT, {fr.right, fr.bottom});
  SetCursorPos(fr.right + 30, fr.bottom + 20);
  Size s = v->calcDynamicLayout(1, LM_HORZ);
  EXPECT_EQ(s.cx, br.width() + 30);
  EXPECT_EQ(s.cy, br.height() + 20);
  // Top left: the size from the frame's corner, the drag rectangle's corner
  // with the cursor, within the minimum.
  v->dockContext()->startResize(HTTOPLEFT, {fr.left, fr.top});
  SetCursorPos(fr.left - 40, fr.top - 10);
  s = v->calcDynamicLayout(1, LM_HORZ);
  EXPECT_EQ(s.cx, br.width() + 40);
  EXPECT_EQ(s.cy, br.height() + 10);
  EXPECT_EQ(v->dockContext()->rectDragHorz.left, fr.left - 40);
  EXPECT_EQ(v->dockContext()->rectDragHorz.top, fr.top - 10);
  SetCursorPos(fr.left + br.width() + 400, fr.top + br.height() + 400);
  s = v->calcDynamicLayout(1, LM_HORZ);
  EXPECT_EQ(s.cx, v->szMinFloat.cx);
  EXPECT_EQ(s.cy, v->szMinFloat.cy);
  EXPECT_EQ(v->dockContext()->rectDragHorz.left, fr.left + br.width() - v->szMinFloat.cx);
  v->dockContext()->cancel();
  // An edge: the length is the width, or with LM_LENGTHY the height.
  v->dockContext()->startResize(HTRIGHT, {fr.right, fr.top + 5});
  EXPECT_EQ(v->calcDynamicLayout(333, LM_HORZ).cx, 333);
  EXPECT_EQ(v->calcDynamicLayout(222, LM_HORZ | LM_LENGTHY).cy, 222);
  // LM_MRUWIDTH and LM_COMMIT leave the floating size as it is.
  EXPECT_EQ(v->calcDynamicLayout(50, LM_HORZ | LM_COMMIT).cx, 333);
  EXPECT_EQ(v->calcDynamicLayout(50, LM_MRUWIDTH).cy, 222);
  v->dockContext()->cancel();
}

TEST_F(DockingWindows, ClosingAFloatingBarsMiniFrameClosesItsToolWindow) {
  make();
  openAll();
  CResizableDockingWindow* v = barOf(VisuWindows()[1]->hwnd());
  const int number = VisuWindows()[1]->number();
  frame->floatControlBar(v, {600, 200});
  pumpMessages();
  SendMessage(GetAncestorTopLevel(v->hwnd()), WM_CLOSE, 0, 0);
  pumpMessages();
  EXPECT_FALSE(v->isVisibleBar());
  ASSERT_EQ(VisuWindows().size(), 2u) << "the window inside closed";
  DockingEntry e = DockingEntry::Prepared(660, number, 0);
  frame->dockingManager().FindEntry(e);
  EXPECT_EQ(e.ClosingCount, 1);
  EXPECT_EQ(e.bFloating, 1);
  EXPECT_EQ(e.LastFloatPos.x, 600);
}

TEST_F(DockingWindows, SwitchingVisualisationAndTransportDockingOffAndOn) {
  make();
  openAll();
  const Rect docked = rectOf(barOf(VisuWindows()[1]->hwnd())->hwnd());
  SetVisuDocking(0);
  pumpMessages();
  EXPECT_EQ(DockingOptions.bVisu, 0);
  ASSERT_EQ(VisuWindows().size(), 3u) << "the windows come back free";
  for (VisuWindow* w : VisuWindows()) {
    EXPECT_EQ(barOf(w->hwnd()), nullptr);
    EXPECT_EQ(windowStyle(w->hwnd()) & WS_CHILD, 0u) << "a window of its own again";
  }
  VisuWindow* one = nullptr;
  for (VisuWindow* w : VisuWindows())
    if (w->number() == 1) one = w;
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->settings().OsciType, 3) << "with their settings";
  const Rect free = rectOf(one->hwnd());
  EXPECT_EQ(free.left, docked.left);
  EXPECT_EQ(free.top, docked.top);
  EXPECT_EQ(free.width(), docked.width());
  SetVisuDocking(1);
  pumpMessages();
  for (VisuWindow* w : VisuWindows()) EXPECT_NE(barOf(w->hwnd()), nullptr);

  // The console: free at the place it had, then docked again, fixed.
  const Rect consoleAt = rectOf(TransportConsoleWindow());
  SetTransportDocking(0);
  pumpMessages();
  EXPECT_EQ(DockingOptions.bTransport, 0);
  ASSERT_EQ(IsTransportConsoleOpen(), 1);
  EXPECT_EQ(barOf(TransportConsoleWindow()), nullptr);
  EXPECT_TRUE(windowStyle(TransportConsoleWindow()) & WS_POPUP);
  EXPECT_EQ(bar(33158, -1), nullptr);
  Point frameOrigin{0, 0};
  ClientToScreen(frame->hwnd(), &frameOrigin);
  EXPECT_EQ(rectOf(TransportConsoleWindow()).left, consoleAt.left - frameOrigin.x);
  SetTransportDocking(1);
  pumpMessages();
  CResizableDockingWindow* c = barOf(TransportConsoleWindow());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->m_bFixedSize, 1);
  EXPECT_EQ(clientOf(c->hwnd()).width(), 320);
  // The document's commands reach the same switch through the frame.
  SendMessage(frame->hwnd(), WM_COMMAND, ID_DISABLE_TRANSPORT_DOCKING, 0);
  EXPECT_EQ(DockingOptions.bTransport, 0);
  SendMessage(frame->hwnd(), WM_COMMAND, ID_ENABLE_TRANSPORT_DOCKING, 0);
  EXPECT_EQ(DockingOptions.bTransport, 1);
}

TEST_F(DockingWindows, PaintingClipsTheToolWindowsOut) {
  make();
  openAll();
  CResizableDockingWindow* m = barOf(ManagerWindows()[0]->hwnd());
  InvalidateRect(m->hwnd(), nullptr, true);
  UpdateWindow(m->hwnd());
  EXPECT_TRUE(windowStyle(m->hwnd()) & WS_CLIPCHILDREN);
  EXPECT_TRUE(windowStyle(ManagerWindows()[0]->hwnd()) & WS_CLIPCHILDREN);
  EXPECT_EQ(windowStyle(m->hwnd()) & WS_BORDER, 0u);
  // The bar's frame in its own colour.
  auto pic = composeWindow(m->hwnd());
  ASSERT_NE(pic, nullptr);
  const Surface sf = pic->surface();
  const uint8_t* px = sf.row(sf.height - 2) + 4 * (sf.width / 2);
  EXPECT_EQ(px[0], 0xA5);
  EXPECT_EQ(px[1], 0x9C);
  EXPECT_EQ(px[2], 0x95);
}

}  // namespace
