// The universal button's WM_PAINT from its render cache beside a paint
// after the look was invalidated (a full redraw of picture, text and focus
// frame). The counter ratio_to_reference is the cached paint's time over
// the full redraw's; below 1 the cache pays for itself.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "bench/RIRIDLibraries/RatioToReference.h"
#include "RIRIDLibraries/ririd/Source/CQV_UniButton.h"
#include "platform/ui/gdi/DeviceContext.h"

namespace {

using benchratio::secondsPerRun;

using Clock = std::chrono::steady_clock;

void BM_UniButtonCachedPaint(benchmark::State& state) {
  plat::ManualClock clock;
  plat::setMessageClock(&clock);
  plat::HWND dlg = plat::CreateWindowEx(0, "#32770", "", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0,
                                        200, 100, nullptr, 0);
  CQV_DIB face;
  face.Create(96, 28, 24, 0);
  for (int y = 0; y < 28; ++y) std::memset(face.GetRow(y), 40 + y * 4, 96 * 3);
  CQV_UniButton button;
  tagSQVCFGUniButton rec;
  InitButtonTemplateRecord(&rec);
  rec.options = QVB_OPT_CREATE | QVB_OPT_INIT | QVB_OPT_SETFONT;
  rec.style = plat::WS_CHILD | plat::WS_VISIBLE;
  rec.position = plat::Rect{10, 10, 106, 38};
  std::strcpy(rec.text, "Record");
  rec.standardDib = &face;
  rec.placement = plat::Rect{0, 0, 96, 28};
  rec.font.lfHeight = -12;
  std::strcpy(rec.font.lfFaceName, "Arial");
  button.Setup(dlg, 300, &rec);
  plat::SetFocus(button.hwnd());
  auto paint = [&] {
    plat::InvalidateRect(button.hwnd(), nullptr, false);
    plat::UpdateWindow(button.hwnd());
  };
  const double full = secondsPerRun(
      [&] {
        button.GetLook()->Invalidate(&button);
        paint();
      },
      50);
  paint();
  const auto start = Clock::now();
  for (auto _ : state) paint();
  const double per = std::chrono::duration<double>(Clock::now() - start).count() /
                     static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.counters["ratio_to_reference"] = full > 0 ? per / full : 0;
  plat::DestroyWindow(dlg);
  plat::resetWindowSystemForTesting();
  plat::setMessageClock(nullptr);
}
BENCHMARK(BM_UniButtonCachedPaint)->Unit(benchmark::kMicrosecond);

}  // namespace
