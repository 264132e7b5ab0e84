// Popup menus: our own menu records and popup windows (see Menu.h).
#include "platform/ui/wnd/Menu.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/base/Log.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/GdiObjects.h"
#include "platform/ui/wnd/Dialog.h"
#include "platform/ui/wnd/WndInternal.h"

namespace plat {

namespace {

constexpr UINT kTypeBits =
    MF_BITMAP | MF_OWNERDRAW | MF_SEPARATOR | MF_MENUBARBREAK | MF_MENUBREAK | MF_RIGHTJUSTIFY;
constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT;
constexpr int kFrame = 3;       // popup border
constexpr int kCheckArea = 18;  // check mark column left of the text
constexpr int kArrowArea = 18;  // cascade arrow column right of the text
constexpr int kAccelGap = 16;   // between the label and the accelerator text
constexpr int kSeparatorHeight = 9;
constexpr int kBarGap = 6;  // MF_MENUBARBREAK: the gap holding the bar

struct Item {
  UINT type = MFT_STRING;
  UINT state = 0;
  UINT id = 0;
  HMENU sub = nullptr;
  std::string text;
  UINT_PTR data = 0;
};

struct MenuRecord {
  bool popup = true;
  std::vector<Item> items;
  HBRUSH background = nullptr;
  UINT_PTR menuData = 0;
};

struct Menus {
  std::unordered_map<HMENU, std::unique_ptr<MenuRecord>> records;
  std::uintptr_t next = 0x20000;
};

Menus& menus() {
  static Menus m;
  return m;
}

MenuRecord* peekMenu(HMENU m) {
  auto it = menus().records.find(m);
  return it == menus().records.end() ? nullptr : it->second.get();
}

MenuRecord* findMenu(HMENU m, const char* caller) {
  MenuRecord* r = peekMenu(m);
  if (!r) log(LogLevel::Warning, "%s: not a menu handle", caller);
  return r;
}

HMENU newMenu(bool popup) {
  auto& ms = menus();
  HMENU h = reinterpret_cast<HMENU>(ms.next++);
  auto r = std::make_unique<MenuRecord>();
  r->popup = popup;
  ms.records.emplace(h, std::move(r));
  return h;
}

struct Where {
  MenuRecord* menu = nullptr;
  HMENU handle = nullptr;
  std::size_t index = 0;
};

// An item by position, or by command searching the cascades too.
std::optional<Where> locate(HMENU handle, UINT position, UINT flags, int depth = 0) {
  MenuRecord* m = peekMenu(handle);
  if (!m || depth > 16) return std::nullopt;
  if (flags & MF_BYPOSITION) {
    if (position >= m->items.size()) return std::nullopt;
    return Where{m, handle, position};
  }
  for (std::size_t i = 0; i < m->items.size(); ++i)
    if (!m->items[i].sub && !(m->items[i].type & MF_SEPARATOR) && m->items[i].id == position)
      return Where{m, handle, i};
  for (const Item& it : m->items)
    if (it.sub)
      if (auto w = locate(it.sub, position, flags, depth + 1)) return w;
  return std::nullopt;
}

bool makeItem(UINT flags, UINT_PTR newItem, const std::string& text, UINT_PTR data, Item* out,
              const char* caller) {
  Item it;
  it.type = flags & kTypeBits;
  it.state = flags & kStateBits;
  if (flags & MF_POPUP) {
    it.sub = reinterpret_cast<HMENU>(newItem);
    if (!peekMenu(it.sub)) {
      log(LogLevel::Warning, "%s: MF_POPUP without a valid sub-menu", caller);
      return false;
    }
  } else if (!(flags & MF_SEPARATOR)) {
    it.id = static_cast<UINT>(newItem);
  }
  it.data = data;
  if (!(flags & (MF_OWNERDRAW | MF_SEPARATOR))) it.text = text;
  *out = std::move(it);
  return true;
}

bool destroyMenuTree(HMENU handle, int depth) {
  auto& ms = menus();
  auto it = ms.records.find(handle);
  if (it == ms.records.end() || depth > 16) return false;
  std::unique_ptr<MenuRecord> r = std::move(it->second);
  ms.records.erase(it);
  for (const Item& item : r->items)
    if (item.sub) destroyMenuTree(item.sub, depth + 1);
  return true;
}

bool disabled(const Item& it) { return it.state & (MF_GRAYED | MF_DISABLED); }
bool separator(const Item& it) { return it.type & MF_SEPARATOR; }

std::string labelPart(const std::string& text, bool accelerator) {
  auto tab = text.find('\t');
  if (tab == std::string::npos) return accelerator ? std::string() : text;
  return accelerator ? text.substr(tab + 1) : text.substr(0, tab);
}

// The mnemonic letter of an item's text ('&x'), upper-cased; 0 when none.
unsigned mnemonic(const std::string& text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return static_cast<unsigned>(std::toupper(static_cast<unsigned char>(text[i + 1])));
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Tracking state.

struct Level {
  HMENU menu = nullptr;
  HWND window = nullptr;
  int selected = -1;
  std::vector<Rect> rects;  // client coordinates
  std::vector<int> bars;    // x of the MF_MENUBARBREAK lines
};

struct Tracker {
  HWND owner = nullptr;
  HMENU root = nullptr;  // the menu TrackPopupMenu was given
  UINT flags = 0;
  std::vector<Level> levels;
  bool done = false;
  UINT chosen = 0;
  bool pressed = false;  // a button went down inside the menu
  int barStep = 0;       // TPM_MENUBAR: -1 / +1 when Left / Right ended it
  bool notify() const { return !(flags & TPM_NONOTIFY); }
};

Tracker* g_tracker = nullptr;
int g_lastBarStep = 0;

std::function<UINT(HWND, HMENU)>& menuHook() {
  static std::function<UINT(HWND, HMENU)> hook;
  return hook;
}

HFONT menuFont() { return stockFont(StockObject::DefaultGuiFont); }

int standardItemHeight() {
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, menuFont());
  TextMetrics tm;
  GetTextMetrics(dc, &tm);
  DeleteDC(dc);
  return std::max(17, static_cast<int>(tm.tmHeight) + 6);
}

// Lays out a popup: items stacked in columns, a new column at each break.
Size layoutLevel(Tracker& t, Level& level) {
  MenuRecord* m = peekMenu(level.menu);
  level.rects.clear();
  level.bars.clear();
  if (!m) return {0, 0};
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, menuFont());
  const int standard = standardItemHeight();
  struct Column {
    std::size_t first, last;
    int width;
    bool bar;
  };
  std::vector<Column> columns;
  std::vector<Size> sizes(m->items.size());
  for (std::size_t i = 0; i < m->items.size(); ++i) {
    const Item& it = m->items[i];
    if (i == 0 || (it.type & (MF_MENUBREAK | MF_MENUBARBREAK)))
      columns.push_back({i, i, 0, i > 0 && (it.type & MF_MENUBARBREAK)});
    Size s{0, standard};
    // An owner-drawn separator is measured by its owner like any owner-drawn
    // item.
    if (separator(it) && !(it.type & MF_OWNERDRAW)) {
      s.cy = kSeparatorHeight;
    } else if (it.type & MF_OWNERDRAW) {
      MEASUREITEMSTRUCT mis;
      mis.CtlType = ODT_MENU;
      mis.itemID = it.id;
      mis.itemHeight = static_cast<UINT>(standard);
      mis.itemData = it.data;
      if (IsWindow(t.owner))
        SendMessage(t.owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
      s = {static_cast<int>(mis.itemWidth), static_cast<int>(mis.itemHeight)};
    } else {
      Rect label{0, 0, 0, 0}, accel{0, 0, 0, 0};
      DrawText(dc, labelPart(it.text, false), &label, DT_SINGLELINE | DT_CALCRECT);
      std::string a = labelPart(it.text, true);
      if (!a.empty()) DrawText(dc, a, &accel, DT_SINGLELINE | DT_CALCRECT);
      s.cx = kCheckArea + label.width() + (a.empty() ? 0 : kAccelGap + accel.width()) + kArrowArea;
    }
    sizes[i] = s;
    columns.back().last = i;
    columns.back().width = std::max(columns.back().width, s.cx);
  }
  DeleteDC(dc);
  int x = kFrame, height = 0;
  level.rects.resize(m->items.size());
  for (const Column& c : columns) {
    if (c.bar) {
      level.bars.push_back(x + kBarGap / 2 - 1);
      x += kBarGap;
    }
    int y = kFrame;
    for (std::size_t i = c.first; i <= c.last; ++i) {
      level.rects[i] = {x, y, x + c.width, y + sizes[i].cy};
      y += sizes[i].cy;
    }
    height = std::max(height, y - kFrame);
    x += c.width;
  }
  return {x + kFrame, height + 2 * kFrame};
}

Level* levelOf(HWND popup, int* index = nullptr) {
  if (!g_tracker) return nullptr;
  for (std::size_t i = 0; i < g_tracker->levels.size(); ++i)
    if (g_tracker->levels[i].window == popup) {
      if (index) *index = static_cast<int>(i);
      return &g_tracker->levels[i];
    }
  return nullptr;
}

void drawCheck(HDC dc, const Rect& area, bool radio, ColorRef colour) {
  int cx = area.left + kCheckArea / 2, cy = (area.top + area.bottom) / 2;
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  if (radio) {
    HBRUSH b = CreateSolidBrush(colour);
    HGDIOBJ oldBrush = SelectObject(dc, b);
    Ellipse(dc, cx - 3, cy - 3, cx + 3, cy + 3);
    SelectObject(dc, oldBrush);
    DeleteObject(b);
  } else {
    for (int k = 0; k < 3; ++k) {
      MoveToEx(dc, cx - 3, cy - 1 + k, nullptr);
      LineTo(dc, cx - 1, cy + 1 + k);
      LineTo(dc, cx + 4, cy - 4 + k);
    }
  }
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

void drawArrow(HDC dc, const Rect& r, ColorRef colour) {
  int x = r.right - kArrowArea / 2 - 2, cy = (r.top + r.bottom) / 2;
  Point tri[3] = {{x, cy - 4}, {x + 4, cy}, {x, cy + 4}};
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HBRUSH b = CreateSolidBrush(colour);
  HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, b);
  Polygon(dc, tri, 3);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(b);
}

void drawItem(HDC dc, const Tracker& t, const Level& level, std::size_t index, UINT action) {
  MenuRecord* m = peekMenu(level.menu);
  if (!m || index >= m->items.size() || index >= level.rects.size()) return;
  const Item& it = m->items[index];
  const Rect& r = level.rects[index];
  bool selected = static_cast<int>(index) == level.selected;
  if (it.type & MF_OWNERDRAW) {
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_MENU;
    dis.itemID = it.id;
    dis.itemAction = action;
    dis.itemState = (selected ? ODS_SELECTED : 0) | ((it.state & MF_CHECKED) ? ODS_CHECKED : 0) |
                    ((it.state & MF_GRAYED) ? ODS_GRAYED : 0) |
                    ((it.state & MF_DISABLED) ? ODS_DISABLED : 0);
    dis.hwndItem = reinterpret_cast<HWND>(level.menu);
    dis.hDC = dc;
    dis.rcItem = r;
    dis.itemData = it.data;
    if (IsWindow(t.owner)) SendMessage(t.owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
    return;
  }
  HBRUSH back = m->background ? m->background : nullptr;
  HBRUSH face = back ? back : CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  if (separator(it)) {
    FillRect(dc, &r, face);
    int y = (r.top + r.bottom) / 2 - 1;
    Rect dark{r.left + 1, y, r.right - 1, y + 1}, light{r.left + 1, y + 1, r.right - 1, y + 2};
    HBRUSH s = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
    HBRUSH h = CreateSolidBrush(GetSysColor(COLOR_BTNHIGHLIGHT));
    FillRect(dc, &dark, s);
    FillRect(dc, &light, h);
    DeleteObject(s);
    DeleteObject(h);
    if (!back) DeleteObject(face);
    return;
  }
  HBRUSH hilite = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
  FillRect(dc, &r, selected ? hilite : face);
  DeleteObject(hilite);
  if (!back) DeleteObject(face);
  ColorRef text = selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_WINDOWTEXT);
  SelectObject(dc, menuFont());
  SetBkMode(dc, TRANSPARENT);
  auto drawTexts = [&](ColorRef c, int offset) {
    SetTextColor(dc, c);
    Rect label{r.left + kCheckArea + offset, r.top + offset, r.right - kArrowArea + offset,
               r.bottom + offset};
    DrawText(dc, labelPart(it.text, false), &label, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    std::string a = labelPart(it.text, true);
    if (!a.empty()) DrawText(dc, a, &label, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
  };
  ColorRef mark = text;
  if (it.state & MF_GRAYED) {
    if (!selected) drawTexts(GetSysColor(COLOR_BTNHIGHLIGHT), 1);
    mark = GetSysColor(COLOR_BTNSHADOW);
  }
  drawTexts(mark, 0);
  if (it.state & MF_CHECKED) drawCheck(dc, r, it.type & MFT_RADIOCHECK, mark);
  if (it.sub) drawArrow(dc, r, mark);
}

void paintLevel(HWND popup) {
  Level* level = levelOf(popup);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(popup, &ps);
  if (!dc) return;
  Rect client;
  GetClientRect(popup, &client);
  MenuRecord* m = level ? peekMenu(level->menu) : nullptr;
  HBRUSH face = m && m->background ? m->background : CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  FillRect(dc, &client, face);
  if (!(m && m->background)) DeleteObject(face);
  // A raised frame: light outside top-left, dark outside bottom-right.
  auto line = [dc](int l, int t, int r, int b, int colour) {
    Rect rc{l, t, r, b};
    HBRUSH br = CreateSolidBrush(GetSysColor(colour));
    FillRect(dc, &rc, br);
    DeleteObject(br);
  };
  int w = client.right, h = client.bottom;
  line(0, 0, w, 1, COLOR_3DLIGHT);
  line(0, 0, 1, h, COLOR_3DLIGHT);
  line(1, 1, w - 1, 2, COLOR_BTNHIGHLIGHT);
  line(1, 1, 2, h - 1, COLOR_BTNHIGHLIGHT);
  line(0, h - 1, w, h, COLOR_3DDKSHADOW);
  line(w - 1, 0, w, h, COLOR_3DDKSHADOW);
  line(1, h - 2, w - 1, h - 1, COLOR_BTNSHADOW);
  line(w - 2, 1, w - 1, h - 1, COLOR_BTNSHADOW);
  if (level && g_tracker) {
    for (int x : level->bars) {
      line(x, kFrame, x + 1, h - kFrame, COLOR_BTNSHADOW);
      line(x + 1, kFrame, x + 2, h - kFrame, COLOR_BTNHIGHLIGHT);
    }
    for (std::size_t i = 0; i < level->rects.size(); ++i)
      drawItem(dc, *g_tracker, *level, i, ODA_DRAWENTIRE);
  }
  EndPaint(popup, &ps);
}

void redrawItem(Tracker& t, Level& level, int index) {
  if (index < 0) return;
  HDC dc = GetDC(level.window);
  if (!dc) return;
  drawItem(dc, t, level, static_cast<std::size_t>(index), ODA_SELECT);
  ReleaseDC(level.window, dc);
}

void closeLevelsFrom(Tracker& t, std::size_t from) {
  while (t.levels.size() > from) {
    Level level = t.levels.back();
    t.levels.pop_back();
    if (t.notify() && IsWindow(t.owner))
      SendMessage(t.owner, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(level.menu), 0);
    if (IsWindow(level.window)) DestroyWindow(level.window);
  }
}

void select(Tracker& t, std::size_t levelIndex, int index, bool byMouse) {
  if (levelIndex >= t.levels.size()) return;
  closeLevelsFrom(t, levelIndex + 1);
  Level& level = t.levels[levelIndex];
  if (level.selected == index) return;
  int old = level.selected;
  level.selected = index;
  redrawItem(t, level, old);
  redrawItem(t, level, index);
  MenuRecord* m = peekMenu(level.menu);
  if (!m || index < 0 || !t.notify() || !IsWindow(t.owner)) return;
  const Item& it = m->items[static_cast<std::size_t>(index)];
  UINT flags =
      it.type | it.state | MF_HILITE | (it.sub ? MF_POPUP : 0) | (byMouse ? MF_MOUSESELECT : 0);
  int first = it.sub ? index : static_cast<int>(it.id);
  SendMessage(t.owner, WM_MENUSELECT, MAKEWPARAM(first, static_cast<int>(flags & 0xFFFF)),
              reinterpret_cast<LPARAM>(level.menu));
}

bool openLevel(Tracker& t, HMENU menu, Point at, int indexInParent, const Rect* avoid) {
  if (t.notify() && IsWindow(t.owner))
    SendMessage(t.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                MAKELPARAM(indexInParent, 0));
  if (!peekMenu(menu) || t.done) return false;
  Level level;
  level.menu = menu;
  Size size = layoutLevel(t, level);
  const int screenW = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const int screenH = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  if (at.x + size.cx > screenW) at.x = avoid ? avoid->left - size.cx : screenW - size.cx;
  if (at.y + size.cy > screenH) at.y = screenH - size.cy;
  at.x = std::max(at.x, 0);
  at.y = std::max(at.y, 0);
  level.window =
      CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, "#32768", "",
                     WS_POPUP | WS_CLIPSIBLINGS, at.x, at.y, size.cx, size.cy, t.owner, 0);
  if (!level.window) return false;
  t.levels.push_back(std::move(level));
  HWND w = t.levels.back().window;
  ShowWindow(w, SW_SHOWNA);
  UpdateWindow(w);
  return true;
}

// Opens the cascade of the selected item of the level.
bool openSub(Tracker& t, std::size_t levelIndex, bool selectFirst);

int nextSelectable(const MenuRecord* m, int from, int step) {
  int n = static_cast<int>(m->items.size());
  if (n == 0) return -1;
  int i = from;
  for (int k = 0; k < n; ++k) {
    i = i < 0 ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
    if (!separator(m->items[static_cast<std::size_t>(i)])) return i;
  }
  return -1;
}

bool openSub(Tracker& t, std::size_t levelIndex, bool selectFirst) {
  if (levelIndex >= t.levels.size()) return false;
  Level& level = t.levels[levelIndex];
  MenuRecord* m = peekMenu(level.menu);
  if (!m || level.selected < 0) return false;
  const Item& it = m->items[static_cast<std::size_t>(level.selected)];
  if (!it.sub || disabled(it)) return false;
  if (t.levels.size() > levelIndex + 1) return true;  // already open
  Rect wr;
  GetWindowRect(level.window, &wr);
  Rect ir = level.rects[static_cast<std::size_t>(level.selected)];
  Rect itemOnScreen{wr.left + ir.left, wr.top + ir.top, wr.left + ir.right, wr.top + ir.bottom};
  Point at{itemOnScreen.right, itemOnScreen.top - kFrame};
  HMENU sub = it.sub;
  int index = level.selected;
  if (!openLevel(t, sub, at, index, &wr)) return false;
  if (selectFirst) {
    MenuRecord* sm = peekMenu(sub);
    if (sm) select(t, t.levels.size() - 1, nextSelectable(sm, -1, 1), false);
  }
  return true;
}

void finish(Tracker& t, UINT command) {
  if (t.done) return;
  t.done = true;
  t.chosen = command;
  wakePump();
}

// Return or a click on an item: a cascade opens, a command ends the menu.
void activate(Tracker& t, std::size_t levelIndex, int index, bool byMouse) {
  if (levelIndex >= t.levels.size() || index < 0) return;
  MenuRecord* m = peekMenu(t.levels[levelIndex].menu);
  if (!m || static_cast<std::size_t>(index) >= m->items.size()) return;
  const Item& it = m->items[static_cast<std::size_t>(index)];
  if (separator(it) || disabled(it)) return;
  select(t, levelIndex, index, byMouse);
  if (it.sub)
    openSub(t, levelIndex, !byMouse);
  else
    finish(t, it.id);
}

void keyDown(Tracker& t, unsigned vk) {
  if (t.levels.empty()) return;
  std::size_t deepest = t.levels.size() - 1;
  Level& level = t.levels[deepest];
  MenuRecord* m = peekMenu(level.menu);
  if (!m) return;
  switch (vk) {
    case VK_DOWN:
    case VK_UP:
      select(t, deepest, nextSelectable(m, level.selected, vk == VK_DOWN ? 1 : -1), false);
      return;
    case VK_HOME:
      select(t, deepest, nextSelectable(m, -1, 1), false);
      return;
    case VK_END:
      select(t, deepest, nextSelectable(m, -1, -1), false);
      return;
    case VK_RIGHT:
      if (!openSub(t, deepest, true) && (t.flags & TPM_MENUBAR)) {
        t.barStep = 1;
        finish(t, 0);
      }
      return;
    case VK_LEFT:
      if (deepest > 0) {
        closeLevelsFrom(t, deepest);
      } else if (t.flags & TPM_MENUBAR) {
        t.barStep = -1;
        finish(t, 0);
      }
      return;
    case VK_ESCAPE:
      if (deepest > 0)
        closeLevelsFrom(t, deepest);
      else
        finish(t, 0);
      return;
    case VK_RETURN:
      activate(t, deepest, level.selected, false);
      return;
    default:
      break;
  }
}

// A mnemonic letter: the only item with it is activated; several are
// selected in turn.
void mnemonicKey(Tracker& t, unsigned ch) {
  if (t.levels.empty() || !ch) return;
  ch = static_cast<unsigned>(std::toupper(static_cast<int>(ch & 0xFF)));
  std::size_t deepest = t.levels.size() - 1;
  Level& level = t.levels[deepest];
  MenuRecord* m = peekMenu(level.menu);
  if (!m) return;
  std::vector<int> matches;
  for (std::size_t i = 0; i < m->items.size(); ++i)
    if (!separator(m->items[i]) && !(m->items[i].type & MF_OWNERDRAW) &&
        mnemonic(m->items[i].text) == ch)
      matches.push_back(static_cast<int>(i));
  if (matches.empty()) return;
  if (matches.size() == 1) {
    activate(t, deepest, matches[0], false);
    return;
  }
  auto next = std::upper_bound(matches.begin(), matches.end(), level.selected);
  select(t, deepest, next == matches.end() ? matches[0] : *next, false);
}

// The level and item under a screen point, deepest popup first.
bool hitItem(const Tracker& t, Point screen, std::size_t* levelIndex, int* index) {
  for (std::size_t k = t.levels.size(); k-- > 0;) {
    const Level& level = t.levels[k];
    Rect wr;
    if (!GetWindowRect(level.window, &wr) || !PtInRect(wr, screen)) continue;
    *levelIndex = k;
    *index = -1;
    Point c{screen.x - wr.left, screen.y - wr.top};
    for (std::size_t i = 0; i < level.rects.size(); ++i)
      if (PtInRect(level.rects[i], c)) *index = static_cast<int>(i);
    return true;
  }
  return false;
}

void mouseMessage(Tracker& t, HWND popup, UINT msg, LPARAM lParam) {
  Point screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ClientToScreen(popup, &screen);
  std::size_t levelIndex = 0;
  int index = -1;
  bool inside = hitItem(t, screen, &levelIndex, &index);
  MenuRecord* m = inside ? peekMenu(t.levels[levelIndex].menu) : nullptr;
  bool onItem = m && index >= 0 && !separator(m->items[static_cast<std::size_t>(index)]);
  switch (msg) {
    case WM_MOUSEMOVE:
      if (onItem) {
        select(t, levelIndex, index, true);
        openSub(t, levelIndex, false);
      }
      return;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      if (!inside)
        finish(t, 0);
      else
        t.pressed = true;
      return;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      if (onItem && (t.pressed || t.levels[levelIndex].selected == index))
        activate(t, levelIndex, index, true);
      return;
    default:
      return;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The popup window class.

LRESULT menuClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      paintLevel(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_MOUSEACTIVATE:
      return 3;  // MA_NOACTIVATE
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (g_tracker && levelOf(hwnd)) {
        unsigned vk = static_cast<unsigned>(wParam);
        if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
          mnemonicKey(*g_tracker, vk);
        else
          keyDown(*g_tracker, vk);
      }
      return 0;
    case WM_CHAR:
    case WM_SYSCHAR:
      if (g_tracker && levelOf(hwnd)) mnemonicKey(*g_tracker, static_cast<unsigned>(wParam));
      return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      if (g_tracker && levelOf(hwnd)) mouseMessage(*g_tracker, hwnd, msg, lParam);
      return 0;
    case WM_CAPTURECHANGED:
      // Another window took the mouse: the menu goes.
      if (g_tracker && levelOf(hwnd) && reinterpret_cast<HWND>(lParam) != hwnd)
        finish(*g_tracker, 0);
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

bool menuPreTranslate(MSG* msg) {
  if (!g_tracker || g_tracker->done || g_tracker->levels.empty()) return false;
  switch (msg->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR:
    case WM_SYSCHAR: {
      HWND deepest = g_tracker->levels.back().window;
      SendMessage(deepest,
                  msg->message == WM_SYSKEYDOWN ? WM_KEYDOWN
                  : msg->message == WM_SYSCHAR  ? WM_CHAR
                                                : msg->message,
                  msg->wParam, msg->lParam);
      return true;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP:
      return true;
    default:
      return false;
  }
}

void destroyAllMenus() {
  if (g_tracker) finish(*g_tracker, 0);
  menus().records.clear();
}

// ---------------------------------------------------------------------------
// Menu records.

HMENU CreateMenu() { return newMenu(false); }
HMENU CreatePopupMenu() { return newMenu(true); }

bool DestroyMenu(HMENU menu) {
  if (!peekMenu(menu)) {
    log(LogLevel::Warning, "DestroyMenu: not a menu handle");
    return false;
  }
  return destroyMenuTree(menu, 0);
}

bool IsMenu(HMENU menu) { return peekMenu(menu) != nullptr; }

bool AppendMenu(HMENU menu, UINT flags, UINT_PTR newItem, const std::string& text, UINT_PTR data) {
  MenuRecord* m = findMenu(menu, "AppendMenu");
  Item it;
  if (!m || !makeItem(flags, newItem, text, data, &it, "AppendMenu")) return false;
  m->items.push_back(std::move(it));
  return true;
}

bool InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR newItem, const std::string& text,
                UINT_PTR data) {
  MenuRecord* m = findMenu(menu, "InsertMenu");
  Item it;
  if (!m || !makeItem(flags, newItem, text, data, &it, "InsertMenu")) return false;
  if (flags & MF_BYPOSITION) {
    // Positions past the end (0xFFFFFFFF among them) append.
    std::size_t at = std::min<std::size_t>(position, m->items.size());
    m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(it));
    return true;
  }
  auto w = locate(menu, position, flags);
  if (!w) {
    log(LogLevel::Warning, "InsertMenu: no item with command %u", position);
    return false;
  }
  w->menu->items.insert(w->menu->items.begin() + static_cast<std::ptrdiff_t>(w->index),
                        std::move(it));
  return true;
}

bool ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR newItem, const std::string& text,
                UINT_PTR data) {
  if (!findMenu(menu, "ModifyMenu")) return false;
  auto w = locate(menu, position, flags);
  Item it;
  if (!w || !makeItem(flags, newItem, text, data, &it, "ModifyMenu")) return false;
  Item& old = w->menu->items[w->index];
  // A sub-menu replaced by ModifyMenu is destroyed, as the platform does.
  if (old.sub && old.sub != it.sub) destroyMenuTree(old.sub, 0);
  old = std::move(it);
  return true;
}

namespace {
bool removeItem(HMENU menu, UINT position, UINT flags, bool destroySub, const char* caller) {
  if (!findMenu(menu, caller)) return false;
  auto w = locate(menu, position, flags);
  if (!w) return false;
  HMENU sub = w->menu->items[w->index].sub;
  w->menu->items.erase(w->menu->items.begin() + static_cast<std::ptrdiff_t>(w->index));
  if (destroySub && sub) destroyMenuTree(sub, 0);
  return true;
}
}  // namespace

bool DeleteMenu(HMENU menu, UINT position, UINT flags) {
  return removeItem(menu, position, flags, true, "DeleteMenu");
}

bool RemoveMenu(HMENU menu, UINT position, UINT flags) {
  return removeItem(menu, position, flags, false, "RemoveMenu");
}

DWORD CheckMenuItem(HMENU menu, UINT position, UINT flags) {
  if (!findMenu(menu, "CheckMenuItem")) return 0xFFFFFFFF;
  auto w = locate(menu, position, flags);
  if (!w) return 0xFFFFFFFF;
  Item& it = w->menu->items[w->index];
  DWORD old = it.state & MF_CHECKED;
  it.state = (it.state & ~MF_CHECKED) | (flags & MF_CHECKED);
  return old;
}

DWORD EnableMenuItem(HMENU menu, UINT position, UINT flags) {
  if (!findMenu(menu, "EnableMenuItem")) return 0xFFFFFFFF;
  auto w = locate(menu, position, flags);
  if (!w) return 0xFFFFFFFF;
  Item& it = w->menu->items[w->index];
  DWORD old = it.state & (MF_GRAYED | MF_DISABLED);
  it.state = (it.state & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return old;
}

bool HiliteMenuItem(HWND, HMENU menu, UINT position, UINT flags) {
  if (!findMenu(menu, "HiliteMenuItem")) return false;
  auto w = locate(menu, position, flags);
  if (!w) return false;
  Item& it = w->menu->items[w->index];
  it.state = (it.state & ~MF_HILITE) | (flags & MF_HILITE);
  return true;
}

int GetMenuItemCount(HMENU menu) {
  MenuRecord* m = findMenu(menu, "GetMenuItemCount");
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  MenuRecord* m = findMenu(menu, "GetMenuItemID");
  if (!m || position < 0 || static_cast<std::size_t>(position) >= m->items.size())
    return 0xFFFFFFFF;
  const Item& it = m->items[static_cast<std::size_t>(position)];
  return it.sub ? 0xFFFFFFFF : it.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  MenuRecord* m = findMenu(menu, "GetSubMenu");
  if (!m || position < 0 || static_cast<std::size_t>(position) >= m->items.size()) return nullptr;
  return m->items[static_cast<std::size_t>(position)].sub;
}

UINT GetMenuState(HMENU menu, UINT position, UINT flags) {
  if (!findMenu(menu, "GetMenuState")) return 0xFFFFFFFF;
  auto w = locate(menu, position, flags);
  if (!w) return 0xFFFFFFFF;
  const Item& it = w->menu->items[w->index];
  UINT state = it.type | it.state;
  if (it.sub) {
    MenuRecord* sm = peekMenu(it.sub);
    state |= MF_POPUP | ((sm ? static_cast<UINT>(sm->items.size()) & 0xFF : 0) << 8);
  }
  return state;
}

int GetMenuString(HMENU menu, UINT position, char* buffer, int size, UINT flags) {
  if (!findMenu(menu, "GetMenuString")) return 0;
  auto w = locate(menu, position, flags);
  if (!w) return 0;
  const std::string& text = w->menu->items[w->index].text;
  if (!buffer) return static_cast<int>(text.size());
  if (size <= 0) return 0;
  int n = std::min(static_cast<int>(text.size()), size - 1);
  std::copy_n(text.data(), n, buffer);
  buffer[n] = '\0';
  return n;
}

std::string menuString(HMENU menu, UINT position, UINT flags) {
  if (!findMenu(menu, "menuString")) return {};
  auto w = locate(menu, position, flags);
  return w ? w->menu->items[w->index].text : std::string();
}

bool GetMenuItemInfo(HMENU menu, UINT item, bool byPosition, MENUITEMINFO* info) {
  if (!findMenu(menu, "GetMenuItemInfo") || !info) return false;
  auto w = locate(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
  if (!w) return false;
  const Item& it = w->menu->items[w->index];
  if (info->fMask & (MIIM_FTYPE | MIIM_TYPE)) info->fType = it.type;
  if (info->fMask & MIIM_STATE) info->fState = it.state;
  if (info->fMask & MIIM_ID) info->wID = it.id;
  if (info->fMask & MIIM_SUBMENU) info->hSubMenu = it.sub;
  if (info->fMask & MIIM_DATA) info->dwItemData = it.data;
  if (info->fMask & (MIIM_STRING | MIIM_TYPE)) info->text = it.text;
  return true;
}

namespace {
void applyInfo(Item& it, const MENUITEMINFO& info) {
  if (info.fMask & (MIIM_FTYPE | MIIM_TYPE)) it.type = info.fType;
  if (info.fMask & MIIM_STATE) it.state = info.fState;
  if (info.fMask & MIIM_ID) it.id = info.wID;
  if (info.fMask & MIIM_SUBMENU) it.sub = info.hSubMenu;
  if (info.fMask & MIIM_DATA) it.data = info.dwItemData;
  if ((info.fMask & MIIM_STRING) ||
      ((info.fMask & MIIM_TYPE) && !(info.fType & (MFT_SEPARATOR | MFT_OWNERDRAW | MFT_BITMAP))))
    it.text = info.text;
}
bool validInfo(const MENUITEMINFO* info, const char* caller) {
  if (!info) return false;
  if ((info->fMask & MIIM_SUBMENU) && info->hSubMenu && !peekMenu(info->hSubMenu)) {
    log(LogLevel::Warning, "%s: not a menu handle as sub-menu", caller);
    return false;
  }
  return true;
}
}  // namespace

bool SetMenuItemInfo(HMENU menu, UINT item, bool byPosition, const MENUITEMINFO* info) {
  if (!findMenu(menu, "SetMenuItemInfo") || !validInfo(info, "SetMenuItemInfo")) return false;
  auto w = locate(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
  if (!w) return false;
  applyInfo(w->menu->items[w->index], *info);
  return true;
}

bool InsertMenuItem(HMENU menu, UINT item, bool byPosition, const MENUITEMINFO* info) {
  MenuRecord* m = findMenu(menu, "InsertMenuItem");
  if (!m || !validInfo(info, "InsertMenuItem")) return false;
  Item it;
  applyInfo(it, *info);
  if (byPosition) {
    std::size_t at = std::min<std::size_t>(item, m->items.size());
    m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(it));
    return true;
  }
  auto w = locate(menu, item, MF_BYCOMMAND);
  if (!w) return false;
  w->menu->items.insert(w->menu->items.begin() + static_cast<std::ptrdiff_t>(w->index),
                        std::move(it));
  return true;
}

bool SetMenuDefaultItem(HMENU menu, UINT item, bool byPosition) {
  MenuRecord* m = findMenu(menu, "SetMenuDefaultItem");
  if (!m) return false;
  std::optional<Where> w;
  if (item != 0xFFFFFFFF) {
    w = locate(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    if (!w || w->menu != m) return false;
  }
  for (Item& it : m->items) it.state &= ~MF_DEFAULT;
  if (w) m->items[w->index].state |= MF_DEFAULT;
  return true;
}

UINT GetMenuDefaultItem(HMENU menu, bool byPosition, UINT flags) {
  MenuRecord* m = findMenu(menu, "GetMenuDefaultItem");
  if (!m) return 0xFFFFFFFF;
  for (std::size_t i = 0; i < m->items.size(); ++i) {
    const Item& it = m->items[i];
    if (!(it.state & MF_DEFAULT)) continue;
    if (disabled(it) && !(flags & GMDI_USEDISABLED)) return 0xFFFFFFFF;
    if (it.sub && (flags & GMDI_GOINTOPOPUPS)) {
      UINT inner = GetMenuDefaultItem(it.sub, byPosition, flags);
      if (inner != 0xFFFFFFFF) return inner;
    }
    return byPosition ? static_cast<UINT>(i) : (it.sub ? 0xFFFFFFFF : it.id);
  }
  return 0xFFFFFFFF;
}

bool SetMenuInfo(HMENU menu, const MENUINFO* info) {
  MenuRecord* m = findMenu(menu, "SetMenuInfo");
  if (!m || !info) return false;
  if (info->fMask & MIM_BACKGROUND) m->background = info->hbrBack;
  if (info->fMask & MIM_MENUDATA) m->menuData = info->dwMenuData;
  return true;
}

bool GetMenuInfo(HMENU menu, MENUINFO* info) {
  MenuRecord* m = findMenu(menu, "GetMenuInfo");
  if (!m || !info) return false;
  if (info->fMask & MIM_BACKGROUND) info->hbrBack = m->background;
  if (info->fMask & MIM_MENUDATA) info->dwMenuData = m->menuData;
  return true;
}

// ---------------------------------------------------------------------------
// Tracking.

int TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const Rect*) {
  MenuRecord* m = findMenu(menu, "TrackPopupMenu");
  if (!m) return 0;
  if (!WindowSystem::get().find(owner, "TrackPopupMenu")) return 0;
  if (g_tracker) {
    log(LogLevel::Warning, "TrackPopupMenu: a menu is already being tracked");
    return 0;
  }
  Tracker t;
  t.owner = owner;
  t.root = menu;
  t.flags = flags;
  g_tracker = &t;
  if (t.notify()) SendMessage(owner, WM_ENTERMENULOOP, 1, 0);
  // Alignment needs the size, so lay out once for it.
  Level probe;
  probe.menu = menu;
  Size size{0, 0};
  // Owner-drawn items are measured by the owner here as well, so that the
  // menu is placed by the size it will have.
  if (flags & (TPM_CENTERALIGN | TPM_RIGHTALIGN | TPM_VCENTERALIGN | TPM_BOTTOMALIGN))
    size = layoutLevel(t, probe);
  if (flags & TPM_RIGHTALIGN)
    x -= size.cx;
  else if (flags & TPM_CENTERALIGN)
    x -= size.cx / 2;
  if (flags & TPM_BOTTOMALIGN)
    y -= size.cy;
  else if (flags & TPM_VCENTERALIGN)
    y -= size.cy / 2;
  bool shown = IsWindow(owner) && openLevel(t, menu, {x, y}, 0, nullptr);
  if (shown) {
    HWND popup = t.levels.front().window;
    SetCapture(popup);
    auto done = [&t, owner] { return t.done || !IsWindow(owner) || t.levels.empty(); };
    if (menuHook()) {
      auto hook = menuHook();
      pumpMessages();
      UINT pick = hook(popup, menu);
      pumpMessages();
      if (!t.done) {
        // A command that is not in the menu (or is disabled) cancels it.
        auto w = pick ? locate(menu, pick, MF_BYCOMMAND) : std::nullopt;
        bool ok = w && !disabled(w->menu->items[w->index]);
        finish(t, ok ? pick : 0);
      }
    } else {
      runNestedLoop(popup, done);
    }
  }
  if (!t.done) finish(t, 0);
  for (const Level& l : t.levels)
    if (GetCapture() == l.window) ReleaseCapture();
  if (t.notify() && IsWindow(owner)) SendMessage(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  closeLevelsFrom(t, 0);
  if (t.notify() && IsWindow(owner)) SendMessage(owner, WM_EXITMENULOOP, 1, 0);
  g_tracker = nullptr;
  g_lastBarStep = t.barStep;
  if (!shown) return 0;
  if (flags & TPM_RETURNCMD) return static_cast<int>(t.chosen);
  if (t.chosen && t.notify() && IsWindow(owner))
    PostMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<int>(t.chosen), 0), 0);
  return 1;
}

int menuBarStep() { return g_lastBarStep; }

bool EndMenu() {
  if (!g_tracker) return false;
  finish(*g_tracker, 0);
  return true;
}

std::vector<HWND> trackedMenuWindows() {
  std::vector<HWND> out;
  if (g_tracker)
    for (const Level& l : g_tracker->levels) out.push_back(l.window);
  return out;
}

HMENU trackedMenuFor(HWND owner) {
  return g_tracker && owner != nullptr && g_tracker->owner == owner ? g_tracker->root : nullptr;
}

int trackedMenuSelection(HWND popup) {
  Level* l = levelOf(popup);
  return l ? l->selected : -1;
}

bool menuItemRectInPopup(HWND popup, int position, Rect* r) {
  Level* l = levelOf(popup);
  if (!l || !r || position < 0 || static_cast<std::size_t>(position) >= l->rects.size())
    return false;
  *r = l->rects[static_cast<std::size_t>(position)];
  return true;
}

void setMenuTestHook(std::function<UINT(HWND popup, HMENU menu)> hook) {
  menuHook() = std::move(hook);
}

}  // namespace plat
