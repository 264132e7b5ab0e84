// The universal button's hover animation: creating the animation object,
// starting and stopping it on the look's pictures, and driving it from the
// hover timers and the frame timer.
//
// Both switches guard it: with the hover animations off (as the program
// ships) nothing starts or steps; the object is still made by SetAnimation.
#include <algorithm>
#include <cstring>
#include <utility>

#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"
#include "RIRIDLibraries/ririd/Source/CQV_UniButton.h"

namespace {

size_t pictureBytes(const CQV_DIB* d) {
  if (d == nullptr || d->GetBits() == nullptr) return 0;
  return static_cast<size_t>(std::max<int64_t>(GetDIBImageSize(d->GetHeader()), 0));
}

bool animationsOn() { return QVUniButtonHoverAnimations() && QVUniButtonAnimationStepping(); }

}  // namespace

QVDIBPtr CQV_UniButton::lookPicture(int index) const {
  return look_ != nullptr ? look_->GetDIB(index) : QVDIBPtr();
}

void CQV_UniButton::SetAnimation(int kind, int period, int p1, int p2, bool onHover) {
  animationPeriod_ = period < 10 ? CGUIAnimation::kDefaultPeriod : period;
  animationKind_ = kind;
  animationParams_[0] = p1;
  animationParams_[1] = p2;
  animationOnHover_ = onHover;
  const uint32_t flags = GetValueA();
  SetValueA(kind != 0 ? (flags | QVB_ANIMATION_CTRL) : (flags & ~QVB_ANIMATION_CTRL));
  // A new kind needs an object of its own class.
  if (!animationCreated_ || animationObjectKind_ != kind) CreateAnimation();
}

bool CQV_UniButton::CreateAnimation() {
  if (look_ == nullptr || (GetValueA() & QVB_ANIMATION_CTRL) == 0) return false;
  const QVDIBPtr standard = look_->GetStandardDIB();
  const size_t bytes = pictureBytes(standard.get());
  if (bytes == 0) return false;
  // A running animation gives its picture back before its object goes.
  if (animationRunning_) StopAnimation(true, false);
  animation_.reset();
  animationEffect_.assign(bytes, 0);
  animationSaved_.assign(bytes, 0);
  animation_ = CreateGUIAnimation(animationKind_);
  animationObjectKind_ = animationKind_;
  animationCreated_ = true;
  return true;
}

void CQV_UniButton::StartAnimation(bool start, QVDIBPtr from, QVDIBPtr to) {
  if (!animationsOn() || look_ == nullptr) return;
  const QVDIBPtr current = look_->GetCurrentDIB();
  if (!current) return;
  if (!start) {
    StopAnimation(false, false);
    return;
  }
  QVDIBPtr f = current, t = look_->GetPressedDIB();
  const uint32_t state = GetState();
  if ((state & QVB_STATE_ENABLED) == 0) {
    const QVDIBPtr disabled = look_->GetDisabledDIB();
    if (pictureBytes(disabled.get()) != 0)
      f = disabled;
    else if (pictureBytes(t.get()) != 0)
      f = t;
  }
  if ((state & QVB_STATE_PRESSED) != 0) std::swap(f, t);
  if (from) f = from;
  if (to) t = to;
  const size_t bytes = pictureBytes(f.get());
  if (bytes == 0 || pictureBytes(t.get()) == 0) return;
  if (animationRunning_ && !(animatedPicture_ == f)) StopAnimation(true, false);
  if (!animation_ && !CreateAnimation()) return;
  // A restart on the same picture begins from its own pixels, not from the
  // frame it shows.
  if (animationRunning_ && animatedPicture_ == f && !animation_->IsStopping() &&
      animationSaved_.size() >= bytes)
    std::memcpy(f->GetBits(), animationSaved_.data(), bytes);
  // The buffers follow the picture animated (the standard picture's size
  // need not be every picture's).
  if (animationEffect_.size() < bytes) animationEffect_.assign(bytes, 0);
  if (animationSaved_.size() < bytes) animationSaved_.assign(bytes, 0);
  animatedPicture_ = f;
  if (animationKind_ == 11)
    std::memcpy(animationEffect_.data(), t->GetBits(), std::min(bytes, pictureBytes(t.get())));
  animation_->Start(f->GetBits(), animationEffect_.data(), animationSaved_.data(), f->GetWidth(),
                    f->GetAbsHeight(), animationPeriod_, animationParams_[0], animationParams_[1],
                    f->GetBitCount());
  plat::SetTimer(hwnd(), GetAnimationFrameTimer(), QVB_ANIMATION_FRAME_MS);
  animationRunning_ = true;
}

void CQV_UniButton::StopAnimation(bool reset, bool stopHover) {
  if (plat::IsWindow(hwnd())) plat::KillTimer(hwnd(), GetAnimationFrameTimer());
  // A fade-out or restart left pending would outlive the pictures and
  // buffers it was started on, so a stop always clears them.
  if (animation_) animation_->ClearStop();
  if (animatedPicture_) {
    const size_t bytes = pictureBytes(animatedPicture_.get());
    if (bytes != 0 && animationSaved_.size() >= bytes)
      std::memcpy(animatedPicture_->GetBits(), animationSaved_.data(), bytes);
    animatedPicture_ = QVDIBPtr();
    Redraw(false);
  }
  animationRunning_ = false;
  if (stopHover && plat::IsWindow(hwnd())) plat::KillTimer(hwnd(), QVB_TIMER_ANIMATION_LEAVE);
}

void CQV_UniButton::StopRunningAnimation() {
  if (QVUniButtonHoverAnimations() && animationRunning_) StopAnimation(true, false);
}

void CQV_UniButton::AnimationOnMouseMove() {
  if (!QVUniButtonHoverAnimations() || animationOnHover_ ||
      (GetValueA() & QVB_ANIMATION_CTRL) == 0 || animationRunning_)
    return;
  plat::SetTimer(hwnd(), QVB_TIMER_ANIMATION_DELAY, QVB_ANIMATION_CHECK_MS);
}

void CQV_UniButton::AnimationOnHoverStart() {
  if (!QVUniButtonHoverAnimations() || !animationOnHover_) return;
  StartAnimation(true);
}

void CQV_UniButton::AnimationOnHoverEnd() {
  if (!QVUniButtonHoverAnimations() || !animationOnHover_) return;
  StartAnimation(true, lookPicture(animationFrom_), lookPicture(animationTo_));
}

void CQV_UniButton::OnAnimationTimer(unsigned id) {
  if (!QVUniButtonHoverAnimations()) return;
  if (id == QVB_TIMER_ANIMATION_DELAY) {
    plat::KillTimer(hwnd(), QVB_TIMER_ANIMATION_DELAY);
    if (IsCursorInside()) {
      plat::SetTimer(hwnd(), QVB_TIMER_ANIMATION_LEAVE, QVB_ANIMATION_CHECK_MS);
      StartAnimation(true);
    }
  } else if (id == QVB_TIMER_ANIMATION_LEAVE) {
    if (!IsCursorInside()) {
      if (animation_ && animationRunning_) animation_->Stop();
      plat::KillTimer(hwnd(), QVB_TIMER_ANIMATION_LEAVE);
    }
  } else if (id == GetAnimationFrameTimer() && animationRunning_) {
    if (!QVUniButtonAnimationStepping() || !animation_) return;
    if (!animation_->Advance()) {
      Redraw(false);
      if (animation_->IsFullyOn()) animation_->Stop();
    } else {
      StopAnimation(false, false);
    }
  }
}
