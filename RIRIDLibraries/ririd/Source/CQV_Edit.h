// The library's edit field: a behaviour over the window layer's "Edit" class
// with a numeric value model (a double with step, limits and a printf
// format, edited by keys, the wheel and vertical mouse drags), listener
// notifications and a skinned look (own colours, a frame image in the
// non-client area with a cached pattern brush for the client background, a
// corner frame while active, a level bar, and a look that imitates a static
// until the pointer is over the edit).
//
// Value model, keys, mouse, focus and notifications are in CQV_Edit.cpp;
// colours, frame, non-client area and the template record in
// CQV_EditLook.cpp, with the library scroll bars that stand in for the edit
// control's own (QVE_XFLG_USEQVSCROLLBARH / V): skinned bars beside the
// edit, owned by it, fed from the edit's own scroll information.
//
// A limit equal to the float 100000.0 means no limit on that side. Change
// notifications can be deferred by the update timer 61291 (50 ms after the
// last change). While a notification is delivered the listener list is busy
// and any other notification of the same edit is dropped.
//
// Formats come from code and from skin templates: only a format with one
// double conversion is used; any other keeps the previous format.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "RIRIDLibraries/ririd/Source/CQV_ControlBase.h"
#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"
#include "RIRIDLibraries/ririd/Source/CQVGenericBlt.h"
#include "RIRIDLibraries/ririd/Source/QVValueTable.h"
#include "RIRIDLibraries/ririd/Source/tagsQVEditTemplate.h"
#include "platform/ui/wnd/Window.h"

class CQV_ScrollBar;
struct tagSQVCFGScrollBar;

// Edit flags (QVE_*).
constexpr uint32_t QVE_FLG_NONE = 0, QVE_DONT_SHOW_UNIT_BITMAP = 0x1, QVE_RADIX_MS = 0x2,
                   QVE_RADIX_HZ = 0x4, QVE_FLG_TEMPEDIT = 0x8, QVE_NOTIFY_ENTER = 0x20,
                   QVE_USE_TIMER_FOR_UPDATES = 0x40, QVE_SEND_KILLFOCUS_ON_CHANGE = 0x80,
                   QVE_LIKE_STATIC = 0x100, QVE_DONT_HANDLE_SHIFT = 0x200, QVE_FLOAT_EDIT = 0x400,
                   QVE_BORDER_OWNERDRAWN = 0x800, QVE_LEVELDISPLAY = 0x2000,
                   QVE_STANDARD_EDIT = 0x4000, QVE_DISABLE_MESSAGES = 0x8000,
                   QVE_ENTER_PRESSED = 0x10000, QVE_BITMAPSIZE = 0x80000,
                   QVE_ERASE_BKGND = 0x100000, QVE_LOSE_FOCUS_ON_ENTER = 0x200000,
                   QVE_DONT_HANDLE_UP_DOWN = 0x400000, QVE_NO_NOTIFY_UP_DOWN = 0x800000,
                   QVE_HIGH_PRECISION = 0x1000000, QVE_NOTIFY_LBUTTONUP = 0x2000000,
                   QVE_CORBASIS_FLAGS = 0x400, QVE_CORDEFAULT_FLAGS = 0x4C0,
                   QVE_SPINNETBASIS_FLAGS = 0x8;
// The flag bit the edit sets when it handles Escape (no name).
constexpr uint32_t QVE_ESCAPE_PRESSED = 0x20000;
// Extended flags (QVE_XFLG_*).
constexpr uint32_t QVE_XFLG_COMBINEFLAGS = 0x1, QVE_XFLG_NOBORDERRESIZE = 0x4,
                   QVE_XFLG_FORMATSETTEXT = 0x8, QVE_XFLG_USEQVSCROLLBARH = 0x10,
                   QVE_XFLG_USEQVSCROLLBARV = 0x20, QVE_XFLG_USEQVSCROLLBARS = 0x30,
                   QVE_XFLG_FIXSMEAREDCHARS = 0x40, QVE_XFLG_SELECTALLONFOCUS = 0x80,
                   QVE_XFLG_NOCAPTURE = 0x80000000u;
// Run-time state (QVE_RUNTIME_*).
constexpr uint32_t QVE_RUNTIME_MOUSE_ON_EDIT = 1, QVE_RUNTIME_MOUSE_SELECT = 2,
                   QVE_RUNTIME_MOUSE_CONTROL = 4, QVE_RUNTIME_FOCUSED = 8,
                   QVE_RUNTIME_HAS_EDITFRAME = 16, QVE_RUNTIME_HAS_ACTIVEFRAME = 32;
