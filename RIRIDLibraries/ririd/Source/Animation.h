// The light handle for building and starting an animation: eight properties
// that forward to its AnimationBase, and Start, which hands the animation to
// a manager (that keeps it alive until it finishes). Without a base the
// getters answer their defaults and the setters do nothing.
//
// The program animates the opacity of layered windows:
// Animation<short, CQV_LayeredWindow> and its base are instantiated once, in
// AnimationManager.cpp.
//
// User-interface thread only.
#pragma once

#include <string>

#include "RIRIDLibraries/ririd/Source/AnimationBase.h"
#include "RIRIDLibraries/ririd/Source/AnimationManager.h"

class CQV_LayeredWindow;

namespace qvlibs::animation {

template <class T, class Owner>
class Animation {
 public:
  using Base = AnimationBase<T, Owner>;
  using BasePtr = SmartPointer<Base>;
  using InterpolationPtr = typename Base::InterpolationPtr;

  // A new animation of target.
  explicit Animation(typename Base::TargetProperty* target)
      : Animation(BasePtr(new Base(target))) {}
  explicit Animation(BasePtr base)
      : From(&owner_, &Animation::GetFrom, &Animation::SetFrom),
        To(&owner_, &Animation::GetTo, &Animation::SetTo),
        Duration(&owner_, &Animation::GetDuration, &Animation::SetDuration),
        Delay(&owner_, &Animation::GetDelay, &Animation::SetDelay),
        CyclingBehavior(&owner_, &Animation::GetCyclingBehavior, &Animation::SetCyclingBehavior),
        RepeatCount(&owner_, &Animation::GetRepeatCount, &Animation::SetRepeatCount),
        Name(&owner_, &Animation::GetName, &Animation::SetName),
        Interpolation(&owner_, &Animation::GetInterpolation, &Animation::SetInterpolation),
        owner_(this),
        base_(std::move(base)) {}
  virtual ~Animation() = default;
  Animation(const Animation&) = delete;
  Animation& operator=(const Animation&) = delete;

  // Add (base, replace) on that helper's manager; nothing without one.
  virtual void Start(AnimationHelper* helper, bool replace) {
    if (helper == nullptr || !base_) return;
    if (SmartPointer<AnimationManager> m = helper->GetManager())
      m->Add(AnimationPtr(base_), replace);
  }
  // The same with the process-wide helper.
  virtual void Start(bool replace) {
    SmartPointer<AnimationHelper> helper = AnimationHelper::Instance();
    Start(helper.get(), replace);
  }
  virtual void Stop() {
    if (base_) base_->Stop();
  }

  virtual T GetFrom() const { return base_ ? base_->From.Get() : T{}; }
  virtual void SetFrom(T v) {
    if (base_) base_->From.Set(v);
  }
  virtual T GetTo() const { return base_ ? base_->To.Get() : T{}; }
  virtual void SetTo(T v) {
    if (base_) base_->To.Set(v);
  }
  virtual unsigned GetDuration() const { return base_ ? base_->Duration.Get() : 0; }
  virtual void SetDuration(unsigned v) {
    if (base_) base_->Duration.Set(v);
  }
  virtual unsigned GetDelay() const { return base_ ? base_->Delay.Get() : 0; }
  virtual void SetDelay(unsigned v) {
    if (base_) base_->Delay.Set(v);
  }
  virtual unsigned GetRepeatCount() const { return base_ ? base_->RepeatCount.Get() : 1; }
  virtual void SetRepeatCount(unsigned v) {
    if (base_) base_->RepeatCount.Set(v);
  }
  virtual ECyclingBehavior GetCyclingBehavior() const {
    return base_ ? base_->CyclingBehavior.Get() : CB_ONCE;
  }
  virtual void SetCyclingBehavior(ECyclingBehavior v) {
    if (base_) base_->CyclingBehavior.Set(v);
  }
  virtual std::string GetName() const { return base_ ? base_->Name.Get() : std::string(); }
  virtual void SetName(std::string v) {
    if (base_) base_->Name.Set(std::move(v));
  }
  virtual InterpolationPtr GetInterpolation() const {
    return base_ ? base_->Interpolation.Get() : InterpolationPtr();
  }
  virtual void SetInterpolation(InterpolationPtr v) {
    if (base_) base_->Interpolation.Set(v);
  }

  const BasePtr& GetBase() const { return base_; }

  conceptual::Property<Animation, T> From;
  conceptual::Property<Animation, T> To;
  conceptual::Property<Animation, unsigned> Duration;
  conceptual::Property<Animation, unsigned> Delay;
  conceptual::Property<Animation, ECyclingBehavior> CyclingBehavior;
  conceptual::Property<Animation, unsigned> RepeatCount;
  conceptual::Property<Animation, std::string> Name;
  conceptual::Property<Animation, InterpolationPtr> Interpolation;

 private:
  Animation* owner_;
  BasePtr base_;
};

extern template class AnimationBase<short, CQV_LayeredWindow>;
extern template class Animation<short, CQV_LayeredWindow>;
using LayeredWindowAnimationBase = AnimationBase<short, CQV_LayeredWindow>;
using LayeredWindowAnimation = Animation<short, CQV_LayeredWindow>;

}  // namespace qvlibs::animation
