// The universal button: the one skinned button of the library. Push,
// status (toggle), radio, colour-chip, auto-repeat, picture and caption
// buttons are all this class with different option words. The button keeps
// the state word, decides which of its look's four drawings applies, and
// turns mouse and keyboard input into state changes, listener notifications
// and WM_COMMAND messages to its parent (CQV_UniButtonInput.cpp).
//
// The window is a "Button" record: a dialog item the button adopts, or one
// Setup creates. It paints from its render cache; when its parent is a
// drawing handler that composes controls, the parent takes the button's
// drawer when the button is marked created and the button's mouse input is
// routed through the parent's drawing manager.
//
// Control data words: option word = ValueA (QVB_*), extended flags =
// ValueB (QVB_XFLG_*), window style = ValueC.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CGUIAnimation.h"
#include "RIRIDLibraries/ririd/Source/CQVAnimatedIcon.h"
#include "RIRIDLibraries/ririd/Source/CQVMemoryRCDrawer.h"
#include "RIRIDLibraries/ririd/Source/CQV_SimpleControl.h"
#include "RIRIDLibraries/ririd/Source/CQV_UniButtonGUIBase.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGUniButton.h"

class CQV_UniButtonListener : public CQV_Listener {
 public:
  ~CQV_UniButtonListener() override = default;
  virtual bool OnButtonKey(CQV_Sender*, const plat::MSG*) { return false; }
  virtual void OnButtonMouseMove(CQV_Sender*, const plat::Point*) {}
  virtual void OnButtonHoverStart(CQV_Sender*, const plat::Point*, unsigned) {}
  virtual void OnButtonHoverEnd(CQV_Sender*) {}
  virtual void OnButtonPressed(CQV_Sender*, unsigned, const plat::Point*) {}
  virtual bool OnButtonPressQuery(CQV_Sender*, unsigned, const plat::Point*) { return true; }
  virtual void OnButtonReleased(CQV_Sender*, unsigned, const plat::Point*) {}
  virtual void OnButtonClicked(CQV_Sender*, unsigned, const plat::Point*) {}
  virtual void OnButtonDoubleClick(CQV_Sender*, unsigned, const plat::Point*) {}
  virtual void OnButtonRightDown(CQV_Sender*, unsigned, const plat::Point*) {}
  virtual void OnButtonRightUp(CQV_Sender*, unsigned, const plat::Point*) {}
  virtual void OnButtonDraw(CQV_Sender*, plat::HDC, const plat::Rect*) {}
  virtual void OnButtonSetFocus(CQV_Sender*, plat::HWND) {}
  virtual void OnButtonKillFocus(CQV_Sender*, plat::HWND) {}
  virtual bool OnButtonMove(CQV_Sender*, int, int) { return false; }
};

// The button's listeners. One guard byte is shared by all fifteen
// forwarders: a notification raised while another of the same button is
// being delivered is dropped and answers its default.
class CQV_UniButtonListenerAccu : public CQV_ListenerAccu {
 public:
  static constexpr uint32_t kBitKey = 0x1, kBitPressed = 0x2, kBitReleased = 0x4,
                            kBitDoubleClick = 0x8, kBitMove = 0x10, kBitRightDown = 0x20,
                            kBitClicked = 0x40, kBitDraw = 0x80, kBitMouseMove = 0x100,
                            kBitPressQuery = 0x200, kBitRightUp = 0x400, kBitHoverEnd = 0x800,
                            kBitSetFocus = 0x1000, kBitKillFocus = 0x2000, kBitHoverStart = 0x4000;

  virtual bool OnButtonKey(CQV_Sender* s, const plat::MSG* m);
  virtual void OnButtonPressed(CQV_Sender* s, unsigned k, const plat::Point* p);
  virtual void OnButtonReleased(CQV_Sender* s, unsigned k, const plat::Point* p);
  virtual void OnButtonDoubleClick(CQV_Sender* s, unsigned k, const plat::Point* p);
  virtual bool OnButtonMove(CQV_Sender* s, int x, int y);
  virtual void OnButtonRightDown(CQV_Sender* s, unsigned k, const plat::Point* p);
  virtual void OnButtonRightUp(CQV_Sender* s, unsigned k, const plat::Point* p);
  virtual void OnButtonClicked(CQV_Sender* s, unsigned k, const plat::Point* p);
  virtual void OnButtonDraw(CQV_Sender* s, plat::HDC dc, const plat::Rect* r);
  virtual void OnButtonMouseMove(CQV_Sender* s, const plat::Point* p);
  virtual void OnButtonHoverStart(CQV_Sender* s, const plat::Point* p, unsigned k);
  virtual void OnButtonHoverEnd(CQV_Sender* s);
  virtual bool OnButtonPressQuery(CQV_Sender* s, unsigned k, const plat::Point* p);
  virtual void OnButtonSetFocus(CQV_Sender* s, plat::HWND w);
  virtual void OnButtonKillFocus(CQV_Sender* s, plat::HWND w);

 private:
  template <class F>
  void each(uint32_t bit, F&& f);
  bool guard_ = false;
};

