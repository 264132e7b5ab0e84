// A heartbeat tick with nothing due (nothing plays, no project, every stamp
// recent) against an empty call: such a tick only tests flags, and it runs
// every 30 ms for the whole run.
#include <benchmark/benchmark.h>

#include <chrono>

#include "app/Heartbeat.h"
#include "app/HeartbeatCallees.h"
#include "app/HeartbeatWiring.h"
#include "core/Settings.h"
#include "platform/ui/wnd/Window.h"

namespace {

constexpr int kCalls = 200000;

[[gnu::noinline]] void emptyCall(CMainFrame* frame) { benchmark::DoNotOptimize(frame); }

template <typename F>
double timed(F f) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kCalls; ++i) f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_IdleHeartbeatTick(benchmark::State& state) {
  plat::ManualClock clock;
  plat::setMessageClock(&clock);
  clock.set(100000);
  InstallHeartbeat();
  MainSettings.AutoSaveTime = 10;
  HeartbeatState& st = heartbeatState();
  double tick = 0, empty = 0;
  for (auto _ : state) {
    // Every stamp just set: nothing is due.
    st.autoSaveStamp = st.blinkStamp = st.oneSecondStamp = st.drainStamp = st.recordTimeStamp =
        clock.nowMs();
    tick = timed([&] { RunHeartbeat(nullptr); });
    empty = timed([&] { emptyCall(nullptr); });
  }
  state.counters["idle_tick_vs_empty"] = tick / empty;
  state.SetItemsProcessed(state.iterations() * kCalls);
  heartbeatCallees() = HeartbeatCallees{};
  plat::setMessageClock(nullptr);
}
BENCHMARK(BM_IdleHeartbeatTick)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
