// The library's fader (slider): a horizontal or vertical track with a thumb
// that the user drags, clicks beside, double-clicks or turns with the
// forwarded wheel, and that the program sets and reads as an integer
// position within a range. The control keeps the value model, handles input
// and tells its parent window (WM_HSCROLL / WM_VSCROLL, 0x9019, 0x901A) and
// its listeners; everything visual belongs to its look, CQV_FaderGUIBase.
//
// Options: QVF_INERT_FADER lets the position follow a drag in steps of a
// tenth of the remaining distance (timer 1639, 30 ms); QVF_TERN_FADER is the
// spring mode (CQV_FaderSpring.cpp): a thumb cap pulled away in a popup
// makes the value run at a speed that grows with the pull (timer 1638,
// 40 ms). The option word is the control base's ValueA, the extended flags
// its ValueB.
//
// Until Init has named a parent no scroll notification of any kind goes
// out. While a drag runs, SetPosEx with ignoreWhileTracking changes nothing.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "RIRIDLibraries/ririd/Source/CQVControlRC.h"
#include "RIRIDLibraries/ririd/Source/CQVLibraryDefaults.h"
#include "RIRIDLibraries/ririd/Source/CQV_FaderGUIBase.h"
#include "RIRIDLibraries/ririd/Source/CQV_PerPixelAlphaWindow.h"
#include "RIRIDLibraries/ririd/Source/CQV_SimpleControl.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGFader.h"

// Fader style (option word). QVF_HORIZONTAL is in tagSQVCFGFader.h.
constexpr uint32_t QVF_BACKBITMAPSIZE = 0x4, QVF_SIZEFROMBITMAP = 0x4, QVF_GADGETFADER = 0x8,
                   QVF_DISABLE_USERINPUT = 0x10, QVF_SYNCHRONDRAWING = 0x20, QVF_WINDOWSBKG = 0x40,
                   QVF_SMALLCONTROL = 0x80, QVF_HILITE_ZERO = 0x100, QVF_ALWAYS_VSCROLL = 0x200,
                   QVF_SHIFTACCURACY = 0x800, QVF_SMART_CONTROL = 0x1000,
                   QVF_INPUT_NOTIFICATION = 0x2000, QVF_DISABLE_MESSAGES = 0x4000,
                   QVF_GENERIC_GRAPHICS = 0x8000, QVF_SEND_MESSAGES = 0x10000,
                   QVF_TERN_FADER = 0x20000, QVF_ACCEPT_TBMESSAGES = 0x40000,
                   QVF_ENABLE_RESIZE = 0x80000, QVF_TRANSPARENT_THUMB = 0x100000,
                   QVF_INERT_FADER = 0x200000, QVF_GENERIC_DRAWING = 0x400000,
                   QVF_NO_DEFAULT_VALUE_VIA_DBL_CLICK = 0x800000, QVF_POSITIONINDICATOR = 0x1000000;
constexpr uint32_t QVF_DEFAULT_FLAGS = 1, QVF_CORDEFAULT_FLAGS = 0x24, QVF_MEDEDEFAULT_FLAGS = 0x24,
                   QVF_XFLG_NONE = 0, QVF_DEFAULT_XFLAGS = 0;
// Extended flags of the combined fader.
constexpr uint32_t QVCF_XFLG_NOUPDATE = 0x10000, QVCF_XFLG_UPDATEMESSAGE = 0x20000;

// State word bits the fader uses.
constexpr uint32_t QVF_STATE_ENABLED = 0x1, QVF_STATE_CLEARED_BY_STYLES = 0x100,
                   QVF_STATE_HILITE_THUMB = 0x1000, QVF_STATE_THUMB_SHOWN = 0x2000;

// Property-changed ids the fader raises.
constexpr int32_t QVFPROP_POSITION = 18, QVFPROP_DEFAULT = 19, QVFPROP_MINIMUM = 20,
                  QVFPROP_MAXIMUM = 21;

// Messages to the parent and received.
// WM_QVCONTROL_HOVER (0x901A) is in CQVLibraryDefaults.h.
constexpr plat::UINT WM_QVFADER_BUTTON = 0x9019;
// WM_QVFORWARDED_WHEEL (0x4E0) is in CQVLibraryDefaults.h.
// Trackbar messages answered with QVF_ACCEPT_TBMESSAGES.
constexpr plat::UINT TBM_GETPOS = 0x400, TBM_GETRANGEMIN = 0x401, TBM_GETRANGEMAX = 0x402,
                     TBM_SETPOS = 0x405, TBM_SETRANGE = 0x406, TBM_SETPAGESIZE = 0x415,
                     TBM_GETPAGESIZE = 0x416;
