#include "platform/ui/frame/ControlBar.h"

#include <algorithm>

#include "platform/ui/frame/FrameLog.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Gdi.h"

namespace plat {

namespace {

constexpr UINT kFixedDockBars[4] = {AFX_IDW_DOCKBAR_TOP, AFX_IDW_DOCKBAR_BOTTOM,
                                    AFX_IDW_DOCKBAR_LEFT, AFX_IDW_DOCKBAR_RIGHT};

DWORD alignOf(UINT dockBarId) {
  switch (dockBarId) {
    case AFX_IDW_DOCKBAR_TOP:
      return CBRS_ALIGN_TOP;
    case AFX_IDW_DOCKBAR_BOTTOM:
      return CBRS_ALIGN_BOTTOM;
    case AFX_IDW_DOCKBAR_LEFT:
      return CBRS_ALIGN_LEFT;
    case AFX_IDW_DOCKBAR_RIGHT:
      return CBRS_ALIGN_RIGHT;
    default:
      return 0;
  }
}

Rect screenRect(HWND h) {
  Rect r;
  GetWindowRect(h, &r);
  return r;
}

// A rectangle of a child in its parent's client coordinates.
Rect rectInParent(HWND h) {
  Rect r = screenRect(h);
  Point tl{r.left, r.top};
  ScreenToClient(GetParent(h), &tl);
  return {tl.x, tl.y, tl.x + r.width(), tl.y + r.height()};
}

void* placeholderOf(UINT id) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(id)); }

Point screenPoint(HWND h, LPARAM lParam) {
  Point p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ClientToScreen(h, &p);
  return p;
}

}  // namespace

// ---------------------------------------------------------------------------
// ControlBar

ControlBar::ControlBar() = default;

ControlBar::~ControlBar() {
  if (hwnd()) DestroyWindow(hwnd());
}

bool ControlBar::createBar(FrameWindow* frame, UINT id, DWORD barStyle, DWORD style,
                           const std::string& className) {
  if (!frame || !frame->hwnd()) return false;
  registerFrameKitClasses();
  site_ = frame;
  id_ = id;
  barStyle_ = barStyle;
  if (!createWindowWith(this, 0, className, "", style | WS_CHILD | WS_CLIPSIBLINGS, {0, 0, 0, 0},
                        frame->hwnd(), static_cast<int>(id)))
    return false;
  frame->controlBars_.push_back(this);
  frame->registerBar(hwnd());
  return true;
}

void ControlBar::setBarStyle(DWORD style) {
  barStyle_ = style;
  if (site_) site_->delayRecalcLayout();
  if (hwnd()) InvalidateRect(hwnd(), nullptr, true);
}

bool ControlBar::isFloating() const { return dockBar_ && dockBar_->floating(); }

bool ControlBar::isHorz() const {
  if (dockBar_ && !dockBar_->floating()) return dockBar_->horzDock();
  if (isFloating()) return true;
  return (barStyle_ & CBRS_ORIENT_HORZ) != 0 || !(barStyle_ & CBRS_ORIENT_VERT);
}

bool ControlBar::isVisibleBar() const { return hwnd() && (windowStyle(hwnd()) & WS_VISIBLE) != 0; }

void ControlBar::enableDocking(DWORD align) {
  dockStyle_ = align & CBRS_ALIGN_ANY;
  if (dockStyle_ && !context_) context_ = std::make_unique<DockContext>(this);
  if (!dockStyle_) context_.reset();
}

Size ControlBar::calcFixedLayout(bool, bool) {
  Rect r;
  GetWindowRect(hwnd(), &r);
  return {std::max(r.width(), 2 * kBarBorder), std::max(r.height(), 2 * kBarBorder)};
}

Size ControlBar::calcDynamicLayout(int, DWORD mode) {
  return calcFixedLayout((mode & LM_STRETCH) != 0, (mode & LM_HORZ) != 0);
}

Size ControlBar::layoutSize(bool horzDock, bool floating, int length, DWORD extra) {
  if (barStyle_ & CBRS_SIZE_DYNAMIC) {
    DWORD mode = floating ? (length < 0 ? LM_MRUWIDTH | LM_HORZ : LM_HORZ | extra)
                          : (horzDock ? LM_HORZ | LM_HORZDOCK : LM_VERTDOCK);
    return calcDynamicLayout(length, mode);
  }
  return calcFixedLayout(false, floating ? true : horzDock);
}

void ControlBar::onUpdateCmdUi(FrameWindow*, bool) {}

Rect ControlBar::gripperRect() const {
  if (!(barStyle_ & CBRS_GRIPPER) || isFloating() || !hwnd()) return {};
  Rect c;
  GetClientRect(hwnd(), &c);
  if (isHorz()) return {c.left, c.top, c.left + kGripperWidth, c.bottom};
  return {c.left, c.top, c.right, c.top + kGripperWidth};
}

bool ControlBar::hitTestFree(Point) const { return true; }

void ControlBar::drawBar(HDC, const Rect&) {}

