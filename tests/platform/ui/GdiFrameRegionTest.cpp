// FrameRgn: the edge of a rectangle and of a round rectangle, one and two
// pixels wide.
#include <gtest/gtest.h>

#include <memory>

#include "platform/ui/gdi/Gdi.h"
#include "tests/platform/ui/GdiCanvas.h"

using namespace plat;
using plat::gditest::Canvas;

TEST(FrameRgn, PaintsOnlyTheRegionsEdge) {
  Canvas c(8, 6);
  std::unique_ptr<Region> r(CreateRectRgn(1, 1, 7, 5));
  std::unique_ptr<Brush> b(CreateSolidBrush(RGB(255, 0, 0)));
  ASSERT_TRUE(FrameRgn(&c.dc, r.get(), b.get(), 1, 1));
  const Bgra red = bgraFromColorRef(RGB(255, 0, 0));
  EXPECT_EQ(c.picture(red),
            "........\n"
            ".######.\n"
            ".#....#.\n"
            ".#....#.\n"
            ".######.\n"
            "........\n");
  Canvas wide(8, 6);
  ASSERT_TRUE(FrameRgn(&wide.dc, r.get(), b.get(), 2, 1));
  EXPECT_EQ(wide.picture(red),
            "........\n"
            ".######.\n"
            ".##..##.\n"
            ".##..##.\n"
            ".######.\n"
            "........\n");
  // A round corner keeps its cut: the corner pixel outside stays.
  Canvas round(12, 12);
  std::unique_ptr<Region> rr(CreateRoundRectRgn(0, 0, 12, 12, 8, 8));
  ASSERT_TRUE(FrameRgn(&round.dc, rr.get(), b.get(), 1, 1));
  EXPECT_NE(round.at(0, 0), red);
  EXPECT_EQ(round.at(6, 0), red);
  EXPECT_NE(round.at(6, 6), red);
  EXPECT_FALSE(FrameRgn(&round.dc, nullptr, b.get(), 1, 1));
}
