// Window records and messages.
//
// A window record plays the role of a window handle: class, id, parent,
// siblings in z-order (first = top), style words, window rectangle (parent
// client coordinates; screen for top-levels), client rectangle from our own
// non-client metrics, text, font, region, visible and enabled state. Handles
// are serial numbers that are never reused, so a stale handle is refused
// (with a log line) rather than reaching another window.
//
// A record is driven by its class procedure, over which behaviour objects
// (the window-object role) are stacked: the top behaviour sees a message
// first and passes it down with defaultProc. Attaching a behaviour to a live
// record (adopting a dialog item) keeps everything the record holds.
//
// Every window owns a retained 32-bit surface of its whole rectangle. Paint,
// window and client DCs draw into it, inside or outside painting; Qt only
// shows the composition of a top-level and its visible children. Reading
// through a window or client DC sees the visible children, as the screen.
//
// Main thread only, except PostMessage and PostThreadMessage.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/wnd/WinDefs.h"

class QWidget;

namespace plat {

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// A behaviour object: the program's window objects derive from it.
class WindowBehavior {
 public:
  WindowBehavior() = default;
  WindowBehavior(const WindowBehavior&) = delete;
  WindowBehavior& operator=(const WindowBehavior&) = delete;
  virtual ~WindowBehavior();

  HWND hwnd() const { return hwnd_; }

  virtual LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  // A notification the parent received about this window, offered here
  // first; true with *result set keeps it from the parent.
  virtual bool onChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // Input on its way to the focus window, offered to it and its ancestors;
  // true consumes it. The default runs dialog navigation for dialogs, so an
  // override that does not call it bypasses Tab, Return and Escape handling.
  virtual bool preTranslateMessage(MSG* msg);
  // Called once the record is gone (after WM_NCDESTROY).
  virtual void onDetached() {}