LRESULT ControlBar::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZEPARENT: {
      auto* p = reinterpret_cast<SizeParentParams*>(lParam);
      if (!p || dockBar_) return 0;
      bool horz = (barStyle_ & CBRS_ALIGN_ANY) == 0 || (barStyle_ & CBRS_ORIENT_HORZ);
      int length = horz ? p->rect.width() : p->rect.height();
      Size s = layoutSize(horz, false, length);
      Rect r = p->rect;
      if (barStyle_ & CBRS_ALIGN_BOTTOM) {
        r.top = std::max(r.top, r.bottom - s.cy);
        p->rect.bottom = r.top;
      } else if (barStyle_ & CBRS_ALIGN_LEFT) {
        r.right = std::min(r.right, r.left + s.cx);
        p->rect.left = r.right;
      } else if (barStyle_ & CBRS_ALIGN_RIGHT) {
        r.left = std::max(r.left, r.right - s.cx);
        p->rect.right = r.left;
      } else {
        r.bottom = std::min(r.bottom, r.top + s.cy);
        p->rect.top = r.bottom;
      }
      MoveWindow(hwnd(), r.left, r.top, r.width(), r.height(), true);
      return 0;
    }
    case WM_IDLEUPDATECMDUI:
      if (isVisibleBar() && site_) onUpdateCmdUi(site_, wParam != 0);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd(), &ps);
      if (dc) {
        Rect c;
        GetClientRect(hwnd(), &c);
        dc->fillSolidRect(c, GetSysColor(COLOR_BTNFACE));
        ColorRef light = GetSysColor(COLOR_BTNHIGHLIGHT), dark = GetSysColor(COLOR_BTNSHADOW);
        if (barStyle_ & CBRS_BORDER_TOP)
          dc->fillSolidRect({c.left, c.top, c.right, c.top + 1}, light);
        if (barStyle_ & CBRS_BORDER_BOTTOM)
          dc->fillSolidRect({c.left, c.bottom - 1, c.right, c.bottom}, dark);
        if (barStyle_ & CBRS_BORDER_LEFT)
          dc->fillSolidRect({c.left, c.top, c.left + 1, c.bottom}, light);
        if (barStyle_ & CBRS_BORDER_RIGHT)
          dc->fillSolidRect({c.right - 1, c.top, c.right, c.bottom}, dark);
        Rect g = gripperRect();
        if (!IsRectEmpty(g)) {
          // Two raised ridges.
          for (int k = 0; k < 2; ++k) {
            if (isHorz()) {
              int x = g.left + 2 + 3 * k;
              dc->fillSolidRect({x, g.top + 3, x + 1, g.bottom - 3}, light);
              dc->fillSolidRect({x + 1, g.top + 3, x + 2, g.bottom - 3}, dark);
            } else {
              int y = g.top + 2 + 3 * k;
              dc->fillSolidRect({g.left + 3, y, g.right - 3, y + 1}, light);
              dc->fillSolidRect({g.left + 3, y + 1, g.right - 3, y + 2}, dark);
            }
          }
        }
        drawBar(dc, c);
      }
      EndPaint(hwnd(), &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
      if (context_ && !isFloating() && dockBar_ &&
          hitTestFree({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) {
        context_->startDrag(screenPoint(hwnd(), lParam));
        return 0;
      }
      break;
    case WM_MOUSEMOVE:
      if (context_ && context_->tracking()) {
        context_->move(screenPoint(hwnd(), lParam));
        return 0;
      }
      break;
    case WM_LBUTTONUP:
      if (context_ && context_->tracking()) {
        context_->end(screenPoint(hwnd(), lParam));
        return 0;
      }
      break;
    case WM_KEYDOWN:
      if (context_ && context_->tracking() && wParam == VK_ESCAPE) {
        context_->cancel();
        return 0;
      }
      break;
    case WM_CAPTURECHANGED:
      if (context_ && context_->tracking() && reinterpret_cast<HWND>(lParam) != hwnd())
        context_->cancel();
      break;
    case WM_DESTROY:
      if (site_) {
        site_->unregisterBar(hwnd());
        auto& list = site_->controlBars_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
      }
      if (dockBar_) dockBar_->removeControlBar(this);
      break;
    default:
      break;
  }
  return CommandWindow::windowProc(msg, wParam, lParam);
}

void ControlBar::onDetached() {
  site_ = nullptr;
  dockBar_ = nullptr;
  CommandWindow::onDetached();
}

// ---------------------------------------------------------------------------
// DockBar

bool DockBar::createDockBar(FrameWindow* frame, UINT id, HWND parent, bool floating) {
  if (!frame) return false;
  registerFrameKitClasses();
  floating_ = floating;
  id_ = id;
  site_ = frame;
  barStyle_ = floating ? CBRS_ALIGN_TOP : alignOf(id);
  if (!createWindowWith(this, 0, "AfxControlBar42s", "",
                        WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, {0, 0, 0, 0},
                        parent, static_cast<int>(id)))
    return false;
  frame->controlBars_.push_back(this);
  if (!floating) frame->registerBar(hwnd());
  return true;
}

bool DockBar::horzDock() const {
  return floating_ || id_ == static_cast<UINT>(AFX_IDW_DOCKBAR_TOP) ||
         id_ == static_cast<UINT>(AFX_IDW_DOCKBAR_BOTTOM);
}

ControlBar* DockBar::dockedBar(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= arrBars.size()) return nullptr;
  void* p = arrBars[static_cast<std::size_t>(index)];
  return p && !isPlaceholder(p) ? static_cast<ControlBar*>(p) : nullptr;
}

