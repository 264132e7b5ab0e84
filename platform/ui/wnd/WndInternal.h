// The window layer's shared state, for its own source files only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/wnd/Window.h"

class QWidget;

namespace plat {

// Runs a modal loop with its owner disabled: an owner that was enabled is
// disabled for the run and enabled again afterwards if it still exists.
template <class Run>
auto runWithOwnerDisabled(HWND owner, Run&& run) {
  const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, false);
  auto result = run();
  if (ownerWasEnabled && IsWindow(owner)) EnableWindow(owner, true);
  return result;
}

class Icon;

struct WindowRecord {
  HWND handle = nullptr;
  std::string className;
  UINT classStyle = 0;
  WNDPROC classProc = nullptr;
  HCURSOR classCursor = nullptr;
  HBRUSH classBackground = nullptr;
  int id = 0;
  HWND parent = nullptr;       // WS_CHILD windows
  HWND owner = nullptr;        // top-levels
  std::vector<HWND> children;  // z-order, top first
  DWORD style = 0;
  DWORD exStyle = 0;
  Rect rect;                  // parent client coordinates; screen for top-levels
  Rect client;                // window coordinates
  Rect restoreRect;           // the normal position while minimised or maximised
  Point minPosition{-1, -1};  // where the window sits minimised (-1: not yet)
  Point maxPosition{-1, -1};  // where it sat maximised (-1: not yet)
  bool restoreToMaximized = false;
  std::string text;
  HFONT font = nullptr;
  std::optional<Region> region;
  LRESULT userData = 0;
  bool messageOnly = false;
  bool destroying = false;
  WindowBehavior* top = nullptr;
  std::unique_ptr<Bitmap> surface;
  Region update;  // window coordinates
  bool erase = false;
  bool frameInvalid = false;
  // Class-procedure state of the built-in controls.
  unsigned checkState = 0;
  int defId = 0;
  HWND savedFocus = nullptr;
  // The edit class: selection (caret at selEnd), the anchor of a selection
  // by keys or mouse, the first visible pixel, and whether the edit took the
  // capture for a mouse selection itself.
  int selStart = 0, selEnd = 0, selAnchor = 0, editScroll = 0;
  // A multi-line edit's first visible line.
  int editTop = 0;
  bool editOwnCapture = false;
  // Scroll information per bar (SB_HORZ, SB_VERT, SB_CTL), and the scroll
  // bar class's press: the part held (0 none), the thumb's grab offset along
  // the track, the last tracked position and the mouse along the bar.
  SCROLLINFO scroll[3];
  int scrollPart = 0, scrollGrab = 0, scrollTrack = 0, scrollMouse = 0;
  // The non-client bar held (SB_HORZ, SB_VERT, -1 none) and the same press
  // state for it.
  int ncBar = -1, ncPart = 0, ncGrab = 0, ncTrack = 0, ncMouse = 0;
  // A window bar kept but disabled because it has nothing to scroll
  // (SIF_DISABLENOSCROLL), by SB_HORZ and SB_VERT.
  bool ncDisabled[2] = {false, false};
  // The list box class: its items (text and data), the selection (-1 none),
  // the first visible item and the item height.
  struct ListItem {
    std::string text;
    UINT_PTR data = 0;
  };
  std::vector<ListItem> listItems;
  int listSel = -1, listTop = 0, listItemHeight = 16;
  // Whether an owner-drawn list has asked its owner for the item height.
  bool listMeasured = false;
  // LB_SETHORIZONTALEXTENT's width in pixels and the first pixel shown.
  int listExtent = 0, listLeft = 0;
  // The bars the list was made with (WS_VSCROLL, WS_HSCROLL): each is shown
  // while it has something to scroll.
  DWORD listBars = 0;
  // The combo box class: its drop list (a "ComboLBox" popup it owns), its
  // edit child (CBS_DROPDOWN), whether the list is down, the selection field
  // height, the height the list drops to (the height the combo was made or
  // sized with), the selection last announced with CBN_SELCHANGE, and
  // whether the field heights were asked of the owner.
  HWND comboList = nullptr, comboEdit = nullptr;
  HWND comboOfList = nullptr;  // on a drop list: its combo box (the owner is the top-level)
  bool comboDropped = false, comboMeasured = false;
  int comboFieldHeight = 21, comboDropHeight = 100, comboSelAtDrop = -1;
  // The static class: the icon of STM_SETICON (not owned).
  Icon* staticIcon = nullptr;
  // Modal loops.
  bool dialogEnded = false;
  int dialogResult = 0;
  // Layered windows.
  bool layeredSet = false;
  ColorRef layeredKey = 0;
  std::uint8_t layeredAlpha = 255;
  DWORD layeredFlags = 0;
  std::unique_ptr<Bitmap> layeredImage;  // per-pixel alpha
  QWidget* host = nullptr;
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT interval = 0;
  std::int64_t due = 0;
  TIMERPROC proc = nullptr;
};

struct WindowSystem {
  std::unordered_map<HWND, std::unique_ptr<WindowRecord>> records;
  std::vector<HWND> topLevels;  // z-order, top first
  std::uintptr_t nextSerial = 0x10000;
  HWND capture = nullptr;
  HWND focus = nullptr;
  HWND active = nullptr;
  std::vector<Timer> timers;
  UINT_PTR nextThreadTimer = 0x7F00;
  std::function<bool(MSG*)> threadPreTranslate;
  std::function<void(const MSG&)> threadHandler;
  std::unordered_map<HDC, HWND> dcs;
  HCURSOR cursor = nullptr;
  Point cursorPos;
  std::uint8_t keys[256] = {};
  bool layeringSupported = true;

