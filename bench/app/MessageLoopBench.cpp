// Posted messages through the program's dispatch hook (guard, idle
// classification, key routing) against the window layer's own dispatch.
#include <benchmark/benchmark.h>

#include <chrono>

#include "app/MessageLoop.h"
#include "platform/ui/wnd/Window.h"

namespace {

constexpr int kMessages = 1000000;
constexpr int kBatch = 1000;

double postAndPump(plat::HWND target) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int done = 0; done < kMessages; done += kBatch) {
    for (int i = 0; i < kBatch; ++i)
      plat::PostMessage(target, (i & 1) ? plat::WM_USER + 1 : plat::WM_TIMER, 1, 0);
    plat::pumpMessages();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_PostedMessagesThroughTheDispatchHook(benchmark::State& state) {
  plat::HWND target =
      plat::CreateWindowEx(0, "Static", "", 0, 0, 0, 0, 0, plat::HWND_MESSAGE, 0);
  double hooked = 0, plain = 0;
  for (auto _ : state) {
    app::InstallMessageLoop();
    hooked = postAndPump(target);
    app::UninstallMessageLoop();
    plain = postAndPump(target);
  }
  state.counters["hook_vs_layer"] = hooked / plain;
  state.SetItemsProcessed(state.iterations() * kMessages);
  plat::DestroyWindow(target);
}
BENCHMARK(BM_PostedMessagesThroughTheDispatchHook)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_IsIdleMessage(benchmark::State& state) {
  plat::MSG msg;
  unsigned i = 0;
  for (auto _ : state) {
    msg.message = (i++ & 7) == 0 ? plat::WM_KEYDOWN : plat::WM_USER + 3;
    benchmark::DoNotOptimize(app::IsIdleMessage(&msg));
  }
}
BENCHMARK(BM_IsIdleMessage);

}  // namespace
