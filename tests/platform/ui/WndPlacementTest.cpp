// Maximise, minimise and restore, and the window placement that records them.
#include <gtest/gtest.h>

#include "platform/ui/wnd/Window.h"
#include "tests/platform/ui/WndRecorder.h"

namespace plat {
namespace {

class WndPlacement : public WndMessage {};

WINDOWPLACEMENT placementOf(HWND h) {
  WINDOWPLACEMENT wp;
  EXPECT_TRUE(GetWindowPlacement(h, &wp));
  return wp;
}

Rect windowRect(HWND h) {
  Rect r;
  GetWindowRect(h, &r);
  return r;
}

TEST_F(WndPlacement, MaximiseMinimiseAndRestoreRoundTrip) {
  HWND w = CreateWindowEx(0, "Static", "w", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 40, 200, 150,
                          nullptr, 0);
  const Rect normal{50, 40, 250, 190};
  const Rect screen{0, 0, GetSystemMetrics(SM_CXVIRTUALSCREEN),
                    GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  const Rect iconRect{-32000, -32000, -32000 + kMinimizedWidth, -32000 + kMinimizedHeight};
  struct Step {
    int cmd;
    bool iconic, zoomed;
    Rect rect;
    UINT showCmd, flags;
  };
  const Step steps[] = {
      {SW_MAXIMIZE, false, true, screen, SW_SHOWMAXIMIZED, 0},
      {SW_MINIMIZE, true, false, iconRect, SW_SHOWMINIMIZED, WPF_RESTORETOMAXIMIZED},
      {SW_RESTORE, false, true, screen, SW_SHOWMAXIMIZED, 0},  // back to maximised
      {SW_RESTORE, false, false, normal, SW_SHOWNORMAL, 0},
      {SW_SHOWMINIMIZED, true, false, iconRect, SW_SHOWMINIMIZED, 0},
      {SW_SHOWNORMAL, false, false, normal, SW_SHOWNORMAL, 0},  // restores as well
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.cmd);
    ShowWindow(w, s.cmd);
    EXPECT_EQ(IsIconic(w), s.iconic);
    EXPECT_EQ(IsZoomed(w), s.zoomed);
    EXPECT_EQ(windowRect(w), s.rect);
    WINDOWPLACEMENT wp = placementOf(w);
    EXPECT_EQ(wp.showCmd, s.showCmd);
    EXPECT_EQ(wp.flags, s.flags);
    EXPECT_EQ(wp.rcNormalPosition, normal);
    Rect client;
    GetClientRect(w, &client);
    EXPECT_EQ(client.width() == 0, s.iconic);  // nothing of a minimised window is client
  }
  WINDOWPLACEMENT wp = placementOf(w);
  EXPECT_EQ(wp.ptMinPosition, (Point{-32000, -32000}));
  EXPECT_EQ(wp.ptMaxPosition, (Point{0, 0}));

  // Set: minimised at a chosen place, restoring to maximised, with a new
  // normal rectangle that the second restore reaches.
  wp.showCmd = SW_SHOWMINIMIZED;
  wp.flags = WPF_SETMINPOSITION | WPF_RESTORETOMAXIMIZED;
  wp.ptMinPosition = {5, 6};
  wp.rcNormalPosition = {10, 20, 110, 70};
  ASSERT_TRUE(SetWindowPlacement(w, &wp));
  EXPECT_TRUE(IsIconic(w));
  EXPECT_EQ(windowRect(w), (Rect{5, 6, 5 + kMinimizedWidth, 6 + kMinimizedHeight}));
  WINDOWPLACEMENT back = placementOf(w);
  EXPECT_EQ(back.flags, WPF_RESTORETOMAXIMIZED);
  EXPECT_EQ(back.ptMinPosition, (Point{5, 6}));
  EXPECT_EQ(back.rcNormalPosition, (Rect{10, 20, 110, 70}));
  ShowWindow(w, SW_RESTORE);
  EXPECT_TRUE(IsZoomed(w));
  ShowWindow(w, SW_RESTORE);
  EXPECT_EQ(windowRect(w), (Rect{10, 20, 110, 70}));

  // A normal placement of a normal window moves it; SW_SHOWMAXIMIZED
  // maximises over the new normal rectangle.
  wp = placementOf(w);
  wp.rcNormalPosition = {30, 30, 90, 80};
  wp.showCmd = SW_SHOWMAXIMIZED;
  ASSERT_TRUE(SetWindowPlacement(w, &wp));
  EXPECT_TRUE(IsZoomed(w));
  EXPECT_EQ(placementOf(w).rcNormalPosition, (Rect{30, 30, 90, 80}));

  // Refused: a wrong length, a bad handle, a missing structure.
  wp.length = 4;
  EXPECT_FALSE(SetWindowPlacement(w, &wp));
  EXPECT_FALSE(GetWindowPlacement(w, &wp));
  WINDOWPLACEMENT good;
  EXPECT_FALSE(GetWindowPlacement(hwndSentinel(0x77), &good));
  EXPECT_FALSE(SetWindowPlacement(w, nullptr));
}

TEST_F(WndPlacement, MaximisedAndMinimisedChildrenAndTheirMessages) {
  Recorder child(&log_, "c");
  child.filter_ = [](UINT m) {
    return m == WM_GETMINMAXINFO || m == WM_WINDOWPOSCHANGING || m == WM_WINDOWPOSCHANGED ||
           m == WM_SIZE || m == WM_MOVE || m == WM_NCCALCSIZE || m == WM_SHOWWINDOW;
  };
  HWND p = CreateWindowEx(0, "Static", "p", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, 0);
  HWND c = make(&child, "c", WS_CHILD | WS_VISIBLE | WS_CAPTION, {20, 20, 120, 80}, p, 1);
  log_.clear();
  ShowWindow(c, SW_MAXIMIZE);
  Rect r;
  GetWindowRect(c, &r);
  EXPECT_EQ(r, (Rect{0, 0, 300, 200}));  // the parent's client area
  ShowWindow(c, SW_MINIMIZE);
  GetWindowRect(c, &r);
  EXPECT_EQ(r, (Rect{0, 200 - kMinimizedHeight, kMinimizedWidth, 200}));
  ShowWindow(c, SW_RESTORE);  // was maximised before
  ShowWindow(c, SW_RESTORE);
  GetWindowRect(c, &r);
  EXPECT_EQ(r, (Rect{20, 20, 120, 80}));
  const std::vector<std::string> expected = {
      "c GETMINMAXINFO", "c POSCHANGING", "c NCCALCSIZE", "c POSCHANGED", "c MOVE",
      "c SIZE 294x175",  // maximised: the frame and caption stay
      "c POSCHANGING",   "c NCCALCSIZE",  "c POSCHANGED", "c MOVE",       "c SIZE 0x0",
      "c GETMINMAXINFO", "c POSCHANGING", "c NCCALCSIZE", "c POSCHANGED", "c MOVE",
      "c SIZE 294x175",  "c POSCHANGING", "c NCCALCSIZE", "c POSCHANGED", "c MOVE",
      "c SIZE 94x35"};
  EXPECT_EQ(log_, expected);
}

}  // namespace
}  // namespace plat
