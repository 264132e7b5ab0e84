// The "msctls_progress32" class procedure.
#include "platform/ui/wnd/ProgressControl.h"

#include <algorithm>
#include <map>

#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/wnd/WndInternal.h"

namespace plat {

namespace {

struct ProgressState {
  int lower = 0, upper = 100;
  int pos = 0;
  int step = 10;
  ColorRef bar = 0xFFFFFFFF;  // default: the highlight colour
};

std::map<HWND, ProgressState>& states() {
  static std::map<HWND, ProgressState> s;
  return s;
}

int clampPos(const ProgressState& s, long long p) {
  const int lo = std::min(s.lower, s.upper), hi = std::max(s.lower, s.upper);
  return static_cast<int>(std::clamp<long long>(p, lo, hi));
}

// Moves to p; repaints only on a change. Returns the previous position.
int moveTo(HWND h, ProgressState& s, long long p) {
  const int old = s.pos;
  s.pos = clampPos(s, p);
  if (s.pos != old) InvalidateRect(h, nullptr, false);
  return old;
}

void setRange(HWND h, ProgressState& s, int lower, int upper) {
  if (lower == s.lower && upper == s.upper) return;
  s.lower = lower;
  s.upper = upper;
  s.pos = clampPos(s, s.pos);
  InvalidateRect(h, nullptr, false);
}

void paint(HWND h, const ProgressState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  Rect c;
  GetClientRect(h, &c);
  // A sunken well with the bar inside a one-pixel margin.
  dc->fillSolidRect(c, GetSysColor(COLOR_BTNFACE));
  auto shadow = Brush::solid(GetSysColor(COLOR_BTNSHADOW));
  dc->frameRect(c, shadow.get());
  Rect inner{c.left + 2, c.top + 2, c.right - 2, c.bottom - 2};
  if (inner.width() > 0 && inner.height() > 0) {
    const Rect fill =
        progressFillRect(inner, s.lower, s.upper, s.pos, (windowStyle(h) & PBS_VERTICAL) != 0);
    if (!IsRectEmpty(fill))
      dc->fillSolidRect(fill, s.bar == 0xFFFFFFFF ? GetSysColor(COLOR_HIGHLIGHT) : s.bar);
  }
  EndPaint(h, &ps);
}

}  // namespace

Rect progressFillRect(const Rect& c, int lower, int upper, int pos, bool vertical) {
  const long long span = static_cast<long long>(upper) - lower;
  if (span <= 0 || pos <= lower) return {c.left, c.top, c.left, c.top};
  const long long done = std::min<long long>(static_cast<long long>(pos) - lower, span);
  if (vertical) {
    const int h = static_cast<int>(c.height() * done / span);
    return {c.left, c.bottom - h, c.right, c.bottom};
  }
  const int w = static_cast<int>(c.width() * done / span);
  return {c.left, c.top, c.left + w, c.bottom};
}

LRESULT progressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCDESTROY) {
    states().erase(hwnd);
    return DefWindowProc(hwnd, msg, wParam, lParam);
  }
  if (!IsWindow(hwnd)) return 0;
  ProgressState& s = states()[hwnd];
  switch (msg) {
    case PBM_SETRANGE: {
      const LRESULT old = MAKELPARAM(s.lower, s.upper);
      setRange(hwnd, s, static_cast<int>(LOWORD(static_cast<WPARAM>(lParam))),
               static_cast<int>(HIWORD(static_cast<WPARAM>(lParam))));
      return old;
    }
    case PBM_SETRANGE32: {
      const LRESULT old = MAKELPARAM(s.lower, s.upper);
      setRange(hwnd, s, static_cast<int>(static_cast<LPARAM>(wParam)), static_cast<int>(lParam));
      return old;
    }
    case PBM_GETRANGE:
      return wParam ? s.lower : s.upper;
    case PBM_SETPOS:
      return moveTo(hwnd, s, static_cast<int>(wParam));
    case PBM_DELTAPOS:
      return moveTo(hwnd, s, static_cast<long long>(s.pos) + static_cast<int>(wParam));
    case PBM_GETPOS:
      return s.pos;
    case PBM_SETSTEP: {
      const int old = s.step;
      s.step = static_cast<int>(wParam);
      return old;
    }
    case PBM_STEPIT: {
      long long next = static_cast<long long>(s.pos) + s.step;
      if (next > std::max(s.lower, s.upper)) next = s.lower + (next - std::max(s.lower, s.upper));
      if (next < std::min(s.lower, s.upper)) next = s.lower;
      return moveTo(hwnd, s, next);
    }
    case PBM_SETBARCOLOR: {
      const ColorRef old = s.bar;
      s.bar = static_cast<ColorRef>(lParam);
      InvalidateRect(hwnd, nullptr, false);
      return static_cast<LRESULT>(old);
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      paint(hwnd, s);
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace plat
