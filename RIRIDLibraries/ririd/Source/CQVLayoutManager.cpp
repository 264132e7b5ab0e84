#include "RIRIDLibraries/ririd/Source/CQVLayoutManager.h"

#include <algorithm>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "RIRIDLibraries/ririd/Source/CQV_ControlBase.h"
#include "platform/base/Log.h"

namespace {

// o percent of s: the factor 0.01 in single precision, rounded half away
// from zero (50 % of 101 is 50).
int percent(int o, int s) {
  const double factor = static_cast<double>(0.01f);
  return static_cast<int>(RoundToInt(o * factor * s));
}

uint32_t anchorAt(uint32_t packed, int shift) { return (packed >> shift) & 0xFF; }

bool percentAnchors(uint32_t anchors) {
  for (int shift : {24, 16, 8, 0}) {
    const uint32_t a = anchorAt(anchors, shift);
    if (a == RIRID_PERCENT_WIDTH || a == RIRID_PERCENT_HEIGHT) return true;
  }
  return false;
}

// Moves the control to `r` (screen) as steps 4 to 6 of a rule say.
void moveTo(plat::HWND control, plat::Rect r, const plat::Rect& old, uint32_t anchors,
            uint32_t flags, unsigned swpFlags, plat::HWND invalidateIn) {
  if ((plat::windowStyle(control) & plat::WS_CHILD) != 0 && plat::GetParent(control) != nullptr)
    ScreenToParentClient(control, &r);
  unsigned f = swpFlags;
  if ((flags & (RIRID_SIZEX | RIRID_SIZEY)) == 0 && !percentAnchors(anchors)) f |= plat::SWP_NOSIZE;
  plat::SetWindowPos(control, nullptr, r.left, r.top, r.width(), r.height(), f);
  if ((flags & RIRID_INVALIDATE) != 0) {
    if (plat::IsWindow(invalidateIn)) {
      plat::Point tl{old.left, old.top}, br{old.right, old.bottom};
      plat::ScreenToClient(invalidateIn, &tl);
      plat::ScreenToClient(invalidateIn, &br);
      const plat::Rect local{tl.x, tl.y, br.x, br.y};
      plat::InvalidateRect(invalidateIn, &local, true);
    }
    plat::InvalidateRect(control, nullptr, true);
  }
}

bool place(plat::HWND window, const plat::Rect& ref, uint32_t anchors, uint32_t flags,
           const plat::Rect& offsets, unsigned swpFlags, plat::HWND invalidateIn) {
  plat::Rect c;
  if (!plat::GetWindowRect(window, &c)) return false;
  moveTo(window, PlaceRect(ref, c, anchors, flags, offsets), c, anchors, flags, swpFlags,
         invalidateIn);
  return true;
}

plat::Rect clientOnScreen(plat::HWND w) {
  plat::Rect r;
  plat::GetClientRect(w, &r);
  plat::Point tl{0, 0};
  plat::ClientToScreen(w, &tl);
  plat::OffsetRect(&r, tl.x, tl.y);
  return r;
}

}  // namespace

