#include "core/AccessLocks.h"

#include <atomic>

#include "core/EngineHooks.h"
#include "platform/base/Log.h"
#include "platform/base/Thread.h"

namespace {

constexpr uint32_t kNamedRetrySleepMs = 5;
constexpr uint32_t kListRetrySleepMs = 1;
constexpr int kNamedLockCount = 4;

struct NamedLockData {
  plat::CriticalSection section;
  std::atomic<uint32_t> owner{kNoOwner};
  std::atomic<int32_t> recursion{0};
  std::atomic<int32_t> waiters{0};
  std::atomic<int32_t> timeouts{0};
};

// The registry section is held only for a check or an update, never while
// blocking on a lock's section, so it cannot take part in a deadlock itself.
struct LockSystem {
  plat::CriticalSection registry;
  plat::CriticalSection lists[kListAccessCount];
  std::atomic<int32_t> listWaiters{0};
  std::atomic<int32_t> listTimeouts{0};
  NamedLockData named[kNamedLockCount];
  plat::CriticalSection video;
};

// Constant-initialised and trivially destroyed: usable before main and at exit.
constinit LockSystem g_locks;

std::atomic<int> g_spinCountSetting{4000};
// Set by the first spin-counted creation, cleared by a spin-counted delete.
std::atomic<bool> g_deviceSpinApplied{false};

NamedLockData& dataOf(NamedLock lock) { return g_locks.named[static_cast<int>(lock)]; }

// Marks the caller as on its way into a section; inside the registry section.
void raiseWaiters(std::atomic<int32_t>& waiters) {
  if (waiters.load(std::memory_order_relaxed) < 0) waiters.store(0, std::memory_order_relaxed);
  waiters.fetch_add(1, std::memory_order_relaxed);
}

bool otherNamedLocksHaveWaiters(const NamedLockData* self) {
  for (const NamedLockData& other : g_locks.named) {
    if (&other != self && other.waiters.load() > 0) return true;
  }
  return false;
}

// The bounded check loop shared by both kinds of lock: true when the caller
// may block on the section (its waiter count is then raised), false when the
// acquisition was given up.
template <typename MayBlock>
bool passCheck(std::atomic<int32_t>& waiters, uint32_t sleepMs, MayBlock mayBlock) {
  for (int check = 1; check <= kLockChecks; ++check) {
    g_locks.registry.enter();
    if (mayBlock()) {
      raiseWaiters(waiters);
      g_locks.registry.leave();
      return true;
    }
    g_locks.registry.leave();
    if (check < kLockChecks) plat::sleepMs(sleepMs);
  }
  return false;
}

// After giving up, guards that must hold the lock queue as waiters anyway.
void queueAfterGivingUp(std::atomic<int32_t>& waiters) {
  g_locks.registry.enter();
  raiseWaiters(waiters);
  g_locks.registry.leave();
}

bool acquireNamed(NamedLock lock, bool waitAfterGivingUp) {
  NamedLockData& data = dataOf(lock);
  const uint32_t self = plat::currentThreadId();
  // Free or the caller's own: the check would pass at once (see acquireList).
  if (data.section.tryEnter()) {
    data.recursion.store(data.recursion.load(std::memory_order_relaxed) + 1,
                         std::memory_order_relaxed);
    data.owner.store(self, std::memory_order_relaxed);
    return true;
  }
  const bool passed = passCheck(data.waiters, kNamedRetrySleepMs, [&] {
    const uint32_t owner = data.owner.load();
    return owner == kNoOwner || owner == self ||
           (!otherNamedLocksHaveWaiters(&data) && g_locks.listWaiters.load() <= 0);
  });
  if (!passed) {
    data.timeouts.fetch_add(1);
    if (!waitAfterGivingUp) return false;
    queueAfterGivingUp(data.waiters);
  }
  data.section.enter();
  data.waiters.fetch_sub(1, std::memory_order_release);
  // Only the holder writes recursion and owner, so a thread sees its own id
  // there exactly when it holds the lock.
  data.recursion.store(data.recursion.load(std::memory_order_relaxed) + 1,
                       std::memory_order_relaxed);
  data.owner.store(self, std::memory_order_relaxed);
  return true;
}

// The holder alone changes owner and recursion, so the release needs no
// registry section: a check that reads the owner as none a moment early only
// blocks on the section for that moment, as it would after the release.
void releaseNamed(NamedLock lock) {
  NamedLockData& data = dataOf(lock);
  const int32_t depth = data.recursion.load(std::memory_order_relaxed) - 1;
  if (depth <= 0) {
    data.owner.store(kNoOwner, std::memory_order_relaxed);
    data.recursion.store(0, std::memory_order_relaxed);
  } else {
    data.recursion.store(depth, std::memory_order_relaxed);
  }
  data.section.leave();
}

bool validListNumber(int listNumber) {
  if (listNumber < 0) return false;  // -1: the caller guards the list otherwise
  if (listNumber >= kListAccessCount) {
    plat::log(plat::LogLevel::Warning, "CListAccess: no list lock %d (0 to %d)", listNumber,
              kListAccessCount - 1);
    return false;
  }
  return true;
}

bool acquireList(int listNumber, bool waitAfterGivingUp) {
  plat::CriticalSection& section = g_locks.lists[listNumber];
  // A list that is free or the caller's own is entered at once: the check
  // would pass without a wait, and a thread that never waits is no waiter.
  if (section.tryEnter()) return true;
  const uint32_t self = plat::currentThreadId();
  const bool passed = passCheck(g_locks.listWaiters, kListRetrySleepMs, [&] {
    const uint32_t owner = section.owningThread();
    return owner == kNoOwner || owner == self || !otherNamedLocksHaveWaiters(nullptr);
  });
  if (!passed) {
    g_locks.listTimeouts.fetch_add(1);
    if (!waitAfterGivingUp) return false;
    queueAfterGivingUp(g_locks.listWaiters);
  }
  section.enter();
  g_locks.listWaiters.fetch_sub(1, std::memory_order_release);
  return true;
}

}  // namespace

