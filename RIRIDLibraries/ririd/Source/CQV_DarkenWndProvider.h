// The darkening of a skinned dialog while it is disabled: a veil (a
// constant-alpha, click-through decoration window in one colour) laid over
// the dialog and faded in and out by a blend effect. The skinned dialog
// derives from this provider; it creates the veil when its style asks for
// it, hands in the template's darkening values, and on WM_ENABLE, WM_MOVE
// and WM_SIZE shows or hides, moves and sizes the veil.
//
// The veil starts hidden at opacity 0. Showing fades it up to the target
// alpha over the blend-in duration after the blend-in delay; hiding fades it
// back to 0 over the blend-out duration and hides it. The effect is made
// with hide on destroy off, so no fade of this provider outlives it; a fade
// still running when the veil goes stops with the veil's opacity property.
//
// Without layering the veil would be an opaque window over the dialog, so
// the provider then keeps no veil and the dialog stays undarkened (logged).
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "RIRIDLibraries/ririd/Source/CQVDecorationWindowBlendEffect.h"
#include "RIRIDLibraries/ririd/Source/CQV_DecorationWindow.h"
#include "RIRIDLibraries/ririd/Source/QVProperty.h"

// State bits of the provider.
constexpr uint32_t QVDARKEN_STATE_ENABLED = 0x1, QVDARKEN_STATE_SHOWN = 0x2;

class CQV_DarkenWndProvider {
 public:
  CQV_DarkenWndProvider();
  virtual ~CQV_DarkenWndProvider();
  CQV_DarkenWndProvider(const CQV_DarkenWndProvider&) = delete;
  CQV_DarkenWndProvider& operator=(const CQV_DarkenWndProvider&) = delete;

  // Makes a new veil (the held one goes), hidden at opacity 0, with its
  // effect; with an owner, places it over the owner's window rectangle and
  // copies the owner's region. False when no veil could be made.
  virtual bool CreateDecorationWindow(plat::HWND owner);
  // Destroys and releases the veil; the result of the destruction, 0
  // without a veil.
  virtual int DestroyDecorationWindow();
  // Stores the fade values; the colour (alpha 255) reaches the veil only
  // when it exists.
  virtual void SetDarkenParameters(unsigned blendInDuration, unsigned blendInDelay,
                                   unsigned blendOutDuration, unsigned blendOutDelay,
                                   uint8_t targetAlpha, plat::ColorRef color);
  virtual void EnableDarkening(bool on);
  virtual bool IsDarkeningEnabled() const { return (state_ & QVDARKEN_STATE_ENABLED) != 0; }
  // show and darkening enabled: the fade-in; otherwise the fade-out. False
  // (and nothing happens) without veil or effect.
  virtual bool ShowDarkening(bool show);
  // At once: opacity 0 and hidden.
  virtual void HideDecorationWindow();

  void SizeDecorationWindow(int width, int height);
  void MoveDecorationWindow(int x, int y);
  // The veil takes the owner's window region when the owner has one.
  void CopyOwnerRegion(plat::HWND owner);

  uint8_t GetTargetAlpha() const { return targetAlpha_; }
  unsigned GetBlendInDuration() const { return blendInDuration_; }
  unsigned GetBlendInDelay() const { return blendInDelay_; }
  unsigned GetBlendOutDuration() const { return blendOutDuration_; }
  unsigned GetBlendOutDelay() const { return blendOutDelay_; }
  uint32_t GetDarkenState() const { return state_; }
  uint32_t GetShowCount() const { return showCount_; }
  CQVDecorationWindowBlendEffect* GetBlendEffect() const { return effect_.get(); }

  // The veil (a counted copy; null while there is none).
  conceptual::Property<CQV_DarkenWndProvider, SmartPointer<CQV_DecorationWindow>,
                       conceptual::kReadOnly>
      Window;

 private:
  SmartPointer<CQV_DecorationWindow> getWindow() const { return window_; }
  // Puts the veil directly above its owner in the z-order, where the
  // owner's later activations would otherwise leave it below.
  void layOverOwner();

  CQV_DarkenWndProvider* self_ = nullptr;
  SmartPointer<CQV_DecorationWindow> window_;
  uint8_t targetAlpha_ = 130;
  uint32_t blendInDuration_ = 600, blendInDelay_ = 0;
  uint32_t blendOutDuration_ = 300, blendOutDelay_ = 0;
  SmartPointer<CQVDecorationWindowBlendEffect> effect_;
  uint32_t state_ = QVDARKEN_STATE_ENABLED;
  uint32_t showCount_ = 0;
  plat::HWND owner_ = nullptr;
};
