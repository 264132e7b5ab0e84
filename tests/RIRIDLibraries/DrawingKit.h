// Helpers of the drawing tests: a memory DC over a 32-bit bitmap, a guard
// that puts the blend library's switches back after a test, and 24-bit
// pictures filled from a table.
#pragma once

#include <string>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"
#include "RIRIDLibraries/ririd/Source/QVMsimg32.h"
#include "tests/platform/ui/GdiCanvas.h"

namespace drawkit {

using plat::gditest::Canvas;

// Restores "present, enabled, not loaded" and the version class.
struct Msimg32Guard {
  Msimg32Guard() { reset(); }
  ~Msimg32Guard() { reset(); }
  static void reset() {
    plat::setMsimg32PresentForTesting(true);
    ResetMsimg32ForTesting();
    SetWindowsVersionClassForTesting(-1);
  }
  // Makes the blend functions absent for the rest of the test.
  static void absent() {
    plat::setMsimg32PresentForTesting(false);
    ResetMsimg32ForTesting();
  }
};

// An opaque BGRA value from a COLORREF.
inline plat::Bgra px(plat::ColorRef c) { return plat::bgraFromColorRef(c) | 0xFF000000u; }
// The colour part of a canvas pixel as a COLORREF.
inline plat::ColorRef rgbAt(Canvas& c, int x, int y) {
  return plat::colorRefFromBgra(c.at(x, y)) & 0xFFFFFF;
}

// A 24-bit bottom-up picture; rows[y][x] is the colour at (x, y), top row first.
inline void make24(CQV_DIB& d, const std::vector<std::vector<plat::ColorRef>>& rows) {
  const int h = static_cast<int>(rows.size()), w = static_cast<int>(rows[0].size());
  d.Create(w, h, 24, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = d.GetRow(y) + 3 * x;
      p[0] = static_cast<std::uint8_t>(plat::GetBValue(rows[y][x]));
      p[1] = static_cast<std::uint8_t>(plat::GetGValue(rows[y][x]));
      p[2] = static_cast<std::uint8_t>(plat::GetRValue(rows[y][x]));
    }
}

// A 24-bit picture of one colour, row y of colour rowColour(y) when given.
inline void fill24(CQV_DIB& d, int w, int h, plat::ColorRef c) {
  make24(d, std::vector<std::vector<plat::ColorRef>>(h, std::vector<plat::ColorRef>(w, c)));
}

// The colours of a canvas row range as a picture: one char per pixel from
// the legend, '?' for colours not in it.
inline std::string picture(Canvas& c, const std::vector<std::pair<plat::ColorRef, char>>& legend) {
  std::string s;
  for (int y = 0; y < c.bitmap->height(); ++y) {
    for (int x = 0; x < c.bitmap->width(); ++x) {
      char ch = '?';
      for (auto& [col, sym] : legend)
        if (rgbAt(c, x, y) == col) ch = sym;
      s += ch;
    }
    s += '\n';
  }
  return s;
}

}  // namespace drawkit
