// Status texts and progress positions that change nothing (a repeated text
// of pane 1, a position on the same pixel) against an empty call: they are
// made from worker progress and the heartbeat many times a second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "app/CorStatusBar.h"
#include "core/Settings.h"
#include "core/SettingsIni.h"
#include "platform/base/Paths.h"
#include "platform/ui/frame/MenuResources.h"

namespace {

constexpr int kCalls = 1000000;

[[gnu::noinline]] void emptyCall(CMainFrame* frame, const char* text, int pane, uint32_t kind) {
  benchmark::DoNotOptimize(frame);
  benchmark::DoNotOptimize(text);
  benchmark::DoNotOptimize(pane);
  benchmark::DoNotOptimize(kind);
}

template <typename F>
double timed(F f) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kCalls; ++i) f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_UnchangedStatusAndProgress(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / "corvadyne-status-bench";
  std::filesystem::create_directories(folder);
  SetMainSettingsFilePath(folder / "corvadyne.ini");
  plat::registerFrameKitClasses();
  plat::loadMenuResources(plat::programFolder() / "menus");
  MainSettings.Flags2 |= 0x8;
  CMainFrame frame;
  plat::Rect r{0, 0, 1000, 640};
  if (!frame.loadFrame(kMainFrameResource, plat::WS_OVERLAPPEDWINDOW, nullptr, &r)) {
    state.SkipWithError("no main frame");
    return;
  }
  SetStatusBarText(&frame, "24 Bit Playback", 1, 0x10001);
  const ProgressRange range{0, 1000000000, true};
  StartProgressBar(&frame, 0, 0, 0, true);
  SetProgressPosition(&frame, 1000, &range, 0, 0);
  double text = 0, progress = 0, empty = 0;
  for (auto _ : state) {
    text = timed([&] { SetStatusBarText(&frame, "24 Bit Playback", 1, 0x10001); });
    progress = timed([&] { SetProgressPosition(&frame, 1001, &range, 0, 0); });
    empty = timed([&] { emptyCall(&frame, "24 Bit Playback", 1, 0x10001); });
  }
  state.counters["status_vs_empty"] = text / empty;
  state.counters["progress_vs_empty"] = progress / empty;
  state.SetItemsProcessed(state.iterations() * kCalls * 2);
  ClearProgressBar(&frame);
  SetMainSettingsFilePath({});
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_UnchangedStatusAndProgress)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
