// MIDI clock output at 120 BPM from the real 1 ms periodic timer for 10 s:
// when each 0xF8 leaves, measured on the steady clock.
//
// Counters: mean_ms is the average interval (20.833 ms wanted); jitter_ms is
// the standard deviation of the intervals; max_dev_ms the largest distance
// of a tick from its ideal time (a tick can be up to one timer period late
// by design). The mean of an absolute schedule cannot drift, so it is no
// measure of quality: jitter and the worst deviation are.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/MtcSync.h"

namespace {

using Clock = std::chrono::steady_clock;
std::vector<Clock::time_point> gTicks;

void BM_MidiClockJitter10s(benchmark::State& state) {
  for (auto _ : state) {
    gTicks.clear();
    gTicks.reserve(600);
    syncHooks() = SyncHooks{};
    syncHooks().sendShort = [](uint32_t, int) { gTicks.push_back(Clock::now()); };
    syncHooks().post = [](uint32_t, uintptr_t, intptr_t) {};
    SetupSync(nullptr, kSyncClockOut, 44100, 120.0, 4, 0.0, -1.0, 0.0);
    StartSyncOutputs();
    StartSyncTimer();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    StopSyncTimer();
    SyncStateWord.store(0);
  }
  const double ideal = 60000.0 / (120.0 * 24.0);
  std::vector<double> intervals;
  double maxDev = 0.0;
  for (size_t i = 1; i < gTicks.size(); ++i) {
    intervals.push_back(
        std::chrono::duration<double, std::milli>(gTicks[i] - gTicks[i - 1]).count());
    const double at = std::chrono::duration<double, std::milli>(gTicks[i] - gTicks[0]).count();
    maxDev = std::max(maxDev, std::abs(at - i * ideal));
  }
  double mean = 0.0, var = 0.0;
  for (double v : intervals) mean += v;
  mean /= std::max<size_t>(1, intervals.size());
  for (double v : intervals) var += (v - mean) * (v - mean);
  var /= std::max<size_t>(1, intervals.size());
  state.counters["mean_ms"] = mean;
  state.counters["jitter_ms"] = std::sqrt(var);
  state.counters["max_dev_ms"] = maxDev;
  syncHooks() = SyncHooks{};
}
BENCHMARK(BM_MidiClockJitter10s)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
