// tagSQVCFGKnob (tagsQVKnobTemplate): the rotary knob's setup record. The
// template cache fills maximum 100, position 0 and default 50 (templates
// have no keys for them) and the look fields; CQV_Knob::Setup applies them.
// User-interface thread only.
#pragma once

#include <cstdint>

#include "RIRIDLibraries/ririd/Source/QVTemplateBasics.h"

constexpr uint32_t QVK_OPT_NONE = 0, QVK_OPT_SUBCLASS = 0x1, QVK_OPT_CREATE = 0x2,
                   QVK_OPT_MOVEWINDOW = 0x4, QVK_OPT_INIT = 0x8, QVK_OPT_KNOBCOLOR = 0x10,
                   QVK_OPT_NEEDLEREDUCTION = 0x20, QVK_OPT_POSITIONINDICATORDIB = 0x40,
                   QVK_OPT_KNOBDIB = 0x80, QVK_OPT_PIVOTPOINT = 0x100;

struct tagSQVCFGKnob {
  uint32_t options = 0;  // QVK_OPT_*
  uint32_t style = 0;
  plat::Rect position;     // window rectangle in the dialog
  uint32_t flags = 0;      // QVK_*
  plat::Point pivotPoint;  // x below 0: none
  int32_t maximum = 0;
  int32_t initialPosition = 0;
  int32_t defaultPosition = 0;
  CQV_DIB* backgroundDib = nullptr;  // borrowed
  CQV_DIB* positionIndicatorDib = nullptr;
  plat::Rect placement;
  plat::Rect positionIndicatorPlacement;
  plat::Rect knobPlacement;
  plat::ColorRef colorPen = 0;
  plat::ColorRef colorDefault = 0;
  int32_t needleReduction = 0;
};
using tagsQVKnobTemplate = tagSQVCFGKnob;
