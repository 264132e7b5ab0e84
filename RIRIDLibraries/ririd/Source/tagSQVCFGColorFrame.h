// tagSQVCFGColorFrame (tagsQVColorFrameTemplate): the coloured frame's
// setup record. User-interface thread only.
#pragma once

#include <cstdint>

#include "RIRIDLibraries/ririd/Source/QVTemplateBasics.h"

constexpr uint32_t QVCOLF_OPT_NONE = 0, QVCOLF_OPT_SUBCLASS = 0x1, QVCOLF_OPT_CREATE = 0x2,
                   QVCOLF_OPT_MOVEWINDOW = 0x4, QVCOLF_OPT_SETFLAGS = 0x8,
                   QVCOLF_OPT_GRAPHICS = 0x10, QVCOLF_OPT_GENERICOPTIONS = 0x20,
                   QVCOLF_OPT_FRAMECOLOR = 0x40, QVCOLF_OPT_BKGCOLOR = 0x80,
                   QVCOLF_OPT_TEXTOFFSET = 0x100, QVCOLF_OPT_SETFONT = 0x200,
                   QVCOLF_OPT_CAPTIONHEIGHT = 0x400, QVCOLF_OPT_DRAWTEXTFORMAT = 0x800,
                   QVCOLF_OPT_FRAMEMARGINS = 0x1000, QVCOLF_OPT_SETTEXT = 0x2000,
                   QVCOLF_OPT_TRANSPARENCY = 0x4000;
constexpr uint32_t QVCOLF_FLG_SIMPLE = 0x10, QVCOLF_FLG_SOLID = 0x20, QVCOLF_FLG_GRAPHIC = 0x40,
                   QVCOLF_FLG_GENERICDRAWING = 0x80, QVCOLF_FLG_CLIPPING = 0x100,
                   QVCOLF_FLG_NOTIFY_CAPTIONCLICKED = 0x200, QVCOLF_FLG_NOCAPTION = 0x400,
                   QVCOLF_FLG_AS_LINE = 0x800, QVCOLF_FLG_DRAWTRANSPARENT = 0x1000;

struct tagSQVCFGColorFrame {
  uint32_t options = 0;  // QVCOLF_OPT_*
  uint32_t style = 0;
  plat::Rect position;
  uint32_t flags = 0;             // QVCOLF_FLG_*
  CQV_DIB* graphicDib = nullptr;  // borrowed
  plat::Rect graphicPlacement;
  tagsRIRIDGenericOptions generic;
  plat::Rect genericOffset;  // slice borders
  plat::ColorRef frameColor = 0;
  plat::ColorRef backgroundColor = 0;
  plat::ColorRef transparencyColor = 0;
  int32_t captionHeight = 0;
  plat::LogFont font = QVZeroLogFont();
  plat::ColorRef captionColor = 0;
  char text[256] = {};
  plat::Rect frameMargins;
  plat::Rect textOffset;
  uint32_t textFormat = 0;
};
using tagsQVColorFrameTemplate = tagSQVCFGColorFrame;
