// A resizable control bar: a bar of the frame kit that holds one child
// window, keeps three sizes (docked horizontally, docked vertically,
// floating) with a minimum for each, draws a gripper with a close button in
// its non-client area and can be resized from the edge that faces the
// frame's interior.
//
// Non-client geometry is computed by calcClientArea (virtual), which also
// sets the edge bits of the side facing the interior and the close button's
// place. Hit tests answer HTCLOSE on the close button, HTLEFT/HTRIGHT/HTTOP/
// HTBOTTOM on an edge whose bit is set, and HTCLIENT elsewhere (so a press
// on the gripper reaches the bar as a client press, where the dock context
// starts a drag). A press on an edge runs beginEdgeTracking, the release
// endEdgeTracking (both virtual): the size of the bar's docked orientation
// follows the pointer, within the minimum. A release on the close button
// hides the bar (the frame's showControlBar).
//
// Floating, the bar sits in the kit's mini frame; the dock context and the
// bar's mruFloatPos keep the last floating position.
//
// Main thread only.
#pragma once

#include <string>

#include "platform/ui/frame/ControlBar.h"

namespace plat {

// Sizing style bits: the edges that size the bar, shown or not, and whether
// the child fills the client area.
constexpr DWORD SCBS_EDGELEFT = 0x01, SCBS_EDGERIGHT = 0x02, SCBS_EDGETOP = 0x04,
                SCBS_EDGEBOTTOM = 0x08, SCBS_EDGEALL = 0x0F, SCBS_SHOWEDGES = 0x10,
                SCBS_SIZECHILD = 0x20;

class SizingControlBar : public ControlBar {
 public:
  static constexpr int kGripperHeight = 12, kEdgeWidth = 5, kCloseButtonSize = 11;

  SizingControlBar();

  // Creates the bar as a child of the frame. style mixes window styles and
  // CBRS_ bits (the bits of CBRS_ALL become the bar style).
  bool create(const std::string& title, FrameWindow* frame, UINT id, DWORD style);

  // Sizes in pixels; every one at least its minimum.
  Size szHorz{200, 200}, szVert{200, 200}, szFloat{200, 200};
  Size szMinHorz{33, 32}, szMinVert{33, 32}, szMinFloat{37, 32};
  DWORD scbStyle = SCBS_SHOWEDGES | SCBS_SIZECHILD;
  int cxEdge = kEdgeWidth;
  int cyGripper = kGripperHeight;
  // The close button's top-left relative to the window rectangle's
  // top-left (set by calcClientArea).
  Point closeButtonOrigin{-1, -1};
  bool tracking() const { return tracking_; }
  // Set when a dock bar asked for a layout with length -1 (it sizes the
  // bar to its own size).
  bool parentSizing = false;

  // The dock bar the bar sits on (59419 .. 59423), 0 when it has none.
  UINT currentDockBarId() const;
  bool hasGripper() const { return (barStyle() & CBRS_GRIPPER) != 0; }
  bool isHorzDocked() const;
  bool isVertDocked() const;
  // The close button in window coordinates (empty without a gripper).
  Rect closeButtonRect() const;
  // The first child window (the held tool window) or null.
  HWND childWindow() const;

  Size calcFixedLayout(bool stretch, bool horz) override;
  Size calcDynamicLayout(int length, DWORD mode) override;

  // The non-client geometry: rc (a window rectangle) becomes the client
  // rectangle for a bar on dock bar dockBarId.
  virtual void calcClientArea(Rect& rc, UINT dockBarId);
  virtual void beginEdgeTracking(int hitTest, Point screen);
  virtual void endEdgeTracking(bool accept);

  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 protected:
  // The kit's hit test of a screen point.
  int sizingHitTest(Point screen) const;
  void drawNonClient(HDC dc);
  bool hitTestFree(Point) const override { return true; }
  // Lays the child over the client area.
  void sizeChild();

 private:
  void trackTo(Point screen);
  bool tracking_ = false;
  int trackHit_ = 0;
  Point trackStart_;
  Size trackStartSize_;
  bool closePressed_ = false;
};

}  // namespace plat
