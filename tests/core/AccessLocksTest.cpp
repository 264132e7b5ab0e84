#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/AccessLocks.h"
#include "core/EngineHooks.h"
#include "core/FailureReport.h"
#include "core/SpinLock.h"
#include "platform/base/Sync.h"
#include "platform/base/Thread.h"
#include "tests/core/LogRecorder.h"

namespace {

// Waits until a condition on shared lock state holds; the deadline only
// keeps a broken build from hanging.
bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    plat::sleepMs(1);
  }
  return true;
}

// A thread that holds a guard until told to let go.
template <typename Guard>
class Holder {
 public:
  template <typename... Args>
  explicit Holder(Args... args)
      : thread_([this, args...] {
          Guard guard(args...);
          held_ = guard.IsHeld();
          taken_.set();
          release_.wait();
          beforeRelease();
        }) {
    taken_.wait();
  }
  ~Holder() {
    release();
    thread_.join();
  }
  void release() { release_.set(); }
  bool held() const { return held_; }
  std::function<void()> beforeRelease = [] {};

 private:
  plat::Event taken_, release_{plat::Event::Reset::Manual};
  bool held_ = false;
  std::thread thread_;
};

// --- Named locks ---------------------------------------------------------------

TEST(AccessLocks, ANestedNamedLockIsHeldAtOnceAndFreedAfterAsManyReleases) {
  const uint32_t self = plat::currentThreadId();
  {
    CPlayLock outer(1);
    ASSERT_TRUE(outer.IsHeld());
    {
      CPlayLock inner(0);
      EXPECT_EQ(inner.Lock(), 1);
      EXPECT_EQ(inner.Lock(), 1);  // a held guard does not take the lock twice
      NamedLockState state = GetNamedLockState(NamedLock::PlayLock);
      EXPECT_EQ(state.owner, self);
      EXPECT_EQ(state.recursion, 2);
    }
    NamedLockState state = GetNamedLockState(NamedLock::PlayLock);
    EXPECT_EQ(state.owner, self) << "the first release keeps the lock";
    EXPECT_EQ(state.recursion, 1);
  }
  NamedLockState state = GetNamedLockState(NamedLock::PlayLock);
  EXPECT_EQ(state.owner, kNoOwner);
  EXPECT_EQ(state.recursion, 0);
  EXPECT_EQ(state.waiters, 0);
}

TEST(AccessLocks, EveryNamedGuardTakesItsOwnLock) {
  const uint32_t self = plat::currentThreadId();
  CPlayBufferLock buffers(1);
  CPageAccess pages(1);
  CDSPLock dsp(__FILE__, __LINE__, 1);
  CPlayLock play(1);
  for (NamedLock lock : {NamedLock::PlayLock, NamedLock::PlayBufferLock, NamedLock::PageAccess,
                         NamedLock::DSPLock}) {
    EXPECT_EQ(GetNamedLockState(lock).owner, self) << static_cast<int>(lock);
  }
}

TEST(AccessLocks, AGuardLockedAfterADisabledConstructionReleasesOnDestruction) {
  {
    CPageAccess guard(0);
    EXPECT_FALSE(guard.IsHeld());
    EXPECT_EQ(GetNamedLockState(NamedLock::PageAccess).owner, kNoOwner);
    ASSERT_EQ(guard.Lock(), 1);
  }
  EXPECT_EQ(GetNamedLockState(NamedLock::PageAccess).owner, kNoOwner);
}

// A holds PageAccess; B blocks on PlayLock held by C; D asking for PageAccess
// counts a deadlock and gives up after its ten checks.
class DeadlockCase : public ::testing::Test {
 protected:
  void SetUp() override {
    pageHolder_ = std::make_unique<Holder<CPageAccess>>(1);
    playHolder_ = std::make_unique<Holder<CPlayLock>>(1);
    ASSERT_TRUE(pageHolder_->held() && playHolder_->held());
    blocked_ = std::thread([this] {
      CPlayLock guard(1);
      blockedGotIt_ = guard.IsHeld();
    });
    ASSERT_TRUE(eventually([] { return GetNamedLockState(NamedLock::PlayLock).waiters == 1; }));
  }
  void TearDown() override {
    playHolder_.reset();
    blocked_.join();
    EXPECT_TRUE(blockedGotIt_);
    pageHolder_.reset();
  }

