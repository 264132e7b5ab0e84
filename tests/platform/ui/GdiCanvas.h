// A memory DC on a 32-bit compatible bitmap filled with one value, for the
// pixel-exact drawing tests.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/gdi/Gdi.h"

namespace plat::gditest {

struct Canvas {
  std::unique_ptr<Bitmap> bitmap;
  DeviceContext dc;
  Canvas(int w, int h, Bgra fill = 0) : bitmap(Bitmap::createCompatible(w, h)) {
    dc.selectBitmap(bitmap.get());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) bitmap->surface().row32(y)[x] = fill;
  }
  Bgra& at(int x, int y) { return bitmap->surface().row32(y)[x]; }
  // One character per pixel: '#' where the pixel equals v, '.' elsewhere.
  std::string picture(Bgra v) {
    std::string s;
    for (int y = 0; y < bitmap->height(); ++y) {
      for (int x = 0; x < bitmap->width(); ++x) s += at(x, y) == v ? '#' : '.';
      s += '\n';
    }
    return s;
  }
};

}  // namespace plat::gditest
