// tagSQVCFGComboBox (tagsQVComboBoxTemplate): the skinned combo box's setup
// record: display pictures, the drop-down button's flags and colours, the
// popup menu's look and alignment, optional custom button and edit records
// (owned by the template entry) and the menu-break marker, which the record
// owns as its own text. User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "RIRIDLibraries/ririd/Source/QVTemplateBasics.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGUniButton.h"
#include "RIRIDLibraries/ririd/Source/tagsQVEditTemplate.h"
#include "RIRIDLibraries/ririd/Source/tagsQVMenuTemplate.h"

constexpr uint32_t QVCB_OPT_NONE = 0, QVCB_OPT_SUBCLASS = 0x1, QVCB_OPT_CREATE = 0x2,
                   QVCB_OPT_MOVEWINDOW = 0x4, QVCB_OPT_GETBUTTONID = 0x8, QVCB_OPT_INIT = 0x10,
                   QVCB_OPT_MENUCOLOR = 0x20, QVCB_OPT_TEXTCOLOR = 0x40,
                   QVCB_OPT_DISTEXTCOLOR = 0x80, QVCB_OPT_CHANGEFONT = 0x100,
                   QVCB_OPT_SETDISABLED = 0x200, QVCB_OPT_MOUSEOVERSTATE = 0x400,
                   QVCB_OPT_BORDERSTYLE = 0x800, QVCB_OPT_MENUALIGN = 0x1000,
                   QVCB_OPT_CUSTOMCOMBO = 0x2000, QVCB_OPT_BUTTONTEXTCOLOR = 0x4000,
                   QVCB_OPT_LEFTPIXELS = 0x8000, QVCB_OPT_BUTTONTEXTOFFSET = 0x10000,
                   QVCB_OPT_MENUBREAK = 0x20000, QVCB_OPT_MENUPROPS = 0x40000,
                   QVCB_OPT_MENUPOPUPFLAGS = 0x80000;
constexpr int32_t QVCB_MENUALIGN_BUTTONTOPLEFT = 0, QVCB_MENUALIGN_BUTTONBOTTOMRIGHT = 1,
                  QVCB_MENUALIGN_BOTTOMLEFT = 2;

struct tagSQVCFGComboBox {
  uint32_t options = 0;  // QVCB_OPT_*
  uint32_t style = 0;    // CBS_* and WS_* names
  plat::Rect position;
  uint32_t comboFlags = 0;  // QVCB_* style flags
  CQV_DIB* standardDib = nullptr;
  CQV_DIB* pressedDib = nullptr;
  plat::Rect comboPlacement;   // left source rectangle
  plat::Rect buttonPlacement;  // right source rectangle
  uint32_t buttonId = 0;
  uint32_t buttonFlags = 0;   // QVB_* of the drop-down button
  uint32_t buttonXFlags = 0;  // QVB_XFLG_*
  int32_t leftPixels = 0;
  plat::ColorRef backgroundColor = 0, backgroundSelectedColor = 0;
  plat::ColorRef textColor = 0, selectedTextColor = 0, disabledTextColor = 0;
  plat::ColorRef buttonTextColor = 0, buttonPressedColor = 0, buttonMouseOverColor = 0,
                 buttonHighlightColor = 0, buttonDisabledColor = 0, buttonBackgroundColor = 0;
  plat::LogFont font = QVZeroLogFont();
  CQV_DIB* disabledDib = nullptr;
  plat::Rect disabledPlacement;
  CQV_DIB* hiliteDib = nullptr;
  plat::Rect mouseOverPlacement;
  // QVCB_OPT_BORDERSTYLE: the drop-down button's focus frame values.
  int32_t borderValues[5] = {};
  int16_t borderWord = 0;
  plat::Rect borderRect;
  int32_t menuAlign = QVCB_MENUALIGN_BUTTONBOTTOMRIGHT;
  uint32_t menuPopupFlagsToAdd = 0, menuPopupFlagsToRemove = 0;  // TPM_*
  CQV_DIB* customBackgroundDib = nullptr;
  tagsRIRIDGenericOptions customBackground;
  const tagSQVCFGUniButton* customButton = nullptr;
  const tagsQVEditTemplate* customEdit = nullptr;
  plat::Rect buttonTextOffset;
  uint32_t buttonTextFormat = 0;
  std::string menuBreakString;  // owned
  int32_t faceOffsetX = 0, faceOffsetY = 0;
  tagsQVMenuTemplate menu = defaultMenu();

  static tagsQVMenuTemplate defaultMenu() {
    tagsQVMenuTemplate m;
    InitMenuTemplate(&m);
    return m;
  }
};
using tagsQVComboBoxTemplate = tagSQVCFGComboBox;