// Scroll codes of the reports.
constexpr int QVF_SB_THUMBPOSITION = 4, QVF_SB_THUMBTRACK = 5, QVF_SB_TOP = 6, QVF_SB_BOTTOM = 7;
// The fader's window timers.
constexpr plat::UINT_PTR QVF_TIMER_SPRING = 1638, QVF_TIMER_INERT = 1639;

class CQV_FaderListener : public CQV_Listener {
 public:
  virtual void OnFaderPosition(CQV_Sender*, int /*position*/, bool /*horizontal*/) {}
  virtual void OnFaderReserved(CQV_Sender*, int, int) {}
  virtual void OnFaderKeyDown(CQV_Sender*, plat::UINT, plat::UINT, plat::UINT) {}
  virtual void OnFaderKeyUp(CQV_Sender*, plat::UINT, plat::UINT, plat::UINT) {}
  virtual void OnFaderMouseButton(CQV_Sender*, int /*action*/, int /*controlId*/) {}
  // TRUE when the listener drew the spring into area.
  virtual bool OnFaderDrawSpring(CQV_Sender*, plat::HDC, const plat::Rect* /*area*/) {
    return false;
  }
  // FALSE cancels the page step.
  virtual bool OnFaderPageStepQuery(CQV_Sender*, int /*step*/) { return true; }
  virtual void OnFaderPageStep(CQV_Sender*, int /*step*/) {}
};

class CQV_FaderListenerAccu : public CQV_ListenerAccu {
 public:
  CQV_FaderListenerAccu() { UseBusyMark(true); }
  static constexpr uint32_t kPosition = 0x01, kReserved = 0x02, kKeyDown = 0x04, kKeyUp = 0x08,
                            kMouseButton = 0x10, kDrawSpring = 0x20, kPageStepQuery = 0x40,
                            kPageStep = 0x80;

 protected:
  void NotifyFaderPosition(CQV_Sender* s, int pos, bool horizontal);
  void NotifyFaderKeyDown(CQV_Sender* s, plat::UINT key, plat::UINT repeat, plat::UINT flags);
  void NotifyFaderKeyUp(CQV_Sender* s, plat::UINT key, plat::UINT repeat, plat::UINT flags);
  void NotifyFaderMouseButton(CQV_Sender* s, int action, int id);
  bool NotifyFaderDrawSpring(CQV_Sender* s, plat::HDC dc, const plat::Rect* area);
  bool NotifyFaderPageStepQuery(CQV_Sender* s, int step);
  void NotifyFaderPageStep(CQV_Sender* s, int step);
};

// The spring mode's state, shared through the fader's pointer and made on
// the first report in spring mode. The counter is the window layer's
// message clock in milliseconds.
struct ternFaderState {
  bool active = false;
  int thumbX = 0, thumbY = 0;
  int grabX = 0, grabY = 0;
  plat::Rect capWidths{5, 0, 5, 0};  // left cap width, 0, right cap width, 0
  int clientWidth = 0;
  int stretch = 0;
  double value = 0.0;
  double spanWidth = 0.0;
  double speed = 0.0;  // value units per second
  double unitsPerPixel = 0.0;
  std::int64_t previousCounter = 0;
  double secondsPerTick = 0.001;
  std::unique_ptr<CQV_PerPixelAlphaWindow> popup;
  CQV_DIB leftCap, rightCap, middle;
  bool side = false;  // true while the cap is pulled to the left
};

