// The skinned spin button on a real up-down: its halves, the press that
// draws the pressed picture while the up-down counts the buddy, the hover
// followed by one 40 ms timer, the refused picture rectangles, growth and
// the buddy clipped where the spin lies over it; driven by messages on a
// manual clock.
#include "RIRIDLibraries/ririd/Source/CQV_SpinButtonCtrl.h"

#include <gtest/gtest.h>

#include "platform/ui/wnd/UpDown.h"
#include "tests/RIRIDLibraries/DrawingKit.h"

namespace {

using namespace plat;

// Counts the hover timer's messages on top of the spin.
class TimerCount : public WindowBehavior {
 public:
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_TIMER && wParam == QVSP_HOVER_TIMER) ++hoverTicks;
    return defaultProc(msg, wParam, lParam);
  }
  int hoverTicks = 0;
};

// The six picture colours, in picture-index order.
const ColorRef kColours[6] = {RGB(40, 60, 90),   RGB(40, 90, 60),   RGB(200, 80, 40),
                              RGB(200, 160, 40), RGB(90, 140, 220), RGB(90, 220, 140)};

class SpinButton : public ::testing::Test {
 protected:
  void SetUp() override {
    setMessageClock(&clock_);
    dialog_ =
        CreateWindowEx(0, "#32770", "Spin", WS_POPUP | WS_VISIBLE, 40, 40, 300, 200, nullptr, 0);
    for (int i = 0; i < 6; ++i) drawkit::fill24(pictures_[i], 16, 12, kColours[i]);
  }
  void TearDown() override {
    resetWindowSystemForTesting();
    setMessageClock(nullptr);
  }
  // An edit of 80 x height at (10, 10) with a spin made beside it.
  tagSQVCFGSpinButton record(DWORD align, uint32_t flags, int height = 21) {
    buddy_ = CreateWindowEx(WS_EX_CLIENTEDGE, "Edit", "", WS_CHILD | WS_VISIBLE, 10, 10, 80, height,
                            dialog_, 100);
    tagSQVCFGSpinButton r;
    r.options = QVSP_OPT_CREATE | QVSP_OPT_INIT | QVSP_OPT_SETDIBS;
    r.style = WS_CHILD | WS_VISIBLE | align | UDS_SETBUDDYINT | UDS_AUTOBUDDY | UDS_ARROWKEYS;
    r.position = {0, 0, 16, 10};
    r.flags = flags;
    for (int i = 0; i < 6; ++i) {
      r.dibs[i] = &pictures_[i];
      r.placements[i] = {0, 0, 16, 12};
      r.borders[i] = {2, 2, 2, 2};
    }
    return r;
  }
  void make(CQV_SpinButtonCtrl& spin, const tagSQVCFGSpinButton& r) {
    ASSERT_TRUE(spin.Setup(dialog_, 101, &r));
    SendMessage(spin.hwnd(), UDM_SETRANGE32, 0, 100);
    SendMessage(spin.hwnd(), UDM_SETPOS32, 0, 5);
    pumpMessages();
  }
  static ColorRef at(HWND h, int x, int y) {
    auto b = composeWindow(h);
    return colorRefFromBgra(b->surface().row32(y)[x]) & 0xFFFFFF;
  }
  static LRESULT mouse(HWND h, UINT msg, int x, int y) {
    return SendMessage(h, msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
  }
  void cursorTo(HWND h, int x, int y) {
    Point p{x, y};
    ClientToScreen(h, &p);
    SetCursorPos(p.x, p.y);
  }
  ManualClock clock_;
  HWND dialog_ = nullptr, buddy_ = nullptr;
  CQV_DIB pictures_[6];
};

TEST_F(SpinButton, HalvesSplitTheClientHeight) {
  struct Case {
    int height;
    Rect up, down;
  } cases[] = {
      {21, {0, 0, 16, 10}, {0, 10, 16, 21}},
      {20, {0, 0, 16, 10}, {0, 10, 16, 20}},
      {7, {0, 0, 16, 3}, {0, 3, 16, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    CQV_SpinButtonCtrl spin;
    make(spin, record(UDS_ALIGNRIGHT, QVSP_FLAG_OWNERDRAWN, c.height));
    EXPECT_EQ(spin.GetUpRect(), c.up);
    EXPECT_EQ(spin.GetDownRect(), c.down);
    const Point lastUp{8, c.up.bottom - 1}, firstDown{8, c.down.top}, below{8, c.height};
    EXPECT_EQ(spin.HitTest(&lastUp), 1);
    EXPECT_EQ(spin.HitTest(&firstDown), 2);
    EXPECT_EQ(spin.HitTest(&below), 0);
    DestroyWindow(spin.hwnd());
    DestroyWindow(buddy_);
  }
}

TEST_F(SpinButton, PressDrawsThePressedPictureAndCountsTheBuddy) {
  CQV_SpinButtonCtrl spin;
  make(spin, record(UDS_ALIGNRIGHT, QVSP_FLAG_OWNERDRAWN));
  HWND h = spin.hwnd();
  EXPECT_EQ(at(h, 8, 4), kColours[0]);
  EXPECT_EQ(at(h, 8, 15), kColours[1]);
  mouse(h, WM_LBUTTONDOWN, 8, 4);
  EXPECT_EQ(spin.GetSpinState(), QVSP_STATE_UPPRESSED);
  EXPECT_EQ(GetCapture(), h);
  EXPECT_EQ(at(h, 8, 4), kColours[2]);
  EXPECT_EQ(at(h, 8, 15), kColours[1]);
  EXPECT_EQ(windowText(buddy_), "6");
  mouse(h, WM_LBUTTONUP, 8, 4);
  EXPECT_EQ(spin.GetSpinState(), 0u);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(at(h, 8, 4), kColours[0]);
  // The counting stopped with the release.
  runMessagesFor(2 * kUpDownFirstRepeatMs);
  EXPECT_EQ(windowText(buddy_), "6");
  // The down half draws its own pressed picture and counts down.
  mouse(h, WM_LBUTTONDOWN, 8, 15);
  EXPECT_EQ(at(h, 8, 15), kColours[3]);
  mouse(h, WM_LBUTTONUP, 8, 15);
  EXPECT_EQ(windowText(buddy_), "5");
}

TEST_F(SpinButton, HoverFollowsTheCursorOnOneTimerAndEndsOutside) {
  CQV_SpinButtonCtrl spin;
  make(spin, record(UDS_ALIGNRIGHT, QVSP_FLAG_OWNERDRAWN));
  HWND h = spin.hwnd();
  TimerCount ticks;
  attachBehavior(h, &ticks);
  cursorTo(h, 8, 4);
  mouse(h, WM_MOUSEMOVE, 8, 4);
  EXPECT_EQ(spin.GetSpinState(), QVSP_STATE_UPHOVER);
  EXPECT_EQ(spin.GetHoverTimer(), QVSP_HOVER_TIMER);
  EXPECT_EQ(at(h, 8, 4), kColours[4]);
  // Straight to the down half: the move itself changes nothing while the
  // timer runs, its next tick switches the hover.
  cursorTo(h, 8, 15);
  mouse(h, WM_MOUSEMOVE, 8, 15);
  EXPECT_EQ(spin.GetSpinState(), QVSP_STATE_UPHOVER);
  runMessagesFor(QVSP_HOVER_MS);
  EXPECT_EQ(ticks.hoverTicks, 1);
  EXPECT_EQ(spin.GetSpinState(), QVSP_STATE_DOWNHOVER);
  EXPECT_EQ(spin.GetHoverTimer(), QVSP_HOVER_TIMER);
  EXPECT_EQ(at(h, 8, 4), kColours[0]);
  EXPECT_EQ(at(h, 8, 15), kColours[5]);
  // Leaving both halves: the next tick ends the hover and the timer.
  cursorTo(h, 8, 40);
  runMessagesFor(QVSP_HOVER_MS);
  EXPECT_EQ(ticks.hoverTicks, 2);
  EXPECT_EQ(spin.GetSpinState(), 0u);
  EXPECT_EQ(spin.GetHoverTimer(), 0u);
  EXPECT_EQ(at(h, 8, 15), kColours[1]);
  runMessagesFor(10 * QVSP_HOVER_MS);
  EXPECT_EQ(ticks.hoverTicks, 2);
  detachBehavior(h, &ticks);
}

TEST_F(SpinButton, PictureRectanglesOutsideTheSourceAreRefused) {
  CQV_SpinButtonCtrl spin;
  make(spin, record(UDS_ALIGNRIGHT, QVSP_FLAG_OWNERDRAWN));
  const CQV_DIB* before = spin.GetPicture(2);
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before->GetWidth(), 16);
  EXPECT_EQ(before->GetAbsHeight(), 10);  // made at the up half's size
  struct Case {
    const char* name;
    Rect r;
  } refused[] = {{"one pixel beyond the right", {0, 0, 17, 12}},
                 {"one pixel beyond the bottom", {0, 0, 16, 13}},
                 {"left of the picture", {-1, 0, 16, 12}},
                 {"turned inside out", {10, 0, 4, 12}}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    const Rect margins{2, 2, 2, 2};
    EXPECT_FALSE(spin.SetPicture(2, &pictures_[0], &c.r, &margins));
    EXPECT_EQ(spin.GetSourceRect(2), (Rect{0, 0, 16, 12}));
    EXPECT_EQ(spin.GetPicture(2), before);
  }
  // Margins wider than the picture leave nothing to stretch, without harm.
  const Rect whole{0, 0, 16, 12}, wide{20, 20, 20, 20};
  EXPECT_TRUE(spin.SetPicture(3, &pictures_[3], &whole, &wide));
  EXPECT_FALSE(spin.SetPicture(6, &pictures_[3], &whole, nullptr));
  EXPECT_TRUE(spin.SetPicture(1, nullptr, nullptr, nullptr));
  // Set-up refuses what it cannot work on.
  CQV_SpinButtonCtrl other;
  tagSQVCFGSpinButton r;
  r.options = QVSP_OPT_SUBCLASS;
  EXPECT_FALSE(other.Setup(nullptr, 101, &r));
  EXPECT_FALSE(other.Setup(dialog_, 101, nullptr));
  EXPECT_FALSE(other.Setup(dialog_, 999, &r));  // no such item
  EXPECT_EQ(other.hwnd(), nullptr);
}

TEST_F(SpinButton, NoOverlapClipsTheBuddyAtTheSpinsEdgeAndGrowthEnlarges) {
  struct Case {
    const char* name;
    DWORD align;
    uint32_t flags;
    Rect growth;
    Rect spin;   // in the dialog's client area
    int region;  // GetWindowRgn's answer for the buddy
    Rect clip;   // the buddy's region bounds
  } cases[] = {
      {"right-aligned",
       UDS_ALIGNRIGHT,
       QVSP_FLAG_NOOVERLAP,
       {},
       {74, 10, 90, 31},
       SIMPLEREGION,
       {0, 0, 64, 21}},
      {"left-aligned",
       UDS_ALIGNLEFT,
       QVSP_FLAG_NOOVERLAP,
       {},
       {10, 10, 26, 31},
       SIMPLEREGION,
       {2, 0, 66, 21}},
      {"overlap allowed", UDS_ALIGNRIGHT, 0, {}, {74, 10, 90, 31}, ERROR, {}},
      {"grown by one on each side", UDS_ALIGNRIGHT, 0, {1, 1, 1, 1}, {73, 9, 91, 32}, ERROR, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CQV_SpinButtonCtrl spin;
    tagSQVCFGSpinButton r = record(c.align, c.flags);
    r.correction = c.growth;
    make(spin, r);
    Rect w;
    GetWindowRect(spin.hwnd(), &w);
    Point o{0, 0};
    ClientToScreen(dialog_, &o);
    EXPECT_EQ((Rect{w.left - o.x, w.top - o.y, w.right - o.x, w.bottom - o.y}), c.spin);
    Region region;
    EXPECT_EQ(GetWindowRgn(buddy_, &region), c.region);
    if (c.region != ERROR) {
      EXPECT_EQ(region.bounds(), c.clip);
    }
    DestroyWindow(spin.hwnd());
    DestroyWindow(buddy_);
  }
}

}  // namespace
