// The "ListBox" class: a list of strings with item data, one selected item,
// drawn in the system colours. A click or the arrow, page, Home and End keys
// select; with LBS_NOTIFY the parent hears LBN_SELCHANGE and LBN_DBLCLK.
// Indexes outside the list get LB_ERR.
//
// With LBS_OWNERDRAWFIXED the parent measures the items once (WM_MEASUREITEM,
// ODT_LISTBOX) and draws each visible one (WM_DRAWITEM); without
// LBS_HASSTRINGS an owner-drawn list keeps the value it is given as the
// item's data and no text. Typed characters go to the parent of an
// owner-drawn list (or one with LBS_WANTKEYBOARDINPUT) as WM_CHARTOITEM;
// other lists select the next item that begins with the character.
//
// With WS_VSCROLL the list keeps its vertical bar's information (the items,
// a page of the visible rows, the first visible item) and scrolls by its
// WM_VSCROLL; with WS_HSCROLL and a horizontal extent wider than the list,
// the horizontal bar shifts the items by pixels.
//
// "ComboLBox" is the same class as a combo box's drop list: a popup of the
// combo box (owned by its top-level), which hears of clicks and key moves directly and draws and
// measures through the combo box.
//
// User-interface thread only.
#include <algorithm>
#include <cstring>

#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/wnd/WndInternal.h"

