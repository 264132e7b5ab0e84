#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Log.h"
#include "platform/base/Sync.h"
#include "platform/base/Thread.h"

namespace {

// A safety net only: conditions are expected within milliseconds.
bool eventually(const std::function<bool()>& condition) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

std::vector<plat::Thread> startWaiters(int count, plat::Event& event, std::atomic<int>& released) {
  std::vector<plat::Thread> threads;
  for (int i = 0; i < count; ++i) {
    threads.emplace_back("waiter", [&] {
      if (event.wait(plat::kInfinite)) ++released;
    });
  }
  return threads;
}

}  // namespace

TEST(Event, AutoResetReleasesOneWaiterPerSet) {
  plat::Event event(plat::Event::Reset::Auto);
  std::atomic<int> released{0};
  auto waiters = startWaiters(4, event, released);
  for (int k = 1; k <= 4; ++k) {
    event.set();
    ASSERT_TRUE(eventually([&] { return released >= k; }));
    EXPECT_EQ(released, k);
  }
  waiters.clear();
  EXPECT_FALSE(event.wait(0)) << "the last set was consumed";

  event.set();
  event.set();  // already set: no effect
  EXPECT_TRUE(event.wait(0));
  EXPECT_FALSE(event.wait(0));
}

TEST(Event, ManualResetReleasesEveryWaiterUntilReset) {
  plat::Event event(plat::Event::Reset::Manual);
  std::atomic<int> released{0};
  auto waiters = startWaiters(4, event, released);
  event.set();
  ASSERT_TRUE(eventually([&] { return released == 4; }));
  waiters.clear();
  EXPECT_TRUE(event.wait(0));
  EXPECT_TRUE(event.wait(0));
  event.reset();
  EXPECT_FALSE(event.wait(0));
}

TEST(Event, WaitTimesOutAndInitialStateCounts) {
  plat::Event unset;
  EXPECT_FALSE(unset.wait(0));
  EXPECT_FALSE(unset.wait(5));

  plat::Event initiallySet(plat::Event::Reset::Auto, true);
  EXPECT_TRUE(initiallySet.wait(5));
  EXPECT_FALSE(initiallySet.wait(0));
}

// Each set waits until the previous signal was taken; a signal handed to a
// waiter that has just timed out would be lost and stall the loop.
TEST(Event, SignalRacingATimeoutIsNeverLost) {
  plat::Event event;
  std::atomic<int> taken{0};
  std::atomic<bool> stop{false};
  plat::Thread waiter("waiter", [&] {
    while (!stop) {
      if (event.wait(1)) ++taken;
    }
  });
  for (int i = 1; i <= 200; ++i) {
    event.set();
    ASSERT_TRUE(eventually([&] { return taken == i; })) << "signal " << i << " lost";
  }
  stop = true;
}

TEST(WaitAny, AnswersTheLowestSetEventAndResetsOnlyThat) {
  plat::Event autoA(plat::Event::Reset::Auto);
  plat::Event manualB(plat::Event::Reset::Manual);
  plat::Event autoC(plat::Event::Reset::Auto);
  plat::Event* events[] = {&autoA, &manualB, &autoC};

  EXPECT_EQ(plat::waitAny(events, 0), -1);
  EXPECT_EQ(plat::waitAny(events, 5), -1);

  manualB.set();
  autoC.set();
  EXPECT_EQ(plat::waitAny(events, 0), 1);
  EXPECT_EQ(plat::waitAny(events, 0), 1) << "manual-reset stays set";
  manualB.reset();
  EXPECT_EQ(plat::waitAny(events, 0), 2);
  EXPECT_EQ(plat::waitAny(events, 0), -1) << "auto-reset was consumed";

  std::atomic<int> result{-2};
  plat::Thread waiter("waitAny", [&] { result = plat::waitAny(events, plat::kInfinite); });
  autoC.set();
  waiter.join();
  EXPECT_EQ(result, 2);
  EXPECT_FALSE(autoC.wait(0));

  {
    std::atomic<int> lines{0};
    plat::setLogSink([&](plat::LogLevel, std::string_view) { ++lines; });
    EXPECT_EQ(plat::waitAny({}, 0), -1);
    plat::Event* withNull[] = {&autoA, nullptr};
    EXPECT_EQ(plat::waitAny(withNull, 0), -1);
    plat::setLogSink({});
    EXPECT_EQ(lines, 2);
  }
}

// Two auto-reset events set while one thread waits for either: it takes
// exactly one of them and the other stays set.
TEST(WaitAny, ConcurrentSignalsAreTakenOnce) {
  for (int round = 0; round < 50; ++round) {
    plat::Event a, b;
    plat::Event* events[] = {&a, &b};
    std::atomic<int> result{-2};
    plat::Thread waiter("waitAny", [&] { result = plat::waitAny(events, plat::kInfinite); });
    plat::Thread setA("setA", [&] { a.set(); });
    b.set();
    waiter.join();
    setA.join();
    ASSERT_TRUE(result == 0 || result == 1);
    EXPECT_EQ(int{a.wait(0)} + int{b.wait(0)}, 1) << "round " << round;
  }
}

