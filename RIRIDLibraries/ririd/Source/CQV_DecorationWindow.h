// The veil: a constant-alpha layered window filled with one colour, through
// which mouse input passes (when the layer can layer). The dialog base lays
// it over a dialog and fades its opacity. The fill colour's alpha takes no
// part in drawing; the window's opacity is its constant alpha.
//
// User-interface thread only.
#pragma once

#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"
#include "RIRIDLibraries/ririd/Source/CQV_LayeredWindow.h"

class CQV_DecorationWindow : public CQV_ConstantAlphaWindow {
 public:
  explicit CQV_DecorationWindow(plat::HWND insertAfter = nullptr);
  ~CQV_DecorationWindow() override { owner_ = nullptr; }

  // Stores all four components and repaints the whole window.
  virtual void SetColor(RGBAColor<short> color);
  virtual RGBAColor<short> GetColor() const { return color_; }

  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;

  conceptual::Property<CQV_DecorationWindow, RGBAColor<short>> Color;

 private:
  CQV_DecorationWindow* owner_ = nullptr;
  RGBAColor<short> color_{20, 20, 20, 255};
};
