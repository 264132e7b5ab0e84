// The "msctls_updown32" class procedure: range, position and buddy, the
// steps of a held half with their auto-repeat, the buddy's arrow keys and
// the default drawing of the two halves.
//
// User-interface thread only.
#include "platform/ui/wnd/UpDown.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/wnd/WndInternal.h"

namespace plat {

namespace {

class BuddyKeys;

// Halves: 1 the up half (the right one with UDS_HORZ), 2 the down half.
constexpr int kUp = 1, kDown = 2;

struct UpDownState {
  HWND buddy = nullptr;
  int lower = 100, upper = 0;  // the documented default range runs downwards
  int pos = 0;
  int pressed = 0;    // the half held, 0 none
  bool over = false;  // the mouse is over the held half
  std::unique_ptr<BuddyKeys> keys;
};

std::map<HWND, UpDownState>& states() {
  static std::map<HWND, UpDownState> s;
  return s;
}

UpDownState* stateOf(HWND h) {
  auto it = states().find(h);
  return it == states().end() ? nullptr : &it->second;
}

bool horizontal(HWND h) { return (windowStyle(h) & UDS_HORZ) != 0; }

void step(HWND h, int half);

// Stacked on the buddy while the up-down has UDS_ARROWKEYS: Up and Down (Left
// and Right with UDS_HORZ) step the up-down.
class BuddyKeys : public WindowBehavior {
 public:
  explicit BuddyKeys(HWND upDown) : upDown_(upDown) {}
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_GETDLGCODE) return defaultProc(msg, wParam, lParam) | DLGC_WANTARROWS;
    if (msg == WM_KEYDOWN && IsWindow(upDown_)) {
      const bool horz = horizontal(upDown_);
      const unsigned up = horz ? VK_RIGHT : VK_UP, down = horz ? VK_LEFT : VK_DOWN;
      if (wParam == up || wParam == down) {
        step(upDown_, wParam == up ? kUp : kDown);
        return 0;
      }
    }
    return defaultProc(msg, wParam, lParam);
  }

 private:
  HWND upDown_;
};

int lowEnd(const UpDownState& s) { return std::min(s.lower, s.upper); }
int highEnd(const UpDownState& s) { return std::max(s.lower, s.upper); }
int clampPos(const UpDownState& s, int p) { return std::clamp(p, lowEnd(s), highEnd(s)); }

std::string formatPos(HWND h, int pos) {
  std::string digits = std::to_string(std::abs(static_cast<long long>(pos)));
  if (!(windowStyle(h) & UDS_NOTHOUSANDS))
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, ",");
  return (pos < 0 ? "-" : "") + digits;
}

// The buddy's number (thousands separators skipped); false when its text is
// not one.
bool parseBuddy(HWND buddy, int* out) {
  std::string t;
  for (char c : windowText(buddy))
    if (c != ',' && c != ' ') t += c;
  if (t.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(t.c_str(), &end, 10);
  if (!end || *end) return false;
  *out = static_cast<int>(std::clamp<long>(v, -2147483647L, 2147483647L));
  return true;
}

void showInBuddy(HWND h, const UpDownState& s) {
  if ((windowStyle(h) & UDS_SETBUDDYINT) && IsWindow(s.buddy))
    SetWindowText(s.buddy, formatPos(h, s.pos));
}

void readBuddy(HWND h, UpDownState& s) {
  int v = 0;
  if ((windowStyle(h) & UDS_SETBUDDYINT) && IsWindow(s.buddy) && parseBuddy(s.buddy, &v))
    s.pos = clampPos(s, v);
}

void step(HWND h, int half) {
  UpDownState* s = stateOf(h);
  if (!s || !IsWindowEnabled(h)) return;
  readBuddy(h, *s);
  int delta = half == kUp ? 1 : -1;
  if (s->lower > s->upper) delta = -delta;  // up runs towards the upper end
  NMUPDOWN nm;
  nm.hdr.hwndFrom = h;
  nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(h));
  nm.hdr.code = UDN_DELTAPOS;
  nm.iPos = s->pos;
  nm.iDelta = delta;
  HWND parent = GetParent(h);
  if (parent && SendMessage(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm)))
    return;
  if (!(s = stateOf(h))) return;
  long long next = static_cast<long long>(s->pos) + nm.iDelta;
  if (next > highEnd(*s) || next < lowEnd(*s)) {
    if (windowStyle(h) & UDS_WRAP)
      next = next > highEnd(*s) ? lowEnd(*s) : highEnd(*s);
    else
      next = std::clamp<long long>(next, lowEnd(*s), highEnd(*s));
  }
  if (next == s->pos) return;
  s->pos = static_cast<int>(next);
  showInBuddy(h, *s);
  if (parent)
    SendMessage(parent, horizontal(h) ? WM_HSCROLL : WM_VSCROLL,
                MAKEWPARAM(static_cast<int>(SB_THUMBPOSITION), s->pos),
                reinterpret_cast<LPARAM>(h));
}

