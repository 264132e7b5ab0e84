#include <gtest/gtest.h>

#include <filesystem>

#include "tests/platform/ui/FrameKitFixture.h"

namespace plat::testing {
namespace {

class FrameDocking : public FrameKit {
 protected:
  void SetUp() override {
    FrameKit::SetUp();
    strip_ = makeStrip();
    addBars(frame_.get(), &status_, &a_, &b_, strip_.get());
  }
  void TearDown() override {
    frame_.reset();
    FrameKit::TearDown();
  }
  std::vector<UINT> ids(UINT dockBar, FrameWindow* f = nullptr) {
    DockBar* db = (f ? f : frame_.get())->dockBarOf(dockBar);
    return db ? db->barIds() : std::vector<UINT>{};
  }
  // A bar's rectangle in its frame's client coordinates (screen for a
  // floating one's mini frame).
  static Rect inFrame(FrameWindow* f, HWND bar) {
    Rect r;
    GetWindowRect(bar, &r);
    Point tl{r.left, r.top};
    ScreenToClient(f->hwnd(), &tl);
    return {tl.x, tl.y, tl.x + r.width(), tl.y + r.height()};
  }
  // The mouse on a window, as input arrives (client coordinates of target).
  static void mouse(HWND target, UINT msg, Point screen, WPARAM keys = 0) {
    Point c = screen;
    ScreenToClient(target, &c);
    SendMessage(target, msg, keys, MAKELPARAM(c.x, c.y));
  }
  Point clientCentre() {
    Rect c;
    GetClientRect(frame_->hwnd(), &c);
    Point p{c.right / 2, c.bottom / 2};
    ClientToScreen(frame_->hwnd(), &p);
    return p;
  }

