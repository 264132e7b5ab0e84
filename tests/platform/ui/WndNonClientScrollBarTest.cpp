// The scroll bars of WS_HSCROLL / WS_VSCROLL windows: the strips they take
// from the client area, their hit codes, the requests a press, its repeat, a
// page click and a thumb drag send to the window itself, their drawing, and
// a list box scrolled by its own bars.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ui/gdi/GdiObjects.h"
#include "platform/ui/gdi/Raster.h"
#include "tests/platform/ui/WndRecorder.h"

namespace plat {
namespace {

// Logs the window's scroll requests as "V code pos" / "H code pos" and
// whether any came with a bar handle.
class Scrolled : public WindowBehavior {
 public:
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_VSCROLL || msg == WM_HSCROLL) {
      log.push_back(std::string(msg == WM_VSCROLL ? "V " : "H ") + std::to_string(LOWORD(wParam)) +
                    " " + std::to_string(HIWORD(wParam)));
      if (lParam) withHandle = true;
      return 0;
    }
    return defaultProc(msg, wParam, lParam);
  }
  std::vector<std::string> log;
  bool withHandle = false;
};

class WndNonClientBars : public WndMessage {
 protected:
  void SetUp() override {
    WndMessage::SetUp();
    top_ = CreateWindowEx(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 240, nullptr, 0);
    // At (20, 20) of the screen, 200 x 150 with a one-pixel border: the
    // client area 182 x 132, the vertical strip x 183..199 and the
    // horizontal one y 133..149 of the window.
    WNDCLASS wc;
    wc.lpszClassName = "NonClientBarsTest";
    wc.lpfnWndProc = DefWindowProc;
    static auto background = Brush::solid(RGB(250, 250, 244));
    wc.hbrBackground = background.get();
    if (!GetClassInfo(wc.lpszClassName, nullptr)) RegisterClass(wc);  // classes outlive a test
    w_ = createWindowWith(&scrolled_, 0, "NonClientBarsTest", "",
                          WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL,
                          {20, 20, 220, 170}, top_, 9);
    for (int bar : {SB_VERT, SB_HORZ}) {
      SCROLLINFO si;
      si.fMask = SIF_ALL;
      si.nMax = 100;
      si.nPage = 10;
      SetScrollInfo(w_, bar, &si, true);
    }
  }
  // A press at a point of the window (window coordinates) through the
  // non-client message the host sends.
  void press(int x, int y) {
    LRESULT hit = SendMessage(w_, WM_NCHITTEST, 0, MAKELPARAM(20 + x, 20 + y));
    SendMessage(w_, WM_NCLBUTTONDOWN, static_cast<WPARAM>(hit), MAKELPARAM(20 + x, 20 + y));
  }
  // Mouse moves and the release come in client coordinates (the capture).
  void moveTo(int x, int y) { SendMessage(w_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x - 1, y - 1)); }
  void release(int x, int y) { SendMessage(w_, WM_LBUTTONUP, 0, MAKELPARAM(x - 1, y - 1)); }
  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(scrolled_.log);
    return out;
  }
  ColorRef shown(int x, int y) {
    pumpMessages();
    auto shot = composeWindow(w_);
    return colorRefFromBgra(shot->surface().row32(y)[x]) & 0xFFFFFF;
  }
  Scrolled scrolled_;
  HWND top_ = nullptr, w_ = nullptr;
};

TEST_F(WndNonClientBars, TheStripsComeOffTheClientAreaAndHitTestAsBars) {
  Rect c;
  GetClientRect(w_, &c);
  EXPECT_EQ(c, (Rect{0, 0, 182, 132}));
  const struct {
    int x, y;
    LRESULT hit;
  } cases[] = {{190, 60, HTVSCROLL},
               {190, 2, HTVSCROLL},
               {50, 140, HTHSCROLL},
               {50, 50, HTCLIENT},
               {0, 50, HTBORDER}};
  for (const auto& k : cases)
    EXPECT_EQ(SendMessage(w_, WM_NCHITTEST, 0, MAKELPARAM(20 + k.x, 20 + k.y)), k.hit)
        << k.x << "," << k.y;
  // Hiding a bar gives its strip back.
  EXPECT_TRUE(ShowScrollBar(w_, SB_VERT, false));
  GetClientRect(w_, &c);
  EXPECT_EQ(c, (Rect{0, 0, 198, 132}));
  EXPECT_EQ(SendMessage(w_, WM_NCHITTEST, 0, MAKELPARAM(20 + 190, 20 + 60)), HTCLIENT);
  EXPECT_TRUE(ShowScrollBar(w_, SB_BOTH, false));
  GetClientRect(w_, &c);
  EXPECT_EQ(c, (Rect{0, 0, 198, 148}));
  EXPECT_FALSE(ShowScrollBar(w_, 7, true));
}

