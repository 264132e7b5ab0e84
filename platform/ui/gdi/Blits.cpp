// Alpha blending, colour-key blits and DIB blits of DeviceContext.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/base/Log.h"
#include "platform/ui/gdi/Raster.h"

namespace plat {

namespace {

// round(a * b / 255) for a, b in 0..255.
inline std::uint32_t mul255(std::uint32_t a, std::uint32_t b) {
  const std::uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

// One premultiplied source pixel over a destination pixel, with the
// constant alpha ca; the source alpha counts when perPixel is set.
[[gnu::always_inline]] inline std::uint32_t blendPixel(std::uint32_t sv, std::uint32_t dv,
                                                       std::uint32_t ca, bool perPixel) {
  const std::uint32_t sa = perPixel ? mul255(sv >> 24, ca) : ca;
  const std::uint32_t ia = 255 - sa;
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const std::uint32_t c = mul255((sv >> shift) & 0xFF, ca) + mul255((dv >> shift) & 0xFF, ia);
    out |= (c > 255 ? 255 : c) << shift;
  }
  return out;
}

// One row of premultiplied source over destination, unstretched, between
// different surfaces: the per-pixel choice is made once per call, and eight
// pixels go at a time in explicit vector form, each channel in a 16-bit lane
// (mul255 of two bytes stays below 65536 at every step, and a sum of two
// products below 511, so each lane does blendPixel's integer arithmetic
// exactly), cloned for AVX2; the plain loop does the tail.
using U8x32 = std::uint8_t __attribute__((vector_size(32)));
using U16x32 = std::uint16_t __attribute__((vector_size(64)));
using U32x4 = std::uint32_t __attribute__((vector_size(16)));

// round(a * b / 255) per lane (a macro: a function passing the wide vector
// by value would have an ABI of its own in each clone).
#define CORVADYNE_MUL255(out, a, b)    \
  do {                                 \
    const U16x32 t_ = (a) * (b) + 128; \
    (out) = (t_ + (t_ >> 8)) >> 8;     \
  } while (0)

// Each pixel's alpha lane spread over its four lanes (GCC takes the lane
// table in scope; clang wants the lanes as constants).
#if defined(__clang__)
#define CORVADYNE_ALPHA_LANES(v)                                                                   \
  __builtin_shufflevector(v, v, 3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15, 19, 19,   \
                          19, 19, 23, 23, 23, 23, 27, 27, 27, 27, 31, 31, 31, 31)
#else
#define CORVADYNE_ALPHA_LANES(v) __builtin_shuffle(v, alphaLanes)
#endif

template <bool PerPixel>
[[gnu::always_inline]] inline void blendRow(const std::uint32_t* sp, std::uint32_t* dp, int n,
                                            std::uint32_t ca) {
  int i = 0;
  const auto c16 = static_cast<std::uint16_t>(ca);
  const U16x32 cav = U16x32{} + c16;
  // Each pixel's alpha (its fourth byte) in all four of its lanes.
  [[maybe_unused]] const U16x32 alphaLanes = {3,  3,  3,  3,  7,  7,  7,  7,  11, 11, 11, 11, 15, 15, 15, 15,
                             19, 19, 19, 19, 23, 23, 23, 23, 27, 27, 27, 27, 31, 31, 31, 31};
  for (; i + 8 <= n; i += 8) {
    U8x32 sb, db;
    std::memcpy(&sb, sp + i, sizeof sb);
    std::memcpy(&db, dp + i, sizeof db);
    const U16x32 sv = __builtin_convertvector(sb, U16x32);
    const U16x32 dv = __builtin_convertvector(db, U16x32);
    U16x32 sa = cav;
    if (PerPixel) CORVADYNE_MUL255(sa, CORVADYNE_ALPHA_LANES(sv), cav);
    const U16x32 ia = 255 - sa;
    U16x32 s, d;
    CORVADYNE_MUL255(s, sv, cav);
    CORVADYNE_MUL255(d, dv, ia);
    U16x32 c = s + d;
    c = c > 255 ? U16x32{} + 255 : c;
    const U8x32 out = __builtin_convertvector(c, U8x32);
    std::memcpy(dp + i, &out, sizeof out);
  }
  for (; i < n; ++i) dp[i] = blendPixel(sp[i], dp[i], ca, PerPixel);
}

#undef CORVADYNE_MUL255
#undef CORVADYNE_ALPHA_LANES

__attribute__((target_clones("avx2", "default"))) void blendRowPerPixel(const std::uint32_t* sp,
                                                                        std::uint32_t* dp, int n,
                                                                        std::uint32_t ca) {
  blendRow<true>(sp, dp, n, ca);
}

__attribute__((target_clones("avx2", "default"))) void blendRowConstant(const std::uint32_t* sp,
                                                                        std::uint32_t* dp, int n,
                                                                        std::uint32_t ca) {
  blendRow<false>(sp, dp, n, ca);
}

// One row of a colour-key blit between different 32-bit surfaces: every
// pixel whose colour differs from the key is copied (the others are written
// back unchanged), four at a time as vector selects.
__attribute__((target_clones("avx2", "default"))) void keyedCopyRow(const std::uint32_t* sp,
                                                                    std::uint32_t* dp, int n,
                                                                    std::uint32_t key) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    U32x4 sv, dv;
    std::memcpy(&sv, sp + i, sizeof sv);
    std::memcpy(&dv, dp + i, sizeof dv);
    const U32x4 out = (sv & 0x00FFFFFFu) != key ? sv : dv;
    std::memcpy(dp + i, &out, sizeof out);
  }
  for (; i < n; ++i) {
    const std::uint32_t sv = sp[i];
    dp[i] = (sv & 0x00FFFFFFu) != key ? sv : dp[i];
  }
}

