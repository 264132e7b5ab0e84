#include "platform/ui/frame/MdiWindows.h"

#include <algorithm>
#include <map>
#include <memory>

#include "platform/ui/frame/FrameLog.h"
#include "platform/ui/frame/Document.h"
#include "platform/ui/frame/MenuBar.h"

namespace plat {

namespace {

class ChildLink;

struct ClientState {
  HWND frame = nullptr;
  std::vector<HWND> order;      // activation order, active first
  std::vector<HWND> iconOrder;  // minimised children, in the order they went
  std::vector<HWND> made;       // in the order they were made (the window menu)
  HMENU frameMenu = nullptr, windowMenu = nullptr;
  // The frame's own menu and its window menu, back when the last child goes.
  HMENU defaultMenu = nullptr, defaultWindowMenu = nullptr;
  UINT idFirstChild = AFX_IDM_FIRST_MDICHILD;
  bool maximized = false;  // the active child is maximised
  std::map<HWND, std::unique_ptr<ChildLink>> links;
};

std::map<HWND, ClientState>& clients() {
  static std::map<HWND, ClientState> m;
  return m;
}
std::vector<std::unique_ptr<ChildLink>>& spentLinks() {
  static std::vector<std::unique_ptr<ChildLink>> v;
  return v;
}
std::map<HWND, HMENU>& systemMenus() {
  static std::map<HWND, HMENU> m;
  return m;
}

ClientState* stateOf(HWND client) {
  auto it = clients().find(client);
  return it == clients().end() ? nullptr : &it->second;
}

Rect frameMargins(HWND child) {
  Rect probe{0, 0, 0, 0};
  AdjustWindowRectEx(&probe, windowStyle(child) & ~(WS_MAXIMIZE | WS_MINIMIZE), false,
                     windowExStyle(child));
  return {-probe.left, -probe.top, probe.right, probe.bottom};
}

void refreshFrame(HWND client);
void activate(HWND client, HWND child);
void arrangeIcons(HWND client);

// The client's own hold on each child: placement while maximised, the
// icon row, activation by click and the bookkeeping when the child goes.
class ChildLink : public WindowBehavior {
 public:
  explicit ChildLink(HWND client) : client_(client) {}

  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    HWND self = hwnd();
    switch (msg) {
      case WM_GETMINMAXINFO: {
        LRESULT res = defaultProc(msg, wParam, lParam);
        auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
        Rect c;
        if (mmi && GetClientRect(client_, &c)) {
          Rect m = frameMargins(self);
          mmi->ptMaxPosition = {-m.left, -m.top};
          mmi->ptMaxSize = {c.width() + m.left + m.right, c.height() + m.top + m.bottom};
        }
        return res;
      }
      case WM_SIZE: {
        LRESULT res = defaultProc(msg, wParam, lParam);
        if (ClientState* s = stateOf(client_)) {
          auto& icons = s->iconOrder;
          bool listed = std::find(icons.begin(), icons.end(), self) != icons.end();
          if (wParam == SIZE_MINIMIZED && !listed) icons.push_back(self);
          if (wParam != SIZE_MINIMIZED && listed)
            icons.erase(std::find(icons.begin(), icons.end(), self));
          if (wParam == SIZE_MINIMIZED || listed) arrangeIcons(client_);
          if (!s->order.empty() && s->order.front() == self) {
            s->maximized = wParam == SIZE_MAXIMIZED;
            refreshFrame(client_);
          }
        }
        return res;
      }
      case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
          case SC_MAXIMIZE:
            activate(client_, self);
            ShowWindow(self, SW_MAXIMIZE);
            return 0;
          case SC_RESTORE:
            ShowWindow(self, SW_RESTORE);
            return 0;
          case SC_MINIMIZE: {
            ShowWindow(self, SW_MINIMIZE);
            // Another child takes the activation.
            ClientState* s = stateOf(client_);
            if (s && s->order.size() > 1 && s->order.front() == self) {
              for (HWND h : s->order)
                if (h != self && !IsIconic(h)) {
                  activate(client_, h);
                  break;
                }
            }
            return 0;
          }
          case SC_NEXTWINDOW:
            SendMessage(client_, WM_MDINEXT, reinterpret_cast<WPARAM>(self), 0);
            return 0;
          case SC_PREVWINDOW:
            SendMessage(client_, WM_MDINEXT, reinterpret_cast<WPARAM>(self), 1);
            return 0;
          case SC_KEYMENU:
          case SC_MOUSEMENU: {
            if ((wParam & 0xFFF0) == SC_KEYMENU && lParam != 0 && lParam != '-') break;
            HMENU sys = GetSystemMenu(self, false);
            Rect wr;
            GetWindowRect(self, &wr);
            Rect m = frameMargins(self);
            int cmd = TrackPopupMenu(sys, TPM_RETURNCMD | TPM_LEFTALIGN, wr.left + m.left,
                                     wr.top + m.top, 0, self);
            if (cmd && IsWindow(self))
              SendMessage(self, WM_SYSCOMMAND, static_cast<WPARAM>(cmd), 0);
            return 0;
          }
          default:
            break;
        }
        break;
      case WM_MOUSEACTIVATE: {
        ClientState* s = stateOf(client_);
        if (s && (s->order.empty() || s->order.front() != self)) activate(client_, self);
        break;
      }
      case WM_DESTROY: {
        HWND client = client_;
        if (ClientState* s = stateOf(client)) {
          bool wasActive = !s->order.empty() && s->order.front() == self;
          bool wasMax = wasActive && s->maximized;
          s->order.erase(std::remove(s->order.begin(), s->order.end(), self), s->order.end());
          s->made.erase(std::remove(s->made.begin(), s->made.end(), self), s->made.end());
          s->iconOrder.erase(std::remove(s->iconOrder.begin(), s->iconOrder.end(), self),
                             s->iconOrder.end());
          if (wasActive) {
            s->maximized = false;
            if (!s->order.empty()) {
              HWND next = s->order.front();
              SendMessage(next, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(self),
                          reinterpret_cast<LPARAM>(next));
              if (wasMax) ShowWindow(next, SW_MAXIMIZE);
            }
          }
          if (s->order.empty() && s->defaultMenu && s->frameMenu != s->defaultMenu)
            SendMessage(client, WM_MDISETMENU, reinterpret_cast<WPARAM>(s->defaultMenu),
                        reinterpret_cast<LPARAM>(s->defaultWindowMenu));
          refreshFrame(client);
          arrangeIcons(client);
        }
        break;
      }
      default:
        break;
    }
    return defaultProc(msg, wParam, lParam);
  }

