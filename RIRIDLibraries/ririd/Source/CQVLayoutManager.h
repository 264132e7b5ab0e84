// Keeps the controls of a skinned dialog in place when the dialog changes
// size. A rule ties each edge of a control to an edge of a reference (a
// window, or the managed window's client area), to a percentage of the
// reference's width or height, or centres the control on it.
//
// Rules are stored in pairs, each rule followed by its reverse (control and
// reference swapped), and Apply walks the pairs; a rule added twice is
// stored once, and the pair is de-duplicated as a unit so that the walk
// never falls out of step.
//
// Owned by the dialog designer; used on the dialog's user-interface thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/wnd/Window.h"

class CQV_ControlBase;

struct CQVLayoutRule {
  plat::HWND control = nullptr;
  plat::HWND reference = nullptr;
  uint32_t anchors = 0;  // left 24..31, top 16..23, right 8..15, bottom 0..7
  uint32_t flags = 0;
  plat::Rect offsets;  // per edge; a percentage for percentage anchors
  friend bool operator==(const CQVLayoutRule&, const CQVLayoutRule&) = default;
};

class CQVLayoutManager {
 public:
  CQVLayoutManager();
  virtual ~CQVLayoutManager() = default;

  bool SetManagedWindow(plat::HWND window);
  plat::HWND GetManagedWindow() const { return managed_; }
  bool SelectLayout(int index);
  bool AddControl(int layout, plat::HWND reference, plat::HWND control, int left, int top,
                  int right, int bottom, uint32_t flags, int offLeft, int offTop, int offRight,
                  int offBottom);
  virtual bool Apply(int width, int height);

  static uint32_t PackAnchors(int left, int top, int right, int bottom);
  const std::vector<CQVLayoutRule>& Rules(int layout) const { return layouts_.at(layout); }
  void SetOptions(uint32_t options) { options_ = options; }

 private:
  plat::HWND managed_ = nullptr;
  int current_ = 0;
  std::vector<std::vector<CQVLayoutRule>> layouts_;
  bool pairs_ = true;
  bool redraw_ = true;
  uint32_t options_ = 1;
};

// One rule's placement against the reference's window or client rectangle.
bool PlaceByWindowRect(plat::HWND window, plat::HWND reference, uint32_t anchors, uint32_t flags,
                       const plat::Rect& offsets, unsigned swpFlags, const plat::Point* centre);
bool PlaceByClientRect(plat::HWND window, plat::HWND reference, uint32_t anchors, uint32_t flags,
                       const plat::Rect& offsets, unsigned swpFlags, const plat::Point* centre);
// The placement arithmetic alone: the control rectangle for a reference.
plat::Rect PlaceRect(const plat::Rect& reference, const plat::Rect& control, uint32_t anchors,
                     uint32_t flags, const plat::Rect& offsets);
