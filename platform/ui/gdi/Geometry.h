// Colours, points and rectangles of the drawing layer, with the platform's
// rules: a rectangle covers [left, right) x [top, bottom); one whose right is
// not greater than its left (or bottom not greater than top) is empty, and
// every helper gives a defined answer for empty rectangles (see each one).
//
// Plain values; callable from any thread.
#pragma once

#include <cstdint>

namespace plat {

// 0x00BBGGRR, as the platform stores a colour.
using ColorRef = std::uint32_t;

constexpr ColorRef RGB(int r, int g, int b) {
  return static_cast<ColorRef>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(ColorRef c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(ColorRef c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(ColorRef c) { return static_cast<int>((c >> 16) & 0xFF); }

// A 32-bit surface pixel as a little-endian word: bytes B, G, R, A.
using Bgra = std::uint32_t;

// The surface word for a colour, alpha 0 (the value GDI fills leave).
constexpr Bgra bgraFromColorRef(ColorRef c) {
  return static_cast<Bgra>(GetBValue(c) | (GetGValue(c) << 8) | (GetRValue(c) << 16));
}
// The colour of a surface word; the alpha byte is dropped.
constexpr ColorRef colorRefFromBgra(Bgra p) {
  return RGB(static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
             static_cast<int>(p & 0xFF));
}
constexpr Bgra bgra(int b, int g, int r, int a) {
  return static_cast<Bgra>((b & 0xFF) | ((g & 0xFF) << 8) | ((r & 0xFF) << 16)) |
         (static_cast<Bgra>(a & 0xFF) << 24);
}

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  int cx = 0;
  int cy = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// True when the rectangle covers no pixel.
bool IsRectEmpty(const Rect& r);

// The overlap; an empty answer is (0,0,0,0) and the result is false.
bool IntersectRect(Rect* out, const Rect& a, const Rect& b);

// The smallest rectangle holding both; empty inputs are ignored; two empty
// inputs give (0,0,0,0) and false.
bool UnionRect(Rect* out, const Rect& a, const Rect& b);

// Only the covered pixels count: an empty rectangle contains no point.
bool PtInRect(const Rect& r, Point p);

void OffsetRect(Rect* r, int dx, int dy);
// Grows by dx on the left and right and dy on the top and bottom; the result
// may become empty (it is kept as computed, not normalised).
void InflateRect(Rect* r, int dx, int dy);
void DeflateRect(Rect* r, int dx, int dy);
void SetRect(Rect* r, int left, int top, int right, int bottom);
void SetRectEmpty(Rect* r);

}  // namespace plat
