// The two looks of the coloured frame. CQV_ColorFrameGUIBase knows only
// colours: it fills the frame, draws a one-pixel frame or an etched separator
// line from its 14-entry colour table. CQV_ColorFrameExtended adds a picture
// (stretched, drawn with a colour key, or sliced through the generic drawing
// options), a picture-based line, and a caption or a text block.
//
// Both draw into the frame's render context at every paint (no drawing
// operation marks the look up to date). The frame flags are read from the
// control's option word each time.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "RIRIDLibraries/ririd/Source/CQVGenericBlt.h"
#include "RIRIDLibraries/ririd/Source/CQV_ControlGUIBase.h"
#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"

constexpr int kColorFrameColors = 14;
// Indices of the colour table the looks draw.
constexpr int QVCOLF_COLOR_FRAME = 0, QVCOLF_COLOR_LIGHT = 3, QVCOLF_COLOR_DARK = 4,
              QVCOLF_COLOR_BACKGROUND = 11;

struct QVColorFrameLookData {
  uint32_t flags = 0;  // bit 0: up to date
  plat::Rect frameMargins{};
  CQVColor colors[kColorFrameColors];
};

struct QVColorFrameExtendedLookData {
  uint8_t alpha = 0;
  uint32_t flags = 0;
  plat::Rect frameMargins{};
  uint32_t textFormat = 0x8025;  // centre, vcentre, single line, end ellipsis
  CQVRect textOffset;
  CQVColor textColor{0, 0, 0, 0};
  SmartPointer<plat::LogFont> font;
  int32_t captionHeight = 0;
  SmartPointer<CQV_DIB> picture;
  CQVColor key{0, 0, 0, 255};
  SmartPointer<tagsRIRIDGenericOptions> generic{new tagsRIRIDGenericOptions};
};

class CQV_ColorFrameGUIBase : public CQV_ControlGUIBase, public CQVPropertyChangedListener {
 public:
  CQV_ColorFrameGUIBase();
  ~CQV_ColorFrameGUIBase() override;

  void Invalidate(CQV_ControlBase* control) override;
  bool IsValid() const override { return (data_->flags & 1u) != 0; }
  void DrawNormal(IQVMemoryRC* rc, CQV_ControlBase* control) override { Draw(rc, control); }
  void DrawDisabled(IQVMemoryRC* rc, CQV_ControlBase* control) override { Draw(rc, control); }
  void DrawMouseOver(IQVMemoryRC* rc, CQV_ControlBase* control) override { Draw(rc, control); }
  void DrawPressed(IQVMemoryRC* rc, CQV_ControlBase* control) override { Draw(rc, control); }
  unsigned char GetAlpha() const override { return 0; }
  void SetAlpha(unsigned char) override {}
  CQVColor GetTextColor() const override { return {0, 0, 0, 0}; }
  void SetTextColor(CQVColor) override {}
  CQVRect GetTextOffset() const override { return {}; }
  void SetTextOffset(CQVRect) override {}
  unsigned int GetTextFormat() const override { return 0; }
  void SetTextFormat(unsigned int) override {}
  virtual bool SetImage(int index, CQV_DIB* source, const plat::Rect* part,
                        CQV_ControlBase* control);
  virtual CQVRect GetFrameMargins() const;
  virtual void SetFrameMargins(CQVRect r);
  virtual int GetCaptionHeight() const { return 0; }
  virtual void SetCaptionHeight(int) {}
  virtual SmartPointer<plat::LogFont> GetLogFont() const { return {}; }
  virtual void SetLogFont(SmartPointer<plat::LogFont>) {}
  virtual SmartPointer<tagsRIRIDGenericOptions> GetGenericOptions() const { return {}; }
  virtual void SetGenericOptions(SmartPointer<tagsRIRIDGenericOptions>) {}
  virtual void SetTransparencyColor(CQVColor) {}

  void OnPropertyChanged(CQV_Sender*, int32_t) override {}

  // Entries above 13 are ignored.
  void SetColorEntry(uint16_t index, CQVColor color);
  CQVColor GetColorEntry(uint16_t index) const;

  using Base = CQV_ColorFrameGUIBase;
  conceptual::Property<Base, CQVRect> FrameMargins;
  conceptual::Property<Base, SmartPointer<tagsRIRIDGenericOptions>> GenericOptions;
  conceptual::Property<Base, SmartPointer<plat::LogFont>> LogFont;
  conceptual::Property<Base, int> CaptionHeight;
  conceptual::Property<Base, CQVColor> TransparencyColor;

 protected:
  virtual void Draw(IQVMemoryRC* rc, CQV_ControlBase* control);
  // The etched separator in the frame rectangle.
  void DrawSeparator(plat::HDC dc, const plat::Rect& frame, plat::HWND window) const;
  plat::ColorRef ColorOf(int index) const { return ToColorRef(data_->colors[index]); }

 private:
  Base* self_ = nullptr;
  SmartPointer<QVColorFrameLookData> data_;
};

class CQV_ColorFrameExtended : public CQV_ColorFrameGUIBase {
 public:
  CQV_ColorFrameExtended();
  ~CQV_ColorFrameExtended() override;

  void Invalidate(CQV_ControlBase* control) override;
  bool IsValid() const override { return (ext_->flags & 1u) != 0; }
  unsigned char GetAlpha() const override { return ext_->alpha; }
  void SetAlpha(unsigned char a) override;
  // Red, green and blue; the caller's alpha stays as it was.
  CQVColor GetTextColor() const override { return ext_->textColor; }
  void SetTextColor(CQVColor c) override;
  CQVRect GetTextOffset() const override { return ext_->textOffset; }
  void SetTextOffset(CQVRect r) override;
  unsigned int GetTextFormat() const override { return ext_->textFormat; }
  void SetTextFormat(unsigned int f) override;
  bool SetImage(int index, CQV_DIB* source, const plat::Rect* part,
                CQV_ControlBase* control) override;
  CQVRect GetFrameMargins() const override;
  void SetFrameMargins(CQVRect r) override;
  int GetCaptionHeight() const override { return ext_->captionHeight; }
  void SetCaptionHeight(int h) override;
  SmartPointer<plat::LogFont> GetLogFont() const override { return ext_->font; }
  void SetLogFont(SmartPointer<plat::LogFont> f) override;
  SmartPointer<tagsRIRIDGenericOptions> GetGenericOptions() const override { return ext_->generic; }
  void SetGenericOptions(SmartPointer<tagsRIRIDGenericOptions> o) override;
  void SetTransparencyColor(CQVColor c) override;
  virtual SmartPointer<CQV_DIB> GetPicture() const { return ext_->picture; }

  using Ext = CQV_ColorFrameExtended;
  conceptual::Property<Ext, SmartPointer<CQV_DIB>, conceptual::kReadOnly> Picture;

 protected:
  void Draw(IQVMemoryRC* rc, CQV_ControlBase* control) override;

 private:
  void drawText(plat::HDC dc, const plat::Rect& r, unsigned format, CQV_ControlBase* control) const;

  Ext* selfExt_ = nullptr;
  SmartPointer<QVColorFrameExtendedLookData> ext_;
};
