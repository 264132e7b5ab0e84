// Menus: our own menu records and popup windows (class "#32768").
//
// A menu is a list of items (strings, separators, owner-drawn items and
// cascades into sub-menus) behind a handle that is a serial number, never
// reused, so a stale handle is refused with a log line. TrackPopupMenu shows
// the menu in popup windows of the window layer and runs a modal loop with
// keyboard navigation (arrows, Return, Escape, mnemonic letters) and mouse
// selection; owner-drawn items are measured and drawn by the owner window
// (WM_MEASUREITEM / WM_DRAWITEM with ODT_MENU). Notifications reach the owner
// in this order: WM_ENTERMENULOOP, WM_INITMENUPOPUP, WM_MEASUREITEM and
// WM_DRAWITEM as the popup is laid out and painted, WM_MENUSELECT on every
// change of the selection (with WM_INITMENUPOPUP before a cascade opens),
// then WM_MENUSELECT (0xFFFF, 0), WM_UNINITMENUPOPUP per popup and
// WM_EXITMENULOOP; WM_COMMAND is posted afterwards unless TPM_RETURNCMD or
// TPM_NONOTIFY is given. TPM_NONOTIFY leaves out every notification except
// the owner-draw messages.
//
// Main thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/wnd/Window.h"

namespace plat {

// Item flags of AppendMenu, InsertMenu and ModifyMenu, also what
// GetMenuState answers.
constexpr UINT MF_INSERT = 0x0, MF_CHANGE = 0x80, MF_APPEND = 0x100, MF_DELETE = 0x200,
               MF_REMOVE = 0x1000, MF_BYCOMMAND = 0x0, MF_BYPOSITION = 0x400, MF_SEPARATOR = 0x800,
               MF_ENABLED = 0x0, MF_GRAYED = 0x1, MF_DISABLED = 0x2, MF_UNCHECKED = 0x0,
               MF_CHECKED = 0x8, MF_STRING = 0x0, MF_BITMAP = 0x4, MF_OWNERDRAW = 0x100,
               MF_POPUP = 0x10, MF_MENUBARBREAK = 0x20, MF_MENUBREAK = 0x40, MF_UNHILITE = 0x0,
               MF_HILITE = 0x80, MF_DEFAULT = 0x1000, MF_RIGHTJUSTIFY = 0x4000,
               MF_MOUSESELECT = 0x8000;
// Item types and states of MENUITEMINFO.
constexpr UINT MFT_STRING = 0x0, MFT_BITMAP = 0x4, MFT_MENUBARBREAK = 0x20, MFT_MENUBREAK = 0x40,
               MFT_OWNERDRAW = 0x100, MFT_RADIOCHECK = 0x200, MFT_SEPARATOR = 0x800,
               MFT_RIGHTORDER = 0x2000, MFT_RIGHTJUSTIFY = 0x4000;
constexpr UINT MFS_ENABLED = 0x0, MFS_UNCHECKED = 0x0, MFS_UNHILITE = 0x0, MFS_GRAYED = 0x3,
               MFS_DISABLED = 0x3, MFS_CHECKED = 0x8, MFS_HILITE = 0x80, MFS_DEFAULT = 0x1000;
// MENUITEMINFO masks.
constexpr UINT MIIM_STATE = 0x1, MIIM_ID = 0x2, MIIM_SUBMENU = 0x4, MIIM_CHECKMARKS = 0x8,
               MIIM_TYPE = 0x10, MIIM_DATA = 0x20, MIIM_STRING = 0x40, MIIM_BITMAP = 0x80,
               MIIM_FTYPE = 0x100;
// MENUINFO masks.
constexpr DWORD MIM_MAXHEIGHT = 0x1, MIM_BACKGROUND = 0x2, MIM_HELPID = 0x4, MIM_MENUDATA = 0x8,
                MIM_STYLE = 0x10;
// GetMenuDefaultItem.
constexpr UINT GMDI_USEDISABLED = 0x1, GMDI_GOINTOPOPUPS = 0x2;
// TrackPopupMenu.
constexpr UINT TPM_LEFTBUTTON = 0x0, TPM_RIGHTBUTTON = 0x2, TPM_LEFTALIGN = 0x0,
               TPM_CENTERALIGN = 0x4, TPM_RIGHTALIGN = 0x8, TPM_TOPALIGN = 0x0,
               TPM_VCENTERALIGN = 0x10, TPM_BOTTOMALIGN = 0x20, TPM_NONOTIFY = 0x80,
               TPM_RETURNCMD = 0x100;
// Our own flag for a menu bar's popups: Left at the outermost popup and
// Right on an item without a cascade end the menu, and menuBarStep then
// answers -1 or +1 (0 after any other end), so the bar opens its neighbour.
constexpr UINT TPM_MENUBAR = 0x10000;
int menuBarStep();
// Menu messages beyond WinDefs.h.
constexpr UINT WM_MENUCHAR = 0x0120, WM_UNINITMENUPOPUP = 0x0125;

struct MENUITEMINFO {
  UINT fMask = 0;
  UINT fType = 0;
  UINT fState = 0;
  UINT wID = 0;
  HMENU hSubMenu = nullptr;
  UINT_PTR dwItemData = 0;
  std::string text;  // MIIM_STRING / MIIM_TYPE with MFT_STRING
};

struct MENUINFO {
  DWORD fMask = 0;
  HBRUSH hbrBack = nullptr;
  UINT_PTR dwMenuData = 0;
};

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and its sub-menus.
bool DestroyMenu(HMENU menu);
bool IsMenu(HMENU menu);

// newItem is the command id, or the sub-menu (cast) with MF_POPUP. For
// MF_OWNERDRAW items text is ignored and data is the item data.
bool AppendMenu(HMENU menu, UINT flags, UINT_PTR newItem, const std::string& text,
                UINT_PTR data = 0);
bool InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR newItem, const std::string& text,
                UINT_PTR data = 0);
