#include "controls/DockingWindow.h"

#include <algorithm>

#include "core/SettingsIni.h"
#include "platform/base/Log.h"
#include "platform/ui/frame/MenuResources.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/wnd/Menu.h"

using namespace plat;

DockingOptionsRecord DockingOptions;

DockingServices& dockingServices() {
  static DockingServices services;
  return services;
}

plat::FrameWindow* DockingMainFrame() {
  const DockingServices& s = dockingServices();
  return s.mainFrame ? s.mainFrame() : nullptr;
}

DockingManager* MainDockingManager() {
  const DockingServices& s = dockingServices();
  return s.mainFrame && s.mainFrame() && s.dockingManager ? s.dockingManager() : nullptr;
}

DockingWindowList* MainDockingWindows() {
  const DockingServices& s = dockingServices();
  return s.mainFrame && s.mainFrame() && s.dockingWindows ? s.dockingWindows() : nullptr;
}

namespace {

bool isCorner(int hit) {
  return hit == HTTOPLEFT || hit == HTTOPRIGHT || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT;
}

bool isKnownKind(UINT id) {
  return id == DOCKID_VISUALISATION || id == DOCKID_MANAGER || id == DOCKID_TRANSPORT;
}

Rect windowRect(HWND h) {
  Rect r;
  GetWindowRect(h, &r);
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------
// CResizableDockingWindow

CResizableDockingWindow::CResizableDockingWindow() {
  addCommand(ID_DISABLE_MANAGER_DOCKING, [] { SetManagerDocking(0); });
  addCommand(ID_DISABLE_VISU_DOCKING, [] { SetVisuDocking(0); });
  // The document's handler of this command (OnDisableTransportDocking) does
  // exactly this.
  addCommand(ID_DISABLE_TRANSPORT_DOCKING, [] { SetTransportDocking(0); });
}

CResizableDockingWindow* CResizableDockingWindow::FromHandle(HWND hwnd) {
  return hwnd ? dynamic_cast<CResizableDockingWindow*>(behaviorFromHandle(hwnd)) : nullptr;
}

CResizableDockingWindow::~CResizableDockingWindow() {
  if (hwnd()) DestroyWindow(hwnd());
  if (ownBrush_) DeleteObject(ownBrush_);
}

void CResizableDockingWindow::SetBackgroundBrush(HBRUSH brush) {
  if (hwnd()) setWindowBackgroundBrush(hwnd(), brush);
  if (ownBrush_ && ownBrush_ != brush) DeleteObject(ownBrush_);
  ownBrush_ = brush;
}

int CResizableDockingWindow::Create(const char* title, FrameWindow* parent, UINT controlId, int key,
                                    DWORD style) {
  m_nWindowKey = key;
  return create(title ? title : "", parent, controlId, style) ? 1 : 0;
}

int CResizableDockingWindow::SetFixedClientSize(int on, int cx, int cy) {
  if (on && cx > 0 && cy > 0) {
    m_bFixedSize = 1;
    m_sizeFixed = {cx, cy};
    Rect r{0, 0, cx, cy};
    calcClientArea(r, currentDockBarId());
    szHorz = szVert = szFloat = szMinHorz = szMinVert = szMinFloat = {cx, cy};
  } else if (!on) {
    m_sizeFixed = {0, 0};
  }
  return m_bFixedSize;
}

void CResizableDockingWindow::SetMinimumSizes(int horzCx, int horzCy, int vertCx, int vertCy,
                                              int floatCx, int floatCy) {
  auto take = [](int v, int& field) {
    if (v > 0) field = std::max(v, 32);
  };
  take(horzCx, szMinHorz.cx);
  take(horzCy, szMinHorz.cy);
  take(vertCx, szMinVert.cx);
  take(vertCy, szMinVert.cy);
  if (floatCx > 0 && floatCy > 0) {
    take(floatCx, szMinFloat.cx);
    take(floatCy, szMinFloat.cy);
  }
}

void CResizableDockingWindow::SetBarSizes(int horzCx, int horzCy, int vertCx, int vertCy,
                                          int floatCx, int floatCy) {
  auto take = [](int v, int min, int& field) {
    if (v > 0) field = std::max(v, min);
  };
  take(horzCx, szMinHorz.cx, szHorz.cx);
  take(horzCy, szMinHorz.cy, szHorz.cy);
  take(vertCx, szMinVert.cx, szVert.cx);
  take(vertCy, szMinVert.cy, szVert.cy);
  if (floatCx > 0 && floatCy > 0) {
    take(floatCx, szMinFloat.cx, szFloat.cx);
    take(floatCy, szMinFloat.cy, szFloat.cy);
  }
}

void CResizableDockingWindow::GetBarSizes(Size* horz, Size* vert, Size* floating) const {
  if (horz) *horz = szHorz;
  if (vert) *vert = szVert;
  if (floating) *floating = szFloat;
}

void CResizableDockingWindow::calcClientArea(Rect& rc, UINT dockBarId) {
  const Point origin{rc.left, rc.top};
  rc.left += 3;
  rc.top += 5;
  rc.right -= 3;
  rc.bottom -= 3;
  const bool floating = dockBarId == static_cast<UINT>(AFX_IDW_DOCKBAR_FLOAT);
  if (!floating) {
    rc.left += 2;
    rc.right -= 2;
    rc.bottom -= 2;
  }
  switch (dockBarId) {
    case AFX_IDW_DOCKBAR_TOP:
      scbStyle |= SCBS_EDGEBOTTOM;
      break;
    case AFX_IDW_DOCKBAR_LEFT:
      scbStyle |= SCBS_EDGERIGHT;
      break;
    case AFX_IDW_DOCKBAR_RIGHT:
      scbStyle |= SCBS_EDGELEFT;
      break;
    case AFX_IDW_DOCKBAR_BOTTOM:
      scbStyle |= SCBS_EDGETOP;
      break;
    default:
      break;
  }
  if (scbStyle & SCBS_SHOWEDGES) {
    if (scbStyle & SCBS_EDGELEFT) rc.left += cxEdge;
    if (scbStyle & SCBS_EDGERIGHT) rc.right -= cxEdge;
    if (scbStyle & SCBS_EDGETOP) rc.top += cxEdge;
    if (scbStyle & SCBS_EDGEBOTTOM) rc.bottom -= cxEdge;
  }
  // The kit draws no gripper on a floating bar (the mini frame has a
  // caption).
  if (hasGripper() && !floating) {
    const bool horz = dockBarId == static_cast<UINT>(AFX_IDW_DOCKBAR_TOP) ||
                      dockBarId == static_cast<UINT>(AFX_IDW_DOCKBAR_BOTTOM);
    Point button;
    if (horz) {
      rc.left += cyGripper;
      button = {rc.left - 13, rc.top};
    } else {
      rc.top += cyGripper;
      button = {rc.right - 12, rc.top - 13};
    }
    closeButtonOrigin = {button.x - origin.x, button.y - origin.y};
  }
  rc.right = std::max(rc.right, rc.left);
  rc.bottom = std::max(rc.bottom, rc.top);
}

Size CResizableDockingWindow::calcDynamicLayout(int length, DWORD mode) {
  if (mode & (LM_HORZDOCK | LM_VERTDOCK)) {
    if (length == -1) parentSizing = true;
    if (isVertDocked()) {
      mode &= ~(LM_HORZ | LM_HORZDOCK);
      mode |= LM_VERTDOCK;
    }
    return ControlBar::calcDynamicLayout(length, mode);
  }
  if (!(mode & (LM_MRUWIDTH | LM_COMMIT))) {
    DockContext* ctx = dockContext();
    if (isFloating() && ctx && isCorner(ctx->resizeHitTest())) {
      const int hit = ctx->resizeHitTest();
      const Rect frame = windowRect(GetAncestorTopLevel(hwnd()));
      const Rect bar = windowRect(hwnd());
      Point cursor;
      GetCursorPos(&cursor);
      if (hit == HTTOPLEFT || hit == HTBOTTOMLEFT) {
        szFloat.cx = frame.left + bar.width() - cursor.x;
        ctx->rectDragHorz.left = std::min(cursor.x, frame.left + bar.width() - szMinFloat.cx);
      }
      if (hit == HTTOPLEFT || hit == HTTOPRIGHT) {
        szFloat.cy = frame.top + bar.height() - cursor.y;
        ctx->rectDragHorz.top = std::min(cursor.y, frame.top + bar.height() - szMinFloat.cy);
      }
      if (hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT)
        szFloat.cx = bar.width() + cursor.x - frame.right;
      if (hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT)
        szFloat.cy = bar.height() + cursor.y - frame.bottom;
    } else if (mode & LM_LENGTHY) {
      szFloat.cy = length;
    } else {
      szFloat.cx = length;
    }
  }
  szFloat.cx = std::max(szFloat.cx, szMinFloat.cx);
  szFloat.cy = std::max(szFloat.cy, szMinFloat.cy);
  return szFloat;
}

void CResizableDockingWindow::OnSize(UINT, int, int) {
  if (!hwnd()) return;
  const UINT dockId = isFloating() ? AFX_IDW_DOCKBAR_FLOAT : currentDockBarId();
  if (!m_bFixedSize) {
    sizeChild();
    Rect client = windowRect(hwnd());
    calcClientArea(client, dockId);
    if (HWND child = childWindow())
      SetWindowPos(child, nullptr, 0, 0, client.width(), client.height(),
                   SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  if (!isVisibleBar()) return;
  Rect client{0, 0, m_sizeFixed.cx, m_sizeFixed.cy};
  calcClientArea(client, dockId);
  const Size want{m_sizeFixed.cx + (m_sizeFixed.cx - client.width()),
                  m_sizeFixed.cy + (m_sizeFixed.cy - client.height())};
  const Rect now = windowRect(hwnd());
  if (now.width() == want.cx && now.height() == want.cy) return;
  szHorz = szVert = szFloat = szMinHorz = szMinVert = szMinFloat = want;
  SetWindowPos(hwnd(), nullptr, 0, 0, want.cx, want.cy,
               SWP_NOMOVE | SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CResizableDockingWindow::onUpdateCmdUi(FrameWindow* target, bool disableIfNoHandler) {
  const UINT id = isFloating() ? AFX_IDW_DOCKBAR_FLOAT : currentDockBarId();
  if (id != m_nLastDockBarID) {
    m_nLastDockBarID = id;
    // The gripper changes sides: the non-client area is computed again.
    SetWindowPos(hwnd(), nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    const Rect r = windowRect(hwnd());
    OnSize(0, r.width(), r.height());
  }
  SizingControlBar::onUpdateCmdUi(target, disableIfNoHandler);
}

void CResizableDockingWindow::beginEdgeTracking(int hitTest, Point screen) {
  SizingControlBar::beginEdgeTracking(hitTest, screen);
  if (const auto& s = dockingServices(); s.setFastIdleMode) s.setFastIdleMode(1);
}

void CResizableDockingWindow::endEdgeTracking(bool accept) {
  const bool was = tracking();
  SizingControlBar::endEdgeTracking(accept);
  if (!was) return;
  if (const auto& s = dockingServices(); s.setFastIdleMode) s.setFastIdleMode(0);
}

bool CResizableDockingWindow::paintsChild() const {
  return isKnownKind(barId()) && childWindow() && isVisibleBar();
}

void CResizableDockingWindow::onClose() {
  if (DockingManager* m = MainDockingManager()) m->CaptureArrangement();
  if (FrameWindow* f = DockingMainFrame()) f->showControlBar(this, false, false);
}

void CResizableDockingWindow::onRButtonDown(UINT, Point client) {
  if (!hasGripper() || isFloating()) return;
  Rect area = windowRect(hwnd());
  Point tl{area.left, area.top}, br{area.right, area.bottom};
  ScreenToClient(hwnd(), &tl);
  ScreenToClient(hwnd(), &br);
  area = {tl.x, tl.y, br.x, br.y};
  if (isHorzDocked()) {
    area.top += kCloseButtonSize;
    area.right = 0;
  }
  if (!PtInRect(area, client)) return;
  HMENU bar = loadMenuResource(kDockingPopupMenu);
  HMENU popup = bar ? GetSubMenu(bar, 0) : nullptr;
  if (!popup) {
    if (bar) DestroyMenu(bar);
    return;
  }
  UINT keep = 0;
  switch (barId()) {
    case DOCKID_MANAGER:
      keep = ID_DISABLE_MANAGER_DOCKING;
      break;
    case DOCKID_VISUALISATION:
      keep = ID_DISABLE_VISU_DOCKING;
      break;
    case DOCKID_TRANSPORT:
      keep = ID_DISABLE_TRANSPORT_DOCKING;
      break;
    default:
      break;
  }
  for (UINT id = ID_DISABLE_MANAGER_DOCKING; id <= ID_ENABLE_TRANSPORT_DOCKING; ++id)
    if (id != keep) DeleteMenu(popup, id, MF_BYCOMMAND);
  if (GetMenuItemCount(popup) > 0) {
    Point screen = client;
    ClientToScreen(hwnd(), &screen);
    TrackPopupMenu(popup, TPM_LEFTBUTTON, screen.x, screen.y, 0, hwnd());
  }
  DestroyMenu(bar);
}

LRESULT CResizableDockingWindow::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCLBUTTONDOWN: {
      const int hit = static_cast<int>(wParam);
      if (hit == HTCLOSE) break;  // the kit's close button
      if (tracking() || isFloating() || m_bFixedSize || hit < HTLEFT || hit > HTBOTTOMRIGHT)
        return 0;
      beginEdgeTracking(hit, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    }
    case WM_NCLBUTTONUP: {
      const LRESULT r = SizingControlBar::windowProc(msg, wParam, lParam);
      if (static_cast<int>(wParam) == HTCLOSE) CloseDockedToolWindow(this, childWindow());
      return r;
    }
    case WM_NCHITTEST: {
      const LRESULT hit = SizingControlBar::windowProc(msg, wParam, lParam);
      if (m_bFixedSize && hit != HTCLOSE) return HTCLIENT;
      return hit;
    }
    case WM_SIZE:
      OnSize(static_cast<UINT>(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return 0;
    case WM_ERASEBKGND:
      if (paintsChild()) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        const Rect c = windowRect(childWindow());
        Point tl{c.left, c.top};
        ScreenToClient(hwnd(), &tl);
        if (dc) ExcludeClipRect(dc, tl.x, tl.y, tl.x + c.width(), tl.y + c.height());
        SizingControlBar::windowProc(msg, wParam, lParam);
        return 0;
      }
      break;
    case WM_PAINT:
      if (paintsChild()) {
        HWND child = childWindow();
        const Rect c = windowRect(child);
        Point tl{c.left, c.top};
        ScreenToClient(hwnd(), &tl);
        const Rect inBar{tl.x, tl.y, tl.x + c.width(), tl.y + c.height()};
        ValidateRect(hwnd(), &inBar);
        ModifyStyle(hwnd(), 0, WS_CLIPCHILDREN);
        if (barId() == DOCKID_MANAGER) ModifyStyle(child, 0, WS_CLIPCHILDREN);
      }
      break;
    case WM_CLOSE:
      onClose();
      return 0;
    case WM_WINDOWPOSCHANGED: {
      const WINDOWPOS* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!wp) return 0;
      if ((wp->flags & SWP_HIDEWINDOW) && (wp->flags & SWP_NOREDRAW))
        CloseDockedToolWindow(this, childWindow());
      // The child follows every change of size (the frame's layout moves
      // bars without SWP_FRAMECHANGED), not only framed and shown ones.
      if (IsWindow(hwnd()) && !(wp->flags & (SWP_NOSIZE | SWP_HIDEWINDOW)))
        OnSize(0, wp->cx, wp->cy);
      else if (IsWindow(hwnd()) && !(wp->flags & SWP_HIDEWINDOW) &&
               (wp->flags & (SWP_FRAMECHANGED | SWP_SHOWWINDOW)))
        OnSize(0, wp->cx, wp->cy);
      return 0;
    }
    case WM_RBUTTONDOWN:
      if (hasGripper() && !isFloating()) {
        Point p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        Rect area = windowRect(hwnd());
        Point tl{area.left, area.top}, br{area.right, area.bottom};
        ScreenToClient(hwnd(), &tl);
        ScreenToClient(hwnd(), &br);
        area = {tl.x, tl.y, br.x, br.y};
        if (isHorzDocked()) {
          area.top += kCloseButtonSize;
          area.right = 0;
        }
        if (PtInRect(area, p)) {
          onRButtonDown(static_cast<UINT>(wParam), p);
          return 0;
        }
      }
      break;
    default:
      break;
  }
  return SizingControlBar::windowProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Closing

int CloseDockedToolWindow(CResizableDockingWindow* bar, HWND child) {
  if (DockingManager* m = MainDockingManager()) m->CaptureArrangement();
  if (bar && bar->controlId() == DOCKID_TRANSPORT) {
    if (const auto& s = dockingServices(); s.toggleTransportConsole) s.toggleTransportConsole();
    return 0;
  }
  if (!child || !IsWindow(child)) return 0;
  return static_cast<int>(SendMessage(child, WM_CLOSE, 0, 0));
}

// ---------------------------------------------------------------------------
// Docking options

namespace {

void writeOption(const char* key, int on) {
  const std::string file = DockingLayoutWriteFile(), section = DockingLayoutSection();
  WriteIniIntToFile(section.c_str(), key, on ? 1 : 0, file.empty() ? nullptr : file.c_str());
}

}  // namespace

void LoadDockingOptions() {
  const std::string file = DockingLayoutReadFile(), section = DockingLayoutSection();
  const char* f = file.empty() ? nullptr : file.c_str();
  DockingOptions.bManager = GetIniInt(section.c_str(), "EnableDockingManager", 1, f) != 0;
  DockingOptions.bTransport = GetIniInt(section.c_str(), "EnableDockingTransport", 0, f) != 0;
  DockingOptions.bVisu = GetIniInt(section.c_str(), "EnableDockingVisu", 1, f) != 0;
}

void SaveDockingOptions() {
  writeOption("EnableDockingManager", DockingOptions.bManager);
  writeOption("EnableDockingTransport", DockingOptions.bTransport);
  writeOption("EnableDockingVisu", DockingOptions.bVisu);
}

void SetManagerDocking(int on) {
  FrameWindow* frame = DockingMainFrame();
  const bool want = on != 0;
  if (!frame || (DockingOptions.bManager != 0) == want) return;
  const DockingServices& s = dockingServices();
  if (want) {
    std::vector<HWND> managers = s.managerWindows ? s.managerWindows() : std::vector<HWND>{};
    for (HWND w : managers) {
      if (!IsWindow(w)) continue;
      if (windowStyle(w) & WS_OVERLAPPEDWINDOW)
        ModifyStyle(w, WS_OVERLAPPEDWINDOW | WS_POPUP, WS_CHILD);
      int page = 0;
      const int number = s.managerNumber ? s.managerNumber(w, &page) : -1;
      if (s.dockToolWindow) s.dockToolWindow(w, DOCKID_MANAGER, 0, number, 0, 0);
      if (s.updateManagerCaption) s.updateManagerCaption(w);
    }
    DockingOptions.bManager = 1;
  } else {
    DockingOptions.bManager = 0;
    if (DockingManager* m = MainDockingManager()) {
      // The open windows' entries first, so that the reopen finds them
      // open even when no layout was saved yet.
      m->StoreOpenEntries(DOCKID_MANAGER);
      m->CloseDockingWindows(DOCKID_MANAGER);
      m->ReopenDockedWindows(DOCKID_MANAGER);
    }
  }
  SaveDockingOptions();
}

void SetTransportDocking(int on) {
  FrameWindow* frame = DockingMainFrame();
  const bool want = on != 0;
  if (!frame || (DockingOptions.bTransport != 0) == want) return;
  const DockingServices& s = dockingServices();
  if (want) {
    DockingOptions.bTransport = 1;
    HWND console = s.transportConsole ? s.transportConsole() : nullptr;
    if (console && IsWindow(console) && s.dockToolWindow) {
      const Rect r = windowRect(console);
      s.dockToolWindow(console, DOCKID_TRANSPORT, 0, -1, r.width(), r.height());
    }
  } else if (DockingWindowList* list = MainDockingWindows()) {
    for (;;) {
      auto it = std::find_if(list->begin(), list->end(), [](const auto& b) {
        return b && b->hwnd() && b->controlId() == DOCKID_TRANSPORT && b->isVisibleBar() &&
               b->childWindow();
      });
      if (it == list->end()) break;
      CResizableDockingWindow* bar = it->get();
      HWND child = bar->childWindow();
      Rect r = windowRect(child);
      Point tl{r.left, r.top};
      ScreenToClient(frame->hwnd(), &tl);
      ModifyStyle(child, WS_CHILD, WS_POPUP);
      SetParent(child, nullptr);
      // The console keeps the place it had in the frame.
      MoveWindow(child, tl.x, tl.y, r.width(), r.height(), true);
      if (!bar->isFloating()) frame->floatControlBar(bar, {0, 0}, CBRS_ALIGN_TOP);
      DestroyWindow(bar->hwnd());
      list->erase(std::find_if(list->begin(), list->end(),
                               [bar](const auto& b) { return b.get() == bar; }));
    }
    DockingOptions.bTransport = 0;
  } else {
    DockingOptions.bTransport = 0;
  }
  SaveDockingOptions();
}

void SetVisuDocking(int on) {
  FrameWindow* frame = DockingMainFrame();
  const bool want = on != 0;
  if (!frame || (DockingOptions.bVisu != 0) == want) return;
  const DockingServices& s = dockingServices();
  if (want) {
    DockingOptions.bVisu = 1;
    if (s.dockVisuWindows) s.dockVisuWindows();
  } else {
    DockingOptions.bVisu = 0;
    if (DockingManager* m = MainDockingManager()) {
      m->StoreOpenEntries(DOCKID_VISUALISATION);
      m->StoreVisuWindowPlacements();
      m->CloseDockingWindows(DOCKID_VISUALISATION);
      m->HandOverVisuSlots();
      m->ReopenDockedWindows(DOCKID_VISUALISATION);
    }
  }
  SaveDockingOptions();
}