int hit(HWND h, Point p) {
  Rect c;
  GetClientRect(h, &c);
  const bool horz = horizontal(h);
  if (PtInRect(upDownFirstHalf(c, horz), p)) return horz ? kDown : kUp;
  if (PtInRect(upDownSecondHalf(c, horz), p)) return horz ? kUp : kDown;
  return 0;
}

Rect rectInParent(HWND h) {
  Rect r;
  GetWindowRect(h, &r);
  if (HWND p = GetParent(h)) {
    Point a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(p, &a);
    ScreenToClient(p, &b);
    return {a.x, a.y, b.x, b.y};
  }
  return r;
}

// UDS_ALIGNRIGHT / UDS_ALIGNLEFT: the up-down takes the buddy's height at its
// right or left edge and the buddy gives up the width, less the two pixels of
// a client edge that the up-down covers.
void alignToBuddy(HWND h, const UpDownState& s) {
  const DWORD style = windowStyle(h);
  if (!(style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) || !IsWindow(s.buddy) ||
      GetParent(s.buddy) != GetParent(h))
    return;
  const Rect b = rectInParent(s.buddy);
  const Rect own = rectInParent(h);
  const int w = own.width() > 0 ? own.width() : kUpDownWidth;
  const int overlap = (windowExStyle(s.buddy) & WS_EX_CLIENTEDGE) ? 2 : 0;
  const int buddyWidth = std::max(0, b.width() - w + overlap);
  const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  if (style & UDS_ALIGNRIGHT) {
    SetWindowPos(s.buddy, nullptr, b.left, b.top, buddyWidth, b.height(), flags);
    SetWindowPos(h, nullptr, b.left + buddyWidth - overlap, b.top, w, b.height(), flags);
  } else {
    SetWindowPos(h, nullptr, b.left, b.top, w, b.height(), flags);
    SetWindowPos(s.buddy, nullptr, b.left + w - overlap, b.top, buddyWidth, b.height(), flags);
  }
}

HWND setBuddy(HWND h, UpDownState& s, HWND buddy) {
  HWND old = s.buddy;
  if (s.keys) {
    if (IsWindow(old)) detachBehavior(old, s.keys.get());
    s.keys.reset();
  }
  s.buddy = IsWindow(buddy) ? buddy : nullptr;
  if (s.buddy && (windowStyle(h) & UDS_ARROWKEYS)) {
    s.keys = std::make_unique<BuddyKeys>(h);
    if (!attachBehavior(s.buddy, s.keys.get())) s.keys.reset();
  }
  alignToBuddy(h, s);
  showInBuddy(h, s);
  return old;
}

void endPress(HWND h, UpDownState& s) {
  if (!s.pressed) return;
  s.pressed = 0;
  s.over = false;
  KillTimer(h, kUpDownRepeatTimer);
  InvalidateRect(h, nullptr, false);
  if (HWND parent = GetParent(h))
    SendMessage(parent, horizontal(h) ? WM_HSCROLL : WM_VSCROLL,
                MAKEWPARAM(static_cast<int>(SB_ENDSCROLL), s.pos), reinterpret_cast<LPARAM>(h));
}

void paint(HWND h, const UpDownState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (dc) {
    Rect c;
    GetClientRect(h, &c);
    const bool horz = horizontal(h);
    const ColorRef glyph =
        IsWindowEnabled(h) ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_BTNSHADOW);
    for (int i = 0; i < 2; ++i) {
      const Rect r = i == 0 ? upDownFirstHalf(c, horz) : upDownSecondHalf(c, horz);
      const int half = i == 0 ? (horz ? kDown : kUp) : (horz ? kUp : kDown);
      const bool down = s.pressed == half && s.over;
      drawRaisedFace(dc, r, down);
      Rect g = r;
      if (down) OffsetRect(&g, 1, 1);
      drawArrowGlyph(dc, g, !horz, i == 0, glyph);
    }
  }
  EndPaint(h, &ps);
}

}  // namespace

Rect upDownFirstHalf(const Rect& c, bool horz) {
  if (horz) return {c.left, c.top, c.left + c.width() / 2, c.bottom};
  return {c.left, c.top, c.right, c.top + c.height() / 2};
}

Rect upDownSecondHalf(const Rect& c, bool horz) {
  if (horz) return {c.left + c.width() / 2, c.top, c.right, c.bottom};
  return {c.left, c.top + c.height() / 2, c.right, c.bottom};
}

