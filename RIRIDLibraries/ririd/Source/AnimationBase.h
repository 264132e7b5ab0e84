// qvlibs::animation: animating a numeric conceptual::Property of an object
// over time. An AnimationBase knows its target property, a start and an end
// value, a duration, a delay, how often and in which way it repeats, and an
// interpolation that shapes the motion (a sine ease-in-out by default). It
// writes its motion as increments onto the property's current value, tells
// its event listeners of every step and of its end, and stops by itself when
// the target property is destroyed (it listens to the property for that).
//
// The AnimationManager (AnimationManager.h) ticks the running animations;
// the Animation handle (Animation.h) builds and starts them.
//
// User-interface thread only: animations are ticked by a window timer. The
// event listener list locks its own critical section.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "RIRIDLibraries/ririd/Source/MessageWindow.h"
#include "RIRIDLibraries/ririd/Source/QVListener.h"
#include "RIRIDLibraries/ririd/Source/QVProperty.h"

namespace qvlibs::animation {

// How a pass ends. Any other value behaves like CB_ONCE.
enum ECyclingBehavior : int32_t {
  CB_ONCE = 1,     // one pass, then the animation finishes
  CB_RESTART = 2,  // the value jumps back to the start and the pass runs again
  CB_REVERSE = 3,  // ping-pong: each pass runs back the way the previous came
};

// Turns elapsed time into increments of the animated value.
template <class T>
class IInterpolation {
 public:
  // The change of the value since the previous step.
  virtual T Step(unsigned previousTick, unsigned elapsedMs) = 0;
  virtual void Init(T from, T to, unsigned durationMs) = 0;
  virtual ~IInterpolation() = default;
};

// Sine ease-in-out. The increments it returns always add up to the eased
// value of the accumulated time, truncated, so rounding never drifts.
template <class T>
class SmoothInterpolation : public IInterpolation<T> {
 public:
  T Step(unsigned /*previousTick*/, unsigned elapsedMs) override {
    time_ += elapsedMs;
    // pi as the single-precision value in both products; t is not clamped,
    // so an overshooting last step stays on the curve's far shoulder.
    constexpr double kPi = static_cast<double>(3.1415927f);
    double s = 1.0;
    if (duration_ != 0) {
      const double t = static_cast<double>(time_) / static_cast<int32_t>(duration_);
      s = (std::sin(t * kPi - kPi * 0.5) + 1.0) * 0.5;
    }
    const T span = static_cast<T>(to_ - from_);
    const T value = static_cast<T>(std::trunc(s * static_cast<double>(span)));
    const T delta = static_cast<T>(value - last_);
    last_ = value;
    return delta;
  }
  void Init(T from, T to, unsigned durationMs) override {
    from_ = from;
    to_ = to;
    duration_ = durationMs;
    last_ = T{};
    time_ = 0;
  }

 private:
  T from_{};
  T to_{};
  T last_{};
  uint32_t duration_ = 0;
  uint32_t time_ = 0;
};

class IAnimation {
 public:
  virtual ~IAnimation() = default;
  virtual void Tick(const QVTimerTick* tick) = 0;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual bool IsFinished() = 0;
  virtual std::string GetName() const = 0;
  virtual void SetCyclingBehavior(ECyclingBehavior behavior) = 0;
};

// What an animation tells its listeners. Lives on the ticking stack only.
struct QVAnimationEvent {
  std::string name;
  std::string description = "<empty>";
  uint32_t elapsed = 0;  // ms since Start, before this tick's time is added
  uint32_t duration = 0;
  uint32_t delay = 0;
  const QVTimerTick* tick = nullptr;
};

class AnimationBaseEventSender;

class IAnimationBaseEventListener {
 public:
  virtual ~IAnimationBaseEventListener() = default;
  virtual void OnAnimationStep(AnimationBaseEventSender* sender, const QVAnimationEvent* event) = 0;
  virtual void OnAnimationFinished(AnimationBaseEventSender* sender,
                                   const QVAnimationEvent* event) = 0;
};

class AnimationBaseEventSender : public CListenerAccu<IAnimationBaseEventListener> {
 protected:
  // Listeners may remove themselves while they are told.
  void SendStep(const QVAnimationEvent& e) {
    if (IsEmpty()) return;
    WalkScope scope(*this);
    for (size_t i = 0; i < scope.size(); ++i)
      if (IAnimationBaseEventListener* l = WalkAt(i)) l->OnAnimationStep(this, &e);
  }
  void SendFinished(const QVAnimationEvent& e) {
    if (IsEmpty()) return;
    WalkScope scope(*this);
    for (size_t i = 0; i < scope.size(); ++i)
      if (IAnimationBaseEventListener* l = WalkAt(i)) l->OnAnimationFinished(this, &e);
  }
};

template <class T, class Owner>
class AnimationBase : public IAnimation, public AnimationBaseEventSender, public IPropertyListener {
 public:
  using TargetProperty = conceptual::Property<Owner, T>;
  using InterpolationPtr = SmartPointer<IInterpolation<T>>;

  // A null target gives an animation that is finished from the start.
  explicit AnimationBase(TargetProperty* target)
      : From(&owner_, &AnimationBase::GetFrom, &AnimationBase::SetFrom),
        To(&owner_, &AnimationBase::GetTo, &AnimationBase::SetTo),
        Duration(&owner_, &AnimationBase::GetDuration, &AnimationBase::SetDuration),
        Delay(&owner_, &AnimationBase::GetDelay, &AnimationBase::SetDelay),
        CyclingBehavior(&owner_, &AnimationBase::GetCyclingBehavior,
                        &AnimationBase::SetCyclingBehavior),
        RepeatCount(&owner_, &AnimationBase::GetRepeatCount, &AnimationBase::SetRepeatCount),
        Name(&owner_, &AnimationBase::GetName, &AnimationBase::SetName),
        Interpolation(&owner_, &AnimationBase::GetInterpolation, &AnimationBase::SetInterpolation),
        owner_(this),
        target_(target),
        interpolation_(new SmoothInterpolation<T>) {
    if (target_ != nullptr) {
      target_->Add(this);
    } else {
      alive_ = false;
      targetGone_ = true;
    }
  }
  ~AnimationBase() override {
    if (!targetGone_ && target_ != nullptr) target_->Remove(this);
    interpolation_ = InterpolationPtr();
  }
  AnimationBase(const AnimationBase&) = delete;
  AnimationBase& operator=(const AnimationBase&) = delete;

