// tagsQVTreeListViewTemplate: the look of a tree-list control, read from a
// template section by ReadTreeListViewTemplate over the owner's defaults.
// `given` says which groups the section gave (the mask bits below).
// The frame drawing options it may point to belong to the caller; the
// scroll bar records belong to the template entry. User-interface thread
// only.
#pragma once

#include <cstdint>

#include "RIRIDLibraries/ririd/Source/QVTemplateBasics.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGScrollBar.h"

constexpr uint32_t QVTV_MASK_FLAGS = 0x1, QVTV_MASK_COLORS = 0x2, QVTV_MASK_FONT = 0x4,
                   QVTV_MASK_PLACEMENT = 0x8, QVTV_MASK_PARENTBUTTONS = 0x10,
                   QVTV_MASK_PARTS = 0x20, QVTV_MASK_MINIMUMSIZE = 0x40, QVTV_MASK_HEADER = 0x80,
                   QVTV_MASK_HEADERCOLORS = 0x100, QVTV_MASK_HEADERFONT = 0x200,
                   QVTV_MASK_EXTENDEDFLAGS = 0x400, QVTV_MASK_DYNAMICSCROLL = 0x800,
                   QVTV_MASK_FADERFLAGS = 0x1000, QVTV_MASK_FOREGROUNDCORNERS = 0x2000,
                   QVTV_MASK_BIGICONSIZE = 0x4000, QVTV_MASK_ITEMHEIGHT = 0x8000,
                   QVTV_MASK_CHILDINDENT = 0x10000;

struct tagsQVTreeListViewTemplate {
  uint32_t given = 0;                          // QVTV_MASK_*
  uint32_t flagsToAdd = 0, flagsToRemove = 0;  // QVTV_*
  plat::ColorRef textColor = 0, backgroundColor = 0, cmtColor = 0;
  uint32_t selectedBkgColor = 0;  // with alpha in the top byte
  plat::ColorRef selectedTextColor = 0;
  uint32_t selectedPassiveColor = 0;
  plat::ColorRef alternativeTextColor = 0;
  uint32_t alternativeBkgColor = 0;
  plat::ColorRef lineColor = 0, frameColor = 0, frameShadowColor = 0;
  uint32_t selectedTextBkgColor = 0;
  plat::ColorRef dotFrameColor = 0, inactiveTextColor = 0;
  plat::LogFont font = QVZeroLogFont();
  CQV_DIB* standardDib = nullptr;
  CQV_DIB* pressedDib = nullptr;
  CQV_DIB* hiliteDib = nullptr;
  plat::Rect placement;
  tagsRIRIDGenericOptions* frameDrawing = nullptr;  // the caller's, or none
  CQV_DIB* parentButtonsDib = nullptr;
  plat::Rect placementParentClosed, placementParentOpened;
  plat::Rect viewRect;
  plat::Rect treeList, headCtrl, vScroll, faderUp, faderDown, hScroll, faderLeft, faderRight,
      foregroundClip;
  plat::Size minimumMainSize;
  CQV_DIB* headerDib = nullptr;
  plat::Rect headerPlacement, headerBorders;
  uint32_t headerTextFlags = 0;
  int32_t headerStates = 0, headerMouseOverState = 0, headerPressedState = 0;
  plat::ColorRef headerTextColor = 0, headerDividerColor = 0;
  plat::LogFont headerFont = QVZeroLogFont();
  uint32_t extendedFlagsToAdd = 0, extendedFlagsToRemove = 0;  // QVTVX_*
  const tagSQVCFGScrollBar* dynamicHScroll = nullptr;
  const tagSQVCFGScrollBar* dynamicVScroll = nullptr;
  uint32_t hFaderExFlagsToAdd = 0, hFaderExFlagsToRemove = 0, hFaderFlagsToAdd = 0,
           hFaderFlagsToRemove = 0, vFaderExFlagsToAdd = 0, vFaderExFlagsToRemove = 0,
           vFaderFlagsToAdd = 0, vFaderFlagsToRemove = 0;
  plat::Size foregroundCorners;
  plat::Size bigIconSize;
  int32_t itemHeight = 0;
  int32_t childIndent = 0;
};
