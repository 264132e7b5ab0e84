// tagSQVCFGSpinButton (tagsQVSpinButtonTemplate): the skinned spin button's
// setup record: up and down halves in three states each, in picture-index
// order up default, down default, up pressed, down pressed, up highlighted,
// down highlighted. User-interface thread only.
#pragma once

#include <cstdint>

#include "RIRIDLibraries/ririd/Source/QVTemplateBasics.h"

constexpr uint32_t QVSP_OPT_SUBCLASS = 0x1, QVSP_OPT_CREATE = 0x2, QVSP_OPT_MOVEWINDOW = 0x4,
                   QVSP_OPT_INIT = 0x10, QVSP_OPT_SETDIBS = 0x20;
constexpr uint32_t QVSP_FLAG_OWNERDRAWN = 0x1, QVSP_FLAG_NOOVERLAP = 0x2;

struct tagSQVCFGSpinButton {
  uint32_t options = 0;  // QVSP_OPT_*
  uint32_t style = 0;
  plat::Rect position;
  uint32_t flags = 0;     // QVSP_FLAG_*
  plat::Rect correction;  // growth on each side of the window
  CQV_DIB* dibs[6] = {};
  plat::Rect placements[6];
  plat::Rect borders[6];
};
using tagsQVSpinButtonTemplate = tagSQVCFGSpinButton;
