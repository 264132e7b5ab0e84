// The nine-piece blit of a skin picture onto a 300 x 30 button, plain and
// with the magenta key.
#include <benchmark/benchmark.h>

#include <memory>

#include "RIRIDLibraries/ririd/Source/CQVGenericBlt.h"
#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"

namespace {

struct Button {
  CQV_DIB skin;
  std::unique_ptr<plat::Bitmap> target = plat::Bitmap::createCompatible(300, 30);
  plat::DeviceContext dc;
  tagsRIRIDGenericOptions params;
  plat::Rect rc{0, 0, 300, 30};
  explicit Button(bool keyed) {
    dc.selectBitmap(target.get());
    skin.Create(24, 24, 24, 0);
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) {
        std::uint8_t* p = skin.GetRow(y) + 3 * x;
        const bool corner = (x < 2 || x > 21) && (y < 2 || y > 21);
        p[0] = corner ? 255 : static_cast<std::uint8_t>(x * 10);
        p[1] = corner ? 0 : static_cast<std::uint8_t>(y * 10);
        p[2] = corner ? 255 : 128;
      }
    params.borders = plat::Rect{6, 6, 6, 6};
    params.center = QVDIB_IMG_STRETCH;
    if (keyed) params.flags = QVDIB_IMG_FLAG_TRANSPARENT;
  }
};

void BM_NineSliceButton(benchmark::State& state) {
  Button b(state.range(0) != 0);
  for (auto _ : state) {
    b.skin.DrawWithParams(&b.dc, &b.rc, b.params);
    benchmark::DoNotOptimize(b.target->surface().row32(15)[150]);
  }
  state.SetLabel(state.range(0) ? "keyed" : "plain");
}
BENCHMARK(BM_NineSliceButton)->Arg(0)->Arg(1);

}  // namespace
