// The "msctls_statusbar32" class (see StatusBar.h).
#include "platform/ui/wnd/StatusBar.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/wnd/WndInternal.h"

namespace plat {

namespace {

struct Part {
  int right = -1;  // client x of the right edge, -1 to the bar's right edge
  std::string text;
  UINT kind = 0;  // SBT_* bits
  UINT_PTR data = 0;
};

struct StatusBarState {
  std::vector<Part> parts{Part{}};
  int minHeight = 0;
  bool placing = false;  // inside its own SetWindowPos
};

std::unordered_map<HWND, StatusBarState>& states() {
  static std::unordered_map<HWND, StatusBarState> table;
  return table;
}

StatusBarState* stateOf(HWND hwnd) {
  auto it = states().find(hwnd);
  return it == states().end() ? nullptr : &it->second;
}

HFONT fontOf(const WindowRecord* r) {
  return r->font ? r->font : stockFont(StockObject::DefaultGuiFont);
}

// The bar's height for its font: a text line with room for the borders.
int barHeight(const WindowRecord* r, const StatusBarState& s) {
  DeviceContext dc;
  dc.selectFont(fontOf(r));
  int text = dc.textMetrics().tmHeight;
  return std::max(s.minHeight, text + 2 * kStatusBarBorderY + 4);
}

// Along the parent's bottom (or top) edge, as wide as its client area.
void place(HWND hwnd) {
  WindowRecord* r = WindowSystem::get().peek(hwnd);
  StatusBarState* s = stateOf(hwnd);
  if (!r || !s || s->placing || !r->parent || (r->style & (CCS_NORESIZE | CCS_NOPARENTALIGN)))
    return;
  Rect pc;
  if (!GetClientRect(r->parent, &pc)) return;
  int h = barHeight(r, *s);
  int y = (r->style & CCS_BOTTOM) == CCS_TOP ? 0 : pc.bottom - h;
  if (r->rect == Rect{0, y, pc.right, y + h}) return;
  s->placing = true;
  SetWindowPos(hwnd, nullptr, 0, y, pc.right, h, SWP_NOZORDER | SWP_NOACTIVATE);
  if ((s = stateOf(hwnd))) s->placing = false;
}

bool partRect(HWND hwnd, const StatusBarState& s, int index, Rect* out) {
  if (index < 0 || index >= static_cast<int>(s.parts.size())) return false;
  Rect c;
  GetClientRect(hwnd, &c);
  int left = index == 0 ? kStatusBarBorderX : s.parts[static_cast<std::size_t>(index - 1)].right;
  if (index > 0) left = (left < 0 ? c.right - kStatusBarBorderX : left) + kStatusBarGap;
  int right = s.parts[static_cast<std::size_t>(index)].right;
  if (right < 0) right = c.right - kStatusBarBorderX;
  *out = {left, kStatusBarBorderY, std::max(left, right), std::max(kStatusBarBorderY, c.bottom)};
  return true;
}

// A one-pixel edge: sunken (shadow above and left) or raised.
void drawEdge(DeviceContext* dc, const Rect& r, bool raised) {
  if (r.width() < 2 || r.height() < 2) return;
  ColorRef light = GetSysColor(COLOR_BTNHIGHLIGHT), dark = GetSysColor(COLOR_BTNSHADOW);
  ColorRef topLeft = raised ? light : dark, bottomRight = raised ? dark : light;
  dc->fillSolidRect({r.left, r.top, r.right, r.top + 1}, topLeft);
  dc->fillSolidRect({r.left, r.top, r.left + 1, r.bottom}, topLeft);
  dc->fillSolidRect({r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
  dc->fillSolidRect({r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

void paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  WindowRecord* r = WindowSystem::get().peek(hwnd);
  StatusBarState* s = stateOf(hwnd);
  for (int i = 0; r && s && i < static_cast<int>(s->parts.size()); ++i) {
    Rect pr;
    partRect(hwnd, *s, i, &pr);
    if (IsRectEmpty(pr)) continue;
    const Part& part = s->parts[static_cast<std::size_t>(i)];
    if (part.kind & SBT_OWNERDRAW) {
      if (!r->parent) continue;
      DRAWITEMSTRUCT dis;
      dis.CtlType = 0;  // the bar's own kind: not a menu, so a wrapper hears it reflected
      dis.CtlID = static_cast<UINT>(r->id);
      dis.itemID = static_cast<UINT>(i);
      dis.itemAction = ODA_DRAWENTIRE;
      dis.hwndItem = hwnd;
      dis.hDC = dc;
      dis.rcItem = pr;
      dis.itemData = part.data;
      SendMessage(r->parent, WM_DRAWITEM, static_cast<WPARAM>(r->id),
                  reinterpret_cast<LPARAM>(&dis));
      r = WindowSystem::get().peek(hwnd);
      s = stateOf(hwnd);
      continue;
    }
    if (!(part.kind & SBT_NOBORDERS)) drawEdge(dc, pr, (part.kind & SBT_POPOUT) != 0);
    if (part.text.empty()) continue;
    Rect t = pr;
    DeflateRect(&t, 1, 1);
    t.left += 2;
    dc->selectFont(fontOf(r));
    dc->setBkMode(BkMode::Transparent);
    dc->setTextColor(GetSysColor(COLOR_WINDOWTEXT));
    dc->drawText(part.text, &t,
                 DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  }
  EndPaint(hwnd, &ps);
}

void invalidatePart(HWND hwnd, const StatusBarState& s, int index) {
  Rect pr;
  if (partRect(hwnd, s, index, &pr)) InvalidateRect(hwnd, &pr, true);
}

// SB_GETTEXT's and SB_GETTEXTLENGTH's answer: the length in the low word and
// the kind in the high word; an owner-drawn part's value.
LRESULT textAnswer(const Part& p) {
  if (p.kind & SBT_OWNERDRAW) return static_cast<LRESULT>(p.data);
  return MAKELPARAM(static_cast<int>(std::min<std::size_t>(p.text.size(), 0xFFFF)),
                    static_cast<int>(p.kind));
}

}  // namespace

LRESULT statusBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) states()[hwnd];
  StatusBarState* s = stateOf(hwnd);
  if (!s) return DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_CREATE:
      place(hwnd);
      return 0;
    case WM_SIZE:
      place(hwnd);
      if ((s = stateOf(hwnd))) InvalidateRect(hwnd, nullptr, true);
      return 0;
    case WM_SETFONT:
      DefWindowProc(hwnd, msg, wParam, lParam);
      place(hwnd);
      return 0;
    case WM_NCDESTROY:
      states().erase(hwnd);
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case SB_SETPARTS: {
      const int* edges = reinterpret_cast<const int*>(lParam);
      if (!edges || wParam == 0 || wParam > static_cast<WPARAM>(kStatusBarMaxParts)) return 0;
      s->parts.resize(static_cast<std::size_t>(wParam));
      for (std::size_t i = 0; i < s->parts.size(); ++i) s->parts[i].right = edges[i];
      InvalidateRect(hwnd, nullptr, true);
      return 1;
    }
    case SB_GETPARTS: {
      int n = static_cast<int>(s->parts.size());
      if (int* out = reinterpret_cast<int*>(lParam))
        for (int i = 0; i < std::min<int>(n, static_cast<int>(std::min<WPARAM>(wParam, 256))); ++i)
          out[i] = s->parts[static_cast<std::size_t>(i)].right;
      return n;
    }
    case SB_SETTEXT: {
      int index = static_cast<int>(wParam & 0xFF);
      if (index >= static_cast<int>(s->parts.size())) return 0;
      Part& p = s->parts[static_cast<std::size_t>(index)];
      p.kind = static_cast<UINT>(wParam & 0xFF00);
      if (p.kind & SBT_OWNERDRAW) {
        p.text.clear();
        p.data = static_cast<UINT_PTR>(lParam);
      } else {
        p.text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        p.data = 0;
      }
      if (index == 0 && !(p.kind & SBT_OWNERDRAW))
        DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(p.text.c_str()));
      if ((s = stateOf(hwnd))) invalidatePart(hwnd, *s, index);
      return 1;
    }
    case SB_GETTEXT:
    case SB_GETTEXTLENGTH: {
      int index = static_cast<int>(wParam & 0xFF);
      if (index >= static_cast<int>(s->parts.size())) return 0;
      const Part& p = s->parts[static_cast<std::size_t>(index)];
      if (msg == SB_GETTEXT && !(p.kind & SBT_OWNERDRAW))
        if (char* out = reinterpret_cast<char*>(lParam))
          std::memcpy(out, p.text.c_str(), p.text.size() + 1);
      return textAnswer(p);
    }
    case SB_GETRECT: {
      Rect* out = reinterpret_cast<Rect*>(lParam);
      if (!out) return 0;
      return partRect(hwnd, *s, static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFF)), out) ? 1
                                                                                             : 0;
    }
    case SB_GETBORDERS: {
      int* out = reinterpret_cast<int*>(lParam);
      if (!out) return 0;
      out[0] = kStatusBarBorderX;
      out[1] = kStatusBarBorderY;
      out[2] = kStatusBarGap;
      return 1;
    }
    case SB_SETMINHEIGHT:
      s->minHeight = static_cast<int>(std::min<WPARAM>(wParam, 0x7FFF));
      return 0;
    case WM_SETTEXT: {
      LRESULT done = DefWindowProc(hwnd, msg, wParam, lParam);
      if ((s = stateOf(hwnd))) {
        s->parts[0].text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        s->parts[0].kind = 0;
        s->parts[0].data = 0;
        invalidatePart(hwnd, *s, 0);
      }
      return done;
    }
    case WM_PAINT:
      paint(hwnd);
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace plat
