// Control bars, dock bars, floating mini frames, the dock context and the
// dock state.
//
// A control bar is a child window ("AfxControlBar42s") that the frame's
// layout places: a bar that is a direct child of the frame takes its side
// of the client rectangle itself (WM_SIZEPARENT, by its CBRS_ALIGN_ bit);
// a docked bar sits in one of the frame's four dock bars (ids 59419 top,
// 59420 left, 59421 right, 59422 bottom, made by enableDocking), or, when
// floating, in the dock bar (id 59423) of a mini frame, a tool window owned
// by the frame. Sizes come from calcFixedLayout, or for CBRS_SIZE_DYNAMIC
// bars from calcDynamicLayout with the LM_ modes: LM_HORZDOCK | LM_HORZ in
// a top or bottom dock bar, LM_VERTDOCK in a left or right one, and in a
// mini frame LM_MRUWIDTH (the width it last had) or a length that
// LM_LENGTHY says is a height; LM_COMMIT keeps the result as the new MRU
// width.
//
// The dock bar's array (arrBars) holds its bars in rows, exactly as the
// program reads and edits it: entry 0 is always null, a null ends each row,
// and a number below 0x10000 in place of a pointer is the placeholder of a
// bar (that control id) which left for a floating mini frame and keeps its
// slot until it docks again. A hidden bar keeps its pointer (and no room).
// Docking without a rectangle puts a bar on its placeholder when there is
// one, else in a new last row; with a rectangle (screen) into the row whose
// band holds the rectangle's centre, before the first bar right of (below)
// it, or into a new row above the first or below the last. Removing a bar
// leaves no empty row behind.
//
// The dock context drags a bar: a press on a docked bar's gripper or free
// area, or on a mini frame's caption, starts it; while the pointer is over
// a dock bar's zone (the dock bar grown by kDockZone pixels into the
// frame's client area) that the bar may dock at, the drop docks it there,
// otherwise it floats where it was dropped (Ctrl held: always floats);
// Escape cancels. The mini frame of a CBRS_SIZE_DYNAMIC bar resizes from its
// edges and corners (hit codes 10 to 17, the corners 13, 14, 16 and 17).
//
// The dock state records, per bar (dock bars included), the fields the
// program stores: id, visible, horizontal, floating, position, the MRU
// fields and, for a dock bar, its bar ids (0 a row break, id | 0x10000 a
// placeholder). Floating dock bars are recorded with id 59423 and their
// mini frame's position; applying a state makes their mini frames anew.
//
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/frame/FrameWindow.h"

namespace plat {

class DockBar;
class DockContext;
class MiniDockFrame;

constexpr int kDockZone = 16, kGripperWidth = 8, kBarBorder = 2;
constexpr UINT kPlaceholderFlag = 0x10000;

class ControlBar : public CommandWindow {
 public:
  ControlBar();
  ~ControlBar() override;

  // Creates the bar as a child of the frame (which registers it for its
  // layout); barStyle holds the CBRS_ bits.
  bool createBar(FrameWindow* frame, UINT id, DWORD barStyle, DWORD style = WS_CHILD | WS_VISIBLE,
                 const std::string& className = "AfxControlBar42s");

  UINT barId() const { return id_; }
  DWORD barStyle() const { return barStyle_; }
  void setBarStyle(DWORD style);
  bool isFloating() const;
  bool isHorz() const;
  bool isVisibleBar() const;
  FrameWindow* dockSite() const { return site_; }
  DockBar* dockBar() const { return dockBar_; }
  DockContext* dockContext() const { return context_.get(); }

  // Sets the sides the bar may dock at (CBRS_ALIGN_ bits; 0 stops docking)
  // and makes its dock context.
  void enableDocking(DWORD align);
  DWORD dockStyle() const { return dockStyle_; }

  virtual Size calcFixedLayout(bool stretch, bool horz);
  virtual Size calcDynamicLayout(int length, DWORD mode);
  // The size for its place (dock bar kind or floating), through the two
  // above.
  Size layoutSize(bool horzDock, bool floating, int length = -1, DWORD extra = 0);
  // The idle pass's update of the bar's items against target.
  virtual void onUpdateCmdUi(FrameWindow* target, bool disableIfNoHandler);

  // The MRU fields of the dock state.
  int mruWidth = 32767;
  UINT mruDockId = 0;
  Rect mruDockPos;
  DWORD mruFloatStyle = 0;
  Point mruFloatPos{-1, -1};
  // The position within its dock bar (dock bar client coordinates).
  Point dockPos{-1, -1};

  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 protected:
  // Draws the bar's own content (after the background and gripper).
  virtual void drawBar(HDC dc, const Rect& client);
  // The gripper's rectangle (client coordinates), empty without
  // CBRS_GRIPPER or while floating.
  Rect gripperRect() const;
  // A press on the free area: a docked bar starts its drag here.
  virtual bool hitTestFree(Point client) const;
  void onDetached() override;