plat::Rect PlaceRect(const plat::Rect& R, const plat::Rect& control, uint32_t anchors,
                     uint32_t flags, const plat::Rect& off) {
  plat::Rect C = control;
  const uint32_t aL = anchorAt(anchors, 24), aT = anchorAt(anchors, 16),
                 aR = anchorAt(anchors, 8), aB = anchorAt(anchors, 0);
  const int W = R.right - R.left, H = R.bottom - R.top;
  bool percentApplied = false;
  // Horizontal percentages.
  if (aL == RIRID_PERCENT_WIDTH && aR == RIRID_PERCENT_WIDTH && (flags & RIRID_SIZEX) != 0) {
    C.left = R.left + percent(off.left, W);
    C.right = R.left + percent(off.right, W);
    percentApplied = true;
  } else if (flags == RIRID_SIZEX) {
  } else if (aL == RIRID_PERCENT_WIDTH) {
    const int w = C.right - C.left;
    C.left = R.left + percent(off.left, W);
    C.right = C.left + w;
    percentApplied = true;
  } else if (aR == RIRID_PERCENT_WIDTH) {
    const int w = C.right - C.left;
    C.right = R.left + percent(off.right, W);
    C.left = C.right - w;
    percentApplied = true;
  }
  // Vertical percentages.
  if (aT == RIRID_PERCENT_HEIGHT && aB == RIRID_PERCENT_HEIGHT && (flags & RIRID_SIZEY) != 0) {
    C.top = R.top + percent(off.top, H);
    C.bottom = R.top + percent(off.bottom, H);
    percentApplied = true;
  } else if (flags == RIRID_SIZEY) {
  } else if (aT == RIRID_PERCENT_HEIGHT) {
    const int h = C.bottom - C.top;
    C.top = R.top + percent(off.top, H);
    C.bottom = C.top + h;
    percentApplied = true;
  } else if (aB == RIRID_PERCENT_HEIGHT) {
    const int h = C.bottom - C.top;
    C.bottom = R.top + percent(off.bottom, H);
    C.top = C.bottom - h;
    percentApplied = true;
  }
  if (!percentApplied) {
    auto refEdge = [&](uint32_t a, bool* ok) {
      *ok = true;
      switch (a) {
        case RIRID_LEFT: return R.left;
        case RIRID_RIGHT: return R.right;
        case RIRID_TOP: return R.top;
        case RIRID_BOTTOM: return R.bottom;
        default: *ok = false; return 0;
      }
    };
    auto sizeFlag = [&](uint32_t a) {
      return (a == RIRID_LEFT || a == RIRID_RIGHT) ? (flags & RIRID_SIZEX) != 0
                                                   : (flags & RIRID_SIZEY) != 0;
    };
    bool ok = false;
    int e = refEdge(aL, &ok);
    if (ok) {
      const int d = (e - off.left) - C.left;
      C.left += d;
      if (!sizeFlag(aL)) C.right += d;
    }
    e = refEdge(aT, &ok);
    if (ok) {
      const int d = (e - off.top) - C.top;
      C.top += d;
      if (!sizeFlag(aT)) C.bottom += d;
    }
    e = refEdge(aR, &ok);
    if (ok) {
      const int d = (e - off.right) - C.right;
      C.right += d;
      if (!sizeFlag(aR)) C.left += d;
    }
    e = refEdge(aB, &ok);
    if (ok) {
      const int d = (e - off.bottom) - C.bottom;
      C.bottom += d;
      if (!sizeFlag(aB)) C.top += d;
    }
  }
  if ((flags & RIRID_CENTERX) != 0)
    plat::OffsetRect(&C, (R.left + R.right) / 2 - (C.left + C.right) / 2, 0);
  if ((flags & RIRID_CENTERY) != 0)
    plat::OffsetRect(&C, 0, (R.top + R.bottom) / 2 - (C.top + C.bottom) / 2);
  return C;
}

bool PlaceByWindowRect(plat::HWND window, plat::HWND reference, uint32_t anchors, uint32_t flags,
                       const plat::Rect& offsets, unsigned swpFlags, const plat::Point* centre) {
  if (!plat::IsWindow(window) || !plat::IsWindow(reference)) return false;
  plat::Rect ref;
  plat::GetWindowRect(reference, &ref);
  if (centre != nullptr) plat::OffsetRect(&ref, centre->x, centre->y);
  return place(window, ref, anchors, flags, offsets, swpFlags, plat::GetParent(window));
}

bool PlaceByClientRect(plat::HWND window, plat::HWND reference, uint32_t anchors, uint32_t flags,
                       const plat::Rect& offsets, unsigned swpFlags, const plat::Point* centre) {
  if (!plat::IsWindow(window) || !plat::IsWindow(reference)) return false;
  plat::Rect ref = clientOnScreen(reference);
  if (centre != nullptr) plat::OffsetRect(&ref, centre->x, centre->y);
  return place(window, ref, anchors, flags, offsets, swpFlags, reference);
}

CQVLayoutManager::CQVLayoutManager() {
  layouts_.emplace_back();
  layouts_.back().reserve(10);
}

bool CQVLayoutManager::SetManagedWindow(plat::HWND window) {
  if (!plat::IsWindow(window)) return false;
  managed_ = window;
  current_ = 0;
  return true;
}

bool CQVLayoutManager::SelectLayout(int index) {
  if (index < 0 || index >= static_cast<int>(layouts_.size())) return false;
  current_ = index;
  return true;
}

uint32_t CQVLayoutManager::PackAnchors(int left, int top, int right, int bottom) {
  return (static_cast<uint32_t>(left & 0xFF) << 24) | (static_cast<uint32_t>(top & 0xFF) << 16) |
         (static_cast<uint32_t>(right & 0xFF) << 8) | static_cast<uint32_t>(bottom & 0xFF);
}

