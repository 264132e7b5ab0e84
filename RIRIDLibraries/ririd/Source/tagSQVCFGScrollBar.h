// tagSQVCFGScrollBar (tagsQVScrollBarTemplate): the skinned scroll bar's
// setup record. Five part blocks describe its less and more buttons, the
// fader that is its scroll box and two statics; each block points to the
// setup record of its part (a button, fader or static record, never owned).
// User-interface thread only.
#pragma once

#include <cstdint>

#include "RIRIDLibraries/ririd/Source/QVTemplateBasics.h"

constexpr uint32_t QVSB_OPT_SUBCLASS = 0x1, QVSB_OPT_CREATE = 0x2, QVSB_OPT_MOVEWINDOW = 0x4,
                   QVSB_OPT_INIT = 0x8, QVSB_OPT_CREATEQVCONTROLS = 0x10,
                   QVSB_OPT_BUTTONLESS = 0x20, QVSB_OPT_BUTTONMORE = 0x40,
                   QVSB_OPT_FADERSCROLL = 0x80, QVSB_OPT_STATICLESS = 0x100,
                   QVSB_OPT_STATICMORE = 0x100;
constexpr uint32_t QVSB_FLAG_USEQVCONTROLS = 0x1, QVSB_FLAG_DYNAMICHIDE = 0x2,
                   QVSB_FLAG_NOINTERNALUPDATE = 0x4, QVSB_FLAG_HORIZONTAL = 0x8,
                   QVSB_FLAG_VERTICAL = 0x10, QVSB_FLAG_NO_MESSAGES = 0x20,
                   QVSB_FLAG_NO_QVCONTROL_MESSAGES = 0x40;

struct tagsQVScrollBarPart {
  int32_t id = 0;  // control id (the run-time part control is not kept here)
  // The part's setup record: tagSQVCFGUniButton for the buttons,
  // tagSQVCFGFader for the fader, tagSQVCFGStatic for the statics.
  const void* record = nullptr;
  uint32_t style = 0;
  uint32_t styleEx = 0;  // the second style word
  plat::Rect rect;
  plat::Rect offset;
};

struct tagSQVCFGScrollBar {
  uint32_t options = 0;  // QVSB_OPT_*
  uint32_t style = 0;
  plat::Rect position;
  uint32_t flags = 0;  // QVSB_FLAG_*
  tagsQVScrollBarPart buttonLess, buttonMore, faderScroll, staticLess, staticMore;
};
using tagsQVScrollBarTemplate = tagSQVCFGScrollBar;
