#include "core/SpinLock.h"

#include <atomic>

#include "platform/base/Log.h"
#include "platform/base/Sync.h"
#include "platform/base/Thread.h"

namespace {

constexpr uint32_t kSleepEvery = 10000;

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

inline int32_t readCounter(int32_t* counter) {
  return std::atomic_ref(*counter).load(std::memory_order_relaxed);
}

}  // namespace

int SpinLockEnter(int32_t* counter, int spinCount, unsigned flags) {
  if (!counter) {
    plat::log(plat::LogLevel::Warning, "SpinLockEnter: no counter given");
    return 0;
  }
  bool sleepNext = (flags & kSpinSleepFirst) != 0;
  for (;;) {
    if (plat::interlockedIncrement(counter) == 1 || spinCount == -2) return 1;
    plat::interlockedDecrement(counter);
    if (spinCount == 0) {
      if (flags & kSpinStayCounted) plat::interlockedIncrement(counter);
      return 0;
    }
    if (spinCount > 0) --spinCount;

    if (sleepNext) {
      sleepNext = false;
      plat::sleepMs(1);
      continue;
    }
    // Busy-wait up to the remaining count (without end for -1), leaving as
    // soon as the counter reads free.
    const uint64_t limit = spinCount >= 0 ? static_cast<uint64_t>(spinCount) : UINT64_MAX;
    for (uint64_t i = 1; i <= limit && readCounter(counter) != 0; ++i) {
      cpuRelax();
      if ((flags & kSpinSleepEvery10000) && i % kSleepEvery == 0) {
        sleepNext = true;
        break;
      }
    }
  }
}

void SpinLockLeave(int32_t* counter) {
  if (!counter) {
    plat::log(plat::LogLevel::Warning, "SpinLockLeave: no counter given");
    return;
  }
  std::atomic_ref<int32_t> word(*counter);
  int32_t value = word.load();
  while (value > 0 && !word.compare_exchange_weak(value, value - 1)) {
  }
  if (value <= 0) {
    plat::log(plat::LogLevel::Warning, "SpinLockLeave: spin lock %p was not entered (%d)",
              static_cast<void*>(counter), value);
  }
}

CSpinLock::CSpinLock(int32_t* counter, int spinCount, unsigned flags)
    : counter_(counter), flags_(flags) {
  const bool entered = SpinLockEnter(counter, spinCount, flags) != 0;
  held_ = entered || (flags & kSpinGuardAssumeHeld);
  counted_ = counter && (entered || (flags & kSpinStayCounted));
}

CSpinLock::~CSpinLock() {
  if (counted_ && !(flags_ & kSpinGuardNoLeave)) SpinLockLeave(counter_);
}
