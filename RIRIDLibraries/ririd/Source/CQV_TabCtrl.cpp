#include "RIRIDLibraries/ririd/Source/CQV_TabCtrl.h"

#include <algorithm>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "RIRIDLibraries/ririd/Source/CQV_SimpleControl.h"
#include "platform/ui/gdi/DeviceContext.h"

using namespace plat;

CQV_TabCtrl::~CQV_TabCtrl() {
  for (auto& row : m_Buttons) {
    if (!row || !row->button) continue;
    HWND w = row->button->hwnd();
    row->button.reset();
    if (IsWindow(w)) DestroyWindow(w);
  }
  m_Buttons.clear();
  m_pChild.reset();
  if (hwnd()) detachBehavior(hwnd(), this);
}

bool CQV_TabCtrl::Create(DWORD style, const plat::Rect& rect, HWND parent, UINT id) {
  return createWindowWith(this, 0, "SysTabControl32", "", style, rect, parent,
                          static_cast<int>(id)) != nullptr;
}

bool CQV_TabCtrl::SubclassDlgItem(UINT id, HWND parent) {
  HWND item = GetDlgItem(parent, static_cast<int>(id));
  return item && attachBehavior(item, this);
}

int CQV_TabCtrl::FindButton(const CQV_UniButton* button) const {
  if (!button) return -1;
  for (std::size_t i = 0; i < m_Buttons.size(); ++i)
    if (m_Buttons[i] && m_Buttons[i]->button.get() == button) return static_cast<int>(i);
  return -1;
}

void CQV_TabCtrl::GetItemRect(int index, plat::Rect* out) const {
  if (!out) return;
  *out = {};
  if (index < 0 || index >= static_cast<int>(m_Buttons.size()) || !m_Buttons[index] ||
      !m_Buttons[index]->button || !IsWindow(m_Buttons[index]->button->hwnd()))
    return;
  HWND w = m_Buttons[index]->button->hwnd();
  plat::Rect r;
  GetWindowRect(w, &r);
  Point a{r.left, r.top};
  if (HWND parent = GetParent(w)) ScreenToClient(parent, &a);
  *out = {a.x, a.y, a.x + r.width(), a.y + r.height()};
}

void CQV_TabCtrl::UpdateButtonStates(int selected, bool check) {
  for (int i = 0; i < static_cast<int>(m_Buttons.size()); ++i) {
    CQV_UniButton* b = m_Buttons[i] ? m_Buttons[i]->button.get() : nullptr;
    if (!b || !IsWindow(b->hwnd())) continue;
    if (i != selected)
      b->SetCheck(false, true);
    else if (check)
      b->SetCheck(true, true);
  }
}

void CQV_TabCtrl::OnButtonPressed(CQV_Sender* s, unsigned, const Point*) {
  if (!(m_dwFlags & QVTC_FLG_BUTTONS) || !s || !hwnd()) return;
  const int index = FindButton(static_cast<const CQV_UniButton*>(s->m_pSource));
  if (index < 0) return;
  SendMessage(hwnd(), TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  if (HWND parent = GetParent(hwnd())) {
    NMHDR nm{hwnd(), static_cast<UINT_PTR>(GetDlgCtrlID(hwnd())), TCN_SELCHANGE};
    SendMessage(parent, WM_NOTIFY, nm.idFrom, reinterpret_cast<LPARAM>(&nm));
  }
  UpdateButtonStates(index, false);
}

void CQV_TabCtrl::OnButtonReleased(CQV_Sender* s, unsigned, const Point*) {
  if (!(m_dwFlags & QVTC_FLG_BUTTONS) || !s || !hwnd()) return;
  if (FindButton(static_cast<const CQV_UniButton*>(s->m_pSource)) < 0) return;
  UpdateButtonStates(static_cast<int>(SendMessage(hwnd(), TCM_GETCURSEL, 0, 0)), true);
}

// The first button with a window at the control's left edge, each following
// visible one to the right of the one before, tops level.
void CQV_TabCtrl::layOutButtons() {
  HWND previous = nullptr;
  for (auto& row : m_Buttons) {
    CQV_UniButton* b = row ? row->button.get() : nullptr;
    if (!b || !IsWindow(b->hwnd())) continue;
    if (!previous) {
      AlignWindowEdges(b->hwnd(), hwnd(), RIRID_LEFT, RIRID_LEFT, false, nullptr);
      previous = b->hwnd();
      continue;
    }
    if (!IsWindowVisible(b->hwnd())) continue;
    AlignWindowEdges(b->hwnd(), previous, RIRID_RIGHT | RIRID_TOP, RIRID_LEFT | RIRID_TOP, false,
                     nullptr);
    previous = b->hwnd();
  }
}

// Below the first row: the first button's bottom edge in the control's
// client area (the first tab's without buttons).
plat::Rect CQV_TabCtrl::pageRect() const {
  plat::Rect c;
  GetClientRect(hwnd(), &c);
  int top = 0;
  bool found = false;
  for (const auto& row : m_Buttons) {
    CQV_UniButton* b = row ? row->button.get() : nullptr;
    if (!b || !IsWindow(b->hwnd())) continue;
    plat::Rect r;
    GetWindowRect(b->hwnd(), &r);
    Point bottom{r.left, r.bottom};
    ScreenToClient(hwnd(), &bottom);
    top = bottom.y;
    found = true;
    break;
  }
  if (!found) {
    plat::Rect tab;
    if (SendMessage(hwnd(), TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&tab))) top = tab.bottom;
  }
  c.top = std::clamp(top, 0, c.bottom);
  return c;
}

LRESULT CQV_TabCtrl::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // The buttons select; clicks on the control itself do nothing.
      if (m_dwFlags & QVTC_FLG_BUTTONS) return 0;
      break;
    case WM_PAINT: {
      if (!(m_dwFlags & QVTC_FLG_PAINTPAGE)) break;
      // The paint DC comes first; the page is the listeners', the buttons
      // stand in for the tabs, so nothing is left to the default painting.
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd(), &ps);
      if (!dc) return 0;
      plat::Rect c;
      GetClientRect(hwnd(), &c);
      dc->fillSolidRect(c, GetSysColor(COLOR_BTNFACE));
      layOutButtons();
      UpdateButtonStates(static_cast<int>(SendMessage(hwnd(), TCM_GETCURSEL, 0, 0)), true);
      const plat::Rect page = pageRect();
      CQV_Sender sender(this, GetDlgCtrlID(hwnd()));
      NotifyPaintPage(&sender, dc, &page);
      EndPaint(hwnd(), &ps);
      return 0;
    }
    default:
      break;
  }
  return defaultProc(msg, wParam, lParam);
}
