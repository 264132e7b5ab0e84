// Multiple-document windows: the MDI client (class "MDICLIENT"), the MDI
// frame around it and the MDI child frames inside it.
//
// The client keeps its children in activation order (the active one
// first) and answers the MDI messages:
// - WM_MDICREATE (lParam MDICREATESTRUCT) makes a child with a caption and
//   a sizing frame, cascaded unless placed; it becomes active, and
//   maximised when the active child was.
// - WM_MDIDESTROY, WM_MDIACTIVATE (the old child gets WM_MDIACTIVATE with
//   wParam the child losing and lParam the child gaining activation, then
//   the new one the same), WM_MDIGETACTIVE (lParam: a bool* told whether it
//   is maximised), WM_MDINEXT (lParam 0: the next child in activation order
//   becomes active and the one that was active goes to the end; non-zero:
//   the last child becomes active).
// - WM_MDITILE: MDITILE_VERTICAL puts the children side by side in equal
//   columns, MDITILE_HORIZONTAL stacks them in equal rows; both use the
//   client area above the row of minimised children, the active child first
//   (left or top), the remainder of the division going to the last one.
// - WM_MDICASCADE: from the last child in activation order to the active
//   one, each kMdiCascadeStep further right and down, all of one size (the
//   client less the steps of the others, at least a third of it), so the
//   active child ends on top at the far end.
// - Minimised children line up along the client's bottom edge from the
//   left, kMinimizedWidth apart, in the order they were minimised; a full
//   row continues in a row above it (WM_MDIICONARRANGE redoes it).
// - A maximised child fills the client with its frame and caption outside
//   it; its title goes into the frame's caption ("Frame - [Child]") and its
//   buttons into the frame's menu bar.
// - WM_MDISETMENU (wParam the frame menu, lParam the window menu; either
//   null keeps the current one) puts the frame menu on the frame and lists
//   the children ("&1 Title" ...) at the end of the window menu, from the
//   client's first child id; answers the previous frame menu.
//
// A child's system menu (Restore, Move, Size, Minimise, Maximise, Close
// with SC_CLOSE, Next with SC_NEXTWINDOW) opens with SC_KEYMENU or
// SC_MOUSEMENU and sends the chosen WM_SYSCOMMAND to the child.
//
// Main thread only.
#pragma once

#include "platform/ui/frame/FrameWindow.h"

namespace plat {

class MultiDocTemplate;

constexpr int kMdiCascadeStep = 23;
constexpr UINT AFX_IDM_FIRST_MDICHILD = 0xFF00;

// CreateWindowEx's createParam for an "MDICLIENT".
struct CLIENTCREATESTRUCT {
  HMENU hWindowMenu = nullptr;
  UINT idFirstChild = AFX_IDM_FIRST_MDICHILD;
};
// x, y, cx or cy kCwUseDefault: cascaded placement and size.
constexpr int kCwUseDefault = static_cast<int>(0x80000000);
struct MDICREATESTRUCT {
  std::string szClass = kFrameOrViewClass;
  std::string szTitle;
  int x = kCwUseDefault, y = kCwUseDefault, cx = kCwUseDefault, cy = kCwUseDefault;
  DWORD style = 0;
  void* lParam = nullptr;
  // Our own field: a behaviour attached before the child's first message.
  WindowBehavior* behavior = nullptr;
};

LRESULT mdiClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The children of a client in activation order, the active one first.
std::vector<HWND> mdiChildren(HWND client);
// The same children in the order they were made (the window menu's order).
std::vector<HWND> mdiChildrenInCreationOrder(HWND client);
// The child's system menu (made on first use, owned by the child).
HMENU GetSystemMenu(HWND hwnd, bool revert);

class MdiChildWindow;

class MdiFrameWindow : public FrameWindow {
 public:
  // The window goes while the whole object still exists (its children
  // call back into it as they go).
  ~MdiFrameWindow() override;
  // Creates the frame and its MDI client; windowMenu is the position of
  // the frame menu's popup that lists the children (-1: none).
  bool loadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                 HWND parent = nullptr, const Rect* rect = nullptr) override;
  int windowMenuPosition = -1;

  HWND mdiClient() const { return client_; }
  MdiChildWindow* mdiGetActive(bool* maximized = nullptr) const;
  void mdiActivate(HWND child);
  void mdiNext(bool previous = false);
  void mdiTile(WPARAM how);
  void mdiCascade();
  void mdiIconArrange();
  void mdiMaximize(HWND child);
  void mdiRestore(HWND child);
  // The frame menu of the active document type (null: the frame's own).
  void mdiSetMenu(HMENU frameMenu, HMENU windowMenu);
  // The frame's own menu, shown while no child with a menu of its own is
  // active.
  HMENU defaultMenu() const { return menu_; }

  FrameWindow* activeFrame() override;
  Document* activeDocument() override;
  void onUpdateFrameTitle(bool addToTitle) override;
  bool onCmdMsg(UINT id, int code, CommandUi* ui) override;
  void recalcLayout(bool notify = true) override;
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 protected:
  void onDetached() override;

 private:
  HWND client_ = nullptr;
};

class MdiChildWindow : public FrameWindow {
 public:
  // Creates the child in the frame's client (WM_MDICREATE) with the
  // resource's title; menu, when given, is the frame menu shown while this
  // child is active (owned by the caller, e.g. the document template).
  bool createChild(MdiFrameWindow* frame, const std::string& title, DWORD style = 0,
                   const Rect* rect = nullptr, HMENU menu = nullptr, HACCEL accel = nullptr);
  MdiFrameWindow* mdiFrame() const { return frame_; }
  HMENU sharedMenu() const { return sharedMenu_; }

  void mdiActivate();
  void mdiMaximize();
  void mdiRestore();
  void mdiDestroy();

  bool isMdiChild() const override { return true; }
  void onUpdateFrameTitle(bool addToTitle) override;
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  // The template that made it (null: made by hand).
  MultiDocTemplate* docTemplate = nullptr;

 protected:
  void onClose() override;
  // Told on WM_MDIACTIVATE; the default puts the child's menu on the frame.
  virtual void onMdiActivate(bool activate, HWND activated, HWND deactivated);

 private:
  MdiFrameWindow* frame_ = nullptr;
  HMENU sharedMenu_ = nullptr;
};

}  // namespace plat
