#include "RIRIDLibraries/ririd/Source/CQV_ListCtrl.h"

#include <algorithm>
#include <string>

#include "platform/ui/gdi/DeviceContext.h"

using namespace plat;

namespace {

constexpr int kHorizontalUnit = 10;  // pixels per horizontal bar unit

void dropBar(CQV_ScrollBar*& bar, bool owned) {
  if (!bar) return;
  if (owned) {
    HWND w = bar->hwnd();
    delete bar;
    if (IsWindow(w)) DestroyWindow(w);
  }
  bar = nullptr;
}

plat::Rect rectInParent(HWND w) {
  plat::Rect r;
  GetWindowRect(w, &r);
  Point a{r.left, r.top};
  if (HWND p = GetParent(w)) ScreenToClient(p, &a);
  return {a.x, a.y, a.x + r.width(), a.y + r.height()};
}

}  // namespace

CQV_ListCtrl::~CQV_ListCtrl() {
  dropBar(m_pVScrollBar, !(m_dwOptions & QVLC_OPT_VBAR_NOT_OWNED));
  dropBar(m_pHScrollBar, !(m_dwOptions & QVLC_OPT_HBAR_NOT_OWNED));
  if (hwnd()) detachBehavior(hwnd(), this);
}

bool CQV_ListCtrl::Create(DWORD style, const plat::Rect& rect, HWND parent, UINT id) {
  if (!createWindowWith(this, 0, "SysListView32", "", style | LVS_REPORT, rect, parent,
                        static_cast<int>(id)))
    return false;
  adoptHeader();
  return true;
}

bool CQV_ListCtrl::SubclassDlgItem(UINT id, HWND parent) {
  HWND item = GetDlgItem(parent, static_cast<int>(id));
  if (!item || !attachBehavior(item, this)) return false;
  adoptHeader();
  return true;
}

void CQV_ListCtrl::adoptHeader() {
  HWND header = reinterpret_cast<HWND>(SendMessage(hwnd(), LVM_GETHEADER, 0, 0));
  m_bHeaderPresent = header && m_Header.SubclassWindow(header);
  m_Header.m_pLayer = &m_Layer;
}

int CQV_ListCtrl::headerHeight() const {
  if (!m_bHeaderPresent || !m_Header.hwnd()) return 0;
  plat::Rect r;
  GetClientRect(m_Header.hwnd(), &r);
  return r.bottom;
}

int CQV_ListCtrl::countPerPage() const {
  return hwnd() ? static_cast<int>(SendMessage(hwnd(), LVM_GETCOUNTPERPAGE, 0, 0)) : 0;
}

int CQV_ListCtrl::GetRowHeight() const {
  if (!hwnd()) return 0;
  plat::Rect r{LVIR_BOUNDS, 0, 0, 0};
  if (SendMessage(hwnd(), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r))) return r.height();
  return 0;
}

// The picture is drawn once into a layer of its own, from which cells are
// copied: far cheaper than converting the picture for every cell.
void CQV_ListCtrl::drawPicturePart(HDC dc, const plat::Rect& r) {
  if (!dc || !m_Background.GetBits()) return;
  if (!pictureLayer_.IsValid() || pictureBits_ != m_Background.GetBits()) {
    pictureLayer_.CreateFromDIB(dc, m_Background, 255);
    pictureBits_ = m_Background.GetBits();
  }
  plat::Rect in;
  const plat::Rect bounds{0, 0, m_Background.GetWidth(), m_Background.GetAbsHeight()};
  if (!pictureLayer_.GetDC() || !IntersectRect(&in, r, bounds)) return;
  BitBlt(dc, in.left, in.top, in.width(), in.height(), pictureLayer_.GetDC(), in.left, in.top,
         SRCCOPY);
}

void CQV_ListCtrl::ensureLayer() {
  if (!hwnd()) return;
  plat::Rect c;
  GetClientRect(hwnd(), &c);
  const plat::Rect& have = m_Layer.GetRect();
  if (m_Layer.IsValid() && m_Layer.GetDC() && have.width() == c.width() &&
      have.height() == c.height())
    return;
  HDC reference = GetDC(hwnd());
  m_Layer.CreateFromDCSize(reference, {0, 0, std::max(1, c.width()), std::max(1, c.height())}, 255);
  ReleaseDC(hwnd(), reference);
  drawPicturePart(m_Layer.GetDC(), {0, 0, c.right, c.bottom});
}

