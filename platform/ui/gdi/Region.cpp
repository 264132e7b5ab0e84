#include "platform/ui/gdi/Region.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Log.h"
#include "platform/ui/gdi/Dib.h"

namespace plat {

namespace {

std::vector<Span> combineSpans(const std::vector<Span>& a, const std::vector<Span>& b,
                               RegionOp op) {
  // Walk the edges of both span lists; a pixel is inside when op says so.
  std::vector<int> xs;
  for (const Span& s : a) xs.insert(xs.end(), {s.left, s.right});
  for (const Span& s : b) xs.insert(xs.end(), {s.left, s.right});
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  auto inside = [](const std::vector<Span>& v, int x) {
    auto it = std::upper_bound(v.begin(), v.end(), x,
                               [](int value, const Span& s) { return value < s.right; });
    return it != v.end() && it->left <= x;
  };
  std::vector<Span> out;
  for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
    const int x = xs[i];
    const bool ia = inside(a, x), ib = inside(b, x);
    bool in = false;
    switch (op) {
      case RegionOp::And:
        in = ia && ib;
        break;
      case RegionOp::Or:
        in = ia || ib;
        break;
      case RegionOp::Xor:
        in = ia != ib;
        break;
      case RegionOp::Diff:
        in = ia && !ib;
        break;
      case RegionOp::Copy:
        in = ia;
        break;
    }
    if (!in) continue;
    if (!out.empty() && out.back().right == x)
      out.back().right = xs[i + 1];
    else
      out.push_back(Span{x, xs[i + 1]});
  }
  return out;
}

const std::vector<Span>* bandAt(const std::vector<RegionBand>& bands, int y) {
  auto it = std::upper_bound(bands.begin(), bands.end(), y,
                             [](int value, const RegionBand& b) { return value < b.bottom; });
  if (it != bands.end() && it->top <= y) return &it->spans;
  return nullptr;
}

}  // namespace

Region Region::fromRect(const Rect& r) {
  Region out;
  if (!IsRectEmpty(r)) out.bands_.push_back(RegionBand{r.top, r.bottom, {Span{r.left, r.right}}});
  return out;
}

Region Region::fromRoundRect(const Rect& r, int cornerWidth, int cornerHeight) {
  Region out;
  if (IsRectEmpty(r)) return out;
  const int w = r.right - r.left, h = r.bottom - r.top;
  cornerWidth = std::min(cornerWidth, w);
  cornerHeight = std::min(cornerHeight, h);
  if (cornerWidth <= 0 || cornerHeight <= 0) return fromRect(r);
  const double rx = cornerWidth / 2.0, ry = cornerHeight / 2.0;
  for (int y = r.top; y < r.bottom; ++y) {
    // Distance of the row's centre into the corner band, from the ellipse's
    // centre line; rows between the two bands are whole.
    const double cy = y + 0.5;
    double dy = 0.0;
    if (cy < r.top + ry)
      dy = r.top + ry - cy;
    else if (cy > r.bottom - ry)
      dy = cy - (r.bottom - ry);
    int inset = 0;
    if (dy > 0.0) {
      const double t = std::min(1.0, dy / ry);
      const double dx = rx * std::sqrt(std::max(0.0, 1.0 - t * t));
      // The first pixel whose centre lies at or right of the ellipse edge.
      inset = static_cast<int>(std::ceil(rx - dx - 0.5));
      inset = std::max(0, inset);
    }
    if (r.left + inset >= r.right - inset) continue;
    out.bands_.push_back(RegionBand{y, y + 1, {Span{r.left + inset, r.right - inset}}});
  }
  out.normalize();
  return out;
}

