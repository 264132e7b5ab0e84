// The look of the library's static control: a background (solid colour,
// light grey default, or a picture that is stretched, keyed or sliced), an
// icon and a text with alignment, multi-line, path-ellipsis, scrolling,
// truncation and embossed options, with fonts and colours for the normal,
// active and disabled states. Icon and text are first offered to the
// listeners, which may draw them instead. It also measures the size a
// static needs for its text and builds sliced background pictures.
//
// Replacing the background picture frees its pixels only when the look held
// the last reference; texts longer than the 2047-byte drawing buffer are cut
// on a UTF-8 character boundary.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "RIRIDLibraries/ririd/Source/CQV_UniButtonGUIBase.h"

// Option flags of the static (QVS_*).
constexpr uint32_t QVS_GETTEXT = 0x1, QVS_3DTEXT = 0x2, QVS_BLACK_BACKGRND = 0x8,
                   QVS_USER_BACKGRND = 0x10, QVS_TRUNCATE_STRING = 0x20, QVS_SCROLL_STRING = 0x40,
                   QVS_TEXTALIGN_LEFT = 0x80, QVS_TEXTALIGN_CENTER = 0x100,
                   QVS_TEXTALIGN_RIGHT = 0x200, QVS_DRAW_PATH_TEXT = 0x400, QVS_MULTILINE = 0x800,
                   QVS_NO_BACKGRND = 0x2000, QVS_GENERIC_GRAPHICS = 0x4000, QVS_NO_PREFIX = 0x20000,
                   QVS_TRANSPARENT_BACKGRND = 0x100000;
constexpr uint32_t QVS_STATE_ACTIVE = 0x200;
// The text buffer of PaintText, terminator included.
constexpr size_t kQVStaticTextBuffer = 2048;

class CQV_StaticGUIBaseListener : public CQV_Listener {
 public:
  ~CQV_StaticGUIBaseListener() override = default;
  virtual bool OnStaticDraw(CQV_Sender*, plat::HDC) { return false; }
  virtual bool OnStaticDrawIcon(CQV_Sender*, plat::HDC, plat::HICON, const CQVRect*) {
    return false;
  }
  virtual bool OnStaticDrawText(CQV_Sender*, plat::HDC, const char*, plat::Rect*, unsigned int,
                                int) {
    return false;
  }
};

class CQV_StaticGUIBaseListenerAccu : public CQV_ListenerAccu {
 public:
  static constexpr uint32_t kBitDraw = 1, kBitText = 2, kBitIcon = 4;
  void NotifyDraw(CQV_Sender* s, plat::HDC dc) {
    NotifyAll<CQV_StaticGUIBaseListener>(
        kBitDraw, [&](CQV_StaticGUIBaseListener* l) { l->OnStaticDraw(s, dc); });
  }
  bool NotifyDrawText(CQV_Sender* s, plat::HDC dc, const char* text, plat::Rect* r,
                      unsigned int format, int reserved) {
    return NotifyFirstTrue<CQV_StaticGUIBaseListener>(kBitText, [&](CQV_StaticGUIBaseListener* l) {
      return l->OnStaticDrawText(s, dc, text, r, format, reserved);
    });
  }
  bool NotifyDrawIcon(CQV_Sender* s, plat::HDC dc, plat::HICON icon, const CQVRect* r) {
    return NotifyFirstTrue<CQV_StaticGUIBaseListener>(kBitIcon, [&](CQV_StaticGUIBaseListener* l) {
      return l->OnStaticDrawIcon(s, dc, icon, r);
    });
  }
};

struct QVStaticLookState {
  QVStaticLookState();

  CQVColor backgroundColor{0, 0, 0, 255};
  CQVColor textColor{0, 0, 0, 255};
  CQVColor disabledColor{0, 0, 0, 255};
  CQVColor activeColor{0, 0, 0, 255};
  const CQVColor* currentColor = nullptr;
  CQVRect textOffset;
  uint32_t textFormat = 0;  // 0xFFFFFFFF: no explicit format
  CQVSize<int> minimumTextExtent, maximumTextExtent;
  QVFontPtr font;
  QVLogFontPtr normalFont, disabledFont, activeFont;
  unsigned char alpha = 255;
  long scrollOffset = 0;
  uint32_t redraw = 1;         // bit 0: must redraw
  plat::HICON icon = nullptr;  // not owned
  CQVRect iconRect;
  QVDIBPtr background;
  int32_t hasPicture = 0;
  QVGenericOptionsPtr genericOptions;
};

class CQV_StaticGUIBase : public CQV_ControlGUIBase, public CQV_StaticGUIBaseListenerAccu {
 public:
  using Self = CQV_StaticGUIBase;
  CQV_StaticGUIBase();
  ~CQV_StaticGUIBase() override;