 protected:
  // The next behaviour down, or the class procedure.
  LRESULT defaultProc(UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  friend struct WindowSystem;
  HWND hwnd_ = nullptr;
  WindowBehavior* below_ = nullptr;
};

// Stacks a behaviour on a live record (it sees messages first); false for a
// bad handle or a behaviour already attached somewhere.
bool attachBehavior(HWND hwnd, WindowBehavior* behavior);
// Removes it wherever it is in the stack.
bool detachBehavior(HWND hwnd, WindowBehavior* behavior);
// The top behaviour (the permanent handle map), or null.
WindowBehavior* behaviorFromHandle(HWND hwnd);

struct WNDCLASS {
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  HCURSOR hCursor = nullptr;
  HBRUSH hbrBackground = nullptr;
  std::string lpszClassName;
};
// Registers a class; false (and a log line) when the name is taken or empty.
bool RegisterClass(const WNDCLASS& wc);
bool GetClassInfo(const std::string& name, WNDCLASS* out);
// Built-in classes: "Button", "Static", "Edit", "ScrollBar", "ListBox",
// "ComboBox" (with "ComboLBox", its drop list), "#32770" (dialog), "#32768"
// (menu), "RichEdit20A", and the common controls "msctls_statusbar32",
// "SysListView32", "SysHeader32", "SysTabControl32", "msctls_updown32" and
// "SysDateTimePick32", "msctls_progress32" and "SysAnimate32";
// "msctls_trackbar32", "SysTreeView32" and "tooltips_class32" on
// DefWindowProc; class names match case-insensitively.
int GetClassName(HWND hwnd, char* buffer, int size);
std::string className(HWND hwnd);

// Creates a record. A WS_CHILD window takes parent as its parent; otherwise
// parent is the owner. HWND_MESSAGE makes a message-only window (timers and
// messages, no surface). id is the control id of a child. createParam reaches
// WM_CREATE. Null (with a log line) for an unknown class or bad parent.
HWND CreateWindowEx(DWORD exStyle, const std::string& className, const std::string& text,
                    DWORD style, int x, int y, int cx, int cy, HWND parent, int id,
                    void* createParam = nullptr);
// Like CreateWindowEx; the behaviour is attached before any message is sent.
HWND createWindowWith(WindowBehavior* behavior, DWORD exStyle, const std::string& className,
                      const std::string& text, DWORD style, const Rect& rect, HWND parent, int id,
                      void* createParam = nullptr);
bool DestroyWindow(HWND hwnd);
bool IsWindow(HWND hwnd);

// Messages.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Any thread. A null hwnd posts to the thread (see setThreadMessageHandler).
bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
bool PostThreadMessage(UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int code);
// Same name, same number, from 0xC000; 0 for an empty name or when full.
UINT RegisterWindowMessage(const std::string& name);
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DefDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Dispatches a retrieved message (timer procedures included).
LRESULT DispatchMessage(const MSG* msg);
// Runs the pre-translate chain: the window and its ancestors, then the
// thread's handler. True when consumed.
bool preTranslate(MSG* msg);
void setThreadPreTranslate(std::function<bool(MSG*)> handler);
// Receives messages posted to the thread (hwnd null).
void setThreadMessageHandler(std::function<void(const MSG&)> handler);
// Dialog navigation: Tab and Shift+Tab between WS_TABSTOP controls, Return
// as the default button (DM_GETDEFID, else IDOK), Escape as IDCANCEL. The
// focus control keeps keys it asks for with WM_GETDLGCODE.
bool IsDialogMessage(HWND dialog, MSG* msg);

// Hierarchy.
HWND GetParent(HWND hwnd);
HWND SetParent(HWND hwnd, HWND parent);
HWND GetWindow(HWND hwnd, UINT cmd);
HWND GetDlgItem(HWND parent, int id);
int GetDlgCtrlID(HWND hwnd);
HWND GetAncestorTopLevel(HWND hwnd);
bool IsChild(HWND parent, HWND hwnd);
std::vector<HWND> childWindows(HWND parent);  // z-order, top first
std::vector<HWND> topLevelWindows();          // z-order, top first
HWND GetNextDlgTabItem(HWND dialog, HWND control, bool previous);
// A control id in 101..0xDFFF no child of parent uses; 0 when none is free.
int findFreeDlgCtrlId(HWND parent);

// Words.
LRESULT GetWindowLong(HWND hwnd, int index);
LRESULT SetWindowLong(HWND hwnd, int index, LRESULT value);
// The background brush the window's class gave it (WM_ERASEBKGND's default
// fill). The setter replaces it for this window only, where the platform's
// class word would change every window of the class; it answers the old
// brush, which the caller owns again.
HBRUSH windowBackgroundBrush(HWND hwnd);
HBRUSH setWindowBackgroundBrush(HWND hwnd, HBRUSH brush);
DWORD windowStyle(HWND hwnd);
DWORD windowExStyle(HWND hwnd);
// Replaces the bits in remove with those in add (WM_STYLECHANGING/CHANGED);
// non-zero swpFlags then call SetWindowPos with them (FRAMECHANGED redoes the
// non-client area).
bool ModifyStyle(HWND hwnd, DWORD remove, DWORD add, UINT swpFlags = 0);
bool ModifyStyleEx(HWND hwnd, DWORD remove, DWORD add, UINT swpFlags = 0);

// Geometry.
bool GetWindowRect(HWND hwnd, Rect* r);  // screen
bool GetClientRect(HWND hwnd, Rect* r);  // (0, 0, width, height)
// The client area inside the window rectangle (window coordinates).
bool clientAreaInWindow(HWND hwnd, Rect* r);
bool ScreenToClient(HWND hwnd, Point* p);
bool ClientToScreen(HWND hwnd, Point* p);
bool SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
bool MoveWindow(HWND hwnd, int x, int y, int cx, int cy, bool repaint);
// Frame sizes for the style words (our fixed metrics: border 1, dialog frame
// 3, sizing frame 4, caption 19, client edge 2, static edge 1).
bool AdjustWindowRectEx(Rect* r, DWORD style, bool menu, DWORD exStyle);
bool ShowWindow(HWND hwnd, int cmd);
// Minimised top-levels sit at (-32000, -32000), minimised children at the
// bottom left of the parent, both kMinimizedWidth x kMinimizedHeight with an
// empty client area. Maximised windows take WM_GETMINMAXINFO's size.
constexpr int kMinimizedWidth = 160, kMinimizedHeight = 24, kMinimizedTopLevelPos = -32000;
// The show state, the normal rectangle (screen for top-levels, parent client
// for children) and the minimised and maximised positions (-1, -1 until the
// window was in that state). False for a bad handle or a wrong length.
bool GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement);
// Stores the normal rectangle and positions, then shows the window as
// showCmd says (SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED, SW_HIDE...).
bool SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement);
bool IsWindowVisible(HWND hwnd);
bool IsIconic(HWND hwnd);
bool IsZoomed(HWND hwnd);
bool EnableWindow(HWND hwnd, bool enable);  // true when it was disabled
bool IsWindowEnabled(HWND hwnd);
HWND WindowFromPoint(Point screen);
HWND ChildWindowFromPoint(HWND parent, Point client);
// Window shapes; the region is in window coordinates, null removes it.
// The record takes a copy.
bool SetWindowRgn(HWND hwnd, const Region* region, bool redraw);
// NULLREGION..COMPLEXREGION, or ERROR when the window has none.
int GetWindowRgn(HWND hwnd, Region* out);