  std::unique_ptr<Holder<CPageAccess>> pageHolder_;
  std::unique_ptr<Holder<CPlayLock>> playHolder_;
  std::thread blocked_;
  bool blockedGotIt_ = false;
};

TEST_F(DeadlockCase, TheBoundedLockGivesUpCountsAndReportsNotHeld) {
  const int32_t before = GetNamedLockState(NamedLock::PageAccess).timeouts;
  const DeadLockCounts countsBefore = GetDeadLockCounts();
  int result = -1;
  bool held = true;
  std::thread d([&] {
    CPageAccess guard(0);
    result = guard.Lock();
    held = guard.IsHeld();
  });
  d.join();
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(held);
  EXPECT_EQ(GetNamedLockState(NamedLock::PageAccess).timeouts, before + 1);
  const DeadLockCounts counts = GetDeadLockCounts();
  EXPECT_EQ(counts.pageAccess, countsBefore.pageAccess + 1);
  EXPECT_EQ(counts.playLock, countsBefore.playLock);
  EXPECT_EQ(counts.listAccess, countsBefore.listAccess);

  // The next failure report that asks for lock statistics shows the counts.
  coretest::LogRecorder log;
  int marker = 0;
  ReportInternalFailure("Lock trouble", "INTERN", 7, &marker);
  char expected[256];
  std::snprintf(expected, sizeof expected,
                "DeadLocksDetected:  ListAccess %d   DSPLock %d   PageAccess %d   PlayLock %d   "
                "PlayBufferLock %d\r\n",
                counts.listAccess, counts.dspLock, counts.pageAccess, counts.playLock,
                counts.playBufferLock);
  const auto entries = log.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].withHeader);
  EXPECT_NE(entries[0].text.find(expected), std::string::npos) << entries[0].text;
}

TEST_F(DeadlockCase, AGuardBuiltEnabledCountsTheDeadlockThenWaitsForTheOwner) {
  const int32_t before = GetNamedLockState(NamedLock::PageAccess).timeouts;
  std::atomic<bool> ownerReleasing{false};
  std::atomic<bool> sawOwnerGone{false};
  std::atomic<bool> held{false};
  pageHolder_->beforeRelease = [&] { ownerReleasing = true; };
  std::thread d([&] {
    CPageAccess guard(1);
    held = guard.IsHeld();
    sawOwnerGone = ownerReleasing.load();
  });
  ASSERT_TRUE(eventually([&] {
    NamedLockState state = GetNamedLockState(NamedLock::PageAccess);
    return state.timeouts == before + 1 && state.waiters == 1;
  }));
  EXPECT_FALSE(held) << "the guarded section ran beside the owner";
  pageHolder_->release();
  d.join();
  EXPECT_TRUE(held);
  EXPECT_TRUE(sawOwnerGone);
}

TEST(AccessLocks, WithoutWaitersElsewhereAHeldLockIsAwaitedWithoutTimeOut) {
  const int32_t before = GetNamedLockState(NamedLock::DSPLock).timeouts;
  auto holder = std::make_unique<Holder<CDSPLock>>(__FILE__, __LINE__, 1);
  int result = -1;
  std::thread d([&] {
    CDSPLock guard(__FILE__, __LINE__, 0);
    result = guard.Lock();
  });
  // D is past its check and blocks on the section.
  ASSERT_TRUE(eventually([] { return GetNamedLockState(NamedLock::DSPLock).waiters == 1; }));
  holder.reset();
  d.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(GetNamedLockState(NamedLock::DSPLock).timeouts, before);
}

// --- List locks ----------------------------------------------------------------

TEST(AccessLocks, ListGuardsWithoutAValidNumberTakeNothing) {
  for (int number : {-1, -2, kListAccessCount, 1000}) {
    CListAccess guard(1, number);
    EXPECT_FALSE(guard.IsHeld()) << number;
    EXPECT_EQ(guard.Lock(), 0) << number;
    EXPECT_EQ(guard.Unlock(), 0) << number;
  }
}

