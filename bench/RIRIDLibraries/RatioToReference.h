// The GUI library benchmarks report each measured paint or layout as a ratio
// to a reference operation timed in the same process, so that the figure
// does not depend on the machine's speed.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace benchratio {

// Mean seconds of `runs` calls of f.
template <class F>
double secondsPerRun(F&& f, int runs) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}

// Runs `work` under the benchmark's loop and reports its time per run as
// "ratio_to_reference", against 20 runs of `reference`.
template <class W, class R>
void measure(benchmark::State& state, W&& work, R&& reference) {
  const double ref = secondsPerRun(reference, 20);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) work();
  const double per =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
      static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.counters["ratio_to_reference"] = ref > 0 ? per / ref : 0;
}

}  // namespace benchratio
