// The point field's paint and the tooltip's layout, each beside a reference
// run in the same process; the counter ratio_to_reference is the time of
// one iteration over the reference's:
// - a multi-layer paint of 32 points against the single-layer paint of the
//   same field;
// - the tooltip's layout of a 40-line text wrapped at 200 pixels against
//   the layer's DrawText of the same text with DT_WORDBREAK.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/RIRIDLibraries/RatioToReference.h"
#include "RIRIDLibraries/ririd/Source/CQV_PointField.h"
#include "RIRIDLibraries/ririd/Source/CQV_ToolTip.h"
#include "platform/ui/gdi/DeviceContext.h"

namespace {

using benchratio::measure;
using benchratio::secondsPerRun;

using Clock = std::chrono::steady_clock;

std::unique_ptr<CQV_PointField> field(uint32_t flags, const CQV_DIB& picture) {
  auto f = std::make_unique<CQV_PointField>(nullptr, nullptr, nullptr);
  f->Create(plat::WS_POPUP | plat::WS_VISIBLE, plat::Rect{0, 0, 320, 200}, nullptr, 0);
  f->SetAreaFromWindow(f->hwnd(), 0, flags | QVPF_INFO_NOINFO, 160);
  const CQV_DIBBase* pictures[] = {&picture};
  f->AddPictures(pictures, 1);
  for (int i = 0; i < 32; ++i) {
    const double v[2] = {10.0 + 9 * i, 20.0 + 5 * i};
    f->AddPoint(1, v, 0, QVPF_ORDER_REVERSE);
  }
  return f;
}

void paint(CQV_PointField& f) {
  plat::InvalidateRect(f.hwnd(), nullptr, false);
  plat::UpdateWindow(f.hwnd());
}

void BM_PointFieldMultiLayerPaint(benchmark::State& state) {
  CQV_DIB picture;
  picture.Create(11, 11, 24, 0);
  auto single = field(0, picture);
  auto multi = field(QVPF_USE_MULTI_LAYER_MODEL, picture);
  measure(
      state, [&] { paint(*multi); }, [&] { paint(*single); });
  plat::resetWindowSystemForTesting();
}
BENCHMARK(BM_PointFieldMultiLayerPaint)->Unit(benchmark::kMicrosecond);

void BM_ToolTipWrappedLayout(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 40; ++i)
    text += "Line " + std::to_string(i) + " of a tooltip text that wraps at its forced width\n";
  text.pop_back();
  CQV_ToolTip tip;
  tip.Create(nullptr, 0, nullptr);
  tip.CurrentStyle().forcedWidth = 200;
  auto bitmap = plat::Bitmap::createCompatible(220, 2000);
  plat::DeviceContext dc;
  dc.selectBitmap(bitmap.get());
  measure(
      state,
      [&] {
        tip.SetToolRect(text.c_str(), 0, nullptr);
        plat::SetWindowText(tip.hwnd(), tip.FindTool(0)->text);
      },
      [&] {
        plat::Rect r{0, 0, 200, 2000};
        dc.drawText(text, &r, plat::DT_WORDBREAK);
      });
}
BENCHMARK(BM_ToolTipWrappedLayout)->Unit(benchmark::kMicrosecond);

}  // namespace