  void onDetached() override {
    if (ClientState* s = stateOf(client_)) {
      for (auto it = s->links.begin(); it != s->links.end(); ++it)
        if (it->second.get() == this) {
          spentLinks().push_back(std::move(it->second));
          s->links.erase(it);
          break;
        }
    }
    if (auto it = systemMenus().find(hwndBefore_); it != systemMenus().end()) {
      DestroyMenu(it->second);
      systemMenus().erase(it);
    }
  }
  void remember() { hwndBefore_ = hwnd(); }

 private:
  HWND client_;
  HWND hwndBefore_ = nullptr;
};

HWND frameOfClient(HWND client) { return GetParent(client); }

// The window menu's list of children, the frame's caption and the merged
// buttons of a maximised child.
void refreshFrame(HWND client) {
  ClientState* s = stateOf(client);
  if (!s) return;
  HWND frame = frameOfClient(client);
  if (HMENU wm = s->windowMenu; wm && IsMenu(wm)) {
    // Drop the old list (ids from idFirstChild) and the separator before it.
    for (int i = GetMenuItemCount(wm) - 1; i >= 0; --i) {
      UINT id = GetMenuItemID(wm, i);
      if (id >= s->idFirstChild && id < s->idFirstChild + 0x100) DeleteMenu(wm, i, MF_BYPOSITION);
    }
    int n = GetMenuItemCount(wm);
    if (n > 0 && (GetMenuState(wm, static_cast<UINT>(n - 1), MF_BYPOSITION) & MF_SEPARATOR) &&
        GetMenuItemID(wm, n - 1) == 0 && s->order.empty())
      DeleteMenu(wm, static_cast<UINT>(n - 1), MF_BYPOSITION);
    n = GetMenuItemCount(wm);
    if (!s->order.empty() &&
        !(n > 0 && (GetMenuState(wm, static_cast<UINT>(n - 1), MF_BYPOSITION) & MF_SEPARATOR)))
      AppendMenu(wm, MF_SEPARATOR, 0, "");
    // Listed in the order they were made (the activation order would
    // reshuffle the list at each switch).
    int k = 0;
    for (HWND h : s->made) {
      if (std::find(s->order.begin(), s->order.end(), h) == s->order.end()) continue;
      UINT flags = MF_STRING | (h == s->order.front() ? MF_CHECKED : 0);
      AppendMenu(wm, flags, s->idFirstChild + static_cast<UINT>(k),
                 "&" + std::to_string(k + 1) + " " + windowText(h));
      ++k;
    }
  }
  HWND max = s->maximized && !s->order.empty() ? s->order.front() : nullptr;
  setMenuBarChild(frame, max);
  if (FrameWindow* f = FrameWindow::fromHandle(frame)) f->onUpdateFrameTitle(true);
  DrawMenuBar(frame);
}

