// The picture classes of the older controls at full-HD size, each against
// a reference run in the same process:
//  - an 8-bit 1920 x 1080 DIB converted to 24 bits, against memcpy of the
//    8-bit picture's bytes;
//  - DrawDIBKeyed of a 1920 x 1080 picture whose left half is the key
//    colour, against CDIB::Draw of the same picture.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "controls/Dib.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

std::vector<uint8_t> packed8() {
  const int colours = 256;
  std::vector<uint8_t> block(40 + 4 * colours + kWidth * kHeight);
  BITMAPINFOHEADER h;
  h.biWidth = kWidth;
  h.biHeight = kHeight;
  h.biBitCount = 8;
  std::memcpy(block.data(), &h, 40);
  for (int i = 0; i < colours; ++i) {
    block[40 + 4 * i] = static_cast<uint8_t>(i);
    block[41 + 4 * i] = static_cast<uint8_t>(255 - i);
    block[42 + 4 * i] = static_cast<uint8_t>(i * 7);
  }
  for (size_t i = 40 + 4 * colours; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 31);
  return block;
}

void BM_Memcpy8BitPicture(benchmark::State& state) {
  const std::vector<uint8_t> source = packed8();
  std::vector<uint8_t> target(source.size());
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * source.size());
}
BENCHMARK(BM_Memcpy8BitPicture);

void BM_Convert8To24(benchmark::State& state) {
  const std::vector<uint8_t> source = packed8();
  std::vector<uint8_t> target(40 + Row24(kWidth) * kHeight);
  BITMAPINFOHEADER t;
  t.biWidth = kWidth;
  t.biHeight = kHeight;
  t.biBitCount = 24;
  std::memcpy(target.data(), &t, 40);
  for (auto _ : state) {
    const int r = ConvertImageTo24(source.data(), static_cast<int>(source.size()), target.data(),
                                   static_cast<int>(target.size()));
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * source.size());
}
BENCHMARK(BM_Convert8To24);

struct Scene {
  CDIB dib;
  std::unique_ptr<plat::Bitmap> bitmap = plat::Bitmap::createCompatible(kWidth, kHeight);
  plat::DeviceContext dc;
  Scene() {
    dib.Create(kWidth, kHeight, 3);
    uint8_t* bits = dib.GetBits();
    const int64_t stride = Row24(kWidth);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        uint8_t* p = bits + y * stride + 3 * x;
        if (x < kWidth / 2) {
          p[0] = 0xFF, p[1] = 0x00, p[2] = 0xFF;  // the key colour
        } else {
          p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = 0x40;
        }
      }
    dc.selectBitmap(bitmap.get());
  }
};

void BM_DibDraw(benchmark::State& state) {
  Scene s;
  for (auto _ : state) benchmark::DoNotOptimize(s.dib.Draw(&s.dc, 0, 0));
}
BENCHMARK(BM_DibDraw)->Unit(benchmark::kMillisecond);

void BM_DrawDibKeyedHalfKeyed(benchmark::State& state) {
  Scene s;
  for (auto _ : state) {
    DrawDIBKeyed(&s.dc, 0, 0, &s.dib.GetHeader()->bmiHeader, s.dib.GetBits(), nullptr,
                 kDibKeyColour, 255, s.dib.GetBitsSize());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawDibKeyedHalfKeyed)->Unit(benchmark::kMillisecond);

}  // namespace
