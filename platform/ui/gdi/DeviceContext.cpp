#include "platform/ui/gdi/DeviceContext.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/base/Log.h"
#include "platform/ui/gdi/Raster.h"

namespace plat {

DeviceContext::DeviceContext()
    : pen_(stockPen(StockObject::BlackPen)),
      brush_(stockBrush(StockObject::WhiteBrush)),
      font_(stockFont(StockObject::SystemFont)) {
  memoryDc_ = true;
  bitmap_ = stockBitmap();
  surface_ = bitmap_->surface();
  updateClip();
}

DeviceContext::DeviceContext(Surface target, std::optional<Region> systemClip)
    : surface_(target),
      pen_(stockPen(StockObject::BlackPen)),
      brush_(stockBrush(StockObject::WhiteBrush)),
      font_(stockFont(StockObject::SystemFont)),
      systemClip_(std::move(systemClip)) {
  updateClip();
}

Bitmap* DeviceContext::selectBitmap(Bitmap* bitmap) {
  if (!memoryDc_ || !bitmap) return nullptr;
  Bitmap* previous = bitmap_;
  bitmap_ = bitmap;
  surface_ = bitmap->surface();
  clip_.reset();  // selecting a bitmap resets the clip to the whole bitmap
  updateClip();
  return previous;
}

Pen* DeviceContext::selectPen(Pen* pen) {
  if (!pen) return nullptr;
  std::swap(pen, pen_);
  penStyleStep_ = 0;
  return pen;
}

Brush* DeviceContext::selectBrush(Brush* brush) {
  if (!brush) return nullptr;
  std::swap(brush, brush_);
  return brush;
}

Font* DeviceContext::selectFont(Font* font) {
  if (!font) return nullptr;
  std::swap(font, font_);
  return font;
}

GdiObject* DeviceContext::selectObject(GdiObject* object) {
  if (auto* b = dynamic_cast<Bitmap*>(object)) return selectBitmap(b);
  if (auto* p = dynamic_cast<Pen*>(object)) return selectPen(p);
  if (auto* b = dynamic_cast<Brush*>(object)) return selectBrush(b);
  if (auto* f = dynamic_cast<Font*>(object)) return selectFont(f);
  return nullptr;
}

ColorRef DeviceContext::setBkColor(ColorRef c) { return std::exchange(bkColor_, c & 0xFFFFFF); }
ColorRef DeviceContext::setTextColor(ColorRef c) { return std::exchange(textColor_, c & 0xFFFFFF); }
BkMode DeviceContext::setBkMode(BkMode m) { return std::exchange(bkMode_, m); }
unsigned DeviceContext::setTextAlign(unsigned a) { return std::exchange(textAlign_, a); }
StretchMode DeviceContext::setStretchMode(StretchMode m) { return std::exchange(stretchMode_, m); }
FillMode DeviceContext::setPolyFillMode(FillMode m) { return std::exchange(polyFillMode_, m); }
Point DeviceContext::setBrushOrg(Point org) { return std::exchange(brushOrg_, org); }
Point DeviceContext::setViewportOrg(Point org) { return std::exchange(viewportOrg_, org); }

void DeviceContext::updateClip() {
  effectiveClip_ = Region::fromRect(surface_.valid() ? surface_.bounds() : Rect{});
  if (systemClip_) effectiveClip_ = Region::combine(effectiveClip_, *systemClip_, RegionOp::And);
  if (clip_) effectiveClip_ = Region::combine(effectiveClip_, *clip_, RegionOp::And);
}

RegionKind DeviceContext::selectClipRegion(const Region* region) {
  if (!region) {
    clip_.reset();
  } else {
    Region r = *region;
    r.offset(viewportOrg_.x, viewportOrg_.y);
    clip_ = std::move(r);
  }
  updateClip();
  return effectiveClip_.kind();
}

RegionKind DeviceContext::excludeClipRect(const Rect& r) {
  Region base = clip_ ? *clip_ : Region::fromRect(surface_.bounds());
  clip_ = Region::combine(base, Region::fromRect(toDevice(r)), RegionOp::Diff);
  updateClip();
  return effectiveClip_.kind();
}

RegionKind DeviceContext::intersectClipRect(const Rect& r) {
  Region base = clip_ ? *clip_ : Region::fromRect(surface_.bounds());
  clip_ = Region::combine(base, Region::fromRect(toDevice(r)), RegionOp::And);
  updateClip();
  return effectiveClip_.kind();
}

RegionKind DeviceContext::clipBox(Rect* out) const {
  Rect b = effectiveClip_.bounds();
  OffsetRect(&b, -viewportOrg_.x, -viewportOrg_.y);
  if (effectiveClip_.empty()) b = Rect{};
  if (out) *out = b;
  return effectiveClip_.kind();
}

bool DeviceContext::ptVisible(Point p) const { return effectiveClip_.contains(toDevice(p)); }

std::uint32_t DeviceContext::deviceValue(ColorRef c) const {
  if (surface_.format == PixelFormat::Mono1)
    return GetRValue(c) + GetGValue(c) + GetBValue(c) >= 383 ? ~0u : 0u;
  return bgraFromColorRef(c);
}

ColorRef DeviceContext::setPixel(int x, int y, ColorRef c) {
  const Point d = toDevice(Point{x, y});
  if (!effectiveClip_.contains(d)) return CLR_INVALID;
  const std::uint32_t v = deviceValue(c);
  Raster::write(surface_, d.x, d.y, v);
  return surface_.format == PixelFormat::Mono1 ? (v ? RGB(255, 255, 255) : 0) : (c & 0xFFFFFF);
}

bool DeviceContext::setPixelV(int x, int y, ColorRef c) { return setPixel(x, y, c) != CLR_INVALID; }

ColorRef DeviceContext::getPixel(int x, int y) const {
  const Point d = toDevice(Point{x, y});
  if (!surface_.valid() || !PtInRect(surface_.bounds(), d)) return CLR_INVALID;
  const std::uint32_t v = Raster::read(surface_, d.x, d.y);
  if (surface_.format == PixelFormat::Mono1) return v ? RGB(255, 255, 255) : 0;
  return colorRefFromBgra(v);
}

void DeviceContext::fillSolidRect(const Rect& r, ColorRef c) {
  setBkColor(c);
  extTextOut(r.left, r.top, ETO_OPAQUE, &r, {});
}

bool DeviceContext::fillRect(const Rect& r, Brush* brush) {
  if (!brush) return false;
  Raster::fillRect(*this, toDevice(r), *brush);
  return true;
}

bool DeviceContext::fillRegion(const Region& region, Brush* brush) {
  if (!brush) return false;
  Region r = region;
  r.offset(viewportOrg_.x, viewportOrg_.y);
  Raster::fillRegion(*this, r, *brush);
  return true;
}

bool DeviceContext::frameRect(const Rect& r, Brush* brush) {
  if (!brush || IsRectEmpty(r)) return false;
  fillRect(Rect{r.left, r.top, r.right, r.top + 1}, brush);
  fillRect(Rect{r.left, r.bottom - 1, r.right, r.bottom}, brush);
  fillRect(Rect{r.left, r.top, r.left + 1, r.bottom}, brush);
  fillRect(Rect{r.right - 1, r.top, r.right, r.bottom}, brush);
  return true;
}

bool DeviceContext::rectangle(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  const bool nullPen = pen_->style() == PenStyle::Null;
  Rect inner = nullPen ? Rect{left, top, right - 1, bottom - 1}
                       : Rect{left + 1, top + 1, right - 1, bottom - 1};
  Raster::fillRect(*this, toDevice(inner), *brush_);
  if (!nullPen && right - left >= 1 && bottom - top >= 1) {
    const Point saved = position_;
    moveTo(left, top);
    lineTo(right - 1, top);
    lineTo(right - 1, bottom - 1);
    lineTo(left, bottom - 1);
    lineTo(left, top);
    position_ = saved;
  }
  return true;
}

bool DeviceContext::ellipse(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  const bool nullPen = pen_->style() == PenStyle::Null;
  if (nullPen) {
    --right;
    --bottom;
  }
  if (right <= left || bottom <= top) return true;
  const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
  const double rx = (right - left) / 2.0, ry = (bottom - top) / 2.0;
  const int w = nullPen ? 0 : pen_->width();
  auto inside = [&](double px, double py, double ax, double ay) {
    if (ax <= 0 || ay <= 0) return false;
    const double u = (px - cx) / ax, v = (py - cy) / ay;
    return u * u + v * v <= 1.0;
  };
  const std::uint32_t penValue = deviceValue(pen_->color());
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      if (!inside(px, py, rx, ry)) continue;
      const Point d = toDevice(Point{x, y});
      if (w > 0 && !inside(px, py, rx - w, ry - w))
        Raster::plotClipped(*this, d.x, d.y, penValue);
      else
        Raster::fillRect(*this, Rect{d.x, d.y, d.x + 1, d.y + 1}, *brush_);
    }
  return true;
}

