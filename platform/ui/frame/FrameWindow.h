// Frame windows: a top-level (or MDI child) window with a title, a menu
// bar, accelerators, control bars laid out around its client area and a
// pane (a view or the MDI client, id AFX_IDW_PANE_FIRST) in what is left.
//
// The command route of a frame: its active view (which passes on to its
// document), then the frame's own map, then the application's target; an
// MDI frame asks its active child frame first (so view -> document -> MDI
// child -> frame -> application). onCmdMsg may be overridden to look at a
// command before anything else. ID_APP_EXIT that nobody handled closes the
// frame (WM_CLOSE). Menus are updated on WM_INITMENUPOPUP through the same
// route, and every item without a handler is greyed.
//
// Layout: recalcLayout (virtual) offers the client rectangle to the
// registered control bars in their order (WM_SIZEPARENT; each takes its
// side and shrinks the rectangle), and gives the rest to the pane. It runs
// on WM_SIZE and, after delayRecalcLayout, on the next idle pass
// (WM_IDLEUPDATECMDUI), which also lets every bar update its items.
//
// Files dropped on a window with WS_EX_ACCEPTFILES (from Qt) arrive as a
// posted WM_DROPFILES whose wParam is read with DragQueryFile and
// DragQueryPoint; the receiver calls DragFinish.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/frame/CommandTarget.h"
#include "platform/ui/frame/MenuResources.h"

namespace plat {

class View;
class Document;
class ControlBar;
class DockBar;
class MiniDockFrame;
struct DockState;

// Registers the kit's window classes ("AfxFrameOrView42s" for frames and
// views, "AfxControlBar42s" for bars, "MDICLIENT") and installs the layer's
// file-drop handler; repeated calls do nothing.
void registerFrameKitClasses();

// WM_SIZEPARENT's lParam: the rectangle still free (parent client
// coordinates); a bar takes its side from it.
struct SizeParentParams {
  Rect rect;
  Size sizeTotal{0, 0};
  bool stretch = true;
};

class FrameWindow : public CommandWindow {
 public:
  FrameWindow();
  ~FrameWindow() override;

  // Creates the window from a resource id: its title text, its menu (when
  // the resource has one) and its accelerators. The FWS_ bits stay with the
  // frame; the rest is the window style. rect null: a default size.
  virtual bool loadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                         HWND parent = nullptr, const Rect* rect = nullptr);
  // Creates the window itself (class "AfxFrameOrView42s").
  bool create(const std::string& title, DWORD style, const Rect& rect, HWND parent,
              HMENU menu = nullptr, DWORD exStyle = 0);

  // The frame object of a window, or of its nearest ancestor frame.
  static FrameWindow* fromHandle(HWND hwnd);
  static FrameWindow* parentFrameOf(HWND hwnd);

  UINT resourceId() const { return resourceId_; }
  HMENU menu() const { return menu_; }
  HACCEL accelerators() const { return accelerators_; }
  void setAccelerators(HACCEL table) { accelerators_ = table; }
  DWORD frameStyle() const { return frameStyle_; }

  // The frame's own title; the window text adds the document's title with
  // FWS_ADDTOTITLE ("Title - Document").
  const std::string& title() const { return title_; }
  void setTitle(const std::string& title);
  virtual void onUpdateFrameTitle(bool addToTitle);

  View* activeView() const { return activeView_; }
  void setActiveView(View* view, bool notify = true);
  virtual Document* activeDocument();
  // The frame whose views take commands now: this one, or an MDI frame's
  // active child.
  virtual FrameWindow* activeFrame() { return this; }
  virtual bool isMdiChild() const { return false; }

  // Layout.
  virtual void recalcLayout(bool notify = true);
  void delayRecalcLayout() { layoutPending_ = true; }
  bool layoutPending() const { return layoutPending_; }
  // Bars in layout order (registered by the bars themselves).
  void registerBar(HWND bar);
  void unregisterBar(HWND bar);
  const std::vector<HWND>& registeredBars() const { return bars_; }
  // The client rectangle left for the pane after the last layout.
  const Rect& paneRect() const { return paneRect_; }

