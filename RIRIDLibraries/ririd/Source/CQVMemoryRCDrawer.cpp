#include "RIRIDLibraries/ririd/Source/CQVMemoryRCDrawer.h"

#include "RIRIDLibraries/ririd/Source/CQV_ControlBase.h"

bool MakeRCMouseEvent(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam,
                      QVRCMouseEvent* out) {
  if (out == nullptr) return false;
  QVRCMouseEvent e;
  switch (msg) {
    case plat::WM_MOUSEMOVE: e.kind = QVRCMouseEvent::kMove; break;
    case plat::WM_LBUTTONDOWN: e.kind = QVRCMouseEvent::kButtonDown; e.button = 1; break;
    case plat::WM_RBUTTONDOWN: e.kind = QVRCMouseEvent::kButtonDown; e.button = 2; break;
    case plat::WM_LBUTTONUP: e.kind = QVRCMouseEvent::kButtonUp; e.button = 1; break;
    case plat::WM_RBUTTONUP: e.kind = QVRCMouseEvent::kButtonUp; e.button = 2; break;
    case plat::WM_LBUTTONDBLCLK: e.kind = QVRCMouseEvent::kDoubleClick; e.button = 1; break;
    case plat::WM_RBUTTONDBLCLK: e.kind = QVRCMouseEvent::kDoubleClick; e.button = 2; break;
    default: return false;
  }
  e.x = plat::GET_X_LPARAM(lParam);
  e.y = plat::GET_Y_LPARAM(lParam);
  e.keyFlags = static_cast<uint32_t>(wParam & 0xFFFF);
  *out = e;
  return true;
}

CQVMemoryRCDrawer::~CQVMemoryRCDrawer() {
  NotifyDestroyed(this);
  RemoveAll();
}

void CQVMemoryRCDrawer::NotifyDestroyed(IQVMemoryRCDrawer* drawer) {
  NotifyDrawerDestroyed(drawer);
}

bool CQVMemoryRCDrawer::IsManaged() { return NotifyIsDrawerManaged(this); }

bool CQVMemoryRCDrawer::controlRect(plat::Rect* r) {
  auto* control = dynamic_cast<CQV_ControlBase*>(this);
  if (control == nullptr) return false;
  const CQVPoint p = control->GetPosition();
  const CQVSize<int> s = control->GetSize();
  *r = {p.x, p.y, p.x + s.cx, p.y + s.cy};
  return true;
}

void CQVMemoryRCDrawer::Invalidate(bool flag) {
  plat::Rect r;
  if (!controlRect(&r)) return;
  invalidating_ = flag;
  if (!flag) return;
  NotifyDrawerInvalidate(this, &r);
  invalidating_ = false;
}

bool CQVMemoryRCDrawer::HitTest(const plat::Point* point) {
  plat::Rect r;
  if (point == nullptr || !controlRect(&r)) return false;
  if (point->x < r.left || point->x >= r.right || point->y < r.top || point->y >= r.bottom)
    return false;
  return rc_.IsPointVisible(point->x - r.left, point->y - r.top);
}

void CQVMemoryRCDrawer::ForwardMouseEvent(QVRCMouseEvent* event) {
  if (event == nullptr) return;
  plat::Rect r;
  if (controlRect(&r)) {
    event->parentX = r.left + event->x;
    event->parentY = r.top + event->y;
  }
  NotifyDrawerMouseEvent(this, event);
}

void CQVMemoryRCDrawer::PaintBackground(plat::HDC dc) {
  plat::Rect r;
  if (controlRect(&r)) NotifyDrawerPaintBackground(this, dc, &r);
}