LRESULT upDownProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCDESTROY) {
    if (UpDownState* gone = stateOf(hwnd)) {
      if (gone->keys && IsWindow(gone->buddy)) detachBehavior(gone->buddy, gone->keys.get());
      states().erase(hwnd);
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
  }
  if (!IsWindow(hwnd)) return 0;
  // The state is made with the first message, so a behaviour that keeps
  // WM_CREATE to itself still gets a working up-down.
  UpDownState* s = &states()[hwnd];
  switch (msg) {
    case WM_CREATE:
      if (windowStyle(hwnd) & UDS_AUTOBUDDY) setBuddy(hwnd, *s, GetWindow(hwnd, GW_HWNDPREV));
      return 0;
    case UDM_SETBUDDY: {
      HWND old = setBuddy(hwnd, *s, reinterpret_cast<HWND>(wParam));
      return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY:
      return reinterpret_cast<LRESULT>(IsWindow(s->buddy) ? s->buddy : nullptr);
    case UDM_SETRANGE:
      s->upper = static_cast<std::int16_t>(LOWORD(static_cast<WPARAM>(lParam)));
      s->lower = static_cast<std::int16_t>(HIWORD(static_cast<WPARAM>(lParam)));
      s->pos = clampPos(*s, s->pos);
      return 0;
    case UDM_GETRANGE:
      return MAKELPARAM(s->upper, s->lower);
    case UDM_SETRANGE32:
      s->lower = static_cast<int>(static_cast<LPARAM>(wParam));
      s->upper = static_cast<int>(lParam);
      s->pos = clampPos(*s, s->pos);
      return 0;
    case UDM_GETRANGE32:
      if (int* lo = reinterpret_cast<int*>(wParam)) *lo = s->lower;
      if (int* hi = reinterpret_cast<int*>(lParam)) *hi = s->upper;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      readBuddy(hwnd, *s);
      const int old = s->pos;
      const int want = msg == UDM_SETPOS
                           ? static_cast<std::int16_t>(LOWORD(static_cast<WPARAM>(lParam)))
                           : static_cast<int>(lParam);
      s->pos = clampPos(*s, want);
      showInBuddy(hwnd, *s);
      return old;
    }
    case UDM_GETPOS:
    case UDM_GETPOS32: {
      bool error = false;
      int v = 0;
      if ((windowStyle(hwnd) & UDS_SETBUDDYINT) && IsWindow(s->buddy)) {
        if (parseBuddy(s->buddy, &v) && v >= lowEnd(*s) && v <= highEnd(*s))
          s->pos = v;
        else
          error = true;
      }
      if (msg == UDM_GETPOS32) {
        if (auto* e = reinterpret_cast<int*>(lParam)) *e = error ? 1 : 0;
        return s->pos;
      }
      return MAKELPARAM(s->pos, error ? 1 : 0);
    }
    case WM_LBUTTONDOWN: {
      const int half = hit(hwnd, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      if (!half || !IsWindowEnabled(hwnd)) return 0;
      SetCapture(hwnd);
      if (!(s = stateOf(hwnd))) return 0;
      s->pressed = half;
      s->over = true;
      InvalidateRect(hwnd, nullptr, false);
      step(hwnd, half);
      if (IsWindow(hwnd)) SetTimer(hwnd, kUpDownRepeatTimer, kUpDownFirstRepeatMs);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s->pressed) {
        const bool over = hit(hwnd, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) == s->pressed;
        if (over != s->over) {
          s->over = over;
          InvalidateRect(hwnd, nullptr, false);
        }
      }
      return 0;
    case WM_TIMER:
      if (wParam != kUpDownRepeatTimer) return DefWindowProc(hwnd, msg, wParam, lParam);
      if (!s->pressed) {
        KillTimer(hwnd, kUpDownRepeatTimer);
        return 0;
      }
      if (s->over) step(hwnd, s->pressed);
      if (IsWindow(hwnd)) SetTimer(hwnd, kUpDownRepeatTimer, kUpDownRepeatMs);
      return 0;
    case WM_LBUTTONUP:
      if (s->pressed) {
        endPress(hwnd, *s);
        if (GetCapture() == hwnd) ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      // A press that loses the capture ends as a release does.
      endPress(hwnd, *s);
      return 0;
    case WM_KEYDOWN:
      if (windowStyle(hwnd) & UDS_ARROWKEYS) {
        const bool horz = horizontal(hwnd);
        if (wParam == (horz ? VK_RIGHT : VK_UP)) step(hwnd, kUp);
        if (wParam == (horz ? VK_LEFT : VK_DOWN)) step(hwnd, kDown);
      }
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      paint(hwnd, *s);
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace plat
