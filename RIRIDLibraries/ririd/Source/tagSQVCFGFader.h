// tagSQVCFGFader (SQVCFGFader): the skinned fader's setup record: window,
// fader style and values, generic drawing of background, thumb and position
// indicator, and the picture blocks of its states. The template cache fills
// the look fields; CQV_Fader::Setup applies each under its option bit.
// User-interface thread only.
#pragma once

#include <cstdint>

#include "RIRIDLibraries/ririd/Source/QVTemplateBasics.h"

constexpr uint32_t QVF_OPT_NONE = 0, QVF_OPT_SUBCLASS = 0x1, QVF_OPT_CREATE = 0x2,
                   QVF_OPT_STYLEEX = 0x4, QVF_OPT_MOVEWINDOW = 0x8, QVF_OPT_PREGENERIC = 0x10,
                   QVF_OPT_PREGENERICSTRUCT = 0x20, QVF_OPT_INIT = 0x40, QVF_OPT_SETRANGE = 0x80,
                   QVF_OPT_BKGDIB = 0x100, QVF_OPT_BKGDEF = 0x200, QVF_OPT_THUMBDIB = 0x400,
                   QVF_OPT_THUMBDEF = 0x800, QVF_OPT_THUMBDIS = 0x1000,
                   QVF_OPT_THUMBMARGINS = 0x2000, QVF_OPT_PREGENERICSTRUCT_THUMB = 0x4000,
                   QVF_OPT_POSITIONINDICATORDIB = 0x8000,
                   QVF_OPT_PREGENERICSTRUCT_INDICATOR = 0x10000;
constexpr uint32_t QVF_HORIZONTAL = 0x1;

struct tagSQVCFGFader {
  uint32_t options = 0;  // QVF_OPT_*
  uint32_t style = 0;
  plat::Rect position;
  uint32_t styleEx = 0;
  uint32_t flags = 0;  // QVF_* fader style
  uint32_t extendedFlags = 0;
  int32_t maximum = 0, defaultValue = 0, faderPosition = 0;
  plat::Rect genericOffset;  // generic margins
  int16_t genericType = 0;   // QVF_GENERIC_*
  tagsRIRIDGenericOptions genericBackground;
  int32_t rangeMinimum = 0, rangeMaximum = 0;  // QVF_OPT_SETRANGE
  CQV_DIB* backgroundDib = nullptr;
  plat::Rect backgroundPlacement;
  CQV_DIB* backgroundDefaultDib = nullptr;
  plat::Rect backgroundDefaultPlacement;
  CQV_DIB* thumbDib = nullptr;
  plat::Rect thumbPlacement;
  CQV_DIB* thumbDefaultDib = nullptr;
  plat::Rect thumbDefaultPlacement;
  CQV_DIB* thumbDisabledDib = nullptr;
  plat::Rect thumbDisabledPlacement;
  plat::Rect thumbMargins;
  tagsRIRIDGenericOptions genericThumb;
  CQV_DIB* positionIndicatorDib = nullptr;
  plat::Rect positionIndicatorPlacement;
  tagsRIRIDGenericOptions genericIndicator;
};
using SQVCFGFader = tagSQVCFGFader;
