#include "engine/TimecodeRing.h"

bool TimecodeRing::Push(const TimecodeEntry& entry) {
  if (count_.load(std::memory_order_acquire) >= kTimecodeRingEntries) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  const uint32_t w = write_.load(std::memory_order_relaxed);
  entries_[w] = entry;
  write_.store((w + 1) % kTimecodeRingEntries, std::memory_order_release);
  count_.fetch_add(1, std::memory_order_acq_rel);
  return true;
}

int TimecodeRing::Drain(Handler handle, void* user) {
  int taken = 0;
  while (count_.load(std::memory_order_acquire) > 0) {
    const uint32_t r = read_.load(std::memory_order_relaxed);
    const TimecodeEntry entry = entries_[r];
    read_.store((r + 1) % kTimecodeRingEntries, std::memory_order_release);
    count_.fetch_sub(1, std::memory_order_acq_rel);
    ++taken;
    if (handle) handle(entry.code(), entry, user);
  }
  return taken;
}

void TimecodeRing::Reset() {
  write_.store(0);
  read_.store(0);
  count_.store(0);
  dropped_.store(0);
}

TimecodeRing& MainTimecodeRing() {
  static TimecodeRing ring;
  return ring;
}
