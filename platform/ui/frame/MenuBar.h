// The menu bar in the non-client area of top-level windows.
//
// SetMenu puts a bar of kMenuBarHeight pixels under the caption of a top-
// level window (the client area shrinks by it; NCHITTEST answers HTMENU on
// it) and shows the menu's top items on it. A click on an item, Alt and
// then a mnemonic letter (or Alt held with the letter), F10 or a lone Alt
// followed by the arrows and Return open the item's popup through
// TrackPopupMenu; Left and Right at the outermost popup move to the
// neighbouring item. The window receives WM_INITMENU once per menu loop,
// then WM_INITMENUPOPUP, WM_MENUSELECT and the owner-draw messages of the
// popup as TrackPopupMenu sends them, and the chosen command as a posted
// WM_COMMAND (lParam 0). Owner-drawn items on the bar itself are measured
// and drawn by the window (WM_MEASUREITEM / WM_DRAWITEM, ODT_MENU).
//
// While a maximised MDI child is merged into the bar, its system-menu box
// stands left of the items and its minimise, restore and close buttons at
// the right end; they send the child WM_SYSCOMMAND.
//
// Main thread only.
#pragma once

#include "platform/ui/wnd/Menu.h"

namespace plat {

constexpr int kMenuBarHeight = 20;

// The menu is not destroyed when it is replaced or the window goes; the
// caller owns it. Null removes the bar. False for a child window.
bool SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
// Lays the bar out again and repaints it (after items changed).
bool DrawMenuBar(HWND hwnd);

// The bar's rectangle and an item's rectangle, window coordinates.
bool menuBarRect(HWND hwnd, Rect* r);
bool menuBarItemRect(HWND hwnd, int index, Rect* r);
// The highlighted item (keyboard mode or an open popup), -1 when none.
int menuBarHotItem(HWND hwnd);
// Opens the item's popup and runs the menu loop (as a click would).
bool openMenuBarItem(HWND hwnd, int index);

// The maximised MDI child shown in the bar (null: none).
void setMenuBarChild(HWND hwnd, HWND child);
HWND menuBarChild(HWND hwnd);
// The child buttons at the right end: 0 minimise, 1 restore, 2 close.
bool menuBarChildButtonRect(HWND hwnd, int button, Rect* r);

}  // namespace plat
