// The GUI library's per-resize and per-paint work, each beside a plain
// reference run in the same process; the counter ratio_to_reference is the
// time of one iteration over the reference's:
// - the layout's Apply of 100 rules against 100 plain SetWindowPos calls;
// - CreateRegionFromImage of an 800 x 600 keyed picture against a plain
//   loop over its pixels;
// - the drawing manager's Paint of 50 cached controls against 50 BitBlts.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench/RIRIDLibraries/RatioToReference.h"
#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "RIRIDLibraries/ririd/Source/CQVLayoutManager.h"
#include "RIRIDLibraries/ririd/Source/CQVMemoryRCDrawingManager.h"
#include "RIRIDLibraries/ririd/Source/CQV_ControlBase.h"
#include "platform/ui/gdi/DeviceContext.h"

namespace {

using benchratio::measure;
using benchratio::secondsPerRun;

using Clock = std::chrono::steady_clock;

// Runs `work` in the benchmark loop and reports its ratio to `reference`.
void BM_LayoutApplyHundredControls(benchmark::State& state) {
  plat::ManualClock clock;
  plat::setMessageClock(&clock);
  plat::HWND dlg =
      plat::CreateWindowEx(0, "#32770", "", plat::WS_POPUP, 0, 0, 800, 600, nullptr, 0);
  std::vector<plat::HWND> controls;
  CQVLayoutManager m;
  m.SetManagedWindow(dlg);
  for (int i = 0; i < 100; ++i) {
    controls.push_back(plat::CreateWindowEx(0, "Static", "", plat::WS_CHILD | plat::WS_VISIBLE,
                                            (i % 10) * 70, (i / 10) * 50, 60, 40, dlg, 1000 + i));
    m.AddControl(0, nullptr, controls.back(), RIRID_PERCENT_WIDTH, 0, RIRID_PERCENT_WIDTH, 0,
                 RIRID_SIZEX, (i % 10) * 10, 0, (i % 10) * 10 + 8, 0);
  }
  int shift = 0;
  measure(
      state, [&] { m.Apply(800, 600); },
      [&] {
        ++shift;
        for (plat::HWND c : controls)
          plat::SetWindowPos(c, nullptr, shift % 7, 0, 60, 40,
                             plat::SWP_NOZORDER | plat::SWP_NOACTIVATE | plat::SWP_NOREDRAW);
      });
  plat::resetWindowSystemForTesting();
  plat::setMessageClock(nullptr);
}
BENCHMARK(BM_LayoutApplyHundredControls)->Unit(benchmark::kMicrosecond);

void BM_RegionFromImage800x600(benchmark::State& state) {
  CQV_DIB dib;
  dib.Create(800, 600, 24, 0);
  // A disc on magenta, like a shaped dialog's picture.
  for (int y = 0; y < 600; ++y) {
    uint8_t* row = dib.GetRow(y);
    for (int x = 0; x < 800; ++x) {
      const int dx = x - 400, dy = y - 300;
      const bool in = dx * dx + dy * dy < 280 * 280;
      row[3 * x] = in ? 60 : 255;
      row[3 * x + 1] = in ? 50 : 0;
      row[3 * x + 2] = in ? 40 : 255;
    }
  }
  const plat::Rect all{0, 0, 800, 600};
  measure(
      state,
      [&] {
        plat::Region r;
        CreateRegionFromImage(&r, &dib, &all, plat::RGB(255, 0, 255), 0, true);
        benchmark::DoNotOptimize(r);
      },
      [&] {
        long opaque = 0;
        for (int y = 0; y < 600; ++y) {
          const uint8_t* row = dib.GetRow(y);
          for (int x = 0; x < 800; ++x) opaque += !(row[3 * x] == 255 && row[3 * x + 1] == 0);
        }
        benchmark::DoNotOptimize(opaque);
      });
}
BENCHMARK(BM_RegionFromImage800x600)->Unit(benchmark::kMicrosecond);

class CachedControl : public CQV_ControlBase, public CQVMemoryRCDrawer {
 public:
  CachedControl(int x, int y) {
    SetPosition({x, y});
    SetSize({40, 24});
    ControlRC().SetSize({40, 24});
    ControlRC().BeginDraw(nullptr);
    ControlRC().EndDraw();
  }
  void Render(int) override {}
  void OnMouseEvent(QVRCMouseEvent*, bool) override {}
};

void BM_PaintFiftyControls(benchmark::State& state) {
  CQVMemoryRCDrawingManager m;
  std::vector<std::unique_ptr<CachedControl>> controls;
  for (int i = 0; i < 50; ++i) {
    controls.push_back(std::make_unique<CachedControl>((i % 10) * 44, (i / 10) * 28));
    m.AddDrawer(controls.back().get());
  }
  CQVControlRC back;
  back.SetSize({440, 140});
  back.BeginDraw(nullptr);
  const plat::Rect all{0, 0, 440, 140};
  plat::HDC target = back.GetDC();
  plat::DeviceContext source;
  auto bitmap = plat::Bitmap::createCompatible(40, 24);
  source.selectBitmap(bitmap.get());
  measure(
      state, [&] { m.Paint(&back, &all, 3); },
      [&] {
        for (int i = 0; i < 50; ++i)
          plat::BitBlt(target, (i % 10) * 44, (i / 10) * 28, 40, 24, &source, 0, 0, plat::SRCCOPY);
      });
  back.EndDraw();
}
BENCHMARK(BM_PaintFiftyControls)->Unit(benchmark::kMicrosecond);

}  // namespace