// Vertical bar: a line is one row when rows scroll as units, else a row's
// height in pixels. Horizontal bar: one unit of 10 pixels.
void CQV_ListCtrl::UpdateScrollBars(bool force) {
  if (!hwnd() || (m_bBarUpdateDisabled && !force)) return;
  m_bBarUpdateDisabled = false;
  m_bUpdatingBars = true;
  const int count = static_cast<int>(SendMessage(hwnd(), LVM_GETITEMCOUNT, 0, 0));
  const int rowHeight = GetRowHeight();
  if (count > 0) {
    if (m_pVScrollBar) m_pVScrollBar->SetLineSteps({1, m_bRowWiseScrolling ? 1 : rowHeight});
    if (m_pHScrollBar) m_pHScrollBar->SetLineSteps({1, 1});
  }
  if (m_pVScrollBar && m_pVScrollBar->hwnd()) {
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    GetScrollInfo(hwnd(), SB_VERT, &si);
    if (si.nMax >= si.nMin) {
      si.fMask = SIF_ALL;
      m_pVScrollBar->SetScrollInfo(&si, true);
      m_nVScrollPos = si.nPos;
    }
  }
  if (m_pHScrollBar && m_pHScrollBar->hwnd()) {
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    GetScrollInfo(hwnd(), SB_HORZ, &si);
    if (si.nMax >= si.nMin) {
      SCROLLINFO units;
      units.fMask = SIF_ALL;
      units.nMin = 0;
      units.nMax = si.nMax / kHorizontalUnit;
      units.nPage = si.nPage / kHorizontalUnit;
      units.nPos = si.nPos / kHorizontalUnit;
      m_pHScrollBar->SetScrollInfo(&units, true);
      m_nHScrollPos = units.nPos;
    }
  }
  if (m_pVScrollBar && m_pHScrollBar) m_pHScrollBar->ShowControls(SW_HIDE);
  if (m_pVScrollBar && m_pVScrollBar->hwnd()) {
    if (!haveFullRect_) {
      fullRect_ = rectInParent(hwnd());
      haveFullRect_ = true;
    }
    const int barWidth = rectInParent(m_pVScrollBar->hwnd()).width();
    const bool fits = fullRect_.height() - headerHeight() >= rowHeight * count;
    if (fits) {
      SetWindowPos(hwnd(), nullptr, fullRect_.left, fullRect_.top, fullRect_.width(),
                   fullRect_.height(), SWP_NOZORDER | SWP_NOACTIVATE);
      m_pVScrollBar->ShowControls(SW_HIDE);
    } else {
      SetWindowPos(hwnd(), nullptr, fullRect_.left, fullRect_.top, fullRect_.width() - barWidth,
                   fullRect_.height(), SWP_NOZORDER | SWP_NOACTIVATE);
      SetWindowPos(m_pVScrollBar->hwnd(), nullptr, fullRect_.right - barWidth, fullRect_.top,
                   barWidth, fullRect_.height(), SWP_NOZORDER | SWP_NOACTIVATE);
      m_pVScrollBar->ShowControls(SW_SHOW);
    }
  }
  m_bUpdatingBars = false;
}

void CQV_ListCtrl::RedrawVisibleRows() {
  if (!hwnd()) return;
  ensureLayer();
  m_bDrawing = true;
  m_nRowsDrawn = 0;
  const int count = static_cast<int>(SendMessage(hwnd(), LVM_GETITEMCOUNT, 0, 0));
  const int top = static_cast<int>(SendMessage(hwnd(), LVM_GETTOPINDEX, 0, 0));
  // The rows that fit and the one cut by the bottom edge.
  const int last = std::min(count, top + countPerPage() + 1);
  for (int row = top; row < last && hwnd(); ++row) {
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_LISTVIEW;
    dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd()));
    dis.itemID = static_cast<UINT>(row);
    dis.itemAction = ODA_DRAWENTIRE;
    const UINT state = static_cast<UINT>(SendMessage(
        hwnd(), LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED | LVIS_FOCUSED));
    dis.itemState =
        ((state & LVIS_SELECTED) ? ODS_SELECTED : 0) | ((state & LVIS_FOCUSED) ? ODS_FOCUS : 0);
    dis.hwndItem = hwnd();
    dis.hDC = m_Layer.GetDC();
    dis.rcItem = {LVIR_BOUNDS, 0, 0, 0};
    SendMessage(hwnd(), LVM_GETITEMRECT, static_cast<WPARAM>(row),
                reinterpret_cast<LPARAM>(&dis.rcItem));
    DrawItem(&dis);
  }
  if (m_bHeaderPresent && m_Header.hwnd()) {
    InvalidateRect(m_Header.hwnd(), nullptr, true);
    UpdateWindow(m_Header.hwnd());
  }
  m_bDrawing = false;
  CQV_Sender sender(this, hwnd() ? GetDlgCtrlID(hwnd()) : 0);
  NotifyLayerDrawn(&sender, &m_Layer);
}

