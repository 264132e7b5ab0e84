// The library's skinned scroll bar: a real "ScrollBar" window that keeps the
// scroll information and can hand its look and input to library controls,
// siblings of it in the same parent: an arrow button at each end
// (CQV_UniButton), a fader as track and thumb (CQV_Fader) and two optional
// statics beyond the ends (CQV_Static). With QVSB_FLAG_USEQVCONTROLS the
// real bar stays hidden; arrows, thumb and page clicks become the usual
// WM_VSCROLL / WM_HSCROLL to the owner (else the parent), or move the fader
// directly, and are reported to the bar's listeners. A vertical fader runs
// the other way: fader position = fader maximum - scroll position.
//
// Control types of the type-indexed operations: 1 less button, 2 more
// button, 3 fader, 4 less static, 5 more static; 0 all.
//
// User-interface thread only; the accumulator's busy mark keeps the
// notifications from re-entering.
#pragma once

#include <cstdint>
#include <memory>

#include "RIRIDLibraries/ririd/Source/CQV_ControlBase.h"
#include "RIRIDLibraries/ririd/Source/CQV_Fader.h"
#include "RIRIDLibraries/ririd/Source/CQV_Static.h"
#include "RIRIDLibraries/ririd/Source/CQV_UniButton.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGScrollBar.h"
#include "platform/ui/wnd/Window.h"

constexpr uint32_t QVSB_OPT_NONE = 0, QVSB_FLAG_NONE = 0;
constexpr int QVSB_CONTROL_ALL = 0, QVSB_CONTROL_BUTTONLESS = 1, QVSB_CONTROL_BUTTONMORE = 2,
              QVSB_CONTROL_FADER = 3, QVSB_CONTROL_STATICLESS = 4, QVSB_CONTROL_STATICMORE = 5;

class CQV_ScrollBarListener : public CQV_Listener {
 public:
  // The scroll information (all fields, position from the fader).
  virtual void OnScrollPos(CQV_Sender*, const plat::SCROLLINFO*) {}
  // less: the less button was pressed.
  virtual void OnLineScroll(CQV_Sender*, const plat::SCROLLINFO*, bool /*less*/) {}
};

class CQV_ScrollBarListenerAccu : public CQV_ListenerAccu {
 public:
  static constexpr uint32_t kBitLineScroll = 0x1, kBitScrollPos = 0x2;
  CQV_ScrollBarListenerAccu() { UseBusyMark(true); }

 protected:
  void NotifyScrollPos(CQV_Sender* s, const plat::SCROLLINFO* si) {
    NotifyAll<CQV_ScrollBarListener>(kBitScrollPos,
                                     [&](CQV_ScrollBarListener* l) { l->OnScrollPos(s, si); });
  }
  void NotifyLineScroll(CQV_Sender* s, const plat::SCROLLINFO* si, bool less) {
    NotifyAll<CQV_ScrollBarListener>(
        kBitLineScroll, [&](CQV_ScrollBarListener* l) { l->OnLineScroll(s, si, less); });
  }
};

class CQV_ScrollBar : public plat::WindowBehavior,
                      public CQV_UniButtonListener,
                      public CQV_FaderListener,
                      public CQV_ControlBase,
                      public CQV_ScrollBarListenerAccu {
 public:
  CQV_ScrollBar();
  ~CQV_ScrollBar() override;

  int AddListener(CQV_ScrollBarListener* l, uint32_t mask = 0) {
    return CQV_ScrollBarListenerAccu::AddListener(l, mask);
  }
  plat::HWND GetControlWindow() const override { return hwnd(); }
  // The window that receives the bar's messages; null: the parent.
  void SetOwner(plat::HWND owner) { owner_ = owner; }

  // FALSE for a null parent or record, a missing dialog item, or a failed
  // subclassing or creation.
  bool Setup(plat::HWND parent, plat::UINT id, const tagSQVCFGScrollBar* record);
  void SetFlags(uint32_t flags);
  uint32_t GetFlags() const { return flags_; }
  // record: the control's own setup record (tagSQVCFGUniButton,
  // tagSQVCFGFader or tagSQVCFGStatic); offset: added to the computed place.
  bool CreateControl(int type, plat::UINT id, const void* record, const plat::Rect* offset);
  CQV_SimpleControl* GetControl(int type, bool create);
  CQV_UniButton* GetButton(bool less) const { return less ? less_.get() : more_.get(); }
  CQV_Fader* GetFader() const { return fader_.get(); }
  CQV_Static* GetStatic(bool less) const { return less ? lessStatic_.get() : moreStatic_.get(); }
  void DestroyControls(int type);
  // Returns the previous (horizontal, vertical) steps.
  plat::Point SetLineSteps(plat::Point steps);

  // The real bar's calls, mirrored onto the fader.
  int SetScrollInfo(const plat::SCROLLINFO* si, bool redraw);
  bool GetScrollInfo(plat::SCROLLINFO* si, plat::UINT mask = plat::SIF_ALL);
  int SetScrollPos(int pos, bool redraw);
  void UpdateThumb(float percent);

  int ShowControls(int showCommand);
  bool IsVisible() const;
  // The screen rectangle the bar takes with its controls.
  void GetExtentRect(plat::Rect* out) const;
  // Narrows a client rectangle by the bars' extents and moves the bars into
  // the freed strips; FALSE without a rectangle or bars.
  // (PlaceScrollBarsInNonClientArea where the edit looks call it.)
  static bool AdjustClientForScrollBars(CQV_ScrollBar* horizontal, CQV_ScrollBar* vertical,
                                        plat::Rect* client);

  // Arrow buttons: their press and its auto-repeat.
  void OnButtonPressed(CQV_Sender* s, unsigned keys, const plat::Point* p) override;
  // The fader: its position and page queries.
  void OnFaderPosition(CQV_Sender* s, int position, bool horizontal) override;
  bool OnFaderPageStepQuery(CQV_Sender* s, int step) override;

  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;

 private:
  bool vertical() const;
  bool skinned() const { return (flags_ & QVSB_FLAG_USEQVCONTROLS) != 0; }
  plat::HWND parentWindow() const;
  plat::Rect rectInParent(plat::HWND w) const;
  void send(unsigned code, int pos);
  plat::SCROLLINFO info();
  CQV_SimpleControl* control(int type) const;

  uint32_t flags_ = 0;
  std::unique_ptr<CQV_UniButton> less_, more_;
  std::unique_ptr<CQV_Fader> fader_;
  std::unique_ptr<CQV_Static> lessStatic_, moreStatic_;
  int showState_ = 1;
  bool visible_ = false;
  int x_ = -1, y_ = -1;
  int stepH_ = 1, stepV_ = 1;
  plat::HWND owner_ = nullptr;
};