TEST(AccessLocks, AListGuardIsReentrantAndUnlocksEarlyOnce) {
  CListAccess outer(1, 3);
  ASSERT_TRUE(outer.IsHeld());
  {
    CListAccess inner(1, 3);
    EXPECT_TRUE(inner.IsHeld());
  }
  // Another thread cannot have it until the early unlock.
  std::atomic<bool> otherHeld{false};
  std::thread other([&] {
    CListAccess guard(1, 3);
    otherHeld = guard.IsHeld();
  });
  ASSERT_TRUE(eventually([] { return ListAccessWaiters() == 1; }));
  EXPECT_FALSE(otherHeld);
  EXPECT_EQ(outer.Unlock(), 1);
  EXPECT_EQ(outer.Unlock(), 0);
  other.join();
  EXPECT_TRUE(otherHeld);
}

TEST(AccessLocks, AListLockHeldElsewhereIsGivenUpWhileANamedLockHasWaiters) {
  auto listHolder = std::make_unique<Holder<CListAccess>>(1, 5);
  auto dspHolder = std::make_unique<Holder<CDSPLock>>(__FILE__, __LINE__, 1);
  std::thread blocked([] { CDSPLock guard(__FILE__, __LINE__, 1); });
  ASSERT_TRUE(eventually([] { return GetNamedLockState(NamedLock::DSPLock).waiters == 1; }));

  const int32_t before = ListAccessTimeouts();
  int result = -1;
  std::thread d([&] {
    CListAccess guard(0, 5);
    result = guard.Lock();
  });
  d.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ListAccessTimeouts(), before + 1);
  EXPECT_EQ(GetDeadLockCounts().listAccess, before + 1);

  dspHolder.reset();
  blocked.join();
  listHolder.reset();
}

// --- Video lock and critical sections -------------------------------------------

TEST(AccessLocks, TheVideoLockExcludesOtherThreadsOnlyWhenEnabled) {
  auto guard = std::make_unique<CVideoLock>(1);
  std::atomic<bool> entered{false};
  plat::Event started;
  std::thread other([&] {
    CVideoLock disabled(0);  // takes nothing
    started.set();
    VideoLockEnter();
    entered = true;
    VideoLockLeave();
  });
  started.wait();
  plat::sleepMs(10);  // a chance to enter wrongly
  EXPECT_FALSE(entered);
  guard.reset();
  other.join();
  EXPECT_TRUE(entered);
}

std::vector<uint32_t> g_deviceSpinCounts;
void recordDeviceSpin(uint32_t count) { g_deviceSpinCounts.push_back(count); }

TEST(AccessLocks, TheSpinCountGoesToTheDeviceSectionOnTheFirstSpinCountedCreation) {
  SetDeviceSectionSpinHook(&recordDeviceSpin);
  g_deviceSpinCounts.clear();
  plat::CriticalSection a, b, plain;
  MyDeleteCriticalSection(&a, 1);  // forget earlier creations of this process

  MyInitializeCriticalSection(&plain, 0);
  EXPECT_TRUE(g_deviceSpinCounts.empty());
  EXPECT_EQ(plain.spinCount(), 0u);

  ASSERT_EQ(CriticalSectionSpinCountSetting(), 4000);
  MyInitializeCriticalSection(&a, 1);
  MyInitializeCriticalSection(&b, 1);
  EXPECT_EQ(a.spinCount(), 4000u);
  EXPECT_EQ(g_deviceSpinCounts, std::vector<uint32_t>{4000});

  MyDeleteCriticalSection(&b, 1);
  SetCriticalSectionSpinCountSetting(0);
  MyInitializeCriticalSection(&b, 1);  // looked up again, but no count to apply
  EXPECT_EQ(b.spinCount(), 0u);
  SetCriticalSectionSpinCountSetting(250);
  MyDeleteCriticalSection(&b, 1);
  MyInitializeCriticalSection(&b, 1);
  EXPECT_EQ(g_deviceSpinCounts, (std::vector<uint32_t>{4000, 250}));

  MyEnterCriticalSection(&b, __FILE__, __LINE__);
  EXPECT_EQ(b.owningThread(), plat::currentThreadId());
  MyLeaveCriticalSection(&b, __FILE__, __LINE__);
  MyInitializeCriticalSection(nullptr, 1);  // refused, no crash
  MyEnterCriticalSection(nullptr, __FILE__, __LINE__);

  SetCriticalSectionSpinCountSetting(4000);
  SetDeviceSectionSpinHook(nullptr);
}