  static WindowSystem& get();
  WindowRecord* find(HWND hwnd, const char* caller) const;
  WindowRecord* peek(HWND hwnd) const;
  static LRESULT callTop(WindowRecord* r, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT callBelow(WindowBehavior* b, UINT msg, WPARAM wParam, LPARAM lParam);
  static bool childNotify(WindowBehavior* b, UINT msg, WPARAM wParam, LPARAM lParam,
                          LRESULT* result);
  static void detach(WindowBehavior* b);
  static void link(WindowBehavior* b, HWND hwnd, WindowBehavior* below);
  static WindowBehavior* belowOf(WindowBehavior* b);
  static void setBelow(WindowBehavior* b, WindowBehavior* below);
};

// Window.cpp
Point clientOriginOnScreen(const WindowRecord* r);
Point windowOriginOnScreen(const WindowRecord* r);
void requestShow(WindowRecord* r);
void paintPending();
bool hasPendingPaint();
void composeInto(const WindowRecord* r, const Surface& dst, int dx, int dy, const Rect& clip);
// What a layered window shows, premultiplied: its per-pixel image, or its
// pixels with the colour key cleared and (constantAlpha) the constant alpha
// applied. Null for a window that is not layered or has no attributes yet.
std::unique_ptr<Bitmap> layeredView(const WindowRecord* r, bool constantAlpha);
// WM_GETMINMAXINFO with the defaults filled in first: the virtual screen for
// top-levels, the parent's client area for children.
MINMAXINFO queryMinMaxInfo(HWND hwnd);
// WM_PARENTNOTIFY: creation and destruction (event WM_CREATE or WM_DESTROY)
// to the parent; a button going down (its WM_*BUTTONDOWN) to every ancestor,
// each in its own client coordinates. A window with WS_EX_NOPARENTNOTIFY
// stops the notice at itself.
void parentNotify(HWND child, UINT event);
void notifyAncestorsOfClick(HWND child, UINT buttonDown, Point screen);
// Queue.cpp
void wakePump();
// A retrieved message through the program's hook (or deliverMessage); true
// when it was consumed before dispatch.
bool runMessage(MSG* msg);
void dropTimersOf(HWND hwnd);
// Puts a message at the end of the posted queue (input a wait pump holds).
void holdMessage(const MSG& msg);
std::int64_t messageNow();
// Host.cpp
void createHost(WindowRecord* r);
void destroyHost(WindowRecord* r);
void syncHost(WindowRecord* r);
void updateHost(WindowRecord* r);
void hostGrab(WindowRecord* r, bool grab);
// SetActiveWindow with the WM_ACTIVATE code (WA_ACTIVE or WA_CLICKACTIVE).
HWND activateWindow(HWND hwnd, WPARAM how);
// Moving (SC_MOVE) or sizing (SC_SIZE | WMSZ_*) a top-level by its frame from
// a screen point: the window manager's move or resize where one runs, else
// the layer tracks the mouse itself until the button goes up.
void startFrameDrag(HWND hwnd, WPARAM command, Point screen);
// Dialog.cpp
LRESULT dialogClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Menu.cpp
LRESULT menuClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void destroyAllMenus();
// Keys go to the menu being tracked; true when taken.
bool menuPreTranslate(MSG* msg);

bool equalsNoCase(const std::string& a, const std::string& b);
// ComboBox.cpp: the combo's drop list reports a click on an item (chosen)
// and a move of its selection by keys.
void comboListChosen(HWND list, int index);
void comboListMoved(HWND list);
// ScrollBar.cpp: the bar's raised face (a frame when pressed) and its solid
// arrow pointing to the start (less) or end of a bar.
void drawRaisedFace(DeviceContext* dc, const Rect& r, bool pressed);
void drawArrowGlyph(DeviceContext* dc, const Rect& r, bool vertical, bool less, ColorRef colour);
// ScrollBar.cpp: the WS_HSCROLL / WS_VSCROLL bars in the non-client strips
// beside and below the client area (window coordinates; empty without the
// style bit), the client area with them, their drawing into a window DC,
// their hit codes (HTHSCROLL, HTVSCROLL, else HTNOWHERE), and their input,
// which DefWindowProc offers them first (true: taken, *result set).
Rect ncScrollBarRect(const WindowRecord* r, int bar);
// The position a bar's request (the wParam of WM_VSCROLL / WM_HSCROLL) asks
// for, from the position `at` with its line and page steps, held within
// 0..last; -1 for a request that moves nothing (SB_ENDSCROLL and the like).
int scrollRequestTarget(WPARAM wParam, int at, int line, int page, int last);
Rect clientWithScrollBars(const WindowRecord* r);
void paintNcScrollBars(WindowRecord* r, DeviceContext* windowDc);
int ncScrollHitTest(const WindowRecord* r, Point window);
bool ncScrollMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
// ListBox.cpp: whether the window is a combo box's drop list.
bool isComboList(const WindowRecord* r);

}  // namespace plat