int DockBar::findBar(const void* p, int exclude) const {
  for (std::size_t i = 0; i < arrBars.size(); ++i)
    if (static_cast<int>(i) != exclude && arrBars[i] == p) return static_cast<int>(i);
  return -1;
}

int DockBar::dockedCount() const {
  int n = 0;
  for (std::size_t i = 0; i < arrBars.size(); ++i) n += dockedBar(static_cast<int>(i)) ? 1 : 0;
  return n;
}

int DockBar::dockedVisibleCount() const {
  int n = 0;
  for (std::size_t i = 0; i < arrBars.size(); ++i)
    if (ControlBar* b = dockedBar(static_cast<int>(i)); b && b->isVisibleBar()) ++n;
  return n;
}

void DockBar::normalize() {
  std::vector<void*> out;
  out.push_back(nullptr);
  for (void* p : arrBars) {
    if (!p && !out.empty() && !out.back()) continue;
    out.push_back(p);
  }
  if (out.back()) out.push_back(nullptr);
  arrBars = std::move(out);
}

std::vector<UINT> DockBar::barIds() const {
  std::vector<UINT> ids;
  for (void* p : arrBars) {
    if (!p)
      ids.push_back(0);
    else if (isPlaceholder(p))
      ids.push_back(static_cast<UINT>(reinterpret_cast<std::uintptr_t>(p)) | kPlaceholderFlag);
    else
      ids.push_back(static_cast<ControlBar*>(p)->barId());
  }
  return ids;
}

void DockBar::removePlaceholder(UINT id) {
  for (int i = findBar(placeholderOf(id)); i >= 0; i = findBar(placeholderOf(id)))
    arrBars.erase(arrBars.begin() + i);
  normalize();
}

bool DockBar::removeControlBar(ControlBar* bar, int excludePos, bool addPlaceholder) {
  int i = findBar(bar, excludePos);
  if (i < 0) return false;
  if (addPlaceholder)
    arrBars[static_cast<std::size_t>(i)] = placeholderOf(bar->barId());
  else
    arrBars.erase(arrBars.begin() + i);
  normalize();
  if (excludePos < 0 && bar->dockBar_ == this) bar->dockBar_ = nullptr;
  // The place the bar leaves is painted again.
  if (hwnd()) InvalidateRect(hwnd(), nullptr, true);
  return true;
}

