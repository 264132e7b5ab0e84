// WM_CTLCOLOREDIT of a framed edit field: the answer from the cached pattern
// brush, beside a reference run in the same process that draws the frame
// image into a new client background every time (the cache dropped by a
// size message before each answer). The counter ratio_to_reference is the
// time of one cached answer over one uncached answer; each answer is used
// to fill the client area, as the edit's paint does.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "bench/RIRIDLibraries/RatioToReference.h"
#include "RIRIDLibraries/ririd/Source/CQV_Edit.h"
#include "platform/ui/gdi/DeviceContext.h"

namespace {

using benchratio::secondsPerRun;

using Clock = std::chrono::steady_clock;

struct FramedEdit {
  plat::ManualClock clock;
  CQV_DIB frame;
  std::unique_ptr<CQV_Edit> edit;
  plat::HWND top = nullptr;
  FramedEdit() {
    plat::setMessageClock(&clock);
    // A 96 x 24 frame: a dark 4-pixel ring around a light gradient well.
    frame.Create(96, 24, 24, 0);
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 96; ++x) {
        std::uint8_t* p = frame.GetRow(y) + 3 * x;
        const bool ring = x < 4 || x >= 92 || y < 4 || y >= 20;
        p[0] = ring ? 22 : static_cast<std::uint8_t>(200 + y);
        p[1] = ring ? 18 : static_cast<std::uint8_t>(210 + y);
        p[2] = ring ? 16 : static_cast<std::uint8_t>(220 + y);
      }
    top = plat::CreateWindowEx(0, "Static", "", plat::WS_POPUP, 0, 0, 400, 100, nullptr, 0);
    edit = std::make_unique<CQV_Edit>(top, 0, 0);
    tagsQVEditTemplate rec;
    rec.options = QVE_OPT_CREATE | QVE_OPT_INIT | QVE_OPT_BACKGROUND | QVE_OPT_BORDERINDENT;
    rec.style = plat::WS_CHILD | plat::WS_VISIBLE;
    rec.position = {10, 10, 250, 40};
    rec.flags = QVE_FLOAT_EDIT | QVE_BORDER_OWNERDRAWN;
    rec.extendedFlags = QVE_XFLG_NOBORDERRESIZE;
    rec.border = {4, 4, 4, 4};
    rec.backgroundDib = &frame;
    rec.background.borders = {4, 4, 4, 4};
    rec.background.center = QVDIB_IMG_STRETCH;
    edit->ApplyTemplate(top, 1200, &rec);
  }
  ~FramedEdit() {
    edit.reset();
    plat::resetWindowSystemForTesting();
    plat::setMessageClock(nullptr);
  }
  // One answer to WM_CTLCOLOREDIT, used to fill the client area.
  void answer(bool dropCache) {
    plat::HWND w = edit->hwnd();
    if (dropCache) plat::SendMessage(w, plat::WM_SIZE, 0, 0);
    plat::HDC dc = plat::GetDC(w);
    auto brush = reinterpret_cast<plat::HBRUSH>(
        plat::SendMessage(top, plat::WM_CTLCOLOREDIT, reinterpret_cast<plat::WPARAM>(dc),
                          reinterpret_cast<plat::LPARAM>(w)));
    plat::Rect c;
    plat::GetClientRect(w, &c);
    if (brush != nullptr) dc->fillRect(c, brush);
    plat::ReleaseDC(w, dc);
  }
};

void BM_EditFrameBrushCached(benchmark::State& state) {
  FramedEdit f;
  const double reference = secondsPerRun([&] { f.answer(true); }, 50);
  f.answer(false);  // the cache is built once
  const auto start = Clock::now();
  for (auto _ : state) f.answer(false);
  const double per = std::chrono::duration<double>(Clock::now() - start).count() /
                     static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.counters["ratio_to_reference"] = reference > 0 ? per / reference : 0;
}
BENCHMARK(BM_EditFrameBrushCached);

}  // namespace
