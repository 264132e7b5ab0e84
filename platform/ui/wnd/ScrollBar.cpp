// The "ScrollBar" class and the scroll information calls: a bar with an arrow
// at each end, a track and a thumb sized by the page. The bar keeps its
// information and reports the user's requests as WM_HSCROLL or WM_VSCROLL to
// its owner (else its parent) with its own handle; it moves its thumb only
// while it is dragged, the position is the owner's to set.
//
// User-interface thread only.
#include <algorithm>
#include <cstdint>

#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/wnd/WndInternal.h"

namespace plat {

namespace {

WindowRecord* rec(HWND hwnd) { return WindowSystem::get().peek(hwnd); }

// Parts of the bar under the mouse.
enum Part { kNone = 0, kLessArrow = 1, kLessPage = 2, kThumb = 3, kMorePage = 4, kMoreArrow = 5 };

constexpr UINT_PTR kRepeatTimer = 1;
constexpr UINT kFirstRepeatMs = 400, kRepeatMs = 50;
constexpr int kMinThumb = 8;

int highestPos(const SCROLLINFO& s) {
  return std::max(s.nMin, s.nMax - std::max(static_cast<int>(s.nPage) - 1, 0));
}

int clampPos(const SCROLLINFO& s, int pos) { return std::clamp(pos, s.nMin, highestPos(s)); }

// Places along the bar's length (0 at the top or left).
struct Layout {
  bool vertical = false;
  int length = 0, cross = 0, arrow = 0, trackStart = 0, trackEnd = 0;
  bool thumb = false;
  int thumbStart = 0, thumbLength = 0;
};

// The layout of a bar of w x h with the information s, its thumb at pos.
Layout layoutFor(const SCROLLINFO& s, bool vertical, int w, int h, bool disabled, int pos) {
  Layout l;
  l.vertical = vertical;
  l.length = l.vertical ? h : w;
  l.cross = l.vertical ? w : h;
  // Arrows are square; a bar shorter than two squares halves its length.
  l.arrow = std::max(0, std::min(l.cross, l.length / 2));
  l.trackStart = l.arrow;
  l.trackEnd = l.length - l.arrow;
  int track = l.trackEnd - l.trackStart;
  std::int64_t range = std::int64_t{s.nMax} - s.nMin + 1;
  int top = highestPos(s);
  if (track < kMinThumb || range <= 0 || top <= s.nMin || disabled) return l;
  l.thumb = true;
  std::int64_t len = s.nPage ? track * std::int64_t{s.nPage} / range : l.cross;
  l.thumbLength = static_cast<int>(std::clamp<std::int64_t>(len, kMinThumb, track));
  std::int64_t room = track - l.thumbLength;
  l.thumbStart = l.trackStart + static_cast<int>(room * (clampPos(s, pos) - s.nMin) /
                                                 (std::int64_t{top} - s.nMin));
  return l;
}

Layout layoutOf(WindowRecord* r, int pos) {
  return layoutFor(r->scroll[SB_CTL], (r->style & SBS_VERT) != 0, r->client.width(),
                   r->client.height(), (r->style & WS_DISABLED) != 0, pos);
}

int along(const Layout& l, LPARAM lParam) {
  return l.vertical ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam);
}

int partAt(const Layout& l, int a) {
  if (a < 0 || a >= l.length) return kNone;
  if (a < l.trackStart) return kLessArrow;
  if (a >= l.trackEnd) return kMoreArrow;
  if (!l.thumb) return kNone;
  if (a < l.thumbStart) return kLessPage;
  if (a < l.thumbStart + l.thumbLength) return kThumb;
  return kMorePage;
}

// The position a thumb starting at start stands for.
int posFromThumb(const SCROLLINFO& s, const Layout& l, int start) {
  int room = l.trackEnd - l.trackStart - l.thumbLength;
  if (room <= 0) return s.nMin;
  std::int64_t span = std::int64_t{highestPos(s)} - s.nMin;
  std::int64_t off = std::clamp(start - l.trackStart, 0, room);
  return s.nMin + static_cast<int>((off * span + room / 2) / room);
}

void request(HWND hwnd, unsigned code, int pos) {
  WindowRecord* r = rec(hwnd);
  if (!r) return;
  HWND to = r->owner ? r->owner : r->parent;
  if (!to) return;
  UINT msg = (r->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
  SendMessage(to, msg, MAKEWPARAM(static_cast<int>(code), pos), reinterpret_cast<LPARAM>(hwnd));
}

unsigned codeOf(int part) {
  switch (part) {
    case kLessArrow:
      return SB_LINEUP;
    case kMoreArrow:
      return SB_LINEDOWN;
    case kLessPage:
      return SB_PAGEUP;
    default:
      return SB_PAGEDOWN;
  }
}

// Applies the masked fields; the page is kept within the range and the
// position within what the page leaves.
int applyInfo(SCROLLINFO& s, const SCROLLINFO& in) {
  if (in.fMask & SIF_RANGE) {
    s.nMin = in.nMin;
    s.nMax = in.nMax;
  }
  std::int64_t range = std::max<std::int64_t>(0, std::int64_t{s.nMax} - s.nMin + 1);
  if (in.fMask & SIF_PAGE) s.nPage = static_cast<UINT>(std::min<std::int64_t>(in.nPage, range));
  s.nPage = static_cast<UINT>(std::min<std::int64_t>(s.nPage, range));
  if (in.fMask & SIF_POS) s.nPos = in.nPos;
  s.nPos = clampPos(s, s.nPos);
  return s.nPos;
}

void readInfo(const WindowRecord* r, int bar, SCROLLINFO* out) {
  const SCROLLINFO& s = r->scroll[bar];
  if (out->fMask & SIF_RANGE) {
    out->nMin = s.nMin;
    out->nMax = s.nMax;
  }
  if (out->fMask & SIF_PAGE) out->nPage = s.nPage;
  if (out->fMask & SIF_POS) out->nPos = s.nPos;
  if (out->fMask & SIF_TRACKPOS)
    out->nTrackPos = (bar == SB_CTL && r->scrollPart == kThumb) ? r->scrollTrack : s.nPos;
}

Rect spanRect(const Layout& l, int from, int to) {
  return l.vertical ? Rect{0, from, l.cross, to} : Rect{from, 0, to, l.cross};
}

// Draws a bar laid out as l from the DC's origin; pressed is the part held.
void paintBar(DeviceContext* dc, const Layout& l, int pressed, bool disabled) {
  ColorRef glyph = disabled ? GetSysColor(COLOR_BTNSHADOW) : 0;
  dc->fillSolidRect(spanRect(l, l.trackStart, l.trackEnd), RGB(236, 234, 230));
  if (pressed == kLessPage && l.thumb)
    dc->fillSolidRect(spanRect(l, l.trackStart, l.thumbStart), GetSysColor(COLOR_3DDKSHADOW));
  if (pressed == kMorePage && l.thumb)
    dc->fillSolidRect(spanRect(l, l.thumbStart + l.thumbLength, l.trackEnd),
                      GetSysColor(COLOR_3DDKSHADOW));
  if (l.arrow > 0) {
    Rect less = spanRect(l, 0, l.arrow), more = spanRect(l, l.trackEnd, l.length);
    drawRaisedFace(dc, less, pressed == kLessArrow);
    drawRaisedFace(dc, more, pressed == kMoreArrow);
    drawArrowGlyph(dc, less, l.vertical, true, glyph);
    drawArrowGlyph(dc, more, l.vertical, false, glyph);
  }
  if (l.thumb) drawRaisedFace(dc, spanRect(l, l.thumbStart, l.thumbStart + l.thumbLength), false);
}

void paint(HWND hwnd, WindowRecord* r) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  int pos = r->scrollPart == kThumb ? r->scrollTrack : r->scroll[SB_CTL].nPos;
  paintBar(dc, layoutOf(r, pos), r->scrollPart, (r->style & WS_DISABLED) != 0);
  EndPaint(hwnd, &ps);
}

void endPress(HWND hwnd, WindowRecord* r) {
  KillTimer(hwnd, kRepeatTimer);
  r->scrollPart = kNone;
  InvalidateRect(hwnd, nullptr, false);
}

}  // namespace