bool sourceRectInside(const Surface& s, int sx, int sy, int sw, int sh) {
  const long long x0 = std::min<long long>(sx, static_cast<long long>(sx) + sw);
  const long long y0 = std::min<long long>(sy, static_cast<long long>(sy) + sh);
  return x0 >= 0 && y0 >= 0 && x0 + std::llabs(sw) <= s.width && y0 + std::llabs(sh) <= s.height;
}

}  // namespace

bool DeviceContext::alphaBlend(int x, int y, int w, int h, DeviceContext* src, int sx, int sy,
                               int sw, int sh, BlendFunction blend) {
  if (!src || w < 0 || h < 0 || sw < 0 || sh < 0 || blend.BlendOp != AC_SRC_OVER) {
    log(LogLevel::Warning, "alpha blend refused: sizes %d x %d from %d x %d, operation %u", w, h,
        sw, sh, unsigned{blend.BlendOp});
    return false;
  }
  if (w == 0 || h == 0) return true;
  const Point s = src->toDevice(Point{sx, sy});
  if (sw == 0 || sh == 0 || !sourceRectInside(src->surface_, s.x, s.y, sw, sh)) {
    log(LogLevel::Warning, "alpha blend refused: source %d,%d %d x %d outside the source", s.x, s.y,
        sw, sh);
    return false;
  }
  const Point d = toDevice(Point{x, y});
  const std::uint32_t ca = blend.SourceConstantAlpha;
  const bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
  const bool srcMono = src->surface_.format == PixelFormat::Mono1;
  const bool dstMono = surface_.format == PixelFormat::Mono1;
  const std::uint32_t text = bgraFromColorRef(textColor_), bk = bgraFromColorRef(bkColor_);
  if (w == sw && h == sh && !srcMono && !dstMono && src->surface_.data != surface_.data) {
    // Unstretched 32-bit layers: straight row walks.
    const int ox = s.x - d.x, oy = s.y - d.y;
    auto* row = perPixel ? &blendRowPerPixel : &blendRowConstant;
    Raster::forSpans(*this, Rect{d.x, d.y, d.x + w, d.y + h}, [&](int yy, int xa, int xb) {
      const Bgra* sp = src->surface_.row32(yy + oy) + ox;
      Bgra* dp = surface_.row32(yy);
      if (xb > xa) row(sp + xa, dp + xa, xb - xa, ca);
    });
    return true;
  }
  Raster::stretchCore(*this, d.x, d.y, w, h, src->surface_, s.x, s.y, sw, sh,
                      [&](std::uint32_t sv, std::uint32_t& dv, int, int) {
                        if (srcMono) sv = sv ? bk : text;
                        if (dstMono) {
                          dv = sv ? ~0u : 0u;
                          return ca >= 128;
                        }
                        dv = blendPixel(sv, dv, ca, perPixel);
                        return true;
                      });
  return true;
}

