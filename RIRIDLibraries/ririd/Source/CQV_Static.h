// The library's skinned static: a "Static" window painted entirely by its
// look (CQV_StaticGUIBase) through a render cache. It adds three text
// states (normal, active, disabled) with a colour and a font each, a
// background colour or picture, a marquee for text wider than the control,
// an animated icon strip, a caption mode that mirrors the parent dialog's
// title and activation, listener hooks for drawing the text or over the
// finished control, and mouse-button notifications.
//
// The static keeps none of its appearance itself: colours, fonts, offsets
// and extents live in the look; the accessors forward to it. Control data
// words: style flags (QVS_*) = ValueA, window style = ValueC. State bits:
// 0x1 enabled, 0x200 active, 0x400 no invalidation and no mouse reports.
//
// The marquee runs on a window timer with the static's id every 30 ms and
// takes its time from the message clock (GetTickCount), so tests drive it
// with a manual clock.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "RIRIDLibraries/ririd/Source/CQVAnimatedIcon.h"
#include "RIRIDLibraries/ririd/Source/CQVControlRC.h"
#include "RIRIDLibraries/ririd/Source/CQV_SimpleControl.h"
#include "RIRIDLibraries/ririd/Source/CQV_StaticGUIBase.h"
#include "RIRIDLibraries/ririd/Source/QVDesignerListener.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGStatic.h"

// Static flags the look does not act on (the others are in the look's header).
constexpr uint32_t QVS_BITMAP_SIZE = 0x1000, QVS_UPDATE_WINDOW = 0x8000,
                   QVS_BITMAP_SIZE_CENTERED = 0x10000, QVS_CAPTIONSTATIC = 0x40000;
constexpr uint32_t QVS_ICONANIMATION_DEFAULT = 0;
// The extended-style option of the setup record (no name).
constexpr uint32_t QVS_OPT_STYLEEX = 0x4;
constexpr uint32_t QVS_STATE_ENABLED = 0x1, QVS_STATE_QUIET = 0x400;
// The marquee: 30 ms steps of 1 pixel after 2000 ms of the control's life.
constexpr unsigned QVS_SCROLL_INTERVAL_MS = 30;
constexpr int32_t QVS_SCROLL_PAUSE_MS = 2000;

class CQV_StaticListener : public CQV_Listener {
 public:
  ~CQV_StaticListener() override = default;
  virtual void OnStaticPainted(CQV_Sender*, plat::HDC) {}
  // True: the listener drew the text; delivery stops at the first true.
  virtual bool OnStaticDrawText(CQV_Sender*, plat::HDC, const char*, plat::Rect*, unsigned int,
                                int) {
    return false;
  }
  virtual void OnStaticLButtonDown(CQV_Sender*, unsigned, plat::Point) {}
  virtual void OnStaticLButtonUp(CQV_Sender*, unsigned, plat::Point) {}
};

class CQV_StaticListenerAccu : public CQV_ListenerAccu {
 public:
  static constexpr uint32_t kBitPainted = 0x1, kBitDrawText = 0x2, kBitLButtonDown = 0x4,
                            kBitLButtonUp = 0x8;
  void NotifyStaticPainted(CQV_Sender* s, plat::HDC dc) {
    NotifyAll<CQV_StaticListener>(kBitPainted,
                                  [&](CQV_StaticListener* l) { l->OnStaticPainted(s, dc); });
  }
  bool NotifyStaticDrawText(CQV_Sender* s, plat::HDC dc, const char* text, plat::Rect* r,
                            unsigned int format, int reserved) {
    return NotifyFirstTrue<CQV_StaticListener>(kBitDrawText, [&](CQV_StaticListener* l) {
      return l->OnStaticDrawText(s, dc, text, r, format, reserved);
    });
  }
  void NotifyStaticLButtonDown(CQV_Sender* s, unsigned flags, plat::Point p) {
    NotifyAll<CQV_StaticListener>(
        kBitLButtonDown, [&](CQV_StaticListener* l) { l->OnStaticLButtonDown(s, flags, p); });
  }
  void NotifyStaticLButtonUp(CQV_Sender* s, unsigned flags, plat::Point p) {
    NotifyAll<CQV_StaticListener>(
        kBitLButtonUp, [&](CQV_StaticListener* l) { l->OnStaticLButtonUp(s, flags, p); });
  }
};

