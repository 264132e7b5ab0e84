// tagSQVCFGStatic (SQVCFGStatic): the skinned static's setup record and
// template record. The factory and the template cache fill it; CQV_Static
// applies each group under its option bit. User-interface thread only.
#pragma once

#include <cstdint>

#include "RIRIDLibraries/ririd/Source/CQVAnimatedIcon.h"
#include "RIRIDLibraries/ririd/Source/QVTemplateBasics.h"

constexpr uint32_t QVS_OPT_SUBCLASS = 0x1, QVS_OPT_CREATE = 0x2, QVS_OPT_MOVEWINDOW = 0x8,
                   QVS_OPT_PREGENERIC = 0x10, QVS_OPT_PREGENERICSTRUCT = 0x20, QVS_OPT_INIT = 0x40,
                   QVS_OPT_BKGCOLOR = 0x80, QVS_OPT_SETFONT = 0x100, QVS_OPT_SETTEXTOFFSET = 0x200,
                   QVS_OPT_DISABLEDCOLOR = 0x400, QVS_OPT_ACTIVECOLOR = 0x800,
                   QVS_OPT_SETACTIVE = 0x1000, QVS_OPT_MINTEXTEXT = 0x2000,
                   QVS_OPT_MAXTEXTEXT = 0x4000, QVS_OPT_CENTERTOMINEXT = 0x8000,
                   QVS_OPT_SETICONDIB = 0x10000, QVS_OPT_SETICONOFFSET = 0x20000,
                   QVS_OPT_SETDRAWTEXTFLAGS = 0x40000, QVS_OPT_SETICONINDEX = 0x80000,
                   QVS_OPT_SETICONANIMATION = 0x100000, QVS_OPT_STARTICONANIMATION = 0x200000;

struct tagSQVCFGStatic {
  uint32_t options = 0;  // QVS_OPT_*
  uint32_t style = 0;
  plat::Rect position;
  uint32_t styleEx = 0;
  uint32_t flags = 0;  // QVS_* static flags
  char text[2048] = {};
  int32_t textHeight = 0;
  plat::ColorRef textColor = 0;
  CQV_DIB* backgroundDib = nullptr;
  plat::Rect placement;
  plat::Rect genericOffset;
  int32_t genericType = 0;  // QVS_GENERIC_*
  tagsRIRIDGenericOptions genericStruct;
  plat::ColorRef backgroundColor = 0;
  plat::LogFont font = QVZeroLogFont();
  plat::Rect textOffset;
  plat::Size minimumTextExtent, maximumTextExtent;
  plat::ColorRef disabledColor = 0;
  plat::ColorRef activeColor = 0;
  CQV_DIB* iconDib = nullptr;
  plat::Rect iconPlacement;
  int32_t iconCount = 0;
  int32_t iconIndex = 0;
  plat::Rect iconOffset;
  QVIconAnimation iconAnimation;  // interval 30
  uint32_t textFormat = 0;        // DT_*
};
using SQVCFGStatic = tagSQVCFGStatic;
