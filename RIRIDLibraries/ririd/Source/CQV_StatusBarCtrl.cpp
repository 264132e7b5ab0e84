#include "RIRIDLibraries/ririd/Source/CQV_StatusBarCtrl.h"

#include "platform/ui/gdi/DeviceContext.h"

using namespace plat;

CQV_StatusBarCtrl::~CQV_StatusBarCtrl() {
  if (hwnd()) detachBehavior(hwnd(), this);
}

bool CQV_StatusBarCtrl::Create(DWORD style, const plat::Rect& rect, HWND parent, UINT id) {
  return createWindowWith(this, 0, "msctls_statusbar32", "", style, rect, parent,
                          static_cast<int>(id)) != nullptr;
}

bool CQV_StatusBarCtrl::SubclassDlgItem(UINT id, HWND parent) {
  HWND item = GetDlgItem(parent, static_cast<int>(id));
  return item && attachBehavior(item, this);
}

ColorRef CQV_StatusBarCtrl::GetColor(int index) const {
  if (index < 0 || index > 5) return static_cast<ColorRef>(-1);
  return m_Colors[index];
}

// A sunken frame from the outside in: the outer edge, the shadow (one pixel
// in at the right and bottom), the highlight (one in at the left and top)
// and the face (one more in at the right and bottom); then the text.
void CQV_StatusBarCtrl::DrawItem(DRAWITEMSTRUCT* dis) {
  if (!dis || !dis->hDC || !(m_dwFlags & QVSTB_FLG_OWNERDRAW)) return;
  HDC dc = dis->hDC;
  plat::Rect r = dis->rcItem;
  dc->fillSolidRect(r, m_Colors[QVSTB_COLOR_EDGE]);
  r.right -= 1;
  r.bottom -= 1;
  dc->fillSolidRect(r, m_Colors[QVSTB_COLOR_SHADOW]);
  r.left += 1;
  r.top += 1;
  dc->fillSolidRect(r, m_Colors[QVSTB_COLOR_HIGHLIGHT]);
  r.right -= 1;
  r.bottom -= 1;
  dc->fillSolidRect(r, m_Colors[QVSTB_COLOR_FACE]);
  if (dis->itemID >= m_Texts.size() || m_Texts[dis->itemID].empty()) return;
  plat::Rect t = dis->rcItem;
  t.left += m_rcTextMargins.left;
  t.top += m_rcTextMargins.top;
  t.right -= m_rcTextMargins.right;
  t.bottom -= m_rcTextMargins.bottom;
  HFONT font = reinterpret_cast<HFONT>(SendMessage(hwnd(), WM_GETFONT, 0, 0));
  Font* previous = dc->selectFont(font ? font : stockFont(StockObject::DefaultGuiFont));
  BkMode mode = dc->setBkMode(BkMode::Transparent);
  ColorRef colour = dc->setTextColor(m_Colors[QVSTB_COLOR_TEXT]);
  dc->drawText(m_Texts[dis->itemID], &t, DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER);
  dc->setTextColor(colour);
  dc->setBkMode(mode);
  dc->selectFont(previous);
}

LRESULT CQV_StatusBarCtrl::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_ERASEBKGND) {
    defaultProc(msg, wParam, lParam);
    if (HDC dc = reinterpret_cast<HDC>(wParam); dc && hwnd()) {
      plat::Rect c;
      GetClientRect(hwnd(), &c);
      dc->fillSolidRect(c, m_Colors[QVSTB_COLOR_BACKGROUND]);
    }
    return 1;
  }
  return defaultProc(msg, wParam, lParam);
}

bool CQV_StatusBarCtrl::onChildNotify(UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
  if (msg != WM_DRAWITEM || !(m_dwFlags & QVSTB_FLG_OWNERDRAW)) return false;
  DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
  if (result) *result = 1;
  return true;
}
