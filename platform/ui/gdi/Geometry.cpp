#include "platform/ui/gdi/Geometry.h"

#include <algorithm>

namespace plat {

bool IsRectEmpty(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

bool IntersectRect(Rect* out, const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (IsRectEmpty(r)) r = Rect{};
  if (out) *out = r;
  return !IsRectEmpty(r);
}

bool UnionRect(Rect* out, const Rect& a, const Rect& b) {
  Rect r;
  if (IsRectEmpty(a))
    r = IsRectEmpty(b) ? Rect{} : b;
  else if (IsRectEmpty(b))
    r = a;
  else
    r = Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
             std::max(a.bottom, b.bottom)};
  if (out) *out = r;
  return !IsRectEmpty(r);
}

bool PtInRect(const Rect& r, Point p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

void OffsetRect(Rect* r, int dx, int dy) {
  if (!r) return;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
}

void InflateRect(Rect* r, int dx, int dy) {
  if (!r) return;
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
}

void DeflateRect(Rect* r, int dx, int dy) { InflateRect(r, -dx, -dy); }

void SetRect(Rect* r, int left, int top, int right, int bottom) {
  if (r) *r = Rect{left, top, right, bottom};
}

void SetRectEmpty(Rect* r) {
  if (r) *r = Rect{};
}

}  // namespace plat
