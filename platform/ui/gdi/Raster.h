// Internal raster helpers of DeviceContext: pixel access in device values
// (a colour word, or 0 / all ones on a monochrome surface), clipped spans,
// brushes, lines and the stretching blit core every blit shares.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/ui/gdi/DeviceContext.h"

namespace plat {

struct Raster {
  static std::uint32_t read(const Surface& s, int x, int y) {
    if (s.format == PixelFormat::Mono1) return (s.row(y)[x >> 3] >> (7 - (x & 7))) & 1 ? ~0u : 0u;
    return s.row32(y)[x];
  }
  static void write(const Surface& s, int x, int y, std::uint32_t v) {
    if (s.format == PixelFormat::Mono1) {
      std::uint8_t& b = s.row(y)[x >> 3];
      const auto bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
      b = (v & 1) ? static_cast<std::uint8_t>(b | bit) : static_cast<std::uint8_t>(b & ~bit);
    } else {
      s.row32(y)[x] = v;
    }
  }

  // f(y, x0, x1) for every clipped span of device rectangle r.
  template <typename F>
  static void forSpans(const DeviceContext& dc, const Rect& r, F&& f) {
    if (IsRectEmpty(r)) return;
    for (const RegionBand& band : dc.effectiveClip_.bands()) {
      if (band.bottom <= r.top) continue;
      if (band.top >= r.bottom) break;
      const int y0 = std::max(band.top, r.top), y1 = std::min(band.bottom, r.bottom);
      for (const Span& s : band.spans) {
        const int x0 = std::max(s.left, r.left), x1 = std::min(s.right, r.right);
        if (x0 >= x1) continue;
        for (int y = y0; y < y1; ++y) f(y, x0, x1);
      }
    }
  }

  static void plotClipped(DeviceContext& dc, int x, int y, std::uint32_t v) {
    if (dc.effectiveClip_.contains(Point{x, y})) write(dc.surface_, x, y, v);
  }

  // The brush's device value at a device pixel; false where a hatch brush
  // leaves the pixel alone (transparent background) or for a null brush.
  static bool brushValue(const DeviceContext& dc, const Brush& b, int x, int y, std::uint32_t* out);
  static void fillRect(DeviceContext& dc, const Rect& deviceRect, const Brush& b);
  static void fillRegion(DeviceContext& dc, const Region& deviceRegion, const Brush& b);
  static void line(DeviceContext& dc, Point from, Point to);
  static bool ropBlit(DeviceContext& dst, int x, int y, int w, int h, DeviceContext* src, int sx,
                      int sy, int sw, int sh, std::uint32_t rop);

  // The shared blit core. Destination (x, y, w, h) and source (sx, sy, sw, sh)
  // are device rectangles (negative sizes mirror); nearest-pixel stretching;
  // destination pixels whose source lies outside the source surface are left.
  // op(sourceValue, destValue&, x, y) returns true to store destValue.
  template <typename Op>
  static void stretchCore(DeviceContext& dst, int x, int y, int w, int h, const Surface& srcIn,
                          int sx, int sy, int sw, int sh, Op&& op) {
    if (w == 0 || h == 0 || sw == 0 || sh == 0 || !srcIn.valid() || !dst.surface_.valid()) return;
    const int dx0 = std::min(x, x + w), dy0 = std::min(y, y + h);
    const int W = std::abs(w), H = std::abs(h);
    const int sx0 = std::min(sx, sx + sw), sy0 = std::min(sy, sy + sh);
    const int SW = std::abs(sw), SH = std::abs(sh);
    const bool mirrorX = (w < 0) != (sw < 0), mirrorY = (h < 0) != (sh < 0);
    // A blit within one surface reads a snapshot so overlapping copies work.
    Surface src = srcIn;
    std::vector<std::uint8_t> snapshot;
    if (src.data == dst.surface_.data) {
      const std::ptrdiff_t rowBytes = std::abs(src.stride);
      snapshot.resize(static_cast<std::size_t>(rowBytes) * src.height);
      for (int r = 0; r < src.height; ++r)
        std::memcpy(snapshot.data() + rowBytes * r, src.row(r), static_cast<std::size_t>(rowBytes));
      src.data = snapshot.data();
      src.stride = rowBytes;
    }
    auto map = [](int i, int n, int sn, bool mirror) {
      long long j = (2LL * i + 1) * sn / (2LL * n);
      return static_cast<int>(mirror ? sn - 1 - j : j);
    };
    std::vector<int> cols(static_cast<std::size_t>(W));
    for (int i = 0; i < W; ++i) cols[static_cast<std::size_t>(i)] = sx0 + map(i, W, SW, mirrorX);
    const Surface& d = dst.surface_;
    forSpans(dst, Rect{dx0, dy0, dx0 + W, dy0 + H}, [&](int yy, int xa, int xb) {
      const int srow = sy0 + map(yy - dy0, H, SH, mirrorY);
      if (srow < 0 || srow >= src.height) return;
      for (int xx = xa; xx < xb; ++xx) {
        const int scol = cols[static_cast<std::size_t>(xx - dx0)];
        if (scol < 0 || scol >= src.width) continue;
        std::uint32_t dv = read(d, xx, yy);
        if (op(read(src, scol, srow), dv, xx, yy)) write(d, xx, yy, dv);
      }
    });
  }
};

}  // namespace plat
