// The library's status bar: a "msctls_statusbar32" window of the layer whose
// parts, with flag QVSTB_FLG_OWNERDRAW set by the owning code, are drawn as
// sunken frames in six fixed colours with their texts.
//
// The owning code switches the look on through the public members: it sets
// the flag, keeps the part texts in m_Texts and marks the parts owner-drawn
// (SB_SETTEXT with SBT_OWNERDRAW); the bar hears the parts' WM_DRAWITEM
// reflected. A part index without a text draws the frame only.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQV_ControlBase.h"
#include "platform/ui/wnd/StatusBar.h"
#include "platform/ui/wnd/Window.h"

constexpr uint32_t QVSTB_FLG_OWNERDRAW = 0x2;

// The colour indexes: background, text, inner face, highlight, shadow,
// outer edge.
constexpr int QVSTB_COLOR_BACKGROUND = 0, QVSTB_COLOR_TEXT = 1, QVSTB_COLOR_FACE = 2,
              QVSTB_COLOR_HIGHLIGHT = 3, QVSTB_COLOR_SHADOW = 4, QVSTB_COLOR_EDGE = 5;

class CQV_StatusBarCtrl : public plat::WindowBehavior, public CQV_ControlBase {
 public:
  CQV_StatusBarCtrl() = default;
  ~CQV_StatusBarCtrl() override;

  plat::HWND GetControlWindow() const override { return hwnd(); }

  bool Create(plat::DWORD style, const plat::Rect& rect, plat::HWND parent, plat::UINT id);
  // Adopts a dialog item; FALSE when it is missing or already adopted.
  bool SubclassDlgItem(plat::UINT id, plat::HWND parent);

  // The colour at index 0..5; -1 (0xFFFFFFFF) for any other index.
  plat::ColorRef GetColor(int index) const;
  virtual void DrawItem(plat::DRAWITEMSTRUCT* dis);

  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;
  bool onChildNotify(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam,
                     plat::LRESULT* result) override;

  uint32_t m_dwFlags = 0;
  std::vector<std::string> m_Texts{std::string()};
  plat::ColorRef m_Colors[6] = {0x808080, 0x000000, 0xC0C0C0, 0xFFFFFF, 0x404040, 0x000000};
  plat::Rect m_rcTextMargins{4, 0, 5, 2};  // left, top, right, bottom
};