void activate(HWND client, HWND child) {
  ClientState* s = stateOf(client);
  if (!s || !IsWindow(child)) return;
  auto it = std::find(s->order.begin(), s->order.end(), child);
  if (it == s->order.end()) return;
  HWND old = s->order.front();
  if (old == child) return;
  bool wasMax = s->maximized;
  s->order.erase(it);
  s->order.insert(s->order.begin(), child);
  SendMessage(old, WM_NCACTIVATE, 0, 0);
  SendMessage(old, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
  SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SendMessage(child, WM_NCACTIVATE, 1, 0);
  SendMessage(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old),
              reinterpret_cast<LPARAM>(child));
  // Maximised mode goes with the activation.
  if (wasMax) {
    s->maximized = false;
    ShowWindow(child, SW_MAXIMIZE);
    if (IsWindow(old) && IsZoomed(old)) ShowWindow(old, SW_RESTORE);
    s->maximized = IsZoomed(child);
  }
  refreshFrame(client);
}

Rect tileArea(HWND client, const ClientState& s) {
  Rect c;
  GetClientRect(client, &c);
  if (!s.iconOrder.empty()) {
    int perRow = std::max(1, c.width() / kMinimizedWidth);
    int rows = (static_cast<int>(s.iconOrder.size()) + perRow - 1) / perRow;
    c.bottom = std::max(c.top, c.bottom - rows * kMinimizedHeight);
  }
  return c;
}

