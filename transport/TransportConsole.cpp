#include "transport/TransportConsole.h"

#include <string>

#include "controls/DockingWindow.h"
#include "core/Settings.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/wnd/Window.h"

using namespace plat;

namespace {

constexpr const char* kClassName = "CorTransportConsole";
Size g_size{kTransportConsoleWidth, kTransportConsoleHeight};

class TransportConsoleWnd : public WindowBehavior {
 public:
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void onDetached() override;

 private:
  void paint(HDC dc);
};

TransportConsoleWnd* g_console = nullptr;

bool registerClass() {
  WNDCLASS wc;
  if (GetClassInfo(kClassName, &wc)) return true;
  wc.lpszClassName = kClassName;
  wc.lpfnWndProc = DefWindowProc;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  return RegisterClass(wc);
}

// The docking entry of a console that closes in its bar.
void storeClosedEntry(HWND console) {
  DockingManager* manager = MainDockingManager();
  auto* bar = CResizableDockingWindow::FromHandle(GetParent(console));
  if (!manager || !bar) return;
  DockingEntry e = DockingEntry::Prepared(DOCKID_TRANSPORT, -1, 1);
  e.TakeBarPlacement(*bar);
  manager->StoreEntry(e);
}

void TransportConsoleWnd::paint(HDC dc) {
  Rect c;
  GetClientRect(hwnd(), &c);
  const ColorRef panel = RGB(0x3A, 0x40, 0x4A), face = RGB(0x58, 0x60, 0x6C),
                 light = RGB(0x86, 0x90, 0x9E), dark = RGB(0x22, 0x26, 0x2C),
                 ink = RGB(0xE8, 0xEC, 0xF0), red = RGB(0xE0, 0x40, 0x3A);
  dc->fillSolidRect(c, panel);
  // Four buttons: back, stop, play, record.
  const int size = std::min(36, c.height() - 12), top = (c.height() - size) / 2;
  HBRUSH inkBrush = CreateSolidBrush(ink), redBrush = CreateSolidBrush(red);
  HPEN none = CreatePen(PS_NULL, 0, 0);
  HGDIOBJ oldPen = SelectObject(dc, none);
  for (int i = 0; i < 4; ++i) {
    const int left = 8 + i * (size + 6);
    const Rect b{left, top, left + size, top + size};
    dc->fillSolidRect(b, face);
    dc->fillSolidRect({b.left, b.top, b.right, b.top + 1}, light);
    dc->fillSolidRect({b.left, b.top, b.left + 1, b.bottom}, light);
    dc->fillSolidRect({b.left, b.bottom - 1, b.right, b.bottom}, dark);
    dc->fillSolidRect({b.right - 1, b.top, b.right, b.bottom}, dark);
    const int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2, h = size / 4;
    HGDIOBJ oldBrush = SelectObject(dc, i == 3 ? redBrush : inkBrush);
    if (i == 0) {
      dc->fillSolidRect({cx - h, cy - h, cx - h + 2, cy + h}, ink);
      const Point tri[3] = {{cx + h, cy - h}, {cx + h, cy + h}, {cx - h + 2, cy}};
      Polygon(dc, tri, 3);
    } else if (i == 1) {
      dc->fillSolidRect({cx - h, cy - h, cx + h, cy + h}, ink);
    } else if (i == 2) {
      const Point tri[3] = {{cx - h, cy - h}, {cx - h, cy + h}, {cx + h, cy}};
      Polygon(dc, tri, 3);
    } else {
      Ellipse(dc, cx - h, cy - h, cx + h, cy + h);
    }
    SelectObject(dc, oldBrush);
  }
  SelectObject(dc, oldPen);
  DeleteObject(none);
  DeleteObject(inkBrush);
  DeleteObject(redBrush);
  // The position display.
  const int left = 8 + 4 * (size + 6) + 4;
  Rect display{left, top, c.right - 8, top + size};
  if (display.width() > 20) {
    dc->fillSolidRect(display, RGB(0x10, 0x14, 0x18));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0x7C, 0xE0, 0x9A));
    DrawText(dc, "0:00:00:000", &display, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
}

LRESULT TransportConsoleWnd::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      if (HDC dc = BeginPaint(hwnd(), &ps)) paint(dc);
      EndPaint(hwnd(), &ps);
      return 0;
    }
    case WM_CLOSE:
      // The console closes through its toggle, which keeps the docking
      // entry.
      ToggleTransportConsole();
      return 0;
    default:
      break;
  }
  return defaultProc(msg, wParam, lParam);
}

void TransportConsoleWnd::onDetached() {
  if (g_console == this) g_console = nullptr;
  delete this;
}

}  // namespace

int IsTransportConsoleOpen() { return g_console && IsWindow(g_console->hwnd()) ? 1 : 0; }

HWND TransportConsoleWindow() { return IsTransportConsoleOpen() ? g_console->hwnd() : nullptr; }

void SetTransportConsoleSize(int cx, int cy) {
  if (cx > 0 && cy > 0) g_size = {cx, cy};
}

void ToggleTransportConsole() {
  if (IsTransportConsoleOpen()) {
    HWND h = g_console->hwnd();
    storeClosedEntry(h);
    DestroyWindow(h);
    return;
  }
  if (!registerClass()) return;
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  Rect r{0, 0, g_size.cx, g_size.cy};
  AdjustWindowRectEx(&r, style, false, WS_EX_TOOLWINDOW);
  auto* console = new TransportConsoleWnd;
  FrameWindow* frame = DockingMainFrame();
  const Rect at{40, 40, 40 + r.width(), 40 + r.height()};
  if (!createWindowWith(console, WS_EX_TOOLWINDOW, kClassName, "Transport", style, at,
                        frame ? frame->hwnd() : nullptr, 0)) {
    delete console;
    return;
  }
  g_console = console;
  const DockingServices& s = dockingServices();
  if (frame && DockingOptions.bTransport && s.dockToolWindow)
    s.dockToolWindow(console->hwnd(), DOCKID_TRANSPORT, 0, -1, g_size.cx, g_size.cy);
  ShowWindow(console->hwnd(), SW_SHOWNOACTIVATE);
}

void InstallTransportConsoleHooks() {
  DockingServices& s = dockingServices();
  s.isTransportConsoleOpen = [] { return IsTransportConsoleOpen() != 0; };
  s.toggleTransportConsole = &ToggleTransportConsole;
  s.transportConsole = &TransportConsoleWindow;
  settingsHooks().isTransportConsoleOpen = [] { return IsTransportConsoleOpen() != 0; };
}