bool DeviceContext::polygon(std::span<const Point> points) {
  if (points.size() < 2) return false;
  std::vector<Point> device(points.begin(), points.end());
  for (Point& p : device) p = toDevice(p);
  Raster::fillRegion(*this, Region::fromPolygon(device, polyFillMode_), *brush_);
  if (pen_->style() != PenStyle::Null) {
    const Point saved = position_;
    moveTo(points[0].x, points[0].y);
    for (std::size_t i = 1; i <= points.size(); ++i)
      lineTo(points[i % points.size()].x, points[i % points.size()].y);
    position_ = saved;
  }
  return true;
}

Point DeviceContext::moveTo(int x, int y) {
  penStyleStep_ = 0;
  return std::exchange(position_, Point{x, y});
}

bool DeviceContext::lineTo(int x, int y) {
  const Point from = toDevice(position_), to = toDevice(Point{x, y});
  position_ = Point{x, y};
  if (pen_->style() == PenStyle::Null) return true;
  Raster::line(*this, from, to);
  return true;
}

void DeviceContext::drawFocusRect(const Rect& r) {
  if (IsRectEmpty(r)) return;
  const Rect d = toDevice(r);
  auto invert = [&](int x, int y) {
    if (((x + y) & 1) != 0 || !effectiveClip_.contains(Point{x, y})) return;
    const std::uint32_t v = Raster::read(surface_, x, y);
    Raster::write(surface_, x, y, surface_.format == PixelFormat::Mono1 ? ~v : v ^ 0x00FFFFFFu);
  };
  for (int x = d.left; x < d.right; ++x) {
    invert(x, d.top);
    if (d.bottom - 1 > d.top) invert(x, d.bottom - 1);
  }
  for (int y = d.top + 1; y < d.bottom - 1; ++y) {
    invert(d.left, y);
    if (d.right - 1 > d.left) invert(d.right - 1, y);
  }
}

bool DeviceContext::patBlt(int x, int y, int w, int h, std::uint32_t rop) {
  return Raster::ropBlit(*this, x, y, w, h, nullptr, 0, 0, w, h, rop);
}

bool DeviceContext::bitBlt(int x, int y, int w, int h, DeviceContext* src, int sx, int sy,
                           std::uint32_t rop) {
  return Raster::ropBlit(*this, x, y, w, h, src, sx, sy, w, h, rop);
}

bool DeviceContext::stretchBlt(int x, int y, int w, int h, DeviceContext* src, int sx, int sy,
                               int sw, int sh, std::uint32_t rop) {
  return Raster::ropBlit(*this, x, y, w, h, src, sx, sy, sw, sh, rop);
}

}  // namespace plat
