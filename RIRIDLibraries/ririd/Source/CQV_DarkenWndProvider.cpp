#include "RIRIDLibraries/ririd/Source/CQV_DarkenWndProvider.h"

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "platform/base/Log.h"

CQV_DarkenWndProvider::CQV_DarkenWndProvider()
    : Window(&self_, &CQV_DarkenWndProvider::getWindow), self_(this) {}

CQV_DarkenWndProvider::~CQV_DarkenWndProvider() {
  // The effect first: it lets go of its fade before the veil goes.
  effect_ = SmartPointer<CQVDecorationWindowBlendEffect>();
  window_ = SmartPointer<CQV_DecorationWindow>();
  Window.NotifyPropertyReleased();
  self_ = nullptr;
}

bool CQV_DarkenWndProvider::CreateDecorationWindow(plat::HWND owner) {
  effect_ = SmartPointer<CQVDecorationWindowBlendEffect>();
  window_ = SmartPointer<CQV_DecorationWindow>();
  owner_ = nullptr;
  SmartPointer<CQV_DecorationWindow> veil(new CQV_DecorationWindow());
  if (!plat::IsWindow(veil->hwnd())) {
    plat::log(plat::LogLevel::Warning, "darkening: no decoration window could be made");
    return false;
  }
  if (!veil->IsLayeringSupported()) {
    // Shown, it would cover the dialog opaquely and take its input.
    plat::log(plat::LogLevel::Warning,
              "darkening: layered windows are not supported; the dialog is not darkened");
    return false;
  }
  window_ = veil;
  ShowControl(window_->hwnd(), plat::SW_HIDE);
  window_->Opacity.Set(0);
  effect_ = SmartPointer<CQVDecorationWindowBlendEffect>(
      new CQVDecorationWindowBlendEffect(window_, false));
  if (owner != nullptr && plat::IsWindow(owner)) {
    owner_ = owner;
    plat::Rect r;
    plat::GetWindowRect(owner, &r);
    window_->Size.Set(CQVSize<int>{r.width(), r.height()});
    window_->Position.Set(CQVPoint{r.left, r.top});
    CopyOwnerRegion(owner);
    layOverOwner();
  }
  return true;
}

int CQV_DarkenWndProvider::DestroyDecorationWindow() {
  if (!window_) return 0;
  // The effect holds the veil too; with both gone the veil's object goes,
  // and a fade still running on its opacity stops.
  effect_ = SmartPointer<CQVDecorationWindowBlendEffect>();
  const int result = plat::DestroyWindow(window_->hwnd()) ? 1 : 0;
  window_ = SmartPointer<CQV_DecorationWindow>();
  state_ &= ~QVDARKEN_STATE_SHOWN;
  return result;
}

void CQV_DarkenWndProvider::SetDarkenParameters(unsigned blendInDuration, unsigned blendInDelay,
                                                unsigned blendOutDuration, unsigned blendOutDelay,
                                                uint8_t targetAlpha, plat::ColorRef color) {
  blendInDuration_ = blendInDuration;
  blendInDelay_ = blendInDelay;
  blendOutDuration_ = blendOutDuration;
  blendOutDelay_ = blendOutDelay;
  targetAlpha_ = targetAlpha;
  if (window_)
    window_->Color.Set(RGBAColor<short>{static_cast<short>(plat::GetRValue(color)),
                                        static_cast<short>(plat::GetGValue(color)),
                                        static_cast<short>(plat::GetBValue(color)), 255});
}

void CQV_DarkenWndProvider::EnableDarkening(bool on) {
  if (on)
    state_ |= QVDARKEN_STATE_ENABLED;
  else
    state_ &= ~QVDARKEN_STATE_ENABLED;
}

bool CQV_DarkenWndProvider::ShowDarkening(bool show) {
  if (!window_ || !effect_) return false;
  if (show && IsDarkeningEnabled()) {
    effect_->ShowOpacity.Set(targetAlpha_);
    effect_->ShowDuration.Set(blendInDuration_);
    effect_->ShowDelay.Set(blendInDelay_);
    ++showCount_;
    state_ |= QVDARKEN_STATE_SHOWN;
    layOverOwner();
    effect_->Show();
  } else {
    effect_->HideDuration.Set(blendOutDuration_);
    effect_->HideDelay.Set(blendOutDelay_);
    state_ &= ~QVDARKEN_STATE_SHOWN;
    effect_->Hide();
  }
  return true;
}

void CQV_DarkenWndProvider::HideDecorationWindow() {
  if (!window_) return;
  if (effect_) {
    // A hide without animation ends the running fade, which would otherwise
    // go on raising the opacity of the hidden veil.
    const bool animated = effect_->Animated.Get();
    effect_->Animated.Set(false);
    effect_->Hide();
    effect_->Animated.Set(animated);
  }
  window_->Opacity.Set(0);
  ShowControl(window_->hwnd(), plat::SW_HIDE);
  state_ &= ~QVDARKEN_STATE_SHOWN;
}

void CQV_DarkenWndProvider::SizeDecorationWindow(int width, int height) {
  if (!window_) return;
  window_->Size.Set(CQVSize<int>{width, height});
  layOverOwner();
}

void CQV_DarkenWndProvider::MoveDecorationWindow(int x, int y) {
  if (!window_) return;
  window_->Position.Set(CQVPoint{x, y});
  layOverOwner();
}

void CQV_DarkenWndProvider::CopyOwnerRegion(plat::HWND owner) {
  if (window_) window_->CopyRegionFrom(owner);
}

void CQV_DarkenWndProvider::layOverOwner() {
  if (!window_ || owner_ == nullptr || !plat::IsWindow(owner_)) return;
  const plat::HWND veil = window_->hwnd();
  // A child dialog is covered where its top-level window lies.
  const plat::HWND top = plat::GetAncestorTopLevel(owner_);
  const plat::HWND above = plat::GetWindow(top, plat::GW_HWNDPREV);
  if (above == veil) return;
  plat::SetWindowPos(veil, above != nullptr ? above : plat::HWND_TOP, 0, 0, 0, 0,
                     plat::SWP_NOMOVE | plat::SWP_NOSIZE | plat::SWP_NOACTIVATE);
}
