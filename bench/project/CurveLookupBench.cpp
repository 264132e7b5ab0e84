// Step lookups and sorted inserts on an object curve with many points.
#include <benchmark/benchmark.h>

#include "core/ProjectRecords.h"
#include "project/RubberCurves.h"

namespace {

struct ObjectWithCurve {
  explicit ObjectWithCurve(int64_t points)
      : object(static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, 0))) {
    RubberCurve* c = FindObjectCurve(object, 4, 1);
    for (int64_t i = 0; i < points; ++i)
      InsertCurvePoint(c, i * 100, static_cast<float>(i % 1000), 0, 0.0);
  }
  ~ObjectWithCurve() { FreePlayListEntry(object, 0); }
  PlayListEntry* object;
};

void BM_ValueBeforeInTheMiddle(benchmark::State& state) {
  ObjectWithCurve t(state.range(0));
  const int64_t middle = state.range(0) * 50 + 7;
  for (auto _ : state) benchmark::DoNotOptimize(ObjectCurveValueBefore(t.object, 4, middle));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ValueBeforeInTheMiddle)->RangeMultiplier(10)->Range(10, 100000)->Complexity();

void BM_ValueAfterInTheMiddle(benchmark::State& state) {
  ObjectWithCurve t(state.range(0));
  const int64_t middle = state.range(0) * 50 + 7;
  for (auto _ : state) benchmark::DoNotOptimize(ObjectCurveValueAfter(t.object, 4, middle));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ValueAfterInTheMiddle)->RangeMultiplier(10)->Range(10, 100000)->Complexity();

void BM_FillInOrder(benchmark::State& state) {
  for (auto _ : state) {
    ObjectWithCurve t(state.range(0));
    benchmark::DoNotOptimize(t.object);
  }
}
BENCHMARK(BM_FillInOrder)->Arg(1000)->Arg(10000);

}  // namespace