// The five library switches of the button (hover animations, animation
// stepping, masked hit testing and animation refresh keep their values; the
// hover message is SetControlHoverNotify of the library defaults).
bool QVUniButtonDrawingEnabled();
bool QVUniButtonHoverAnimations();
bool QVUniButtonAnimationStepping();
bool QVUniButtonMaskedHitTesting();
bool QVUniButtonAnimationRefreshOnResize();
// Tests: switch the button's drawing off and on.
void SetUniButtonDrawingEnabledForTesting(bool on);
// Tests: switch the hover animations on (off in the program).
void SetUniButtonHoverAnimationsForTesting(bool on);

// Timers of the hover animation: the delay before it starts, the check that
// the pointer has left, and the frame timers (2 for command id 1, else 1).
constexpr unsigned QVB_TIMER_ANIMATION_DELAY = 16, QVB_TIMER_ANIMATION_LEAVE = 32;
constexpr unsigned QVB_ANIMATION_FRAME_MS = 25, QVB_ANIMATION_CHECK_MS = 40;

class CQV_UniButton : public CQV_SimpleControl,
                      public CQV_UniButtonListenerAccu,
                      public CQVAnimatedIconControl,
                      public CQV_UniButtonGUIBaseListener,
                      public CQVMemoryRCDrawer {
 public:
  CQV_UniButton();
  ~CQV_UniButton() override;

  // Set-up from a description record, steps in their fixed order.
  bool Setup(plat::HWND parent, unsigned id, const tagSQVCFGUniButton* record);
  void Init(unsigned id, const CQV_DIB* standard, const CQV_DIB* pressed, const char* text,
            uint32_t flags, const CQV_DIB* second, const CQV_DIB* third, const CQV_DIB* disabled,
            plat::Rect source, const CQV_DIB* mask, const plat::Point* maskPoint,
            uint32_t extendedFlags, bool markCreated);

  // State.
  int SetCheck(bool checked, bool redraw);
  int GetCheck() const { return (GetState() & QVB_STATE_CHECKED) != 0 ? 1 : 0; }
  uint32_t GetFlags(bool extended) const { return extended ? GetValueB() : GetValueA(); }
  unsigned GetCommandId() const { return commandId_; }
  unsigned SetHoverMessageId(unsigned id);
  void SetKeyMask(uint32_t mask) { keyMask_ = mask; }
  uint32_t GetKeyMask() const { return keyMask_; }
  void SetDIBIndex(uint8_t index);
  void Click();
  // The chosen colour, or -1 when the dialog was cancelled.
  plat::ColorRef PickColor();

  // Text and look settings; each does nothing without a look.
  int SetText(const char* text);
  using CQV_SimpleControl::SetText;
  bool SetTextColor(plat::ColorRef colour, unsigned kind, bool redraw);
  plat::ColorRef GetTextColor(unsigned kind) const;
  plat::ColorRef SetAllTextColors(plat::ColorRef colour);
  void SetTextColors(plat::ColorRef normal, plat::ColorRef pressed, plat::ColorRef mouseOver);
  void SetTextColors(plat::ColorRef normal, plat::ColorRef pressed, plat::ColorRef mouseOver,
                     plat::ColorRef hilite, plat::ColorRef disabled, int ignored);
  void SetTextOffset(int left, int top, int right, int bottom);
  void SetTextOffset(const plat::Rect* offset, int format);
  unsigned SetTextFormat(unsigned format);
  unsigned GetTextFormat() const;
  CQVSize<int> SetMinTextExtent(int cx, int cy);
  CQVSize<int> SetMaxTextExtent(int cx, int cy);
  bool SetFont(const plat::LogFont* font, unsigned kinds, bool redraw);
  bool SetPicture(int kind, const CQV_DIB* picture, const plat::Rect* source);
  bool SetMouseOverPicture(const CQV_DIB* picture, plat::Rect source);
  CQV_DIB* GetPicture(int index, int = 0) const;
  bool SetDisabledPictures(int16_t disabled, int16_t disabledChecked);
  bool SetAnimationPictures(int16_t from, int16_t to);
  void SetGenericRect(int left, int top, int right, int bottom, int type);
  void SetGenericOptions(const tagsRIRIDGenericOptions* options);
  void SetBorderStyle(int16_t style, int l, int t, int r, int b, int16_t width, int cornerWidth,
                      int cornerHeight, int penStyle, int colour);
  void SetBorderStyle(const tagsQVBBorderStyle* style);
  void SetMarker(plat::ColorRef colour, int left, int top, int right, int bottom, int type);
  // The hover animation (CQV_UniButtonAnimation.cpp): its kind (1..11,
  // CGUIAnimation.h), period (below 10: 500), two parameters and whether
  // hover start and end drive it. Starting and stepping run only while the
  // hover-animation switch is on, which the program leaves off.
  void SetAnimation(int kind, int period, int p1, int p2, bool onHover);
  // Makes the animation object of the kind with buffers of the standard
  // picture's size; needs the look, its standard picture and
  // QVB_ANIMATION_CTRL.
  bool CreateAnimation();
  // Animates from the look's current picture towards its pressed one (or
  // the given pictures); start false stops it.
  void StartAnimation(bool start, QVDIBPtr from = QVDIBPtr(), QVDIBPtr to = QVDIBPtr());
  // Ends the frames and gives the animated picture its own pixels back.
  void StopAnimation(bool reset, bool stopHover);
  CGUIAnimation* GetAnimation() const { return animation_.get(); }
  bool IsAnimationRunning() const { return animationRunning_; }
  bool GetAnimationOnHover() const { return animationOnHover_; }
  unsigned GetAnimationFrameTimer() const { return commandId_ == 1 ? 2u : 1u; }
  CQVSize<int> GetIdealSize();
  void AutoSize(bool flag);

  // Redrawing and painting.
  using CQV_ControlBase::Redraw;
  bool Redraw(bool erase);
  bool RedrawRect(const plat::Rect* rect, bool erase);
  void DrawButton(plat::HDC reference, const plat::Rect& client);

  CQV_UniButtonGUIBase* GetLook() const { return look_; }
  int GetRepeatInterval() const { return repeatInterval_; }
  int GetAnimationKind() const { return animationKind_; }
  int GetAnimationPeriod() const { return animationPeriod_; }
  int16_t GetAnimationFrom() const { return animationFrom_; }
  int16_t GetAnimationTo() const { return animationTo_; }

  // Input cores (CQV_UniButtonInput.cpp), each with (key flags, x, y).
  void DoMouseMove(unsigned keys, int x, int y);
  void DoLButtonDown(unsigned keys, int x, int y);
  void DoLButtonUp(unsigned keys, int x, int y);
  void DoLButtonDblClk(unsigned keys, int x, int y);
  void DoRButtonDown(unsigned keys, int x, int y);
  void DoRButtonUp(unsigned keys, int x, int y);
  void EndHover();
  void OnCaptureLost();
  void UpdateRadioGroup();
  bool HandleKey(unsigned virtualKey);
  void SetRepeatTimer(int interval);
  void StopRepeat();
  bool IsCursorInside();

  // Window.
  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;
  bool preTranslateMessage(plat::MSG* msg) override;
  // The adopted item's check state becomes the button's (no redraw).
  void PreSubclassWindow();

  // CQV_ControlBase.
  void NotifyPropertyChanged(CQV_Sender* sender, int32_t propertyId) override;
  void SetModified() override;  // MarkCreated
  bool GetFlag() const override;
  unsigned char GetAlpha() const override;
  void SetAlpha(unsigned char alpha) override;
  uint32_t GetValueD() const override;
  void SetValueD(uint32_t format) override;

  // CQV_UniButtonGUIBaseListener.
  void OnButtonDrawBackground(CQV_Sender* sender, plat::HDC dc) override;
  void OnButtonDrawIcon(CQV_Sender* sender, plat::HDC dc, plat::HICON icon,
                        const CQVRect* rect) override;
  // CQVAnimatedIconControl: a new frame redraws the button.
  bool InvalidateIcon() override;

  // CQVMemoryRCDrawer.
  void Render(int mode) override;
  void OnMouseEvent(QVRCMouseEvent* event, bool routed) override;

 private:
  CQV_Sender sender() const;
  plat::HWND parent() const;
  plat::Rect client() const;
  bool inside(int x, int y) const;
  void setStateBits(uint32_t set, uint32_t clear);
  // Sends, or posts with QVB_POSTMESSAGE_CTRL.
  void sendOrPost(plat::UINT msg, plat::WPARAM w, plat::LPARAM l);
  void command(unsigned code, bool post);
  bool routeMouse(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam);
  void paint();
  bool drawerManagedByParent();
  plat::Rect rectInParent() const;
  // The animation's timers and its hooks in hover, presses and checks.
  void OnAnimationTimer(unsigned id);
  void AnimationOnMouseMove();
  void AnimationOnHoverStart();
  void AnimationOnHoverEnd();
  void StopRunningAnimation();
  QVDIBPtr lookPicture(int index) const;

  unsigned hoverTimer_ = 0;
  unsigned repeatTimer_ = 0;
  int repeatInterval_ = 160;
  int animationKind_ = 0;
  int animationPeriod_ = 500;
  int animationParams_[2] = {0, 0};
  plat::Point lastMouse_{};
  CQV_UniButtonGUIBase* look_ = nullptr;
  unsigned commandId_ = 0;
  unsigned hoverMessageId_ = 0;
  uint32_t keyMask_ = QVB_HANDLE_DEFAULT;
  bool textFormatSet_ = false;
  int16_t animationFrom_ = -1, animationTo_ = -1;
  bool animationOnHover_ = false;
  bool animationRunning_ = false;
  bool animationCreated_ = false;
  int animationObjectKind_ = 0;  // the kind animation_ was made for
  std::unique_ptr<CGUIAnimation> animation_;
  std::vector<uint8_t> animationEffect_, animationSaved_;
  QVDIBPtr animatedPicture_;
  uint32_t drawerEventGuard_ = 0;
  plat::UINT queryDropMessage_ = 0, doDropMessage_ = 0;
};