// Last actions (GetLastAction).
constexpr uint32_t QVE_ACTION_ENTER = 0x10000, QVE_ACTION_ESCAPE = 0x20000,
                   QVE_ACTION_KEY = 0x40000, QVE_ACTION_DRAG = 0x80000,
                   QVE_ACTION_STEPKEY = 0x100000, QVE_ACTION_WHEEL = 0x200000,
                   QVE_ACTION_UP = 0x500000, QVE_ACTION_DOWN = 0x900000,
                   QVE_ACTION_LBUTTONUP = 0x1000000;
// The deferred change notification.
constexpr unsigned QVE_UPDATE_TIMER_ID = 61291, QVE_UPDATE_TIMER_MS = 50;
// The format buffer of the edit (and of its template record).
constexpr size_t kQVEditFormatSize = 512;

class CQV_EditListener : public CQV_Listener {
 public:
  ~CQV_EditListener() override = default;
  // OnEditChange
  virtual void OnEditChanged(CQV_Sender*) {}
  // OnEditValue
  virtual void OnEditTextSet(CQV_Sender*) {}
  virtual void OnEditSetFocus(CQV_Sender*) {}
  virtual void OnEditEnable(CQV_Sender*, bool) {}
  virtual void OnEditDestroy(CQV_Sender*) {}
  virtual void OnEditKillFocus(CQV_Sender*) {}
};

// One busy mark for all six notifications: while one is delivered any other
// of the same edit is dropped.
class CQV_EditListenerAccu : public CQV_ListenerAccu {
 public:
  static constexpr uint32_t kBitChanged = 0x1, kBitTextSet = 0x2, kBitSetFocus = 0x4,
                            kBitEnable = 0x8, kBitDestroy = 0x10, kBitKillFocus = 0x20;
  CQV_EditListenerAccu() { UseBusyMark(true); }
  void NotifyEditChanged(CQV_Sender* s) {
    NotifyAll<CQV_EditListener>(kBitChanged, [&](CQV_EditListener* l) { l->OnEditChanged(s); });
  }
  void NotifyEditTextSet(CQV_Sender* s) {
    NotifyAll<CQV_EditListener>(kBitTextSet, [&](CQV_EditListener* l) { l->OnEditTextSet(s); });
  }
  void NotifyEditSetFocus(CQV_Sender* s) {
    NotifyAll<CQV_EditListener>(kBitSetFocus, [&](CQV_EditListener* l) { l->OnEditSetFocus(s); });
  }
  void NotifyEditEnable(CQV_Sender* s, bool on) {
    NotifyAll<CQV_EditListener>(kBitEnable, [&](CQV_EditListener* l) { l->OnEditEnable(s, on); });
  }
  void NotifyEditDestroy(CQV_Sender* s) {
    NotifyAll<CQV_EditListener>(kBitDestroy, [&](CQV_EditListener* l) { l->OnEditDestroy(s); });
  }
  void NotifyEditKillFocus(CQV_Sender* s) {
    NotifyAll<CQV_EditListener>(kBitKillFocus, [&](CQV_EditListener* l) { l->OnEditKillFocus(s); });
  }
};

class CQV_Edit : public plat::WindowBehavior, public CQV_EditListenerAccu, public CQV_ControlBase {
 public:
  CQV_Edit(plat::HWND owner, uint32_t flags, uint32_t xflags);
  ~CQV_Edit() override;
  // The edit's own listeners (property-changed listeners are reached
  // through CQVPropertyChangedListenerAccu).
  int AddListener(CQV_EditListener* l, uint32_t mask = 0) {
    return static_cast<CQV_EditListenerAccu&>(*this).AddListener(l, mask);
  }
  void RemoveListener(CQV_EditListener* l) {
    static_cast<CQV_EditListenerAccu&>(*this).RemoveListener(l);
  }

  plat::HWND GetControlWindow() const override { return hwnd(); }
  // Makes an "Edit" window with the edit attached, or adopts a dialog item.
  bool Create(plat::DWORD style, const plat::Rect& rect, plat::HWND parent, int id);
  bool SubclassDlgItem(int id, plat::HWND parent);

