// The timecode ring: the MIDI timecode input hands 32-byte entries to the
// main frame's heartbeat, which passes each, oldest first, to the frame's
// timecode handler. 64 entries; one writer thread and one reader (the main
// thread); the indexes and the count are atomic, so neither side locks,
// waits or allocates. The third 32-bit word of an entry is its message code.
//
// A writer that finds all 64 entries unread drops the new one (and counts
// it); the reader takes entries as long as the count says some are unread,
// so a full ring drains like any other.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int kTimecodeRingEntries = 64;

struct TimecodeEntry {
  uint32_t words[8] = {};
  uint32_t code() const { return words[2]; }
};
static_assert(sizeof(TimecodeEntry) == 32);

class TimecodeRing {
 public:
  // Writer thread. False when the ring is full (the entry is dropped).
  bool Push(const TimecodeEntry& entry);
  // Reader thread: hands every unread entry in order to handle (code,
  // entry, user); returns how many.
  using Handler = void (*)(uint32_t code, const TimecodeEntry& entry, void* user);
  int Drain(Handler handle, void* user);
  int Count() const { return count_.load(std::memory_order_acquire); }
  uint32_t Dropped() const { return dropped_.load(std::memory_order_relaxed); }
  // Empties the ring (no thread may use it meanwhile).
  void Reset();

 private:
  TimecodeEntry entries_[kTimecodeRingEntries];
  std::atomic<uint32_t> write_{0}, read_{0};
  std::atomic<int> count_{0};
  std::atomic<uint32_t> dropped_{0};
};

// The program's ring, filled by the MIDI timecode input.
TimecodeRing& MainTimecodeRing();
