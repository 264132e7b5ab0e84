// The "SysHeader32" class (see HeaderControl.h).
#include "platform/ui/wnd/HeaderControl.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/wnd/WndInternal.h"

namespace plat {

namespace {

struct HeaderItem {
  std::string text;
  int width = 0;
  int fmt = HDF_LEFT;
  LPARAM data = 0;
};

struct HeaderState {
  std::vector<HeaderItem> items;
  std::vector<int> order;  // display place -> index
};

std::unordered_map<HWND, HeaderState>& states() {
  static std::unordered_map<HWND, HeaderState> table;
  return table;
}

HeaderState* stateOf(HWND hwnd) {
  auto it = states().find(hwnd);
  return it == states().end() ? nullptr : &it->second;
}

int count(const HeaderState& s) { return static_cast<int>(s.items.size()); }

bool valid(const HeaderState& s, WPARAM index) {
  return static_cast<std::int64_t>(index) >= 0 && static_cast<std::int64_t>(index) < count(s);
}

bool itemRect(HWND hwnd, const HeaderState& s, int index, Rect* out) {
  if (!valid(s, static_cast<WPARAM>(index))) return false;
  Rect c;
  GetClientRect(hwnd, &c);
  int x = 0;
  for (int i : s.order) {
    int w = std::max(0, s.items[static_cast<std::size_t>(i)].width);
    if (i == index) {
      *out = {x, 0, x + w, c.bottom};
      return true;
    }
    x += w;
  }
  return false;
}

void apply(HeaderItem& item, const HDITEM& h) {
  if (h.mask & HDI_WIDTH) item.width = std::max(0, h.cxy);
  if (h.mask & HDI_TEXT) item.text = h.pszText ? h.pszText : "";
  if (h.mask & HDI_FORMAT) item.fmt = h.fmt;
  if (h.mask & HDI_LPARAM) item.data = h.lParam;
}

void paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  WindowRecord* r = WindowSystem::get().peek(hwnd);
  HeaderState* s = stateOf(hwnd);
  Rect c;
  GetClientRect(hwnd, &c);
  dc->fillSolidRect(c, GetSysColor(COLOR_BTNFACE));
  if (r && s) {
    dc->selectFont(r->font ? r->font : stockFont(StockObject::DefaultGuiFont));
    dc->setBkMode(BkMode::Transparent);
    dc->setTextColor(GetSysColor(COLOR_WINDOWTEXT));
    for (int i = 0; i < count(*s); ++i) {
      Rect ir;
      if (!itemRect(hwnd, *s, i, &ir) || IsRectEmpty(ir)) continue;
      drawRaisedFace(dc, ir, false);
      const HeaderItem& item = s->items[static_cast<std::size_t>(i)];
      Rect t = ir;
      DeflateRect(&t, 6, 1);
      unsigned align = (item.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT    ? DT_RIGHT
                       : (item.fmt & HDF_JUSTIFYMASK) == HDF_CENTER ? DT_CENTER
                                                                    : DT_LEFT;
      dc->drawText(item.text, &t,
                   align | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
  }
  EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT headerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) states()[hwnd];
  HeaderState* s = stateOf(hwnd);
  if (!s) return DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_NCDESTROY:
      states().erase(hwnd);
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case HDM_GETITEMCOUNT:
      return count(*s);
    case HDM_INSERTITEM: {
      const HDITEM* h = reinterpret_cast<const HDITEM*>(lParam);
      if (!h || static_cast<std::int64_t>(wParam) < 0) return -1;
      int at = static_cast<int>(std::min<WPARAM>(wParam, static_cast<WPARAM>(count(*s))));
      HeaderItem item;
      apply(item, *h);
      s->items.insert(s->items.begin() + at, item);
      for (int& i : s->order)
        if (i >= at) ++i;
      int place = (h->mask & HDI_ORDER)
                      ? std::clamp(h->iOrder, 0, static_cast<int>(s->order.size()))
                      : static_cast<int>(s->order.size());
      s->order.insert(s->order.begin() + place, at);
      InvalidateRect(hwnd, nullptr, true);
      return at;
    }
    case HDM_DELETEITEM: {
      if (!valid(*s, wParam)) return 0;
      int at = static_cast<int>(wParam);
      s->items.erase(s->items.begin() + at);
      std::erase(s->order, at);
      for (int& i : s->order)
        if (i > at) --i;
      InvalidateRect(hwnd, nullptr, true);
      return 1;
    }
    case HDM_GETITEM: {
      HDITEM* h = reinterpret_cast<HDITEM*>(lParam);
      if (!h || !valid(*s, wParam)) return 0;
      const HeaderItem& item = s->items[wParam];
      if (h->mask & HDI_WIDTH) h->cxy = item.width;
      if (h->mask & HDI_FORMAT) h->fmt = item.fmt;
      if (h->mask & HDI_LPARAM) h->lParam = item.data;
      if (h->mask & HDI_ORDER)
        h->iOrder =
            static_cast<int>(std::find(s->order.begin(), s->order.end(), static_cast<int>(wParam)) -
                             s->order.begin());
      if ((h->mask & HDI_TEXT) && h->pszText && h->cchTextMax > 0) {
        std::size_t n =
            std::min<std::size_t>(item.text.size(), static_cast<std::size_t>(h->cchTextMax - 1));
        std::memcpy(h->pszText, item.text.data(), n);
        h->pszText[n] = 0;
      }
      return 1;
    }
    case HDM_SETITEM: {
      const HDITEM* h = reinterpret_cast<const HDITEM*>(lParam);
      if (!h || !valid(*s, wParam)) return 0;
      apply(s->items[wParam], *h);
      InvalidateRect(hwnd, nullptr, true);
      return 1;
    }
    case HDM_GETITEMRECT: {
      Rect* out = reinterpret_cast<Rect*>(lParam);
      if (!out) return 0;
      return itemRect(hwnd, *s, static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFF)), out) ? 1
                                                                                             : 0;
    }
    case HDM_ORDERTOINDEX:
      // Outside the order the place itself comes back, as the platform does.
      return valid(*s, wParam) ? s->order[wParam] : static_cast<LRESULT>(wParam);
    case HDM_GETORDERARRAY: {
      int* out = reinterpret_cast<int*>(lParam);
      if (!out || wParam != static_cast<WPARAM>(count(*s))) return 0;
      std::copy(s->order.begin(), s->order.end(), out);
      return 1;
    }
    case HDM_SETORDERARRAY: {
      const int* in = reinterpret_cast<const int*>(lParam);
      if (!in || wParam != static_cast<WPARAM>(count(*s))) return 0;
      std::vector<int> order(in, in + count(*s)), sorted = order, ids(order.size());
      std::sort(sorted.begin(), sorted.end());
      std::iota(ids.begin(), ids.end(), 0);
      if (sorted != ids) return 0;  // not a permutation of the indexes
      s->order = std::move(order);
      InvalidateRect(hwnd, nullptr, true);
      return 1;
    }
    case WM_PAINT:
      paint(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // painting covers the whole window
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace plat