  // Docking (ControlBar.h): the four dock bars for the sides in align
  // (CBRS_ALIGN_ bits), made in the order top, bottom, left, right.
  void enableDocking(DWORD align);
  DWORD dockingEnabled() const { return dockingEnabled_; }
  DockBar* dockBarOf(UINT id) const;
  // dockBarId 0: the first side the bar may dock at. rect (screen) places
  // it in a row; null puts it on its placeholder or in a new last row.
  void dockControlBar(ControlBar* bar, UINT dockBarId = 0, const Rect* rect = nullptr);
  void dockControlBar(ControlBar* bar, DockBar* dockBar, const Rect* rect);
  // Floats the bar in a mini frame whose top-left is at the screen point.
  void floatControlBar(ControlBar* bar, Point screen, DWORD style = CBRS_ALIGN_TOP);
  void showControlBar(ControlBar* bar, bool show, bool delay);
  // Null (with a log line) for an id no bar of the frame has.
  ControlBar* getControlBar(UINT id) const;
  const std::vector<ControlBar*>& controlBars() const { return controlBars_; }
  // The mini frames of floating bars that are still there.
  std::vector<MiniDockFrame*> miniFrames() const;
  void getDockState(DockState& state) const;
  void setDockState(const DockState& state);

  // The status line's text (the status bar, when one is there).
  virtual void setMessageText(const std::string& text);
  virtual void setMessageText(UINT id);

  bool onCmdMsg(UINT id, int code, CommandUi* ui) override;
  bool preTranslateMessage(MSG* msg) override;
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 protected:
  // WM_CLOSE: closes when every document of the frame agrees.
  virtual void onClose();
  virtual bool canCloseFrame();
  // The files of a WM_DROPFILES (the point in client coordinates).
  virtual void onDropFiles(const std::vector<std::string>& paths, Point point);
  // Runs the update of the menu popup (WM_INITMENUPOPUP).
  virtual void onInitMenuPopup(HMENU popup, int index, bool systemMenu);
  // The idle pass: pending layout, then the bars' items.
  virtual void onIdleUpdateCmdUi();
  void onDetached() override;

  UINT resourceId_ = 0;
  HMENU menu_ = nullptr;
  HACCEL accelerators_ = nullptr;
  DWORD frameStyle_ = 0;
  std::string title_;
  View* activeView_ = nullptr;
  std::vector<HWND> bars_;
  Rect paneRect_;
  bool layoutPending_ = false;
  bool inLayout_ = false;

 private:
  friend class ControlBar;
  friend class DockBar;
  DWORD dockingEnabled_ = 0;
  std::vector<ControlBar*> controlBars_;
  std::vector<std::unique_ptr<DockBar>> dockBars_;
  std::vector<std::unique_ptr<MiniDockFrame>> miniFrames_;
};

// Redraw of a window and its children is held back until the lock is
// released (null); one window at a time, as on the platform. False when
// another window holds the lock.
bool LockWindowUpdate(HWND hwnd);
HWND lockedUpdateWindow();

// The wait cursor: counted, shown while the count is above 0 (WM_SETCURSOR
// of the kit's windows keeps it), the previous cursor back afterwards.
void beginWaitCursor();
void endWaitCursor();
int waitCursorCount();

// Dropped files (WM_DROPFILES).
struct DropFiles;
using HDROP = DropFiles*;
// index 0xFFFFFFFF answers the count; buffer null answers the length of the
// path; otherwise copies it (cut to size - 1) and answers the copied length.
UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size);
std::string dragQueryFile(HDROP drop, UINT index);
// The drop point in the target's client coordinates; true when it lies in
// the client area.
bool DragQueryPoint(HDROP drop, Point* point);
void DragFinish(HDROP drop);
// Sets or clears WS_EX_ACCEPTFILES.
void DragAcceptFiles(HWND hwnd, bool accept);
// Delivers a drop as the Qt host does: the deepest window under the screen
// point that accepts files receives WM_DROPFILES (posted). False when no
// window there accepts files.
bool deliverFileDrop(HWND topLevel, Point screen, const std::vector<std::string>& paths);

}  // namespace plat