class CQV_Fader : public CQV_SimpleControl,
                  public CQV_FaderListenerAccu,
                  public IQV_PerPixelAlphaWindowListener,
                  public CQV_FaderGUIBaseListener {
 public:
  CQV_Fader();
  ~CQV_Fader() override;

  using CQV_SimpleControl::GetPosition;
  using CQV_SimpleControl::SetPosition;

  // Listeners of the fader's own notifications (mask 0: all).
  int AddFaderListener(CQV_FaderListener* l, uint32_t mask = 0) {
    return CQV_FaderListenerAccu::AddListener(l, mask);
  }
  void RemoveFaderListener(CQV_FaderListener* l) { CQV_FaderListenerAccu::RemoveListener(l); }

  // Set-up.
  bool Setup(plat::HWND parent, plat::UINT id, const tagSQVCFGFader* cfg);
  void Init(plat::UINT id, int max, int def, int pos, plat::HWND owner, uint32_t style,
            uint32_t xflags, bool redraw);
  bool InitWithImages(plat::UINT id, int max, int def, int pos, plat::HWND owner,
                      const CQV_DIB* background, const CQV_DIB* thumbStrip, uint32_t style, int x,
                      int y, int right, int bottom, int frameWidth, int frameHeight,
                      uint32_t xflags, bool redraw);
  void SetStyles(uint32_t style, uint32_t xflags);
  uint32_t GetStyle() const { return ValueA.Get(); }
  uint32_t GetExtendedFlags() const { return ValueB.Get(); }
  bool SetImage(int index, const CQV_DIB* source, const plat::Rect* part);
  void SetGenericMargins(const plat::Rect* margins, short type);
  void SetGenericOptions(const tagsRIRIDGenericOptions* options, int which);
  void SetThumbMargins(const plat::Rect* margins);
  void SetThumbProportion(float percent);
  float GetThumbProportion() const;
  void SetThumbStyle(bool enabled, int penStyle, int penWidth, plat::ColorRef color);
  bool GetThumbStyle(int* penStyle, int* penWidth, plat::ColorRef* color) const;
  bool HideThumb(bool hide);
  void EnableInput(bool enable, bool redraw);
  void SetModified() override;

  // Value.
  void SetRange(int min, int max, int def);
  void SetRangeEx(int min, int max, int def, int saved);
  int SetPosEx(int pos, bool ignoreWhileTracking, bool notify);
  int SetPosition(int pos, bool notify, bool force);
  void StepBy(int delta);
  int GetValue() const override { return position_; }
  void SetValue(int v) override;
  int SetPageSize(int size);
  int GetPageSize() const { return pageSize_; }
  int GetSavedValue() const { return saved_; }
  void Refresh(bool erase);
  void NotifyScroll(int code);
  void PageStep(int x, int y);
  int TrackMouse(plat::WPARAM flags, int x, int y);
  bool IsTracking() const { return tracking_ != 0; }
  int GetInertTarget() const { return inertTarget_; }

  virtual int GetPos() const { return position_; }
  virtual void SetPos(int pos);
  virtual int GetDefault() const { return default_; }
  virtual void SetDefault(int v);
  virtual int GetMin() const { return minimum_; }
  virtual void SetMin(int v);
  virtual int GetMax() const { return maximum_; }
  virtual void SetMax(int v);
  virtual SmartPointer<ternFaderState> GetSpringState() const { return spring_; }

  // Spring mode.
  bool PrepareSpring();
  void TrackSpring(int x, int y);
  bool DrawSpring(plat::HDC dc, int x0, int x1, int height, int segments);
  void OnSpringWindowPaint(plat::HDC dc, const plat::Rect* r, bool* rebuildAlpha);
  void OnSpringWindowLayer(plat::HDC dc, const plat::Rect* r);
  void OnDraw(plat::HDC dc, const plat::Rect* r, bool* rebuildAlpha) override {
    OnSpringWindowPaint(dc, r, rebuildAlpha);
  }
  void OnDrawn(plat::HDC dc, const plat::Rect* r) override { OnSpringWindowLayer(dc, r); }

  CQV_FaderGUIBase* GetLook() const { return look_.get(); }
  CQVControlRC& GetRenderContext() { return rc_; }
  void PaintTo(plat::HDC dc);

  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;

  conceptual::Property<CQV_Fader, int> PositionProperty, DefaultProperty, MinimumProperty,
      MaximumProperty;
  conceptual::Property<CQV_Fader, SmartPointer<ternFaderState>, conceptual::kReadOnly>
      SpringStateProperty;

 private:
  bool horizontal() const { return (GetStyle() & QVF_HORIZONTAL) != 0; }
  bool anywhereDrags() const { return (GetStyle() & (QVF_SMALLCONTROL | QVF_SMART_CONTROL)) != 0; }
  bool springMode() const { return (GetStyle() & QVF_TERN_FADER) != 0; }
  void raise(int32_t id);
  void inertStep();
  void springTimerStep();
  void placeSpringPopup(int cursorX, bool show);
  void computeSpringSpeed();
  bool isOnThumb(int x, int y);
  void layout();
  void onButtonDown(plat::WPARAM flags, int x, int y);
  void onButtonUp(plat::WPARAM flags, int x, int y);
  void onDoubleClick(int x, int y);
  void onMouseMove(plat::WPARAM flags, int x, int y);
  bool onKey(plat::UINT msg, plat::WPARAM key, plat::LPARAM lParam);
  int controlId() const { return static_cast<int>(Id.Get()); }

  CQV_Fader* owner_ = nullptr;
  uint32_t tracking_ = 0;
  std::unique_ptr<CQV_FaderGUIBase> look_;
  CQVControlRC rc_;
  int inertTarget_ = 0;
  SmartPointer<ternFaderState> spring_;
  int lastX_ = 0, lastY_ = 0;
  double dragAccumulator_ = 0.0;
  int position_ = 0;
  int maximum_ = 100, minimum_ = 0;
  int default_ = 0;
  int saved_ = 0;
  int pageSize_ = 10;
  plat::HWND owner_window_ = nullptr;
};
