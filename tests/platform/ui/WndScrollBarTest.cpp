// The built-in scroll bar: its information kept by SBM_ messages and the
// scroll calls, and the requests its arrows, page clicks and thumb drags send
// to the owner, with the bar's handle.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/platform/ui/WndRecorder.h"

namespace plat {
namespace {

// Logs each scroll request as "V code pos" or "H code pos" and checks that
// the bar's handle comes with it.
class ScrollOwner : public WindowBehavior {
 public:
  explicit ScrollOwner(std::vector<std::string>* log) : log_(log) {}
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_VSCROLL || msg == WM_HSCROLL) {
      log_->push_back(std::string(msg == WM_VSCROLL ? "V " : "H ") +
                      std::to_string(LOWORD(wParam)) + " " + std::to_string(HIWORD(wParam)));
      lastBar = reinterpret_cast<HWND>(lParam);
      return 0;
    }
    return defaultProc(msg, wParam, lParam);
  }
  HWND lastBar = nullptr;

 private:
  std::vector<std::string>* log_;
};

class WndScrollBar : public WndMessage {
 protected:
  void SetUp() override {
    WndMessage::SetUp();
    top_ = createWindowWith(&owner_, 0, "Static", "", WS_POPUP | WS_VISIBLE, {0, 0, 300, 300},
                            nullptr, 0);
  }
  // A vertical bar 16 wide and 116 high: arrows 0..16 and 100..116, a track
  // of 84 pixels between them.
  HWND bar(DWORD style, Rect r, int min, int max, UINT page, int pos) {
    HWND h = CreateWindowEx(0, "ScrollBar", "", WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                            r.width(), r.height(), top_, 7);
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    si.nMin = min;
    si.nMax = max;
    si.nPage = page;
    si.nPos = pos;
    SetScrollInfo(h, SB_CTL, &si, true);
    return h;
  }
  void click(HWND h, int x, int y, bool release = true) {
    SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    if (release) SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }
  std::vector<std::string> got_;
  ScrollOwner owner_{&got_};
  HWND top_ = nullptr;
};

TEST_F(WndScrollBar, InformationIsKeptWithinRangeAndPage) {
  HWND h = bar(SBS_VERT, {0, 0, 16, 116}, 0, 100, 10, 30);
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(h, SB_CTL, &si));
  EXPECT_EQ(si.nMin, 0);
  EXPECT_EQ(si.nMax, 100);
  EXPECT_EQ(si.nPage, 10u);
  EXPECT_EQ(si.nPos, 30);
  EXPECT_EQ(si.nTrackPos, 30);
  // The position stops where the page reaches the end: 100 - 9.
  EXPECT_EQ(SetScrollPos(h, SB_CTL, 500, true), 30);
  EXPECT_EQ(GetScrollPos(h, SB_CTL), 91);
  EXPECT_EQ(SendMessage(h, SBM_SETPOS, static_cast<WPARAM>(-4), 0), 91);
  EXPECT_EQ(SendMessage(h, SBM_GETPOS, 0, 0), 0);
  // A page larger than the range is cut to it; a narrower range pulls the
  // position in.
  SendMessage(h, SBM_SETPOS, 50, 0);
  EXPECT_EQ(SendMessage(h, SBM_SETRANGE, 0, 20), 50);
  int lo = -1, hi = -1;
  SendMessage(h, SBM_GETRANGE, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 20);
  EXPECT_EQ(GetScrollPos(h, SB_CTL), 11);
  si.fMask = SIF_PAGE;
  si.nPage = 1000;
  SetScrollInfo(h, SB_CTL, &si, false);
  si.fMask = SIF_PAGE | SIF_POS;
  GetScrollInfo(h, SB_CTL, &si);
  EXPECT_EQ(si.nPage, 21u);
  EXPECT_EQ(si.nPos, 0);
  // Bad input: no structure, an empty mask, a window that is gone.
  EXPECT_EQ(SendMessage(h, SBM_GETSCROLLINFO, 0, 0), 0);
  si.fMask = 0;
  EXPECT_FALSE(GetScrollInfo(h, SB_CTL, &si));
  EXPECT_EQ(SendMessage(h, SBM_SETSCROLLINFO, 1, 0), 0);
  // A window's own bars keep their information apart from the control's.
  si.fMask = SIF_RANGE | SIF_POS;
  si.nMin = 0;
  si.nMax = 40;
  si.nPos = 12;
  EXPECT_EQ(SetScrollInfo(top_, SB_VERT, &si, false), 12);
  EXPECT_EQ(GetScrollPos(top_, SB_VERT), 12);
  EXPECT_EQ(GetScrollPos(top_, SB_HORZ), 0);
  EXPECT_EQ(SetScrollInfo(top_, 9, &si, false), 0);
  DestroyWindow(h);
  EXPECT_EQ(GetScrollPos(h, SB_CTL), 0);
}

