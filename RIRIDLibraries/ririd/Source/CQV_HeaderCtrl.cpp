#include "RIRIDLibraries/ririd/Source/CQV_HeaderCtrl.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ui/gdi/DeviceContext.h"

using namespace plat;

namespace {
constexpr int kSeparatorWidth = 2, kSeparatorTop = 3, kTextInset = 2;
}

CQV_HeaderCtrl::~CQV_HeaderCtrl() {
  if (hwnd()) detachBehavior(hwnd(), this);
}

bool CQV_HeaderCtrl::SubclassWindow(HWND header) { return header && attachBehavior(header, this); }

void CQV_HeaderCtrl::SetScrollOffset(int offset) {
  m_nScrollOffset = offset;
  if (hwnd()) {
    InvalidateRect(hwnd(), nullptr, true);
    UpdateWindow(hwnd());
  }
}

void CQV_HeaderCtrl::eraseIntoLayer() {
  if (!painting() || !m_Background.GetBits()) return;
  // The picture's top left part, as large as the header.
  Rect c;
  GetClientRect(hwnd(), &c);
  const int w = std::min(c.right, m_Background.GetWidth());
  const int h = std::min(c.bottom, m_Background.GetAbsHeight());
  if (w <= 0 || h <= 0) return;
  const int ySource = m_Background.GetHeight() > 0 ? m_Background.GetAbsHeight() - h : 0;
  m_Background.DrawCopy(m_pLayer->GetDC(), 0, 0, w, h, 0, ySource);
}

void CQV_HeaderCtrl::paintIntoLayer() {
  HDC dc = m_pLayer->GetDC();
  const int count = static_cast<int>(SendMessage(hwnd(), HDM_GETITEMCOUNT, 0, 0));
  std::vector<int> order(static_cast<std::size_t>(std::max(0, count)));
  if (count > 0)
    SendMessage(hwnd(), HDM_GETORDERARRAY, static_cast<WPARAM>(count),
                reinterpret_cast<LPARAM>(order.data()));
  LogFont lf;
  lf.lfHeight = 14;
  lf.lfWeight = 700;  // FW_BOLD
  std::strcpy(lf.lfFaceName, "Arial");
  HFONT font = CreateFontIndirect(&lf);
  Font* previousFont = dc->selectFont(font);
  BkMode previousMode = dc->setBkMode(BkMode::Transparent);
  ColorRef previousColour = dc->setTextColor(m_crText);
  int total = 0;
  for (int place = 0; place < count; ++place) {
    Rect item;
    if (!SendMessage(hwnd(), HDM_GETITEMRECT, static_cast<WPARAM>(order[place]),
                     reinterpret_cast<LPARAM>(&item)))
      continue;
    total += item.width();
    OffsetRect(&item, m_nScrollOffset, 0);
    char text[260] = {};
    HDITEM hd;
    hd.mask = HDI_TEXT;
    hd.pszText = text;
    hd.cchTextMax = sizeof text;
    SendMessage(hwnd(), HDM_GETITEM, static_cast<WPARAM>(order[place]),
                reinterpret_cast<LPARAM>(&hd));
    Rect t = item;
    DeflateRect(&t, kTextInset, kTextInset);
    OffsetRect(&t, m_nTextOffsetX, m_nTextOffsetY);
    dc->drawText(text, &t, DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
    if (place > 0)
      dc->fillSolidRect(
          {item.left, item.top + kSeparatorTop, item.left + kSeparatorWidth, item.bottom},
          m_crText);
    if (place == count - 1)
      dc->fillSolidRect(
          {item.right - kSeparatorWidth, item.top + kSeparatorTop, item.right, item.bottom},
          m_crText);
  }
  m_nTotalWidth = total;
  dc->setTextColor(previousColour);
  dc->setBkMode(previousMode);
  dc->selectFont(previousFont);
  DeleteObject(font);
}

LRESULT CQV_HeaderCtrl::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ERASEBKGND:
      if (!m_bCustomPaint) return 1;  // nothing: the painting covers it
      eraseIntoLayer();
      return 1;
    case WM_PAINT: {
      if (!painting()) break;
      PAINTSTRUCT ps;
      BeginPaint(hwnd(), &ps);
      eraseIntoLayer();
      paintIntoLayer();
      EndPaint(hwnd(), &ps);
      return 0;
    }
    default:
      break;
  }
  return defaultProc(msg, wParam, lParam);
}
