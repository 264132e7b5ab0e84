// tagSQVCFGUniButton: the universal button's setup record (also its
// template record, CtrlCreateParams). The control factory, the designer and
// the template cache fill it; CQV_UniButton::Setup reads it, each group under
// the option bit named beside it.
//
// The record owns its multiple text format: copies clone it, so a derived
// template and its base never share one. User-interface thread only.
#pragma once

#include <cstdint>

#include "RIRIDLibraries/ririd/Source/CQVAnimatedIcon.h"
#include "RIRIDLibraries/ririd/Source/CQVMultipleTextFormat.h"
#include "RIRIDLibraries/ririd/Source/QVTemplateBasics.h"

constexpr uint32_t QVB_OPT_NONE = 0, QVB_OPT_SUBCLASS = 0x1, QVB_OPT_CREATE = 0x2,
                   QVB_OPT_STYLEEX = 0x4, QVB_OPT_MOVEWINDOW = 0x8, QVB_OPT_PREGENERIC = 0x10,
                   QVB_OPT_PREGENERICSTRUCT = 0x20, QVB_OPT_SETFONT = 0x40,
                   QVB_OPT_TEXTOFFSET = 0x80, QVB_OPT_MINTEXTEXT = 0x100,
                   QVB_OPT_MAXTEXTEXT = 0x200, QVB_OPT_INIT = 0x400, QVB_OPT_TEXTCOLOR = 0x800,
                   QVB_OPT_MOUSEOVERSTATE = 0x1000, QVB_OPT_SETDISABLED = 0x2000,
                   QVB_OPT_SECONDDIB = 0x4000, QVB_OPT_THIRDDIB = 0x8000,
                   QVB_OPT_MARKERDIB = 0x10000, QVB_OPT_BORDERSTYLE = 0x20000,
                   QVB_OPT_BORDERSTYLESTRUCT = 0x40000, QVB_OPT_SETMARKER = 0x80000,
                   QVB_OPT_DISABLEDDIBS = 0x100000, QVB_OPT_ANIMATIONDIBS = 0x200000,
                   QVB_OPT_HANDLEKEYS = 0x400000, QVB_OPT_TEXTFORMAT = 0x800000,
                   QVB_OPT_SETANIMATION = 0x1000000, QVB_OPT_MARKUPTEXTFORMAT = 0x2000000,
                   QVB_OPT_SETICONDIB = 0x4000000, QVB_OPT_SETICONOFFSET = 0x8000000,
                   QVB_OPT_SETICONINDEX = 0x10000000, QVB_OPT_SETICONANIMATION = 0x20000000,
                   QVB_OPT_STARTICONANIMATION = 0x40000000;

// The focus frame of a button. The look starts from a dotted frame of
// width 2 with corner lengths 6; the templates fill style, nBorder,
// borderRect and borderColor.
struct tagsQVBBorderStyle {
  int16_t nBorder = 0;
  int16_t style = 0;  // QVB_BST_*
  plat::Rect borderRect;  // insets from the control's edges
  plat::ColorRef borderColor = 0;  // pen of QVB_BST_LINES
  // Corner lengths in pixels (QVB_BST_ABSOLUTE) or divisors of the frame's
  // size (QVB_BST_RELATIVE).
  int32_t cornerWidth = 0, cornerHeight = 0;
  int32_t penStyle = 0;  // PS_* of QVB_BST_LINES
  friend bool operator==(const tagsQVBBorderStyle&, const tagsQVBBorderStyle&) = default;
};

// A multiple text format owned by its record: a copy of the record gets a
// clone, never a second pointer to the same object.
class QVOwnedTextFormat {
 public:
  QVOwnedTextFormat() = default;
  QVOwnedTextFormat(const QVOwnedTextFormat& other) : format_(clone(other.format_)) {}
  QVOwnedTextFormat& operator=(const QVOwnedTextFormat& other) {
    if (this != &other) reset(clone(other.format_));
    return *this;
  }
  ~QVOwnedTextFormat() { delete format_; }
  CQVMultipleTextFormat* get() const { return format_; }
  void reset(CQVMultipleTextFormat* format = nullptr) {
    if (format == format_) return;
    delete format_;
    format_ = format;
  }
  explicit operator bool() const { return format_ != nullptr; }