// A raised face: highlight above and left, shadows below and right.
void drawRaisedFace(DeviceContext* dc, const Rect& c, bool pressed) {
  dc->fillSolidRect(c, GetSysColor(COLOR_BTNFACE));
  if (c.width() < 2 || c.height() < 2) return;
  if (pressed) {
    auto shadow = Brush::solid(GetSysColor(COLOR_BTNSHADOW));
    dc->frameRect(c, shadow.get());
    return;
  }
  dc->fillSolidRect({c.left, c.top, c.right - 1, c.top + 1}, GetSysColor(COLOR_BTNHIGHLIGHT));
  dc->fillSolidRect({c.left, c.top, c.left + 1, c.bottom - 1}, GetSysColor(COLOR_BTNHIGHLIGHT));
  dc->fillSolidRect({c.left, c.bottom - 1, c.right, c.bottom}, GetSysColor(COLOR_3DDKSHADOW));
  dc->fillSolidRect({c.right - 1, c.top, c.right, c.bottom}, GetSysColor(COLOR_3DDKSHADOW));
  if (c.width() > 3 && c.height() > 3) {
    dc->fillSolidRect({c.left + 1, c.bottom - 2, c.right - 1, c.bottom - 1},
                      GetSysColor(COLOR_BTNSHADOW));
    dc->fillSolidRect({c.right - 2, c.top + 1, c.right - 1, c.bottom - 1},
                      GetSysColor(COLOR_BTNSHADOW));
  }
}

