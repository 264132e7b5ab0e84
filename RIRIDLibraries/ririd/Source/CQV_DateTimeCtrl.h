// The library's date-time control: a "SysDateTimePick32" window whose
// frame and background can be painted from a skin picture, whose arrow
// strip can be covered by a skinned drop button (id 101, its presses passed
// on as the picker's own clicks, so the calendar opens as from its arrow)
// and whose up-down child (DTS_UPDOWN) can be taken over by a skinned spin.
// Listeners may set up the drop button and the spin themselves.
//
// User-interface thread only; the accumulator's busy mark keeps its
// notifications from re-entering.
#pragma once

#include <cstdint>

#include "RIRIDLibraries/ririd/Source/CQVGenericBlt.h"
#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"
#include "RIRIDLibraries/ririd/Source/CQV_SpinButtonCtrl.h"
#include "RIRIDLibraries/ririd/Source/CQV_UniButton.h"
#include "RIRIDLibraries/ririd/Source/QVListener.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGDateTime.h"
#include "platform/ui/wnd/Window.h"

constexpr uint32_t QVDTC_FLAG_NONE = 0, QVDTC_OPTION_NONE = 0;
constexpr unsigned QVDTC_DROPBUTTON_ID = 101;

class CQV_DateTimeCtrlListener : public CQV_Listener {
 public:
  // TRUE: the listener set the button (or spin) up; the record is not used.
  virtual bool OnCreateDropButton(CQV_Sender*, CQV_UniButton*, const tagSQVCFGUniButton*) {
    return false;
  }
  virtual bool OnSetupSpin(CQV_Sender*, CQV_SpinButtonCtrl*, const tagSQVCFGSpinButton*) {
    return false;
  }
};

class CQV_DateTimeCtrlListenerAccu : public CQV_ListenerAccu {
 public:
  static constexpr uint32_t kBitCreateDropButton = 0x1, kBitSetupSpin = 0x2;
  CQV_DateTimeCtrlListenerAccu() { UseBusyMark(true); }

 protected:
  bool NotifyCreateDropButton(CQV_Sender* s, CQV_UniButton* b, const tagSQVCFGUniButton* r) {
    return NotifyFirstTrue<CQV_DateTimeCtrlListener>(
        kBitCreateDropButton,
        [&](CQV_DateTimeCtrlListener* l) { return l->OnCreateDropButton(s, b, r); });
  }
  bool NotifySetupSpin(CQV_Sender* s, CQV_SpinButtonCtrl* spin, const tagSQVCFGSpinButton* r) {
    return NotifyFirstTrue<CQV_DateTimeCtrlListener>(
        kBitSetupSpin, [&](CQV_DateTimeCtrlListener* l) { return l->OnSetupSpin(s, spin, r); });
  }
};

class CQV_DateTimeCtrl : public plat::WindowBehavior,
                         public CQV_DateTimeCtrlListenerAccu,
                         public CQV_UniButtonListener {
 public:
  CQV_DateTimeCtrl();
  ~CQV_DateTimeCtrl() override;

  int AddListener(CQV_DateTimeCtrlListener* l, uint32_t mask = 0) {
    return CQV_DateTimeCtrlListenerAccu::AddListener(l, mask);
  }

  // FALSE without a record, or when the window cannot be made or adopted.
  bool Setup(const tagSQVCFGDateTime* record);
  bool Init(uint32_t flags, const tagSQVCFGUniButton* dropButton, const tagSQVCFGSpinButton* spin);
  void SetFont(const plat::LogFont* font, bool redraw);
  // FALSE for no picture; the options' source rectangle (empty: all of it)
  // is the part of the picture taken.
  bool SetBackground(const CQV_DIB* picture, const tagsRIRIDGenericOptions* options);
  // Returns the previous margins.
  plat::Rect SetNonClientMargins(const plat::Rect& margins);
  // The picture less the margins, drawn into rect through the options;
  // nothing without a picture or when the margins leave no picture.
  void DrawBackground(plat::HDC dc, const plat::Rect& rect, const plat::Rect& margins) const;

  uint32_t GetFlags() const { return flags_; }
  CQV_UniButton& GetDropButton() { return dropButton_; }
  CQV_SpinButtonCtrl& GetSpin() { return spin_; }
  const plat::Rect& GetNonClientMargins() const { return margins_; }
  const CQV_DIB& GetBackground() const { return background_; }

  // The drop button's presses and releases.
  void OnButtonPressed(CQV_Sender* s, unsigned keys, const plat::Point* p) override;
  void OnButtonReleased(CQV_Sender* s, unsigned keys, const plat::Point* p) override;

  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;
  bool onChildNotify(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam,
                     plat::LRESULT* result) override;

 private:
  bool hasMargins() const {
    return margins_.left || margins_.top || margins_.right || margins_.bottom;
  }
  bool hasPicture() const { return background_.GetWidth() > 0 && background_.GetAbsHeight() > 0; }
  void forward(plat::UINT msg, unsigned keys, const plat::Point* p);

  uint32_t flags_ = 0;
  CQV_UniButton dropButton_;
  CQV_SpinButtonCtrl spin_;
  plat::HFONT font_ = nullptr;
  plat::Rect margins_;
  CQV_DIB background_;
  tagsRIRIDGenericOptions options_;
};