  std::unique_ptr<Bitmap> strip_;
  StatusBar status_;
  ToolBar a_, b_;
};

constexpr UINT T = AFX_IDW_DOCKBAR_TOP, L = AFX_IDW_DOCKBAR_LEFT, R = AFX_IDW_DOCKBAR_RIGHT,
               B = AFX_IDW_DOCKBAR_BOTTOM;
constexpr UINT P = kPlaceholderFlag;

TEST_F(FrameDocking, BarDockedAtEachEdgeFloatedAndDockedAgainKeepsTheArraysRight) {
  EXPECT_EQ(ids(T), (std::vector<UINT>{0, kBarA, kBarB, 0}));
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<UINT> top, left, right, bottom;
  };
  const Step steps[] = {
      {"B to the left",
       [&] { frame_->dockControlBar(&b_, L); },
       {0, kBarA, 0},
       {0, kBarB, 0},
       {0},
       {0}},
      {"B to the right",
       [&] { frame_->dockControlBar(&b_, R); },
       {0, kBarA, 0},
       {0},
       {0, kBarB, 0},
       {0}},
      {"B to the bottom",
       [&] { frame_->dockControlBar(&b_, B); },
       {0, kBarA, 0},
       {0},
       {0},
       {0, kBarB, 0}},
      {"B floats",
       [&] {
         frame_->floatControlBar(&b_, {300, 300});
       },
       {0, kBarA, 0},
       {0},
       {0},
       {0, kBarB | P, 0}},
      {"B takes its placeholder",
       [&] { frame_->dockControlBar(&b_, B); },
       {0, kBarA, 0},
       {0},
       {0},
       {0, kBarB, 0}},
      {"A to a second top row",
       [&] {
         frame_->dockControlBar(&b_, T);
         Rect t;
         GetWindowRect(frame_->dockBarOf(T)->hwnd(), &t);
         Rect below{t.left, t.bottom + 2, t.left + 50, t.bottom + 20};
         frame_->dockControlBar(&a_, T, &below);
       },
       {0, kBarB, 0, kBarA, 0},
       {0},
       {0},
       {0}},
      {"A hidden keeps its slot",
       [&] { frame_->showControlBar(&a_, false, false); },
       {0, kBarB, 0, kBarA, 0},
       {0},
       {0},
       {0}},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(ids(T), s.top) << s.what;
    EXPECT_EQ(ids(L), s.left) << s.what;
    EXPECT_EQ(ids(R), s.right) << s.what;
    EXPECT_EQ(ids(B), s.bottom) << s.what;
  }
  // The hidden bar takes no room: the top dock bar is one row high.
  Rect top;
  GetWindowRect(frame_->dockBarOf(T)->hwnd(), &top);
  EXPECT_EQ(top.height(), b_.calcDynamicLayout(-1, LM_HORZ | LM_HORZDOCK).cy);
  EXPECT_EQ(frame_->getControlBar(0xABCD), nullptr);
}

TEST_F(FrameDocking, LayoutPutsStatusBarOutermostAndPaneInTheRest) {
  Rect c;
  GetClientRect(frame_->hwnd(), &c);
  Rect s = inFrame(frame_.get(), status_.hwnd());
  EXPECT_EQ(s, (Rect{0, c.bottom - kStatusBarHeight, c.right, c.bottom}));
  Rect top = inFrame(frame_.get(), frame_->dockBarOf(T)->hwnd());
  EXPECT_EQ(top.top, 0);
  Rect pane = inFrame(frame_.get(), frame_->mdiClient());
  EXPECT_EQ(pane, (Rect{0, top.bottom, c.right, s.top}));
  // B sits right of A in the row.
  Rect ra = inFrame(frame_.get(), a_.hwnd()), rb = inFrame(frame_.get(), b_.hwnd());
  EXPECT_EQ(ra.top, rb.top);
  EXPECT_GT(rb.left, ra.left);
  EXPECT_GE(rb.left, ra.right);
}

TEST_F(FrameDocking, CapturedDockStateAppliedToAFreshFrameGivesTheSameLayout) {
  frame_->dockControlBar(&b_, L);
  Rect t;
  GetWindowRect(frame_->dockBarOf(T)->hwnd(), &t);
  frame_->floatControlBar(&a_, {420, 260});
  frame_->dockControlBar(&a_, T);  // back on a new row, then out again
  frame_->floatControlBar(&a_, {430, 270});
  DockState state;
  frame_->getDockState(state);
  // The bars' records carry the fields the settings file stores.
  auto info = std::find_if(state.bars.begin(), state.bars.end(),
                           [](const ControlBarInfo& i) { return i.nBarID == kBarA; });
  ASSERT_NE(info, state.bars.end());
  EXPECT_TRUE(info->bFloating);
  EXPECT_EQ(info->pointPos, (Point{430, 270}));
  EXPECT_EQ(info->ptMRUFloatPos, (Point{430, 270}));
  EXPECT_EQ(info->uMRUDockID, T);
  EXPECT_TRUE(info->bDocking);

  TestFrame other(&trace_);
  Rect r{0, 0, 800, 600};
  ASSERT_TRUE(other.loadFrame(kFrameResource, WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, &r));
  StatusBar s2;
  ToolBar a2, b2;
  addBars(&other, &s2, &a2, &b2, strip_.get());
  other.setDockState(state);
  for (UINT db : {T, L, R, B}) EXPECT_EQ(ids(db, &other), ids(db)) << db;
  EXPECT_TRUE(a2.isFloating());
  EXPECT_EQ(inFrame(&other, b2.hwnd()), inFrame(frame_.get(), b_.hwnd()));
  Rect m1, m2;
  GetWindowRect(GetAncestorTopLevel(a_.hwnd()), &m1);
  GetWindowRect(GetAncestorTopLevel(a2.hwnd()), &m2);
  EXPECT_EQ(m1, m2);
  EXPECT_EQ(inFrame(&other, other.mdiClient()), inFrame(frame_.get(), frame_->mdiClient()));
  // A state naming a bar the frame does not have leaves the rest in place.
  ControlBarInfo stranger;
  stranger.nBarID = 0x7777;
  state.bars.push_back(stranger);
  other.setDockState(state);
  EXPECT_EQ(ids(T, &other), ids(T));
}

TEST_F(FrameDocking, DraggingTheGripperFloatsTheBarAndTheCaptionDocksItBack) {
  SetFocus(frame_->hwnd());
  Point grip{3, 6};
  ClientToScreen(a_.hwnd(), &grip);
  Rect before;
  GetWindowRect(a_.hwnd(), &before);
  mouse(a_.hwnd(), WM_LBUTTONDOWN, grip, MK_LBUTTON);
  EXPECT_EQ(GetCapture(), a_.hwnd());
  Point there = clientCentre();
  mouse(a_.hwnd(), WM_MOUSEMOVE, there, MK_LBUTTON);
  mouse(a_.hwnd(), WM_LBUTTONUP, there);
  ASSERT_TRUE(a_.isFloating());
  EXPECT_EQ(ids(T), (std::vector<UINT>{0, kBarA | P, kBarB, 0}));
  HWND mini = GetAncestorTopLevel(a_.hwnd());
  Rect mr;
  GetWindowRect(mini, &mr);
  // The grip point stays under the pointer.
  EXPECT_EQ(mr.left, there.x - (grip.x - before.left));
  EXPECT_EQ(mr.top, there.y - (grip.y - before.top));
  // The caption back over the top dock bar docks it into the first row.
  Point caption{mr.left + 30, mr.top + 8};
  ASSERT_EQ(SendMessage(mini, WM_NCHITTEST, 0, MAKELPARAM(caption.x, caption.y)), HTCAPTION);
  SendMessage(mini, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(caption.x, caption.y));
  Rect top;
  GetWindowRect(frame_->dockBarOf(T)->hwnd(), &top);
  Point drop{top.left + 2, top.top + 4};
  mouse(a_.hwnd(), WM_MOUSEMOVE, drop, MK_LBUTTON);
  mouse(a_.hwnd(), WM_LBUTTONUP, drop);
  EXPECT_FALSE(a_.isFloating());
  EXPECT_EQ(ids(T), (std::vector<UINT>{0, kBarA, kBarB, 0}));
  EXPECT_FALSE(IsWindow(mini));
  // Escape during a drag leaves the bar where it was.
  mouse(a_.hwnd(), WM_LBUTTONDOWN, grip, MK_LBUTTON);
  SendMessage(a_.hwnd(), WM_KEYDOWN, VK_ESCAPE, 1);
  mouse(a_.hwnd(), WM_LBUTTONUP, there);
  EXPECT_FALSE(a_.isFloating());
}

TEST_F(FrameDocking, FloatingToolBarWrapsAndItsFrameResizesFromTheCorners) {
  frame_->floatControlBar(&a_, {200, 200});
  HWND mini = GetAncestorTopLevel(a_.hwnd());
  Size one = a_.calcDynamicLayout(-1, LM_HORZ | LM_MRUWIDTH);
  Size bw = a_.buttonSize();
  // Five items (a separator among them) in one row at the MRU width.
  EXPECT_EQ(one.cy, bw.cy + 2 * kToolBorder);
  EXPECT_EQ(one.cx, 4 * bw.cx + kToolSeparator + 2 * kToolBorder);
  // Two buttons a row: two rows, since the separator falls on the break
  // and takes no room; three buttons a row: the separator stays in the
  // first row and the last button wraps.
  Size narrow = a_.calcDynamicLayout(2 * bw.cx + 2 * kToolBorder, LM_HORZ | LM_COMMIT);
  EXPECT_EQ(narrow.cy, 2 * bw.cy + 2 * kToolBorder);
  Size three = a_.calcDynamicLayout(3 * bw.cx + kToolSeparator + 2 * kToolBorder, LM_HORZ);
  EXPECT_EQ(three.cy, 2 * bw.cy + 2 * kToolBorder);
  EXPECT_EQ(three.cx, 3 * bw.cx + kToolSeparator + 2 * kToolBorder);
  a_.calcDynamicLayout(2 * bw.cx + 2 * kToolBorder, LM_HORZ | LM_COMMIT);
  EXPECT_EQ(a_.mruWidth, narrow.cx);
  // A height of two rows gives the narrowest wrap that fits it.
  Size byHeight = a_.calcDynamicLayout(2 * bw.cy + 2 * kToolBorder, LM_HORZ | LM_LENGTHY);
  EXPECT_LE(byHeight.cy, 2 * bw.cy + 2 * kToolBorder);
  Rect wr;
  GetWindowRect(mini, &wr);
  struct Corner {
    Point p;
    int hit;
  };
  const Corner corners[] = {{{wr.left + 1, wr.top + 1}, HTTOPLEFT},
                            {{wr.right - 2, wr.top + 1}, HTTOPRIGHT},
                            {{wr.left + 1, wr.bottom - 2}, HTBOTTOMLEFT},
                            {{wr.right - 2, wr.bottom - 2}, HTBOTTOMRIGHT}};
  for (const Corner& c : corners)
    EXPECT_EQ(SendMessage(mini, WM_NCHITTEST, 0, MAKELPARAM(c.p.x, c.p.y)), c.hit) << c.hit;
  // Dragging the right edge out to the full row makes the frame one row high.
  a_.mruWidth = narrow.cx;
  frame_->floatControlBar(&a_, {200, 200});
  SendMessage(mini, WM_NCLBUTTONDOWN, HTBOTTOMRIGHT, MAKELPARAM(wr.right - 2, wr.bottom - 2));
  EXPECT_EQ(a_.dockContext()->resizeHitTest(), HTBOTTOMRIGHT);
  mouse(a_.hwnd(), WM_MOUSEMOVE, {wr.right + 200, wr.bottom - 2}, MK_LBUTTON);
  mouse(a_.hwnd(), WM_LBUTTONUP, {wr.right + 200, wr.bottom - 2});
  Rect client;
  GetClientRect(mini, &client);
  EXPECT_EQ(client.height(), one.cy);
}

TEST_F(FrameDocking, IdlePassUpdatesButtonsAndAClickRunsTheCommand) {
  openThree();
  SendMessage(frame_->hwnd(), WM_IDLEUPDATECMDUI, 1, 0);
  struct Expect {
    UINT id;
    UINT state;
  };
  const Expect expected[] = {{kCmdViewOnly, 0},
                             {kCmdNobody, TBBS_DISABLED},
                             {kCmdChecked, TBBS_CHECKED},
                             {kCmdAppOnly, 0}};
  for (const Expect& e : expected)
    EXPECT_EQ(a_.buttonStyle(a_.commandToIndex(e.id)) & (TBBS_DISABLED | TBBS_CHECKED), e.state)
        << e.id;
  Rect r;
  ASSERT_TRUE(a_.itemRect(a_.commandToIndex(kCmdViewOnly), &r));
  trace_.ran.clear();
  SendMessage(a_.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left + 4, r.top + 4));
  SendMessage(a_.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(r.left + 4, r.top + 4));
  EXPECT_EQ(trace_.ran, (std::vector<std::string>{"view 40001"}));
  // A greyed button does nothing.
  ASSERT_TRUE(a_.itemRect(a_.commandToIndex(kCmdNobody), &r));
  trace_.ran.clear();
  SendMessage(a_.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left + 4, r.top + 4));
  SendMessage(a_.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(r.left + 4, r.top + 4));
  EXPECT_TRUE(trace_.ran.empty());
  // Fly-by: the status line shows the button's prompt, then the idle text.
  ASSERT_TRUE(a_.itemRect(a_.commandToIndex(kCmdAppOnly), &r));
  SendMessage(a_.hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(r.left + 4, r.top + 4));
  EXPECT_EQ(status_.paneText(0), "Application");
  SendMessage(a_.hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
  EXPECT_EQ(status_.paneText(0), "Ready");
}

