// The engine's named access locks and their scoped guards.
//
// Projects, sample pages, play buffers and effect state are shared between
// the main thread, the playback, disk-cache and record threads and the ASIO
// callback thread. Four named locks (PlayLock, PlayBufferLock, PageAccess,
// DSPLock) and ten numbered list locks (ListAccess 0..9) guard them; the
// video lock is a plain section of the video engine. All locks are
// re-entrant: a thread may take a lock again while it holds it and releases
// it as often.
//
// Deadlock rule: a thread that finds a named lock held by another thread
// while another named lock (or any list lock) has threads blocked on it does
// not block at once. It checks up to 10 times, sleeping 5 ms between checks
// (1 ms for list locks); after the tenth failed check the acquisition is
// given up and that lock's timeout count rises. The counts appear in the
// "DeadLocksDetected" line of internal failure reports (core/FailureReport.h).
//
// What a given-up acquisition means for the caller (policy):
// - Guards constructed with enable != 0 never leave their section unguarded:
//   after giving up (and counting it) they wait for the lock, blocking, so a
//   guard built that way always holds its lock once the constructor returns.
//   Callers that never test the result stay correct; a real lock cycle then
//   shows as a hang with a raised timeout count instead of silent damage to
//   shared data.
// - Lock() is the bounded form for callers that can act on a refusal (the
//   ASIO callback, which must not block for long): construct the guard with
//   enable 0, call Lock(), and leave the guarded data alone when it answers 0.
//
// Owners are thread ids of plat::currentThreadId(); kNoOwner (0) is "none",
// as for plat::CriticalSection::owningThread() (thread ids are never 0).
//
// The locks are constant-initialised and never destroyed, so they work in
// static initialisers and at exit as well. All functions may be called from
// any thread.
#pragma once

#include <cstdint>

#include "platform/base/Sync.h"

constexpr uint32_t kNoOwner = 0;
constexpr int kListAccessCount = 10;
constexpr int kLockChecks = 10;

enum class NamedLock { PlayLock, PlayBufferLock, PageAccess, DSPLock };

// A snapshot for diagnostics and tests.
struct NamedLockState {
  uint32_t owner = kNoOwner;
  int32_t recursion = 0;
  int32_t waiters = 0;   // threads past the check, entering or blocked in the section
  int32_t timeouts = 0;  // acquisitions given up
};
NamedLockState GetNamedLockState(NamedLock lock);
// Shared by the ten list locks.
int32_t ListAccessWaiters();
int32_t ListAccessTimeouts();

// The five timeout counts, in the order of the failure report's line.
struct DeadLockCounts {
  int32_t listAccess = 0;
  int32_t dspLock = 0;
  int32_t pageAccess = 0;
  int32_t playLock = 0;
  int32_t playBufferLock = 0;
};
DeadLockCounts GetDeadLockCounts();

// The common part of the four named guards. Not copyable; released by the
// destructor when held (also when it was taken by Lock() after a
// construction with enable 0).
class NamedLockGuard {
 public:
  NamedLockGuard(const NamedLockGuard&) = delete;
  NamedLockGuard& operator=(const NamedLockGuard&) = delete;
  ~NamedLockGuard();

  // Bounded acquisition: 1 when the lock is held, 0 when it was given up
  // (the guard then does not hold it). Blocks without a time-out only while
  // no other lock has waiters. Answers 1 at once when the guard holds it.
  int Lock();
  bool IsHeld() const { return held_ != 0; }

 protected:
  NamedLockGuard(NamedLock lock, int enable);

 private:
  NamedLock lock_;
  int enabled_;
  int held_ = 0;
};

// With enable != 0 the lock is held when the constructor returns (see the
// policy above). Not for the ASIO callback thread unless built with enable 0.
class CPlayLock : public NamedLockGuard {
 public:
  explicit CPlayLock(int enable = 1) : NamedLockGuard(NamedLock::PlayLock, enable) {}
};
class CPlayBufferLock : public NamedLockGuard {
 public:
  explicit CPlayBufferLock(int enable = 1) : NamedLockGuard(NamedLock::PlayBufferLock, enable) {}
};
class CPageAccess : public NamedLockGuard {
 public:
  explicit CPageAccess(int enable = 1) : NamedLockGuard(NamedLock::PageAccess, enable) {}
};
// File and line name the caller; they are not used.
class CDSPLock : public NamedLockGuard {
 public:
  CDSPLock(const char* file, int line, int enable = 1)
      : NamedLockGuard(NamedLock::DSPLock, enable) {
    (void)file;
    (void)line;
  }
};

// A list lock by number. A negative number takes nothing (Lock answers 0):
// callers pass -1 for lists they guard otherwise. A number of 10 or more is
// refused with a log line. The same policy as the named guards applies: with
// enable != 0 and a valid number the lock is held after construction.
class CListAccess {
 public:
  CListAccess(int enable, int listNumber);
  ~CListAccess();
  CListAccess(const CListAccess&) = delete;
  CListAccess& operator=(const CListAccess&) = delete;

  // Bounded acquisition: 1 held, 0 given up or no valid list number.
  int Lock();
  // Releases early; 1 when it released.
  int Unlock();
  bool IsHeld() const { return held_ != 0; }

 private:
  int enabled_;
  int held_ = 0;
  int listNumber_;
};

// The video engine's section; no owner tracking, no deadlock rule.
void VideoLockEnter();
void VideoLockLeave();
class CVideoLock {
 public:
  explicit CVideoLock(int enable = 1);
  ~CVideoLock();
  CVideoLock(const CVideoLock&) = delete;
  CVideoLock& operator=(const CVideoLock&) = delete;

 private:
  int enabled_;
};

// Setting CriticalSectionSpinCount (4000 until the settings are loaded).
int CriticalSectionSpinCountSetting();
void SetCriticalSectionSpinCountSetting(int count);

// Prepares a section the caller owns: with useSpin > 0 it gets the spin count
// setting, and the first such call (again after a MyDeleteCriticalSection
// with useSpin) applies the count to the engine's device section too.
// A null section is refused with a log line.
void MyInitializeCriticalSection(plat::CriticalSection* section, int useSpin);
// The caller destroys the section afterwards; a section still held is
// reported in the log.
void MyDeleteCriticalSection(plat::CriticalSection* section, int useSpin);
// Plain enter and leave; file and line are not used.
void MyEnterCriticalSection(plat::CriticalSection* section, const char* file, int line);
void MyLeaveCriticalSection(plat::CriticalSection* section, const char* file, int line);
