// tagSQVCFGRichEdit (tagsQVRichEditTemplate): the rich edit control's setup
// record with its two library scroll bars. User-interface thread only.
#pragma once

#include <cstdint>

#include "RIRIDLibraries/ririd/Source/QVTemplateBasics.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGScrollBar.h"

constexpr uint32_t QVRE_OPT_SUBCLASS = 0x1, QVRE_OPT_CREATE = 0x2, QVRE_OPT_MOVEWINDOW = 0x4,
                   QVRE_OPT_INIT = 0x8, QVRE_OPT_CREATEQVSCROLLBARS = 0x10,
                   QVRE_OPT_QVSCROLLBARH = 0x20, QVRE_OPT_QVSCROLLBARV = 0x40,
                   QVRE_OPT_BACKGROUNDCOLOR = 0x80;
constexpr uint32_t QVRE_FLAG_USEQVSCROLLBARS = 0x1;

struct tagsQVRichEditScrollBar {
  uint32_t reserved = 0;
  uint32_t id = 0;
  const tagSQVCFGScrollBar* record = nullptr;  // copied before use
  uint32_t style = 0;
  uint32_t styleEx = 0;
};

struct tagSQVCFGRichEdit {
  uint32_t options = 0;  // QVRE_OPT_*
  uint32_t style = 0;
  plat::Rect position;
  uint32_t flags = 0;  // QVRE_FLAG_*
  plat::ColorRef colorBackground = 0;
  plat::Size scrollBarSize;  // passed on with the flags
  tagsQVRichEditScrollBar scrollBarH;
  tagsQVRichEditScrollBar scrollBarV;
};
using tagsQVRichEditTemplate = tagSQVCFGRichEdit;
