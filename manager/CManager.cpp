#include "manager/CManager.h"

#include <algorithm>

#include "controls/DockingWindow.h"
#include "core/SettingsIni.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Gdi.h"

using namespace plat;

namespace {

constexpr const char* kClassName = "CorManagerWindow";
constexpr int kTabHeight = 22;
std::vector<CManager*> g_managers;

bool registerClass() {
  WNDCLASS wc;
  if (GetClassInfo(kClassName, &wc)) return true;
  wc.lpszClassName = kClassName;
  wc.lpfnWndProc = DefWindowProc;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  return RegisterClass(wc);
}

CResizableDockingWindow* barOf(HWND window) {
  return CResizableDockingWindow::FromHandle(GetParent(window));
}

}  // namespace

const std::vector<CManager*>& ManagerWindows() { return g_managers; }

CManager* ManagerOf(HWND hwnd) {
  for (CManager* m : g_managers)
    if (m->hwnd() == hwnd) return m;
  return nullptr;
}

std::string CManager::PageName(int page) {
  static const char* names[kPages] = {"File Browser", "Objects",      "Tracks",   "Marker",
                                      "Ranges",       "VSTi Manager", "Beatsnest"};
  return page >= 0 && page < kPages ? names[page] : "";
}

CManager::CManager() {
  DockingManager* docking = MainDockingManager();
  int number = -1;
  if (docking) {
    DockingEntry q = DockingEntry::Prepared(DOCKID_MANAGER, -1, -1);
    docking->FindUnusedOpenEntry(q);
    if (q.ControlID != 0) number = q.Idx;
    if (number < 1) {
      q = DockingEntry::Prepared(DOCKID_MANAGER, -1, -1);
      docking->FindReopenEntry(q);
      if (q.ControlID != 0) number = q.Idx;
    }
    // A number another manager window has is not taken twice.
    for (CManager* m : g_managers)
      if (m->m_nNumber == number) number = -1;
  }
  if (number < 1) {
    number = 1;
    while (std::any_of(g_managers.begin(), g_managers.end(),
                       [number](const CManager* m) { return m->m_nNumber == number; }))
      ++number;
  }
  m_nNumber = number;
  // The page it showed when it closed.
  if (docking) {
    DockingEntry e = DockingEntry::Prepared(DOCKID_MANAGER, number, 0);
    docking->FindEntry(e);
    if (e.ControlID != 0 && e.InternalState >= 0 && e.InternalState < kPages)
      m_nPage = e.InternalState;
  }
  g_managers.push_back(this);
}

CManager::~CManager() {
  g_managers.erase(std::remove(g_managers.begin(), g_managers.end(), this), g_managers.end());
}

bool CManager::create() {
  if (!registerClass()) return false;
  FrameWindow* frame = DockingMainFrame();
  return createWindowWith(this, WS_EX_TOOLWINDOW, kClassName, PageName(m_nPage),
                          WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, {60, 60, 660, 360},
                          frame ? frame->hwnd() : nullptr, 0) != nullptr;
}

void CManager::setPage(int page) {
  if (page < 0 || page >= kPages) return;
  m_nPage = page;
  UpdateManagerCaption(this);
  if (hwnd()) InvalidateRect(hwnd(), nullptr, true);
}

void CManager::SaveConfig() {
  DockingManager* docking = MainDockingManager();
  if (!docking || !DockingOptions.bManager) return;
  DockingEntry e = DockingEntry::Prepared(DOCKID_MANAGER, m_nNumber, 1);
  e.InternalState = m_nPage;
  if (CResizableDockingWindow* bar = hwnd() ? barOf(hwnd()) : nullptr) {
    e.TakeBarPlacement(*bar);
  } else {
    e.IdDockBar = 0;
  }
  docking->StoreEntry(e);
}

