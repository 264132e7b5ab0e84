#include "platform/ui/gdi/Raster.h"

#include <cstdlib>

#include "platform/base/Log.h"

namespace plat {

namespace {

int floorMod(int a, int n) {
  const int m = a % n;
  return m < 0 ? m + n : m;
}

std::uint32_t rop3(std::uint8_t code, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
  switch (code) {
    case 0xCC:
      return s;
    case 0x88:
      return s & d;
    case 0xEE:
      return s | d;
    case 0x66:
      return s ^ d;
    case 0x33:
      return ~s;
    case 0xF0:
      return p;
    case 0x55:
      return ~d;
    case 0x5A:
      return p ^ d;
    case 0x00:
      return 0;
    case 0xFF:
      return ~0u;
    default:
      break;
  }
  // Any other operation from its truth table: bit (P<<2 | S<<1 | D).
  std::uint32_t out = 0;
  for (int i = 0; i < 8; ++i) {
    if (!((code >> i) & 1)) continue;
    out |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return out;
}

bool ropUsesSource(std::uint8_t code) { return ((code >> 2) & 0x33) != (code & 0x33); }
bool ropUsesPattern(std::uint8_t code) { return ((code >> 4) & 0x0F) != (code & 0x0F); }

// Pen dash runs in pixels, on then off.
std::span<const int> dashPattern(PenStyle style) {
  static constexpr int dash[] = {18, 6};
  static constexpr int dot[] = {3, 3};
  static constexpr int dashDot[] = {9, 6, 3, 6};
  static constexpr int dashDotDot[] = {9, 3, 3, 3, 3, 3};
  switch (style) {
    case PenStyle::Dash:
      return dash;
    case PenStyle::Dot:
      return dot;
    case PenStyle::DashDot:
      return dashDot;
    case PenStyle::DashDotDot:
      return dashDotDot;
    default:
      return {};
  }
}

}  // namespace

bool Raster::brushValue(const DeviceContext& dc, const Brush& b, int x, int y, std::uint32_t* out) {
  switch (b.kind()) {
    case BrushKind::Null:
      return false;
    case BrushKind::Solid:
      *out = dc.deviceValue(b.color());
      return true;
    case BrushKind::Hatch:
      if (b.hatchBit(floorMod(x - dc.brushOrg_.x, 8), floorMod(y - dc.brushOrg_.y, 8))) {
        *out = dc.deviceValue(b.color());
        return true;
      }
      if (dc.bkMode_ == BkMode::Transparent) return false;
      *out = dc.deviceValue(dc.bkColor_);
      return true;
    case BrushKind::Pattern: {
      if (b.patternWidth() <= 0 || b.patternHeight() <= 0) return false;
      const Bgra p = b.patternPixel(floorMod(x - dc.brushOrg_.x, b.patternWidth()),
                                    floorMod(y - dc.brushOrg_.y, b.patternHeight()));
      if (b.patternIsMono())
        *out = dc.deviceValue(p ? dc.bkColor_ : dc.textColor_);
      else
        *out = dc.deviceValue(colorRefFromBgra(p));
      return true;
    }
  }
  return false;
}

void Raster::fillRect(DeviceContext& dc, const Rect& r, const Brush& b) {
  if (b.kind() == BrushKind::Null) return;
  const Surface& s = dc.surface_;
  if (b.kind() == BrushKind::Solid && s.format == PixelFormat::Bgra32) {
    const std::uint32_t v = dc.deviceValue(b.color());
    forSpans(dc, r, [&](int y, int x0, int x1) { std::fill(s.row32(y) + x0, s.row32(y) + x1, v); });
    return;
  }
  forSpans(dc, r, [&](int y, int x0, int x1) {
    for (int x = x0; x < x1; ++x) {
      std::uint32_t v;
      if (brushValue(dc, b, x, y, &v)) write(s, x, y, v);
    }
  });
}

void Raster::fillRegion(DeviceContext& dc, const Region& region, const Brush& b) {
  for (const Rect& r : region.rects()) fillRect(dc, r, b);
}

void Raster::line(DeviceContext& dc, Point from, Point to) {
  const Pen& pen = *dc.pen_;
  const std::uint32_t on = dc.deviceValue(pen.color());
  const std::uint32_t gap = dc.deviceValue(dc.bkColor_);
  const auto pattern = pen.width() <= 1 ? dashPattern(pen.style()) : std::span<const int>{};
  int period = 0;
  for (int run : pattern) period += run;
  const int w = pen.width();
  auto plot = [&](int x, int y) {
    std::uint32_t v = on;
    if (period > 0) {
      int step = dc.penStyleStep_++ % period, k = 0;
      while (step >= pattern[static_cast<std::size_t>(k)])
        step -= pattern[static_cast<std::size_t>(k++)];
      if (k % 2 == 1) {
        if (dc.bkMode_ == BkMode::Transparent) return;
        v = gap;
      }
    }
    if (w <= 1) {
      plotClipped(dc, x, y, v);
      return;
    }
    const int x0 = x - w / 2, y0 = y - w / 2;
    forSpans(dc, Rect{x0, y0, x0 + w, y0 + w}, [&](int yy, int xa, int xb) {
      for (int xx = xa; xx < xb; ++xx) write(dc.surface_, xx, yy, v);
    });
  };
  // Bresenham along the major axis; the end point is not drawn.
  const long long dx = std::llabs(static_cast<long long>(to.x) - from.x);
  const long long dy = std::llabs(static_cast<long long>(to.y) - from.y);
  const int sx = to.x >= from.x ? 1 : -1, sy = to.y >= from.y ? 1 : -1;
  const long long n = std::max(dx, dy);
  // Lines far outside any surface are not walked pixel by pixel.
  const long long limit = 4LL * kMaxBitmapDimension;
  if (n > limit) {
    log(LogLevel::Warning, "line of %lld pixels not drawn", n);
    return;
  }
  for (long long i = 0; i < n; ++i) {
    long long px, py;
    if (dx >= dy) {
      px = i;
      py = (2 * i * dy + dx) / (2 * dx);
    } else {
      py = i;
      px = (2 * i * dx + dy) / (2 * dy);
    }
    plot(static_cast<int>(from.x + sx * px), static_cast<int>(from.y + sy * py));
  }
}

bool Raster::ropBlit(DeviceContext& dst, int x, int y, int w, int h, DeviceContext* src, int sx,
                     int sy, int sw, int sh, std::uint32_t rop) {
  const auto code = static_cast<std::uint8_t>(rop >> 16);
  const bool usesSource = ropUsesSource(code), usesPattern = ropUsesPattern(code);
  if (usesSource && !src) {
    log(LogLevel::Warning, "blit with raster operation %08x has no source DC", rop);
    return false;
  }
  const Point d = dst.toDevice(Point{x, y});
  const Surface& ds = dst.surface_;
  const bool dstMono = ds.format == PixelFormat::Mono1;
  auto pattern = [&](int xx, int yy, std::uint32_t* p) {
    *p = 0;
    if (usesPattern && !brushValue(dst, *dst.brush_, xx, yy, p)) *p = dst.deviceValue(dst.bkColor_);
  };
  if (!usesSource) {
    const Rect r{std::min(d.x, d.x + w), std::min(d.y, d.y + h), std::max(d.x, d.x + w),
                 std::max(d.y, d.y + h)};
    forSpans(dst, r, [&](int yy, int xa, int xb) {
      for (int xx = xa; xx < xb; ++xx) {
        std::uint32_t p;
        pattern(xx, yy, &p);
        std::uint32_t v = rop3(code, p, 0, read(ds, xx, yy));
        // Fills leave the alpha byte at 0.
        write(ds, xx, yy, dstMono ? v : v & 0x00FFFFFFu);
      }
    });
    return true;
  }
  const Point s = src->toDevice(Point{sx, sy});
  const Surface& ss = src->surface_;
  const bool srcMono = ss.format == PixelFormat::Mono1;
  const std::uint32_t text = dst.deviceValue(dst.textColor_), bk = dst.deviceValue(dst.bkColor_);
  const Bgra srcBk = bgraFromColorRef(src->bkColor_);
  auto convert = [&](std::uint32_t v) -> std::uint32_t {
    if (srcMono == dstMono) return v;
    if (srcMono) return v ? bk : text;             // monochrome to colour
    return (v & 0x00FFFFFFu) == srcBk ? ~0u : 0u;  // colour to monochrome
  };
  if (code == 0xCC && !usesPattern && srcMono == dstMono && ds.format == PixelFormat::Bgra32 &&
      w == sw && h == sh && w > 0 && h > 0 && ss.data != ds.data) {
    // Plain 32-bit copy: rows at a time.
    const int ox = s.x - d.x, oy = s.y - d.y;
    const Rect srcInDst{-ox, -oy, ss.width - ox, ss.height - oy};
    Rect r;
    IntersectRect(&r, Rect{d.x, d.y, d.x + w, d.y + h}, srcInDst);
    forSpans(dst, r, [&](int yy, int xa, int xb) {
      std::memcpy(ds.row32(yy) + xa, ss.row32(yy + oy) + xa + ox,
                  static_cast<std::size_t>(xb - xa) * 4);
    });
    return true;
  }
  stretchCore(dst, d.x, d.y, w, h, ss, s.x, s.y, sw, sh,
              [&](std::uint32_t sv, std::uint32_t& dv, int xx, int yy) {
                std::uint32_t p;
                pattern(xx, yy, &p);
                dv = rop3(code, p, convert(sv), dv);
                return true;
              });
  return true;
}

}  // namespace plat