  // IAnimation.
  void Tick(const QVTimerTick* tick) override {
    if (tick == nullptr) return;
    const uint32_t dt = tick->elapsed;
    if (!running_ || elapsed_ < delay_) {
      elapsed_ += dt;
      return;
    }
    if (elapsed_ < delay_ + duration_) {
      const T delta = interpolation_ ? interpolation_->Step(tick->previous, dt) : T{};
      write(static_cast<T>(current() + delta));
      SendStep(event(tick));
      elapsed_ += dt;
      return;
    }
    // The pass is complete: the end value exactly.
    write(to_);
    if (repeatSet_) --repeatCounter_;
    switch (behavior_) {
      case CB_RESTART:
        write(from_);
        initInterpolation();
        elapsed_ = delay_;  // the next pass starts without the delay
        break;
      case CB_REVERSE:
        turnAround();
        elapsed_ = delay_;
        break;
      default:
        repeatCounter_ = 0;
        elapsed_ += dt;
        break;
    }
    if (repeatCounter_ == 0) {
      running_ = false;
      alive_ = false;
      SendFinished(event(tick));
    }
  }
  void Start() override {
    elapsed_ = 0;
    if (fromSet_)
      write(from_);
    else
      from_ = current();
    initInterpolation();
    running_ = true;
    alive_ = !targetGone_;
  }
  // Ends the animation where it stands: no further write and no finished
  // event; the manager drops it on its next tick. Start runs it again.
  void Stop() override {
    running_ = false;
    alive_ = false;
  }
  bool IsFinished() override { return !alive_; }
  std::string GetName() const override { return name_; }
  void SetCyclingBehavior(ECyclingBehavior b) override {
    if (forward_ && behavior_ == CB_REVERSE) {
      forward_ = false;
      to_ = from_;
      from_ = current();
      initInterpolation();
    }
    behavior_ = b;
  }

  // IPropertyListener: the target goes away; no write reaches it again.
  void OnPropertyReleased() override {
    running_ = false;
    alive_ = false;
    targetGone_ = true;
  }

  bool IsRunning() const { return running_; }
  bool IsTargetGone() const { return targetGone_; }
  TargetProperty* GetTarget() const { return targetGone_ ? nullptr : target_; }

  // Property bindings.
  T GetFrom() const { return from_; }
  void SetFrom(T v) {
    from_ = v;
    fromSet_ = true;
  }
  T GetTo() const { return to_; }
  void SetTo(T v) { to_ = v; }
  unsigned GetDuration() const { return duration_; }
  void SetDuration(unsigned v) { duration_ = v; }
  unsigned GetDelay() const { return delay_; }
  void SetDelay(unsigned v) { delay_ = v; }
  ECyclingBehavior GetCyclingBehavior() const { return behavior_; }
  // Twice the value: a trip there and back per count.
  unsigned GetRepeatCount() const { return repeatCounter_; }
  void SetRepeatCount(unsigned n) {
    repeatCounter_ = 2 * n;
    repeatSet_ = true;
  }
  void SetName(std::string name) { name_ = std::move(name); }
  InterpolationPtr GetInterpolation() const { return interpolation_; }
  void SetInterpolation(InterpolationPtr p) { interpolation_ = p; }

  conceptual::Property<AnimationBase, T> From;
  conceptual::Property<AnimationBase, T> To;
  conceptual::Property<AnimationBase, unsigned> Duration;
  conceptual::Property<AnimationBase, unsigned> Delay;
  conceptual::Property<AnimationBase, ECyclingBehavior> CyclingBehavior;
  conceptual::Property<AnimationBase, unsigned> RepeatCount;
  conceptual::Property<AnimationBase, std::string> Name;
  conceptual::Property<AnimationBase, InterpolationPtr> Interpolation;

 private:
  T current() const { return (!targetGone_ && target_ != nullptr) ? target_->Get() : T{}; }
  void write(T v) {
    if (!targetGone_ && target_ != nullptr) target_->Set(v);
  }
  void initInterpolation() {
    if (interpolation_) interpolation_->Init(from_, to_, duration_);
  }
  void turnAround() {
    forward_ = !forward_;
    to_ = from_;
    from_ = current();
    initInterpolation();
  }
  QVAnimationEvent event(const QVTimerTick* tick) const {
    QVAnimationEvent e;
    e.name = name_;
    e.elapsed = elapsed_;
    e.duration = duration_;
    e.delay = delay_;
    e.tick = tick;
    return e;
  }

  AnimationBase* owner_;
  TargetProperty* target_;
  T from_{};
  T to_{};
  uint32_t duration_ = 0;
  uint32_t delay_ = 0;
  uint32_t elapsed_ = 0;
  uint32_t repeatCounter_ = 1;
  ECyclingBehavior behavior_ = CB_ONCE;
  bool running_ = false;
  bool alive_ = true;
  bool fromSet_ = false;
  bool forward_ = true;
  bool targetGone_ = false;
  bool repeatSet_ = false;
  std::string name_;
  InterpolationPtr interpolation_;
};

}  // namespace qvlibs::animation
