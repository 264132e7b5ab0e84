#include "RIRIDLibraries/ririd/Source/CQVDecorationWindowBlendEffect.h"

#include <cstdio>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"

using qvlibs::animation::AnimationBaseEventSender;
using qvlibs::animation::AnimationHelper;
using qvlibs::animation::IAnimationBaseEventListener;
using qvlibs::animation::LayeredWindowAnimation;
using qvlibs::animation::LayeredWindowAnimationBase;
using qvlibs::animation::QVAnimationEvent;

namespace {

// A fade-out that can finish without its effect: once orphaned (its effect
// deleted while it runs, or started by the destructor) it hides the window
// at its end by itself, as the effect's Hide would. While the effect lives,
// the effect decides. It listens to itself, lives as long as the manager
// holds it and does not keep the window alive; when the window goes first,
// the animation stops and no hide is attempted.
class FadeOutFinisher : public LayeredWindowAnimationBase, public IAnimationBaseEventListener {
 public:
  FadeOutFinisher(CQV_DecorationWindow* window, bool orphan)
      : LayeredWindowAnimationBase(&window->Opacity), window_(window), orphan_(orphan) {
    Add(this);
  }
  void SetOrphan() { orphan_ = true; }
  void OnAnimationStep(AnimationBaseEventSender*, const QVAnimationEvent*) override {}
  void OnAnimationFinished(AnimationBaseEventSender*, const QVAnimationEvent*) override {
    if (orphan_ && !IsTargetGone()) ShowControl(window_->hwnd(), plat::SW_HIDE);
  }

 private:
  CQV_DecorationWindow* window_;
  bool orphan_;
};

}  // namespace

CQVDecorationWindowBlendEffect::CQVDecorationWindowBlendEffect(
    SmartPointer<CQV_DecorationWindow> window, bool hideOnDestroy)
    : ShowOpacity(&owner_, &CQVDecorationWindowBlendEffect::GetShowOpacity,
                  &CQVDecorationWindowBlendEffect::SetShowOpacity),
      ShowDuration(&owner_, &CQVDecorationWindowBlendEffect::GetShowDuration,
                   &CQVDecorationWindowBlendEffect::SetShowDuration),
      ShowDelay(&owner_, &CQVDecorationWindowBlendEffect::GetShowDelay,
                &CQVDecorationWindowBlendEffect::SetShowDelay),
      HideDuration(&owner_, &CQVDecorationWindowBlendEffect::GetHideDuration,
                   &CQVDecorationWindowBlendEffect::SetHideDuration),
      HideDelay(&owner_, &CQVDecorationWindowBlendEffect::GetHideDelay,
                &CQVDecorationWindowBlendEffect::SetHideDelay),
      Animated(&owner_, &CQVDecorationWindowBlendEffect::IsAnimated,
               &CQVDecorationWindowBlendEffect::SetAnimated),
      ExpectedSteps(&owner_, &CQVDecorationWindowBlendEffect::GetExpectedSteps),
      StepCount(&owner_, &CQVDecorationWindowBlendEffect::GetStepCount),
      owner_(this),
      window_(std::move(window)),
      hideOnDestroy_(hideOnDestroy),
      animationName_(AnimationNameFor(window_.get())) {
  if (window_) hiddenOpacity_ = static_cast<uint8_t>(window_->Opacity.Get());
}

std::string CQVDecorationWindowBlendEffect::AnimationNameFor(const CQV_DecorationWindow* window) {
  char address[2 * sizeof(void*) + 3];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(window));
  return std::string(kAnimationName) + address;
}

CQVDecorationWindowBlendEffect::~CQVDecorationWindowBlendEffect() {
  if (auto* finisher = dynamic_cast<FadeOutFinisher*>(subscribed_.get())) finisher->SetOrphan();
  dropSubscription();
  if (shown_ && hideOnDestroy_ && window_) {
    if (animated_)
      startFade(hiddenOpacity_, hideDuration_, hideDelay_, false, true);
    else
      window_->Opacity.Set(hiddenOpacity_);
  }
  window_ = SmartPointer<CQV_DecorationWindow>();
}

void CQVDecorationWindowBlendEffect::Show() {
  if (!window_) return;
  ShowControl(window_->hwnd(), plat::SW_SHOW);
  if (animated_) {
    stepCount_ = 0;
    expectedSteps_ = 0;
    startFade(showOpacity_, showDuration_, showDelay_, true, false);
  } else {
    cancelFade();
    window_->Opacity.Set(showOpacity_);
  }
  shown_ = true;
}

void CQVDecorationWindowBlendEffect::Hide() {
  if (!window_) return;
  if (animated_)
    startFade(hiddenOpacity_, hideDuration_, hideDelay_, true, true);
  else {
    cancelFade();
    window_->Opacity.Set(hiddenOpacity_);
  }
  shown_ = false;
}

void CQVDecorationWindowBlendEffect::startFade(uint8_t target, unsigned duration, unsigned delay,
                                               bool subscribe, bool hideAtEnd) {
  LayeredWindowAnimation::BasePtr base(hideAtEnd
                                           ? new FadeOutFinisher(window_.get(), !subscribe)
                                           : new LayeredWindowAnimationBase(&window_->Opacity));
  LayeredWindowAnimation fade(base);
  fade.SetName(animationName_);
  fade.SetDuration(duration);
  fade.SetTo(target);
  fade.SetDelay(delay);
  SmartPointer<AnimationHelper> helper = AnimationHelper::Instance();
  if (helper) fade.Start(helper.get(), true);
  dropSubscription();
  fade_ = base;
  if (subscribe) {
    base->Add(this);
    subscribed_ = base;
  }
}

void CQVDecorationWindowBlendEffect::cancelFade() {
  // Stopped, it writes nothing more and sends no finished event, even from
  // inside a tick that still walks it.
  if (fade_) fade_->Stop();
  fade_ = LayeredWindowAnimation::BasePtr();
  // As a fade with replace would: a fade-out left by an earlier effect on
  // this window goes too.
  if (AnimationHelper* helper = AnimationHelper::Existing())
    if (SmartPointer<qvlibs::animation::AnimationManager> m = helper->GetManager())
      while (m->RemoveByName(animationName_)) {
      }
  dropSubscription();
}

void CQVDecorationWindowBlendEffect::dropSubscription() {
  if (subscribed_) subscribed_->Remove(this);
  subscribed_ = LayeredWindowAnimation::BasePtr();
}

void CQVDecorationWindowBlendEffect::OnAnimationStep(AnimationBaseEventSender*,
                                                     const QVAnimationEvent*) {
  ++stepCount_;
}

void CQVDecorationWindowBlendEffect::OnAnimationFinished(AnimationBaseEventSender*,
                                                         const QVAnimationEvent* event) {
  if (shown_ && event != nullptr) {
    if (AnimationHelper* helper = AnimationHelper::Existing()) {
      SmartPointer<qvlibs::timing::WindowsTimer> timer = helper->GetTimer();
      if (timer && timer->GetInterval() != 0)
        expectedSteps_ = event->duration / timer->GetInterval();
    }
  }
  if (window_ && !shown_) ShowControl(window_->hwnd(), plat::SW_HIDE);
}