void DockBar::dockControlBar(ControlBar* bar, const Rect* screen) {
  if (!bar || !bar->hwnd()) return;
  DockBar* old = bar->dockBar_;
  normalize();
  int at = -1;  // the new occurrence's index
  if (!screen) {
    int ph = findBar(placeholderOf(bar->barId()));
    if (ph >= 0) {
      arrBars[static_cast<std::size_t>(ph)] = bar;
      at = ph;
    } else {
      // A new last row.
      arrBars.push_back(bar);
      arrBars.push_back(nullptr);
      at = static_cast<int>(arrBars.size()) - 2;
    }
    bar->dockPos = {-1, -1};
  } else {
    Rect r = *screen;
    Point tl{r.left, r.top};
    ScreenToClient(hwnd(), &tl);
    Rect local{tl.x, tl.y, tl.x + r.width(), tl.y + r.height()};
    const bool horz = horzDock();
    const int centre = horz ? (local.top + local.bottom) / 2 : (local.left + local.right) / 2;
    const int along = horz ? local.left : local.top;
    // Rows: [first, end) with their band across the dock bar.
    struct Row {
      int first, end, from, to;
      bool band;
    };
    std::vector<Row> rows;
    int first = -1;
    for (int i = 0; i < static_cast<int>(arrBars.size()); ++i) {
      void* p = arrBars[static_cast<std::size_t>(i)];
      if (p && first < 0) first = i;
      if (!p && first >= 0) {
        Row row{first, i, 0, 0, false};
        for (int k = first; k < i; ++k)
          if (ControlBar* b = dockedBar(k); b && b != bar && b->isVisibleBar()) {
            Rect br = rectInParent(b->hwnd());
            int f = horz ? br.top : br.left, t = horz ? br.bottom : br.right;
            if (!row.band) {
              row.from = f;
              row.to = t;
              row.band = true;
            } else {
              row.from = std::min(row.from, f);
              row.to = std::max(row.to, t);
            }
          }
        rows.push_back(row);
        first = -1;
      }
    }
    std::vector<const Row*> banded;
    for (const Row& row : rows)
      if (row.band) banded.push_back(&row);
    const Row* join = nullptr;
    for (const Row* row : banded)
      if (centre >= row->from && centre < row->to) join = row;
    if (join) {
      at = join->end;
      for (int k = join->first; k < join->end; ++k)
        if (ControlBar* b = dockedBar(k); b && b != bar && b->isVisibleBar()) {
          Rect br = rectInParent(b->hwnd());
          if ((horz ? br.left : br.top) > along) {
            at = k;
            break;
          }
        }
      arrBars.insert(arrBars.begin() + at, bar);
    } else if (banded.empty() || centre < banded.front()->from) {
      // A new first row (after the leading null).
      arrBars.insert(arrBars.begin() + 1, nullptr);
      arrBars.insert(arrBars.begin() + 1, bar);
      at = 1;
    } else {
      arrBars.push_back(bar);
      arrBars.push_back(nullptr);
      at = static_cast<int>(arrBars.size()) - 2;
    }
    bar->dockPos = horz ? Point{std::max(0, local.left), 0} : Point{0, std::max(0, local.top)};
  }
  // The bar leaves its old place.
  if (old == this) {
    removeControlBar(bar, at, false);
    at = findBar(bar);
  } else if (old) {
    old->removeControlBar(bar, -1, floating_ && !old->floating_);
  }
  // Its placeholder here is no longer needed.
  for (int i = findBar(placeholderOf(bar->barId())); i >= 0;
       i = findBar(placeholderOf(bar->barId()))) {
    arrBars.erase(arrBars.begin() + i);
    if (i < at) --at;
  }
  normalize();
  if (GetParent(bar->hwnd()) != hwnd()) SetParent(bar->hwnd(), hwnd());
  bar->dockBar_ = this;
  InvalidateRect(hwnd(), nullptr, true);
  if (!floating_) bar->mruDockId = id_;
  // A mini frame left empty goes.
  if (old && old != this && old->floating_ && old->dockedCount() == 0) {
    HWND mini = GetParent(old->hwnd());
    if (IsWindow(mini)) DestroyWindow(mini);
  }
  if (site_) {
    site_->recalcLayout();
    if (floating_)
      if (auto* mf = dynamic_cast<MiniDockFrame*>(FrameWindow::fromHandle(GetParent(hwnd()))))
        mf->recalcLayout();
  }
}

void DockBar::placeControlBar(ControlBar* bar, std::vector<void*> arr, int at) {
  if (!bar || !bar->hwnd() || at < 0 || static_cast<std::size_t>(at) >= arr.size() ||
      arr[static_cast<std::size_t>(at)] != bar)
    return;
  DockBar* old = bar->dockBar_;
  if (arr.front()) {
    arr.insert(arr.begin(), nullptr);
    ++at;
  }
  if (arr.back()) arr.push_back(nullptr);
  arrBars = std::move(arr);
  if (GetParent(bar->hwnd()) != hwnd()) SetParent(bar->hwnd(), hwnd());
  if (old == this) {
    for (int i = findBar(bar, at); i >= 0; i = findBar(bar, at)) {
      arrBars.erase(arrBars.begin() + i);
      if (i < at) --at;
    }
  } else if (old) {
    old->removeControlBar(bar, -1, floating_ && !old->floating_);
  }
  bar->dockBar_ = this;
  for (int i = findBar(placeholderOf(bar->barId())); i >= 0;
       i = findBar(placeholderOf(bar->barId())))
    arrBars.erase(arrBars.begin() + i);
  normalize();
  if (!floating_) bar->mruDockId = id_;
  bar->dockPos = {-1, -1};
  InvalidateRect(hwnd(), nullptr, true);
  if (old && old != this && old->floating_ && old->dockedCount() == 0) {
    HWND mini = GetParent(old->hwnd());
    if (IsWindow(mini)) DestroyWindow(mini);
  }
  if (site_) site_->delayRecalcLayout();
}

Size DockBar::calcFixedLayout(bool, bool) {
  int thick = layoutBars(horzDock() ? 10000 : 10000, false);
  return horzDock() ? Size{10000, thick} : Size{thick, 10000};
}

int DockBar::layoutBars(int length, bool move) {
  const bool horz = horzDock();
  int across = 0;  // the rows so far
  int pos = 0, rowThick = 0;
  bool rowHasBar = false;
  for (std::size_t i = 0; i < arrBars.size(); ++i) {
    ControlBar* b = dockedBar(static_cast<int>(i));
    if (!arrBars[i]) {
      if (rowHasBar) across += rowThick;
      pos = 0;
      rowThick = 0;
      rowHasBar = false;
      continue;
    }
    if (!b || !b->isVisibleBar()) continue;
    Size s = floating_ ? b->layoutSize(true, true) : b->layoutSize(horz, false);
    int extent = horz ? s.cx : s.cy, thick = horz ? s.cy : s.cx;
    int want = horz ? b->dockPos.x : b->dockPos.y;
    int at = std::max(pos, want);
    if (at + extent > length) at = std::max(pos, length - extent);
    if (move) {
      if (horz)
        MoveWindow(b->hwnd(), at, across, s.cx, s.cy, true);
      else
        MoveWindow(b->hwnd(), across, at, s.cx, s.cy, true);
    }
    pos = at + extent;
    rowThick = std::max(rowThick, thick);
    rowHasBar = true;
  }
  if (rowHasBar) across += rowThick;
  return across;
}