void CQV_ListCtrl::restoreCell(const plat::Rect& cell) {
  HDC dc = m_Layer.GetDC();
  if (!dc) return;
  if (m_Background.GetBits())
    drawPicturePart(dc, cell);
  else
    dc->fillSolidRect(cell, m_crRowBackground);
}

void CQV_ListCtrl::drawCellText(int row, int column, const plat::Rect& cell, ColorRef colour,
                                Point offset) {
  HDC dc = m_Layer.GetDC();
  if (!dc) return;
  char text[260] = {};
  LVITEM item;
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  SendMessage(hwnd(), LVM_GETITEMTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  HFONT font = m_hFont ? m_hFont : reinterpret_cast<HFONT>(SendMessage(hwnd(), WM_GETFONT, 0, 0));
  Font* previousFont = dc->selectFont(font ? font : stockFont(StockObject::DefaultGuiFont));
  BkMode previousMode = dc->setBkMode(BkMode::Transparent);
  ColorRef previousColour = dc->setTextColor(colour);
  plat::Rect t = cell;
  t.left += 4;
  t.right -= 2;
  OffsetRect(&t, offset.x, offset.y);
  dc->drawText(text, &t, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  dc->setTextColor(previousColour);
  dc->setBkMode(previousMode);
  dc->selectFont(previousFont);
}

// Unselected rows: the picture and the text in kUnselectedText. The anchor
// row: filled with the row colours. Another selected row: filled, its text
// moved by the text offset; the anchor's cells go back to the unselected look
// and the anchor moves to this row.
void CQV_ListCtrl::DrawItem(DRAWITEMSTRUCT* dis) {
  if (!m_bCustomDraw || !dis || !dis->hDC || !hwnd() || dis->hDC != m_Layer.GetDC()) return;
  const int row = static_cast<int>(dis->itemID);
  const int count = static_cast<int>(SendMessage(hwnd(), LVM_GETITEMCOUNT, 0, 0));
  if (row < 0 || row >= count) return;
  const bool selected = (dis->itemState & ODS_SELECTED) != 0;
  const int columns =
      m_bHeaderPresent
          ? std::max(1, static_cast<int>(SendMessage(m_Header.hwnd(), HDM_GETITEMCOUNT, 0, 0)))
          : 1;
  HDC dc = m_Layer.GetDC();
  const int anchor = m_nAnchorRow >= 0 && m_nAnchorRow < count ? m_nAnchorRow : -1;
  auto cellOf = [&](int r, int column) {
    plat::Rect cell{LVIR_LABEL, column, 0, 0};
    if (!SendMessage(hwnd(), LVM_GETSUBITEMRECT, static_cast<WPARAM>(r),
                     reinterpret_cast<LPARAM>(&cell)))
      return plat::Rect{};
    return cell;
  };
  for (int column = 0; column < columns; ++column) {
    plat::Rect cell = cellOf(row, column);
    if (IsRectEmpty(cell)) continue;
    restoreCell(cell);
    if (!selected) {
      drawCellText(row, column, cell, kUnselectedText, {0, 0});
      continue;
    }
    dc->fillSolidRect(cell, m_crRowBackground);
    if (row == anchor) {
      drawCellText(row, column, cell, m_crRowText, {0, 0});
      continue;
    }
    drawCellText(row, column, cell, m_crRowText, m_ptTextOffset);
    if (anchor >= 0) {
      plat::Rect old = cellOf(anchor, column);
      if (!IsRectEmpty(old)) {
        restoreCell(old);
        drawCellText(anchor, column, old, kUnselectedText, {0, 0});
      }
    }
  }
  if (selected) m_nAnchorRow = row;
  const int page = std::max(1, countPerPage());
  if (++m_nRowsDrawn % page == 0) {
    CQV_Sender sender(this, GetDlgCtrlID(hwnd()));
    NotifyLayerDrawn(&sender, &m_Layer);
  }
}

void CQV_ListCtrl::afterChange() {
  UpdateScrollBars(false);
  RedrawVisibleRows();
}

LRESULT CQV_ListCtrl::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCALCSIZE:
      return 0;  // no border, no system bars
    case WM_ERASEBKGND: {
      if (!customErase()) break;
      ensureLayer();
      if (HDC dc = m_Layer.GetDC(); dc && m_Background.GetBits()) {
        plat::Rect c;
        GetClientRect(hwnd(), &c);
        drawPicturePart(dc, {0, headerHeight(), c.right, c.bottom});
      }
      if (SendMessage(hwnd(), LVM_GETITEMCOUNT, 0, 0) == 0) {
        CQV_Sender sender(this, GetDlgCtrlID(hwnd()));
        NotifyLayerDrawn(&sender, &m_Layer);
      }
      return 1;
    }
    case WM_VSCROLL: {
      if (!m_pVScrollBar || lParam != reinterpret_cast<LPARAM>(m_pVScrollBar->hwnd())) break;
      if (m_bUpdatingBars) return 0;
      if (m_bSkipNextVScroll) {
        m_bSkipNextVScroll = false;
        return 0;
      }
      int position = static_cast<std::int16_t>(HIWORD(wParam));
      if (LOWORD(wParam) != SB_THUMBTRACK && LOWORD(wParam) != SB_THUMBPOSITION) {
        SCROLLINFO si;
        if (!m_pVScrollBar->GetScrollInfo(&si, SIF_POS)) return 0;
        position = si.nPos;
      }
      const int change = position - m_nVScrollPos;
      if (change != 0) {
        const int rowHeight = std::max(1, GetRowHeight());
        SendMessage(hwnd(), LVM_SCROLL, 0, m_bRowWiseScrolling ? change * rowHeight : change);
        m_nVScrollPos = position;
      }
      RedrawVisibleRows();
      return 0;
    }
    case WM_HSCROLL: {
      if (!m_pHScrollBar || lParam != reinterpret_cast<LPARAM>(m_pHScrollBar->hwnd())) break;
      if (m_bUpdatingBars) return 0;
      int position = static_cast<std::int16_t>(HIWORD(wParam));
      if (LOWORD(wParam) != SB_THUMBTRACK && LOWORD(wParam) != SB_THUMBPOSITION) {
        SCROLLINFO si;
        if (!m_pHScrollBar->GetScrollInfo(&si, SIF_POS)) return 0;
        position = si.nPos;
      }
      const int dx = (position - m_nHScrollPos) * kHorizontalUnit;
      plat::Rect c;
      GetClientRect(hwnd(), &c);
      if (dx < 0 || m_Header.GetTotalWidth() > c.width()) SendMessage(hwnd(), LVM_SCROLL, dx, 0);
      m_nHScrollPos = position;
      m_Header.SetScrollOffset(-kHorizontalUnit * position);
      CQV_Sender sender(this, GetDlgCtrlID(hwnd()));
      NotifyLayerDrawn(&sender, &m_Layer);
      return 0;
    }
    case WM_MOUSEWHEEL:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case LVM_INSERTITEM:
    case LVM_DELETEITEM:
    case LVM_DELETEALLITEMS: {
      LRESULT result = defaultProc(msg, wParam, lParam);
      if (hwnd()) afterChange();
      return result;
    }
    default:
      break;
  }
  return defaultProc(msg, wParam, lParam);
}

bool CQV_ListCtrl::onChildNotify(UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
  if (msg != WM_NOTIFY || !lParam) return false;
  const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
  if (hdr->code == NM_CUSTOMDRAW) {
    if (!(m_dwOptions & QVLC_OPT_CUSTOMDRAW)) return false;
    auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
    LRESULT answer = CDRF_DODEFAULT;
    if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) {
      answer = CDRF_NOTIFYITEMDRAW;
    } else if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT && (cd->nmcd.uItemState & CDIS_SELECTED)) {
      cd->clrText = m_crSelectedText;
      cd->clrTextBk = m_crSelectedBackground;
    }
    if (result) *result = answer;
    return true;
  }
  if (hdr->code == NM_CLICK) {
    const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
    if (click->iItem >= 0) {
      LVITEM item;
      item.state = item.stateMask = LVIS_FOCUSED;
      SendMessage(hwnd(), LVM_SETITEMSTATE, static_cast<WPARAM>(click->iItem),
                  reinterpret_cast<LPARAM>(&item));
    }
    afterChange();
  }
  // The parent hears the clicks and item changes as well.
  return false;
}
