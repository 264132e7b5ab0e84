#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/base/Log.h"
#include "platform/base/PeriodicTimer.h"
#include "platform/base/Thread.h"
#include "platform/base/Time.h"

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

}  // namespace

TEST(Time, TickCountAndCounterAgreeAndNeverGoBack) {
  uint32_t tick0 = plat::tickCountMs();
  int64_t counter0 = plat::highResCounter();
  plat::sleepMs(20);
  int64_t counter1 = plat::highResCounter();
  uint32_t tick1 = plat::tickCountMs();

  ASSERT_EQ(plat::highResFrequency(), 1'000'000'000);
  int64_t counterMs = (counter1 - counter0) / (plat::highResFrequency() / 1000);
  uint32_t tickMs = tick1 - tick0;  // unsigned difference survives the wrap
  EXPECT_GE(counterMs, 20);
  EXPECT_GE(int64_t{tickMs} + 1, counterMs) << "the ticks bracket the counter readings";
  EXPECT_LE(int64_t{tickMs}, counterMs + 1);

  int64_t last = plat::highResCounter();
  uint32_t lastTick = plat::tickCountMs();
  for (int i = 0; i < 1000; ++i) {
    int64_t now = plat::highResCounter();
    uint32_t nowTick = plat::tickCountMs();
    ASSERT_GE(now, last);
    ASSERT_LT(nowTick - lastTick, 0x80000000u);
    last = now;
    lastTick = nowTick;
  }
}

TEST(Time, LocalTimeAndCTimeMatchTheCLibrary) {
  ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  for (int attempt = 0; attempt < 5; ++attempt) {
    time_t before = std::time(nullptr);
    plat::LocalTime t = plat::localTime();
    uint32_t c = plat::cTime32();
    if (std::time(nullptr) != before) continue;  // a second boundary passed
    tm expected{};
    localtime_r(&before, &expected);
    EXPECT_EQ(t.year, expected.tm_year + 1900);
    EXPECT_EQ(t.month, expected.tm_mon + 1);
    EXPECT_EQ(t.dayOfWeek, expected.tm_wday);
    EXPECT_EQ(t.day, expected.tm_mday);
    EXPECT_EQ(t.hour, expected.tm_hour);
    EXPECT_EQ(t.minute, expected.tm_min);
    EXPECT_EQ(t.second, expected.tm_sec);
    EXPECT_GE(t.milliseconds, 0);
    EXPECT_LT(t.milliseconds, 1000);
    EXPECT_EQ(c, static_cast<uint32_t>(before));
    break;
  }
  ::unsetenv("TZ");
  tzset();
}

TEST(Time, Rand15IsTheCSequencePerThread) {
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  auto firstFive = [] {
    std::vector<int> v;
    for (int i = 0; i < 5; ++i) v.push_back(plat::rand15());
    return v;
  };
  plat::seedRand15(1);
  EXPECT_EQ(firstFive(), std::vector<int>(std::begin(expected), std::end(expected)));

  plat::seedRand15(12345);
  std::vector<int> fresh;
  plat::Thread("rand", [&] { fresh = firstFive(); }).join();
  EXPECT_EQ(fresh, std::vector<int>(std::begin(expected), std::end(expected)))
      << "a new thread starts from seed 1";

  for (int i = 0; i < 10000; ++i) {
    int r = plat::rand15();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 32767);
  }
}

TEST(PeriodicTimer, KillWaitsForARunningCallbackAndStopsItForGood) {
  std::atomic<int> calls{0};
  std::atomic<bool> inside{false};
  auto owned = std::make_shared<int>(0);
  std::weak_ptr<int> watch = owned;
  uint32_t id = plat::startTimerEvent(1, [&, owned = std::move(owned)] {
    inside = true;
    ++calls;
    plat::sleepMs(2);  // overruns the period
    inside = false;
  });
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(eventually([&] { return calls >= 5; }));
  ASSERT_TRUE(eventually([&] { return inside.load(); }));
  EXPECT_TRUE(plat::killTimerEvent(id));
  EXPECT_FALSE(inside) << "kill returned while the callback ran";
  EXPECT_TRUE(watch.expired()) << "the callback is destroyed before kill returns";
  int after = calls;
  plat::sleepMs(10);
  EXPECT_EQ(calls, after);

  std::atomic<int> quiet{0};
  plat::setLogSink([&](plat::LogLevel, std::string_view) { ++quiet; });
  EXPECT_FALSE(plat::killTimerEvent(id));
  plat::setLogSink({});
  EXPECT_EQ(quiet, 1);

  // The timer thread may have ended with the last event; a new one restarts it.
  std::atomic<int> again{0};
  uint32_t next = plat::startTimerEvent(1, [&] { ++again; });
  ASSERT_TRUE(eventually([&] { return again >= 2; }));
  EXPECT_TRUE(plat::killTimerEvent(next));
}