// A solid triangle pointing to the bar's start (less) or end, row by row.
void drawArrowGlyph(DeviceContext* dc, const Rect& c, bool vertical, bool less, ColorRef colour) {
  int size = std::max(1, std::min(c.width(), c.height()) / 4);
  int cx = (c.left + c.right) / 2, cy = (c.top + c.bottom) / 2;
  for (int i = 0; i < size; ++i) {
    int half = less ? i : size - 1 - i;
    if (vertical) {
      int y = cy - size / 2 + i;
      dc->fillSolidRect({cx - half - 1, y, cx + half, y + 1}, colour);
    } else {
      int x = cx - size / 2 + i;
      dc->fillSolidRect({x, cy - half - 1, x + 1, cy + half}, colour);
    }
  }
}

LRESULT scrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowRecord* r = rec(hwnd);
  if (!r) return 0;
  SCROLLINFO& s = r->scroll[SB_CTL];
  switch (msg) {
    case SBM_SETSCROLLINFO: {
      const auto* in = reinterpret_cast<const SCROLLINFO*>(lParam);
      if (!in) return s.nPos;
      int pos = applyInfo(s, *in);
      if (wParam) InvalidateRect(hwnd, nullptr, false);
      return pos;
    }
    case SBM_GETSCROLLINFO: {
      auto* out = reinterpret_cast<SCROLLINFO*>(lParam);
      if (!out || !(out->fMask & SIF_ALL)) return 0;
      readInfo(r, SB_CTL, out);
      return 1;
    }
    case SBM_SETPOS: {
      int old = s.nPos;
      s.nPos = clampPos(s, static_cast<int>(wParam));
      if (lParam) InvalidateRect(hwnd, nullptr, false);
      return old;
    }
    case SBM_GETPOS:
      return s.nPos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      int old = s.nPos;
      SCROLLINFO in;
      in.fMask = SIF_RANGE;
      in.nMin = static_cast<int>(wParam);
      in.nMax = static_cast<int>(lParam);
      applyInfo(s, in);
      if (msg == SBM_SETRANGEREDRAW) InvalidateRect(hwnd, nullptr, false);
      return old;
    }
    case SBM_GETRANGE:
      if (auto* lo = reinterpret_cast<int*>(wParam)) *lo = s.nMin;
      if (auto* hi = reinterpret_cast<int*>(lParam)) *hi = s.nMax;
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      Layout l = layoutOf(r, s.nPos);
      int a = along(l, lParam);
      int part = partAt(l, a);
      if (part == kNone) return 0;
      SetCapture(hwnd);
      if (!(r = rec(hwnd))) return 0;
      r->scrollPart = part;
      r->scrollMouse = a;
      InvalidateRect(hwnd, nullptr, false);
      if (part == kThumb) {
        r->scrollGrab = a - l.thumbStart;
        r->scrollTrack = s.nPos;
        return 0;
      }
      request(hwnd, codeOf(part), 0);
      if (rec(hwnd)) SetTimer(hwnd, kRepeatTimer, kFirstRepeatMs);
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (r->scrollPart == kNone) return 0;
      Layout l = layoutOf(r, s.nPos);
      r->scrollMouse = along(l, lParam);
      if (r->scrollPart != kThumb || !l.thumb) return 0;
      int pos = posFromThumb(s, l, r->scrollMouse - r->scrollGrab);
      if (pos == r->scrollTrack) return 0;
      r->scrollTrack = pos;
      InvalidateRect(hwnd, nullptr, false);
      request(hwnd, SB_THUMBTRACK, pos);
      return 0;
    }
    case WM_TIMER: {
      if (wParam != kRepeatTimer) return DefWindowProc(hwnd, msg, wParam, lParam);
      int part = r->scrollPart;
      if (part == kNone || part == kThumb) {
        KillTimer(hwnd, kRepeatTimer);
        return 0;
      }
      SetTimer(hwnd, kRepeatTimer, kRepeatMs);
      // A page press repeats only while the mouse stays beside the thumb on
      // the side it pressed, so the thumb stops under the mouse.
      if (partAt(layoutOf(r, s.nPos), r->scrollMouse) == part) request(hwnd, codeOf(part), 0);
      return 0;
    }
    case WM_LBUTTONUP: {
      int part = r->scrollPart;
      if (part == kNone) return 0;
      int track = r->scrollTrack;
      endPress(hwnd, r);
      if (WindowSystem::get().capture == hwnd) ReleaseCapture();
      if (part == kThumb) request(hwnd, SB_THUMBPOSITION, track);
      request(hwnd, SB_ENDSCROLL, 0);
      return 0;
    }
    case WM_CAPTURECHANGED:
      if (r->scrollPart != kNone) endPress(hwnd, r);
      return 0;
    case WM_ENABLE: {
      LRESULT res = DefWindowProc(hwnd, msg, wParam, lParam);
      InvalidateRect(hwnd, nullptr, false);
      return res;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      paint(hwnd, r);
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

// ---------------------------------------------------------------------------
// The non-client bars of WS_HSCROLL / WS_VSCROLL windows: the same bar in the
// strips beside and below the client area, with the window's own SB_HORZ /
// SB_VERT information. A press in a strip (WM_NCLBUTTONDOWN with HTHSCROLL
// or HTVSCROLL) takes the capture and sends WM_HSCROLL / WM_VSCROLL with the
// same codes as the "ScrollBar" class to the window itself (lParam 0); the
// mouse moves, the button going up and the repeat timer reach
// DefWindowProc while the bar is held.

namespace {

constexpr UINT_PTR kNcRepeatTimer = 0xFFFFFFF1u;

Layout ncLayout(const WindowRecord* r, int bar, int pos) {
  Rect b = ncScrollBarRect(r, bar);
  return layoutFor(r->scroll[bar], bar == SB_VERT, b.width(), b.height(),
                   (r->style & WS_DISABLED) != 0 || r->ncDisabled[bar], pos);
}

int ncPos(const WindowRecord* r, int bar) {
  return (r->ncBar == bar && r->ncPart == kThumb) ? r->ncTrack : r->scroll[bar].nPos;
}

// The mouse along the held bar, from a point in window coordinates.
int ncAlong(const WindowRecord* r, int bar, Point window) {
  Rect b = ncScrollBarRect(r, bar);
  return bar == SB_VERT ? window.y - b.top : window.x - b.left;
}

void ncRequest(HWND hwnd, int bar, unsigned code, int pos) {
  SendMessage(hwnd, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL,
              MAKEWPARAM(static_cast<int>(code), pos), 0);
}

void ncRedraw(HWND hwnd) { RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE); }

void ncEnd(HWND hwnd, WindowRecord* r) {
  KillTimer(hwnd, kNcRepeatTimer);
  r->ncBar = -1;
  r->ncPart = kNone;
  ncRedraw(hwnd);
}

}  // namespace