TEST_F(WndScrollBar, ArrowsAndPagesSendTheirCodesAndRepeatWhileHeld) {
  HWND h = bar(SBS_VERT, {0, 0, 16, 116}, 0, 100, 10, 30);
  // pos 30 of 91: the thumb (84 * 10 / 101 = 8 pixels) starts at
  // 16 + 76 * 30 / 91 = 41.
  click(h, 8, 5);
  EXPECT_EQ(owner_.lastBar, h);
  click(h, 8, 110);
  click(h, 8, 20);
  click(h, 8, 90);
  EXPECT_EQ(got_, (std::vector<std::string>{"V 0 0", "V 8 0", "V 1 0", "V 8 0", "V 2 0", "V 8 0",
                                            "V 3 0", "V 8 0"}));
  // Held, an arrow repeats after a first delay, then quickly.
  got_.clear();
  click(h, 8, 110, false);
  runMessagesFor(399);
  EXPECT_EQ(got_.size(), 1u);
  runMessagesFor(1 + 50 * 3);
  EXPECT_EQ(got_.size(), 5u);
  SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(8, 110));
  runMessagesFor(500);
  EXPECT_EQ(got_.size(), 6u);
  EXPECT_EQ(got_.back(), "V 8 0");
  // A page press repeats only while the mouse stays on its side of the
  // thumb: moved onto the thumb, it stops.
  got_.clear();
  click(h, 8, 20, false);
  SendMessage(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(8, 44));
  runMessagesFor(1000);
  SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(8, 44));
  EXPECT_EQ(got_, (std::vector<std::string>{"V 2 0", "V 8 0"}));
  // A horizontal bar sends WM_HSCROLL with the same codes.
  got_.clear();
  HWND wide = bar(SBS_HORZ, {0, 200, 200, 216}, 0, 10, 0, 0);
  click(wide, 3, 8);
  click(wide, 197, 8);
  EXPECT_EQ(got_, (std::vector<std::string>{"H 0 0", "H 8 0", "H 1 0", "H 8 0"}));
}

TEST_F(WndScrollBar, ThumbDragTracksAndEndsWithThePosition) {
  // Range 0..84 with page 1 and a track of 84: the thumb is 8 long, so 76
  // pixels of travel cover 84 positions.
  HWND h = bar(SBS_VERT, {0, 0, 16, 116}, 0, 84, 1, 0);
  SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 18));
  SendMessage(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(8, 18 + 38));
  SCROLLINFO si;
  si.fMask = SIF_POS | SIF_TRACKPOS;
  GetScrollInfo(h, SB_CTL, &si);
  EXPECT_EQ(si.nPos, 0);  // the owner sets the position, not the bar
  EXPECT_EQ(si.nTrackPos, 42);
  // Dragged beyond the end, the track stops at the highest position.
  SendMessage(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(8, 400));
  SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(8, 400));
  EXPECT_EQ(got_, (std::vector<std::string>{"V 5 42", "V 5 84", "V 4 84", "V 8 0"}));
  // A bar too short for a thumb only has its arrows; a click between them
  // does nothing.
  got_.clear();
  HWND stub = bar(SBS_VERT, {40, 0, 56, 36}, 0, 100, 10, 0);
  click(stub, 8, 17);
  EXPECT_TRUE(got_.empty());
  click(stub, 8, 2);
  EXPECT_EQ(got_.front(), "V 0 0");
}

TEST_F(WndScrollBar, PictureOfPlainBars) {
  ShowWindow(top_, SW_HIDE);
  HWND face = CreateWindowEx(0, "#32770", "Scroll bars", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20,
                             260, 200, nullptr, 0);
  HWND v = CreateWindowEx(0, "ScrollBar", "", WS_CHILD | WS_VISIBLE | SBS_VERT, 10, 10, 16, 140,
                          face, 1);
  HWND hz = CreateWindowEx(0, "ScrollBar", "", WS_CHILD | WS_VISIBLE | SBS_HORZ, 40, 10, 180, 16,
                           face, 2);
  HWND off = CreateWindowEx(0, "ScrollBar", "", WS_CHILD | WS_VISIBLE | SBS_HORZ | WS_DISABLED, 40,
                            40, 180, 16, face, 3);
  SetScrollRange(v, SB_CTL, 0, 100, false);
  SetScrollRange(hz, SB_CTL, 0, 100, false);
  SCROLLINFO si;
  si.fMask = SIF_PAGE | SIF_POS;
  si.nPage = 25;
  si.nPos = 40;
  SetScrollInfo(v, SB_CTL, &si, true);
  SetScrollInfo(hz, SB_CTL, &si, true);
  SetScrollRange(off, SB_CTL, 0, 10, true);
  // The lower page of the vertical bar is held down.
  SendMessage(v, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 120));
  pumpMessages();
  std::filesystem::path out = std::filesystem::current_path() / "WndScrollBars.png";
  EXPECT_TRUE(saveScreenPng({0, 0, 300, 240}, out.string()));
  SendMessage(v, WM_LBUTTONUP, 0, MAKELPARAM(8, 120));
  EXPECT_TRUE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace plat
