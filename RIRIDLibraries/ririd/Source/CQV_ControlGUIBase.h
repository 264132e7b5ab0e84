// The abstract base of every look: the look holds a control's appearance
// and draws it, one operation per visual state, into the control's render
// cache. It carries four text properties (alpha, text colour, text offset,
// text format) whose values the derived look keeps in its state record.
//
// The control creates its look, draws through exactly one of the four
// operations between BeginDraw and EndDraw of its render cache, and calls
// Invalidate when something the look shows changes outside the look's own
// setters. Every drawing operation draws nothing for a null render cache,
// a null control or a render cache without a device context.
//
// User-interface thread only.
#pragma once

#include "RIRIDLibraries/ririd/Source/CQVControlRC.h"
#include "RIRIDLibraries/ririd/Source/CQV_ControlBase.h"

class CQV_ControlGUIBase {
 public:
  CQV_ControlGUIBase()
      : Alpha(&owner_, &CQV_ControlGUIBase::GetAlpha, &CQV_ControlGUIBase::SetAlpha),
        TextColor(&owner_, &CQV_ControlGUIBase::GetTextColor, &CQV_ControlGUIBase::SetTextColor),
        TextOffset(&owner_, &CQV_ControlGUIBase::GetTextOffset,
                   &CQV_ControlGUIBase::SetTextOffset),
        TextFormat(&owner_, &CQV_ControlGUIBase::GetTextFormat,
                   &CQV_ControlGUIBase::SetTextFormat) {
    owner_ = this;
  }
  virtual ~CQV_ControlGUIBase() { owner_ = nullptr; }
  CQV_ControlGUIBase(const CQV_ControlGUIBase&) = delete;
  CQV_ControlGUIBase& operator=(const CQV_ControlGUIBase&) = delete;

  virtual void Invalidate(CQV_ControlBase* control) = 0;
  virtual bool IsValid() const = 0;
  virtual void DrawNormal(IQVMemoryRC* rc, CQV_ControlBase* control) = 0;
  virtual void DrawDisabled(IQVMemoryRC* rc, CQV_ControlBase* control) = 0;
  virtual void DrawMouseOver(IQVMemoryRC* rc, CQV_ControlBase* control) = 0;
  virtual void DrawPressed(IQVMemoryRC* rc, CQV_ControlBase* control) = 0;
  virtual unsigned char GetAlpha() const = 0;
  virtual void SetAlpha(unsigned char alpha) = 0;
  virtual CQVColor GetTextColor() const = 0;
  virtual void SetTextColor(CQVColor color) = 0;
  virtual CQVRect GetTextOffset() const = 0;
  virtual void SetTextOffset(CQVRect offset) = 0;
  virtual unsigned int GetTextFormat() const = 0;
  virtual void SetTextFormat(unsigned int format) = 0;

  // The COLORREF of a property colour (its alpha is not drawn).
  static plat::ColorRef ToColorRef(const CQVColor& c) {
    return plat::RGB(c.red & 0xFF, c.green & 0xFF, c.blue & 0xFF);
  }

  conceptual::Property<CQV_ControlGUIBase, unsigned char> Alpha;
  conceptual::Property<CQV_ControlGUIBase, CQVColor> TextColor;
  conceptual::Property<CQV_ControlGUIBase, CQVRect> TextOffset;
  conceptual::Property<CQV_ControlGUIBase, unsigned int> TextFormat;

 protected:
  // Derived looks bind their own properties to this member too.
  CQV_ControlGUIBase* owner_ = nullptr;
};
