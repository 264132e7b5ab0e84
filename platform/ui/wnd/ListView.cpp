// The "SysListView32" class in report mode (see ListView.h).
#include "platform/ui/wnd/ListView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/wnd/HeaderControl.h"
#include "platform/ui/wnd/WndInternal.h"

namespace plat {

namespace {

struct Row {
  std::vector<std::string> texts;  // by column; missing ones are empty
  UINT state = 0;
  LPARAM data = 0;
};

struct Column {
  std::string text;
  int width = 0;
  int fmt = 0;
};

struct ListViewState {
  std::vector<Row> rows;
  std::vector<Column> columns;
  HWND header = nullptr;
  int top = 0;   // first visible row
  int left = 0;  // first visible pixel
  int rowHeight = 16, headerHeight = 0;
};

std::unordered_map<HWND, ListViewState>& states() {
  static std::unordered_map<HWND, ListViewState> table;
  return table;
}

ListViewState* stateOf(HWND hwnd) {
  auto it = states().find(hwnd);
  return it == states().end() ? nullptr : &it->second;
}

WindowRecord* rec(HWND hwnd) { return WindowSystem::get().peek(hwnd); }

int count(const ListViewState& s) { return static_cast<int>(s.rows.size()); }
bool validRow(const ListViewState& s, WPARAM i) {
  return static_cast<std::int64_t>(i) >= 0 && static_cast<std::int64_t>(i) < count(s);
}
int headerHeight(const ListViewState& s) { return s.header ? s.headerHeight : 0; }
int totalWidth(const ListViewState& s) {
  int w = 0;
  for (const Column& c : s.columns) w += c.width;
  return w;
}
Rect clientOf(HWND hwnd) {
  Rect c;
  GetClientRect(hwnd, &c);
  return c;
}
int perPage(HWND hwnd, const ListViewState& s) {
  return std::max(0, (clientOf(hwnd).height() - headerHeight(s)) / std::max(1, s.rowHeight));
}
int lastTop(HWND hwnd, const ListViewState& s) { return std::max(0, count(s) - perPage(hwnd, s)); }
int lastLeft(HWND hwnd, const ListViewState& s) {
  return std::max(0, totalWidth(s) - clientOf(hwnd).width());
}

Rect rowRect(const ListViewState& s, int i) {
  int y = headerHeight(s) + (i - s.top) * s.rowHeight;
  return {-s.left, y, totalWidth(s) - s.left, y + s.rowHeight};
}

Rect cellRect(const ListViewState& s, int i, int column) {
  Rect r = rowRect(s, i);
  int x = -s.left;
  for (int c = 0; c < column; ++c) x += s.columns[static_cast<std::size_t>(c)].width;
  int w = column < static_cast<int>(s.columns.size())
              ? s.columns[static_cast<std::size_t>(column)].width
              : 0;
  return {x, r.top, x + w, r.bottom};
}

HFONT fontOf(const WindowRecord* r) {
  return r->font ? r->font : stockFont(StockObject::DefaultGuiFont);
}

void measure(HWND hwnd, ListViewState& s) {
  WindowRecord* r = rec(hwnd);
  if (!r) return;
  DeviceContext dc;
  dc.selectFont(fontOf(r));
  int line = dc.textMetrics().tmHeight;
  s.rowHeight = std::max(1, line + 4);
  s.headerHeight = line + 8;
}

void placeHeader(HWND hwnd, const ListViewState& s) {
  if (!s.header) return;
  SetWindowPos(s.header, nullptr, -s.left, 0, clientOf(hwnd).width() + s.left, s.headerHeight,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// The bars' information follows the list; only changes are set.
void syncBars(HWND hwnd) {
  ListViewState* s = stateOf(hwnd);
  if (!s) return;
  s->top = std::clamp(s->top, 0, lastTop(hwnd, *s));
  s->left = std::clamp(s->left, 0, lastLeft(hwnd, *s));
  auto sync = [&](int bar, int max, int page, int pos) {
    SCROLLINFO old;
    old.fMask = SIF_ALL;
    GetScrollInfo(hwnd, bar, &old);
    if (old.nMin == 0 && old.nMax == max && static_cast<int>(old.nPage) == page && old.nPos == pos)
      return;
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    si.nMax = max;
    si.nPage = static_cast<UINT>(std::max(0, page));
    si.nPos = pos;
    SetScrollInfo(hwnd, bar, &si, true);
  };
  sync(SB_VERT, count(*s) - 1, perPage(hwnd, *s), s->top);
  if ((s = stateOf(hwnd))) sync(SB_HORZ, totalWidth(*s) - 1, clientOf(hwnd).width(), s->left);
}

LRESULT notify(HWND hwnd, UINT code, int item, Point at = {}) {
  WindowRecord* r = rec(hwnd);
  ListViewState* s = stateOf(hwnd);
  if (!r || !r->parent || !s) return 0;
  NMLISTVIEW nm;
  nm.hdr = {hwnd, static_cast<UINT_PTR>(r->id), code};
  nm.iItem = item;
  nm.ptAction = at;
  if (validRow(*s, static_cast<WPARAM>(item)))
    nm.lParam = s->rows[static_cast<std::size_t>(item)].data;
  return SendMessage(r->parent, WM_NOTIFY, static_cast<WPARAM>(r->id),
                     reinterpret_cast<LPARAM>(&nm));
}

void setState(ListViewState& s, int i, UINT state, UINT mask) {
  Row& row = s.rows[static_cast<std::size_t>(i)];
  if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED))
    for (Row& other : s.rows) other.state &= ~LVIS_FOCUSED;
  row.state = (row.state & ~mask) | (state & mask);
}

// Keeps the row in view by moving the top row.
void reveal(HWND hwnd, ListViewState& s, int i) {
  if (i < s.top) s.top = i;
  int page = std::max(1, perPage(hwnd, s));
  if (i >= s.top + page) s.top = i - page + 1;
}

// The user picks a row: it alone is selected and has the focus.
void choose(HWND hwnd, ListViewState& s, int i) {
  if (count(s) == 0) return;
  i = std::clamp(i, 0, count(s) - 1);
  for (Row& row : s.rows) row.state &= ~(LVIS_SELECTED | LVIS_FOCUSED);
  s.rows[static_cast<std::size_t>(i)].state |= LVIS_SELECTED | LVIS_FOCUSED;
  reveal(hwnd, s, i);
  InvalidateRect(hwnd, nullptr, true);
}

int focused(const ListViewState& s) {
  for (int i = 0; i < count(s); ++i)
    if (s.rows[static_cast<std::size_t>(i)].state & LVIS_FOCUSED) return i;
  return -1;
}

void scrollTo(HWND hwnd, ListViewState& s, int top, int left) {
  top = std::clamp(top, 0, lastTop(hwnd, s));
  left = std::clamp(left, 0, lastLeft(hwnd, s));
  if (top == s.top && left == s.left) return;
  bool moved = left != s.left;
  s.top = top;
  s.left = left;
  if (moved) placeHeader(hwnd, s);
  InvalidateRect(hwnd, nullptr, true);
}

void scrolled(HWND hwnd, ListViewState& s, bool vertical, WPARAM wParam) {
  int at = vertical ? s.top : s.left;
  const int line = vertical ? 1 : 8;
  const int page = vertical ? std::max(1, perPage(hwnd, s)) : std::max(1, clientOf(hwnd).width());
  const int last = vertical ? lastTop(hwnd, s) : lastLeft(hwnd, s);
  const int next = scrollRequestTarget(wParam, at, line, page, last);
  if (next < 0) return;
  if (vertical)
    scrollTo(hwnd, s, next, s.left);
  else
    scrollTo(hwnd, s, s.top, next);
}

LRESULT customDraw(HWND hwnd, DWORD stage, HDC dc, const Rect& rc, int item,
                   NMLVCUSTOMDRAW* out = nullptr) {
  WindowRecord* r = rec(hwnd);
  ListViewState* s = stateOf(hwnd);
  if (!r || !r->parent || !s) return CDRF_DODEFAULT;
  NMLVCUSTOMDRAW cd;
  if (out) cd = *out;
  cd.nmcd.hdr = {hwnd, static_cast<UINT_PTR>(r->id), NM_CUSTOMDRAW};
  cd.nmcd.dwDrawStage = stage;
  cd.nmcd.hdc = dc;
  cd.nmcd.rc = rc;
  if (item >= 0 && validRow(*s, static_cast<WPARAM>(item))) {
    const Row& row = s->rows[static_cast<std::size_t>(item)];
    cd.nmcd.dwItemSpec = static_cast<UINT_PTR>(item);
    cd.nmcd.uItemState = ((row.state & LVIS_SELECTED) ? CDIS_SELECTED : 0) |
                         ((row.state & LVIS_FOCUSED) ? CDIS_FOCUS : 0);
    cd.nmcd.lItemlParam = row.data;
  }
  LRESULT answer =
      SendMessage(r->parent, WM_NOTIFY, static_cast<WPARAM>(r->id), reinterpret_cast<LPARAM>(&cd));
  if (out) *out = cd;
  return answer;
}

void drawRow(HWND hwnd, HDC dc, int i, ColorRef text, ColorRef back) {
  ListViewState* s = stateOf(hwnd);
  WindowRecord* r = rec(hwnd);
  if (!s || !r) return;
  dc->fillSolidRect(rowRect(*s, i), back);
  dc->selectFont(fontOf(r));
  dc->setBkMode(BkMode::Transparent);
  dc->setTextColor(text);
  const Row& row = s->rows[static_cast<std::size_t>(i)];
  for (int c = 0; c < static_cast<int>(s->columns.size()); ++c) {
    if (c >= static_cast<int>(row.texts.size())) break;
    Rect t = cellRect(*s, i, c);
    t.left += 6;
    t.right -= 2;
    int fmt = s->columns[static_cast<std::size_t>(c)].fmt & HDF_JUSTIFYMASK;
    unsigned align = fmt == HDF_RIGHT ? DT_RIGHT : fmt == HDF_CENTER ? DT_CENTER : DT_LEFT;
    dc->drawText(row.texts[static_cast<std::size_t>(c)], &t,
                 align | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  }
}

void paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  WindowRecord* r = rec(hwnd);
  ListViewState* s = stateOf(hwnd);
  if (!r || !s) {
    EndPaint(hwnd, &ps);
    return;
  }
  const bool ownerDrawn = (r->style & LVS_OWNERDRAWFIXED) != 0;
  Rect c = clientOf(hwnd);
  LRESULT pre = ownerDrawn ? CDRF_DODEFAULT : customDraw(hwnd, CDDS_PREPAINT, dc, c, -1);
  for (int i = s->top; (s = stateOf(hwnd)) && i < count(*s); ++i) {
    Rect row = rowRect(*s, i);
    if (row.top >= c.bottom) break;
    const Row& data = s->rows[static_cast<std::size_t>(i)];
    const bool selected = (data.state & LVIS_SELECTED) != 0;
    if (ownerDrawn) {
      if (!(r = rec(hwnd)) || !r->parent) break;
      DRAWITEMSTRUCT dis;
      dis.CtlType = ODT_LISTVIEW;
      dis.CtlID = static_cast<UINT>(r->id);
      dis.itemID = static_cast<UINT>(i);
      dis.itemAction = ODA_DRAWENTIRE;
      dis.itemState = (selected ? ODS_SELECTED : 0) | ((data.state & LVIS_FOCUSED) ? ODS_FOCUS : 0);
      dis.hwndItem = hwnd;
      dis.hDC = dc;
      dis.rcItem = row;
      dis.itemData = static_cast<UINT_PTR>(data.data);
      SendMessage(r->parent, WM_DRAWITEM, static_cast<WPARAM>(r->id),
                  reinterpret_cast<LPARAM>(&dis));
      continue;
    }
    NMLVCUSTOMDRAW cd;
    cd.clrText = GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    cd.clrTextBk = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    LRESULT item = CDRF_DODEFAULT;
    if (pre & CDRF_NOTIFYITEMDRAW) item = customDraw(hwnd, CDDS_ITEMPREPAINT, dc, row, i, &cd);
    if (!stateOf(hwnd) || i >= count(*stateOf(hwnd))) break;
    if (!(item & CDRF_SKIPDEFAULT)) drawRow(hwnd, dc, i, cd.clrText, cd.clrTextBk);
    if (item & CDRF_NOTIFYPOSTPAINT) customDraw(hwnd, CDDS_ITEMPOSTPAINT, dc, row, i, &cd);
  }
  if ((pre & CDRF_NOTIFYPOSTPAINT) && stateOf(hwnd)) customDraw(hwnd, CDDS_POSTPAINT, dc, c, -1);
  EndPaint(hwnd, &ps);
}

int copyText(const std::string& text, char* out, int size) {
  if (!out || size <= 0) return 0;
  std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(out, text.data(), n);
  out[n] = 0;
  return static_cast<int>(n);
}

LRESULT core(HWND hwnd, ListViewState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      measure(hwnd, s);
      WindowRecord* r = rec(hwnd);
      if (r && !(r->style & LVS_NOCOLUMNHEADER)) {
        HWND h = CreateWindowEx(0, "SysHeader32", "", WS_CHILD | WS_VISIBLE, 0, 0,
                                clientOf(hwnd).width(), s.headerHeight, hwnd, 0);
        if (ListViewState* again = stateOf(hwnd)) again->header = h;
      }
      if ((r = rec(hwnd)) && (r->style & LVS_OWNERDRAWFIXED) && r->parent) {
        MEASUREITEMSTRUCT mis;
        mis.CtlType = ODT_LISTVIEW;
        mis.CtlID = static_cast<UINT>(r->id);
        mis.itemHeight = static_cast<UINT>(s.rowHeight);
        SendMessage(r->parent, WM_MEASUREITEM, static_cast<WPARAM>(r->id),
                    reinterpret_cast<LPARAM>(&mis));
        if (ListViewState* again = stateOf(hwnd);
            again && mis.itemHeight > 0 && mis.itemHeight < 256)
          again->rowHeight = static_cast<int>(mis.itemHeight);
      }
      return 0;
    }
    case WM_SIZE:
      placeHeader(hwnd, s);
      InvalidateRect(hwnd, nullptr, true);
      return 0;
    case WM_SETFONT:
      DefWindowProc(hwnd, msg, wParam, lParam);
      if (ListViewState* again = stateOf(hwnd)) {
        measure(hwnd, *again);
        if (again->header) SendMessage(again->header, WM_SETFONT, wParam, lParam);
        if ((again = stateOf(hwnd))) placeHeader(hwnd, *again);
      }
      return 0;
    case LVM_INSERTCOLUMN: {
      const LVCOLUMN* col = reinterpret_cast<const LVCOLUMN*>(lParam);
      if (!col || static_cast<std::int64_t>(wParam) < 0) return -1;
      int at = static_cast<int>(std::min<WPARAM>(wParam, s.columns.size()));
      Column c;
      if (col->mask & LVCF_TEXT) c.text = col->pszText ? col->pszText : "";
      if (col->mask & LVCF_WIDTH) c.width = std::max(0, col->cx);
      if (col->mask & LVCF_FMT) c.fmt = col->fmt;
      s.columns.insert(s.columns.begin() + at, c);
      for (Row& row : s.rows)
        if (static_cast<int>(row.texts.size()) > at && at > 0)
          row.texts.insert(row.texts.begin() + at, std::string());
      if (s.header) {
        HDITEM h;
        h.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
        h.pszText = c.text.data();
        h.cxy = c.width;
        h.fmt = c.fmt;
        SendMessage(s.header, HDM_INSERTITEM, static_cast<WPARAM>(at),
                    reinterpret_cast<LPARAM>(&h));
      }
      InvalidateRect(hwnd, nullptr, true);
      return at;
    }
    case LVM_GETCOLUMNWIDTH:
      return wParam < s.columns.size() ? s.columns[wParam].width : 0;
    case LVM_SETCOLUMNWIDTH: {
      if (wParam >= s.columns.size()) return 0;
      s.columns[wParam].width = std::max(0, static_cast<int>(lParam));
      if (s.header) {
        HDITEM h;
        h.mask = HDI_WIDTH;
        h.cxy = s.columns[wParam].width;
        SendMessage(s.header, HDM_SETITEM, wParam, reinterpret_cast<LPARAM>(&h));
      }
      InvalidateRect(hwnd, nullptr, true);
      return 1;
    }
    case LVM_INSERTITEM: {
      const LVITEM* item = reinterpret_cast<const LVITEM*>(lParam);
      if (!item || item->iItem < 0 || item->iSubItem != 0) return -1;
      int at = std::min(item->iItem, count(s));
      Row row;
      row.texts.emplace_back((item->mask & LVIF_TEXT) && item->pszText ? item->pszText : "");
      if (item->mask & LVIF_PARAM) row.data = item->lParam;
      s.rows.insert(s.rows.begin() + at, row);
      if (item->mask & LVIF_STATE) setState(s, at, item->state, item->stateMask);
      InvalidateRect(hwnd, nullptr, true);
      notify(hwnd, LVN_INSERTITEM, at);
      return at;
    }
    case LVM_SETITEMTEXT: {
      const LVITEM* item = reinterpret_cast<const LVITEM*>(lParam);
      if (!item || !validRow(s, wParam) || item->iSubItem < 0 ||
          item->iSubItem >= std::max<int>(1, static_cast<int>(s.columns.size())))
        return 0;
      auto& texts = s.rows[wParam].texts;
      if (static_cast<int>(texts.size()) <= item->iSubItem)
        texts.resize(static_cast<std::size_t>(item->iSubItem) + 1);
      texts[static_cast<std::size_t>(item->iSubItem)] = item->pszText ? item->pszText : "";
      InvalidateRect(hwnd, nullptr, true);
      return 1;
    }
    case LVM_GETITEMTEXT: {
      LVITEM* item = reinterpret_cast<LVITEM*>(lParam);
      if (!item || !validRow(s, wParam) || item->iSubItem < 0) return 0;
      const auto& texts = s.rows[wParam].texts;
      std::string text = item->iSubItem < static_cast<int>(texts.size())
                             ? texts[static_cast<std::size_t>(item->iSubItem)]
                             : std::string();
      return copyText(text, item->pszText, item->cchTextMax);
    }
    case LVM_GETITEM: {
      LVITEM* item = reinterpret_cast<LVITEM*>(lParam);
      if (!item || !validRow(s, static_cast<WPARAM>(item->iItem))) return 0;
      const Row& row = s.rows[static_cast<std::size_t>(item->iItem)];
      if (item->mask & LVIF_STATE) item->state = row.state & item->stateMask;
      if (item->mask & LVIF_PARAM) item->lParam = row.data;
      if (item->mask & LVIF_TEXT) {
        std::string text =
            item->iSubItem >= 0 && item->iSubItem < static_cast<int>(row.texts.size())
                ? row.texts[static_cast<std::size_t>(item->iSubItem)]
                : std::string();
        copyText(text, item->pszText, item->cchTextMax);
      }
      return 1;
    }
    case LVM_DELETEITEM: {
      if (!validRow(s, wParam)) return 0;
      int at = static_cast<int>(wParam);
      notify(hwnd, LVN_DELETEITEM, at);
      ListViewState* again = stateOf(hwnd);
      if (!again || !validRow(*again, wParam)) return 0;
      again->rows.erase(again->rows.begin() + at);
      InvalidateRect(hwnd, nullptr, true);
      return 1;
    }
    case LVM_DELETEALLITEMS: {
      bool quiet = notify(hwnd, LVN_DELETEALLITEMS, -1) != 0;
      for (int i = 0; !quiet && stateOf(hwnd) && i < count(*stateOf(hwnd)); ++i)
        notify(hwnd, LVN_DELETEITEM, i);
      ListViewState* again = stateOf(hwnd);
      if (!again) return 0;
      again->rows.clear();
      again->top = 0;
      InvalidateRect(hwnd, nullptr, true);
      return 1;
    }
    case LVM_GETITEMCOUNT:
      return count(s);
    case LVM_GETITEMRECT:
    case LVM_GETSUBITEMRECT: {
      Rect* out = reinterpret_cast<Rect*>(lParam);
      if (!out || !validRow(s, wParam)) return 0;
      int i = static_cast<int>(wParam);
      int column = msg == LVM_GETSUBITEMRECT ? out->top : 0;
      if (column < 0 || column >= std::max<int>(1, static_cast<int>(s.columns.size()))) return 0;
      bool whole = out->left == LVIR_BOUNDS && (msg == LVM_GETITEMRECT || column == 0);
      *out = whole ? rowRect(s, i) : cellRect(s, i, column);
      return 1;
    }
    case LVM_GETTOPINDEX:
      return s.top;
    case LVM_GETCOUNTPERPAGE:
      return perPage(hwnd, s);
    case LVM_GETHEADER:
      return reinterpret_cast<LRESULT>(s.header);
    case LVM_SCROLL: {
      int dy = static_cast<int>(lParam);
      int rows = static_cast<int>(std::lround(static_cast<double>(dy) / std::max(1, s.rowHeight)));
      scrollTo(hwnd, s, s.top + rows, s.left + static_cast<int>(static_cast<std::int64_t>(wParam)));
      return 1;
    }
    case LVM_SETITEMSTATE: {
      const LVITEM* item = reinterpret_cast<const LVITEM*>(lParam);
      if (!item) return 0;
      if (static_cast<std::int64_t>(wParam) == -1) {
        for (int i = 0; i < count(s); ++i)
          setState(s, i, item->state & ~LVIS_FOCUSED, item->stateMask & ~LVIS_FOCUSED);
      } else {
        if (!validRow(s, wParam)) return 0;
        setState(s, static_cast<int>(wParam), item->state, item->stateMask);
      }
      InvalidateRect(hwnd, nullptr, true);
      return 1;
    }
    case LVM_GETITEMSTATE:
      return validRow(s, wParam)
                 ? static_cast<LRESULT>(s.rows[wParam].state & static_cast<UINT>(lParam))
                 : 0;
    case LVM_GETNEXTITEM: {
      int from = static_cast<int>(static_cast<std::int64_t>(wParam));
      UINT want = static_cast<UINT>(lParam) & (LVNI_FOCUSED | LVNI_SELECTED);
      for (int i = std::max(0, from + 1); i < count(s); ++i)
        if ((s.rows[static_cast<std::size_t>(i)].state & want) == want) return i;
      return -1;
    }
    case WM_VSCROLL:
    case WM_HSCROLL:
      scrolled(hwnd, s, msg == WM_VSCROLL, wParam);
      return 0;
    case WM_MOUSEWHEEL: {
      int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
      scrollTo(hwnd, s, s.top - 3 * notches, s.left);
      return 0;
    }
    case WM_KEYDOWN: {
      int at = focused(s), page = std::max(1, perPage(hwnd, s));
      switch (wParam) {
        case VK_UP:
          choose(hwnd, s, at < 0 ? 0 : at - 1);
          break;
        case VK_DOWN:
          choose(hwnd, s, at + 1);
          break;
        case VK_PRIOR:
          choose(hwnd, s, at - page);
          break;
        case VK_NEXT:
          choose(hwnd, s, at + page);
          break;
        case VK_HOME:
          choose(hwnd, s, 0);
          break;
        case VK_END:
          choose(hwnd, s, count(s) - 1);
          break;
        case VK_LEFT:
          scrollTo(hwnd, s, s.top, s.left - 8);
          break;
        case VK_RIGHT:
          scrollTo(hwnd, s, s.top, s.left + 8);
          break;
        default:
          return DefWindowProc(hwnd, msg, wParam, lParam);
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(hwnd);
      ListViewState* again = stateOf(hwnd);
      if (!again) return 0;
      Point p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      int hit = -1;
      if (p.y >= headerHeight(*again)) {
        int i = again->top + (p.y - headerHeight(*again)) / std::max(1, again->rowHeight);
        if (i < count(*again) && p.x + again->left < totalWidth(*again)) hit = i;
      }
      if (hit >= 0) choose(hwnd, *again, hit);
      WindowRecord* r = rec(hwnd);
      if (!r || !r->parent) return 0;
      NMITEMACTIVATE nm;
      nm.hdr = {hwnd, static_cast<UINT_PTR>(r->id), NM_CLICK};
      nm.iItem = hit;
      nm.ptAction = p;
      int x = -again->left;
      for (int c = 0; c < static_cast<int>(again->columns.size()); ++c) {
        x += again->columns[static_cast<std::size_t>(c)].width;
        if (p.x < x) {
          nm.iSubItem = c;
          break;
        }
      }
      if (hit >= 0) nm.lParam = again->rows[static_cast<std::size_t>(hit)].data;
      SendMessage(r->parent, WM_NOTIFY, static_cast<WPARAM>(r->id), reinterpret_cast<LPARAM>(&nm));
      return 0;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_PAINT:
      paint(hwnd);
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

LRESULT listViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) states()[hwnd];
  ListViewState* s = stateOf(hwnd);
  if (!s) return DefWindowProc(hwnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    states().erase(hwnd);
    return DefWindowProc(hwnd, msg, wParam, lParam);
  }
  LRESULT result = core(hwnd, *s, msg, wParam, lParam);
  switch (msg) {
    case WM_CREATE:
    case WM_SIZE:
    case WM_SETFONT:
    case WM_VSCROLL:
    case WM_HSCROLL:
    case WM_MOUSEWHEEL:
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case LVM_INSERTCOLUMN:
    case LVM_SETCOLUMNWIDTH:
    case LVM_INSERTITEM:
    case LVM_DELETEITEM:
    case LVM_DELETEALLITEMS:
    case LVM_SCROLL:
      syncBars(hwnd);
      break;
    default:
      break;
  }
  return result;
}

}  // namespace plat