TEST(CriticalSection, IsReentrantAndShowsOwnerAndCountsToOtherThreads) {
  plat::CriticalSection section;
  section.setSpinCount(4000);
  EXPECT_EQ(section.spinCount(), 4000u);
  EXPECT_EQ(section.owningThread(), 0u);

  const uint32_t self = plat::currentThreadId();
  section.enter();
  EXPECT_TRUE(section.tryEnter());
  {
    plat::CriticalSectionLock lock(section);
    EXPECT_EQ(section.recursionCount(), 3);
  }
  EXPECT_EQ(section.recursionCount(), 2);

  plat::Thread("observer", [&] {
    EXPECT_EQ(section.owningThread(), self);
    EXPECT_EQ(section.recursionCount(), 2);
    EXPECT_FALSE(section.tryEnter());
  }).join();

  std::atomic<bool> entered{false};
  std::atomic<uint32_t> ownerInside{0};
  plat::Thread blocked("blocked", [&] {
    plat::CriticalSectionLock lock(section);
    entered = true;
    ownerInside = section.owningThread();
  });
  ASSERT_TRUE(eventually([&] { return section.waiterCount() == 1; }));
  EXPECT_FALSE(entered);
  section.leave();
  EXPECT_FALSE(entered) << "still held once";
  section.leave();
  blocked.join();
  EXPECT_TRUE(entered);
  EXPECT_EQ(ownerInside, blocked.id());
  EXPECT_EQ(section.owningThread(), 0u);
  EXPECT_EQ(section.recursionCount(), 0);
  EXPECT_EQ(section.waiterCount(), 0);
}

TEST(CriticalSection, LeaveByANonOwnerIsIgnoredWithAWarning) {
  std::vector<plat::LogLevel> levels;
  plat::setLogSink([&](plat::LogLevel level, std::string_view) { levels.push_back(level); });
  plat::CriticalSection section;
  section.leave();  // not entered at all
  section.enter();
  plat::Thread("intruder", [&] { section.leave(); }).join();
  EXPECT_EQ(section.owningThread(), plat::currentThreadId());
  EXPECT_EQ(section.recursionCount(), 1);
  plat::Thread("tryEnter", [&] { EXPECT_FALSE(section.tryEnter()); }).join();
  section.leave();
  plat::Thread("tryEnter", [&] {
    EXPECT_TRUE(section.tryEnter());
    section.leave();
  }).join();
  plat::setLogSink({});
  EXPECT_EQ(levels, (std::vector{plat::LogLevel::Warning, plat::LogLevel::Warning}));
}

TEST(CriticalSection, ExcludesOtherThreadsUnderContention) {
  plat::CriticalSection section;
  int64_t plain = 0;
  std::vector<plat::Thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back("contender", [&] {
      for (int i = 0; i < 20000; ++i) {
        plat::CriticalSectionLock outer(section);
        plat::CriticalSectionLock inner(section);
        ++plain;
      }
    });
  }
  threads.clear();
  EXPECT_EQ(plain, 4 * 20000);
}

TEST(Interlocked, ReturnValuesFollowTheWin32Rules) {
  int32_t w = 5;
  EXPECT_EQ(plat::interlockedIncrement(&w), 6);
  EXPECT_EQ(plat::interlockedDecrement(&w), 5);
  EXPECT_EQ(plat::interlockedExchange(&w, 9), 5);
  EXPECT_EQ(plat::interlockedExchangeAdd(&w, 3), 9);
  EXPECT_EQ(w, 12);
  EXPECT_EQ(plat::interlockedCompareExchange(&w, 1, 7), 12) << "no match: unchanged";
  EXPECT_EQ(w, 12);
  EXPECT_EQ(plat::interlockedCompareExchange(&w, 1, 12), 12);
  EXPECT_EQ(w, 1);

  int32_t top = INT32_MAX;
  EXPECT_EQ(plat::interlockedIncrement(&top), INT32_MIN) << "wraps";
  EXPECT_EQ(plat::interlockedDecrement(&top), INT32_MAX);

  int64_t wide = int64_t{1} << 40;
  EXPECT_EQ(plat::interlockedIncrement(&wide), (int64_t{1} << 40) + 1);
  EXPECT_EQ(plat::interlockedExchangeAdd(&wide, int64_t{1} << 33), (int64_t{1} << 40) + 1);
  const int64_t before = wide;
  EXPECT_EQ(plat::interlockedCompareExchange(&wide, int64_t{-1}, before), before);
  EXPECT_EQ(wide, -1);
  EXPECT_EQ(plat::interlockedExchange(&wide, int64_t{3}), -1);
  EXPECT_EQ(plat::interlockedDecrement(&wide), 2);
}

TEST(Interlocked, TotalsAreExactUnderContention) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  int32_t counter = 0;
  int32_t sum = 0;
  int64_t casCounter = 0;
  int32_t ticket = 0;
  std::vector<int32_t> owners(kThreads * kRounds, -1);
  std::vector<plat::Thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back("interlocked", [&, t] {
      for (int i = 0; i < kRounds; ++i) {
        plat::interlockedIncrement(&counter);
        plat::interlockedIncrement(&counter);
        plat::interlockedDecrement(&counter);
        plat::interlockedExchangeAdd(&sum, t + 1);
        int64_t seen = plat::interlockedExchangeAdd(&casCounter, int64_t{0});
        while (plat::interlockedCompareExchange(&casCounter, seen + 1, seen) != seen) {
          seen = plat::interlockedExchangeAdd(&casCounter, int64_t{0});
        }
        // Every ticket goes to exactly one thread.
        owners[plat::interlockedIncrement(&ticket) - 1] = t;
      }
    });
  }
  threads.clear();
  EXPECT_EQ(counter, kThreads * kRounds);
  EXPECT_EQ(sum, kRounds * (1 + 2 + 3 + 4));
  EXPECT_EQ(casCounter, kThreads * kRounds);
  EXPECT_EQ(std::count(owners.begin(), owners.end(), -1), 0);
}