  // --- value model (CQV_Edit.cpp) ---
  void SetFlags(uint32_t flags, uint32_t xflags);
  uint32_t GetFlags() const { return flags_; }
  uint32_t GetExtendedFlags() const { return xflags_; }
  void SetNumericRange(float step, float max, float min, uint32_t flags, plat::HFONT font,
                       uint32_t xflags);
  void SetStep(float step) { step_ = step; }
  void SetMax(float max) { max_ = max; }
  void SetMin(float min) { min_ = min; }
  float GetStep() const { return step_; }
  float GetMax() const { return max_; }
  float GetMin() const { return min_; }
  int GetCoarseFactor() const { return coarse_; }
  int GetFineDivisor() const { return fine_; }
  double GetCoarseStep() const;
  double GetFineStep() const;
  double GetEffectiveStep() const;
  uint32_t SetKeyMask(uint32_t mask);
  // A format with one double conversion, cut to 511 characters; false (and
  // the old format kept) for any other.
  bool SetFormat(const char* format);
  const std::string& GetFormat() const { return format_; }
  CQVValueTable* SetValueTable(CQVValueTable* table);
  // SetCursors
  void SetDragCursors(short plain, short ctrl, short shift);
  void SetValue(double value, const char* text, bool notify);
  double GetValue();
  double GetCurrentValue() const { return value_; }
  double ClampValue(double x) const;
  void SetText(const char* text);
  void GetText(std::string& out) const;
  int GetText(char* buffer, int size) const;
  void ValidateText();
  uint32_t GetLastAction() const { return lastAction_; }
  uint32_t GetRuntimeState() const { return runtime_; }
  bool IsActive() const { return active_ != 0; }
  void NotifyChange();
  void NotifyValueChanged();
  void NotifyTextSet();
  // The value formatted with the format.
  std::string FormatValue(double value) const;
  std::string StepUpText(const std::string& text, int mode);
  std::string StepDownText(const std::string& text, int mode);
  std::string DragValueText(const std::string& startText, int y);

  // --- look (CQV_EditLook.cpp) ---
  bool ApplyTemplate(plat::HWND parent, unsigned id, const tagsQVEditTemplate* record);
  void SetColors(plat::ColorRef background, plat::ColorRef text, plat::ColorRef staticBackground,
                 plat::ColorRef staticText);
  void SetFontIndirect(const plat::LogFont* font);
  bool SetDefaultGuiFont();
  bool SetFrameImage(int apply, const CQV_DIB* image, const plat::Rect* part,
                     const tagsRIRIDGenericOptions* settings);
  plat::Rect SetNonClientEdge(const plat::Rect& edge);
  void SetBorderIndent(const plat::Rect& indent);
  void SetActiveBorder(plat::Rect indent, int armX, int armY, short thickness,
                       plat::ColorRef colour);
  // SetMarked
  void ShowActiveFrame(bool show);
  void SetLevelColors(plat::ColorRef bar, plat::ColorRef background, short offset, short height);
  // SetValueBar
  void SetLevel(float value, float range);
  void GetInnerWindowRect(plat::Rect* out) const;
  // Library scroll bars: which 0 horizontal, 1 vertical (DestroyScrollBars
  // and SyncScrollBars also take 3, both). Only with the matching
  // QVE_XFLG_USEQVSCROLLBAR bit and a parent: the bar set up from record,
  // or a plain child scroll bar with style over its strip.
  CQV_ScrollBar* GetScrollBar(int which, bool create);
  void CreateScrollBar(int which, unsigned id, plat::DWORD style, uint32_t barFlags,
                       const tagSQVCFGScrollBar* record);
  void DestroyScrollBars(int which);
  void SyncScrollBars(int which);
  const plat::Rect* GetNonClientInsets() const { return &insets_; }
  void UpdateEditFrame();
  // The level bar's strip and filled part in window coordinates (empty when
  // the strip has no room).
  void GetLevelRects(plat::Rect* strip, plat::Rect* bar);
  // The brush WM_CTLCOLOREDIT answers (reflected CtlColor).
  plat::HBRUSH CtlColor(plat::HDC dc);
  bool HasCachedBackground() const { return cached_ != nullptr; }
  const CQV_DIB& GetFrameImage() const { return frame_; }
  float GetLevelRange() const { return levelRange_; }
  float GetLevelValue() const { return levelValue_; }

  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;
  bool onChildNotify(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam,
                     plat::LRESULT* result) override;
  bool preTranslateMessage(plat::MSG* msg) override;