TEST_F(FrameDocking, ResizedButtonsAndTipsAfterThePointerRests) {
  ManualClock clock;
  setMessageClock(&clock);
  a_.setBarStyle(a_.barStyle() | CBRS_TOOLTIPS);
  Rect r;
  ASSERT_TRUE(a_.itemRect(a_.commandToIndex(kCmdAppOnly), &r));
  SendMessage(a_.hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(r.left + 4, r.top + 4));
  runMessagesFor(kToolTipDelayMs - 1);
  EXPECT_EQ(a_.toolTipText(), "");
  runMessagesFor(2);
  EXPECT_EQ(a_.toolTipText(), "Run in the application");
  SendMessage(a_.hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
  EXPECT_EQ(a_.toolTipText(), "");
  setMessageClock(nullptr);
  // Large buttons: the bar grows with them and the frame lays out again.
  Rect before;
  GetWindowRect(frame_->dockBarOf(T)->hwnd(), &before);
  a_.setSizes({40, 38}, {32, 32});
  EXPECT_EQ(
      a_.calcDynamicLayout(-1, LM_HORZ | LM_HORZDOCK),
      (Size{4 * 40 + kToolSeparator + 2 * kToolBorder + kGripperWidth, 38 + 2 * kToolBorder}));
  Rect after;
  GetWindowRect(frame_->dockBarOf(T)->hwnd(), &after);
  EXPECT_EQ(after.height(), 38 + 2 * kToolBorder);
  EXPECT_GT(after.height(), before.height());
}

TEST_F(FrameDocking, CustomDrawStagesReachTheOwnerAndThePngShowsTheFrame) {
  openThree();
  SendMessage(frame_->hwnd(), WM_IDLEUPDATECMDUI, 1, 0);
  status_.setPaneText(1, "CAP");
  status_.setPaneText(2, "NUM");
  status_.setPaneStyle(1, SBPS_POPOUT);
  frame_->setMessageText("Three songs open");
  frame_->drawStages.clear();
  RedrawWindow(frame_->hwnd(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME | RDW_UPDATENOW);
  pumpMessages();
  // A: prepaint, then one item stage per button (four buttons).
  std::vector<DWORD> a;
  for (const auto& [bar, stage] : frame_->drawStages)
    if (bar == kBarA && a.size() < 5) a.push_back(stage);
  EXPECT_EQ(a, (std::vector<DWORD>{CDDS_PREPAINT, CDDS_ITEMPREPAINT, CDDS_ITEMPREPAINT,
                                   CDDS_ITEMPREPAINT, CDDS_ITEMPREPAINT}));
  // The owner's own drawing of one button shows on the screen.
  Rect r;
  ASSERT_TRUE(a_.itemRect(a_.commandToIndex(kCmdAppOnly), &r));
  auto shot = composeWindow(frame_->hwnd());
  ASSERT_NE(shot, nullptr);
  Point at{r.left + 5, r.top + 5};
  ClientToScreen(a_.hwnd(), &at);
  Rect fw;
  GetWindowRect(frame_->hwnd(), &fw);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, shot.get());
  EXPECT_EQ(GetPixel(dc, at.x - fw.left, at.y - fw.top) & 0xFFFFFF, 0x000000C0u);
  SelectObject(dc, old);
  DeleteDC(dc);
  // The status bar's panes: the stretching message pane, then two fixed.
  Rect p0, p1, p2;
  ASSERT_TRUE(status_.getItemRect(0, &p0));
  ASSERT_TRUE(status_.getItemRect(1, &p1));
  ASSERT_TRUE(status_.getItemRect(2, &p2));
  Rect sc;
  GetClientRect(status_.hwnd(), &sc);
  EXPECT_LT(p0.right, p1.left + 1);
  EXPECT_GT(p0.width(), p1.width());
  EXPECT_GE(p2.right, sc.right - 2 * kStatusBarGap - 1);
  EXPECT_EQ(HIWORD(SendMessage(status_.hwnd(), SB_GETTEXTLENGTH, 1, 0)) & SBT_POPOUT, SBT_POPOUT);
  EXPECT_EQ(status_.paneText(0), "Three songs open");
  frame_->floatControlBar(&b_, {520, 420});
  pumpMessages();
  const auto png = std::filesystem::current_path() / "frame-kit.png";
  EXPECT_TRUE(saveScreenPng({0, 0, 800, 600}, png.string()));
}

}  // namespace
}  // namespace plat::testing