// Text and font.
bool SetWindowText(HWND hwnd, const std::string& text);
int GetWindowText(HWND hwnd, char* buffer, int size);
std::string windowText(HWND hwnd);
int GetWindowTextLength(HWND hwnd);
bool SetDlgItemText(HWND dialog, int id, const std::string& text);
std::string dlgItemText(HWND dialog, int id);

// Painting.
HDC GetDC(HWND hwnd);        // client area
HDC GetWindowDC(HWND hwnd);  // whole window
bool ReleaseDC(HWND hwnd, HDC dc);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
bool EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
bool InvalidateRect(HWND hwnd, const Rect* clientRect, bool erase);
bool ValidateRect(HWND hwnd, const Rect* clientRect);
// With erase, a pending background erase is done now (WM_ERASEBKGND).
bool GetUpdateRect(HWND hwnd, Rect* r, bool erase);
// Paints the window itself (not its children) when its update region is set.
bool UpdateWindow(HWND hwnd);
// The rectangle or region (client coordinates of hwnd; null: all of it)
// applies to each affected window where it lies over that window's client
// area: hwnd, and its descendants with RDW_ALLCHILDREN.
bool RedrawWindow(HWND hwnd, const Rect* clientRect, const Region* region, UINT flags);
// The window's own retained surface (its pixels only).
Surface windowSurface(HWND hwnd);
// The window with its visible children composed, as the screen shows it;
// null for a bad handle or a window without a surface.
std::unique_ptr<Bitmap> composeWindow(HWND hwnd);
// Every visible top-level window over the area, in z-order, on a grey
// desktop: what a screen would show.
std::unique_ptr<Bitmap> composeScreen(const Rect& area);
bool saveWindowPng(HWND hwnd, const std::string& path);
bool saveScreenPng(const Rect& area, const std::string& path);

// Timers: re-setting an id restarts it; killing an unknown one is harmless.
// Scroll information. SB_CTL works on a "ScrollBar" window through its SBM_
// messages; SB_HORZ and SB_VERT keep a window's own information, drawn as
// bars in the non-client strips of WS_HSCROLL / WS_VSCROLL windows (16
// pixels, inside the border and client edge), which hit-test as HTHSCROLL /
// HTVSCROLL and send the window WM_HSCROLL / WM_VSCROLL (lParam 0) from
// DefWindowProc's WM_NCLBUTTONDOWN. The page is kept within the range and the position within
// nMin..nMax - max(nPage - 1, 0). SetScrollInfo returns the new position,
// SetScrollPos the previous one; 0 or false for a bad window or bar.
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* si, bool redraw);
bool GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* si);
int SetScrollPos(HWND hwnd, int bar, int pos, bool redraw);
int GetScrollPos(HWND hwnd, int bar);
bool SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, bool redraw);
// Shows or hides a window's bars (the style bits, the frame redone), or a
// "ScrollBar" window for SB_CTL.
bool ShowScrollBar(HWND hwnd, int bar, bool show);

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc = nullptr);
bool KillTimer(HWND hwnd, UINT_PTR id);

// Time as the message system sees it, from the installed clock.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t nowMs() const = 0;
};
// A clock that moves only when told (tests).
class ManualClock : public Clock {
 public:
  std::int64_t nowMs() const override { return now_; }
  void set(std::int64_t ms) { now_ = ms; }
  void advance(std::int64_t ms) { now_ += ms; }

 private:
  std::int64_t now_ = 0;
};
// Installs a clock (null: the steady clock). With an installed clock timers
// fire only from the pump below, never from Qt's timers.
void setMessageClock(Clock* clock);
DWORD GetTickCount();

// The deterministic pump: posted messages in order, then pending paints,
// then due timers, until nothing is left. Returns the messages dispatched.
int pumpMessages();
// Moves a ManualClock forward deadline by deadline, pumping at each, up to
// ms later. False when no manual clock is installed.
bool runMessagesFor(std::int64_t ms);
// The program's step for each retrieved message (posted, input, timers), in
// place of the layer's own deliverMessage: it runs the delivery (guarded,
// pre-translated as it sees fit) and returns true when the message was
// consumed before dispatch; *restartIdle tells whether the message restarts
// idle processing. Null restores the layer's own step.
using MessageHook = bool (*)(MSG* msg, bool* restartIdle);
void setMessageHook(MessageHook hook);
// The layer's own step: the pre-translate chain, then the dispatch when it
// did not consume the message. True when consumed.
bool deliverMessage(MSG* msg);
// The layer's own answer whether a message restarts idle processing: every
// message but WM_PAINT, the system timer and a mouse move to the point of
// the previous one.
bool isIdleMessageDefault(const MSG* msg);
// Called when the pump has run the queue empty after a message that restarts
// idle processing, with count 0, 1, ... while it returns true and nothing new
// was posted (at most 64 calls a pass). Null: no idle processing.
using IdleHandler = bool (*)(long count);
void setIdleHandler(IdleHandler handler);
// True when WM_QUIT was posted and not yet taken (takeQuit clears it).
bool takeQuit(int* code);

