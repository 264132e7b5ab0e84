// Flat scroll bars: the calls that switch a window's bars to the flat look.
// The layer draws one look only, so both calls change nothing on screen;
// they are recorded per window so that callers can be checked.
// User-interface thread only.
#pragma once

#include "platform/ui/wnd/Window.h"

namespace plat {

constexpr UINT ESB_ENABLE_BOTH = 0x0, ESB_DISABLE_LTUP = 0x1, ESB_DISABLE_RTDN = 0x2,
               ESB_DISABLE_BOTH = 0x3;

// FALSE for a bad window.
bool InitializeFlatSB(HWND hwnd);
// bar SB_HORZ, SB_VERT or SB_BOTH; FALSE for a bad window or bar, or a
// window whose flat bars were not initialised.
bool FlatSB_EnableScrollBar(HWND hwnd, int bar, UINT arrows);

// What was recorded: whether InitializeFlatSB ran on the window and the last
// arrows set for a bar (-1 none).
bool flatScrollBarsInitialized(HWND hwnd);
int flatScrollBarArrows(HWND hwnd, int bar);

}  // namespace plat
