// The "SysTabControl32" class (see TabControl.h).
#include "platform/ui/wnd/TabControl.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/wnd/WndInternal.h"

namespace plat {

namespace {

struct Tab {
  std::string text;
  LPARAM data = 0;
};

struct TabState {
  std::vector<Tab> tabs;
  int selected = -1;
};

constexpr int kRowLeft = 2, kRowTop = 2, kPadding = 6, kMinWidth = 40;

std::unordered_map<HWND, TabState>& states() {
  static std::unordered_map<HWND, TabState> table;
  return table;
}

TabState* stateOf(HWND hwnd) {
  auto it = states().find(hwnd);
  return it == states().end() ? nullptr : &it->second;
}

int count(const TabState& s) { return static_cast<int>(s.tabs.size()); }
bool valid(const TabState& s, WPARAM i) {
  return static_cast<std::int64_t>(i) >= 0 && static_cast<std::int64_t>(i) < count(s);
}

HFONT fontOf(HWND hwnd) {
  WindowRecord* r = WindowSystem::get().peek(hwnd);
  return r && r->font ? r->font : stockFont(StockObject::DefaultGuiFont);
}

int rowHeight(HWND hwnd) {
  DeviceContext dc;
  dc.selectFont(fontOf(hwnd));
  return dc.textMetrics().tmHeight + 6;
}

bool tabRect(HWND hwnd, const TabState& s, int index, Rect* out) {
  if (!valid(s, static_cast<WPARAM>(index))) return false;
  DeviceContext dc;
  dc.selectFont(fontOf(hwnd));
  int x = kRowLeft, h = rowHeight(hwnd);
  for (int i = 0; i <= index; ++i) {
    int w = std::max(kMinWidth,
                     dc.textExtent(s.tabs[static_cast<std::size_t>(i)].text).cx + 2 * kPadding);
    if (i == index) {
      *out = {x, kRowTop, x + w, kRowTop + h};
      return true;
    }
    x += w;
  }
  return false;
}

LRESULT notify(HWND hwnd, UINT code) {
  WindowRecord* r = WindowSystem::get().peek(hwnd);
  if (!r || !r->parent) return 0;
  NMHDR nm{hwnd, static_cast<UINT_PTR>(r->id), code};
  return SendMessage(r->parent, WM_NOTIFY, static_cast<WPARAM>(r->id),
                     reinterpret_cast<LPARAM>(&nm));
}

void paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  TabState* s = stateOf(hwnd);
  Rect c;
  GetClientRect(hwnd, &c);
  dc->fillSolidRect(c, GetSysColor(COLOR_BTNFACE));
  if (s) {
    const ColorRef light = GetSysColor(COLOR_BTNHIGHLIGHT), dark = GetSysColor(COLOR_BTNSHADOW),
                   darker = GetSysColor(COLOR_3DDKSHADOW);
    // The page: a raised frame below the row.
    Rect page{0, kRowTop + rowHeight(hwnd), c.right, c.bottom};
    if (page.height() > 2 && page.width() > 2) {
      dc->fillSolidRect({page.left, page.top, page.right, page.top + 1}, light);
      dc->fillSolidRect({page.left, page.top, page.left + 1, page.bottom}, light);
      dc->fillSolidRect({page.left, page.bottom - 1, page.right, page.bottom}, darker);
      dc->fillSolidRect({page.right - 1, page.top, page.right, page.bottom}, darker);
    }
    dc->selectFont(fontOf(hwnd));
    dc->setBkMode(BkMode::Transparent);
    dc->setTextColor(GetSysColor(COLOR_WINDOWTEXT));
    // The selected tab last, over its neighbours' edges.
    std::vector<int> order;
    for (int i = 0; i < count(*s); ++i)
      if (i != s->selected) order.push_back(i);
    if (valid(*s, static_cast<WPARAM>(s->selected))) order.push_back(s->selected);
    for (int i : order) {
      Rect t;
      tabRect(hwnd, *s, i, &t);
      const bool selected = i == s->selected;
      // The selected tab stands 2 pixels higher and opens into the page.
      if (selected) t = {t.left - 2, t.top - 2, t.right + 2, t.bottom + 1};
      dc->fillSolidRect(t, GetSysColor(COLOR_BTNFACE));
      dc->fillSolidRect({t.left, t.top, t.right - 1, t.top + 1}, light);
      dc->fillSolidRect({t.left, t.top, t.left + 1, t.bottom}, light);
      dc->fillSolidRect({t.right - 2, t.top + 1, t.right - 1, t.bottom}, dark);
      dc->fillSolidRect({t.right - 1, t.top + 1, t.right, t.bottom}, darker);
      Rect text = t;
      dc->drawText(s->tabs[static_cast<std::size_t>(i)].text, &text,
                   DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
  }
  EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT tabControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) states()[hwnd];
  TabState* s = stateOf(hwnd);
  if (!s) return DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_NCDESTROY:
      states().erase(hwnd);
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case TCM_GETITEMCOUNT:
      return count(*s);
    case TCM_INSERTITEM: {
      const TCITEM* item = reinterpret_cast<const TCITEM*>(lParam);
      if (!item || static_cast<std::int64_t>(wParam) < 0) return -1;
      int at = static_cast<int>(std::min<WPARAM>(wParam, s->tabs.size()));
      Tab tab;
      if (item->mask & TCIF_TEXT) tab.text = item->pszText ? item->pszText : "";
      if (item->mask & TCIF_PARAM) tab.data = item->lParam;
      s->tabs.insert(s->tabs.begin() + at, tab);
      if (s->selected < 0)
        s->selected = 0;  // the first tab is selected
      else if (s->selected >= at)
        ++s->selected;
      InvalidateRect(hwnd, nullptr, true);
      return at;
    }
    case TCM_GETITEM:
    case TCM_SETITEM: {
      TCITEM* item = reinterpret_cast<TCITEM*>(lParam);
      if (!item || !valid(*s, wParam)) return 0;
      Tab& tab = s->tabs[wParam];
      if (msg == TCM_SETITEM) {
        if (item->mask & TCIF_TEXT) tab.text = item->pszText ? item->pszText : "";
        if (item->mask & TCIF_PARAM) tab.data = item->lParam;
        InvalidateRect(hwnd, nullptr, true);
        return 1;
      }
      if (item->mask & TCIF_PARAM) item->lParam = tab.data;
      if ((item->mask & TCIF_TEXT) && item->pszText && item->cchTextMax > 0) {
        std::size_t n =
            std::min<std::size_t>(tab.text.size(), static_cast<std::size_t>(item->cchTextMax - 1));
        std::memcpy(item->pszText, tab.text.data(), n);
        item->pszText[n] = 0;
      }
      return 1;
    }
    case TCM_DELETEITEM: {
      if (!valid(*s, wParam)) return 0;
      int at = static_cast<int>(wParam);
      s->tabs.erase(s->tabs.begin() + at);
      if (s->selected == at)
        s->selected = -1;
      else if (s->selected > at)
        --s->selected;
      InvalidateRect(hwnd, nullptr, true);
      return 1;
    }
    case TCM_DELETEALLITEMS:
      s->tabs.clear();
      s->selected = -1;
      InvalidateRect(hwnd, nullptr, true);
      return 1;
    case TCM_GETITEMRECT: {
      Rect* out = reinterpret_cast<Rect*>(lParam);
      if (!out) return 0;
      return tabRect(hwnd, *s, static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFF)), out) ? 1 : 0;
    }
    case TCM_GETCURSEL:
      return s->selected;
    case TCM_SETCURSEL: {
      if (!valid(*s, wParam)) return -1;
      int previous = s->selected;
      s->selected = static_cast<int>(wParam);
      InvalidateRect(hwnd, nullptr, true);
      return previous;
    }
    case TCM_ADJUSTRECT: {
      Rect* r = reinterpret_cast<Rect*>(lParam);
      if (!r) return 0;
      int top = kRowTop + rowHeight(hwnd);
      if (wParam) {  // page area -> window rectangle
        r->left -= 4;
        r->right += 4;
        r->top -= top + 2;
        r->bottom += 4;
      } else {
        r->left += 4;
        r->right -= 4;
        r->top += top + 2;
        r->bottom -= 4;
      }
      return 0;
    }
    case WM_LBUTTONDOWN: {
      Point p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      for (int i = 0; i < count(*s); ++i) {
        Rect t;
        if (!tabRect(hwnd, *s, i, &t) || !PtInRect(t, p)) continue;
        if (i == s->selected) break;
        if (notify(hwnd, TCN_SELCHANGING)) break;
        if (!(s = stateOf(hwnd)) || !valid(*s, static_cast<WPARAM>(i))) return 0;
        s->selected = i;
        InvalidateRect(hwnd, nullptr, true);
        notify(hwnd, TCN_SELCHANGE);
        break;
      }
      return 0;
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
