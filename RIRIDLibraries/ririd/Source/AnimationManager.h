// The running animations of the program and the clock that drives them.
//
// AnimationManager keeps two ordered lists, running and pending. Add puts an
// animation on the pending list and starts it; each Tick first drops the
// finished animations, then moves the pending ones to the end of the running
// list, then ticks every running animation in order. So an animation added
// between ticks or during one gets its first tick at the next timer event,
// and a finished one is dropped one tick after it finished.
//
// A tick walks a copy of the running list (the copy holds each animation
// alive for the tick), so listeners may Remove, RemoveByName, Clear or Add
// with replace from inside OnAnimationStep or OnAnimationFinished: those
// changes take effect from the next tick.
//
// AnimationHelper is the one process-wide manager with its 30 ms window
// timer, made on the first Instance call and kept until Release (the
// program calls it at exit, while the window layer still runs).
//
// User-interface thread only; the lists have no lock.
#pragma once

#include <string>
#include <vector>

#include "RIRIDLibraries/ririd/Source/AnimationBase.h"
#include "RIRIDLibraries/ririd/Source/MessageWindow.h"

namespace qvlibs::animation {

using AnimationPtr = SmartPointer<IAnimation>;

class AnimationManager {
 public:
  AnimationManager();
  virtual ~AnimationManager();

  virtual void Tick(const QVTimerTick* tick);
  // Null is ignored. With replace, RemoveByName (its name) first.
  virtual void Add(AnimationPtr animation, bool replace);
  // The first of that name in the running list, else in the pending list.
  virtual bool RemoveByName(const std::string& name);
  // From the running list only, compared by pointer.
  virtual bool Remove(AnimationPtr animation);
  // SetCyclingBehavior(CB_ONCE) on the first of that name, running first.
  virtual bool FinishByName(const std::string& name);
  virtual bool IsRunning(const AnimationPtr& animation);
  virtual bool Contains(const std::string& name);
  virtual void Clear();

  size_t GetRunningCount() const { return lists_->running.size(); }
  size_t GetPendingCount() const { return lists_->pending.size(); }

 private:
  struct Lists {
    std::vector<AnimationPtr> running;
    std::vector<AnimationPtr> pending;
  };
  SmartPointer<Lists> lists_;
};

class AnimationHelper : public timing::ITimerListener {
 public:
  // The one helper, made (with its manager and running timer) on first use.
  static SmartPointer<AnimationHelper> Instance();
  // The helper if it has been made, else null; never makes one.
  static AnimationHelper* Existing();
  // Drops the process-wide helper: its timer stops and its window goes,
  // the manager releases every animation. Not from inside a tick.
  static void Release();

  AnimationHelper();
  ~AnimationHelper() override;

  void OnTimer(const QVTimerTick* tick) override;
  SmartPointer<AnimationManager> GetManager() const { return manager_; }
  SmartPointer<timing::WindowsTimer> GetTimer() const { return timer_; }

  static constexpr unsigned kInterval = 30;

 private:
  SmartPointer<AnimationManager> manager_;
  SmartPointer<timing::WindowsTimer> timer_;
};

}  // namespace qvlibs::animation