int scrollRequestTarget(WPARAM wParam, int at, int line, int page, int last) {
  int next = at;
  switch (LOWORD(wParam)) {
    case SB_LINEUP:
      next -= line;
      break;
    case SB_LINEDOWN:
      next += line;
      break;
    case SB_PAGEUP:
      next -= page;
      break;
    case SB_PAGEDOWN:
      next += page;
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      next = static_cast<std::int16_t>(HIWORD(wParam));
      break;
    case SB_TOP:
      next = 0;
      break;
    case SB_BOTTOM:
      next = last;
      break;
    default:
      return -1;
  }
  return std::clamp(next, 0, std::max(0, last));
}

Rect ncScrollBarRect(const WindowRecord* r, int bar) {
  const Rect& c = r->client;
  if (bar == SB_VERT && (r->style & WS_VSCROLL))
    return {c.right, c.top, c.right + GetSystemMetrics(SM_CXVSCROLL), c.bottom};
  if (bar == SB_HORZ && (r->style & WS_HSCROLL))
    return {c.left, c.bottom, c.right, c.bottom + GetSystemMetrics(SM_CYHSCROLL)};
  return {};
}

Rect clientWithScrollBars(const WindowRecord* r) {
  Rect c = r->client;
  if (r->style & WS_VSCROLL) c.right += GetSystemMetrics(SM_CXVSCROLL);
  if (r->style & WS_HSCROLL) c.bottom += GetSystemMetrics(SM_CYHSCROLL);
  return c;
}

