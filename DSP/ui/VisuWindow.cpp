#include "DSP/ui/VisuWindow.h"

#include <algorithm>
#include <cstdio>

#include "controls/DockingWindow.h"
#include "core/SettingsGroups.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Gdi.h"

using namespace plat;

namespace {

constexpr const char* kClassName = "CorVisuWindow";
std::vector<VisuWindow*> g_windows;

bool registerClass() {
  WNDCLASS wc;
  if (GetClassInfo(kClassName, &wc)) return true;
  wc.lpszClassName = kClassName;
  wc.lpfnWndProc = DefWindowProc;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  return RegisterClass(wc);
}

}  // namespace

const std::vector<VisuWindow*>& VisuWindows() { return g_windows; }

VisuWindow* VisuWindowOf(HWND hwnd) {
  for (VisuWindow* w : g_windows)
    if (w->hwnd() == hwnd) return w;
  return nullptr;
}

std::string VisuWindow::TypeName(int type) {
  static const char* names[] = {"Oscilloscope", "Phase",      "Peak meter",  "Spectrum",
                                "Spectrum 2",   "Spectrum 3", "Correlation", "Direction",
                                "Bit meter",    "Tuner"};
  return type >= 0 && type < 10 ? names[type] : "Analyzer";
}

VisuWindow::VisuWindow(int number, const VisuWindowSettings& settings)
    : m_nNumber(number), m_Settings(settings) {
  g_windows.push_back(this);
}

VisuWindow::~VisuWindow() {
  g_windows.erase(std::remove(g_windows.begin(), g_windows.end(), this), g_windows.end());
}

bool VisuWindow::create(const Rect& screen) {
  if (!registerClass()) return false;
  FrameWindow* frame = DockingMainFrame();
  Rect r = screen;
  if (r.width() < 80 || r.height() < 60) r = {100, 100, 420, 300};
  return createWindowWith(this, WS_EX_TOOLWINDOW, kClassName, TypeName(m_Settings.OsciType),
                          WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, r,
                          frame ? frame->hwnd() : nullptr, 0) != nullptr;
}

void VisuWindow::paint(HDC dc) {
  Rect c;
  GetClientRect(hwnd(), &c);
  const VisuWindowSettings& s = m_Settings;
  dc->fillSolidRect(c, s.OsciBackColor);
  // The grid: ten columns, the level lines every 6 dB down to the minimum.
  const ColorRef grid = s.OsciGridColor;
  for (int i = 1; i < 10; ++i) {
    const int x = c.left + c.width() * i / 10;
    dc->fillSolidRect({x, c.top, x + 1, c.bottom}, grid);
  }
  const int floorDb = std::min(-6, s.OsciPeakMin);
  for (int db = -6; db > floorDb; db -= 6) {
    const int y = c.top + c.height() * (-db) / (-floorDb);
    dc->fillSolidRect({c.left, y, c.right, y + 1}, grid);
    char label[16];
    std::snprintf(label, sizeof label, "%d", db);
    Rect t{c.left + 3, y + 1, c.left + 40, y + 14};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, grid);
    DrawText(dc, label, &t, DT_LEFT | DT_TOP | DT_SINGLELINE);
  }
  // The zero line in the wave colour, and the analyzer's name.
  const int zero = c.top + c.height() / 2;
  if (s.OsciType == 0) dc->fillSolidRect({c.left, zero, c.right, zero + 1}, s.OsciWaveColor);
  Rect name{c.left, c.top + 4, c.right - 6, c.top + 20};
  SetTextColor(dc, s.OsciWaveColor);
  DrawText(dc, TypeName(s.OsciType) + " " + std::to_string(m_nNumber), &name,
           DT_RIGHT | DT_TOP | DT_SINGLELINE);
}