class CQV_Static : public CQV_SimpleControl,
                   public CQV_StaticListenerAccu,
                   public CQV_BeautyDialogDesignerListener,
                   public CQVAnimatedIconControl,
                   public CQV_StaticGUIBaseListener {
 public:
  CQV_Static();
  ~CQV_Static() override;
  // The static's own listeners (property-changed listeners are reached
  // through CQVPropertyChangedListenerAccu).
  int AddListener(CQV_StaticListener* l, uint32_t mask = 0) {
    return static_cast<CQV_StaticListenerAccu&>(*this).AddListener(l, mask);
  }
  void RemoveListener(CQV_StaticListener* l) {
    static_cast<CQV_StaticListenerAccu&>(*this).RemoveListener(l);
  }

  // Applies a setup record in its fixed order of steps; FALSE without a
  // dialog or record, or when subclassing or creating fails (later steps are
  // then not applied).
  bool Setup(unsigned id, plat::HWND dialog, const tagSQVCFGStatic* record);
  void Init(unsigned id, const char* text, int textHeight, plat::ColorRef textColor, uint32_t flags,
            const CQV_DIB* bitmap, plat::Rect placement, bool complete);

  int SetTextAndRelayout(const std::string& text, bool relayout);
  // which: 0x2 active, 0x1 text, 0x4 disabled colour, applied in that order;
  // the previous colour of the last one applied, -1 when none.
  plat::ColorRef SetColor(plat::ColorRef colour, unsigned which);
  // 2 active, 4 disabled, any other the text colour; -1 without a look.
  plat::ColorRef GetColor(unsigned which) const;
  void SetBackgroundColor(plat::ColorRef colour);
  // which 1 normal, 2 active, 4 disabled, 7 all three; others are ignored.
  void SetStateFont(const plat::LogFont* font, unsigned which);
  // which 1 normal, 2 active; others copy nothing. Returns 0.
  int GetStateFont(plat::LogFont* out, unsigned which) const;
  plat::Size GetContentSize();
  void SizeToContent(bool centre);
  plat::Rect SetTextOffset(plat::Rect offset);
  uint32_t SetDrawTextFlags(uint32_t flags, bool redraw);
  plat::Size SetMinTextExtent(plat::Size extent);
  plat::Size SetMaxTextExtent(plat::Size extent);
  void SetActive(bool active);
  void SetDisabled(bool disabled);
  bool AttachToParentCaption();
  void DetachFromParentCaption();
  bool LoadBackgroundBitmap(const CQV_DIB* source, plat::Rect placement);
  void SetGenericPlacement(plat::Rect offset, uint32_t type);
  void SetGenericOptions(const tagsRIRIDGenericOptions* options);
  bool Draw(plat::HDC dc);
  void Redraw(bool erase);
  using CQV_ControlBase::Redraw;
  void UpdateScrolling();

  CQV_StaticGUIBase* GetLook() const { return look_; }
  CQVControlRC& GetRenderCache() { return rc_; }
  unsigned GetScrollTimerId() const { return scrollTimer_; }
  int32_t GetScrollTextWidth() const { return scrollTextWidth_; }

  // Accessors of the five properties and of the control base, forwarded to
  // the look.
  virtual CQVColor GetDisabledTextColor() const;
  virtual void SetDisabledTextColor(CQVColor c);
  virtual CQVColor GetActiveTextColor() const;
  virtual void SetActiveTextColor(CQVColor c);
  virtual QVLogFontPtr GetActiveFont() const;
  virtual void SetActiveFont(QVLogFontPtr f);
  virtual QVLogFontPtr GetFont() const;
  virtual void SetFont(QVLogFontPtr f);
  virtual QVLogFontPtr GetDisabledFont() const;
  virtual void SetDisabledFont(QVLogFontPtr f);
  CQVColor GetColor2() const override;
  void SetColor2(CQVColor c) override;
  CQVColor GetColor1() const override;
  void SetColor1(CQVColor c) override;
  unsigned char GetAlpha() const override;
  void SetAlpha(unsigned char a) override;
  CQVRect GetRect2() const override;
  void SetRect2(CQVRect r) override;
  uint32_t GetValueD() const override;
  void SetValueD(uint32_t v) override;
  uint32_t GetValueC() const override;
  void SetValueC(uint32_t v) override;
  void SetModified() override;

  // The look's callbacks.
  bool OnStaticDraw(CQV_Sender*, plat::HDC dc) override;
  bool OnStaticDrawIcon(CQV_Sender*, plat::HDC dc, plat::HICON, const CQVRect*) override;
  bool OnStaticDrawText(CQV_Sender*, plat::HDC dc, const char* text, plat::Rect* r,
                        unsigned int format, int reserved) override;
  // Caption mode.
  void OnDialogTextChanged(CQV_Sender*, CQV_BeautyDialog* dialog) override;
  void OnDialogActivated(CQV_Sender*, CQV_BeautyDialog*, unsigned state, plat::WindowHandle*,
                         bool) override;

  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;

  template <class T>
  using StaticProp = conceptual::Property<CQV_Static, T>;
  StaticProp<CQVColor> DisabledTextColor;
  StaticProp<CQVColor> ActiveTextColor;
  StaticProp<QVLogFontPtr> Font;
  StaticProp<QVLogFontPtr> DisabledFont;
  StaticProp<QVLogFontPtr> ActiveFont;

 private:
  CQV_Sender sender() const;
  void setStateBits(uint32_t set, uint32_t clear);
  void marqueeStep();
  void mouseMoveReport(plat::LPARAM lParam);
  void paint();
  void sizeCache();

  unsigned scrollTimer_ = 0;
  int32_t scrollElapsed_ = 0;
  int32_t scrollTextWidth_ = 0;
  uint32_t scrollLastTick_ = 0;
  int32_t textHeight_ = 0;
  CQV_Static* propertyOwner_ = nullptr;
  CQV_StaticGUIBase* look_ = nullptr;
  CQVControlRC rc_;
  plat::HWND parentDialog_ = nullptr;
  CQV_BeautyDialogDesignerListenerAccu* captionSource_ = nullptr;
};
