// A progress position the abort window already shows against an empty call:
// long operations report their fraction for every block they work on, and
// the box may only redraw when the bar or the percentage moved.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "app/MainFrame.h"
#include "app/WaitBoxes.h"
#include "core/Settings.h"
#include "core/SettingsIni.h"
#include "platform/base/Paths.h"
#include "platform/ui/frame/MenuResources.h"
#include "platform/ui/wnd/Dialog.h"
#include "platform/ui/wnd/Window.h"

namespace {

constexpr int kCalls = 1000000;

[[gnu::noinline]] void emptyCall(CAbortWindow* box, float fraction) {
  benchmark::DoNotOptimize(box);
  benchmark::DoNotOptimize(fraction);
}

template <typename F>
double timed(F f) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kCalls; ++i) f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_UnchangedAbortWindowProgress(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / "corvadyne-waitbox-bench";
  std::filesystem::create_directories(folder);
  SetMainSettingsFilePath(folder / "corvadyne.ini");
  plat::registerFrameKitClasses();
  plat::loadMenuResources(plat::programFolder() / "menus");
  plat::loadDialogTemplates(plat::programFolder() / "dialogs");
  InitGUILibrary(nullptr, nullptr, 12, 1);
  MainSettings.Flags2 |= 0x8;
  {
    CMainFrame frame;
    plat::Rect r{0, 0, 1000, 640};
    if (!frame.loadFrame(kMainFrameResource, plat::WS_OVERLAPPEDWINDOW, nullptr, &r)) {
      state.SkipWithError("no main frame");
      return;
    }
    CAbortWindow box("Normalisiere Spur 1", 0, frame.hwnd());
    if (!box.HasWindow()) {
      state.SkipWithError("no abort window");
      return;
    }
    box.SetProgress(0.5f);
    double unchanged = 0, empty = 0;
    for (auto _ : state) {
      unchanged = timed([&] { box.SetProgress(0.5f); });
      empty = timed([&] { emptyCall(&box, 0.5f); });
    }
    state.counters["unchanged_vs_empty"] = unchanged / empty;
    state.counters["ns_per_unchanged"] = unchanged / kCalls * 1e9;
    state.SetItemsProcessed(state.iterations() * kCalls);
  }
  SetMainSettingsFilePath({});
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_UnchangedAbortWindowProgress)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
