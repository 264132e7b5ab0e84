// The up-down class: its range and position, the buddy it counts in and
// lines up with, a held half that steps, captures and repeats on the message
// clock, the parent's veto through UDN_DELTAPOS, wrapping and arrow keys.
#include <gtest/gtest.h>

#include "platform/ui/wnd/UpDown.h"
#include "tests/platform/ui/WndRecorder.h"

namespace plat {
namespace {

// Logs the up-down's reports ("V code pos", "delta pos+d") and vetoes deltas
// while veto is set.
class UpDownParent : public WindowBehavior {
 public:
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_VSCROLL || msg == WM_HSCROLL) {
      log.push_back(std::string(msg == WM_VSCROLL ? "V " : "H ") + std::to_string(LOWORD(wParam)) +
                    " " + std::to_string(static_cast<std::int16_t>(HIWORD(wParam))));
      return 0;
    }
    if (msg == WM_NOTIFY) {
      auto* nm = reinterpret_cast<NMUPDOWN*>(lParam);
      if (nm->hdr.code == UDN_DELTAPOS) {
        log.push_back("delta " + std::to_string(nm->iPos) + (nm->iDelta > 0 ? "+" : "") +
                      std::to_string(nm->iDelta));
        return veto ? 1 : 0;
      }
    }
    return defaultProc(msg, wParam, lParam);
  }
  std::vector<std::string> log;
  bool veto = false;
};

class WndUpDown : public WndMessage {
 protected:
  void SetUp() override {
    WndMessage::SetUp();
    top_ = createWindowWith(&parent_, 0, "Static", "", WS_POPUP | WS_VISIBLE, {0, 0, 300, 200},
                            nullptr, 0);
  }
  HWND upDown(DWORD style, Rect r = {100, 10, 116, 31}) {
    return CreateWindowEx(0, "msctls_updown32", "", WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                          r.width(), r.height(), top_, 9);
  }
  static void range(HWND h, int lo, int hi, int pos) {
    SendMessage(h, UDM_SETRANGE32, static_cast<WPARAM>(lo), hi);
    SendMessage(h, UDM_SETPOS32, 0, pos);
  }
  static Rect inParent(HWND h) {
    Rect r;
    GetWindowRect(h, &r);
    Point a{r.left, r.top};
    ScreenToClient(GetParent(h), &a);
    return {a.x, a.y, a.x + r.width(), a.y + r.height()};
  }
  UpDownParent parent_;
  HWND top_ = nullptr;
};

TEST_F(WndUpDown, RangeAndPositionAreKeptInBothForms) {
  HWND h = upDown(0);
  int lo = 0, hi = 0;
  SendMessage(h, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
  EXPECT_EQ(lo, 100);  // the documented default runs downwards
  EXPECT_EQ(hi, 0);
  SendMessage(h, UDM_SETRANGE, 0, MAKELPARAM(50, -5));  // upper in the low word
  EXPECT_EQ(SendMessage(h, UDM_GETRANGE, 0, 0), MAKELPARAM(50, -5));
  EXPECT_EQ(SendMessage(h, UDM_SETPOS32, 0, 70), 0);
  EXPECT_EQ(SendMessage(h, UDM_GETPOS32, 0, 0), 50);  // clamped into the range
  EXPECT_EQ(SendMessage(h, UDM_SETPOS, 0, MAKELPARAM(-9, 0)), 50);
  EXPECT_EQ(LOWORD(SendMessage(h, UDM_GETPOS, 0, 0)), static_cast<unsigned>(-5 & 0xFFFF));
}

TEST_F(WndUpDown, HeldHalfStepsRepeatsAndEndsWithEndScroll) {
  HWND h = upDown(0);
  range(h, 0, 10, 5);
  // Client 16 x 21: up half rows 0..9, down half 10..20.
  SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 9));
  EXPECT_EQ(GetCapture(), h);
  EXPECT_EQ(SendMessage(h, UDM_GETPOS32, 0, 0), 6);
  runMessagesFor(kUpDownFirstRepeatMs - 1);
  EXPECT_EQ(SendMessage(h, UDM_GETPOS32, 0, 0), 6);
  runMessagesFor(1 + kUpDownRepeatMs);  // the first repeat, then one more
  EXPECT_EQ(SendMessage(h, UDM_GETPOS32, 0, 0), 8);
  // Off the held half the repeat runs on without counting.
  SendMessage(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(8, 15));
  runMessagesFor(3 * kUpDownRepeatMs);
  EXPECT_EQ(SendMessage(h, UDM_GETPOS32, 0, 0), 8);
  SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(8, 15));
  EXPECT_EQ(GetCapture(), nullptr);
  runMessagesFor(5 * kUpDownRepeatMs);
  EXPECT_EQ(SendMessage(h, UDM_GETPOS32, 0, 0), 8);
  const std::vector<std::string> want = {"delta 5+1", "V 4 6", "delta 6+1", "V 4 7",
                                         "delta 7+1", "V 4 8", "V 8 8"};
  EXPECT_EQ(parent_.log, want);
}

