// Synchronisation with the semantics the engine relies on: events (auto- and
// manual-reset, waits with time-outs, waiting for any of several), re-entrant
// critical sections whose owner and counts can be read by lock diagnostics,
// and interlocked operations on plain 32- and 64-bit words.
//
// All of it may be used from any thread. Event::set() and the interlocked
// operations never block; waits block only as long as their time-out allows.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <type_traits>
#include <vector>

namespace plat {

constexpr uint32_t kInfinite = 0xFFFFFFFF;

// An event object. An auto-reset event that is set releases exactly one
// waiter (and is then reset) or, with nobody waiting, stays set until one
// wait consumes it; a manual-reset event releases every waiter until reset.
// Destroying an event while a thread waits for it is a programming error.
class Event {
 public:
  enum class Reset { Auto, Manual };

  explicit Event(Reset reset = Reset::Auto, bool initiallySet = false);
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void set();
  void reset();
  // False on time-out; 0 polls, kInfinite waits for good.
  bool wait(uint32_t timeoutMs = kInfinite);

 private:
  friend int waitAny(std::span<Event* const> events, uint32_t timeoutMs);
  struct Waiter;
  struct Registration {
    Waiter* waiter;
    int index;
  };

  std::mutex mutex_;
  bool set_;
  const bool manual_;
  std::vector<Registration> waiters_;  // in arrival order
};

// Waits until one of the events is set and answers its index (the lowest one
// when several are set already), or -1 on time-out. An auto-reset event that
// satisfies the wait is reset; the others are left alone.
int waitAny(std::span<Event* const> events, uint32_t timeoutMs = kInfinite);

// A re-entrant lock like a Win32 critical section: the owning thread may enter
// again and must leave as often as it entered. owningThread(),
// recursionCount() and waiterCount() may be read from any thread at any time
// (they are snapshots for diagnostics). A leave() by a thread that does not
// own the section is ignored with a warning, so it cannot release another
// thread's lock.
class CriticalSection {
 public:
  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void enter();
  bool tryEnter();
  void leave();
  // The standard lockable names, for std::lock_guard and std::unique_lock.
  void lock() { enter(); }
  bool try_lock() { return tryEnter(); }
  void unlock() { leave(); }

  uint32_t owningThread() const { return owner_.load(); }  // 0 when free
  int recursionCount() const { return recursion_.load(); }
  int waiterCount() const { return waiters_.load(); }  // threads blocked in enter()

  // Kept for callers that tune it; waiting threads block without spinning.
  void setSpinCount(uint32_t count) { spinCount_.store(count); }
  uint32_t spinCount() const { return spinCount_.load(); }

 private:
  std::mutex mutex_;
  std::atomic<uint32_t> owner_{0};
  std::atomic<int> recursion_{0};
  std::atomic<int> waiters_{0};
  std::atomic<uint32_t> spinCount_{0};
};

// Enters on construction, leaves on destruction.
class CriticalSectionLock {
 public:
  explicit CriticalSectionLock(CriticalSection& section) : section_(section) { section_.enter(); }
  ~CriticalSectionLock() { section_.leave(); }
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

 private:
  CriticalSection& section_;
};

// Interlocked operations on plain words that other threads also touch
// through these functions. Each is a full barrier (sequentially consistent).
// Increment and decrement answer the new value; the others the initial one.
// compareExchange stores `exchange` when the word equals `comparand`.
static_assert(std::atomic_ref<int32_t>::is_always_lock_free);
static_assert(std::atomic_ref<int64_t>::is_always_lock_free);

namespace detail {
// Wraps like the hardware (no signed overflow in the returned value).
template <typename T>
inline T addAndGet(T* word, T delta) {
  using U = std::make_unsigned_t<T>;
  return static_cast<T>(static_cast<U>(std::atomic_ref(*word).fetch_add(delta)) +
                        static_cast<U>(delta));
}
}  // namespace detail

inline int32_t interlockedIncrement(int32_t* word) { return detail::addAndGet(word, 1); }
inline int64_t interlockedIncrement(int64_t* word) { return detail::addAndGet<int64_t>(word, 1); }
inline int32_t interlockedDecrement(int32_t* word) { return detail::addAndGet(word, -1); }
inline int64_t interlockedDecrement(int64_t* word) { return detail::addAndGet<int64_t>(word, -1); }
inline int32_t interlockedExchange(int32_t* word, int32_t value) {
  return std::atomic_ref(*word).exchange(value);
}
inline int64_t interlockedExchange(int64_t* word, int64_t value) {
  return std::atomic_ref(*word).exchange(value);
}
inline int32_t interlockedExchangeAdd(int32_t* word, int32_t value) {
  return std::atomic_ref(*word).fetch_add(value);
}
inline int64_t interlockedExchangeAdd(int64_t* word, int64_t value) {
  return std::atomic_ref(*word).fetch_add(value);
}
inline int32_t interlockedCompareExchange(int32_t* word, int32_t exchange, int32_t comparand) {
  std::atomic_ref(*word).compare_exchange_strong(comparand, exchange);
  return comparand;
}
inline int64_t interlockedCompareExchange(int64_t* word, int64_t exchange, int64_t comparand) {
  std::atomic_ref(*word).compare_exchange_strong(comparand, exchange);
  return comparand;
}

}  // namespace plat
