// The two looks of the rotary knob. CQV_KnobGUIBase paints a background
// (a solid colour, or the knob picture when the colour is magenta) and a
// two-pixel needle from the pivot towards the current position.
// CQV_KnobGUIExtended paints the knob picture, a position indicator revealed
// as a pie slice from the start of the dial to the current position, and a
// second picture rotated to the current angle.
//
// Both draw into the knob's render context and keep the drawing until a
// setter, a position change (property id 18) or Invalidate marks it out of
// date. Angles count clockwise from straight down: a 300-degree knob runs
// from 30 (lower left) through 180 (top) to 330 (lower right).
//
// Pictures are shared; replacing one frees its pixels only when the look
// held the last reference, so another holder never sees them vanish.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "RIRIDLibraries/ririd/Source/CQV_ControlGUIBase.h"
#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"

struct QVKnobLookData {
  uint8_t alpha = 255;
  uint32_t flags = 0;  // bit 0: up to date; bit 1: enabled appearance
  CQVColor textColor{0, 0, 0, 255};
  CQVColor backgroundColor{100, 100, 100, 255};  // magenta: the knob picture
  CQVColor needleColor{255, 255, 255, 255};
  CQVColor defaultNeedleColor{160, 160, 160, 255};
  int32_t needleReduction = 6;
  uint32_t textFormat = 0;
  CQVRect textOffset;
  SmartPointer<CQV_DIB> knobPicture;
  CQVPoint pivot;
};

struct QVKnobExtendedLookData {
  uint8_t alpha = 255;
  uint32_t flags = 0;
  CQVColor textColor{0, 0, 0, 255};
  uint32_t textFormat = 0;
  CQVRect textOffset;
  SmartPointer<CQV_DIB> indicatorPicture;
  SmartPointer<CQV_DIB> rotatingPicture;
  plat::Point startPoint;  // x 0: none
};

class CQV_KnobGUIBase : public CQV_ControlGUIBase, public CQVPropertyChangedListener {
 public:
  CQV_KnobGUIBase();
  ~CQV_KnobGUIBase() override;

  void Invalidate(CQV_ControlBase* control) override;
  bool IsValid() const override;
  void DrawNormal(IQVMemoryRC* rc, CQV_ControlBase* control) override;
  void DrawDisabled(IQVMemoryRC* rc, CQV_ControlBase* control) override;
  void DrawMouseOver(IQVMemoryRC* rc, CQV_ControlBase* control) override;
  void DrawPressed(IQVMemoryRC* rc, CQV_ControlBase* control) override;
  unsigned char GetAlpha() const override { return data_->alpha; }
  void SetAlpha(unsigned char a) override { data_->alpha = a; }
  CQVColor GetTextColor() const override { return data_->textColor; }
  void SetTextColor(CQVColor c) override { data_->textColor = c; }
  CQVRect GetTextOffset() const override { return data_->textOffset; }
  void SetTextOffset(CQVRect r) override;
  unsigned int GetTextFormat() const override { return data_->textFormat; }
  void SetTextFormat(unsigned int f) override;

  virtual bool SetImage(int index, CQV_DIB* source, const plat::Rect* part,
                        CQV_ControlBase* control);
  virtual SmartPointer<CQV_DIB> GetKnobPicture() const { return data_->knobPicture; }
  virtual void SetKnobPicture(SmartPointer<CQV_DIB> p);
  virtual CQVColor GetBackgroundColor() const { return data_->backgroundColor; }
  virtual void SetBackgroundColor(CQVColor c);
  virtual CQVColor GetNeedleColor() const { return data_->needleColor; }
  virtual void SetNeedleColor(CQVColor c);
  virtual CQVColor GetDefaultNeedleColor() const { return data_->defaultNeedleColor; }
  virtual void SetDefaultNeedleColor(CQVColor c);
  virtual int GetNeedleReduction() const { return data_->needleReduction; }
  virtual void SetNeedleReduction(int r);
  virtual CQVPoint GetPivotPoint() const { return data_->pivot; }
  virtual void SetPivotPoint(CQVPoint p);