void paintNcScrollBars(WindowRecord* r, DeviceContext* dc) {
  for (int bar : {SB_HORZ, SB_VERT}) {
    Rect b = ncScrollBarRect(r, bar);
    if (b.width() <= 0 || b.height() <= 0) continue;
    Point old = dc->setViewportOrg({b.left, b.top});
    paintBar(dc, ncLayout(r, bar, ncPos(r, bar)), r->ncBar == bar ? r->ncPart : kNone,
             (r->style & WS_DISABLED) != 0 || r->ncDisabled[bar]);
    dc->setViewportOrg(old);
  }
  if ((r->style & WS_VSCROLL) && (r->style & WS_HSCROLL)) {
    const Rect& c = r->client;
    dc->fillSolidRect({c.right, c.bottom, c.right + GetSystemMetrics(SM_CXVSCROLL),
                       c.bottom + GetSystemMetrics(SM_CYHSCROLL)},
                      GetSysColor(COLOR_BTNFACE));
  }
}

int ncScrollHitTest(const WindowRecord* r, Point window) {
  if (PtInRect(ncScrollBarRect(r, SB_VERT), window)) return HTVSCROLL;
  if (PtInRect(ncScrollBarRect(r, SB_HORZ), window)) return HTHSCROLL;
  return HTNOWHERE;
}

bool ncScrollMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  WindowRecord* r = WindowSystem::get().peek(hwnd);
  if (!r) return false;
  *result = 0;
  if ((msg == WM_NCLBUTTONDOWN || msg == WM_NCLBUTTONDBLCLK) &&
      (wParam == static_cast<WPARAM>(HTVSCROLL) || wParam == static_cast<WPARAM>(HTHSCROLL))) {
    const int bar = wParam == static_cast<WPARAM>(HTVSCROLL) ? SB_VERT : SB_HORZ;
    if (r->ncDisabled[bar]) return true;  // a disabled bar takes no clicks
    Point origin = windowOriginOnScreen(r);
    Point p{GET_X_LPARAM(lParam) - origin.x, GET_Y_LPARAM(lParam) - origin.y};
    const int a = ncAlong(r, bar, p);
    Layout l = ncLayout(r, bar, r->scroll[bar].nPos);
    const int part = partAt(l, a);
    if (part == kNone) return true;
    SetCapture(hwnd);
    if (!(r = WindowSystem::get().peek(hwnd))) return true;
    r->ncBar = bar;
    r->ncPart = part;
    r->ncMouse = a;
    ncRedraw(hwnd);
    if (part == kThumb) {
      r->ncGrab = a - l.thumbStart;
      r->ncTrack = r->scroll[bar].nPos;
      return true;
    }
    ncRequest(hwnd, bar, codeOf(part), 0);
    if (WindowSystem::get().peek(hwnd)) SetTimer(hwnd, kNcRepeatTimer, kFirstRepeatMs);
    return true;
  }
  if (r->ncBar < 0) return false;
  const int bar = r->ncBar;
  switch (msg) {
    case WM_MOUSEMOVE: {
      Point p{GET_X_LPARAM(lParam) + r->client.left, GET_Y_LPARAM(lParam) + r->client.top};
      r->ncMouse = ncAlong(r, bar, p);
      if (r->ncPart != kThumb) return true;
      Layout l = ncLayout(r, bar, r->scroll[bar].nPos);
      if (!l.thumb) return true;
      const int pos = posFromThumb(r->scroll[bar], l, r->ncMouse - r->ncGrab);
      if (pos == r->ncTrack) return true;
      r->ncTrack = pos;
      ncRedraw(hwnd);
      ncRequest(hwnd, bar, SB_THUMBTRACK, pos);
      return true;
    }
    case WM_TIMER: {
      if (wParam != kNcRepeatTimer) return false;
      const int part = r->ncPart;
      if (part == kNone || part == kThumb) {
        KillTimer(hwnd, kNcRepeatTimer);
        return true;
      }
      SetTimer(hwnd, kNcRepeatTimer, kRepeatMs);
      if (partAt(ncLayout(r, bar, r->scroll[bar].nPos), r->ncMouse) == part)
        ncRequest(hwnd, bar, codeOf(part), 0);
      return true;
    }
    case WM_LBUTTONUP: {
      const int part = r->ncPart;
      const int track = r->ncTrack;
      ncEnd(hwnd, r);
      if (WindowSystem::get().capture == hwnd) ReleaseCapture();
      if (part == kThumb) ncRequest(hwnd, bar, SB_THUMBPOSITION, track);
      if (WindowSystem::get().peek(hwnd)) ncRequest(hwnd, bar, SB_ENDSCROLL, 0);
      return true;
    }
    case WM_CAPTURECHANGED:
      ncEnd(hwnd, r);
      return true;
    default:
      return false;
  }
}

