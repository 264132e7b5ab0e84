#include <gtest/gtest.h>

#include "platform/ui/frame/SizingControlBar.h"
#include "tests/platform/ui/FrameKitFixture.h"

namespace plat::testing {
namespace {

constexpr UINT kSizingBar = 700;

// The kit's bar with a child that fills it; records how it was hidden.
class RecordingBar : public SizingControlBar {
 public:
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_WINDOWPOSCHANGED)
      if (auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam); wp && (wp->flags & SWP_HIDEWINDOW))
        hideFlags.push_back(wp->flags);
    return SizingControlBar::windowProc(msg, wParam, lParam);
  }
  // Borders round the client area, as a bar built on the kit's adds them;
  // the close button sits inside them.
  void calcClientArea(Rect& rc, UINT dockBarId) override {
    if (borders) {
      rc.left += 5;
      rc.top += 5;
      rc.right -= 5;
      rc.bottom -= 5;
    }
    SizingControlBar::calcClientArea(rc, dockBarId);
  }
  bool borders = false;
  std::vector<UINT> hideFlags;
};

class FrameSizingBar : public FrameKit {
 protected:
  void SetUp() override {
    FrameKit::SetUp();
    frame_->enableDocking(CBRS_ALIGN_ANY);
    ASSERT_TRUE(bar_.create("Tool", frame_.get(), kSizingBar,
                            WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_SIZE_DYNAMIC));
    bar_.enableDocking(CBRS_ALIGN_ANY);
    bar_.scbStyle = SCBS_SIZECHILD | SCBS_SHOWEDGES | SCBS_EDGETOP;
    child_ =
        CreateWindowEx(0, "Static", "inside", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, bar_.hwnd(), 1);
    bar_.szHorz = {300, 120};
    frame_->dockControlBar(&bar_, AFX_IDW_DOCKBAR_BOTTOM);
    SetWindowPos(bar_.hwnd(), nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    frame_->recalcLayout();
    pumpMessages();
  }
  void TearDown() override {
    frame_.reset();
    FrameKit::TearDown();
  }
  static Rect rectOf(HWND h) {
    Rect r;
    GetWindowRect(h, &r);
    return r;
  }
  RecordingBar bar_;
  HWND child_ = nullptr;
};

TEST_F(FrameSizingBar, ClientLosesTheEdgeAndTheGripperAndTheChildFillsIt) {
  const Rect w = rectOf(bar_.hwnd());
  EXPECT_EQ(w.width(), 300);
  EXPECT_EQ(w.height(), 120);
  Rect client;
  clientAreaInWindow(bar_.hwnd(), &client);
  EXPECT_EQ(client.top, SizingControlBar::kEdgeWidth);
  EXPECT_EQ(client.left, SizingControlBar::kGripperHeight);
  const Rect c = rectOf(child_);
  EXPECT_EQ(c.width(), client.width());
  EXPECT_EQ(c.height(), client.height());
  EXPECT_EQ(bar_.childWindow(), child_);
  EXPECT_EQ(bar_.calcDynamicLayout(-1, LM_HORZ | LM_HORZDOCK).cy, 120);
  EXPECT_TRUE(bar_.parentSizing);
}

TEST_F(FrameSizingBar, TopEdgeDragsTheHeightWithinTheMinimum) {
  const Rect w = rectOf(bar_.hwnd());
  const Point edge{w.left + 100, w.top + 1};
  EXPECT_EQ(SendMessage(bar_.hwnd(), WM_NCHITTEST, 0, MAKELPARAM(edge.x, edge.y)), HTTOP);
  EXPECT_EQ(SendMessage(bar_.hwnd(), WM_NCHITTEST, 0, MAKELPARAM(w.left + 100, w.bottom - 2)),
            HTCLIENT);
  SendMessage(bar_.hwnd(), WM_NCLBUTTONDOWN, HTTOP, MAKELPARAM(edge.x, edge.y));
  ASSERT_TRUE(bar_.tracking());
  Point up{edge.x, edge.y - 30};
  ScreenToClient(bar_.hwnd(), &up);
  SendMessage(bar_.hwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(up.x, up.y));
  EXPECT_EQ(bar_.szHorz.cy, 150);
  EXPECT_EQ(rectOf(bar_.hwnd()).height(), 150);
  Point down{edge.x, edge.y + 500};
  ScreenToClient(bar_.hwnd(), &down);
  SendMessage(bar_.hwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(down.x, down.y));
  EXPECT_EQ(bar_.szHorz.cy, bar_.szMinHorz.cy);
  // Escape puts the size back.
  SendMessage(bar_.hwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(bar_.tracking());
  EXPECT_EQ(bar_.szHorz.cy, 120);
}

TEST_F(FrameSizingBar, CloseButtonHidesTheBarAndTheMiniFrameHidesItWithoutDrawing) {
  bar_.borders = true;
  SetWindowPos(bar_.hwnd(), nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  const Rect w = rectOf(bar_.hwnd());
  const Rect close = bar_.closeButtonRect();
  ASSERT_FALSE(IsRectEmpty(close));
  EXPECT_EQ(SendMessage(bar_.hwnd(), WM_NCHITTEST, 0,
                        MAKELPARAM(w.left + close.left + 3, w.top + close.top + 3)),
            HTCLOSE);
  SendMessage(bar_.hwnd(), WM_NCLBUTTONUP, HTCLOSE, 0);
  EXPECT_FALSE(bar_.isVisibleBar());
  ASSERT_EQ(bar_.hideFlags.size(), 1u);
  EXPECT_EQ(bar_.hideFlags[0] & SWP_NOREDRAW, 0u);
  frame_->showControlBar(&bar_, true, false);
  frame_->floatControlBar(&bar_, {300, 300});
  ASSERT_TRUE(bar_.isFloating());
  SendMessage(GetAncestorTopLevel(bar_.hwnd()), WM_CLOSE, 0, 0);
  EXPECT_FALSE(bar_.isVisibleBar());
  ASSERT_EQ(bar_.hideFlags.size(), 2u);
  EXPECT_NE(bar_.hideFlags[1] & SWP_NOREDRAW, 0u);
  EXPECT_FALSE(IsWindowVisible(GetAncestorTopLevel(bar_.hwnd())));
}

TEST_F(FrameSizingBar, PlacedBarTakesItsIndexAndLeavesItsOldPlace) {
  DockBar* bottom = frame_->dockBarOf(AFX_IDW_DOCKBAR_BOTTOM);
  DockBar* left = frame_->dockBarOf(AFX_IDW_DOCKBAR_LEFT);
  left->placeControlBar(&bar_, {&bar_}, 0);
  EXPECT_EQ(bar_.dockBar(), left);
  EXPECT_EQ(left->arrBars, (std::vector<void*>{nullptr, &bar_, nullptr}));
  EXPECT_EQ(bottom->findBar(&bar_), -1);
  EXPECT_EQ(GetParent(bar_.hwnd()), left->hwnd());
  EXPECT_TRUE(frame_->layoutPending());
  // Within the same dock bar: the old occurrence goes.
  std::vector<void*> arr = left->arrBars;
  arr.push_back(&bar_);
  left->placeControlBar(&bar_, arr, 3);
  EXPECT_EQ(left->arrBars, (std::vector<void*>{nullptr, &bar_, nullptr}));
  // An index that does not hold the bar changes nothing.
  left->placeControlBar(&bar_, {nullptr, nullptr}, 1);
  EXPECT_EQ(left->findBar(&bar_), 1);
}

}  // namespace
}  // namespace plat::testing
