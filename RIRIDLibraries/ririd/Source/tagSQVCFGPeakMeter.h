// tagSQVCFGPeakMeter (tagsQVPeakMeterTemplate): the segmented level meter's
// setup record. The colour table it may point to belongs to the caller.
// User-interface thread only.
#pragma once

#include <cstdint>

#include "RIRIDLibraries/ririd/Source/QVTemplateBasics.h"

constexpr uint32_t QVPM_OPT_NONE = 0, QVPM_OPT_SUBCLASS = 0x1, QVPM_OPT_CREATE = 0x2,
                   QVPM_OPT_MOVEWINDOW = 0x4, QVPM_OPT_PREGENERIC = 0x8,
                   QVPM_OPT_PREGENERICSTRUCT = 0x10, QVPM_OPT_INIT = 0x20, QVPM_OPT_MAXCOLOR = 0x40,
                   QVPM_OPT_MAXCOLORS = 0x80, QVPM_OPT_MAXGAPS = 0x100, QVPM_OPT_SETBARS = 0x200,
                   QVPM_OPT_HIGHLOWPOS = 0x400;

struct tagsQVPeakColor {
  plat::ColorRef color = 0;
  int32_t threshold = 0;
};

struct tagSQVCFGPeakMeter {
  uint32_t options = 0;  // QVPM_OPT_*
  uint32_t style = 0;
  plat::Rect position;
  uint32_t flags = 0;  // QVP_*
  float range = 0.0f;
  CQV_DIB* backgroundDib = nullptr;
  CQV_DIB* ledDib = nullptr;
  plat::Rect placement;
  plat::Rect genericOffset;
  int32_t genericType = 0;
  tagsRIRIDGenericOptions genericStruct;
  plat::ColorRef maxColor = 0;
  int16_t maxThickness = 0;
  int16_t maxGap = 0;
  const tagsQVPeakColor* colorTable = nullptr;  // QVPM_OPT_MAXCOLORS
  int32_t colorCount = 0;
  plat::Rect maxDeflate;
  int32_t barCount = 0, barThickness = 0, barDistance = 0, barOffset = 0;
  plat::ColorRef barSeparationColor = 0;
  int32_t headBuffer = 0, highPos = 0, lowPos = 0, highLevel = 0, lowLevel = 0;
};
using tagsQVPeakMeterTemplate = tagSQVCFGPeakMeter;
