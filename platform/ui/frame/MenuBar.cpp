#include "platform/ui/frame/MenuBar.h"

#include <map>
#include <memory>

#include "platform/ui/frame/FrameLog.h"
#include "platform/ui/frame/FrameDefs.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/gdi/GdiObjects.h"

namespace plat {

namespace {

constexpr int kItemPadding = 7, kChildBox = 18, kChildButton = 16;

class MenuBarBehavior;
std::map<HWND, std::unique_ptr<MenuBarBehavior>>& bars() {
  static std::map<HWND, std::unique_ptr<MenuBarBehavior>> m;
  return m;
}
// Behaviours of windows that went, freed at the next SetMenu (a behaviour
// is never freed while its own code runs).
std::vector<std::unique_ptr<MenuBarBehavior>>& graveyard() {
  static std::vector<std::unique_ptr<MenuBarBehavior>> g;
  return g;
}

std::string plainText(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) {
      out += text[++i];
      continue;
    }
    if (text[i] == '\t') break;
    out += text[i];
  }
  return out;
}

unsigned mnemonicOf(const std::string& text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '&') {
      if (text[i + 1] == '&') {
        ++i;
        continue;
      }
      return static_cast<unsigned>(std::toupper(static_cast<unsigned char>(text[i + 1])));
    }
  return 0;
}

class MenuBarBehavior : public WindowBehavior {
 public:
  HMENU menu = nullptr;
  HWND child = nullptr;
  int hot = -1;
  bool keyboardMode = false;
  bool altDown = false;
  bool looping = false;
  std::vector<Rect> items;  // window coordinates

  Rect barRect() const {
    Rect probe{0, 0, 0, 0};
    AdjustWindowRectEx(&probe, windowStyle(hwnd()), false, windowExStyle(hwnd()));
    Rect wr;
    GetWindowRect(hwnd(), &wr);
    return {-probe.left, -probe.top, wr.width() - probe.right, -probe.top + kMenuBarHeight};
  }

