// The update pass of the edit menu ("Bearbeiten") of a project document on
// a VIP of 10,000 objects: every item's update handler asked once, with the
// selection-count cache (cleared once per pass, as idle processing does
// after a key or a mouse button) against without it (cleared before every
// item), as a ratio in one process.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "app/Cor4Doc.h"
#include "app/DocumentChecks.h"
#include "arranger/model/ObjectPositions.h"
#include "core/Lists.h"
#include "core/NewProjectRequest.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "platform/ui/wnd/Window.h"

namespace {

constexpr int kObjects = 10000;
constexpr int kPasses = 200;
// The items of the edit menu, in its order.
constexpr plat::UINT kEditMenu[] = {32968, 32969, 33046, 33383, 57635, 57634, 57637, 32929,
                                    32804, 32806, 32807, 32921, 33893, 32922, 39921, 39922};

template <typename F>
double timed(F f) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kPasses; ++i) f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_EditMenuUpdateWithAndWithoutSelectionCache(benchmark::State& state) {
  if (!StartupDefaults()) {
    state.SkipWithError("no system base");
    return;
  }
  MainSettings.Flags |= 0x80;
  plat::ManualClock clock;
  plat::setMessageClock(&clock);
  clock.set(1000);
  const std::string folder = std::filesystem::temp_directory_path().string();
  NewProjektParams r;
  r.np_Kind = kProjektKindVip;
  r.np_Tracks = 10;
  r.np_Length = 44100 * 600;
  r.np_Name = "Bench.VIP";
  r.np_Folder = folder.c_str();
  ProjektInfo* vip = GlobalNewProjekt(&r);
  if (!vip) {
    state.SkipWithError("no VIP");
    return;
  }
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
  double cached = 0, uncached = 0;
  int enabled = 0;
  {
    // The document owns the project from here and takes it down.
    CreatedNewProjekt = vip;
    CCor4Doc doc;
    if (!doc.onNewDocument()) {
      state.SkipWithError("no document");
      return;
    }
    const auto pass = [&](bool clearEach) {
      enabled = 0;
      for (const plat::UINT id : kEditMenu) {
        if (clearEach) InvalidateSelectionCountCache();
        plat::CommandUi ui(id);
        doc.onCmdMsg(id, plat::CN_UPDATE_COMMAND_UI, &ui);
        enabled += ui.enabled() ? 1 : 0;
      }
    };
    for (auto _ : state) {
      cached = timed([&] {
        InvalidateSelectionCountCache();
        pass(false);
      });
      uncached = timed([&] { pass(true); });
    }
  }
  CreatedNewProjekt = nullptr;
  state.counters["cached_over_uncached"] = uncached > 0 ? cached / uncached : 0;
  state.counters["enabled_items"] = enabled;
  FreeSystemBase();
  plat::setMessageClock(nullptr);
}
BENCHMARK(BM_EditMenuUpdateWithAndWithoutSelectionCache)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