 private:
  CQV_Sender sender() const;
  bool numeric() const { return (flags_ & QVE_FLOAT_EDIT) != 0; }
  std::string windowText() const;
  bool readNumber(const std::string& text, double* out) const;
  double insideLimits(double x) const;
  bool HandleKey(plat::WPARAM vk);
  void chooseCursor();
  void killUpdateTimer();
  void frameChanged();
  void deleteCaches();
  // Messages.
  plat::LRESULT onSetText(plat::WPARAM wParam, plat::LPARAM lParam);
  void onLButtonDown(plat::WPARAM wParam, plat::LPARAM lParam);
  void onLButtonUp(plat::WPARAM wParam, plat::LPARAM lParam);
  void onMouseMove(plat::WPARAM wParam, plat::LPARAM lParam);
  bool onMouseWheel(int delta);
  void onSetFocus(plat::WPARAM wParam, plat::LPARAM lParam);
  void onKillFocus(plat::WPARAM wParam, plat::LPARAM lParam);
  void onChar(plat::WPARAM wParam, plat::LPARAM lParam);
  plat::LRESULT onNcCalcSize(plat::WPARAM wParam, plat::LPARAM lParam);
  void onNcPaint();
  void paintLevel(plat::HDC windowDc);

  plat::HWND owner_ = nullptr;
  uint32_t flags_ = 0;
  uint32_t xflags_ = 0;
  bool likeStatic_ = false;
  bool buttonDown_ = false;
  bool customColors_ = false;
  int32_t active_ = 0;
  uint32_t runtime_ = QVE_RUNTIME_HAS_EDITFRAME;
  int32_t unitBitmapWidth_ = 19;
  int32_t radixMode_ = 0;
  unsigned updateTimer_ = 0;
  uint32_t keyMask_ = 0xFD;
  double value_ = 0.0;
  float step_ = 1.0f, max_ = 0.0f, min_ = 0.0f;
  int coarse_ = 10, fine_ = 10;
  std::string format_ = "%.2f";
  std::string dragStartText_, keyText_, labelText_;
  uint32_t lastAction_ = 0;
  plat::Point anchor_, lastMouse_;
  plat::ColorRef textColor_ = 0xFFFFFFFFu;
  plat::ColorRef staticTextColor_;
  plat::ColorRef staticBackground_;
  plat::ColorRef background_;
  std::unique_ptr<plat::Brush> backgroundBrush_, staticBrush_, patternBrush_;
  CQV_DIB frame_;
  tagsRIRIDGenericOptions frameSettings_;
  std::unique_ptr<plat::Bitmap> cached_;
  short cursors_[3] = {-1, -1, -1};
  plat::Rect nonClientEdge_{0, 0, 0, 0};
  plat::Rect insets_{0, 0, 0, 0};
  plat::Rect borderIndent_{3, 3, 3, 3};
  int armX_ = 5, armY_ = 5;
  short armThickness_ = 1;
  plat::ColorRef armColor_ = 255;
  plat::ColorRef levelColor_;
  plat::ColorRef levelBackground_ = 0xFFFFFF;
  short levelOffset_ = 5, levelHeight_ = 2;
  float levelRange_ = 0.0f, levelValue_ = -1.0f;
  plat::HFONT ownFont_ = nullptr;
  CQVValueTable* table_ = nullptr;
  // A plain bar's scroll requests go to its parent; this passes them on to
  // the edit.
  class BarRelay : public plat::WindowBehavior {
   public:
    explicit BarRelay(plat::HWND edit) : edit_(edit) {}
    bool onChildNotify(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam,
                       plat::LRESULT* result) override;

   private:
    plat::HWND edit_;
    bool relaying_ = false;
  };
  std::unique_ptr<CQV_ScrollBar> bars_[2];
  std::unique_ptr<BarRelay> relays_[2];
};

// Cuts a window's own scroll bars away with a window region: the client
// rectangle grown by the insets, less the bottom strip for which 0 or 3 and
// the right strip for which 1 or 3.
void HideNativeScrollBars(plat::HWND window, int which, const plat::Rect* insets);

// The library's set-up helpers of numeric edits: limits, step, format,
// text and drag cursors (when cursorPlain is not 0). FALSE without an edit
// (or, for the dialog form, without a CQV_Edit child of that id).
bool SetupEdit(CQV_Edit* edit, float min, float max, float step, const char* format,
               const char* text, short cursorPlain, short cursorCtrl, short cursorShift);
bool SetupDlgEdit(plat::HWND dialog, unsigned id, float min, float max, float step,
                  const char* format, const char* text, short cursorPlain, short cursorCtrl,
                  short cursorShift);
