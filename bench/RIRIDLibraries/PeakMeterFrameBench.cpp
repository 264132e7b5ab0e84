// One 30 Hz frame of a mixer's meters: N meters (8, 32, 64) of 14 bars each
// get new levels and are painted. Counters:
// - frame_fraction: the time of one frame's work over the 33.3 ms frame;
// - ratio_to_reference: that time over a plain copy of the same pixels
//   (one BitBlt of each meter's area from a memory bitmap), run in the same
//   process.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/RIRIDLibraries/RatioToReference.h"
#include "RIRIDLibraries/ririd/Source/CQV_PeakMeterCtrl.h"
#include "platform/ui/gdi/DeviceContext.h"

namespace {

using benchratio::secondsPerRun;

using Clock = std::chrono::steady_clock;
constexpr int kBars = 14, kWidth = 14 * 4, kHeight = 120;

void fill24(CQV_DIB& d, plat::ColorRef c) {
  d.Create(kWidth, kHeight, 24, 0);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = d.GetRow(y) + 3 * x;
      p[0] = static_cast<std::uint8_t>(plat::GetBValue(c));
      p[1] = static_cast<std::uint8_t>(plat::GetGValue(c));
      p[2] = static_cast<std::uint8_t>(plat::GetRValue(c));
    }
}

void BM_MeterFrame(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  plat::ManualClock clock;
  plat::setMessageClock(&clock);
  plat::HWND dlg = plat::CreateWindowEx(0, "#32770", "", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0,
                                        n * (kWidth + 4), kHeight, nullptr, 0);
  CQV_DIB off, on;
  fill24(off, plat::RGB(28, 31, 37));
  fill24(on, plat::RGB(40, 200, 80));
  std::vector<std::unique_ptr<CQV_PeakMeterCtrl>> meters;
  for (int i = 0; i < n; ++i) {
    auto m = std::make_unique<CQV_PeakMeterCtrl>();
    const int x = i * (kWidth + 4);
    m->Create(plat::WS_CHILD | plat::WS_VISIBLE, {x, 0, x + kWidth, kHeight}, dlg, 100 + i);
    m->Init(100 + i, 1.0f, &off, &on, QVP_DRAWPEAKMAX | QVP_LOGARITHMIC, {0, 0, kWidth, kHeight},
            {});
    m->SetBars(kBars, 3, 1, 0, 0xFFFFFFFF);
    meters.push_back(std::move(m));
  }
  int frame = 0;
  auto work = [&] {
    ++frame;
    for (int i = 0; i < n; ++i)
      for (int b = 0; b < kBars; ++b) {
        const float level = 0.5f + 0.45f * std::sin(0.3f * static_cast<float>(frame + i * 3 + b));
        meters[static_cast<size_t>(i)]->SetLevel(level, false, b, true);
      }
    for (auto& m : meters) plat::UpdateWindow(m->hwnd());
  };
  // The reference: the same pixels copied once per meter.
  plat::HDC screen = plat::GetDC(dlg);
  plat::HDC mem = plat::CreateCompatibleDC(screen);
  plat::HBITMAP bmp = plat::CreateCompatibleBitmap(screen, kWidth, kHeight);
  plat::HGDIOBJ prev = plat::SelectObject(mem, bmp);
  auto reference = [&] {
    for (int i = 0; i < n; ++i)
      plat::BitBlt(screen, i * (kWidth + 4), 0, kWidth, kHeight, mem, 0, 0, plat::SRCCOPY);
  };
  const double ref = secondsPerRun(reference, 20);
  const auto start = Clock::now();
  for (auto _ : state) work();
  const double per = std::chrono::duration<double>(Clock::now() - start).count() /
                     static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.counters["frame_fraction"] = per / (1.0 / 30.0);
  state.counters["ratio_to_reference"] = ref > 0 ? per / ref : 0;
  plat::SelectObject(mem, prev);
  plat::DeleteObject(bmp);
  plat::DeleteDC(mem);
  plat::ReleaseDC(dlg, screen);
  meters.clear();
  plat::resetWindowSystemForTesting();
  plat::setMessageClock(nullptr);
}
BENCHMARK(BM_MeterFrame)->Arg(8)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace
