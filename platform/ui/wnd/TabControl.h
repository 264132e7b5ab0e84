// The "SysTabControl32" class: a row of tabs along the top with one
// selected, and the page area below them.
//
// Each tab is as wide as its text plus 12 pixels (at least 40) and as high
// as a line of the font plus 6; the row starts 2 pixels from the left and
// top. A click on a tab other than the selected one asks the parent
// (WM_NOTIFY TCN_SELCHANGING; TRUE keeps the selection), selects it and
// tells the parent (TCN_SELCHANGE). TCM_SETCURSEL selects without telling
// and answers the previous selection. TCM_ADJUSTRECT turns a window
// rectangle into its page area (FALSE) or back (TRUE).
//
// Indexes outside the tabs answer -1 or FALSE and change nothing.
// User-interface thread only.
#pragma once

#include "platform/ui/wnd/Window.h"

namespace plat {

constexpr UINT TCM_FIRST = 0x1300;
constexpr UINT TCM_GETITEMCOUNT = TCM_FIRST + 4, TCM_GETITEM = TCM_FIRST + 5,
               TCM_SETITEM = TCM_FIRST + 6, TCM_INSERTITEM = TCM_FIRST + 7,
               TCM_DELETEITEM = TCM_FIRST + 8, TCM_DELETEALLITEMS = TCM_FIRST + 9,
               TCM_GETITEMRECT = TCM_FIRST + 10, TCM_GETCURSEL = TCM_FIRST + 11,
               TCM_SETCURSEL = TCM_FIRST + 12, TCM_ADJUSTRECT = TCM_FIRST + 40;
constexpr UINT TCIF_TEXT = 0x1, TCIF_PARAM = 0x8;
constexpr UINT TCN_SELCHANGE = static_cast<UINT>(-551), TCN_SELCHANGING = static_cast<UINT>(-552);

struct TCITEM {
  UINT mask = 0;
  DWORD dwState = 0, dwStateMask = 0;
  char* pszText = nullptr;
  int cchTextMax = 0;
  int iImage = -1;
  LPARAM lParam = 0;
};

LRESULT tabControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace plat
