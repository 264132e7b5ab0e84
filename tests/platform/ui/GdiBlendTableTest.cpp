// AlphaBlend and TransparentBlt over random surfaces and rectangles
// (constant alphas and both alpha formats; colour keys with any alpha byte),
// compared pixel for pixel with the plain per-pixel forms that the row
// kernels replace (kept here as the reference), including rectangles that
// run past the destination's edges on every side and a clipped destination.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "platform/ui/gdi/Gdi.h"
#include "tests/platform/ui/GdiCanvas.h"

namespace plat {
namespace {

using gditest::Canvas;

std::uint32_t referenceMul255(std::uint32_t a, std::uint32_t b) {
  const std::uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

std::uint32_t referencePixel(std::uint32_t sv, std::uint32_t dv, std::uint32_t ca, bool perPixel) {
  const std::uint32_t sa = perPixel ? referenceMul255(sv >> 24, ca) : ca;
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    std::uint32_t c =
        referenceMul255((sv >> shift) & 0xFF, ca) + referenceMul255((dv >> shift) & 0xFF, 255 - sa);
    out |= (c > 255 ? 255 : c) << shift;
  }
  return out;
}

TEST(GdiBlendTable, RandomSurfacesBlendAsThePerPixelForm) {
  std::mt19937 rng(2024);
  constexpr int kW = 61, kH = 23;
  // Rounds 0..119 place the rectangle inside or past the right and bottom
  // edges; 120..159 start it above and left of the destination; 160..199
  // clip the destination DC to a random rectangle.
  for (int round = 0; round < 200; ++round) {
    const bool negative = round >= 120 && round < 160, clipped = round >= 160;
    Canvas src(kW, kH), dst(kW, kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // Premultiplied and not: colour bytes above alpha saturate.
        src.at(x, y) = rng();
        dst.at(x, y) = rng();
      }
    Canvas before(kW, kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) before.at(x, y) = dst.at(x, y);
    const int w = 1 + static_cast<int>(rng() % kW), h = 1 + static_cast<int>(rng() % kH);
    const int sx = static_cast<int>(rng() % (kW - w + 1)),
              sy = static_cast<int>(rng() % (kH - h + 1));
    int dx = static_cast<int>(rng() % kW), dy = static_cast<int>(rng() % kH);
    if (negative) {
      dx = -1 - static_cast<int>(rng() % w);
      dy = round % 2 ? -1 - static_cast<int>(rng() % h) : dy;
    }
    Rect clip{0, 0, kW, kH};
    if (clipped) {
      clip.left = static_cast<int>(rng() % kW);
      clip.top = static_cast<int>(rng() % kH);
      clip.right = clip.left + 1 + static_cast<int>(rng() % (kW - clip.left));
      clip.bottom = clip.top + 1 + static_cast<int>(rng() % (kH - clip.top));
      dst.dc.intersectClipRect(clip);
    }
    const std::uint8_t constants[] = {255, 0, 1, 128, static_cast<std::uint8_t>(rng())};
    const std::uint8_t ca = constants[round % 5];
    const bool perPixel = (round / 5) % 2 == 0;
    const BlendFunction f{AC_SRC_OVER, 0, ca,
                          static_cast<std::uint8_t>(perPixel ? AC_SRC_ALPHA : 0)};
    ASSERT_TRUE(dst.dc.alphaBlend(dx, dy, w, h, &src.dc, sx, sy, w, h, f)) << round;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const bool inside = x >= dx && x < dx + w && y >= dy && y < dy + h && x >= clip.left &&
                            x < clip.right && y >= clip.top && y < clip.bottom;
        const std::uint32_t want =
            inside ? referencePixel(src.at(sx + x - dx, sy + y - dy), before.at(x, y), ca, perPixel)
                   : before.at(x, y);
        ASSERT_EQ(dst.at(x, y), want) << "round " << round << " pixel " << x << "," << y;
      }
  }
}

TEST(GdiBlendTable, EveryAlphaAndChannelPairBlendsAsThePerPixelForm) {
  // One row holds every source byte against one destination byte per row:
  // the kernels' arithmetic over the whole byte range, both alpha formats.
  Canvas src(256, 1), dst(256, 1);
  for (std::uint32_t d = 0; d < 256; d += 5)
    for (const std::uint8_t ca : {255, 200, 77, 0})
      for (const bool perPixel : {true, false}) {
        for (std::uint32_t v = 0; v < 256; ++v) {
          src.at(static_cast<int>(v), 0) = (v << 24) | ((255 - v) << 16) | (v << 8) | (v / 2);
          dst.at(static_cast<int>(v), 0) = (d << 24) | (d << 16) | ((255 - d) << 8) | d;
        }
        const BlendFunction f{AC_SRC_OVER, 0, ca,
                              static_cast<std::uint8_t>(perPixel ? AC_SRC_ALPHA : 0)};
        ASSERT_TRUE(dst.dc.alphaBlend(0, 0, 256, 1, &src.dc, 0, 0, 256, 1, f));
        for (std::uint32_t v = 0; v < 256; ++v) {
          const std::uint32_t sv = (v << 24) | ((255 - v) << 16) | (v << 8) | (v / 2);
          const std::uint32_t dv = (d << 24) | (d << 16) | ((255 - d) << 8) | d;
          ASSERT_EQ(dst.at(static_cast<int>(v), 0), referencePixel(sv, dv, ca, perPixel))
              << d << " " << int{ca} << " " << perPixel << " " << v;
        }
      }
}

TEST(GdiBlendTable, RandomColourKeyBlitsCopyAllButTheKey) {
  std::mt19937 rng(77);
  constexpr int kW = 47, kH = 19;
  for (int round = 0; round < 80; ++round) {
    Canvas src(kW, kH), dst(kW, kH), before(kW, kH);
    const ColorRef key = 0x00102030u;  // 0x00BBGGRR
    // The key's device value, with a random alpha byte that the key ignores.
    const std::uint32_t keyPixel = 0x00302010u;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const std::uint32_t r = rng();
        src.at(x, y) = r % 3 == 0 ? (keyPixel | (r & 0xFF000000u)) : r;
        dst.at(x, y) = before.at(x, y) = rng();
      }
    const int w = 1 + static_cast<int>(rng() % kW), h = 1 + static_cast<int>(rng() % kH);
    const int sx = static_cast<int>(rng() % (kW - w + 1)),
              sy = static_cast<int>(rng() % (kH - h + 1));
    const int dx = static_cast<int>(rng() % kW), dy = static_cast<int>(rng() % kH);
    ASSERT_TRUE(dst.dc.transparentBlt(dx, dy, w, h, &src.dc, sx, sy, w, h, key));
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        std::uint32_t want = before.at(x, y);
        if (x >= dx && x < dx + w && y >= dy && y < dy + h) {
          const std::uint32_t sv = src.at(sx + x - dx, sy + y - dy);
          if ((sv & 0x00FFFFFFu) != keyPixel) want = sv;
        }
        ASSERT_EQ(dst.at(x, y), want) << "round " << round << " pixel " << x << "," << y;
      }
  }
}

}  // namespace
}  // namespace plat
