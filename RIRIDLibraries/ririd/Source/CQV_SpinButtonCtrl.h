// The library's spin button: a real "msctls_updown32" window that keeps
// doing the counting, while with QVSP_FLAG_OWNERDRAWN the library draws its
// two halves from six pictures (up and down, each normal, pressed and
// hovered) through a memory bitmap and tracks the press and the hover
// itself. The hover is followed by timer 8134 every 40 ms once the mouse
// came over a half, so that leaving the control (which sends no message)
// still ends it. With QVSP_FLAG_NOOVERLAP the buddy is clipped where the
// spin lies over it.
//
// Picture indexes: 0 up normal, 1 down normal, 2 up pressed, 3 down pressed,
// 4 up hover, 5 down hover.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "RIRIDLibraries/ririd/Source/CQV_ControlBase.h"
#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGSpinButton.h"
#include "platform/ui/wnd/Window.h"

constexpr uint32_t QVSP_FLAG_NONE = 0, QVSP_OPT_NONE = 0;
// State bits.
constexpr uint32_t QVSP_STATE_UPPRESSED = 0x1, QVSP_STATE_DOWNPRESSED = 0x2,
                   QVSP_STATE_UPHOVER = 0x4, QVSP_STATE_DOWNHOVER = 0x8;
constexpr plat::UINT_PTR QVSP_HOVER_TIMER = 8134;
constexpr plat::UINT QVSP_HOVER_MS = 40;

class CQV_SpinButtonCtrl : public plat::WindowBehavior, public CQV_ControlBase {
 public:
  CQV_SpinButtonCtrl();
  ~CQV_SpinButtonCtrl() override;

  plat::HWND GetControlWindow() const override { return hwnd(); }

  // FALSE for a null parent or record, a missing item, or a failed
  // subclassing or creation.
  bool Setup(plat::HWND parent, plat::UINT id, const tagSQVCFGSpinButton* record);
  // Stores the flags; growth (amounts per side, all zero: none) enlarges the
  // window; then the buddy is clipped (QVSP_FLAG_NOOVERLAP) and the halves
  // are measured again.
  void SetFlags(uint32_t flags, const plat::Rect* growth);
  uint32_t GetFlags() const { return flags_; }
  // sourceRect (if given) must lie inside source, else the old rectangle
  // stays and the answer is FALSE. The picture is made at the size of its
  // half (the up half for even indexes), the margins unscaled.
  bool SetPicture(int index, const CQV_DIB* source, const plat::Rect* sourceRect,
                  const plat::Rect* margins);
  const CQV_DIB* GetPicture(int index) const;
  plat::Rect GetSourceRect(int index) const;
  // 0 none, 1 up half, 2 down half; null: the cursor.
  int HitTest(const plat::Point* clientPoint) const;

  uint32_t GetSpinState() const { return spinState_; }
  plat::UINT_PTR GetHoverTimer() const { return hoverTimer_; }
  const plat::Rect& GetUpRect() const { return up_; }
  const plat::Rect& GetDownRect() const { return down_; }

  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;

 private:
  bool ownerDrawn() const { return (flags_ & QVSP_FLAG_OWNERDRAWN) != 0; }
  void measure();
  void paint();
  void redraw();
  // Hovers the half (1 up, 2 down, 0 none); true when the state changed.
  bool hover(int half);

  uint32_t flags_ = 0;
  uint32_t spinState_ = 0;
  plat::UINT_PTR hoverTimer_ = 0;
  plat::Rect client_, up_, down_;
  std::unique_ptr<CQV_DIB> pictures_[6];
  plat::Rect sources_[6];
};