bool DeviceContext::transparentBlt(int x, int y, int w, int h, DeviceContext* src, int sx, int sy,
                                   int sw, int sh, ColorRef key) {
  if (!src || w < 0 || h < 0 || sw < 0 || sh < 0) {
    log(LogLevel::Warning, "transparent blit refused: sizes %d x %d from %d x %d", w, h, sw, sh);
    return false;
  }
  if (w == 0 || h == 0) return true;
  const Point s = src->toDevice(Point{sx, sy});
  if (sw == 0 || sh == 0 || !sourceRectInside(src->surface_, s.x, s.y, sw, sh)) {
    log(LogLevel::Warning, "transparent blit refused: source %d,%d %d x %d outside the source", s.x,
        s.y, sw, sh);
    return false;
  }
  const Point d = toDevice(Point{x, y});
  const bool srcMono = src->surface_.format == PixelFormat::Mono1;
  const bool dstMono = surface_.format == PixelFormat::Mono1;
  const std::uint32_t keyValue = src->deviceValue(key);
  const std::uint32_t text = deviceValue(textColor_), bk = deviceValue(bkColor_);
  if (w == sw && h == sh && !srcMono && !dstMono && src->surface_.data != surface_.data) {
    // Unstretched 32-bit layers: straight row walks.
    const int ox = s.x - d.x, oy = s.y - d.y;
    Raster::forSpans(*this, Rect{d.x, d.y, d.x + w, d.y + h}, [&](int yy, int xa, int xb) {
      const Bgra* sp = src->surface_.row32(yy + oy) + ox;
      Bgra* dp = surface_.row32(yy);
      if (xb > xa) keyedCopyRow(sp + xa, dp + xa, xb - xa, keyValue & 0x00FFFFFFu);
    });
    return true;
  }
  Raster::stretchCore(*this, d.x, d.y, w, h, src->surface_, s.x, s.y, sw, sh,
                      [&](std::uint32_t sv, std::uint32_t& dv, int, int) {
                        const std::uint32_t mask = srcMono ? ~0u : 0x00FFFFFFu;
                        if ((sv & mask) == (keyValue & mask)) return false;
                        if (srcMono != dstMono)
                          dv = srcMono ? (sv ? bk : text) : deviceValue(colorRefFromBgra(sv));
                        else
                          dv = sv;
                        return true;
                      });
  return true;
}

namespace {

// Decodes a checked DIB into top-down 32-bit pixels (row 0 at the top).
std::vector<Bgra> decodeDib(const DibFormat& f, const std::uint8_t* bits) {
  std::vector<Bgra> out(static_cast<std::size_t>(f.width) * f.height);
  for (int py = 0; py < f.height; ++py) {
    const int memRow = f.topDown ? py : f.height - 1 - py;
    Bgra* row = out.data() + static_cast<std::size_t>(py) * f.width;
    for (int x = 0; x < f.width; ++x) row[x] = f.pixel(bits, x, memRow);
  }
  return out;
}

std::optional<DibFormat> checkedDib(const void* bits, const BitmapInfo& info, unsigned usage,
                                    std::size_t bitsSize) {
  if (!bits || usage != DIB_RGB_COLORS) {
    log(LogLevel::Warning, "DIB blit refused: %s",
        bits ? "palette indices not supported" : "no bits");
    return std::nullopt;
  }
  auto f = describeDib(info);
  if (!f) return std::nullopt;
  if (bitsSize != kUnknownSize && static_cast<std::uint64_t>(f->imageBytes) > bitsSize) {
    log(LogLevel::Warning, "DIB blit refused: %lld pixel bytes needed, %zu given",
        static_cast<long long>(f->imageBytes), bitsSize);
    return std::nullopt;
  }
  return f;
}

}  // namespace

int DeviceContext::stretchDIBits(int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                                 const void* bits, const BitmapInfo& info, unsigned usage,
                                 std::uint32_t rop, std::size_t bitsSize) {
  auto f = checkedDib(bits, info, usage, bitsSize);
  if (!f) return 0;
  std::vector<Bgra> pixels = decodeDib(*f, static_cast<const std::uint8_t*>(bits));
  Surface picture{reinterpret_cast<std::uint8_t*>(pixels.data()), f->width, f->height,
                  static_cast<std::ptrdiff_t>(f->width) * 4, PixelFormat::Bgra32};
  // DIB source y counts from the bottom row of a bottom-up DIB.
  const int top = f->topDown ? sy : f->height - sy - sh;
  DeviceContext source(picture);
  source.setBkColor(bkColor_);
  if (!Raster::ropBlit(*this, x, y, w, h, &source, sx, top, sw, sh, rop)) return 0;
  return std::abs(sh);
}

int DeviceContext::setDIBitsToDevice(int x, int y, int w, int h, int sx, int sy, int startScan,
                                     int numScans, const void* bits, const BitmapInfo& info,
                                     unsigned usage, std::size_t bitsSize) {
  if (startScan < 0 || numScans <= 0 || w < 0 || h < 0) return 0;
  // The buffer holds numScans rows starting at DIB row startScan.
  BitmapInfo band = info;
  const bool topDown = info.bmiHeader.biHeight < 0;
  const int fullHeight = std::abs(info.bmiHeader.biHeight);
  if (numScans > fullHeight) numScans = fullHeight;
  band.bmiHeader.biHeight = topDown ? -numScans : numScans;
  const int bandY = topDown ? sy : sy - startScan;
  if (stretchDIBits(x, y, w, h, sx, bandY, w, h, bits, band, usage, SRCCOPY, bitsSize) == 0)
    return 0;
  return numScans;
}

}  // namespace plat
