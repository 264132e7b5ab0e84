// The look of the universal button: five text colours and the background,
// frame and marker colours, four fonts, up to nine state pictures cut from
// skin pictures (optionally generated to the control's size through the
// generic options), the focus frame, the marker, the icon and the text
// layout. It draws the button's four states into the button's render cache
// (CQV_UniButtonGUIBaseDraw.cpp) and tells its listeners (the button) when
// the background is drawn, before the text and in the icon step.
//
// The look hears the button's property changes: a change of the state word
// (id 6) puts it out of date. Pictures are shared with callers; replacing a
// state picture frees the old pixels only when the look holds the last
// reference to them, so a caller's picture stays drawable.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "RIRIDLibraries/ririd/Source/CQVGenericBlt.h"
#include "RIRIDLibraries/ririd/Source/CQVMarkupTextDocument.h"
#include "RIRIDLibraries/ririd/Source/CQV_ControlGUIBase.h"
#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"
#include "RIRIDLibraries/ririd/Source/CQV_UniButtonWords.h"
#include "RIRIDLibraries/ririd/Source/QVProperty.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGUniButton.h"
#include "platform/ui/gdi/Icon.h"

// The GDI font a look selects (CFont): made from a LOGFONT by SelectFont,
// deleted with its last owner. It remembers the LOGFONT it was made from, so
// that selecting an unchanged LOGFONT keeps the handle (WM_GETFONT hands it
// out) instead of making a new font every paint.
struct CQVFont {
  CQVFont() = default;
  CQVFont(const CQVFont&) = delete;
  CQVFont& operator=(const CQVFont&) = delete;
  ~CQVFont() { Reset(nullptr); }
  void Reset(plat::HFONT font) {
    if (handle != nullptr) plat::DeleteObject(handle);
    handle = font;
  }
  plat::HFONT handle = nullptr;
  plat::LogFont madeFrom;
};

using QVLogFontPtr = SmartPointer<plat::LogFont>;  // SmartPointer<LOGFONTA>
using QVFontPtr = SmartPointer<CQVFont>;
using QVDIBPtr = SmartPointer<CQV_DIB>;
using QVGenericOptionsPtr = SmartPointer<tagsRIRIDGenericOptions>;

// The drawing options every new static or button look starts with: type 1,
// borders (10, 0, 10, 0), edge modes (4, 2, 4, 2), centre 1, quality 1.
tagsRIRIDGenericOptions QVLookGenericDefaults();
// SelectFont of the looks: makes the font object from the LOGFONT, or keeps
// it when it was made from an equal one; nothing for a null LOGFONT.
void QVSelectLookFont(QVFontPtr& font, const QVLogFontPtr& logFont);
// LongestToken's Part in the looks: the text's longest line or word.
std::string QVLongestPiece(const std::string& text, const char* delimiters);

class CQV_UniButtonGUIBaseListener : public CQV_Listener {
 public:
  ~CQV_UniButtonGUIBaseListener() override = default;
  virtual void OnButtonDrawBackground(CQV_Sender*, plat::HDC) {}
  virtual void OnButtonDrawText(CQV_Sender*, plat::HDC, const CQVRect*) {}
  virtual void OnButtonDrawIcon(CQV_Sender*, plat::HDC, plat::HICON, const CQVRect*) {}
};

class CQV_UniButtonGUIBaseListenerAccu : public CQV_ListenerAccu {
 public:
  static constexpr uint32_t kBitBackground = 1, kBitText = 2, kBitIcon = 4;
  void NotifyDrawBackground(CQV_Sender* s, plat::HDC dc) {
    NotifyAll<CQV_UniButtonGUIBaseListener>(
        kBitBackground, [&](CQV_UniButtonGUIBaseListener* l) { l->OnButtonDrawBackground(s, dc); });
  }
  void NotifyDrawText(CQV_Sender* s, plat::HDC dc, const CQVRect* area) {
    NotifyAll<CQV_UniButtonGUIBaseListener>(
        kBitText, [&](CQV_UniButtonGUIBaseListener* l) { l->OnButtonDrawText(s, dc, area); });
  }
  void NotifyDrawIcon(CQV_Sender* s, plat::HDC dc, plat::HICON icon, const CQVRect* rect) {
    NotifyAll<CQV_UniButtonGUIBaseListener>(
        kBitIcon, [&](CQV_UniButtonGUIBaseListener* l) { l->OnButtonDrawIcon(s, dc, icon, rect); });
  }
};