  void Invalidate(CQV_ControlBase* control) override;
  bool IsValid() const override;
  void DrawNormal(IQVMemoryRC* rc, CQV_ControlBase* control) override;
  void DrawDisabled(IQVMemoryRC* rc, CQV_ControlBase* control) override;
  void DrawMouseOver(IQVMemoryRC* rc, CQV_ControlBase* control) override;
  void DrawPressed(IQVMemoryRC* rc, CQV_ControlBase* control) override;
  unsigned char GetAlpha() const override;
  void SetAlpha(unsigned char alpha) override;
  CQVColor GetTextColor() const override;
  void SetTextColor(CQVColor color) override;
  CQVRect GetTextOffset() const override;
  void SetTextOffset(CQVRect offset) override;
  unsigned int GetTextFormat() const override;
  void SetTextFormat(unsigned int format) override;

  virtual void PaintBackground(IQVMemoryRC* rc, CQV_ControlBase* control);
  virtual void PaintText(IQVMemoryRC* rc, CQV_ControlBase* control);
  virtual void PaintIcon(IQVMemoryRC* rc, CQV_ControlBase* control);
  virtual plat::HICON GetIcon() const;
  virtual void SetIcon(plat::HICON icon);
  virtual CQVRect GetIconOffset() const;
  virtual void SetIconOffset(CQVRect r);
  virtual CQVColor GetBackgroundColor() const;
  virtual void SetBackgroundColor(CQVColor c);
  virtual QVDIBPtr GetBackgroundDIB() const;
  virtual void SetBackgroundDIB(QVDIBPtr dib);
  virtual QVGenericOptionsPtr GetGenericOptions() const;
  virtual void SetGenericOptions(QVGenericOptionsPtr o);
  virtual long GetScrollOffset() const;
  virtual void SetScrollOffset(long offset);
  virtual CQVSize<int> GetMinimumTextExtent() const;
  virtual void SetMinimumTextExtent(CQVSize<int> s);
  virtual CQVSize<int> GetMaximumTextExtent() const;
  virtual void SetMaximumTextExtent(CQVSize<int> s);
  virtual CQVColor GetDisabledColor() const;
  virtual void SetDisabledColor(CQVColor c);
  virtual CQVColor GetActiveColor() const;
  virtual void SetActiveColor(CQVColor c);
  virtual QVFontPtr GetFont() const;
  virtual QVLogFontPtr GetFontNormal() const;
  virtual void SetFontNormal(QVLogFontPtr f);
  virtual QVLogFontPtr GetFontActive() const;
  virtual void SetFontActive(QVLogFontPtr f);
  virtual QVLogFontPtr GetFontDisabled() const;
  virtual void SetFontDisabled(QVLogFontPtr f);

  void PaintContent(IQVMemoryRC* rc, CQV_ControlBase* control);
  // One text output, offered to the listeners first. format -1 with
  // useTextOut draws one line at (x, y) with TextOut.
  void PaintTextItem(plat::HDC dc, CQV_ControlBase* control, const char* text, plat::Rect* area,
                     unsigned int format, bool useTextOut, int x, int y);
  // Shortens `text` (measured on the render cache's DC) to the control's
  // width; with ellipsis the cut end becomes "...".
  void TruncateText(IQVMemoryRC* rc, CQV_ControlBase* control, std::string& text, bool ellipsis);
  CQVSize<int> GetIdealSize(plat::HDC dc, CQV_ControlBase* control);
  bool GenerateBackground(CQV_DIBBase* target, const CQV_DIBBase* source, plat::Rect sourceRect,
                          CQV_ControlBase* control);

  const CQVColor* GetCurrentColor() const { return state_->currentColor; }

  template <class T, int A = conceptual::kReadWrite>
  using Prop = conceptual::Property<Self, T, A>;
  Prop<CQVSize<int>> MinimumTextExtent;
  Prop<CQVSize<int>> MaximumTextExtent;
  Prop<long> ScrollOffset;
  Prop<QVLogFontPtr> FontNormal;
  Prop<QVLogFontPtr> FontDisabled;
  Prop<QVLogFontPtr> FontActive;
  Prop<QVFontPtr, conceptual::kReadOnly> Font;
  Prop<CQVColor> DisabledColor;
  Prop<CQVColor> ActiveColor;
  Prop<CQVColor> BackgroundColor;
  Prop<plat::HICON> Icon;
  Prop<CQVRect> IconOffset;
  Prop<QVDIBPtr> BackgroundDIB;
  Prop<QVGenericOptionsPtr> GenericOptions;

 private:
  void chooseState(IQVMemoryRC* rc, const QVLogFontPtr& font, const CQVColor* colour);
  CQV_Sender sender(CQV_ControlBase* control);
  void redraw() { state_->redraw |= 1u; }

  Self* self_ = nullptr;
  SmartPointer<QVStaticLookState> state_;
};

// Cuts text to at most maxBytes bytes without splitting a UTF-8 character.
void QVCutUtf8(std::string& text, size_t maxBytes);
