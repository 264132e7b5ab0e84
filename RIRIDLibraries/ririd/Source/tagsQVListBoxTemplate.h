// tagsQVListBoxTemplate: the setup record of the list box wrapper: scroll
// flags, colours, font, item height and the records of its library scroll
// bars (owned by the template entry). User-interface thread only.
#pragma once

#include <cstdint>

#include "RIRIDLibraries/ririd/Source/QVTemplateBasics.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGScrollBar.h"

constexpr uint32_t QVL_OPT_SUBCLASS = 0x1, QVL_OPT_CREATE = 0x2, QVL_OPT_MOVEWINDOW = 0x4,
                   QVL_OPT_SCROLLFLAGS = 0x8, QVL_OPT_SETCOLOR = 0x10, QVL_OPT_SETFONT = 0x20,
                   QVL_OPT_QVSCROLLBARS = 0x40, QVL_OPT_FLATSCROLLBARS = 0x80,
                   QVL_OPT_SETITEMHEIGHT = 0x100;
constexpr uint32_t QVL_FLG_QV_VSCROLLBAR = 0x1, QVL_FLG_QV_HSCROLLBAR = 0x2,
                   QVL_FLG_REFLECT_TO_PARENT = 0x4;

struct tagsQVListBoxTemplate {
  uint32_t options = 0;  // QVL_OPT_*
  uint32_t style = 0;
  plat::Rect position;
  uint32_t flags = 0;  // QVL_FLG_* scroll flags
  plat::ColorRef backgroundColor = 0, backgroundSelectedColor = 0, textColor = 0,
                 selectedTextColor = 0;
  plat::LogFont font = QVZeroLogFont();
  int32_t itemHeight = 0;
  const tagSQVCFGScrollBar* vScrollBar = nullptr;
  const tagSQVCFGScrollBar* hScrollBar = nullptr;
};