bool CQVLayoutManager::AddControl(int layout, plat::HWND reference, plat::HWND control, int left,
                                  int top, int right, int bottom, uint32_t flags, int offLeft,
                                  int offTop, int offRight, int offBottom) {
  if ((left & 0xC) != 0 || (right & 0xC) != 0 || (top & 0x3) != 0 || (bottom & 0x3) != 0) {
    plat::log(plat::LogLevel::Warning, "layout: rule with a crossed anchor refused");
    return false;
  }
  if (layout < 0 || layout > static_cast<int>(layouts_.size())) return false;
  if (layout == static_cast<int>(layouts_.size())) {
    layouts_.emplace_back();
    layouts_.back().reserve(10);
  }
  std::vector<CQVLayoutRule>& rules = layouts_[static_cast<size_t>(layout)];
  const CQVLayoutRule rule{control, reference, PackAnchors(left, top, right, bottom), flags,
                           {offLeft, offTop, offRight, offBottom}};
  if (!pairs_) {
    if (std::find(rules.begin(), rules.end(), rule) == rules.end()) rules.push_back(rule);
    return !rules.empty();
  }
  // The reverse rule: edges mirrored, offsets negated.
  int rl = 0, rt = 0, rr = 0, rb = 0;
  plat::Rect ro;
  if (left == RIRID_LEFT) {
    rl = RIRID_LEFT;
    ro.left = -offLeft;
  } else if (left == RIRID_RIGHT) {
    rr = RIRID_LEFT;
    ro.right = -offLeft;
  }
  if (top == RIRID_TOP) {
    rt = RIRID_TOP;
    ro.top = -offTop;
  } else if (top == RIRID_BOTTOM) {
    rb = RIRID_TOP;
    ro.bottom = -offTop;
  }
  if (right == RIRID_RIGHT) {
    rr = RIRID_RIGHT;
    ro.right = -offRight;
  } else if (right == RIRID_LEFT) {
    rl = RIRID_RIGHT;
    ro.left = -offRight;
  }
  if (bottom == RIRID_BOTTOM) {
    rb = RIRID_BOTTOM;
    ro.bottom = -offBottom;
  } else if (bottom == RIRID_TOP) {
    rt = RIRID_BOTTOM;
    ro.top = -offBottom;
  }
  const CQVLayoutRule reverse{reference, control, PackAnchors(rl, rt, rr, rb), flags, ro};
  // The pair is stored or skipped as a unit: Apply walks in steps of two.
  bool stored = false;
  for (size_t i = 0; i + 1 < rules.size(); i += 2)
    if (rules[i] == rule && rules[i + 1] == reverse) stored = true;
  if (!stored) {
    rules.push_back(rule);
    rules.push_back(reverse);
  }
  return !rules.empty();
}

bool CQVLayoutManager::Apply(int /*width*/, int /*height*/) {
  if (current_ < 0 || current_ >= static_cast<int>(layouts_.size())) return true;
  const std::vector<CQVLayoutRule>& rules = layouts_[static_cast<size_t>(current_)];
  const size_t step = pairs_ ? 2 : 1;
  for (size_t i = 0; i < rules.size(); i += step) {
    const CQVLayoutRule& r = rules[i];
    if (!plat::IsWindow(r.control)) continue;
    plat::Rect ref;
    plat::HWND invalidateIn = nullptr;
    if (r.reference != nullptr) {
      if (!plat::IsWindow(r.reference)) continue;
      plat::GetWindowRect(r.reference, &ref);
      invalidateIn = plat::GetParent(r.control);
    } else if ((options_ & 0x2) != 0) {
      plat::HWND parent = plat::GetParent(r.control);
      if (!plat::IsWindow(parent)) continue;
      plat::GetWindowRect(parent, &ref);
      invalidateIn = parent;
    } else {
      if (!plat::IsWindow(managed_)) continue;
      ref = clientOnScreen(managed_);
      invalidateIn = managed_;
    }
    place(r.control, ref, r.anchors, r.flags, r.offsets,
          plat::SWP_NOZORDER | plat::SWP_NOACTIVATE | plat::SWP_NOREDRAW, invalidateIn);
  }
  if (redraw_) {
    for (const CQVLayoutRule& r : rules) {
      if (!plat::IsWindow(r.control)) continue;
      // A library control is a window object that is also a control base.
      auto* control = dynamic_cast<CQV_ControlBase*>(plat::behaviorFromHandle(r.control));
      if (control != nullptr)
        control->Redraw();
      else
        plat::InvalidateRect(r.control, nullptr, false);
    }
  }
  return true;
}
