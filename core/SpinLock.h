// An interlocked spin lock on a plain 32-bit counter, for the short hand-overs
// between the audio threads where a critical section costs too much.
//
// The counter is the number of threads inside (or counted as waiting, with
// flag 0x40); 0 is free. Callable from any thread; SpinLockEnter never
// allocates and, except with spin count -1, ends after a bounded wait.
#pragma once

#include <cstdint>

// SpinLockEnter flags.
constexpr unsigned kSpinSleepFirst = 4;       // the first waiting pass sleeps 1 ms
constexpr unsigned kSpinSleepEvery10000 = 8;  // every 10000 spins, sleep 1 ms next pass
constexpr unsigned kSpinStayCounted = 0x40;   // on time-out the caller stays counted
// CSpinLock flags.
constexpr unsigned kSpinGuardNoLeave = 1;     // the destructor does not leave
constexpr unsigned kSpinGuardAssumeHeld = 2;  // IsHeld() even when entering timed out

// Spin count: 0 tries once; a positive count is the number of further
// passes (each busy-waits up to the remaining count in iterations); -1
// retries without end; -2 enters whatever the counter holds. Returns 1 when
// entered, 0 on time-out (the counter is then as before, or one higher with
// kSpinStayCounted). A null counter answers 0 with a log line.
int SpinLockEnter(int32_t* counter, int spinCount, unsigned flags);

// Lowers the counter. A counter already at 0 or below is left alone with a
// log line, so a stray leave cannot make the lock unusable.
void SpinLockLeave(int32_t* counter);

// Scoped form. The destructor undoes exactly what the constructor added to
// the counter (an entry, or a failed caller kept counted by
// kSpinStayCounted), unless kSpinGuardNoLeave is set.
class CSpinLock {
 public:
  CSpinLock(int32_t* counter, int spinCount, unsigned flags);
  ~CSpinLock();
  CSpinLock(const CSpinLock&) = delete;
  CSpinLock& operator=(const CSpinLock&) = delete;

  bool IsHeld() const { return held_; }

 private:
  int32_t* counter_;
  unsigned flags_;
  bool held_ = false;
  bool counted_ = false;
};
