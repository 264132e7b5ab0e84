// Flat scroll bars, recorded (see FlatScrollBar.h).
#include "platform/ui/wnd/FlatScrollBar.h"

#include <unordered_map>

namespace plat {

namespace {

struct FlatBars {
  int arrows[2] = {-1, -1};
};

// Handles are never reused, so a destroyed window's entry cannot be taken
// for another window's.
std::unordered_map<HWND, FlatBars>& records() {
  static std::unordered_map<HWND, FlatBars> table;
  return table;
}

}  // namespace

bool InitializeFlatSB(HWND hwnd) {
  if (!IsWindow(hwnd)) return false;
  records()[hwnd];
  return true;
}

bool FlatSB_EnableScrollBar(HWND hwnd, int bar, UINT arrows) {
  auto it = records().find(hwnd);
  if (!IsWindow(hwnd) || it == records().end() || bar < SB_HORZ || bar > SB_BOTH || bar == SB_CTL)
    return false;
  if (bar == SB_HORZ || bar == SB_BOTH) it->second.arrows[SB_HORZ] = static_cast<int>(arrows & 3);
  if (bar == SB_VERT || bar == SB_BOTH) it->second.arrows[SB_VERT] = static_cast<int>(arrows & 3);
  return true;
}

bool flatScrollBarsInitialized(HWND hwnd) { return IsWindow(hwnd) && records().count(hwnd) != 0; }

int flatScrollBarArrows(HWND hwnd, int bar) {
  auto it = records().find(hwnd);
  if (!IsWindow(hwnd) || it == records().end() || (bar != SB_HORZ && bar != SB_VERT)) return -1;
  return it->second.arrows[bar];
}

}  // namespace plat