TEST_F(WndNonClientBars, PressesRepeatPageAndDragTheThumbWithTheWindowsOwnRequests) {
  // The vertical bar: arrows at 1..17 and 117..133 of the window, a track
  // of 100 pixels, the thumb 9 pixels for a page of 10 in 0..100.
  press(190, 125);  // the lower arrow
  EXPECT_EQ(GetCapture(), w_);
  EXPECT_EQ(take(), (std::vector<std::string>{"V 1 0"}));
  runMessagesFor(399);
  EXPECT_TRUE(take().empty());
  runMessagesFor(1 + 50 + 50);
  EXPECT_EQ(take(), (std::vector<std::string>{"V 1 0", "V 1 0", "V 1 0"}));
  release(190, 125);
  EXPECT_EQ(take(), (std::vector<std::string>{"V 8 0"}));
  EXPECT_EQ(GetCapture(), nullptr);
  // Below the thumb: a page down.
  press(190, 80);
  release(190, 80);
  EXPECT_EQ(take(), (std::vector<std::string>{"V 3 0", "V 8 0"}));
  // The thumb (17..26) dragged 50 pixels: position 50 of 0..91.
  press(190, 21);
  EXPECT_TRUE(take().empty());
  moveTo(190, 71);
  moveTo(190, 71);  // no move, no message
  release(190, 71);
  EXPECT_EQ(take(), (std::vector<std::string>{"V 5 50", "V 4 50", "V 8 0"}));
  // The horizontal bar's left arrow.
  press(5, 140);
  release(5, 140);
  EXPECT_EQ(take(), (std::vector<std::string>{"H 0 0", "H 8 0"}));
  EXPECT_FALSE(scrolled_.withHandle);
  // Losing the capture ends a press without further requests.
  press(190, 125);
  take();
  ReleaseCapture();
  runMessagesFor(1000);
  EXPECT_TRUE(take().empty());
}

// A new range or page shows a window's bar while it has something to scroll
// and hides it otherwise, or keeps it disabled with SIF_DISABLENOSCROLL.
TEST_F(WndNonClientBars, BarsHideOrDisableWithNothingToScroll) {
  const struct {
    int min, max;
    UINT page, mask;
    bool shown, disabled;
  } cases[] = {
      {0, 100, 10, SIF_RANGE | SIF_PAGE, true, false},
      {0, 9, 10, SIF_RANGE | SIF_PAGE, false, true},
      {0, 10, 10, SIF_RANGE | SIF_PAGE, true, false},  // one position to move
      {0, 9, 10, SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL, true, true},
      {5, 5, 0, SIF_RANGE, false, true},
      {0, 50, 0, SIF_RANGE, true, false},  // hidden before: shown again
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.min << ".." << k.max << " page " << k.page);
    SCROLLINFO si;
    si.fMask = k.mask;
    si.nMin = k.min;
    si.nMax = k.max;
    si.nPage = k.page;
    SetScrollInfo(w_, SB_VERT, &si, true);
    EXPECT_EQ((GetWindowLong(w_, GWL_STYLE) & WS_VSCROLL) != 0, k.shown);
    Rect c;
    GetClientRect(w_, &c);
    EXPECT_EQ(c.width(), k.shown ? 182 : 198);
    if (!k.shown) continue;
    // A disabled bar takes no press.
    take();
    press(190, 140 - 20);
    release(190, 120);
    EXPECT_EQ(take().empty(), k.disabled);
  }
  // A position alone changes nothing.
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE;
  si.nMin = 0;
  si.nMax = 9;
  si.nPage = 10;
  SetScrollInfo(w_, SB_VERT, &si, true);
  ASSERT_FALSE(GetWindowLong(w_, GWL_STYLE) & WS_VSCROLL);
  SetScrollPos(w_, SB_VERT, 3, true);
  EXPECT_FALSE(GetWindowLong(w_, GWL_STYLE) & WS_VSCROLL);
}

