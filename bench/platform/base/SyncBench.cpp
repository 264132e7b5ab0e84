// Uncontended costs of the synchronisation layer: a critical section round
// trip (plain and nested) and an auto-reset event set and wait.
#include <benchmark/benchmark.h>

#include "platform/base/Sync.h"

namespace {

void BM_CriticalSectionEnterLeave(benchmark::State& state) {
  plat::CriticalSection section;
  for (auto _ : state) {
    section.enter();
    section.leave();
  }
}
BENCHMARK(BM_CriticalSectionEnterLeave);

void BM_CriticalSectionNestedEnterLeave(benchmark::State& state) {
  plat::CriticalSection section;
  section.enter();
  for (auto _ : state) {
    section.enter();
    section.leave();
  }
  section.leave();
}
BENCHMARK(BM_CriticalSectionNestedEnterLeave);

void BM_EventSetWait(benchmark::State& state) {
  plat::Event event;
  for (auto _ : state) {
    event.set();
    benchmark::DoNotOptimize(event.wait(plat::kInfinite));
  }
}
BENCHMARK(BM_EventSetWait);

}  // namespace
