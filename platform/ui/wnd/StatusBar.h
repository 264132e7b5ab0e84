// The "msctls_statusbar32" class: a strip of parts along the bottom (or top)
// of its parent, each with a text or an owner-drawn value.
//
// SB_SETPARTS takes the parts' right edges (client coordinates; -1 runs to
// the right edge) and keeps the texts of parts that remain. SB_SETTEXT sets
// a part's text, or with SBT_OWNERDRAW the value the owner draws from; its
// high byte also holds the border kind (sunken by default, SBT_POPOUT raised,
// SBT_NOBORDERS none). An owner-drawn part is drawn whole by the parent
// through WM_DRAWITEM (itemID the part, itemData the value, rcItem the part
// rectangle of SB_GETRECT, hwndItem the bar, so a wrapper of the bar hears
// it reflected). WM_SETTEXT sets part 0's text as well as the window text.
//
// Unless CCS_NORESIZE or CCS_NOPARENTALIGN is set, the bar places itself
// along its parent's bottom edge (CCS_TOP: the top), as wide as the parent's
// client area and as high as its font asks (at least SB_SETMINHEIGHT's
// height), when it is made and whenever it gets WM_SIZE: a parent forwards
// its own WM_SIZE to keep the bar in place.
//
// Bad part numbers and missing buffers answer FALSE (0) and change nothing.
// User-interface thread only.
#pragma once

#include "platform/ui/wnd/Window.h"

namespace plat {

// Common-control alignment styles.
constexpr DWORD CCS_TOP = 0x1, CCS_NOMOVEY = 0x2, CCS_BOTTOM = 0x3, CCS_NORESIZE = 0x4,
                CCS_NOPARENTALIGN = 0x8;
constexpr DWORD SBARS_SIZEGRIP = 0x100;

constexpr UINT SB_SETTEXT = WM_USER + 1, SB_GETTEXT = WM_USER + 2, SB_GETTEXTLENGTH = WM_USER + 3,
               SB_SETPARTS = WM_USER + 4, SB_GETPARTS = WM_USER + 6, SB_GETBORDERS = WM_USER + 7,
               SB_SETMINHEIGHT = WM_USER + 8, SB_GETRECT = WM_USER + 10;
// SB_SETTEXT's drawing kinds (wParam's high byte; SB_GETTEXT's high word).
constexpr UINT SBT_OWNERDRAW = 0x1000, SBT_NOBORDERS = 0x100, SBT_POPOUT = 0x200;
// The most parts a bar takes.
constexpr int kStatusBarMaxParts = 256;
// SB_GETBORDERS: no border at the sides, 2 pixels above the parts and 2
// between them.
constexpr int kStatusBarBorderX = 0, kStatusBarBorderY = 2, kStatusBarGap = 2;

LRESULT statusBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace plat
