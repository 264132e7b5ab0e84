// AlphaBlend of a full-HD layer against a plain per-pixel loop and against
// QPainter compositing, and a small StretchBlt.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <chrono>
#include <memory>

#include "platform/ui/gdi/Gdi.h"

namespace {

constexpr int kW = 1920, kH = 1080;

struct Layers {
  std::unique_ptr<plat::Bitmap> dst = plat::Bitmap::createCompatible(kW, kH);
  std::unique_ptr<plat::Bitmap> src = plat::Bitmap::createCompatible(kW, kH);
  plat::DeviceContext dstDc, srcDc;
  Layers() {
    dstDc.selectBitmap(dst.get());
    srcDc.selectBitmap(src.get());
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const std::uint32_t a = static_cast<std::uint32_t>((x + y) & 0xFF);
        src->surface().row32(y)[x] = (a << 24) | ((a / 2) << 16) | (a / 3);
        dst->surface().row32(y)[x] = 0xFF406080;
      }
  }
};

double secondsOf(auto&& f, int runs) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / runs;
}

void referenceBlend(Layers& l) {
  for (int y = 0; y < kH; ++y) {
    const std::uint32_t* s = l.src->surface().row32(y);
    std::uint32_t* d = l.dst->surface().row32(y);
    for (int x = 0; x < kW; ++x) {
      const std::uint32_t sa = s[x] >> 24;
      std::uint32_t out = 0;
      for (int sh = 0; sh < 32; sh += 8) {
        const std::uint32_t c = ((s[x] >> sh) & 0xFF) + ((d[x] >> sh) & 0xFF) * (255 - sa) / 255;
        out |= (c > 255 ? 255 : c) << sh;
      }
      d[x] = out;
    }
  }
}

void BM_AlphaBlendFullHd(benchmark::State& state) {
  Layers l;
  const plat::BlendFunction f{plat::AC_SRC_OVER, 0, 255, plat::AC_SRC_ALPHA};
  auto ours = [&] { l.dstDc.alphaBlend(0, 0, kW, kH, &l.srcDc, 0, 0, kW, kH, f); };
  for (auto _ : state) {
    ours();
    benchmark::ClobberMemory();
  }
  QImage qs(reinterpret_cast<uchar*>(l.src->surface().data), kW, kH, kW * 4,
            QImage::Format_ARGB32_Premultiplied);
  QImage qd(reinterpret_cast<uchar*>(l.dst->surface().data), kW, kH, kW * 4,
            QImage::Format_ARGB32_Premultiplied);
  const double tOurs = secondsOf(ours, 3);
  const double tRef = secondsOf([&] { referenceBlend(l); }, 3);
  const double tQt = secondsOf(
      [&] {
        QPainter p(&qd);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.drawImage(0, 0, qs);
      },
      3);
  state.counters["vs_reference"] = tRef / tOurs;
  state.counters["vs_qpainter"] = tQt / tOurs;
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_AlphaBlendFullHd)->Unit(benchmark::kMillisecond);

void BM_StretchBlt300x30(benchmark::State& state) {
  auto src = plat::Bitmap::createCompatible(100, 10);
  auto dst = plat::Bitmap::createCompatible(300, 30);
  plat::DeviceContext s, d;
  s.selectBitmap(src.get());
  d.selectBitmap(dst.get());
  for (auto _ : state) {
    d.stretchBlt(0, 0, 300, 30, &s, 0, 0, 100, 10, plat::SRCCOPY);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 300 * 30);
}
BENCHMARK(BM_StretchBlt300x30);

}  // namespace
