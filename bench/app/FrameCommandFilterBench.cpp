// The update pass of the frame's window menu ("Fenster", its tool windows,
// workspaces and video sizes) through CMainFrame::onCmdMsg while recording
// runs: with the frame's command filter against the same requests without
// it, as a ratio in one process.
#include <benchmark/benchmark.h>

#include <chrono>

#include "app/FrameToolCommands.h"
#include "app/MainFrame.h"
#include "core/Settings.h"
#include "record/InputMonitoring.h"
#include "record/RecordState.h"

namespace {

constexpr int kPasses = 2000;
constexpr plat::UINT kWindowMenu[] = {57650, 57651, 57652, 57649, 33021, 33060, 33158, 33140,
                                      33275, 42322, 34417, 34485, 34486, 42337, 42595, 33812,
                                      33824, 33813, 33891, 33892, 33522, 33523, 33526, 33525,
                                      33520, 33900, 33897, 33898, 33899, 33535, 33279, 33975};

template <typename F>
double timed(F f) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kPasses; ++i) f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_WindowMenuUpdateWithAndWithoutTheFilterWhileRecording(benchmark::State& state) {
  // A multitrack recording of a VIP runs.
  monitoringHooks().playbackRuns = [] { return true; };
  const int32_t savedFlags = MainSettings.Flags;
  MainSettings.Flags = (MainSettings.Flags | 0x4) & ~0x8;
  sb_RecordState.fetch_or(0x80);
  RecordRunning.store(1);
  const MainFrameServices saved = mainFrameServices();
  double filtered = 0, unfiltered = 0;
  int greyed = 0;
  {
    CMainFrame frame;
    AddFrameToolCommands(&frame);
    const auto pass = [&] {
      greyed = 0;
      for (const plat::UINT id : kWindowMenu) {
        plat::CommandUi ui(id);
        frame.onCmdMsg(id, plat::CN_UPDATE_COMMAND_UI, &ui);
        greyed += ui.enabled() ? 0 : 1;
      }
    };
    for (auto _ : state) {
      mainFrameServices().filterCommand = nullptr;
      unfiltered = timed(pass);
      mainFrameServices().filterCommand = &FrameCommandFilter;
      filtered = timed(pass);
    }
  }
  mainFrameServices() = saved;
  RecordRunning.store(0);
  sb_RecordState.fetch_and(~0x80u);
  monitoringHooks() = MonitoringHooks{};
  MainSettings.Flags = savedFlags;
  state.counters["filtered_over_unfiltered"] = unfiltered > 0 ? filtered / unfiltered : 0;
  state.counters["greyed_items"] = greyed;
}
BENCHMARK(BM_WindowMenuUpdateWithAndWithoutTheFilterWhileRecording)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