NamedLockState GetNamedLockState(NamedLock lock) {
  const NamedLockData& data = dataOf(lock);
  return {data.owner.load(), data.recursion.load(), data.waiters.load(), data.timeouts.load()};
}

int32_t ListAccessWaiters() { return g_locks.listWaiters.load(); }
int32_t ListAccessTimeouts() { return g_locks.listTimeouts.load(); }

DeadLockCounts GetDeadLockCounts() {
  return {g_locks.listTimeouts.load(), dataOf(NamedLock::DSPLock).timeouts.load(),
          dataOf(NamedLock::PageAccess).timeouts.load(),
          dataOf(NamedLock::PlayLock).timeouts.load(),
          dataOf(NamedLock::PlayBufferLock).timeouts.load()};
}

// --- Named guards -----------------------------------------------------------

NamedLockGuard::NamedLockGuard(NamedLock lock, int enable) : lock_(lock), enabled_(enable) {
  if (enabled_) held_ = acquireNamed(lock_, /*waitAfterGivingUp=*/true) ? 1 : 0;
}

NamedLockGuard::~NamedLockGuard() {
  if (held_) releaseNamed(lock_);
}

int NamedLockGuard::Lock() {
  if (!held_) held_ = acquireNamed(lock_, /*waitAfterGivingUp=*/false) ? 1 : 0;
  return held_;
}

// --- List guards ------------------------------------------------------------

CListAccess::CListAccess(int enable, int listNumber) : enabled_(enable), listNumber_(listNumber) {
  if (enabled_ && validListNumber(listNumber_)) {
    held_ = acquireList(listNumber_, /*waitAfterGivingUp=*/true) ? 1 : 0;
  }
}

CListAccess::~CListAccess() { Unlock(); }

int CListAccess::Lock() {
  if (!held_ && validListNumber(listNumber_)) {
    held_ = acquireList(listNumber_, /*waitAfterGivingUp=*/false) ? 1 : 0;
  }
  return held_;
}

int CListAccess::Unlock() {
  if (!held_) return 0;
  held_ = 0;
  g_locks.lists[listNumber_].leave();
  return 1;
}

// --- Video lock -------------------------------------------------------------

void VideoLockEnter() { g_locks.video.enter(); }
void VideoLockLeave() { g_locks.video.leave(); }

CVideoLock::CVideoLock(int enable) : enabled_(enable) {
  if (enabled_) VideoLockEnter();
}

CVideoLock::~CVideoLock() {
  if (enabled_) VideoLockLeave();
}

// --- Critical sections with spin count --------------------------------------

int CriticalSectionSpinCountSetting() { return g_spinCountSetting.load(); }
void SetCriticalSectionSpinCountSetting(int count) { g_spinCountSetting.store(count); }

void MyInitializeCriticalSection(plat::CriticalSection* section, int useSpin) {
  if (!section) {
    plat::log(plat::LogLevel::Warning, "MyInitializeCriticalSection: no section given");
    return;
  }
  const int count = useSpin > 0 ? g_spinCountSetting.load() : 0;
  if (useSpin > 0 && !g_deviceSpinApplied.exchange(true) && count > 0) {
    ApplyDeviceSectionSpinCount(static_cast<uint32_t>(count));
  }
  section->setSpinCount(count > 0 ? static_cast<uint32_t>(count) : 0);
}

void MyDeleteCriticalSection(plat::CriticalSection* section, int useSpin) {
  if (!section) {
    plat::log(plat::LogLevel::Warning, "MyDeleteCriticalSection: no section given");
    return;
  }
  if (section->owningThread() != kNoOwner) {
    plat::log(plat::LogLevel::Warning, "MyDeleteCriticalSection: section %p is still held by %u",
              static_cast<void*>(section), section->owningThread());
  }
  section->setSpinCount(0);
  if (useSpin > 0) g_deviceSpinApplied.store(false);
}

void MyEnterCriticalSection(plat::CriticalSection* section, const char*, int) {
  if (section) {
    section->enter();
  } else {
    plat::log(plat::LogLevel::Warning, "MyEnterCriticalSection: no section given");
  }
}

void MyLeaveCriticalSection(plat::CriticalSection* section, const char*, int) {
  if (section) {
    section->leave();
  } else {
    plat::log(plat::LogLevel::Warning, "MyLeaveCriticalSection: no section given");
  }
}
