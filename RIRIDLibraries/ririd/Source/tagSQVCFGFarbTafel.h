// tagSQVCFGFarbTafel (tagsQVColorTableTemplate): the colour table control's
// setup record. User-interface thread only.
#pragma once

#include <cstdint>

#include "RIRIDLibraries/ririd/Source/QVTemplateBasics.h"
#include "platform/ui/wnd/Window.h"

constexpr uint32_t QVFTC_OPTION_CREATE = 0x1, QVFTC_OPTION_SUBCLASS = 0x2,
                   QVFTC_OPTION_MOVEWINDOW = 0x4, QVFTC_OPTION_INIT = 0x8;
constexpr uint32_t QVFTC_FLAG_BITMAPSIZE = 0x1;

struct tagSQVCFGFarbTafel {
  uint32_t options = 0;  // QVFTC_OPTION_*
  plat::Rect position{0, 0, 10, 10};
  plat::HWND parent = nullptr;
  int32_t id = 101;
  uint32_t style = 0, styleEx = 0;
  CQV_DIB* backgroundDib = nullptr;  // source picture
  plat::Rect placement;              // source rectangle
  uint32_t flags = 0;                // QVFTC_FLAG_*
};
using tagsQVColorTableTemplate = tagSQVCFGFarbTafel;
