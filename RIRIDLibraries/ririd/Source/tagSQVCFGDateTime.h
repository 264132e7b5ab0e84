// tagSQVCFGDateTime (tagsQVDateTimeTemplate): the skinned date-time
// control's setup record: custom drop button and spin records (owned by the
// template entry), font, background picture and non-client margins.
// User-interface thread only.
#pragma once

#include <cstdint>

#include "RIRIDLibraries/ririd/Source/QVTemplateBasics.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGSpinButton.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGUniButton.h"
#include "platform/ui/wnd/Window.h"

constexpr uint32_t QVDTC_OPTION_CREATE = 0x1, QVDTC_OPTION_SUBCLASS = 0x2,
                   QVDTC_OPTION_MOVEWINDOW = 0x4, QVDTC_OPTION_INIT = 0x8,
                   QVDTC_OPTION_SETFONT = 0x10, QVDTC_OPTION_BACKGROUND = 0x20,
                   QVDTC_OPTION_NONCLIENTEDGE = 0x40;
constexpr uint32_t QVDTC_FLAG_CUSTOMDROPDOWN = 0x1, QVDTC_FLAG_CUSTOMSPIN = 0x2;

struct tagSQVCFGDateTime {
  uint32_t options = 0;  // QVDTC_OPTION_*
  plat::Rect position{0, 0, 10, 10};
  plat::HWND parent = nullptr;
  int32_t id = 101;
  uint32_t style = 0, styleEx = 0;
  uint32_t flags = 0;  // QVDTC_FLAG_*
  const tagSQVCFGUniButton* dropdown = nullptr;
  const tagSQVCFGSpinButton* spin = nullptr;
  plat::LogFont font = QVZeroLogFont();
  CQV_DIB* backgroundDib = nullptr;
  tagsRIRIDGenericOptions background;
  plat::Rect nonClientEdge;
};
using tagsQVDateTimeTemplate = tagSQVCFGDateTime;
