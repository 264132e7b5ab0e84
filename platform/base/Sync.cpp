#include "platform/base/Sync.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>

#include "platform/base/Log.h"
#include "platform/base/Thread.h"

// In the real-time sanitizer's tree the section's own frame stays in its
// reports (no tail call into the mutex), so that its suppression can name it.
#if defined(CORVADYNE_RTSAN) && defined(__clang__)
#define CORVADYNE_KEEP_FRAME [[clang::disable_tail_calls]]
#else
#define CORVADYNE_KEEP_FRAME
#endif

namespace plat {

// One waiting thread, registered with every event it waits for. An event
// that is set hands itself to a waiter by storing its index in `fired`, which
// happens at most once; a waiter that gives up closes `fired` first, so an
// auto-reset signal is never handed to a thread that no longer waits.
struct Event::Waiter {
  static constexpr int kOpen = -1;
  static constexpr int kClosed = -2;

  std::mutex mutex;
  std::condition_variable wake;
  int fired = kOpen;

  bool tryFire(int index) {
    std::lock_guard lock(mutex);
    if (fired != kOpen) return false;
    fired = index;
    wake.notify_one();
    return true;
  }
};

Event::Event(Reset reset, bool initiallySet)
    : set_(initiallySet), manual_(reset == Reset::Manual) {}

CORVADYNE_KEEP_FRAME void Event::set() {
  std::lock_guard lock(mutex_);
  if (manual_) {
    set_ = true;
    for (const Registration& r : waiters_) r.waiter->tryFire(r.index);
    return;
  }
  if (set_) return;
  for (auto it = waiters_.begin(); it != waiters_.end(); ++it) {
    if (it->waiter->tryFire(it->index)) {
      waiters_.erase(it);
      return;  // handed over: the event stays reset
    }
  }
  set_ = true;
}

void Event::reset() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

bool Event::wait(uint32_t timeoutMs) {
  Event* self = this;
  return waitAny(std::span<Event* const>(&self, 1), timeoutMs) == 0;
}

int waitAny(std::span<Event* const> events, uint32_t timeoutMs) {
  using Clock = std::chrono::steady_clock;
  if (events.empty() || std::find(events.begin(), events.end(), nullptr) != events.end()) {
    log(LogLevel::Warning, "waitAny: no events or a null event given");
    return -1;
  }
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  Event::Waiter waiter;
  size_t registered = 0;

  // Take the first event that is set; register with the others on the way.
  int result = -1;
  for (; registered < events.size(); ++registered) {
    Event& event = *events[registered];
    std::lock_guard eventLock(event.mutex_);
    std::lock_guard waiterLock(waiter.mutex);
    if (waiter.fired >= 0) break;  // an event registered earlier fired meanwhile
    if (event.set_) {
      if (!event.manual_) event.set_ = false;
      waiter.fired = static_cast<int>(registered);
      break;
    }
    if (timeoutMs != 0) {
      event.waiters_.push_back({&waiter, static_cast<int>(registered)});
    }
  }

  {
    std::unique_lock lock(waiter.mutex);
    if (timeoutMs == kInfinite) {
      waiter.wake.wait(lock, [&] { return waiter.fired != Event::Waiter::kOpen; });
    } else {
      waiter.wake.wait_until(lock, deadline, [&] { return waiter.fired != Event::Waiter::kOpen; });
    }
    if (waiter.fired == Event::Waiter::kOpen) waiter.fired = Event::Waiter::kClosed;
    result = waiter.fired >= 0 ? waiter.fired : -1;
  }

  for (size_t i = 0; i < registered && timeoutMs != 0; ++i) {
    Event& event = *events[i];
    std::lock_guard eventLock(event.mutex_);
    std::erase_if(event.waiters_,
                  [&](const Event::Registration& r) { return r.waiter == &waiter; });
  }
  return result;
}

// Only the owner writes its own id into owner_, so a thread sees its own id
// there exactly when it holds the section; the mutex orders everything else.
// The owner is also the only writer of recursion_. Relaxed accesses suffice
// and keep the uncontended path short.
CORVADYNE_KEEP_FRAME void CriticalSection::enter() {
  const uint32_t self = currentThreadId();
  if (owner_.load(std::memory_order_relaxed) == self) {
    recursion_.store(recursion_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return;
  }
  if (!mutex_.try_lock()) {
    waiters_.fetch_add(1, std::memory_order_relaxed);
    mutex_.lock();
    waiters_.fetch_sub(1, std::memory_order_relaxed);
  }
  owner_.store(self, std::memory_order_relaxed);
  recursion_.store(1, std::memory_order_relaxed);
}

CORVADYNE_KEEP_FRAME bool CriticalSection::tryEnter() {
  const uint32_t self = currentThreadId();
  if (owner_.load(std::memory_order_relaxed) == self) {
    recursion_.store(recursion_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return true;
  }
  if (!mutex_.try_lock()) return false;
  owner_.store(self, std::memory_order_relaxed);
  recursion_.store(1, std::memory_order_relaxed);
  return true;
}

CORVADYNE_KEEP_FRAME void CriticalSection::leave() {
  const uint32_t self = currentThreadId();
  if (owner_.load(std::memory_order_relaxed) != self) {
    log(LogLevel::Warning, "Critical section %p left by thread %u, which does not own it; ignored",
        static_cast<void*>(this), self);
    return;
  }
  const int depth = recursion_.load(std::memory_order_relaxed) - 1;
  recursion_.store(depth, std::memory_order_relaxed);
  if (depth > 0) return;
  owner_.store(0, std::memory_order_relaxed);
  mutex_.unlock();
}

}  // namespace plat