  void layout() {
    items.clear();
    int count = GetMenuItemCount(menu);
    Rect bar = barRect();
    int x = bar.left + (child ? kChildBox : 0);
    auto dc = std::unique_ptr<DeviceContext, void (*)(DeviceContext*)>(
        CreateCompatibleDC(nullptr), [](DeviceContext* d) { DeleteDC(d); });
    if (dc) dc->selectFont(stockFont(StockObject::DefaultGuiFont));
    for (int i = 0; i < count; ++i) {
      MENUITEMINFO info;
      info.fMask = MIIM_FTYPE | MIIM_DATA | MIIM_ID | MIIM_STRING;
      GetMenuItemInfo(menu, static_cast<UINT>(i), true, &info);
      int w = 0;
      if (info.fType & MFT_OWNERDRAW) {
        MEASUREITEMSTRUCT mis;
        mis.CtlType = ODT_MENU;
        mis.itemID = info.wID;
        mis.itemData = info.dwItemData;
        SendMessage(hwnd(), WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
        w = static_cast<int>(mis.itemWidth);
      } else {
        Size s{0, 0};
        if (dc) GetTextExtentPoint32(dc.get(), plainText(info.text), &s);
        w = s.cx + 2 * kItemPadding;
      }
      items.push_back({x, bar.top, x + w, bar.bottom});
      x += w;
    }
  }

  Rect childButton(int k) const {
    Rect bar = barRect();
    int right = bar.right - 2 - (2 - k) * kChildButton;
    return {right - kChildButton, bar.top + 2, right, bar.top + 2 + kChildButton};
  }

  void paint() {
    if (!menu || (windowStyle(hwnd()) & WS_MINIMIZE)) return;
    HDC dc = GetWindowDC(hwnd());
    if (!dc) return;
    layout();
    Rect bar = barRect();
    dc->fillSolidRect(bar, GetSysColor(COLOR_MENU));
    dc->selectFont(stockFont(StockObject::DefaultGuiFont));
    SetBkMode(dc, TRANSPARENT);
    for (std::size_t i = 0; i < items.size(); ++i) {
      MENUITEMINFO info;
      info.fMask = MIIM_FTYPE | MIIM_DATA | MIIM_ID | MIIM_STRING | MIIM_STATE;
      GetMenuItemInfo(menu, static_cast<UINT>(i), true, &info);
      Rect r = items[i];
      bool selected = static_cast<int>(i) == hot;
      bool grayed = info.fState & MFS_GRAYED;
      if (info.fType & MFT_OWNERDRAW) {
        DRAWITEMSTRUCT dis;
        dis.CtlType = ODT_MENU;
        dis.itemID = info.wID;
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = (selected ? ODS_SELECTED : 0) | (grayed ? ODS_GRAYED : 0);
        dis.hwndItem = reinterpret_cast<HWND>(menu);
        dis.hDC = dc;
        dis.rcItem = r;
        dis.itemData = info.dwItemData;
        SendMessage(hwnd(), WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
        continue;
      }
      if (selected) dc->fillSolidRect(r, GetSysColor(COLOR_HIGHLIGHT));
      SetTextColor(dc, grayed     ? GetSysColor(COLOR_BTNSHADOW)
                       : selected ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                  : GetSysColor(COLOR_WINDOWTEXT));
      std::string text = info.text.substr(0, info.text.find('\t'));
      DrawText(dc, text, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    if (child) {
      // The child's system-menu box and its three buttons.
      Rect box{bar.left + 2, bar.top + 2, bar.left + kChildBox - 2, bar.bottom - 2};
      dc->fillSolidRect(box, GetSysColor(COLOR_HIGHLIGHT));
      for (int k = 0; k < 3; ++k) {
        Rect b = childButton(k);
        dc->fillSolidRect(b, GetSysColor(COLOR_BTNFACE));
        dc->fillSolidRect({b.left, b.top, b.right, b.top + 1}, GetSysColor(COLOR_BTNHIGHLIGHT));
        dc->fillSolidRect({b.left, b.bottom - 1, b.right, b.bottom}, GetSysColor(COLOR_3DDKSHADOW));
        ColorRef ink = GetSysColor(COLOR_WINDOWTEXT);
        int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
        if (k == 0) {
          dc->fillSolidRect({cx - 4, cy + 2, cx + 3, cy + 4}, ink);
        } else if (k == 1) {
          Rect o{cx - 4, cy - 3, cx + 4, cy + 4};
          dc->fillSolidRect({o.left, o.top, o.right, o.top + 2}, ink);
          dc->fillSolidRect({o.left, o.bottom - 1, o.right, o.bottom}, ink);
          dc->fillSolidRect({o.left, o.top, o.left + 1, o.bottom}, ink);
          dc->fillSolidRect({o.right - 1, o.top, o.right, o.bottom}, ink);
        } else {
          for (int d = -3; d <= 3; ++d) {
            dc->setPixelV(cx + d, cy + d, ink);
            dc->setPixelV(cx + d + 1, cy + d, ink);
            dc->setPixelV(cx + d, cy - d, ink);
            dc->setPixelV(cx + d + 1, cy - d, ink);
          }
        }
      }
    }
    ReleaseDC(hwnd(), dc);
  }

  int itemAt(Point window) {
    layout();
    for (std::size_t i = 0; i < items.size(); ++i)
      if (PtInRect(items[i], window)) return static_cast<int>(i);
    return -1;
  }

  void setHot(int index) {
    hot = index;
    paint();
  }

  void leaveKeyboardMode() {
    keyboardMode = false;
    setHot(-1);
  }

  // The menu loop from one item on: popups follow Left and Right until a
  // command is chosen or the menu is cancelled.
  void runLoop(int index) {
    if (looping || !menu) return;
    int count = GetMenuItemCount(menu);
    if (index < 0 || index >= count) return;
    looping = true;
    HWND self = hwnd();
    SendMessage(self, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    UINT chosen = 0;
    for (int guard = 0; guard < 4 * count + 4 && IsWindow(self); ++guard) {
      setHot(index);
      HMENU sub = GetSubMenu(menu, index);
      if (!sub) {
        // A command straight on the bar.
        UINT state = GetMenuState(menu, static_cast<UINT>(index), MF_BYPOSITION);
        if (!(state & (MF_GRAYED | MF_DISABLED))) chosen = GetMenuItemID(menu, index);
        break;
      }
      layout();
      Rect wr;
      GetWindowRect(self, &wr);
      Rect ir = items[static_cast<std::size_t>(index)];
      int cmd = TrackPopupMenu(sub, TPM_RETURNCMD | TPM_MENUBAR | TPM_LEFTALIGN, wr.left + ir.left,
                               wr.top + ir.bottom, 0, self);
      int step = menuBarStep();
      if (cmd) {
        chosen = static_cast<UINT>(cmd);
        break;
      }
      if (!step) break;
      index = (index + step + count) % count;
    }
    looping = false;
    keyboardMode = false;
    if (IsWindow(self)) {
      setHot(-1);
      if (chosen) PostMessage(self, WM_COMMAND, MAKEWPARAM(static_cast<int>(chosen), 0), 0);
    }
  }

  int itemWithMnemonic(unsigned ch) {
    ch = static_cast<unsigned>(std::toupper(static_cast<int>(ch & 0xFF)));
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i)
      if (mnemonicOf(menuString(menu, static_cast<UINT>(i), MF_BYPOSITION)) == ch) return i;
    return -1;
  }

  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    switch (msg) {
      case WM_NCCALCSIZE: {
        LRESULT res = defaultProc(msg, wParam, lParam);
        Rect* rc = reinterpret_cast<Rect*>(lParam);
        if (menu && rc && !(windowStyle(hwnd()) & WS_MINIMIZE))
          rc->top = std::min(rc->top + kMenuBarHeight, rc->bottom);
        return res;
      }
      case WM_NCPAINT: {
        LRESULT res = defaultProc(msg, wParam, lParam);
        paint();
        return res;
      }
      case WM_NCHITTEST: {
        LRESULT res = defaultProc(msg, wParam, lParam);
        if (!menu) return res;
        Rect wr;
        GetWindowRect(hwnd(), &wr);
        Point p{GET_X_LPARAM(lParam) - wr.left, GET_Y_LPARAM(lParam) - wr.top};
        return PtInRect(barRect(), p) ? HTMENU : res;
      }
      case WM_NCLBUTTONDOWN:
        if (static_cast<int>(wParam) == HTMENU && menu) {
          Rect wr;
          GetWindowRect(hwnd(), &wr);
          Point p{GET_X_LPARAM(lParam) - wr.left, GET_Y_LPARAM(lParam) - wr.top};
          if (child) {
            static constexpr WPARAM kCommands[3] = {SC_MINIMIZE, SC_RESTORE, SC_CLOSE};
            for (int k = 0; k < 3; ++k)
              if (PtInRect(childButton(k), p)) {
                SendMessage(child, WM_SYSCOMMAND, kCommands[k], 0);
                return 0;
              }
          }
          SendMessage(hwnd(), WM_SYSCOMMAND, SC_MOUSEMENU, lParam);
          return 0;
        }
        break;
      case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_KEYMENU && menu) {
          if (lParam == 0) {
            if (keyboardMode)
              leaveKeyboardMode();
            else if (GetMenuItemCount(menu) > 0) {
              keyboardMode = true;
              setHot(0);
            }
          } else if (int i = itemWithMnemonic(static_cast<unsigned>(lParam)); i >= 0) {
            runLoop(i);
          } else if (keyboardMode) {
            leaveKeyboardMode();
          }
          return 0;
        }
        if ((wParam & 0xFFF0) == SC_MOUSEMENU && menu) {
          Rect wr;
          GetWindowRect(hwnd(), &wr);
          int i = itemAt({GET_X_LPARAM(lParam) - wr.left, GET_Y_LPARAM(lParam) - wr.top});
          if (i >= 0) runLoop(i);
          return 0;
        }
        break;
      default:
        break;
    }
    return defaultProc(msg, wParam, lParam);
  }

  bool preTranslateMessage(MSG* m) override {
    if (menu && !looping && (GetAncestorTopLevel(m->hwnd) == hwnd() || m->hwnd == hwnd())) {
      const unsigned vk = static_cast<unsigned>(m->wParam);
      switch (m->message) {
        case WM_SYSKEYDOWN:
          if (vk == VK_MENU) {
            if (!(m->lParam & kKeyPreviousStateBit)) altDown = true;
            return true;
          }
          altDown = false;
          if (vk == VK_F10) {
            SendMessage(hwnd(), WM_SYSCOMMAND, SC_KEYMENU, 0);
            return true;
          }
          break;
        case WM_SYSKEYUP:
          if (vk == VK_MENU && altDown) {
            altDown = false;
            SendMessage(hwnd(), WM_SYSCOMMAND, SC_KEYMENU, 0);
            return true;
          }
          break;
        case WM_SYSCHAR:
          if (itemWithMnemonic(vk) >= 0) {
            SendMessage(hwnd(), WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(vk));
            return true;
          }
          break;
        case WM_KEYDOWN:
          altDown = false;
          if (vk == VK_F10 && GetKeyState(VK_SHIFT) >= 0) {
            SendMessage(hwnd(), WM_SYSCOMMAND, SC_KEYMENU, 0);
            return true;
          }
          if (keyboardMode) {
            int count = GetMenuItemCount(menu);
            if (vk == VK_LEFT || vk == VK_RIGHT) {
              setHot((hot + (vk == VK_LEFT ? -1 : 1) + count) % count);
            } else if (vk == VK_DOWN || vk == VK_UP || vk == VK_RETURN) {
              runLoop(hot);
            } else if (vk == VK_ESCAPE) {
              leaveKeyboardMode();
            } else if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
              if (int i = itemWithMnemonic(vk); i >= 0) runLoop(i);
            }
            return true;
          }
          break;
        case WM_CHAR:
        case WM_KEYUP:
          if (keyboardMode) return true;
          break;
        default:
          break;
      }
    }
    return WindowBehavior::preTranslateMessage(m);
  }

  void onDetached() override {
    auto& m = bars();
    for (auto it = m.begin(); it != m.end(); ++it)
      if (it->second.get() == this) {
        graveyard().push_back(std::move(it->second));
        m.erase(it);
        break;
      }
  }
};

MenuBarBehavior* barOf(HWND hwnd) {
  auto it = bars().find(hwnd);
  return it == bars().end() ? nullptr : it->second.get();
}

void frameChanged(HWND hwnd) {
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

}  // namespace

bool SetMenu(HWND hwnd, HMENU menu) {
  if (!IsWindow(hwnd) || (windowStyle(hwnd) & WS_CHILD)) {
    frameLog(LogLevel::Warning, "SetMenu: not a top-level window");
    return false;
  }
  if (menu && !IsMenu(menu)) {
    frameLog(LogLevel::Warning, "SetMenu: not a menu handle");
    return false;
  }
  // Behaviours of windows that went earlier are no longer running.
  graveyard().clear();
  MenuBarBehavior* bar = barOf(hwnd);
  if (!bar) {
    if (!menu) return true;
    auto owned = std::make_unique<MenuBarBehavior>();
    bar = owned.get();
    if (!attachBehavior(hwnd, bar)) return false;
    bars()[hwnd] = std::move(owned);
  }
  bar->menu = menu;
  bar->hot = -1;
  bar->keyboardMode = false;
  frameChanged(hwnd);
  return true;
}

HMENU GetMenu(HWND hwnd) {
  MenuBarBehavior* bar = barOf(hwnd);
  return bar ? bar->menu : nullptr;
}

bool DrawMenuBar(HWND hwnd) {
  MenuBarBehavior* bar = barOf(hwnd);
  if (!bar || !bar->menu) return false;
  bar->layout();
  bar->paint();
  return true;
}

bool menuBarRect(HWND hwnd, Rect* r) {
  MenuBarBehavior* bar = barOf(hwnd);
  if (!bar || !bar->menu || !r) return false;
  *r = bar->barRect();
  return true;
}

bool menuBarItemRect(HWND hwnd, int index, Rect* r) {
  MenuBarBehavior* bar = barOf(hwnd);
  if (!bar || !bar->menu || !r) return false;
  bar->layout();
  if (index < 0 || static_cast<std::size_t>(index) >= bar->items.size()) return false;
  *r = bar->items[static_cast<std::size_t>(index)];
  return true;
}

int menuBarHotItem(HWND hwnd) {
  MenuBarBehavior* bar = barOf(hwnd);
  return bar ? bar->hot : -1;
}

bool openMenuBarItem(HWND hwnd, int index) {
  MenuBarBehavior* bar = barOf(hwnd);
  if (!bar || !bar->menu || index < 0 || index >= GetMenuItemCount(bar->menu)) return false;
  bar->runLoop(index);
  return true;
}

void setMenuBarChild(HWND hwnd, HWND child) {
  MenuBarBehavior* bar = barOf(hwnd);
  if (!bar || bar->child == child) return;
  bar->child = child;
  bar->paint();
}

HWND menuBarChild(HWND hwnd) {
  MenuBarBehavior* bar = barOf(hwnd);
  return bar ? bar->child : nullptr;
}

bool menuBarChildButtonRect(HWND hwnd, int button, Rect* r) {
  MenuBarBehavior* bar = barOf(hwnd);
  if (!bar || !bar->child || !r || button < 0 || button > 2) return false;
  *r = bar->childButton(button);
  return true;
}

}  // namespace plat