bool ShowScrollBar(HWND hwnd, int bar, bool show) {
  WindowRecord* r = WindowSystem::get().peek(hwnd);
  if (!r) return false;
  if (bar == SB_CTL) {
    ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE);
    return true;
  }
  DWORD bits = bar == SB_HORZ   ? WS_HSCROLL
               : bar == SB_VERT ? WS_VSCROLL
               : bar == SB_BOTH ? WS_HSCROLL | WS_VSCROLL
                                : 0;
  if (!bits) return false;
  if (show ? (r->style & bits) == bits : (r->style & bits) == 0) return true;
  return ModifyStyle(hwnd, show ? 0 : bits, show ? bits : 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* si, bool redraw) {
  if (bar == SB_CTL)
    return static_cast<int>(
        SendMessage(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(si)));
  WindowRecord* r = rec(hwnd);
  if (!r || !si || (bar != SB_HORZ && bar != SB_VERT)) return 0;
  int pos = applyInfo(r->scroll[bar], *si);
  // A new range or page shows the bar while it has something to scroll and
  // hides it otherwise; SIF_DISABLENOSCROLL keeps it, disabled.
  if (si->fMask & (SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL)) {
    const SCROLLINFO& s = r->scroll[bar];
    const bool scrolls =
        std::int64_t{s.nMin} < std::int64_t{s.nMax} - std::max<std::int64_t>(std::int64_t{s.nPage} - 1, 0);
    const bool keep = scrolls || (si->fMask & SIF_DISABLENOSCROLL);
    r->ncDisabled[bar] = !scrolls;
    ShowScrollBar(hwnd, bar, keep);
    if (!(r = rec(hwnd))) return pos;
  }
  if (redraw) RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
  return pos;
}

bool GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* si) {
  if (bar == SB_CTL)
    return SendMessage(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(si)) != 0;
  WindowRecord* r = rec(hwnd);
  if (!r || !si || (bar != SB_HORZ && bar != SB_VERT) || !(si->fMask & SIF_ALL)) return false;
  readInfo(r, bar, si);
  return true;
}

int SetScrollPos(HWND hwnd, int bar, int pos, bool redraw) {
  SCROLLINFO si;
  si.fMask = SIF_POS;
  if (!GetScrollInfo(hwnd, bar, &si)) return 0;
  int old = si.nPos;
  si.nPos = pos;
  SetScrollInfo(hwnd, bar, &si, redraw);
  return old;
}

int GetScrollPos(HWND hwnd, int bar) {
  SCROLLINFO si;
  si.fMask = SIF_POS;
  return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

bool SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, bool redraw) {
  SCROLLINFO si;
  si.fMask = SIF_RANGE;
  si.nMin = minPos;
  si.nMax = maxPos;
  if (!IsWindow(hwnd)) return false;
  SetScrollInfo(hwnd, bar, &si, redraw);
  return true;
}

}  // namespace plat
