// Round-rectangle regions: corners cut by quarter ellipses sampled at pixel
// centres, symmetric on all four corners, degenerate sizes as rectangles.
#include <gtest/gtest.h>

#include "platform/ui/gdi/Gdi.h"

using namespace plat;

namespace {

// '#' for pixels in the region, '.' outside, over the rectangle.
std::string picture(const Region& r, const Rect& area) {
  std::string s;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) s += r.contains({x, y}) ? '#' : '.';
    s += '\n';
  }
  return s;
}

TEST(RoundRegion, CornersAreQuarterEllipses) {
  // Radius 3: the top row's centre (y 0.5) meets the ellipse at x 1.34, so
  // only its first pixel is out; the second row's (y 1.5) at x 0.40.
  const Region r = Region::fromRoundRect({2, 3, 12, 11}, 6, 6);
  EXPECT_EQ(picture(r, {2, 3, 12, 11}),
            ".########.\n"
            "##########\n"
            "##########\n"
            "##########\n"
            "##########\n"
            "##########\n"
            "##########\n"
            ".########.\n");
  EXPECT_EQ(r.bounds(), (Rect{2, 3, 12, 11}));
  // Radius 8 cuts deeper: 5, 3, 2, 1, 1, 0 pixels on the first rows.
  const Region deep = Region::fromRoundRect({0, 0, 20, 20}, 16, 16);
  EXPECT_EQ(picture(deep, {0, 0, 6, 6}),
            ".....#\n"
            "...###\n"
            "..####\n"
            ".#####\n"
            ".#####\n"
            "######\n");
  // The four corners mirror each other.
  const Region big = Region::fromRoundRect({0, 0, 41, 30}, 20, 14);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 41; ++x)
      ASSERT_EQ(big.contains({x, y}), big.contains({40 - x, 29 - y})) << x << "," << y;
}

TEST(RoundRegion, DegenerateSizesGiveTheRectangleOrNothing) {
  const Rect rect{0, 0, 20, 10};
  EXPECT_EQ(Region::fromRoundRect(rect, 0, 8), Region::fromRect(rect));
  EXPECT_EQ(Region::fromRoundRect(rect, 8, -1), Region::fromRect(rect));
  EXPECT_TRUE(Region::fromRoundRect({5, 5, 5, 9}, 4, 4).empty());
  // Corners larger than the rectangle are cut to it: an ellipse.
  const Region oval = Region::fromRoundRect(rect, 100, 100);
  EXPECT_FALSE(oval.contains({0, 0}));
  EXPECT_TRUE(oval.contains({10, 5}));
  EXPECT_TRUE(oval.contains({0, 5}));
  HRGN made = CreateRoundRectRgn(20, 10, 0, 0, 6, 6);  // swapped corners
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(*made, Region::fromRoundRect(rect, 6, 6));
  DeleteObject(made);
}

}  // namespace
