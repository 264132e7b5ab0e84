// Uncontended round trips of the named lock guards and a list guard, beside a
// bare critical section in the same process as the reference: the ratio of
// the two is the cost of the deadlock bookkeeping.
#include <benchmark/benchmark.h>

#include <chrono>

#include "core/AccessLocks.h"
#include "core/SpinLock.h"
#include "platform/base/Sync.h"

namespace {

void BM_BareCriticalSection(benchmark::State& state) {
  plat::CriticalSection section;
  for (auto _ : state) {
    section.enter();
    section.leave();
  }
}
BENCHMARK(BM_BareCriticalSection);

template <typename Guard>
void BM_NamedGuard(benchmark::State& state) {
  for (auto _ : state) {
    Guard guard(1);
    benchmark::DoNotOptimize(guard.IsHeld());
  }
}
BENCHMARK(BM_NamedGuard<CPlayLock>)->Name("BM_CPlayLock");
BENCHMARK(BM_NamedGuard<CPlayBufferLock>)->Name("BM_CPlayBufferLock");
BENCHMARK(BM_NamedGuard<CPageAccess>)->Name("BM_CPageAccess");

void BM_CDSPLock(benchmark::State& state) {
  for (auto _ : state) {
    CDSPLock guard(__FILE__, __LINE__, 1);
    benchmark::DoNotOptimize(guard.IsHeld());
  }
}
BENCHMARK(BM_CDSPLock);

void BM_CListAccess(benchmark::State& state) {
  for (auto _ : state) {
    CListAccess guard(1, 0);
    benchmark::DoNotOptimize(guard.IsHeld());
  }
}
BENCHMARK(BM_CListAccess);

void BM_NestedCPlayLock(benchmark::State& state) {
  CPlayLock outer(1);
  for (auto _ : state) {
    CPlayLock guard(1);
    benchmark::DoNotOptimize(guard.IsHeld());
  }
}
BENCHMARK(BM_NestedCPlayLock);

void BM_SpinLock(benchmark::State& state) {
  int32_t counter = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SpinLockEnter(&counter, 0, 0));
    SpinLockLeave(&counter);
  }
}
BENCHMARK(BM_SpinLock);

// Both loops in one run, so that the ratio is taken under the same machine
// conditions: the "ratio" counter is guard time over bare-section time.
template <typename Guard>
void BM_RatioToBareSection(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  constexpr int kRounds = 1000;
  plat::CriticalSection section;
  Clock::duration bare{}, guarded{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
      section.enter();
      section.leave();
    }
    const auto t1 = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
      Guard guard;
      benchmark::DoNotOptimize(guard.IsHeld());
    }
    const auto t2 = Clock::now();
    bare += t1 - t0;
    guarded += t2 - t1;
  }
  state.counters["ratio"] = static_cast<double>(guarded.count()) / bare.count();
}

struct PlayLockGuard : CPlayLock {
  PlayLockGuard() : CPlayLock(1) {}
};
struct ListAccessGuard : CListAccess {
  ListAccessGuard() : CListAccess(1, 0) {}
};
BENCHMARK(BM_RatioToBareSection<PlayLockGuard>)->Name("BM_RatioCPlayLock");
BENCHMARK(BM_RatioToBareSection<ListAccessGuard>)->Name("BM_RatioCListAccess");

}  // namespace
