// The update handlers ask for the selected objects once per menu item and
// bar button; the cached question answers from its slot for 500 ms. Here
// the cached count (CountSelectedObjects with 256) against the count
// itself (flags 0) on a VIP of 10,000 objects, as a ratio in one process.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "app/DocumentChecks.h"
#include "arranger/model/ObjectPositions.h"
#include "core/Lists.h"
#include "core/NewProjectRequest.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/SystemBase.h"
#include "platform/ui/wnd/Window.h"

namespace {

constexpr int kObjects = 10000;
constexpr int kCalls = 2000;

template <typename F>
double timed(F f) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kCalls; ++i) f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_CachedSelectionCountAgainstCounting(benchmark::State& state) {
  if (!StartupDefaults()) {
    state.SkipWithError("no system base");
    return;
  }
  plat::ManualClock clock;
  plat::setMessageClock(&clock);
  clock.set(1000);
  const auto folder = std::filesystem::temp_directory_path();
  const std::string folderText = folder.string();
  NewProjektParams r;
  r.np_Kind = kProjektKindVip;
  r.np_Tracks = 10;
  r.np_Length = 44100 * 600;
  r.np_Name = "Bench.VIP";
  r.np_Folder = folderText.c_str();
  ProjektInfo* vip = GlobalNewProjekt(&r);
  if (!vip) {
    state.SkipWithError("no VIP");
    return;
  }
  // 1,000 objects on each of ten tracks, every third one selected.
  int made = 0;
  for (ListNode* n = ListFirst(&vip->pi_Samples); n && made < kObjects; n = ListNext(n)) {
    auto* track = reinterpret_cast<SampleInfo*>(n);
    for (int i = 0; i < kObjects / 10; ++i, ++made) {
      auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
      e->ple_StartZeit = i * 1000;
      e->ple_EndZeit = i * 1000 + 900;
      if (made % 3 == 0) e->ple_Flags |= kPleSelected;
      ListAddTail(&track->si_Objects, &e->ple_Node, &track->si_ObjectCount, 0);
    }
  }
  double cached = 0, counted = 0;
  for (auto _ : state) {
    InvalidateSelectionCountCache();
    cached = timed([&] { benchmark::DoNotOptimize(CountSelectedObjects(vip, 256)); });
    counted = timed([&] { benchmark::DoNotOptimize(CountSelectedObjects(vip, 0)); });
  }
  state.counters["cached_over_counted"] = counted > 0 ? cached / counted : 0;
  state.counters["selected"] = CountSelectedObjects(vip, 0);
  DeleteProjekt(vip);
  FreeSystemBase();
  plat::setMessageClock(nullptr);
}
BENCHMARK(BM_CachedSelectionCountAgainstCounting)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