 private:
  static CQVMultipleTextFormat* clone(const CQVMultipleTextFormat* f) {
    if (f == nullptr) return nullptr;
    IQVMultipleTextFormat* copy = f->Clone();
    auto* typed = dynamic_cast<CQVMultipleTextFormat*>(copy);
    if (typed == nullptr) delete copy;
    return typed;
  }
  CQVMultipleTextFormat* format_ = nullptr;
};

struct tagSQVCFGUniButton {
  uint32_t options = 0;        // QVB_OPT_*
  uint32_t style = 0;          // window style (QVB_OPT_CREATE)
  plat::Rect position;         // window rectangle
  uint32_t styleEx = 0;        // QVB_OPT_STYLEEX
  uint32_t flags = 0;          // QVB_* button flags
  uint32_t extendedFlags = 0;  // QVB_XFLG_*
  char text[512] = {};
  plat::ColorRef backgroundColor = 0;
  CQV_DIB* standardDib = nullptr;
  CQV_DIB* pressedDib = nullptr;
  CQV_DIB* disabledDib = nullptr;
  plat::Rect placement;  // source rectangle of the state pictures
  plat::Rect genericOffset;
  int32_t genericType = 0;  // QVB_GENERIC_*
  tagsRIRIDGenericOptions genericDrawing;
  plat::LogFont font = QVZeroLogFont();
  plat::ColorRef textColor = 0, pressedColor = 0, mouseOverColor = 0, hiliteColor = 0,
                 disabledColor = 0;
  plat::Rect textOffset;
  uint32_t textFormat = 0;  // DT_*
  plat::Size minimumTextExtent, maximumTextExtent;
  CQV_DIB* hiliteDib = nullptr;  // mouse-over picture
  plat::Rect hilitePlacement;
  CQV_DIB* disabledStateDib = nullptr;  // QVB_OPT_SETDISABLED; no template key
  plat::Rect disabledStatePlacement;
  CQV_DIB* secondDib = nullptr;
  plat::Rect secondPlacement;
  CQV_DIB* thirdDib = nullptr;
  plat::Rect thirdPlacement;
  CQV_DIB* markerDib = nullptr;
  plat::Rect markerPlacement;
  plat::ColorRef markerColor = 0;
  plat::Rect markerRect;
  int32_t markerStyle = 0;  // QVB_MST_*
  // QVB_OPT_BORDERSTYLE: the focus frame values given one by one.
  int32_t focusFrameCount = 0;
  plat::Rect focusFrameRect;
  int16_t focusFrameStyle = 0;
  plat::Rect focusFrameColors;
  tagsQVBBorderStyle borderStyle;
  int16_t disabledDibIndex = 0, disabledCheckedDibIndex = 0;  // QVB_DIB_*
  int16_t animationDibIndex = 0, animationHighlightDibIndex = 0;
  int32_t animationType[4] = {};  // kind, period, two parameters
  uint32_t handledKeys = 0;       // QVB_HANDLE_*
  QVOwnedTextFormat multiFormat;  // owned (the record's extra object), cloned by copies
  CQV_DIB* iconDib = nullptr;
  plat::Rect iconPlacement;
  int32_t iconCount = 0;
  int32_t iconIndex = 0;
  plat::Rect iconOffset;
  QVIconAnimation iconAnimation;  // interval 30
};
using CtrlCreateParams = tagSQVCFGUniButton;

// Every field zero, empty or null except the generic options' defaults and
// the icon animation's interval of 30; an owned text format is freed.
tagSQVCFGUniButton* InitButtonTemplateRecord(tagSQVCFGUniButton* record);