// Colour list entries.
enum QVButtonColorIndex : int {
  kQVBColorText = 0,
  kQVBColorHilite = 1,
  kQVBColorMouseOver = 2,
  kQVBColorDisabled = 3,
  kQVBColorPressed = 4,
  kQVBColorBackground = 5,
  kQVBColorBorder = 6,
  kQVBColorMarker = 7,
  kQVBColorCount = 8
};
// Font list entries.
enum QVButtonFontIndex : int {
  kQVBFontNormal = 0,
  kQVBFontPressed = 1,
  kQVBFontDisabled = 2,
  kQVBFontMouseOver = 3,
  kQVBFontCount = 4
};

struct QVButtonLookState {
  QVButtonLookState();

  CQVColor colors[kQVBColorCount];
  const CQVColor* currentColor = nullptr;
  CQVRect textOffset;
  uint32_t textFormat = 0;
  uint32_t flags = 0;
  CQVSize<int> minimumTextExtent, maximumTextExtent;
  int32_t defaultFontHeight = 14;
  QVFontPtr font;
  QVLogFontPtr fonts[kQVBFontCount];
  // The markup text's document, made by the first markup drawing and made
  // anew when the button's text or the text area's width changed since.
  SmartPointer<CQVMarkupTextDocument> markupDocument;
  std::string markupText;
  int32_t markupWidth = 0;
  tagsQVBBorderStyle focusFrame;
  CQVRect markerRect;
  uint32_t markerStyle = 0;
  unsigned char alpha = 255;
  uint32_t validity = 0;  // bit 0: up to date
  plat::Rect sourceRects[QVB_COUNT_DIBS];
  int16_t disabledDIBIndex = QVB_DIB_DISABLED;
  int16_t disabledCheckedDIBIndex = -1;
  QVDIBPtr currentDIB;
  // Indexed by QVB_DIB_* (the storage order of the original record is
  // standard ... fifth, mouse over, pressed, disabled, marker).
  QVDIBPtr dibs[QVB_COUNT_DIBS];
  plat::HICON icon = nullptr;  // not owned
  CQVRect iconRect;
  int32_t dibIndex = 0;
  QVGenericOptionsPtr genericOptions;
};