TEST(PeriodicTimer, CallbacksMayKillThemselvesAndStartOthers) {
  std::atomic<uint32_t> selfId{0};
  std::atomic<int> calls{0};
  std::atomic<bool> killResult{false};
  std::atomic<uint32_t> childId{0};
  std::atomic<int> childCalls{0};
  uint32_t id = plat::startTimerEvent(1, [&] {
    if (selfId == 0) return;
    if (++calls == 1) childId = plat::startTimerEvent(2, [&] { ++childCalls; });
    if (calls == 3) killResult = plat::killTimerEvent(selfId);
  });
  ASSERT_NE(id, 0u);
  selfId = id;
  ASSERT_TRUE(eventually([&] { return killResult.load(); }));
  ASSERT_TRUE(eventually([&] { return childCalls >= 2; }));
  EXPECT_TRUE(plat::killTimerEvent(childId));
  plat::sleepMs(5);
  EXPECT_EQ(calls, 3);
}

TEST(PeriodicTimer, ManyEventsAndOneShotsRunAndBadPeriodsAreRefused) {
  constexpr int kEvents = 40;
  std::vector<std::atomic<int>> counts(kEvents);
  std::vector<uint32_t> ids;
  for (int i = 0; i < kEvents; ++i) {
    ids.push_back(plat::startTimerEvent(1 + i % 5, [&counts, i] { ++counts[i]; }));
    ASSERT_NE(ids.back(), 0u);
  }
  std::atomic<int> oneShot{0};
  uint32_t shotId = plat::startTimerEvent(
      3, [&] { ++oneShot; }, false);
  ASSERT_NE(shotId, 0u);

  ASSERT_TRUE(eventually([&] {
    for (auto& c : counts) {
      if (c < 3) return false;
    }
    return oneShot == 1;
  }));
  // Half are killed from another thread while the rest keep running.
  plat::Thread killer("killer", [&] {
    for (int i = 0; i < kEvents; i += 2) EXPECT_TRUE(plat::killTimerEvent(ids[i]));
  });
  killer.join();
  for (int i = 1; i < kEvents; i += 2) EXPECT_TRUE(plat::killTimerEvent(ids[i]));
  std::vector<int> frozen;
  for (auto& c : counts) frozen.push_back(c);
  plat::sleepMs(10);
  for (int i = 0; i < kEvents; ++i) EXPECT_EQ(counts[i], frozen[i]) << "event " << i;
  EXPECT_EQ(oneShot, 1);

  std::atomic<int> warnings{0};
  plat::setLogSink([&](plat::LogLevel level, std::string_view) {
    if (level == plat::LogLevel::Warning) ++warnings;
  });
  EXPECT_FALSE(plat::killTimerEvent(shotId)) << "a one-shot event is gone after firing";
  EXPECT_EQ(plat::startTimerEvent(0, [] {}), 0u);
  EXPECT_EQ(plat::startTimerEvent(plat::kMaxTimerPeriodMs + 1, [] {}), 0u);
  EXPECT_EQ(plat::startTimerEvent(5, {}), 0u);
  plat::setLogSink({});
  EXPECT_EQ(warnings, 4);
  uint32_t longest = plat::startTimerEvent(plat::kMaxTimerPeriodMs, [] {});
  EXPECT_NE(longest, 0u);
  EXPECT_TRUE(plat::killTimerEvent(longest));
}