void arrangeIcons(HWND client) {
  ClientState* s = stateOf(client);
  if (!s) return;
  Rect c;
  GetClientRect(client, &c);
  int perRow = std::max(1, c.width() / kMinimizedWidth);
  for (std::size_t i = 0; i < s->iconOrder.size(); ++i) {
    int col = static_cast<int>(i) % perRow, row = static_cast<int>(i) / perRow;
    SetWindowPos(s->iconOrder[i], nullptr, col * kMinimizedWidth,
                 c.bottom - (row + 1) * kMinimizedHeight, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

std::vector<HWND> tiledChildren(const ClientState& s) {
  std::vector<HWND> out;
  for (HWND h : s.order)
    if (IsWindowVisible(h) && !IsIconic(h)) out.push_back(h);
  return out;
}

void restoreMaximized(ClientState* s) {
  if (s->maximized && !s->order.empty()) {
    s->maximized = false;
    ShowWindow(s->order.front(), SW_RESTORE);
  }
}

HWND createChild(HWND client, MDICREATESTRUCT* cs) {
  ClientState* s = stateOf(client);
  if (!s || !cs) return nullptr;
  Rect c;
  GetClientRect(client, &c);
  int n = static_cast<int>(s->order.size());
  int x = cs->x, y = cs->y, cx = cs->cx, cy = cs->cy;
  if (x == kCwUseDefault || y == kCwUseDefault) {
    int steps = std::max(1, (std::min(c.width(), c.height()) / 3) / kMdiCascadeStep);
    x = (n % steps) * kMdiCascadeStep;
    y = (n % steps) * kMdiCascadeStep;
  }
  if (cx == kCwUseDefault || cy == kCwUseDefault) {
    cx = std::max(120, c.width() * 3 / 4);
    cy = std::max(80, c.height() * 3 / 4);
  }
  bool maxNow = s->maximized;
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                WS_MINIMIZEBOX | WS_MAXIMIZEBOX | (cs->style & ~(WS_MAXIMIZE | WS_MINIMIZE));
  HWND old = s->order.empty() ? nullptr : s->order.front();
  HWND child = cs->behavior
                   ? createWindowWith(cs->behavior, WS_EX_MDICHILD, cs->szClass, cs->szTitle, style,
                                      {x, y, x + cx, y + cy}, client, 0, cs->lParam)
                   : CreateWindowEx(WS_EX_MDICHILD, cs->szClass, cs->szTitle, style, x, y, cx, cy,
                                    client, 0, cs->lParam);
  if (!child) return nullptr;
  s = stateOf(client);
  auto link = std::make_unique<ChildLink>(client);
  attachBehavior(child, link.get());
  link->remember();
  s->links[child] = std::move(link);
  s->order.push_back(child);
  s->made.push_back(child);
  if (!(cs->style & WS_VISIBLE) && !(style & WS_VISIBLE)) ShowWindow(child, SW_SHOW);
  if (old) {
    activate(client, child);
  } else {
    SendMessage(child, WM_NCACTIVATE, 1, 0);
    SendMessage(child, WM_MDIACTIVATE, 0, reinterpret_cast<LPARAM>(child));
  }
  if ((cs->style & WS_MAXIMIZE) || maxNow) ShowWindow(child, SW_MAXIMIZE);
  if (cs->style & WS_MINIMIZE) ShowWindow(child, SW_MINIMIZE);
  refreshFrame(client);
  return child;
}

}  // namespace

std::vector<HWND> mdiChildren(HWND client) {
  ClientState* s = stateOf(client);
  return s ? s->order : std::vector<HWND>{};
}

std::vector<HWND> mdiChildrenInCreationOrder(HWND client) {
  ClientState* s = stateOf(client);
  return s ? s->made : std::vector<HWND>{};
}

HMENU GetSystemMenu(HWND hwnd, bool revert) {
  if (!IsWindow(hwnd)) return nullptr;
  auto it = systemMenus().find(hwnd);
  if (it != systemMenus().end() && revert) {
    DestroyMenu(it->second);
    systemMenus().erase(it);
    it = systemMenus().end();
  }
  if (it != systemMenus().end()) return it->second;
  HMENU m = CreatePopupMenu();
  AppendMenu(m, MF_STRING, SC_RESTORE, "&Restore");
  AppendMenu(m, MF_STRING, SC_MOVE, "&Move");
  AppendMenu(m, MF_STRING, SC_SIZE, "&Size");
  AppendMenu(m, MF_STRING, SC_MINIMIZE, "Mi&nimize");
  AppendMenu(m, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
  AppendMenu(m, MF_SEPARATOR, 0, "");
  AppendMenu(m, MF_STRING, SC_CLOSE, "&Close\tCtrl+F4");
  AppendMenu(m, MF_SEPARATOR, 0, "");
  AppendMenu(m, MF_STRING, SC_NEXTWINDOW, "Nex&t\tCtrl+F6");
  systemMenus()[hwnd] = m;
  return m;
}

LRESULT mdiClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      ClientState& s = clients()[hwnd];
      auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
      if (cs && cs->lpCreateParams) {
        auto* ccs = static_cast<CLIENTCREATESTRUCT*>(cs->lpCreateParams);
        s.windowMenu = ccs->hWindowMenu;
        s.idFirstChild = ccs->idFirstChild;
      }
      s.frame = GetParent(hwnd);
      return 0;
    }
    case WM_NCDESTROY: {
      if (ClientState* s = stateOf(hwnd)) {
        for (auto& [h, link] : s->links) spentLinks().push_back(std::move(link));
        clients().erase(hwnd);
      }
      return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      Rect r;
      GetClientRect(hwnd, &r);
      if (dc) dc->fillSolidRect(r, GetSysColor(COLOR_BTNSHADOW));
      return 1;
    }
    case WM_SIZE: {
      LRESULT res = DefWindowProc(hwnd, msg, wParam, lParam);
      if (ClientState* s = stateOf(hwnd)) {
        if (s->maximized && !s->order.empty()) {
          // The maximised child follows the client's size.
          HWND c = s->order.front();
          MINMAXINFO mmi;
          SendMessage(c, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
          SetWindowPos(c, nullptr, mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxSize.x,
                       mmi.ptMaxSize.y, SWP_NOZORDER | SWP_NOACTIVATE);
        }
        arrangeIcons(hwnd);
      }
      return res;
    }
    case WM_MDICREATE:
      return reinterpret_cast<LRESULT>(
          createChild(hwnd, reinterpret_cast<MDICREATESTRUCT*>(lParam)));
    case WM_MDIDESTROY: {
      HWND child = reinterpret_cast<HWND>(wParam);
      if (!IsChild(hwnd, child)) return 0;
      DestroyWindow(child);
      return 0;
    }
    case WM_MDIACTIVATE:
      activate(hwnd, reinterpret_cast<HWND>(wParam));
      return 0;
    case WM_MDIGETACTIVE: {
      ClientState* s = stateOf(hwnd);
      if (auto* max = reinterpret_cast<bool*>(lParam)) *max = s && s->maximized;
      return s && !s->order.empty() ? reinterpret_cast<LRESULT>(s->order.front()) : 0;
    }
    case WM_MDINEXT: {
      ClientState* s = stateOf(hwnd);
      if (!s || s->order.size() < 2) return 0;
      HWND from = wParam ? reinterpret_cast<HWND>(wParam) : s->order.front();
      if (from != s->order.front()) activate(hwnd, from);
      if (lParam == 0) {
        HWND next = s->order[1];
        activate(hwnd, next);
        // The child that was active goes to the end of the order.
        auto it = std::find(s->order.begin(), s->order.end(), from);
        if (it != s->order.end()) {
          s->order.erase(it);
          s->order.push_back(from);
          SetWindowPos(from, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
      } else {
        activate(hwnd, s->order.back());
      }
      refreshFrame(hwnd);
      return 0;
    }
    case WM_MDIMAXIMIZE:
      if (IsChild(hwnd, reinterpret_cast<HWND>(wParam)))
        SendMessage(reinterpret_cast<HWND>(wParam), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
      return 0;
    case WM_MDIRESTORE:
      if (IsChild(hwnd, reinterpret_cast<HWND>(wParam)))
        ShowWindow(reinterpret_cast<HWND>(wParam), SW_RESTORE);
      return 0;
    case WM_MDITILE: {
      ClientState* s = stateOf(hwnd);
      if (!s) return 0;
      restoreMaximized(s);
      std::vector<HWND> kids = tiledChildren(*s);
      if (kids.empty()) return 0;
      Rect a = tileArea(hwnd, *s);
      int n = static_cast<int>(kids.size());
      bool columns = (wParam & MDITILE_HORIZONTAL) == 0;
      int span = columns ? a.width() : a.height();
      int each = span / n;
      for (int i = 0; i < n; ++i) {
        int from = i * each, to = i == n - 1 ? span : from + each;
        Rect r = columns ? Rect{a.left + from, a.top, a.left + to, a.bottom}
                         : Rect{a.left, a.top + from, a.right, a.top + to};
        SetWindowPos(kids[static_cast<std::size_t>(i)], nullptr, r.left, r.top, r.width(),
                     r.height(), SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 1;
    }
    case WM_MDICASCADE: {
      ClientState* s = stateOf(hwnd);
      if (!s) return 0;
      restoreMaximized(s);
      std::vector<HWND> kids = tiledChildren(*s);
      if (kids.empty()) return 0;
      Rect a = tileArea(hwnd, *s);
      int n = static_cast<int>(kids.size());
      int w = std::max(a.width() / 3, a.width() - (n - 1) * kMdiCascadeStep);
      int h = std::max(a.height() / 3, a.height() - (n - 1) * kMdiCascadeStep);
      // The last in activation order first, so the active child ends on top.
      for (int k = 0; k < n; ++k) {
        HWND c = kids[static_cast<std::size_t>(n - 1 - k)];
        SetWindowPos(c, HWND_TOP, a.left + k * kMdiCascadeStep, a.top + k * kMdiCascadeStep, w, h,
                     SWP_NOACTIVATE);
      }
      return 1;
    }
    case WM_MDIICONARRANGE:
      arrangeIcons(hwnd);
      return 0;
    case WM_MDISETMENU: {
      ClientState* s = stateOf(hwnd);
      if (!s) return 0;
      HMENU previous = s->frameMenu;
      HMENU frameMenu = reinterpret_cast<HMENU>(wParam);
      HMENU windowMenu = reinterpret_cast<HMENU>(lParam);
      if (windowMenu && windowMenu != s->windowMenu) {
        // The old window menu loses its list.
        std::vector<HWND> keep = s->order;
        s->order.clear();
        refreshFrame(hwnd);
        s->order = keep;
        s->windowMenu = windowMenu;
      }
      if (frameMenu) {
        s->frameMenu = frameMenu;
        SetMenu(GetParent(hwnd), frameMenu);
      }
      refreshFrame(hwnd);
      return reinterpret_cast<LRESULT>(previous);
    }
    case WM_MDIREFRESHMENU:
      refreshFrame(hwnd);
      return reinterpret_cast<LRESULT>(stateOf(hwnd) ? stateOf(hwnd)->frameMenu : nullptr);
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

// ---------------------------------------------------------------------------

MdiFrameWindow::~MdiFrameWindow() {
  if (hwnd()) DestroyWindow(hwnd());
}

bool MdiFrameWindow::loadFrame(UINT resourceId, DWORD style, HWND parent, const Rect* rect) {
  if (!FrameWindow::loadFrame(resourceId, style | WS_CLIPCHILDREN, parent, rect)) return false;
  CLIENTCREATESTRUCT ccs;
  if (menu_ && windowMenuPosition >= 0) ccs.hWindowMenu = GetSubMenu(menu_, windowMenuPosition);
  Rect pane = paneRect_;
  client_ = CreateWindowEx(WS_EX_CLIENTEDGE, kMdiClientClass, "",
                           WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, pane.left,
                           pane.top, pane.width(), pane.height(), hwnd(), AFX_IDW_PANE_FIRST, &ccs);
  if (!client_) {
    frameLog(LogLevel::Error, "the MDI client could not be made");
    return false;
  }
  if (ClientState* s = stateOf(client_)) {
    s->frameMenu = s->defaultMenu = menu_;
    s->defaultWindowMenu = ccs.hWindowMenu;
  }
  addCommand(ID_WINDOW_CASCADE, [this] { mdiCascade(); });
  addCommand(ID_WINDOW_TILE_HORZ, [this] { mdiTile(MDITILE_HORIZONTAL); });
  addCommand(ID_WINDOW_TILE_VERT, [this] { mdiTile(MDITILE_VERTICAL); });
  addCommand(ID_WINDOW_ARRANGE, [this] { mdiIconArrange(); });
  auto anyChild = [this](CommandUi& ui) { ui.enable(mdiGetActive() != nullptr); };
  for (UINT id : {ID_WINDOW_CASCADE, ID_WINDOW_TILE_HORZ, ID_WINDOW_TILE_VERT, ID_WINDOW_ARRANGE})
    addUpdate(id, anyChild);
  // The window menu's entries activate their child.
  addCommandRange(AFX_IDM_FIRST_MDICHILD, AFX_IDM_FIRST_MDICHILD + 0xFF, [this](UINT id) {
    std::vector<HWND> kids = mdiChildrenInCreationOrder(client_);
    std::size_t k = id - AFX_IDM_FIRST_MDICHILD;
    if (k < kids.size()) mdiActivate(kids[k]);
  });
  recalcLayout();
  return true;
}

MdiChildWindow* MdiFrameWindow::mdiGetActive(bool* maximized) const {
  if (!client_) return nullptr;
  HWND h = reinterpret_cast<HWND>(
      SendMessage(client_, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(maximized)));
  return dynamic_cast<MdiChildWindow*>(FrameWindow::fromHandle(h));
}

void MdiFrameWindow::mdiActivate(HWND child) {
  SendMessage(client_, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child), 0);
}
void MdiFrameWindow::mdiNext(bool previous) {
  SendMessage(client_, WM_MDINEXT, 0, previous ? 1 : 0);
}
void MdiFrameWindow::mdiTile(WPARAM how) { SendMessage(client_, WM_MDITILE, how, 0); }
void MdiFrameWindow::mdiCascade() { SendMessage(client_, WM_MDICASCADE, 0, 0); }
void MdiFrameWindow::mdiIconArrange() { SendMessage(client_, WM_MDIICONARRANGE, 0, 0); }
void MdiFrameWindow::mdiMaximize(HWND child) {
  SendMessage(client_, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(child), 0);
}
void MdiFrameWindow::mdiRestore(HWND child) {
  SendMessage(client_, WM_MDIRESTORE, reinterpret_cast<WPARAM>(child), 0);
}
void MdiFrameWindow::mdiSetMenu(HMENU frameMenu, HMENU windowMenu) {
  SendMessage(client_, WM_MDISETMENU, reinterpret_cast<WPARAM>(frameMenu),
              reinterpret_cast<LPARAM>(windowMenu));
}

FrameWindow* MdiFrameWindow::activeFrame() {
  MdiChildWindow* c = mdiGetActive();
  return c ? static_cast<FrameWindow*>(c) : this;
}

Document* MdiFrameWindow::activeDocument() {
  MdiChildWindow* c = mdiGetActive();
  return c ? c->activeDocument() : FrameWindow::activeDocument();
}

void MdiFrameWindow::onUpdateFrameTitle(bool addToTitle) {
  if (!hwnd()) return;
  bool max = false;
  MdiChildWindow* c = mdiGetActive(&max);
  std::string text = title_;
  if (c && max) {
    text = title_ + " - [" + windowText(c->hwnd()) + "]";
  } else if (addToTitle && (frameStyle_ & FWS_ADDTOTITLE)) {
    Document* doc = activeDocument();
    if (doc && !doc->title().empty()) text = title_ + " - " + doc->title();
  }
  if (windowText(hwnd()) != text) SetWindowText(hwnd(), text);
}

bool MdiFrameWindow::onCmdMsg(UINT id, int code, CommandUi* ui) {
  if (MdiChildWindow* c = mdiGetActive(); c && c->onCmdMsg(id, code, ui)) return true;
  return FrameWindow::onCmdMsg(id, code, ui);
}

void MdiFrameWindow::recalcLayout(bool notify) { FrameWindow::recalcLayout(notify); }

LRESULT MdiFrameWindow::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  return FrameWindow::windowProc(msg, wParam, lParam);
}

void MdiFrameWindow::onDetached() {
  client_ = nullptr;
  FrameWindow::onDetached();
}

bool MdiChildWindow::createChild(MdiFrameWindow* frame, const std::string& title, DWORD style,
                                 const Rect* rect, HMENU menu, HACCEL accel) {
  if (!frame || !frame->mdiClient()) return false;
  registerFrameKitClasses();
  frame_ = frame;
  frameStyle_ = style & (FWS_ADDTOTITLE | FWS_PREFIXTITLE);
  title_ = title;
  sharedMenu_ = menu;
  accelerators_ = accel;
  MDICREATESTRUCT cs;
  cs.szTitle = title;
  cs.style = (style & ~(FWS_ADDTOTITLE | FWS_PREFIXTITLE)) | WS_VISIBLE;
  if (rect) {
    cs.x = rect->left;
    cs.y = rect->top;
    cs.cx = rect->width();
    cs.cy = rect->height();
  }
  cs.behavior = this;
  HWND h = reinterpret_cast<HWND>(
      SendMessage(frame->mdiClient(), WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&cs)));
  if (!h) return false;
  // The child joined the frame table through its first message.
  onMdiActivate(true, h, nullptr);
  onUpdateFrameTitle(true);
  recalcLayout();
  return true;
}

void MdiChildWindow::mdiActivate() {
  if (frame_) frame_->mdiActivate(hwnd());
}
void MdiChildWindow::mdiMaximize() {
  if (frame_) frame_->mdiMaximize(hwnd());
}
void MdiChildWindow::mdiRestore() {
  if (frame_) frame_->mdiRestore(hwnd());
}
void MdiChildWindow::mdiDestroy() {
  if (frame_ && frame_->mdiClient())
    SendMessage(frame_->mdiClient(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(hwnd()), 0);
}

void MdiChildWindow::onUpdateFrameTitle(bool addToTitle) {
  if (!hwnd()) return;
  std::string text = title_;
  Document* doc = activeDocument();
  if (addToTitle && (frameStyle_ & FWS_ADDTOTITLE) && doc && !doc->title().empty())
    text = doc->title();
  if (windowText(hwnd()) != text) {
    SetWindowText(hwnd(), text);
    if (frame_ && frame_->mdiClient()) refreshFrame(frame_->mdiClient());
  }
}

LRESULT MdiChildWindow::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_MDIACTIVATE) {
    HWND deactivated = reinterpret_cast<HWND>(wParam), activated = reinterpret_cast<HWND>(lParam);
    onMdiActivate(activated == hwnd(), activated, deactivated);
    return 0;
  }
  return FrameWindow::windowProc(msg, wParam, lParam);
}

void MdiChildWindow::onClose() {
  if (!canCloseFrame()) return;
  // A document whose every view is in this frame closes with it.
  std::vector<Document*> closing;
  for (HWND h : childWindows(hwnd()))
    if (auto* v = dynamic_cast<View*>(behaviorFromHandle(h)); v && v->document()) {
      Document* d = v->document();
      bool onlyHere = std::all_of(d->views().begin(), d->views().end(),
                                  [this](View* w) { return w->parentFrame() == this; });
      if (onlyHere && std::find(closing.begin(), closing.end(), d) == closing.end())
        closing.push_back(d);
    }
  mdiDestroy();
  for (Document* d : closing) d->onCloseDocument();
}

void MdiChildWindow::onMdiActivate(bool activate, HWND, HWND) {
  if (!frame_ || !frame_->hwnd()) return;
  if (activate) {
    HMENU m = sharedMenu_;
    if (Document* d = activeDocument(); d && d->getDefaultMenu()) m = d->getDefaultMenu();
    HMENU shown = m ? m : frame_->defaultMenu();
    HMENU windowMenu = shown && frame_->windowMenuPosition >= 0
                           ? GetSubMenu(shown, frame_->windowMenuPosition)
                           : nullptr;
    frame_->mdiSetMenu(shown, windowMenu);
    if (activeView_ && GetFocus() != activeView_->hwnd()) SetFocus(activeView_->hwnd());
  }
}

}  // namespace plat