TEST_F(WndUpDown, StepsFollowTheRangeDirectionVetoAndWrap) {
  struct Case {
    const char* name;
    DWORD style;
    int lo, hi, pos;
    int y;  // 5: up half, 15: down half
    bool veto;
    int want;
  } cases[] = {
      {"down half", 0, 0, 10, 5, 15, false, 4},
      {"reversed range: up counts down", 0, 10, 0, 5, 5, false, 4},
      {"stops at the upper end", 0, 0, 10, 10, 5, false, 10},
      {"wraps to the lower end", UDS_WRAP, 0, 10, 10, 5, false, 0},
      {"wraps to the upper end", UDS_WRAP, 0, 10, 0, 15, false, 10},
      {"the parent vetoes", 0, 0, 10, 5, 5, true, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND h = upDown(c.style);
    range(h, c.lo, c.hi, c.pos);
    parent_.veto = c.veto;
    SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, c.y));
    SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(8, c.y));
    EXPECT_EQ(SendMessage(h, UDM_GETPOS32, 0, 0), c.want);
    DestroyWindow(h);
  }
}

TEST_F(WndUpDown, BuddyShowsTheNumberLinesUpAndTakesArrowKeys) {
  HWND edit =
      CreateWindowEx(WS_EX_CLIENTEDGE, "Edit", "", WS_CHILD | WS_VISIBLE, 10, 10, 80, 21, top_, 8);
  HWND h = upDown(UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_AUTOBUDDY, {0, 0, 16, 10});
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(h, UDM_GETBUDDY, 0, 0)), edit);
  // The up-down covers the edit's two-pixel edge at its right end.
  EXPECT_EQ(inParent(edit), (Rect{10, 10, 76, 31}));
  EXPECT_EQ(inParent(h), (Rect{74, 10, 90, 31}));
  range(h, 0, 5000, 999);
  EXPECT_EQ(windowText(edit), "999");
  SendMessage(edit, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(windowText(edit), "1,000");
  // A number typed into the buddy is where the next step starts.
  SetWindowText(edit, "42");
  SendMessage(edit, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(windowText(edit), "41");
  EXPECT_EQ(SendMessage(h, UDM_GETPOS32, 0, 0), 41);
  int error = 0;
  SetWindowText(edit, "abc");
  SendMessage(h, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error));
  EXPECT_EQ(error, 1);
  // A left-aligned up-down with a new buddy.
  HWND other = CreateWindowEx(0, "Edit", "", WS_CHILD | WS_VISIBLE, 10, 60, 80, 20, top_, 7);
  SetWindowLong(h, GWL_STYLE, (windowStyle(h) & ~UDS_ALIGNRIGHT) | UDS_ALIGNLEFT);
  EXPECT_EQ(
      reinterpret_cast<HWND>(SendMessage(h, UDM_SETBUDDY, reinterpret_cast<WPARAM>(other), 0)),
      edit);
  EXPECT_EQ(inParent(h), (Rect{10, 60, 26, 80}));
  EXPECT_EQ(inParent(other), (Rect{26, 60, 90, 80}));
  // The old buddy no longer steps it.
  SendMessage(edit, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(SendMessage(h, UDM_GETPOS32, 0, 0), 41);
}

}  // namespace
}  // namespace plat