// Pumping while the main thread works on a long operation (the wait pump).
// Qt's pending events run, then of the layer's queue only: the posted
// messages and due timers of `window` and its descendants (null: none),
// the pending paints with kWaitPaint, and the audio devices' messages posted
// to any window (WIM_DATA with kWaitWaveInput, WOM_OPEN to WOM_DONE with
// kWaitWaveOutput). A posted key-down or system key-down of Return, Escape or
// Space for the window ends the pumping and is dropped, so a key can never
// stop the window's later messages. Input that arrives meanwhile for any
// other window is held: it joins the end of the queue in the order it came
// and, like every other message left queued, is delivered in order by the
// next ordinary pump once the operation is back in the event loop. A wait
// pump inside another does nothing. Returns the messages dispatched.
constexpr unsigned kWaitPaint = 1, kWaitWaveInput = 2, kWaitWaveOutput = 4;
int pumpWaitMessages(HWND window, unsigned kinds);
// True while a wait pump runs and holds input for this window.
bool waitPumpHolds(HWND target);
// Runs Qt's pending events (live input reaches the layer through them),
// then the pump; dialogs see their keys through the pre-translate chain's
// dialog navigation. Returns the messages the pump dispatched.
int processPendingEvents();
// Takes every posted WM_COMMAND out of the queue and dispatches it in order,
// dropping those of IDCANCEL when dropCancel is set; other messages keep
// their places. Returns the commands dispatched.
int dispatchQueuedCommands(bool dropCancel);

// Input state.
HWND SetCapture(HWND hwnd);
bool ReleaseCapture();
HWND GetCapture();
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
// The key state the layer tracks from input: 0x8000 while down, bit 0 the
// toggle. Modifiers follow the latest input event's modifier flags.
short GetKeyState(int vk);
short GetAsyncKeyState(int vk);
HCURSOR LoadCursor(std::nullptr_t, int id);
// The program's own cursors by resource id (the vertical drag cursor of the
// numeric edits, plain and with Ctrl or Shift), drawn by the skin generator
// into bitmaps/cursors. Null (with a log line) for an unknown id or a
// picture that cannot be read.
constexpr int kCursorVerticalDrag = 207, kCursorVerticalDragCtrl = 466,
              kCursorVerticalDragShift = 467;
HCURSOR LoadProgramCursor(int id);
// Tests: the key state GetKeyState and GetAsyncKeyState report for vk.
void setKeyStateForTesting(int vk, bool down);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
int cursorId(HCURSOR cursor);
bool GetCursorPos(Point* p);
// Recorded (tests read it back with GetCursorPos) and passed to Qt.
bool SetCursorPos(int x, int y);

// The Qt widget that shows a top-level record (null for children, message-
// only windows or when no QApplication runs).
QWidget* hostWidget(HWND hwnd);
HWND windowFromHost(const QWidget* widget);
// Local files dropped on a top-level's host widget from outside (Qt's drag
// and drop): the handler gets the top-level, the drop point (screen) and the
// paths. Null (the default) refuses such drops.
using FileDropHandler = void (*)(HWND topLevel, Point screen,
                                 const std::vector<std::string>& paths);
void setFileDropHandler(FileDropHandler handler);
// The virtual-key code of a Qt key (Qt::Key), 0 for keys without one.
unsigned virtualKeyFromQtKey(int qtKey);

// Layered windows: constant alpha, colour key, per-pixel alpha and click-
// through (WS_EX_TRANSPARENT), as far as Qt allows (translucency needs a
// compositor). A layered window shows nothing until its attributes are set.
bool SetLayeredWindowAttributes(HWND hwnd, ColorRef key, std::uint8_t alpha, DWORD flags);
bool GetLayeredWindowAttributes(HWND hwnd, ColorRef* key, std::uint8_t* alpha, DWORD* flags);
// Copies size pixels from src at srcPoint as the window's premultiplied
// image; position and size (screen) move the window when given.
bool UpdateLayeredWindow(HWND hwnd, const Point* position, const Size* size, HDC src,
                         const Point* srcPoint, ColorRef key, const BlendFunction* blend,
                         DWORD flags);
bool isLayeringSupported();
void setLayeringSupportedForTesting(bool supported);

// Destroys every window and clears the layer's state (tests).
void resetWindowSystemForTesting();

}  // namespace plat