Region Region::fromPolygon(std::span<const Point> points, FillMode mode) {
  Region out;
  if (points.size() < 3) return out;
  int top = points[0].y, bottom = points[0].y;
  for (const Point& p : points) {
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  if (static_cast<long long>(bottom) - top > kMaxBitmapDimension) {
    log(LogLevel::Warning, "polygon region refused: %lld rows",
        static_cast<long long>(bottom) - top);
    return out;
  }
  struct Crossing {
    double x;
    int dir;
  };
  std::vector<Crossing> xs;
  for (int y = top; y < bottom; ++y) {
    const double cy = y + 0.5;
    xs.clear();
    for (std::size_t i = 0; i < points.size(); ++i) {
      const Point& p0 = points[i];
      const Point& p1 = points[(i + 1) % points.size()];
      if (p0.y == p1.y) continue;
      const bool down = p1.y > p0.y;
      const double y0 = down ? p0.y : p1.y, y1 = down ? p1.y : p0.y;
      if (cy < y0 || cy >= y1) continue;
      const double t = (cy - p0.y) / (p1.y - p0.y);
      xs.push_back(Crossing{p0.x + t * (p1.x - p0.x), down ? 1 : -1});
    }
    std::sort(xs.begin(), xs.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
    std::vector<Span> spans;
    int winding = 0;
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
      winding += mode == FillMode::Winding ? xs[i].dir : 1;
      const bool in = mode == FillMode::Winding ? winding != 0 : (winding & 1) != 0;
      if (!in) continue;
      // Pixel x is inside when its centre x + 0.5 lies in [xa, xb).
      const int l = static_cast<int>(std::ceil(xs[i].x - 0.5));
      const int r = static_cast<int>(std::ceil(xs[i + 1].x - 0.5));
      if (r <= l) continue;
      if (!spans.empty() && spans.back().right >= l)
        spans.back().right = std::max(spans.back().right, r);
      else
        spans.push_back(Span{l, r});
    }
    if (!spans.empty()) out.bands_.push_back(RegionBand{y, y + 1, std::move(spans)});
  }
  out.normalize();
  return out;
}

Region Region::combine(const Region& a, const Region& b, RegionOp op) {
  if (op == RegionOp::Copy) return a;
  std::vector<int> ys;
  for (const RegionBand& band : a.bands_) ys.insert(ys.end(), {band.top, band.bottom});
  for (const RegionBand& band : b.bands_) ys.insert(ys.end(), {band.top, band.bottom});
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  static const std::vector<Span> none;
  Region out;
  for (std::size_t i = 0; i + 1 < ys.size(); ++i) {
    const auto* sa = bandAt(a.bands_, ys[i]);
    const auto* sb = bandAt(b.bands_, ys[i]);
    auto spans = combineSpans(sa ? *sa : none, sb ? *sb : none, op);
    if (!spans.empty()) out.bands_.push_back(RegionBand{ys[i], ys[i + 1], std::move(spans)});
  }
  out.normalize();
  return out;
}

void Region::normalize() {
  std::vector<RegionBand> merged;
  for (RegionBand& b : bands_) {
    if (b.spans.empty() || b.bottom <= b.top) continue;
    if (!merged.empty() && merged.back().bottom == b.top && merged.back().spans == b.spans)
      merged.back().bottom = b.bottom;
    else
      merged.push_back(std::move(b));
  }
  bands_ = std::move(merged);
}

RegionKind Region::kind() const {
  if (bands_.empty()) return RegionKind::Null;
  if (bands_.size() == 1 && bands_[0].spans.size() == 1) return RegionKind::Simple;
  return RegionKind::Complex;
}

Rect Region::bounds() const {
  if (bands_.empty()) return Rect{};
  Rect r{bands_.front().spans.front().left, bands_.front().top, bands_.front().spans.back().right,
         bands_.back().bottom};
  for (const RegionBand& b : bands_) {
    r.left = std::min(r.left, b.spans.front().left);
    r.right = std::max(r.right, b.spans.back().right);
  }
  return r;
}

bool Region::contains(Point p) const {
  const auto* spans = bandAt(bands_, p.y);
  if (!spans) return false;
  for (const Span& s : *spans)
    if (p.x >= s.left && p.x < s.right) return true;
  return false;
}

void Region::offset(int dx, int dy) {
  for (RegionBand& b : bands_) {
    b.top += dy;
    b.bottom += dy;
    for (Span& s : b.spans) {
      s.left += dx;
      s.right += dx;
    }
  }
}

std::vector<Rect> Region::rects() const {
  std::vector<Rect> out;
  for (const RegionBand& b : bands_)
    for (const Span& s : b.spans) out.push_back(Rect{s.left, b.top, s.right, b.bottom});
  return out;
}

bool operator==(const Region& a, const Region& b) {
  if (a.bands_.size() != b.bands_.size()) return false;
  for (std::size_t i = 0; i < a.bands_.size(); ++i) {
    const RegionBand &x = a.bands_[i], &y = b.bands_[i];
    if (x.top != y.top || x.bottom != y.bottom || x.spans != y.spans) return false;
  }
  return true;
}

}  // namespace plat
