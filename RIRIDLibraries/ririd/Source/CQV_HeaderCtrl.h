// The library's header: the "SysHeader32" child of a list control, which,
// with its custom paint switched on by the owning code and a layer to paint
// into, draws its background picture, its item texts (Arial 14 bold) and
// 2-pixel separators into that layer instead of onto the screen, shifted by
// the list's horizontal scroll offset. Otherwise it paints as the layer's
// header does.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "RIRIDLibraries/ririd/Source/CQVDCLayer.h"
#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"
#include "platform/ui/wnd/HeaderControl.h"
#include "platform/ui/wnd/Window.h"

class CQV_HeaderCtrl : public plat::WindowBehavior {
 public:
  CQV_HeaderCtrl() = default;
  ~CQV_HeaderCtrl() override;

  // Adopts a live header window; FALSE for a bad handle or a second adoption.
  bool SubclassWindow(plat::HWND header);
  // Stores the offset (pixels, 0 or negative when scrolled right) and redraws.
  void SetScrollOffset(int offset);
  int GetScrollOffset() const { return m_nScrollOffset; }
  int GetTotalWidth() const { return m_nTotalWidth; }

  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;

  bool m_bCustomPaint = false;
  CQVDCLayer* m_pLayer = nullptr;
  CQV_DIB m_Background;
  int m_nScrollOffset = 0;
  int m_nTotalWidth = 0;
  int m_nTextOffsetX = 0, m_nTextOffsetY = 0;
  plat::ColorRef m_crText = 0xFFFFFF;  // text and separators

 private:
  bool painting() const { return m_bCustomPaint && m_pLayer && m_pLayer->GetDC(); }
  void eraseIntoLayer();
  void paintIntoLayer();
};
