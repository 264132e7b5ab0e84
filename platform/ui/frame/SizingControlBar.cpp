#include "platform/ui/frame/SizingControlBar.h"

#include <algorithm>

#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Gdi.h"

namespace plat {

namespace {

Size atLeast(Size s, Size min) { return {std::max(s.cx, min.cx), std::max(s.cy, min.cy)}; }

}  // namespace

SizingControlBar::SizingControlBar() = default;

bool SizingControlBar::create(const std::string& title, FrameWindow* frame, UINT id, DWORD style) {
  const DWORD barBits = style & CBRS_ALL;
  const DWORD windowBits = (style & ~CBRS_ALL) | WS_CHILD;
  if (!createBar(frame, id, barBits, windowBits)) return false;
  SetWindowText(hwnd(), title);
  // The non-client area follows the bar style now that it is known.
  SetWindowPos(hwnd(), nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return true;
}

UINT SizingControlBar::currentDockBarId() const {
  DockBar* db = dockBar();
  return db ? db->barId() : 0;
}

bool SizingControlBar::isHorzDocked() const {
  const UINT id = currentDockBarId();
  return id == static_cast<UINT>(AFX_IDW_DOCKBAR_TOP) ||
         id == static_cast<UINT>(AFX_IDW_DOCKBAR_BOTTOM);
}

bool SizingControlBar::isVertDocked() const {
  const UINT id = currentDockBarId();
  return id == static_cast<UINT>(AFX_IDW_DOCKBAR_LEFT) ||
         id == static_cast<UINT>(AFX_IDW_DOCKBAR_RIGHT);
}

HWND SizingControlBar::childWindow() const {
  if (!hwnd()) return nullptr;
  std::vector<HWND> kids = childWindows(hwnd());
  // childWindows lists the top of the z-order first; the first child made
  // lies at the bottom.
  return kids.empty() ? nullptr : kids.back();
}

Rect SizingControlBar::closeButtonRect() const {
  if (!hasGripper() || isFloating() || closeButtonOrigin.x < 0 || closeButtonOrigin.y < 0)
    return {};
  return {closeButtonOrigin.x, closeButtonOrigin.y, closeButtonOrigin.x + kCloseButtonSize,
          closeButtonOrigin.y + kCloseButtonSize};
}

Size SizingControlBar::calcFixedLayout(bool, bool horz) {
  return horz ? atLeast(szHorz, szMinHorz) : atLeast(szVert, szMinVert);
}

Size SizingControlBar::calcDynamicLayout(int length, DWORD mode) {
  if (mode & (LM_HORZDOCK | LM_VERTDOCK)) {
    if (length == -1) parentSizing = true;
    return ControlBar::calcDynamicLayout(length, mode);
  }
  if (mode & (LM_MRUWIDTH | LM_COMMIT)) return atLeast(szFloat, szMinFloat);
  if (mode & LM_LENGTHY)
    szFloat.cy = length;
  else
    szFloat.cx = length;
  szFloat = atLeast(szFloat, szMinFloat);
  return szFloat;
}

void SizingControlBar::calcClientArea(Rect& rc, UINT dockBarId) {
  // The kit's own geometry: the sizing edges and the gripper strip.
  if (dockBarId != static_cast<UINT>(AFX_IDW_DOCKBAR_FLOAT)) {
    if (scbStyle & SCBS_SHOWEDGES) {
      if (scbStyle & SCBS_EDGELEFT) rc.left += cxEdge;
      if (scbStyle & SCBS_EDGERIGHT) rc.right -= cxEdge;
      if (scbStyle & SCBS_EDGETOP) rc.top += cxEdge;
      if (scbStyle & SCBS_EDGEBOTTOM) rc.bottom -= cxEdge;
    }
    Rect wr;
    GetWindowRect(hwnd(), &wr);
    const bool horz = dockBarId == static_cast<UINT>(AFX_IDW_DOCKBAR_TOP) ||
                      dockBarId == static_cast<UINT>(AFX_IDW_DOCKBAR_BOTTOM);
    if (hasGripper()) {
      if (horz) {
        rc.left += cyGripper;
        closeButtonOrigin = {rc.left - 13, rc.top};
      } else {
        rc.top += cyGripper;
        closeButtonOrigin = {rc.right - 12, rc.top - 13};
      }
    }
  }
  rc.right = std::max(rc.right, rc.left);
  rc.bottom = std::max(rc.bottom, rc.top);
}

int SizingControlBar::sizingHitTest(Point screen) const {
  Rect wr;
  GetWindowRect(hwnd(), &wr);
  if (!PtInRect(wr, screen)) return HTNOWHERE;
  const Point p{screen.x - wr.left, screen.y - wr.top};
  Rect close = closeButtonRect();
  if (!IsRectEmpty(close) && PtInRect(close, p)) return HTCLOSE;
  if (!isFloating()) {
    const int band = cxEdge + 3;
    if ((scbStyle & SCBS_EDGELEFT) && p.x < band) return HTLEFT;
    if ((scbStyle & SCBS_EDGERIGHT) && p.x >= wr.width() - band) return HTRIGHT;
    if ((scbStyle & SCBS_EDGETOP) && p.y < band) return HTTOP;
    if ((scbStyle & SCBS_EDGEBOTTOM) && p.y >= wr.height() - band) return HTBOTTOM;
  }
  // The gripper and the borders drag the bar like its client area.
  return HTCLIENT;
}

void SizingControlBar::beginEdgeTracking(int hitTest, Point screen) {
  tracking_ = true;
  trackHit_ = hitTest;
  trackStart_ = screen;
  trackStartSize_ = isVertDocked() ? szVert : szHorz;
  SetCapture(hwnd());
}

void SizingControlBar::endEdgeTracking(bool accept) {
  if (!tracking_) return;
  tracking_ = false;
  if (!accept) {
    (isVertDocked() ? szVert : szHorz) = trackStartSize_;
    if (dockSite()) dockSite()->recalcLayout();
  }
  if (GetCapture() == hwnd()) ReleaseCapture();
}

void SizingControlBar::trackTo(Point screen) {
  const int dx = screen.x - trackStart_.x, dy = screen.y - trackStart_.y;
  const bool vert = isVertDocked();
  Size s = trackStartSize_;
  switch (trackHit_) {
    case HTLEFT:
      s.cx -= dx;
      break;
    case HTRIGHT:
      s.cx += dx;
      break;
    case HTTOP:
      s.cy -= dy;
      break;
    case HTBOTTOM:
      s.cy += dy;
      break;
    default:
      return;
  }
  Size& target = vert ? szVert : szHorz;
  target = atLeast(s, vert ? szMinVert : szMinHorz);
  if (dockSite()) dockSite()->recalcLayout();
}

void SizingControlBar::sizeChild() {
  if (!(scbStyle & SCBS_SIZECHILD)) return;
  HWND child = childWindow();
  if (!child) return;
  Rect c;
  GetClientRect(hwnd(), &c);
  MoveWindow(child, 0, 0, c.width(), c.height(), true);
}

void SizingControlBar::drawNonClient(HDC dc) {
  Rect wr;
  GetWindowRect(hwnd(), &wr);
  const Rect all{0, 0, wr.width(), wr.height()};
  Rect client;
  clientAreaInWindow(hwnd(), &client);
  const ColorRef face = GetSysColor(COLOR_BTNFACE), light = GetSysColor(COLOR_BTNHIGHLIGHT),
                 dark = GetSysColor(COLOR_BTNSHADOW), text = GetSysColor(COLOR_WINDOWTEXT);
  HBRUSH back = windowBackgroundBrush(hwnd());
  // The ring around the client area.
  auto fill = [&](const Rect& r) {
    if (IsRectEmpty(r)) return;
    if (back)
      dc->fillRect(r, back);
    else
      dc->fillSolidRect(r, face);
  };
  fill({all.left, all.top, all.right, client.top});
  fill({all.left, client.bottom, all.right, all.bottom});
  fill({all.left, client.top, client.left, client.bottom});
  fill({client.right, client.top, all.right, client.bottom});
  if ((scbStyle & SCBS_SHOWEDGES) && !isFloating()) {
    // A raised ridge along each sizing edge.
    if (scbStyle & SCBS_EDGETOP) {
      dc->fillSolidRect({0, 0, all.right, 1}, light);
      dc->fillSolidRect({0, cxEdge - 1, all.right, cxEdge}, dark);
    }
    if (scbStyle & SCBS_EDGEBOTTOM) {
      dc->fillSolidRect({0, all.bottom - cxEdge, all.right, all.bottom - cxEdge + 1}, light);
      dc->fillSolidRect({0, all.bottom - 1, all.right, all.bottom}, dark);
    }
    if (scbStyle & SCBS_EDGELEFT) {
      dc->fillSolidRect({0, 0, 1, all.bottom}, light);
      dc->fillSolidRect({cxEdge - 1, 0, cxEdge, all.bottom}, dark);
    }
    if (scbStyle & SCBS_EDGERIGHT) {
      dc->fillSolidRect({all.right - cxEdge, 0, all.right - cxEdge + 1, all.bottom}, light);
      dc->fillSolidRect({all.right - 1, 0, all.right, all.bottom}, dark);
    }
  }
  if (!hasGripper() || isFloating()) return;
  Rect close = closeButtonRect();
  if (isHorzDocked()) {
    // Two ridges down the strip left of the client area, below the button.
    const int x = client.left - cyGripper + 2;
    const int top = IsRectEmpty(close) ? client.top : close.bottom + 3;
    for (int k = 0; k < 2; ++k) {
      dc->fillSolidRect({x + 3 * k, top, x + 3 * k + 1, client.bottom - 2}, light);
      dc->fillSolidRect({x + 3 * k + 1, top, x + 3 * k + 2, client.bottom - 2}, dark);
    }
  } else {
    const int y = client.top - cyGripper + 2;
    const int right = IsRectEmpty(close) ? client.right : close.left - 3;
    for (int k = 0; k < 2; ++k) {
      dc->fillSolidRect({client.left + 2, y + 3 * k, right, y + 3 * k + 1}, light);
      dc->fillSolidRect({client.left + 2, y + 3 * k + 1, right, y + 3 * k + 2}, dark);
    }
  }
  if (!IsRectEmpty(close)) {
    // A small framed cross.
    dc->fillSolidRect(close, face);
    const ColorRef tl = closePressed_ ? dark : light, br = closePressed_ ? light : dark;
    dc->fillSolidRect({close.left, close.top, close.right, close.top + 1}, tl);
    dc->fillSolidRect({close.left, close.top, close.left + 1, close.bottom}, tl);
    dc->fillSolidRect({close.left, close.bottom - 1, close.right, close.bottom}, br);
    dc->fillSolidRect({close.right - 1, close.top, close.right, close.bottom}, br);
    for (int i = 3; i < kCloseButtonSize - 3; ++i) {
      SetPixel(dc, close.left + i, close.top + i, text);
      SetPixel(dc, close.left + i + 1, close.top + i, text);
      SetPixel(dc, close.right - 1 - i, close.top + i, text);
      SetPixel(dc, close.right - 2 - i, close.top + i, text);
    }
  }
}

LRESULT SizingControlBar::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCALCSIZE: {
      Rect* rc = reinterpret_cast<Rect*>(lParam);
      if (rc) calcClientArea(*rc, isFloating() ? AFX_IDW_DOCKBAR_FLOAT : currentDockBarId());
      return 0;
    }
    case WM_NCHITTEST:
      return sizingHitTest({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCPAINT: {
      HDC dc = GetWindowDC(hwnd());
      if (dc) {
        drawNonClient(dc);
        ReleaseDC(hwnd(), dc);
      }
      return 0;
    }
    case WM_NCLBUTTONDOWN: {
      const int hit = static_cast<int>(wParam);
      if (hit == HTCLOSE) {
        closePressed_ = true;
        SendMessage(hwnd(), WM_NCPAINT, 1, 0);
        return 0;
      }
      if (!tracking_ && !isFloating() && hit >= HTLEFT && hit <= HTBOTTOMRIGHT)
        beginEdgeTracking(hit, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    }
    case WM_NCLBUTTONUP:
      if (static_cast<int>(wParam) == HTCLOSE) {
        closePressed_ = false;
        if (dockSite()) dockSite()->showControlBar(this, false, false);
      } else if (closePressed_) {
        closePressed_ = false;
        SendMessage(hwnd(), WM_NCPAINT, 1, 0);
      }
      return 0;
    case WM_MOUSEMOVE:
      if (tracking_) {
        Point p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(hwnd(), &p);
        trackTo(p);
        return 0;
      }
      break;
    case WM_LBUTTONUP:
      if (tracking_) {
        endEdgeTracking(true);
        return 0;
      }
      break;
    case WM_KEYDOWN:
      if (tracking_ && wParam == VK_ESCAPE) {
        endEdgeTracking(false);
        return 0;
      }
      break;
    case WM_CAPTURECHANGED:
      if (tracking_ && reinterpret_cast<HWND>(lParam) != hwnd()) endEdgeTracking(true);
      break;
    case WM_SIZE:
      sizeChild();
      return 0;
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      if (!dc) return 1;
      Rect c;
      GetClientRect(hwnd(), &c);
      if (HBRUSH b = windowBackgroundBrush(hwnd()))
        dc->fillRect(c, b);
      else
        dc->fillSolidRect(c, GetSysColor(COLOR_BTNFACE));
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd(), &ps);
      EndPaint(hwnd(), &ps);
      return 0;
    }
    default:
      break;
  }
  return ControlBar::windowProc(msg, wParam, lParam);
}

}  // namespace plat