void DockBar::drawBar(HDC, const Rect&) {}

LRESULT DockBar::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SIZEPARENT) {
    auto* p = reinterpret_cast<SizeParentParams*>(lParam);
    if (!p || floating_) return 0;
    const bool horz = horzDock();
    int length = horz ? p->rect.width() : p->rect.height();
    int thick = layoutBars(length, false);
    Rect r = p->rect;
    switch (id_) {
      case AFX_IDW_DOCKBAR_TOP:
        r.bottom = std::min(r.bottom, r.top + thick);
        p->rect.top = r.bottom;
        break;
      case AFX_IDW_DOCKBAR_BOTTOM:
        r.top = std::max(r.top, r.bottom - thick);
        p->rect.bottom = r.top;
        break;
      case AFX_IDW_DOCKBAR_LEFT:
        r.right = std::min(r.right, r.left + thick);
        p->rect.left = r.right;
        break;
      default:
        r.left = std::max(r.left, r.right - thick);
        p->rect.right = r.left;
        break;
    }
    MoveWindow(hwnd(), r.left, r.top, r.width(), r.height(), true);
    layoutBars(length, true);
    return 0;
  }
  if (msg == WM_IDLEUPDATECMDUI) {
    for (std::size_t i = 0; i < arrBars.size(); ++i)
      if (ControlBar* b = dockedBar(static_cast<int>(i)))
        SendMessage(b->hwnd(), msg, wParam, lParam);
    return 0;
  }
  return ControlBar::windowProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------------------
// MiniDockFrame

bool MiniDockFrame::createMini(FrameWindow* owner, Point screen, DWORD barStyle) {
  owner_ = owner;
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  if (barStyle & CBRS_SIZE_DYNAMIC) style |= WS_THICKFRAME;
  if (!create("", style, {screen.x, screen.y, screen.x + 120, screen.y + 60}, owner->hwnd(),
              nullptr, WS_EX_TOOLWINDOW))
    return false;
  return dockBar_.createDockBar(owner, AFX_IDW_DOCKBAR_FLOAT, hwnd(), true);
}

void MiniDockFrame::recalcLayout(bool) {
  if (!hwnd() || inLayout_ || !dockBar_.hwnd()) return;
  inLayout_ = true;
  ControlBar* bar = nullptr;
  for (std::size_t i = 0; i < dockBar_.arrBars.size() && !bar; ++i)
    bar = dockBar_.dockedBar(static_cast<int>(i));
  if (bar) {
    Size s = bar->layoutSize(true, true);
    Rect want{0, 0, s.cx, s.cy};
    AdjustWindowRectEx(&want, windowStyle(hwnd()), false, windowExStyle(hwnd()));
    Rect wr;
    GetWindowRect(hwnd(), &wr);
    SetWindowPos(hwnd(), nullptr, 0, 0, want.width(), want.height(),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    MoveWindow(dockBar_.hwnd(), 0, 0, s.cx, s.cy, true);
    MoveWindow(bar->hwnd(), 0, 0, s.cx, s.cy, true);
    std::string title = windowText(bar->hwnd());
    if (windowText(hwnd()) != title) SetWindowText(hwnd(), title);
  }
  inLayout_ = false;
}

LRESULT MiniDockFrame::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  ControlBar* bar = nullptr;
  for (std::size_t i = 0; i < dockBar_.arrBars.size() && !bar; ++i)
    bar = dockBar_.dockedBar(static_cast<int>(i));
  switch (msg) {
    case WM_NCLBUTTONDOWN: {
      int hit = static_cast<int>(wParam);
      Point p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (!bar) break;
      if (hit == HTCLOSE) {
        if (owner_) owner_->showControlBar(bar, false, false);
        return 0;
      }
      if (hit == HTCAPTION && bar->dockContext()) {
        bar->dockContext()->startDrag(p);
        return 0;
      }
      if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT && (bar->barStyle() & CBRS_SIZE_DYNAMIC) &&
          bar->dockContext()) {
        bar->dockContext()->startResize(hit, p);
        return 0;
      }
      break;
    }
    case WM_WINDOWPOSCHANGED: {
      LRESULT res = FrameWindow::windowProc(msg, wParam, lParam);
      if (bar && IsWindowVisible(hwnd())) {
        Rect wr;
        GetWindowRect(hwnd(), &wr);
        bar->mruFloatPos = {wr.left, wr.top};
      }
      return res;
    }
    case WM_SIZE:
      // The layout follows the bar, not the window.
      return defaultProc(msg, wParam, lParam);
    default:
      break;
  }
  return FrameWindow::windowProc(msg, wParam, lParam);
}

