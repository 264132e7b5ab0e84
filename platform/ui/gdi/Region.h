// Pixel regions: a set of pixels kept as horizontal bands, each band a sorted
// list of disjoint spans [left, right). Built from rectangles or polygons
// (WINDING or ALTERNATE, sampled at pixel centres), round rectangles and combined with AND, OR,
// DIFF, XOR and COPY. The clip of a device context is one of these.
//
// Plain value; not shared between threads.
#pragma once

#include <span>
#include <vector>

#include "platform/ui/gdi/Geometry.h"

namespace plat {

enum class FillMode { Alternate = 1, Winding = 2 };
enum class RegionOp { And = 1, Or = 2, Xor = 3, Diff = 4, Copy = 5 };
// What a region holds, as the platform's region calls answer.
enum class RegionKind { Error = 0, Null = 1, Simple = 2, Complex = 3 };

struct Span {
  int left = 0;
  int right = 0;
  friend bool operator==(const Span&, const Span&) = default;
};

struct RegionBand {
  int top = 0;
  int bottom = 0;
  std::vector<Span> spans;
};

class Region {
 public:
  Region() = default;
  static Region fromRect(const Rect& r);
  // Pixels whose centres lie inside the polygon. Fewer than three points, or
  // a polygon taller than kMaxBitmapDimension rows, gives an empty region.
  static Region fromPolygon(std::span<const Point> points, FillMode mode);
  // A rectangle with its corners rounded by quarter ellipses of
  // cornerWidth x cornerHeight (the ellipse's full size, each cut to the
  // rectangle's size), sampled at pixel centres. A corner size of 0 or less
  // gives the plain rectangle.
  static Region fromRoundRect(const Rect& r, int cornerWidth, int cornerHeight);

  static Region combine(const Region& a, const Region& b, RegionOp op);

  bool empty() const { return bands_.empty(); }
  RegionKind kind() const;
  Rect bounds() const;
  bool contains(Point p) const;
  void offset(int dx, int dy);
  const std::vector<RegionBand>& bands() const { return bands_; }
  // The region as rectangles, band by band, left to right.
  std::vector<Rect> rects() const;
  friend bool operator==(const Region& a, const Region& b);

 private:
  void normalize();
  std::vector<RegionBand> bands_;
};

}  // namespace plat
