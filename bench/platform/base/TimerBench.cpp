// The 1 ms periodic timer over one second: mean period and jitter, on an idle
// machine and with every core but one kept busy by spinning threads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/base/PeriodicTimer.h"
#include "platform/base/Sync.h"
#include "platform/base/Thread.h"
#include "platform/base/Time.h"

namespace {

constexpr int kTicks = 1000;

void BM_PeriodicTimer1ms(benchmark::State& state) {
  const bool loaded = state.range(0) != 0;
  std::atomic<bool> stop{false};
  std::vector<plat::Thread> spinners;
  if (loaded) {
    int cores = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
    for (int i = 0; i < cores - 1; ++i) {
      spinners.emplace_back("spinner", [&] {
        while (!stop.load(std::memory_order_relaxed)) {
        }
      });
    }
  }

  std::vector<int64_t> stamps(kTicks + 1);
  double meanUs = 0, stddevUs = 0, maxDevUs = 0;
  for (auto _ : state) {
    std::atomic<int> count{0};
    plat::Event done;
    uint32_t id = plat::startTimerEvent(1, [&] {
      int n = count.load();
      if (n > kTicks) return;
      stamps[n] = plat::highResCounter();
      count.store(n + 1);
      if (n == kTicks) done.set();
    });
    done.wait(10'000);
    plat::killTimerEvent(id);

    std::vector<double> periodsUs;
    for (int i = 1; i <= kTicks; ++i) periodsUs.push_back((stamps[i] - stamps[i - 1]) / 1000.0);
    double sum = 0;
    for (double p : periodsUs) sum += p;
    meanUs = sum / kTicks;
    double square = 0;
    maxDevUs = 0;
    for (double p : periodsUs) {
      square += (p - meanUs) * (p - meanUs);
      maxDevUs = std::max(maxDevUs, std::abs(p - 1000.0));
    }
    stddevUs = std::sqrt(square / kTicks);
  }
  stop = true;
  spinners.clear();
  state.counters["mean_period_us"] = meanUs;
  state.counters["jitter_stddev_us"] = stddevUs;
  state.counters["max_deviation_us"] = maxDevUs;
  state.SetLabel(loaded ? "busy cores" : "idle");
}

BENCHMARK(BM_PeriodicTimer1ms)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
