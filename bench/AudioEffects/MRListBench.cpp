// Owner-thread walk of a 64-member multi-reader list: the reads of the owner
// take no lock, so the cost is the pointer chase alone.
#include <benchmark/benchmark.h>

#include "AudioEffects/MRList.h"

namespace {

void BM_OwnerWalk64(benchmark::State& state) {
  CMRList<int> list(kChainMemberListSwitches);
  static int values[64];
  for (int& v : values) list.AddTail(&v);
  for (auto _ : state) {
    int n = 0;
    for (int* v = list.GetFirst(0); v; v = list.GetNext(0)) ++n;
    benchmark::DoNotOptimize(n);
  }
  while (list.GetFirst(0)) list.RemoveCurrent(true);
  list.PurgeDeferred(true);
}
BENCHMARK(BM_OwnerWalk64);

}  // namespace