bool ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR newItem, const std::string& text,
                UINT_PTR data = 0);
// DeleteMenu destroys an item's sub-menu, RemoveMenu leaves it alive.
bool DeleteMenu(HMENU menu, UINT position, UINT flags);
bool RemoveMenu(HMENU menu, UINT position, UINT flags);
// The previous check or enable state, or -1 (0xFFFFFFFF) when no such item.
DWORD CheckMenuItem(HMENU menu, UINT position, UINT flags);
DWORD EnableMenuItem(HMENU menu, UINT position, UINT flags);
bool HiliteMenuItem(HWND owner, HMENU menu, UINT position, UINT flags);

int GetMenuItemCount(HMENU menu);  // -1 for a bad handle
// The command id; -1 (0xFFFFFFFF) for a cascade or no such item.
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
// The item flags; for a cascade the sub-menu's item count in the high byte.
// -1 (0xFFFFFFFF) when there is no such item.
UINT GetMenuState(HMENU menu, UINT position, UINT flags);
// Copies the text (with '&' prefixes) and answers its length; buffer null
// answers the length only.
int GetMenuString(HMENU menu, UINT position, char* buffer, int size, UINT flags);
std::string menuString(HMENU menu, UINT position, UINT flags);
bool GetMenuItemInfo(HMENU menu, UINT item, bool byPosition, MENUITEMINFO* info);
bool SetMenuItemInfo(HMENU menu, UINT item, bool byPosition, const MENUITEMINFO* info);
bool InsertMenuItem(HMENU menu, UINT item, bool byPosition, const MENUITEMINFO* info);
bool SetMenuDefaultItem(HMENU menu, UINT item, bool byPosition);
// The default item's id (or position), -1 when none.
UINT GetMenuDefaultItem(HMENU menu, bool byPosition, UINT flags);
bool SetMenuInfo(HMENU menu, const MENUINFO* info);
bool GetMenuInfo(HMENU menu, MENUINFO* info);

// Shows the menu at (x, y) screen and tracks it until a command is chosen or
// the menu is cancelled. With TPM_RETURNCMD the chosen command (0 when
// cancelled); otherwise non-zero on success, and WM_COMMAND is posted to the
// owner unless TPM_NONOTIFY. rect is ignored, as on the platform.
int TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                   const Rect* rect = nullptr);
// Ends the menu being tracked (as Escape at the top level would).
bool EndMenu();

// The popup windows of the menu being tracked, outermost first, and the
// selected position in each (-1: none).
std::vector<HWND> trackedMenuWindows();
int trackedMenuSelection(HWND popup);
// The menu being tracked for the owner window (what TrackPopupMenu was
// given), null when the window tracks none.
HMENU trackedMenuFor(HWND owner);
// The item rectangle in the popup's client coordinates.
bool menuItemRectInPopup(HWND popup, int position, Rect* r);

// Tests: called once the popup is shown inside the menu's modal loop, with
// the popup window and the menu. It may drive the menu (send keys or mouse
// messages to the popup window); it answers the command to choose, or 0 to
// cancel. Whatever its messages chose first wins.
void setMenuTestHook(std::function<UINT(HWND popup, HMENU menu)> hook);

}  // namespace plat
