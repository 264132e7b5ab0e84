// tagsQVDialogTemplate: the skinned dialog's template record (background,
// caption, window region and the darkening behind it). The template cache
// fills it; CQV_BeautyDialog::ApplyDialogOptions applies each group under its
// option bit. The record owns its region-point list; a copy has its own.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "RIRIDLibraries/ririd/Source/QVTemplateBasics.h"

constexpr uint32_t QVBDLG_OPT_NONE = 0, QVBDLG_OPT_MOVEWINDOW = 0x1,
                   QVBDLG_OPT_PREINITGENERIC = 0x2, QVBDLG_OPT_INIT = 0x4,
                   QVBDLG_OPT_BACKGROUNDDIB = 0x8, QVBDLG_OPT_CAPTIONFONT = 0x10,
                   QVBDLG_OPT_CAPTIONBARHEIGHT = 0x20, QVBDLG_OPT_REGIONDIB = 0x40,
                   QVBDLG_OPT_REGIONCORNERS = 0x80, QVBDLG_OPT_REGIONPOINTS = 0x100,
                   QVBDLG_OPT_ENABLE_TOOLTIPS = 0x200, QVBDLG_OPT_DARKEN_SURFACE = 0x400;

// The caption part of a dialog template ("caption.*" keys).
struct tagsQVCaptionTemplate {
  uint32_t captionFlags = 0;
  char captionPath[260] = {};  // the template file's folder + ".path"
  plat::ColorRef captionFontColor = 0;
  plat::ColorRef captionInactiveColor = 0;
  plat::ColorRef captionBackground = 0;
  int32_t captionId = 0;
  int32_t captionHeight = 0;
  plat::Point captionPosition;
  CQV_DIB* captionDib = nullptr;  // the background picture
  plat::Rect captionArea;
  tagsRIRIDGenericOptions captionDrawing;
};

struct tagsQVDialogTemplate {
  uint32_t options = 0;   // QVBDLG_OPT_*
  plat::Rect windowRect;  // QVBDLG_OPT_MOVEWINDOW
  tagsRIRIDGenericOptions background;
  uint32_t flags = 0;  // QVBDLG_FLG_*
  plat::ColorRef backgroundColor = 0;
  CQV_DIB* backgroundDib = nullptr;
  plat::Rect backgroundPlacement;
  tagsQVCaptionTemplate caption;
  int32_t captionBarHeight = 0;
  CQV_DIB* regionDib = nullptr;
  tagsRIRIDGenericOptions regionDrawing;
  int32_t regionCornerX = 0, regionCornerY = 0;
  std::vector<CQVRegionPoint> regionPoints;
  int32_t blendInDuration = 600;  // ms
  int32_t blendInDelay = 0;
  int32_t blendOutDuration = 200;
  int32_t blendOutDelay = 0;
  uint8_t targetAlpha = 127;
  plat::ColorRef blendColor = plat::RGB(10, 10, 10);
};