void MiniDockFrame::onClose() {
  // The bars are hidden as the frame's delayed layout hides them: without
  // drawing, which tells a bar that its frame closed it.
  for (std::size_t i = 0; i < dockBar_.arrBars.size(); ++i)
    if (ControlBar* b = dockBar_.dockedBar(static_cast<int>(i)); b && owner_) {
      if (b->isVisibleBar())
        SetWindowPos(b->hwnd(), nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOREDRAW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER |
                         SWP_NOACTIVATE);
      owner_->showControlBar(b, false, false);
    }
}

// ---------------------------------------------------------------------------
// DockContext

void DockContext::startDrag(Point screen) {
  mode_ = Mode::Move;
  start_ = screen;
  HWND h = bar_->hwnd();
  if (bar_->isFloating()) h = GetAncestorTopLevel(h);
  startRect_ = screenRect(h);
  offset_ = {screen.x - startRect_.left, screen.y - startRect_.top};
  SetCapture(bar_->hwnd());
}

void DockContext::startResize(int hitTest, Point screen) {
  mode_ = Mode::Resize;
  hit_ = hitTest;
  start_ = screen;
  startRect_ = screenRect(bar_->hwnd());
  SetCapture(bar_->hwnd());
}

DockBar* DockContext::dockBarAt(Point screen) const {
  FrameWindow* site = bar_->dockSite();
  if (!site || GetKeyState(VK_CONTROL) < 0) return nullptr;
  for (UINT id : kFixedDockBars) {
    DockBar* db = site->dockBarOf(id);
    if (!db || !(bar_->dockStyle() & alignOf(id))) continue;
    Rect z = screenRect(db->hwnd());
    switch (id) {
      case AFX_IDW_DOCKBAR_TOP:
        z.bottom += kDockZone;
        break;
      case AFX_IDW_DOCKBAR_BOTTOM:
        z.top -= kDockZone;
        break;
      case AFX_IDW_DOCKBAR_LEFT:
        z.right += kDockZone;
        break;
      default:
        z.left -= kDockZone;
        break;
    }
    if (PtInRect(z, screen)) return db;
  }
  return nullptr;
}

Rect DockContext::dragRect(Point screen) const {
  DockBar* target = dockBarAt(screen);
  Size s = target ? bar_->layoutSize(target->horzDock(), false) : bar_->layoutSize(true, true);
  Point tl{screen.x - offset_.x, screen.y - offset_.y};
  return {tl.x, tl.y, tl.x + s.cx, tl.y + s.cy};
}

