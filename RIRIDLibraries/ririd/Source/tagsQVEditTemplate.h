// tagsQVEditTemplate: the skinned edit field's template record (colours,
// border, level bar, font, library scroll bars, non-client edge and frame
// picture). The template cache fills it; CQV_Edit::ApplyTemplate applies it.
// The scroll bar records it points to belong to the template entry.
// User-interface thread only.
#pragma once

#include <cstdint>

#include "RIRIDLibraries/ririd/Source/QVTemplateBasics.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGScrollBar.h"

constexpr uint32_t QVE_OPT_NONE = 0, QVE_OPT_SUBCLASS = 0x1, QVE_OPT_CREATE = 0x2,
                   QVE_OPT_MOVEWINDOW = 0x4, QVE_OPT_INIT = 0x8, QVE_OPT_INITFLAGS = 0x10,
                   QVE_OPT_CUSTOMCOLORS = 0x20, QVE_OPT_BORDERINDENT = 0x80,
                   QVE_OPT_ACTIVEBORDER = 0x100, QVE_OPT_LEVELDISPLAY = 0x200,
                   QVE_OPT_FORMATSTRING = 0x400, QVE_OPT_FONTINDIRECT = 0x800,
                   QVE_OPT_SET_DEFAULT_GUI_FONT = 0x4000, QVE_OPT_HIDESCROLLBARS = 0x8000,
                   QVE_OPT_SCROLLBARSIZE = 0x10000, QVE_OPT_CREATEQVSCROLLBARS = 0x20000,
                   QVE_OPT_QVSCROLLBARH = 0x40000, QVE_OPT_QVSCROLLBARV = 0x80000,
                   QVE_OPT_NONCLIENTEDGE = 0x100000, QVE_OPT_BACKGROUND = 0x200000;

// A library scroll bar of a text control: the run-time control (none in a
// template), the bar's setup record and its window styles.
struct tagsQVTemplateScrollBar {
  void* control = nullptr;
  const tagSQVCFGScrollBar* record = nullptr;
  uint32_t style = 0;
  uint32_t styleEx = 0;
};

struct tagsQVEditTemplate {
  uint32_t options = 0;  // QVE_OPT_*
  uint32_t style = 0;
  plat::Rect position;
  uint32_t flags = 0;          // QVE_* edit flags
  uint32_t extendedFlags = 0;  // QVE_XFLG_*
  plat::ColorRef backgroundColor = 0;
  plat::ColorRef textColor = 0;
  plat::ColorRef dialogColor = 0;
  plat::Rect border;
  plat::ColorRef levelDisplayColor = 0;
  plat::ColorRef levelBkgndColor = 0;
  int16_t levelOffset = 0;
  int16_t levelBarHeight = 0;
  char text[512] = {};
  plat::LogFont font = QVZeroLogFont();
  plat::Size scrollBarSize;
  plat::Rect scrollBarHOffset;
  plat::Rect scrollBarVOffset;
  tagsQVTemplateScrollBar scrollBarH;
  tagsQVTemplateScrollBar scrollBarV;
  plat::Rect nonClientEdge;
  CQV_DIB* backgroundDib = nullptr;
  tagsRIRIDGenericOptions background;
  // Filled by the program, not read from the template file: the numeric
  // range and font of QVE_OPT_INIT and the corner frame of
  // QVE_OPT_ACTIVEBORDER (arm lengths, thickness, colour).
  float step = 1.0f, maximum = 0.0f, minimum = 0.0f;
  plat::HFONT initFont = nullptr;
  int32_t activeArmX = 5, activeArmY = 5;
  int16_t activeThickness = 1;
  plat::ColorRef activeColor = 255;
};