namespace plat {

namespace {

WindowRecord* rec(HWND hwnd) { return WindowSystem::get().peek(hwnd); }

int count(const WindowRecord* r) { return static_cast<int>(r->listItems.size()); }

// Where the list's notifications and owner-draw requests go: the parent, a
// drop list's combo box, or the owner of another popup list.
HWND target(const WindowRecord* r) {
  if (r->comboOfList) return r->comboOfList;
  return r->parent ? r->parent : r->owner;
}

bool ownerDrawn(const WindowRecord* r) { return (r->style & LBS_OWNERDRAWFIXED) != 0; }
bool hasStrings(const WindowRecord* r) { return !ownerDrawn(r) || (r->style & LBS_HASSTRINGS); }

// Asks the owner for the item height of an owner-drawn list, once.
void measure(HWND hwnd) {
  WindowRecord* r = WindowSystem::get().peek(hwnd);
  if (!r || !ownerDrawn(r) || r->listMeasured || isComboList(r)) return;
  r->listMeasured = true;
  HWND to = target(r);
  if (!to) return;
  MEASUREITEMSTRUCT mis;
  mis.CtlType = ODT_LISTBOX;
  mis.CtlID = static_cast<UINT>(r->id);
  mis.itemID = 0;
  mis.itemWidth = static_cast<UINT>(r->client.width());
  mis.itemHeight = static_cast<UINT>(r->listItemHeight);
  SendMessage(to, WM_MEASUREITEM, static_cast<WPARAM>(r->id), reinterpret_cast<LPARAM>(&mis));
  if ((r = WindowSystem::get().peek(hwnd)) && mis.itemHeight > 0 && mis.itemHeight < 256)
    r->listItemHeight = static_cast<int>(mis.itemHeight);
}

// The first item after `after` (wrapping round, -1 from the start) whose
// text equals `text` (exact) or begins with it, ignoring case; LB_ERR when
// none does.
LRESULT find(const WindowRecord* r, WPARAM after, const char* text, bool exact) {
  if (!text || count(r) == 0) return LB_ERR;
  std::string want = text;
  int n = count(r);
  int start = static_cast<std::int64_t>(after) < 0 || static_cast<std::int64_t>(after) >= n
                  ? 0
                  : static_cast<int>(after) + 1;
  for (int k = 0; k < n; ++k) {
    int i = (start + k) % n;
    const std::string& t = r->listItems[static_cast<std::size_t>(i)].text;
    if (exact ? equalsNoCase(t, want)
              : t.size() >= want.size() && equalsNoCase(t.substr(0, want.size()), want))
      return i;
  }
  return LB_ERR;
}

bool valid(const WindowRecord* r, WPARAM index) {
  return static_cast<std::int64_t>(index) >= 0 && static_cast<std::int64_t>(index) < count(r);
}

int visibleRows(const WindowRecord* r) {
  return std::max(1, r->client.height() / std::max(1, r->listItemHeight));
}

void notify(HWND hwnd, unsigned code) {
  WindowRecord* r = rec(hwnd);
  if (!r) return;
  if (isComboList(r)) {
    if (code == LBN_SELCHANGE) comboListMoved(hwnd);
    return;
  }
  if (!target(r) || !(r->style & LBS_NOTIFY)) return;
  SendMessage(target(r), WM_COMMAND, MAKEWPARAM(r->id, static_cast<int>(code)),
              reinterpret_cast<LPARAM>(hwnd));
}

// Keeps the item in view by moving the first visible item.
void reveal(WindowRecord* r, int index) {
  if (index < 0) return;
  if (index < r->listTop) r->listTop = index;
  if (index >= r->listTop + visibleRows(r)) r->listTop = index - visibleRows(r) + 1;
}

int lastTop(const WindowRecord* r) { return std::max(0, count(r) - visibleRows(r)); }
int lastLeft(const WindowRecord* r) { return std::max(0, r->listExtent - r->client.width()); }

// The bars' information follows the list; only changes are set.
void syncBars(HWND hwnd) {
  WindowRecord* r = rec(hwnd);
  if (!r) return;
  r->listLeft = std::clamp(r->listLeft, 0, lastLeft(r));
  auto sync = [&](int bar, int max, int page, int pos) {
    SCROLLINFO old;
    old.fMask = SIF_ALL;
    GetScrollInfo(hwnd, bar, &old);
    if (old.nMin == 0 && old.nMax == max && static_cast<int>(old.nPage) == page && old.nPos == pos)
      return;
    SCROLLINFO si;
    si.fMask = SIF_ALL | ((r->style & LBS_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0);
    si.nMin = 0;
    si.nMax = max;
    si.nPage = static_cast<UINT>(std::max(0, page));
    si.nPos = pos;
    SetScrollInfo(hwnd, bar, &si, true);
  };
  if (r->listBars & WS_VSCROLL)
    sync(SB_VERT, std::max(0, count(r) - 1), visibleRows(r), r->listTop);
  if ((r = rec(hwnd)) && (r->listBars & WS_HSCROLL))
    sync(SB_HORZ, std::max(0, r->listExtent - 1), r->client.width(), r->listLeft);
}

// A request of one of the list's own bars.
void scrolled(HWND hwnd, WindowRecord* r, bool vertical, WPARAM wParam) {
  int& at = vertical ? r->listTop : r->listLeft;
  const int line = vertical ? 1 : 8;
  const int page = vertical ? visibleRows(r) : std::max(1, r->client.width());
  const int last = vertical ? lastTop(r) : lastLeft(r);
  const int next = scrollRequestTarget(wParam, at, line, page, last);
  if (next < 0 || next == at) return;
  at = next;
  InvalidateRect(hwnd, nullptr, true);
}

// Selects by user action; the parent hears of a change.
void choose(HWND hwnd, WindowRecord* r, int index) {
  if (count(r) == 0) return;
  index = std::clamp(index, 0, count(r) - 1);
  reveal(r, index);
  InvalidateRect(hwnd, nullptr, true);
  if (index == r->listSel) return;
  r->listSel = index;
  notify(hwnd, LBN_SELCHANGE);
}

void paint(HWND hwnd, WindowRecord* r) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  Rect c;
  GetClientRect(hwnd, &c);
  HWND to = target(r);
  // The background in the brush the owner gives (WM_CTLCOLORLISTBOX).
  HBRUSH brush = to ? reinterpret_cast<HBRUSH>(SendMessage(to, WM_CTLCOLORLISTBOX,
                                                           reinterpret_cast<WPARAM>(dc),
                                                           reinterpret_cast<LPARAM>(hwnd)))
                    : nullptr;
  if (!(r = rec(hwnd))) {
    EndPaint(hwnd, &ps);
    return;
  }
  if (brush)
    dc->fillRect(c, brush);
  else
    dc->fillSolidRect(c, GetSysColor(COLOR_WINDOW));
  dc->selectFont(r->font ? r->font : stockFont(StockObject::DefaultGuiFont));
  dc->setBkMode(BkMode::Transparent);
  to = target(r);
  for (int i = r->listTop; i < count(r); ++i) {
    Rect row{-r->listLeft, (i - r->listTop) * r->listItemHeight,
             std::max(c.right, r->listExtent) - r->listLeft,
             (i - r->listTop + 1) * r->listItemHeight};
    if (row.top >= c.bottom) break;
    bool selected = i == r->listSel;
    if (ownerDrawn(r)) {
      if (!to) continue;
      DRAWITEMSTRUCT dis;
      dis.CtlType = ODT_LISTBOX;
      dis.CtlID = static_cast<UINT>(r->id);
      dis.itemID = static_cast<UINT>(i);
      dis.itemAction = ODA_DRAWENTIRE;
      dis.itemState = (selected ? ODS_SELECTED : 0) |
                      (selected && GetFocus() == hwnd ? ODS_FOCUS : 0) |
                      ((r->style & WS_DISABLED) ? ODS_DISABLED : 0);
      dis.hwndItem = hwnd;
      dis.hDC = dc;
      dis.rcItem = row;
      dis.itemData = r->listItems[static_cast<std::size_t>(i)].data;
      SendMessage(to, WM_DRAWITEM, static_cast<WPARAM>(r->id), reinterpret_cast<LPARAM>(&dis));
      if (!(r = rec(hwnd))) break;
      continue;
    }
    if (selected) dc->fillSolidRect(row, GetSysColor(COLOR_HIGHLIGHT));
    dc->setTextColor(GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    Rect t = row;
    t.left += 2;
    dc->drawText(r->listItems[static_cast<std::size_t>(i)].text, &t,
                 DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  }
  EndPaint(hwnd, &ps);
}

// A typed character: the owner of an owner-drawn list chooses the item,
// others select the next item beginning with it.
void typed(HWND hwnd, WindowRecord* r, WPARAM ch) {
  LRESULT pick = -1;
  if ((ownerDrawn(r) || (r->style & LBS_WANTKEYBOARDINPUT)) && target(r)) {
    pick = SendMessage(target(r), WM_CHARTOITEM,
                       MAKEWPARAM(static_cast<int>(ch), std::max(0, r->listSel)),
                       reinterpret_cast<LPARAM>(hwnd));
    if (!(r = rec(hwnd)) || pick == -2) return;
  }
  if (pick < 0 && hasStrings(r)) {
    char text[2] = {static_cast<char>(ch), 0};
    pick = find(r, static_cast<WPARAM>(r->listSel), text, false);
  }
  if (pick >= 0 && pick < count(r)) choose(hwnd, r, static_cast<int>(pick));
}

}  // namespace

bool isComboList(const WindowRecord* r) { return r && equalsNoCase(r->className, "ComboLBox"); }

namespace {

LRESULT listBoxCore(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowRecord* r = rec(hwnd);
  if (!r) return 0;
  auto& items = r->listItems;
  switch (msg) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
      const char* text = reinterpret_cast<const char*>(lParam);
      int at = msg == LB_ADDSTRING || static_cast<int>(wParam) == -1 ? count(r)
                                                                     : static_cast<int>(wParam);
      if (at < 0 || at > count(r)) return LB_ERR;
      if (hasStrings(r))
        items.insert(items.begin() + at, WindowRecord::ListItem{text ? text : "", 0});
      else
        items.insert(items.begin() + at, WindowRecord::ListItem{"", static_cast<UINT_PTR>(lParam)});
      if (r->listSel >= at) ++r->listSel;
      InvalidateRect(hwnd, nullptr, true);
      return at;
    }
    case LB_DELETESTRING: {
      if (!valid(r, wParam)) return LB_ERR;
      int at = static_cast<int>(wParam);
      items.erase(items.begin() + at);
      if (r->listSel == at)
        r->listSel = -1;
      else if (r->listSel > at)
        --r->listSel;
      r->listTop = std::clamp(r->listTop, 0, std::max(0, count(r) - 1));
      InvalidateRect(hwnd, nullptr, true);
      return count(r);
    }
    case LB_RESETCONTENT:
      items.clear();
      r->listSel = -1;
      r->listTop = 0;
      InvalidateRect(hwnd, nullptr, true);
      return 0;
    case LB_GETCOUNT:
      return count(r);
    case LB_GETTEXT: {
      if (!valid(r, wParam)) return LB_ERR;
      const std::string& t = items[wParam].text;
      if (char* out = reinterpret_cast<char*>(lParam)) std::memcpy(out, t.c_str(), t.size() + 1);
      return static_cast<LRESULT>(t.size());
    }
    case LB_GETTEXTLEN:
      return valid(r, wParam) ? static_cast<LRESULT>(items[wParam].text.size()) : LB_ERR;
    case LB_SETCURSEL:
      InvalidateRect(hwnd, nullptr, true);
      if (!valid(r, wParam)) {
        r->listSel = -1;
        return LB_ERR;
      }
      r->listSel = static_cast<int>(wParam);
      reveal(r, r->listSel);
      return r->listSel;
    case LB_GETCURSEL:
      return r->listSel < 0 ? LB_ERR : r->listSel;
    case LB_GETITEMDATA:
      return valid(r, wParam) ? static_cast<LRESULT>(items[wParam].data) : LB_ERR;
    case LB_SETITEMDATA:
      if (!valid(r, wParam)) return LB_ERR;
      items[wParam].data = static_cast<UINT_PTR>(lParam);
      return 0;
    case LB_GETITEMHEIGHT:
      return r->listItemHeight;
    case LB_SETITEMHEIGHT:
      if (LOWORD(static_cast<WPARAM>(lParam)) == 0 || lParam > 255) return LB_ERR;
      r->listItemHeight = static_cast<int>(lParam);
      InvalidateRect(hwnd, nullptr, true);
      return 0;
    case LB_GETTOPINDEX:
      return r->listTop;
    case LB_SETTOPINDEX:
      if (!valid(r, wParam)) return LB_ERR;
      r->listTop = static_cast<int>(wParam);
      InvalidateRect(hwnd, nullptr, true);
      return 0;
    case LB_SETHORIZONTALEXTENT:
      r->listExtent = std::max(0, static_cast<int>(wParam));
      InvalidateRect(hwnd, nullptr, true);
      return 0;
    case LB_GETHORIZONTALEXTENT:
      return r->listExtent;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
      return find(r, wParam, reinterpret_cast<const char*>(lParam), msg == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
      LRESULT at = find(r, wParam, reinterpret_cast<const char*>(lParam), false);
      if (at < 0) return LB_ERR;
      r->listSel = static_cast<int>(at);
      reveal(r, r->listSel);
      InvalidateRect(hwnd, nullptr, true);
      return at;
    }
    case WM_CHAR:
      typed(hwnd, r, wParam);
      return 0;
    case WM_CREATE:
      r->listBars = r->style & (WS_VSCROLL | WS_HSCROLL);
      measure(hwnd);
      return 0;
    case WM_DESTROY:
      // A drop list that goes before its combo box (with the top-level
      // that owns it) leaves the combo box without a list.
      if (WindowRecord* combo = rec(r->comboOfList)) {
        combo->comboList = nullptr;
        combo->comboDropped = false;
      }
      return 0;
    case WM_STYLECHANGED:
      if (wParam == static_cast<WPARAM>(static_cast<std::int64_t>(GWL_STYLE))) measure(hwnd);
      return 0;
    case LB_GETITEMRECT: {
      auto* out = reinterpret_cast<Rect*>(lParam);
      if (!valid(r, wParam) || !out) return LB_ERR;
      int row = static_cast<int>(wParam) - r->listTop;
      *out = {-r->listLeft, row * r->listItemHeight,
              std::max(r->client.width(), r->listExtent) - r->listLeft,
              (row + 1) * r->listItemHeight};
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // A combo box's list leaves the focus with the combo box.
      if (!isComboList(r)) SetFocus(hwnd);
      if (!(r = rec(hwnd))) return 0;
      int y = GET_Y_LPARAM(lParam);
      if (y < 0) return 0;
      int index = r->listTop + y / std::max(1, r->listItemHeight);
      if (index >= count(r)) return 0;
      if (isComboList(r)) {
        comboListChosen(hwnd, index);
        return 0;
      }
      choose(hwnd, r, index);
      if (msg == WM_LBUTTONDBLCLK) notify(hwnd, LBN_DBLCLK);
      return 0;
    }
    case WM_KEYDOWN: {
      int sel = r->listSel;
      int page = visibleRows(r);
      switch (wParam) {
        case VK_UP:
          choose(hwnd, r, sel < 0 ? 0 : sel - 1);
          break;
        case VK_DOWN:
          choose(hwnd, r, sel + 1);
          break;
        case VK_PRIOR:
          choose(hwnd, r, sel - page);
          break;
        case VK_NEXT:
          choose(hwnd, r, sel + page);
          break;
        case VK_HOME:
          choose(hwnd, r, 0);
          break;
        case VK_END:
          choose(hwnd, r, count(r) - 1);
          break;
        default:
          return DefWindowProc(hwnd, msg, wParam, lParam);
      }
      return 0;
    }
    case WM_VSCROLL:
    case WM_HSCROLL:
      // The list's own bars (a bar control's messages carry its handle).
      if (lParam == 0) scrolled(hwnd, r, msg == WM_VSCROLL, wParam);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      paint(hwnd, r);
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

LRESULT listBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = listBoxCore(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_CREATE:
    case WM_SIZE:
    case WM_STYLECHANGED:
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_LBUTTONDOWN:
    case WM_VSCROLL:
    case WM_HSCROLL:
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
    case LB_DELETESTRING:
    case LB_RESETCONTENT:
    case LB_SETCURSEL:
    case LB_SELECTSTRING:
    case LB_SETTOPINDEX:
    case LB_SETITEMHEIGHT:
    case LB_SETHORIZONTALEXTENT:
      syncBars(hwnd);
      break;
    default:
      break;
  }
  return result;
}

}  // namespace plat