class CQV_UniButtonGUIBase : public CQV_ControlGUIBase,
                             public CQV_UniButtonGUIBaseListenerAccu,
                             public CQVPropertyChangedListener {
 public:
  using Self = CQV_UniButtonGUIBase;
  CQV_UniButtonGUIBase();
  ~CQV_UniButtonGUIBase() override;

  // CQV_ControlGUIBase.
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

  virtual unsigned int GetFlags() const;
  virtual void SetFlags(unsigned int flags);
  virtual CQVColor GetHiliteColor() const;
  virtual void SetHiliteColor(CQVColor c);
  virtual CQVColor GetPressedColor() const;
  virtual void SetPressedColor(CQVColor c);
  virtual CQVColor GetDisabledColor() const;
  virtual void SetDisabledColor(CQVColor c);
  virtual CQVSize<int> GetMinimumTextExtent() const;
  virtual void SetMinimumTextExtent(CQVSize<int> s);
  virtual CQVSize<int> GetMaximumTextExtent() const;
  virtual void SetMaximumTextExtent(CQVSize<int> s);
  virtual tagsQVBBorderStyle GetBorderStyle() const;
  virtual void SetBorderStyle(tagsQVBBorderStyle style);
  virtual unsigned int GetMarkerStyle() const;
  virtual void SetMarkerStyle(unsigned int style);
  virtual CQVRect GetMarkerRect() const;
  virtual void SetMarkerRect(CQVRect r);
  virtual QVDIBPtr GetCurrentDIB() const;
  virtual void SetCurrentDIB(QVDIBPtr dib);
  virtual QVDIBPtr GetStandardDIB() const { return slot(QVB_DIB_STANDARD); }
  virtual void SetStandardDIB(QVDIBPtr d) { ReplaceDIB(QVB_DIB_STANDARD, d); }
  virtual QVDIBPtr GetSecondDIB() const { return slot(QVB_DIB_SECOND); }
  virtual void SetSecondDIB(QVDIBPtr d) { ReplaceDIB(QVB_DIB_SECOND, d); }
  virtual QVDIBPtr GetThirdDIB() const { return slot(QVB_DIB_THIRD); }
  virtual void SetThirdDIB(QVDIBPtr d) { ReplaceDIB(QVB_DIB_THIRD, d); }
  virtual QVDIBPtr GetFourthDIB() const { return slot(QVB_DIB_FOURTH); }
  virtual void SetFourthDIB(QVDIBPtr d) { ReplaceDIB(QVB_DIB_FOURTH, d); }
  virtual QVDIBPtr GetFifthDIB() const { return slot(QVB_DIB_FIFTH); }
  virtual void SetFifthDIB(QVDIBPtr d) { ReplaceDIB(QVB_DIB_FIFTH, d); }
  virtual QVDIBPtr GetMouseOverDIB() const { return slot(QVB_DIB_MOUSEOVER); }
  virtual void SetMouseOverDIB(QVDIBPtr d) { ReplaceDIB(QVB_DIB_MOUSEOVER, d); }
  virtual QVDIBPtr GetPressedDIB() const { return slot(QVB_DIB_PRESSED); }
  virtual void SetPressedDIB(QVDIBPtr d) { ReplaceDIB(QVB_DIB_PRESSED, d); }
  virtual QVDIBPtr GetDisabledDIB() const { return slot(QVB_DIB_DISABLED); }
  virtual void SetDisabledDIB(QVDIBPtr d) { ReplaceDIB(QVB_DIB_DISABLED, d); }
  virtual QVDIBPtr GetMarkerDIB() const { return slot(QVB_DIB_MARKER); }
  virtual void SetMarkerDIB(QVDIBPtr d) { ReplaceDIB(QVB_DIB_MARKER, d); }
  virtual int16_t GetDisabledDIBIndex() const;
  virtual void SetDisabledDIBIndex(int16_t index);
  virtual int16_t GetDisabledCheckedDIBIndex() const;
  virtual void SetDisabledCheckedDIBIndex(int16_t index);
  virtual QVGenericOptionsPtr GetGenericOptions() const;
  virtual void SetGenericOptions(QVGenericOptionsPtr options);
  virtual int32_t GetDIBIndex() const;
  virtual void SetDIBIndex(int32_t index);
  virtual QVLogFontPtr GetFontNormal() const { return fontAt(kQVBFontNormal); }
  virtual void SetFontNormal(QVLogFontPtr f) { setFontAt(kQVBFontNormal, f); }
  virtual QVLogFontPtr GetFontDisabled() const { return fontAt(kQVBFontDisabled); }
  virtual void SetFontDisabled(QVLogFontPtr f) { setFontAt(kQVBFontDisabled, f); }
  virtual QVLogFontPtr GetFontPressed() const { return fontAt(kQVBFontPressed); }
  virtual void SetFontPressed(QVLogFontPtr f) { setFontAt(kQVBFontPressed, f); }
  virtual QVLogFontPtr GetFontMouseOver() const { return fontAt(kQVBFontMouseOver); }
  virtual void SetFontMouseOver(QVLogFontPtr f) { setFontAt(kQVBFontMouseOver, f); }
  virtual QVFontPtr GetFont() const;
  virtual CQVColor GetBackgroundColor() const { return colorAt(kQVBColorBackground); }
  virtual void SetBackgroundColor(CQVColor c) { setColorAt(kQVBColorBackground, c, true); }
  virtual CQVColor GetMouseOverColor() const { return colorAt(kQVBColorMouseOver); }
  virtual void SetMouseOverColor(CQVColor c) { setColorAt(kQVBColorMouseOver, c, true); }
  virtual CQVColor GetBorderColor() const { return colorAt(kQVBColorBorder); }
  virtual void SetBorderColor(CQVColor c) { setColorAt(kQVBColorBorder, c, true); }
  virtual CQVColor GetMarkerColor() const { return colorAt(kQVBColorMarker); }
  virtual void SetMarkerColor(CQVColor c) { setColorAt(kQVBColorMarker, c, true); }
  virtual plat::HICON GetIcon() const;
  virtual void SetIcon(plat::HICON icon);
  virtual CQVRect GetIconOffset() const;
  virtual void SetIconOffset(CQVRect r);

  // CQVPropertyChangedListener: the state word (id 6) puts the look out of date.
  void OnPropertyChanged(CQV_Sender* sender, int32_t propertyId) override;

  // Loads state picture `index` (QVB_DIB_*) from the part `rect` of source.
  // False, with nothing changed, for a null argument, an index outside 0-8,
  // a rectangle that is empty or reaches outside the source, or a failed load.
  bool SetStateDIB(int index, const CQV_DIBBase* source, const plat::Rect* rect,
                   CQV_ControlBase* control);
  bool LoadDIB(CQV_DIBBase* target, const CQV_DIBBase* source, const plat::Rect* rect,
               CQV_ControlBase* control);
  bool GenerateDIB(CQV_DIBBase* target, const CQV_DIBBase* source, const plat::Rect* rect,
                   CQV_ControlBase* control);
  // Shared picture of index 0-8, null otherwise.
  QVDIBPtr GetDIB(int index, CQV_ControlBase* control = nullptr) const;
  // Borrowed picture of index 0-8, null otherwise.
  CQV_DIB* GetStateDIB(int index, int = 0, CQV_ControlBase* = nullptr) const;
  // The normal-state picture 0-4; any other index sets the index to -1.
  QVDIBPtr GetIndexedDIB(int index);
  const plat::Rect& GetSourceRect(int index) const;
  // The size the button needs for its text (its current size without text).
  CQVSize<int> GetIdealSize(CQV_ControlBase* control);

  // The drawing steps (CQV_UniButtonGUIBaseDraw.cpp).
  void PaintContent(IQVMemoryRC* rc, CQV_ControlBase* control);
  void PaintPicture(const CQV_DIB* picture, IQVMemoryRC* rc, CQV_ControlBase* control,
                    plat::Rect rect);
  void PaintText(IQVMemoryRC* rc, CQV_ControlBase* control);
  void PaintPlainText(IQVMemoryRC* rc, CQV_ControlBase* control);
  // The text as markup, within the text offset (CQV_UniButtonGUIBaseMarkup.cpp).
  void PaintMarkupText(IQVMemoryRC* rc, CQV_ControlBase* control);
  void PaintAlphaText(plat::HDC dc, const std::string& text, const plat::Rect& area,
                      CQVColor color);
  void PaintMarker(IQVMemoryRC* rc, CQV_ControlBase* control);
  void PaintFocusFrame(IQVMemoryRC* rc, CQV_ControlBase* control);
  static void PaintDottedFrame(plat::HDC dc, const plat::Rect& r, plat::ColorRef color);

  // The colour, font and picture the last state drawing chose.
  const CQVColor* GetCurrentColor() const { return state_->currentColor; }

  template <class T, int A = conceptual::kReadWrite>
  using Prop = conceptual::Property<Self, T, A>;
  Prop<CQVSize<int>> MinimumTextExtent;
  Prop<CQVSize<int>> MaximumTextExtent;
  Prop<tagsQVBBorderStyle> BorderStyle;
  Prop<unsigned int> MarkerStyle;
  Prop<CQVRect> MarkerRect;
  Prop<unsigned int> Flags;
  Prop<QVLogFontPtr> FontNormal;
  Prop<QVLogFontPtr> FontDisabled;
  Prop<QVLogFontPtr> FontPressed;
  Prop<QVLogFontPtr> FontMouseOver;
  Prop<QVFontPtr, conceptual::kReadOnly> Font;
  Prop<CQVColor> HiliteColor;
  Prop<CQVColor> PressedColor;
  Prop<CQVColor> DisabledColor;
  Prop<CQVColor> BackgroundColor;
  Prop<CQVColor> MouseOverColor;
  Prop<CQVColor> BorderColor;
  Prop<CQVColor> MarkerColor;
  Prop<plat::HICON> Icon;
  Prop<CQVRect> IconOffset;
  Prop<QVDIBPtr> CurrentDIB;
  Prop<QVDIBPtr> StandardDIB;
  Prop<QVDIBPtr> SecondDIB;
  Prop<QVDIBPtr> ThirdDIB;
  Prop<QVDIBPtr> FourthDIB;
  Prop<QVDIBPtr> FifthDIB;
  Prop<QVDIBPtr> MouseOverDIB;
  Prop<QVDIBPtr> PressedDIB;
  Prop<QVDIBPtr> DisabledDIB;
  Prop<QVDIBPtr> MarkerDIB;
  Prop<int16_t> DisabledDIBIndex;
  Prop<int16_t> DisabledCheckedDIBIndex;
  Prop<QVGenericOptionsPtr> GenericOptions;
  Prop<int32_t> DIBIndex;

 private:
  QVDIBPtr slot(int index) const;
  // Shares `dib` in slot `index`; the old picture's pixels are freed when
  // nobody else holds it.
  void ReplaceDIB(int index, QVDIBPtr dib);
  QVLogFontPtr fontAt(int index) const;
  void setFontAt(int index, QVLogFontPtr f);
  CQVColor colorAt(int index) const;
  void setColorAt(int index, CQVColor c, bool invalidate);
  void invalidate() { state_->validity &= ~1u; }
  void selectFont(int index) { QVSelectLookFont(state_->font, state_->fonts[index]); }
  bool hasPixels(const CQV_DIB* d) const;
  CQV_Sender sender(CQV_ControlBase* control);

  Self* self_ = nullptr;
  SmartPointer<QVButtonLookState> state_;
};
