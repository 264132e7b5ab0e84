// Tool-tip text requests. A window that enabled tool tips (EnableToolTips)
// gets WM_NOTIFY with TTN_NEEDTEXT when the pointer rests, kToolTipDelayMs
// after its last move, on one of its child windows: the tool is the child
// (TTF_IDISHWND, idFrom the child's handle). The window fills the text or
// draws its own tip; the layer shows no tip of its own.
//
// Main thread only.
#pragma once

#include <string>

#include "platform/ui/wnd/Window.h"

namespace plat {

constexpr UINT TTN_NEEDTEXT = static_cast<UINT>(-520);
constexpr UINT TTF_IDISHWND = 0x1;
constexpr UINT kToolTipDelayMs = 500;

struct NMTTDISPINFO {
  NMHDR hdr;
  std::string text;
  UINT uFlags = 0;
  LPARAM lParam = 0;
};

bool EnableToolTips(HWND window, bool enable);
bool toolTipsEnabled(HWND window);
// The pump's note of every mouse move it delivers.
void noteMouseMoveForToolTips(const MSG& msg);

}  // namespace plat