  void OnPropertyChanged(CQV_Sender* sender, int32_t id) override;

  // Degrees clockwise from straight down; 0 for a control that is no knob.
  static float KnobAngle(CQV_ControlBase* control);

  using Base = CQV_KnobGUIBase;
  conceptual::Property<Base, SmartPointer<CQV_DIB>> KnobPicture;
  conceptual::Property<Base, CQVColor> BackgroundColor;
  conceptual::Property<Base, CQVColor> NeedleColor;
  conceptual::Property<Base, CQVColor> DefaultNeedleColor;
  conceptual::Property<Base, int> NeedleReduction;
  conceptual::Property<Base, CQVPoint> PivotPoint;

 protected:
  // Copies the part of the source into a new picture; false (and nothing
  // changes) for an empty or outlying part, or a missing source or control.
  static bool CopyPart(CQV_DIB* source, const plat::Rect* part, CQV_ControlBase* control,
                       SmartPointer<CQV_DIB>* out);
  // Replaces a shared picture, freeing the old pixels only at their last
  // reference.
  static void ReplacePicture(SmartPointer<CQV_DIB>& slot, SmartPointer<CQV_DIB> next);
  QVKnobLookData& data() const { return *data_; }

 private:
  virtual void Draw(IQVMemoryRC* rc, CQV_ControlBase* control);

  Base* self_ = nullptr;
  SmartPointer<QVKnobLookData> data_;
};

class CQV_KnobGUIExtended : public CQV_KnobGUIBase {
 public:
  CQV_KnobGUIExtended();
  ~CQV_KnobGUIExtended() override;

  void Invalidate(CQV_ControlBase* control) override;
  bool IsValid() const override;
  void DrawNormal(IQVMemoryRC* rc, CQV_ControlBase* control) override;
  void DrawDisabled(IQVMemoryRC* rc, CQV_ControlBase* control) override;
  void DrawMouseOver(IQVMemoryRC* rc, CQV_ControlBase* control) override;
  void DrawPressed(IQVMemoryRC* rc, CQV_ControlBase* control) override;
  unsigned char GetAlpha() const override { return ext_->alpha; }
  void SetAlpha(unsigned char a) override;
  CQVColor GetTextColor() const override { return ext_->textColor; }
  void SetTextColor(CQVColor c) override;
  CQVRect GetTextOffset() const override { return ext_->textOffset; }
  void SetTextOffset(CQVRect r) override;
  unsigned int GetTextFormat() const override { return ext_->textFormat; }
  void SetTextFormat(unsigned int f) override;
  bool SetImage(int index, CQV_DIB* source, const plat::Rect* part,
                CQV_ControlBase* control) override;

  // Radians: the knob passes 0 for full-turn knobs and 32.0 otherwise.
  virtual void SetStartAngle(float angle);
  virtual SmartPointer<CQV_DIB> GetIndicatorPicture() const { return ext_->indicatorPicture; }
  virtual void SetIndicatorPicture(SmartPointer<CQV_DIB> p);
  virtual SmartPointer<CQV_DIB> GetRotatingPicture() const { return ext_->rotatingPicture; }
  virtual void SetRotatingPicture(SmartPointer<CQV_DIB> p);

  void OnPropertyChanged(CQV_Sender* sender, int32_t id) override;

  plat::Point GetStartPoint() const { return ext_->startPoint; }
  // The centre of the extended drawing; false without a knob picture.
  bool Centre(plat::Point* out) const;

  using Ext = CQV_KnobGUIExtended;
  conceptual::Property<Ext, SmartPointer<CQV_DIB>> IndicatorPicture;
  conceptual::Property<Ext, SmartPointer<CQV_DIB>> RotatingPicture;

 private:
  void Draw(IQVMemoryRC* rc, CQV_ControlBase* control) override;

  Ext* selfExt_ = nullptr;
  SmartPointer<QVKnobExtendedLookData> ext_;
  // The rotated picture's square, kept while the picture keeps its size.
  CQV_DIB rotated_;
};
