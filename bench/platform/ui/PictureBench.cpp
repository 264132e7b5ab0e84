// PNG decode of a 256 x 256 skin picture with alpha.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>

#include "platform/ui/gdi/PictureDecoders.h"

static void BM_DecodePng256(benchmark::State& state) {
  QImage image(256, 256, QImage::Format_ARGB32);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) image.setPixel(x, y, qRgba(x, y, (x * y) & 0xFF, (x + y) / 2));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(png.constData()),
                                            static_cast<std::size_t>(png.size()));
  for (auto _ : state) {
    auto picture = plat::decodePng(bytes);
    benchmark::DoNotOptimize(picture);
  }
}
BENCHMARK(BM_DecodePng256);