void VisuWindow::storeClosedEntry() {
  DockingManager* docking = MainDockingManager();
  if (!docking || !DockingOptions.bVisu || m_nNumber >= 100) return;
  DockingEntry e = DockingEntry::Prepared(DOCKID_VISUALISATION, m_nNumber, 1);
  e.VisuSettings = m_Settings;
  if (auto* bar = CResizableDockingWindow::FromHandle(GetParent(hwnd()))) {
    e.TakeBarPlacement(*bar);
  }
  docking->StoreEntry(e);
}

LRESULT VisuWindow::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      if (HDC dc = BeginPaint(hwnd(), &ps)) paint(dc);
      EndPaint(hwnd(), &ps);
      return 0;
    }
    case WM_SIZE:
      InvalidateRect(hwnd(), nullptr, true);
      break;
    case WM_CLOSE:
      storeClosedEntry();
      DestroyWindow(hwnd());
      return 0;
    default:
      break;
  }
  return defaultProc(msg, wParam, lParam);
}

void VisuWindow::onDetached() { delete this; }

VisuWindow* OpenVisuWindow(int number, const VisuWindowSettings& settings) {
  auto* w = new VisuWindow(number, settings);
  const Rect r{settings.Left, settings.Top, settings.Right, settings.Bottom};
  if (!w->create(r)) {
    delete w;
    return nullptr;
  }
  const DockingServices& s = dockingServices();
  if (DockingOptions.bVisu && DockingMainFrame() && s.dockToolWindow)
    s.dockToolWindow(w->hwnd(), DOCKID_VISUALISATION, 0, number, 0, 0);
  ShowWindow(w->hwnd(), SW_SHOWNOACTIVATE);
  return w;
}

int DockVisuWindows() {
  const DockingServices& s = dockingServices();
  if (DockingOptions.bVisu && DockingMainFrame() && s.dockToolWindow) {
    std::vector<VisuWindow*> windows = g_windows;
    for (VisuWindow* w : windows) {
      if (!w->hwnd() || CResizableDockingWindow::FromHandle(GetParent(w->hwnd()))) continue;
      ModifyStyle(w->hwnd(), WS_OVERLAPPEDWINDOW | WS_POPUP, WS_CHILD);
      s.dockToolWindow(w->hwnd(), DOCKID_VISUALISATION, 0, w->number(), 0, 0);
    }
  }
  return static_cast<int>(g_windows.size());
}

int ReopenVisuWindows(FrameWindow*, int firstEngine, int createDefault, int) {
  if (DockingManager* docking = MainDockingManager()) docking->PrepareVisuSlots();
  if (!firstEngine) return 0;
  for (int n = 0; n < 10; ++n) {
    const VisuWindowSettings& slot = AnalyzerTables.P[n];
    if (slot.OsciType == -1 || !(slot.OsciFlags & 1)) continue;
    if (std::any_of(g_windows.begin(), g_windows.end(),
                    [n](const VisuWindow* w) { return w->number() == n; }))
      continue;
    OpenVisuWindow(n, slot);
  }
  if (createDefault && g_windows.empty()) {
    VisuWindowSettings s;  // the main settings' record defaults
    s.OsciFlags |= 1;
    OpenVisuWindow(0, s);
  }
  if (!g_windows.empty() && g_windows.front()->hwnd())
    InvalidateRect(g_windows.front()->hwnd(), nullptr, true);
  return static_cast<int>(g_windows.size());
}

void CloseVisuWindows() {
  while (!g_windows.empty()) {
    VisuWindow* w = g_windows.back();
    if (w->hwnd())
      SendMessage(w->hwnd(), WM_CLOSE, 0, 0);
    else
      delete w;
  }
}

void InstallVisuWindowHooks() {
  DockingServices& s = dockingServices();
  s.dockVisuWindows = &DockVisuWindows;
  s.reopenVisuWindows = [](int first, int createDefault, int mode) {
    return ReopenVisuWindows(DockingMainFrame(), first, createDefault, mode);
  };
  s.visuWindowOf = [](HWND w, int* number) -> VisuWindowSettings* {
    VisuWindow* v = VisuWindowOf(w);
    if (!v) return nullptr;
    if (number) *number = v->number();
    return &v->settings();
  };
}
