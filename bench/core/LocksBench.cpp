// Uncontended round trips of the named lock guards and a list guard, beside a
// bare critical section in the same process as the reference: the ratio of
// the two is the cost of the deadlock bookkeeping.
#include <benchmark/benchmark.h>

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

}  // namespace