void DockContext::move(Point screen) {
  if (mode_ == Mode::Move) {
    // A floating bar's mini frame follows the pointer while it would float.
    if (bar_->isFloating() && !dockBarAt(screen)) {
      HWND mini = GetAncestorTopLevel(bar_->hwnd());
      SetWindowPos(mini, nullptr, screen.x - offset_.x, screen.y - offset_.y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return;
  }
  if (mode_ != Mode::Resize || !bar_->isFloating()) return;
  int dx = screen.x - start_.x, dy = screen.y - start_.y;
  bool left = hit_ == HTLEFT || hit_ == HTTOPLEFT || hit_ == HTBOTTOMLEFT;
  bool right = hit_ == HTRIGHT || hit_ == HTTOPRIGHT || hit_ == HTBOTTOMRIGHT;
  bool top = hit_ == HTTOP || hit_ == HTTOPLEFT || hit_ == HTTOPRIGHT;
  HWND mini = GetAncestorTopLevel(bar_->hwnd());
  rectDragHorz = screenRect(mini);
  // While the edge moves the size is only asked for; the release commits it.
  if (left || right) {
    lastLength_ = std::max(1, startRect_.width() + (right ? dx : -dx));
    lastLengthY_ = false;
    bar_->calcDynamicLayout(lastLength_, LM_HORZ);
  } else {
    lastLength_ = std::max(1, startRect_.height() + (top ? -dy : dy));
    lastLengthY_ = true;
    bar_->calcDynamicLayout(lastLength_, LM_HORZ | LM_LENGTHY);
  }
  fitMiniFrame();
}

void DockContext::fitMiniFrame() {
  HWND mini = GetAncestorTopLevel(bar_->hwnd());
  auto* mf = dynamic_cast<MiniDockFrame*>(FrameWindow::fromHandle(mini));
  if (!mf) return;
  bool left = hit_ == HTLEFT || hit_ == HTTOPLEFT || hit_ == HTBOTTOMLEFT;
  bool top = hit_ == HTTOP || hit_ == HTTOPLEFT || hit_ == HTTOPRIGHT;
  Rect before = screenRect(mini);
  mf->recalcLayout();
  Rect after = screenRect(mini);
  // The edge opposite the dragged one stays.
  int x = left ? before.right - after.width() : before.left;
  int y = top ? before.bottom - after.height() : before.top;
  SetWindowPos(mini, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void DockContext::end(Point screen) {
  Mode was = mode_;
  mode_ = Mode::None;
  if (GetCapture() == bar_->hwnd()) ReleaseCapture();
  if (was == Mode::Resize && lastLength_ > 0 && bar_->isFloating()) {
    bar_->calcDynamicLayout(lastLength_, LM_HORZ | LM_COMMIT | (lastLengthY_ ? LM_LENGTHY : 0));
    fitMiniFrame();
  }
  lastLength_ = -1;
  if (was != Mode::Move) return;
  FrameWindow* site = bar_->dockSite();
  if (!site) return;
  if (DockBar* target = dockBarAt(screen)) {
    Rect r = dragRect(screen);
    site->dockControlBar(bar_, target, &r);
  } else {
    site->floatControlBar(bar_, {screen.x - offset_.x, screen.y - offset_.y});
  }
}

void DockContext::cancel() {
  Mode was = mode_;
  mode_ = Mode::None;
  if (GetCapture() == bar_->hwnd()) ReleaseCapture();
  if (was == Mode::Move && bar_->isFloating()) {
    HWND mini = GetAncestorTopLevel(bar_->hwnd());
    SetWindowPos(mini, nullptr, startRect_.left, startRect_.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// ---------------------------------------------------------------------------
// The frame's docking operations.

void FrameWindow::enableDocking(DWORD align) {
  for (UINT id : kFixedDockBars) {
    if (!(align & alignOf(id)) || dockBarOf(id)) continue;
    auto db = std::make_unique<DockBar>();
    if (db->createDockBar(this, id, hwnd(), false)) dockBars_.push_back(std::move(db));
  }
  dockingEnabled_ |= align & CBRS_ALIGN_ANY;
  recalcLayout();
}

DockBar* FrameWindow::dockBarOf(UINT id) const {
  for (const auto& db : dockBars_)
    if (db->hwnd() && db->barId() == id) return db.get();
  return nullptr;
}

void FrameWindow::dockControlBar(ControlBar* bar, UINT dockBarId, const Rect* rect) {
  if (!bar) return;
  DockBar* db = dockBarId ? dockBarOf(dockBarId) : nullptr;
  if (!dockBarId)
    for (UINT id : kFixedDockBars)
      if ((bar->dockStyle() & alignOf(id)) && (db = dockBarOf(id))) break;
  if (!db) {
    frameLog(LogLevel::Warning, "no dock bar " + std::to_string(dockBarId) + " for bar " +
                                    std::to_string(bar->barId()));
    return;
  }
  dockControlBar(bar, db, rect);
}

void FrameWindow::dockControlBar(ControlBar* bar, DockBar* dockBar, const Rect* rect) {
  if (!bar || !dockBar) return;
  dockBar->dockControlBar(bar, rect);
  recalcLayout();
}

std::vector<MiniDockFrame*> FrameWindow::miniFrames() const {
  std::vector<MiniDockFrame*> out;
  for (const auto& m : miniFrames_)
    if (m->hwnd()) out.push_back(m.get());
  return out;
}

void FrameWindow::floatControlBar(ControlBar* bar, Point screen, DWORD style) {
  if (!bar || !bar->hwnd()) return;
  if (bar->isFloating()) {
    HWND mini = GetAncestorTopLevel(bar->hwnd());
    SetWindowPos(mini, nullptr, screen.x, screen.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    bar->mruFloatPos = screen;
    return;
  }
  miniFrames_.erase(std::remove_if(miniFrames_.begin(), miniFrames_.end(),
                                   [](const auto& m) { return !m->hwnd(); }),
                    miniFrames_.end());
  auto mini = std::make_unique<MiniDockFrame>();
  if (!mini->createMini(this, screen, bar->barStyle())) return;
  MiniDockFrame* mf = mini.get();
  miniFrames_.push_back(std::move(mini));
  bar->mruFloatStyle = style;
  mf->dockBar()->dockControlBar(bar, nullptr);
  mf->recalcLayout();
  bar->mruFloatPos = screen;
  if (bar->isVisibleBar()) ShowWindow(mf->hwnd(), SW_SHOWNOACTIVATE);
  recalcLayout();
}

void FrameWindow::showControlBar(ControlBar* bar, bool show, bool delay) {
  if (!bar || !bar->hwnd()) return;
  ShowWindow(bar->hwnd(), show ? SW_SHOWNOACTIVATE : SW_HIDE);
  if (bar->isFloating()) {
    HWND mini = GetAncestorTopLevel(bar->hwnd());
    ShowWindow(mini, show ? SW_SHOWNOACTIVATE : SW_HIDE);
  }
  if (delay)
    delayRecalcLayout();
  else
    recalcLayout();
}

ControlBar* FrameWindow::getControlBar(UINT id) const {
  for (ControlBar* b : controlBars_)
    if (b->barId() == id && b->hwnd()) return b;
  frameLog(LogLevel::Warning, "the frame has no bar " + std::to_string(id));
  return nullptr;
}

void FrameWindow::getDockState(DockState& state) const {
  state.clear();
  state.screenSize = {GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  auto dockInfo = [](const DockBar* db, bool floating, Point pos) {
    ControlBarInfo info;
    info.nBarID = db->barId();
    info.bDockBar = true;
    info.bFloating = floating;
    info.bHorz = db->horzDock();
    info.bVisible = true;
    info.pointPos = pos;
    info.arrBarID = db->barIds();
    return info;
  };
  for (UINT id : kFixedDockBars)
    if (DockBar* db = dockBarOf(id)) state.bars.push_back(dockInfo(db, false, {-1, -1}));
  for (MiniDockFrame* m : miniFrames()) {
    Rect wr = screenRect(m->hwnd());
    state.bars.push_back(dockInfo(m->dockBar(), true, {wr.left, wr.top}));
  }
  for (ControlBar* b : controlBars_) {
    if (dynamic_cast<DockBar*>(b)) continue;
    ControlBarInfo info;
    info.nBarID = b->barId();
    info.bVisible = b->isVisibleBar();
    info.bFloating = b->isFloating();
    info.bHorz = b->isHorz();
    if (b->dockBar() && !b->isFloating()) {
      Rect r = rectInParent(b->hwnd());
      info.pointPos = {r.left, r.top};
    } else if (b->isFloating()) {
      Rect wr = screenRect(GetAncestorTopLevel(b->hwnd()));
      info.pointPos = {wr.left, wr.top};
    }
    info.nMRUWidth = b->mruWidth;
    info.bDocking = b->dockContext() != nullptr;
    info.uMRUDockID = b->mruDockId;
    info.rectMRUDockPos = b->mruDockPos;
    info.dwMRUFloatStyle = b->mruFloatStyle;
    info.ptMRUFloatPos = b->mruFloatPos;
    state.bars.push_back(info);
  }
}

void FrameWindow::setDockState(const DockState& state) {
  auto barById = [this](UINT id) -> ControlBar* {
    for (ControlBar* b : controlBars_)
      if (b->barId() == id && b->hwnd() && !dynamic_cast<DockBar*>(b)) return b;
    return nullptr;
  };
  // The bars' own fields first.
  for (const ControlBarInfo& info : state.bars) {
    if (info.bDockBar) continue;
    ControlBar* b = barById(info.nBarID);
    if (!b) continue;
    b->mruWidth = info.nMRUWidth;
    b->mruDockId = info.uMRUDockID;
    b->mruDockPos = info.rectMRUDockPos;
    b->mruFloatStyle = info.dwMRUFloatStyle;
    b->mruFloatPos = info.ptMRUFloatPos;
    if (!info.bFloating) b->dockPos = info.pointPos;
  }
  // Every bar leaves its place; the dock bars take the recorded arrays.
  std::vector<HWND> oldMinis;
  for (MiniDockFrame* m : miniFrames()) oldMinis.push_back(m->hwnd());
  for (const ControlBarInfo& info : state.bars) {
    if (!info.bDockBar) continue;
    DockBar* db = nullptr;
    if (info.bFloating) {
      auto mini = std::make_unique<MiniDockFrame>();
      DWORD style = 0;
      for (UINT id : info.arrBarID)
        if (ControlBar* b = id && !(id & kPlaceholderFlag) ? barById(id) : nullptr)
          style |= b->barStyle();
      if (!mini->createMini(this, info.pointPos, style)) continue;
      db = mini->dockBar();
      miniFrames_.push_back(std::move(mini));
    } else {
      db = dockBarOf(info.nBarID);
    }
    if (!db) continue;
    std::vector<void*> arr;
    for (UINT id : info.arrBarID) {
      if (id == 0) {
        arr.push_back(nullptr);
      } else if (id & kPlaceholderFlag) {
        arr.push_back(placeholderOf(id & 0xFFFF));
      } else if (ControlBar* b = barById(id)) {
        if (b->dockBar_ && b->dockBar_ != db) b->dockBar_->removeControlBar(b);
        if (GetParent(b->hwnd()) != db->hwnd()) SetParent(b->hwnd(), db->hwnd());
        b->dockBar_ = db;
        arr.push_back(b);
      }
    }
    db->arrBars = std::move(arr);
    db->normalize();
  }
  // Visibility, then the mini frames.
  for (const ControlBarInfo& info : state.bars)
    if (!info.bDockBar)
      if (ControlBar* b = barById(info.nBarID))
        ShowWindow(b->hwnd(), info.bVisible ? SW_SHOWNOACTIVATE : SW_HIDE);
  for (HWND h : oldMinis)
    if (auto* m = dynamic_cast<MiniDockFrame*>(FrameWindow::fromHandle(h));
        m && m->dockBar()->dockedCount() == 0)
      DestroyWindow(h);
  for (MiniDockFrame* m : miniFrames()) {
    m->recalcLayout();
    ShowWindow(m->hwnd(), m->dockBar()->dockedVisibleCount() ? SW_SHOWNOACTIVATE : SW_HIDE);
  }
  recalcLayout();
}

}  // namespace plat