 private:
  friend class DockBar;
  friend class FrameWindow;
  UINT id_ = 0;
  DWORD barStyle_ = 0, dockStyle_ = 0;
  FrameWindow* site_ = nullptr;
  DockBar* dockBar_ = nullptr;
  std::unique_ptr<DockContext> context_;
};

class DockBar : public ControlBar {
 public:
  // The array of the program: bars, null row ends, placeholders.
  std::vector<void*> arrBars{nullptr};

  bool createDockBar(FrameWindow* frame, UINT id, HWND parent, bool floating);
  bool floating() const { return floating_; }
  bool horzDock() const;

  static bool isPlaceholder(const void* p) {
    return p && reinterpret_cast<std::uintptr_t>(p) < 0x10000;
  }
  // The bar at an index, null for a row end or placeholder.
  ControlBar* dockedBar(int index) const;
  int findBar(const void* p, int exclude = -1) const;
  int dockedCount() const;
  int dockedVisibleCount() const;
  // Docks (see the header text); the bar leaves its old dock bar.
  void dockControlBar(ControlBar* bar, const Rect* screenRect);
  // Takes the array the caller built, with the bar at index `at` (a null
  // is added at the front and the end where missing); the bar leaves any
  // other place in this or another dock bar (a placeholder stays in a fixed
  // dock bar it leaves for a floating one), its placeholder here goes, and
  // the frame lays out on its next idle pass.
  void placeControlBar(ControlBar* bar, std::vector<void*> arr, int at);
  // Takes the bar out; addPlaceholder leaves its id in its slot.
  bool removeControlBar(ControlBar* bar, int excludePos = -1, bool addPlaceholder = false);
  void removePlaceholder(UINT id);
  // Runs of nulls become one; a null ends the array and starts it.
  void normalize();
  // The bar ids as the dock state stores them.
  std::vector<UINT> barIds() const;

  Size calcFixedLayout(bool stretch, bool horz) override;
  // Lays the docked bars out for the given length of the dock bar (width
  // of a top or bottom one, height of a side one); answers the thickness.
  int layoutBars(int length, bool move);

  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 protected:
  void drawBar(HDC dc, const Rect& client) override;
  bool hitTestFree(Point) const override { return false; }

 private:
  bool floating_ = false;
};

// The floating tool window of a bar.
class MiniDockFrame : public FrameWindow {
 public:
  bool createMini(FrameWindow* owner, Point screen, DWORD barStyle);
  DockBar* dockBar() { return &dockBar_; }
  FrameWindow* owner() const { return owner_; }
  void recalcLayout(bool notify = true) override;
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 protected:
  void onClose() override;

 private:
  DockBar dockBar_;
  FrameWindow* owner_ = nullptr;
  bool sizing_ = false;
};

class DockContext {
 public:
  explicit DockContext(ControlBar* bar) : bar_(bar) {}
  // From a press (screen point): a move drag, or a resize from an edge of
  // the mini frame (hitTest 10..17).
  void startDrag(Point screen);
  void startResize(int hitTest, Point screen);
  bool tracking() const { return mode_ != Mode::None; }
  // The capture window's mouse messages while tracking.
  void move(Point screen);
  void end(Point screen);
  void cancel();
  // Where a drop at the point would dock the bar; null: it would float.
  DockBar* dockBarAt(Point screen) const;
  // The bar's rectangle (screen) if dropped at the point.
  Rect dragRect(Point screen) const;
  int resizeHitTest() const { return hit_; }
  // The mini frame's rectangle (screen) while it is being resized; a bar's
  // layout may move its left or top edge when a corner is dragged.
  Rect rectDragHorz;

 private:
  enum class Mode { None, Move, Resize };
  ControlBar* bar_;
  Mode mode_ = Mode::None;
  Point start_, offset_;
  Rect startRect_;
  int hit_ = 0;
  int lastLength_ = -1;
  bool lastLengthY_ = false;
  // Lays the mini frame out again, keeping the edge opposite the dragged one.
  void fitMiniFrame();
};

struct ControlBarInfo {
  UINT nBarID = 0;
  bool bVisible = true;
  bool bFloating = false;
  bool bHorz = true;
  bool bDockBar = false;
  Point pointPos{-1, -1};
  int nMRUWidth = 32767;
  bool bDocking = false;
  UINT uMRUDockID = 0;
  Rect rectMRUDockPos;
  DWORD dwMRUFloatStyle = 0;
  Point ptMRUFloatPos;
  std::vector<UINT> arrBarID;
};

struct DockState {
  std::vector<ControlBarInfo> bars;
  Size screenSize{1920, 1080};
  void clear() { bars.clear(); }
};

}  // namespace plat