void CManager::paint(HDC dc) {
  Rect c;
  GetClientRect(hwnd(), &c);
  const ColorRef strip = RGB(0xD6, 0xD9, 0xDE), tab = RGB(0xE9, 0xEB, 0xEE),
                 selected = RGB(0xFF, 0xFF, 0xFF), line = RGB(0x9A, 0xA0, 0xA8),
                 ink = RGB(0x20, 0x24, 0x2A), faint = RGB(0x80, 0x86, 0x90);
  dc->fillSolidRect({c.left, c.top, c.right, c.top + kTabHeight}, strip);
  dc->fillSolidRect({c.left, c.top + kTabHeight, c.right, c.bottom}, selected);
  dc->fillSolidRect({c.left, c.top + kTabHeight - 1, c.right, c.top + kTabHeight}, line);
  SetBkMode(dc, TRANSPARENT);
  int x = c.left + 4;
  for (int i = 0; i < kPages; ++i) {
    const std::string name = PageName(i);
    Size extent;
    GetTextExtentPoint32(dc, name, &extent);
    Rect t{x, c.top + 3, x + extent.cx + 14, c.top + kTabHeight - (i == m_nPage ? 0 : 1)};
    dc->fillSolidRect(t, i == m_nPage ? selected : tab);
    dc->fillSolidRect({t.left, t.top, t.right, t.top + 1}, line);
    dc->fillSolidRect({t.left, t.top, t.left + 1, t.bottom}, line);
    dc->fillSolidRect({t.right - 1, t.top, t.right, t.bottom}, line);
    SetTextColor(dc, ink);
    DrawText(dc, name, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    x = t.right + 2;
  }
  Rect body{c.left + 10, c.top + kTabHeight + 8, c.right - 10, c.bottom - 8};
  SetTextColor(dc, faint);
  DrawText(dc, PageName(m_nPage) + " - " + std::to_string(m_nNumber), &body,
           DT_LEFT | DT_TOP | DT_SINGLELINE);
}

LRESULT CManager::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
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
    case WM_LBUTTONDOWN: {
      // A click on a tab shows its page.
      const int y = GET_Y_LPARAM(lParam), x = GET_X_LPARAM(lParam);
      if (y >= 0 && y < kTabHeight) {
        HDC dc = GetDC(hwnd());
        int left = 4;
        for (int i = 0; i < kPages && dc; ++i) {
          Size extent;
          GetTextExtentPoint32(dc, PageName(i), &extent);
          const int right = left + extent.cx + 14;
          if (x >= left && x < right) {
            setPage(i);
            break;
          }
          left = right + 2;
        }
        if (dc) ReleaseDC(hwnd(), dc);
        return 0;
      }
      break;
    }
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFFF) == kEnableDockingCommand) {
        SetManagerDocking(1);
        return 0;
      }
      break;
    case WM_CLOSE:
      SaveConfig();
      DestroyWindow(hwnd());
      return 0;
    default:
      break;
  }
  return defaultProc(msg, wParam, lParam);
}

void CManager::onDetached() { delete this; }

void UpdateManagerCaption(CManager* manager) {
  if (manager && manager->hwnd())
    SetWindowText(manager->hwnd(), CManager::PageName(manager->page()));
}

void OpenManagerWindows(int count) {
  const int n = std::max(count, 1);
  const DockingServices& s = dockingServices();
  for (int i = 0; i < n; ++i) {
    auto* m = new CManager;
    if (!m->create()) {
      delete m;
      return;
    }
    HWND h = m->hwnd();
    if (DockingOptions.bManager && DockingMainFrame() && s.dockToolWindow) {
      ModifyStyle(h, WS_OVERLAPPEDWINDOW | WS_POPUP, WS_CHILD);
      s.dockToolWindow(h, DOCKID_MANAGER, 0, m->number(), 0, 0);
    }
    UpdateManagerCaption(m);
    ShowWindow(h, SW_SHOWNOACTIVATE);
  }
}

void SaveAndCloseManagerWindows() {
  WriteIniIntToFile("ManagerConfig", "Count", static_cast<int>(g_managers.size()), nullptr);
  while (!g_managers.empty()) {
    CManager* last = g_managers.back();
    if (last->hwnd())
      SendMessage(last->hwnd(), WM_CLOSE, 0, 0);
    else
      delete last;
  }
}

void InstallManagerWindowHooks() {
  DockingServices& s = dockingServices();
  s.managerWindows = [] {
    std::vector<HWND> out;
    for (CManager* m : g_managers)
      if (m->hwnd()) out.push_back(m->hwnd());
    return out;
  };
  s.managerNumber = [](HWND w, int* page) {
    CManager* m = ManagerOf(w);
    if (!m) return -1;
    if (page) *page = m->page();
    return m->number();
  };
  s.updateManagerCaption = [](HWND w) { UpdateManagerCaption(ManagerOf(w)); };
  s.openManagerWindows = &OpenManagerWindows;
}
