// A dialog static turned into a coloured frame: a one-pixel line in one of
// the transport's frame colours, with the static's text as its title at
// the top left. It paints only its own rectangle, so it belongs behind the
// controls it encloses (last in the dialog's template).
//
// User-interface thread only.
#pragma once

#include "platform/ui/wnd/Window.h"

class CBeautyDialog;

class CColoredFrame : public plat::WindowBehavior {
 public:
  ~CColoredFrame() override;
  // Adopts the dialog's static `id`; false when there is none.
  bool SubclassItem(plat::UINT id, CBeautyDialog* parent, int colorIndex);
  int colorIndex() const { return colorIndex_; }
  // The frame colours by index (an index outside the table: the first).
  static plat::ColorRef FrameColor(int index);

  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;

 private:
  int colorIndex_ = 0;
};
