// The library's list control: a "SysListView32" report list whose rows,
// with the custom drawing switched on by the owning code, are drawn into an
// off-screen layer over a background picture (the list's listeners compose
// the layer, told by OnLayerDrawn after each pass), with a custom-painted
// header (CQV_HeaderCtrl) in the same layer and skinned scroll bars kept in
// step with the list's own scroll information.
//
// The list has no non-client area: no border and no system bars. A
// vertical bar is shown at the list's right (the list narrowed by its width)
// only while the rows do not fit below the header; a horizontal bar is
// hidden while both exist. The bars' owner should be the list control, so
// that their requests scroll it: vertically by rows (LVM_SCROLL by the
// position change times the row height), horizontally by 10 pixels a unit
// with the header's offset following.
//
// User-interface thread only; the accumulator's busy mark keeps the
// notification from re-entering.
#pragma once

#include <cstdint>

#include "RIRIDLibraries/ririd/Source/CQVDCLayer.h"
#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"
#include "RIRIDLibraries/ririd/Source/CQV_HeaderCtrl.h"
#include "RIRIDLibraries/ririd/Source/CQV_ScrollBar.h"
#include "RIRIDLibraries/ririd/Source/QVListener.h"
#include "platform/ui/gdi/GdiObjects.h"
#include "platform/ui/wnd/ListView.h"
#include "platform/ui/wnd/Window.h"

// Option flags.
constexpr uint32_t QVLC_OPT_CUSTOMDRAW = 0x1, QVLC_OPT_VBAR_NOT_OWNED = 0x2,
                   QVLC_OPT_HBAR_NOT_OWNED = 0x4;

class CQV_ListCtrlListener : public CQV_Listener {
 public:
  ~CQV_ListCtrlListener() override = default;
  // After the control has drawn into its layer.
  virtual void OnLayerDrawn(CQV_Sender*, CQVDCLayer*) {}
};

class CQV_ListCtrlListenerAccu : public CQV_ListenerAccu {
 public:
  static constexpr uint32_t kBitLayerDrawn = 0x1;
  CQV_ListCtrlListenerAccu() { UseBusyMark(true); }

 protected:
  void NotifyLayerDrawn(CQV_Sender* s, CQVDCLayer* layer) {
    NotifyAll<CQV_ListCtrlListener>(kBitLayerDrawn,
                                    [&](CQV_ListCtrlListener* l) { l->OnLayerDrawn(s, layer); });
  }
};

class CQV_ListCtrl : public plat::WindowBehavior, public CQV_ListCtrlListenerAccu {
 public:
  CQV_ListCtrl() = default;
  ~CQV_ListCtrl() override;

  int AddListener(CQV_ListCtrlListener* l, uint32_t mask = 0) {
    return CQV_ListCtrlListenerAccu::AddListener(l, mask);
  }

  bool Create(plat::DWORD style, const plat::Rect& rect, plat::HWND parent, plat::UINT id);
  // Adopts a dialog item (and its header); FALSE when it is missing or
  // already adopted.
  bool SubclassDlgItem(plat::UINT id, plat::HWND parent);

  // Nothing while updating is disabled, unless forced (which clears it).
  void UpdateScrollBars(bool force);
  void RedrawVisibleRows();
  virtual void DrawItem(plat::DRAWITEMSTRUCT* dis);

  CQV_HeaderCtrl& GetHeader() { return m_Header; }
  CQVDCLayer& GetLayer() { return m_Layer; }
  int GetRowHeight() const;

  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;
  bool onChildNotify(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam,
                     plat::LRESULT* result) override;

  CQV_HeaderCtrl m_Header;
  plat::ColorRef m_crSelectedText = 0xE5E5E5, m_crSelectedBackground = 0xA57B73;
  CQV_ScrollBar* m_pVScrollBar = nullptr;  // owned unless QVLC_OPT_VBAR_NOT_OWNED
  CQV_ScrollBar* m_pHScrollBar = nullptr;  // owned unless QVLC_OPT_HBAR_NOT_OWNED
  CQV_DIB m_Background;
  bool m_bCustomDraw = false;
  int m_nAnchorRow = -1;
  int m_nRowsDrawn = 0;
  int m_nVScrollPos = 0, m_nHScrollPos = 0;
  int m_nPreviousSelection = -1;
  plat::HFONT m_hFont = nullptr;  // not owned; null: the list's font
  CQVDCLayer m_Layer;
  plat::Point m_ptTextOffset{0, 0};
  plat::ColorRef m_crRowBackground = 0xFFFFFF, m_crRowText = 0;
  // Pass flags.
  bool m_bSkipNextVScroll = false, m_bUpdatingBars = false, m_bDrawing = false,
       m_bBarUpdateDisabled = false;
  uint32_t m_dwOptions = 0;  // QVLC_OPT_*
  bool m_bHeaderPresent = false;
  bool m_bRowWiseScrolling = true;

  // The text colour of rows that are not selected.
  static constexpr plat::ColorRef kUnselectedText = 0x8B7D71;

 private:
  void adoptHeader();
  bool customErase() const { return (m_dwOptions & QVLC_OPT_CUSTOMDRAW) && m_bCustomDraw; }
  void ensureLayer();
  int headerHeight() const;
  int countPerPage() const;
  void restoreCell(const plat::Rect& cell);
  void drawPicturePart(plat::HDC dc, const plat::Rect& r);
  void drawCellText(int row, int column, const plat::Rect& cell, plat::ColorRef colour,
                    plat::Point offset);
  void afterChange();

  CQVDCLayer pictureLayer_;
  const void* pictureBits_ = nullptr;
  plat::Rect fullRect_{};
  bool haveFullRect_ = false;
};