// --- Spin lock -------------------------------------------------------------------

TEST(SpinLock, EnterAnswersAndLeavesTheCounterAsStated) {
  struct Case {
    const char* name;
    int32_t counter;
    int spinCount;
    unsigned flags;
    int result;
    int32_t counterAfter;
  };
  const Case cases[] = {
      {"free", 0, 0, 0, 1, 1},
      {"held, spin 0", 1, 0, 0, 0, 1},
      {"held, spin 0, stay counted", 1, 0, kSpinStayCounted, 0, 2},
      {"held, spin -2 enters anyway", 1, -2, 0, 1, 2},
      {"held, bounded spinning", 1, 50, 0, 0, 1},
      {"held, first pass sleeps", 1, 2, kSpinSleepFirst, 0, 1},
  };
  for (const Case& c : cases) {
    int32_t counter = c.counter;
    EXPECT_EQ(SpinLockEnter(&counter, c.spinCount, c.flags), c.result) << c.name;
    EXPECT_EQ(counter, c.counterAfter) << c.name;
  }
  EXPECT_EQ(SpinLockEnter(nullptr, 0, 0), 0);
}

TEST(SpinLock, AStrayLeaveCannotMakeTheLockUnusable) {
  int32_t counter = 0;
  SpinLockLeave(&counter);
  EXPECT_EQ(counter, 0);
  EXPECT_EQ(SpinLockEnter(&counter, 0, 0), 1);
  SpinLockLeave(&counter);
  EXPECT_EQ(counter, 0);
  SpinLockLeave(nullptr);
}

TEST(SpinLock, AnEndlessWaiterEntersOnceTheHolderLeaves) {
  int32_t counter = 0;
  ASSERT_EQ(SpinLockEnter(&counter, 0, 0), 1);
  plat::Event started;
  std::atomic<int> result{-1};
  std::thread waiter([&] {
    started.set();
    result = SpinLockEnter(&counter, -1, kSpinSleepEvery10000);
  });
  started.wait();
  EXPECT_EQ(result, -1);
  SpinLockLeave(&counter);
  waiter.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(counter, 1);
}

TEST(SpinLock, TheScopedFormUndoesExactlyWhatItAdded) {
  int32_t counter = 0;
  {
    CSpinLock guard(&counter, 0, 0);
    EXPECT_TRUE(guard.IsHeld());
    EXPECT_EQ(counter, 1);
  }
  EXPECT_EQ(counter, 0);
  {
    CSpinLock guard(&counter, 0, kSpinGuardNoLeave);
    EXPECT_TRUE(guard.IsHeld());
  }
  EXPECT_EQ(counter, 1) << "flag 1: the caller leaves";

  // Held by someone else (counter 1).
  {
    CSpinLock guard(&counter, 0, 0);
    EXPECT_FALSE(guard.IsHeld());
  }
  EXPECT_EQ(counter, 1);
  {
    CSpinLock guard(&counter, 0, kSpinStayCounted | kSpinGuardAssumeHeld);
    EXPECT_TRUE(guard.IsHeld());
    EXPECT_EQ(counter, 2);
  }
  EXPECT_EQ(counter, 1) << "the failed caller's count is taken back";
  {
    CSpinLock guard(&counter, 0, kSpinGuardAssumeHeld);
    EXPECT_TRUE(guard.IsHeld());
  }
  EXPECT_EQ(counter, 1) << "the other holder keeps the lock";
}

}  // namespace