// A list box shows its bar only while its items do not fit; the drop list of
// a combo box with WS_VSCROLL has a bar of its own.
TEST_F(WndNonClientBars, ListBarsFollowTheItems) {
  HWND list = CreateWindowEx(0, "ListBox", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 150, 10, 100,
                             64, top_, 6);
  const auto hasBar = [](HWND h) { return (GetWindowLong(h, GWL_STYLE) & WS_VSCROLL) != 0; };
  EXPECT_FALSE(hasBar(list));
  for (const char* t : {"Kick", "Snare", "Hat", "Clap"})
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  EXPECT_FALSE(hasBar(list));  // four rows fit
  SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Tom"));
  EXPECT_TRUE(hasBar(list));
  SendMessage(list, LB_DELETESTRING, 4, 0);
  EXPECT_FALSE(hasBar(list));
  HWND combo = CreateWindowEx(0, "ComboBox", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST,
                              10, 120, 120, 80, top_, 7);
  for (int i = 0; i < 12; ++i) {
    const std::string t = "Item " + std::to_string(i);
    SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
  }
  COMBOBOXINFO info;
  ASSERT_TRUE(SendMessage(combo, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(&info)));
  SendMessage(combo, CB_SHOWDROPDOWN, 1, 0);
  EXPECT_TRUE(hasBar(info.hwndList));
  SendMessage(combo, CB_SHOWDROPDOWN, 0, 0);
}

TEST_F(WndNonClientBars, TheThumbIsDrawnWhereThePositionIs) {
  const ColorRef face = GetSysColor(COLOR_BTNFACE), track = RGB(236, 234, 230);
  EXPECT_EQ(shown(191, 21), face);  // the thumb at the top
  EXPECT_EQ(shown(191, 110), track);
  SetScrollPos(w_, SB_VERT, 91, true);
  EXPECT_EQ(shown(191, 21), track);
  EXPECT_EQ(shown(191, 112), face);  // at the bottom of the track
  // The corner between the bars is a face.
  EXPECT_EQ(shown(190, 140), face);
  std::filesystem::path out = std::filesystem::current_path() / "WndNonClientBars.png";
  SetScrollPos(w_, SB_HORZ, 40, true);
  // Beside it a list box with its own bar, scrolled down one item.
  HWND list = CreateWindowEx(0, "ListBox", "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL, 230,
                             20, 60, 82, top_, 5);
  for (const char* t : {"Kick", "Snare", "Hat", "Clap", "Tom", "Ride", "Crash"})
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  SendMessage(list, WM_VSCROLL, SB_LINEDOWN, 0);
  pumpMessages();
  EXPECT_TRUE(saveScreenPng({0, 0, 300, 190}, out.string()));
}

TEST_F(WndNonClientBars, AListBoxScrollsByItsOwnBars) {
  // Seven 16-pixel rows; 96 high less the horizontal strip shows five (the
  // strip stays, disabled, while there is nothing to scroll sideways).
  HWND list = CreateWindowEx(0, "ListBox", "",
                             WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | LBS_DISABLENOSCROLL,
                             10, 10, 120, 96, top_, 5);
  for (const char* t : {"Kick", "Snare", "Hat", "Clap", "Tom", "Ride", "Crash"})
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &si));
  EXPECT_EQ(si.nMax, 6);
  EXPECT_EQ(si.nPage, 5u);
  const struct {
    WPARAM request;
    int top;
  } vertical[] = {{SB_LINEDOWN, 1},
                  {SB_BOTTOM, 2},
                  {SB_LINEDOWN, 2},
                  {MAKEWPARAM(SB_THUMBTRACK, 1), 1},
                  {SB_PAGEUP, 0}};
  for (const auto& k : vertical) {
    SendMessage(list, WM_VSCROLL, k.request, 0);
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), k.top) << LOWORD(k.request);
    EXPECT_EQ(GetScrollPos(list, SB_VERT), k.top);
  }
  // The whole path: a press on the bar's lower arrow.
  SendMessage(list, WM_NCLBUTTONDOWN, HTVSCROLL, MAKELPARAM(10 + 110, 10 + 70));
  SendMessage(list, WM_LBUTTONUP, 0, MAKELPARAM(110, 70));
  EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 1);
  // Keys keep the bar in step.
  SendMessage(list, WM_KEYDOWN, VK_END, 0);
  EXPECT_EQ(GetScrollPos(list, SB_VERT), 2);
  // A horizontal extent wider than the 104-pixel list scrolls by pixels.
  SendMessage(list, LB_SETHORIZONTALEXTENT, 300, 0);
  EXPECT_EQ(SendMessage(list, LB_GETHORIZONTALEXTENT, 0, 0), 300);
  si.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(list, SB_HORZ, &si));
  EXPECT_EQ(si.nMax, 299);
  EXPECT_EQ(si.nPage, 104u);
  Rect item;
  SendMessage(list, WM_HSCROLL, SB_PAGEDOWN, 0);
  SendMessage(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(item.left, -104);
  SendMessage(list, WM_HSCROLL, SB_RIGHT, 0);
  SendMessage(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(item.left, -196);
  EXPECT_EQ(item.right, 300 - 196);
  SendMessage(list, WM_HSCROLL, SB_LINELEFT, 0);
  EXPECT_EQ(GetScrollPos(list, SB_HORZ), 188);
}

}  // namespace
}  // namespace plat
