#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/gdi/Gdi.h"
#include "tests/platform/ui/GdiCanvas.h"

namespace plat {
namespace {

using gditest::Canvas;

constexpr Bgra kWhite = 0x00FFFFFF;

TEST(GdiDraw, FillsLinesAndPixelsLeaveAlphaZero) {
  Canvas c(4, 4, 0xFFFFFFFF);
  c.dc.fillSolidRect(Rect{0, 0, 2, 1}, RGB(1, 2, 3));
  EXPECT_EQ(c.at(0, 0), 0x00010203u);
  EXPECT_EQ(c.dc.bkColor(), RGB(1, 2, 3));  // the solid fill sets the background colour
  c.dc.moveTo(0, 2);
  c.dc.lineTo(4, 2);
  EXPECT_EQ(c.at(3, 2), 0u);
  EXPECT_EQ(c.dc.setPixel(3, 3, RGB(9, 9, 9)), RGB(9, 9, 9));
  EXPECT_EQ(c.at(3, 3), 0x00090909u);
  EXPECT_EQ(c.dc.setPixel(4, 0, 0), CLR_INVALID);
  EXPECT_EQ(c.dc.getPixel(-1, 0), CLR_INVALID);
  EXPECT_EQ(c.at(2, 0), 0xFFFFFFFFu);
}

TEST(GdiDraw, LinesExcludeTheirEndPoint) {
  Canvas c(6, 4, kWhite);
  c.dc.moveTo(0, 0);
  c.dc.lineTo(5, 2);
  c.dc.lineTo(5, 0);
  EXPECT_EQ(c.picture(0),
            "##....\n"
            "..##.#\n"
            "....##\n"
            "......\n");
  EXPECT_EQ(c.dc.currentPosition(), (Point{5, 0}));
}

TEST(GdiDraw, PenStylesAndWidths) {
  Canvas c(12, 5, kWhite);
  auto dot = std::make_unique<Pen>(PenStyle::Dot, 1, RGB(0, 0, 0));
  c.dc.setBkMode(BkMode::Transparent);
  c.dc.selectPen(dot.get());
  c.dc.moveTo(0, 0);
  c.dc.lineTo(12, 0);
  auto wide = std::make_unique<Pen>(PenStyle::Solid, 3, RGB(0, 0, 0));
  c.dc.selectPen(wide.get());
  c.dc.moveTo(1, 3);
  c.dc.lineTo(4, 3);
  c.dc.selectPen(stockPen(StockObject::NullPen));
  c.dc.moveTo(0, 4);
  c.dc.lineTo(12, 4);
  EXPECT_EQ(c.picture(0),
            "###...###...\n"
            "............\n"
            "#####.......\n"
            "#####.......\n"
            "#####.......\n");
}

TEST(GdiDraw, RectangleOutlinesWithPenAndShrinksWithNullPen) {
  Canvas c(5, 8, kWhite);
  auto red = Brush::solid(RGB(255, 0, 0));
  c.dc.selectBrush(red.get());
  c.dc.rectangle(0, 0, 4, 4);
  c.dc.selectPen(stockPen(StockObject::NullPen));
  c.dc.rectangle(0, 4, 4, 8);
  EXPECT_EQ(c.picture(0), "####.\n#..#.\n#..#.\n####.\n.....\n.....\n.....\n.....\n");
  EXPECT_EQ(c.picture(bgraFromColorRef(RGB(255, 0, 0))),
            ".....\n.##..\n.##..\n.....\n###..\n###..\n###..\n.....\n");
  Canvas n(3, 3, kWhite);
  n.dc.selectBrush(stockBrush(StockObject::NullBrush));
  n.dc.rectangle(0, 0, 3, 3);
  EXPECT_EQ(n.at(1, 1), kWhite);
}

TEST(GdiDraw, HatchAndPatternBrushesFollowTheBrushOrigin) {
  Canvas c(8, 2, kWhite);
  auto hatch = Brush::hatch(HatchStyle::Vertical, RGB(0, 0, 0));
  c.dc.setBkMode(BkMode::Transparent);
  c.dc.setBrushOrg(Point{3, 0});
  c.dc.fillRect(Rect{0, 0, 8, 1}, hatch.get());
  const std::uint8_t checker[4] = {0x80, 0, 0x40, 0};  // 2 x 2: white, black / black, white
  auto bits = Bitmap::createMonochrome(2, 2, checker);
  auto pattern = Brush::pattern(*bits);
  c.dc.setBrushOrg(Point{1, 0});
  c.dc.setTextColor(RGB(0, 0, 0));
  c.dc.setBkColor(RGB(255, 255, 255));
  c.dc.fillRect(Rect{0, 1, 4, 2}, pattern.get());
  EXPECT_EQ(c.picture(0), "...#....\n.#.#....\n");
}

TEST(GdiDraw, PolygonFillModesAndFocusRectangle) {
  // A pentagram: ALTERNATE leaves the centre open, WINDING fills it.
  const Point star[5] = {{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}};
  Canvas alt(20, 20, kWhite), wind(20, 20, kWhite);
  auto black = Brush::solid(0);
  for (Canvas* c : {&alt, &wind}) {
    c->dc.selectPen(stockPen(StockObject::NullPen));
    c->dc.selectBrush(black.get());
  }
  wind.dc.setPolyFillMode(FillMode::Winding);
  alt.dc.polygon(star);
  wind.dc.polygon(star);
  EXPECT_EQ(alt.at(10, 10), kWhite);
  EXPECT_EQ(wind.at(10, 10), 0u);
  EXPECT_EQ(alt.at(10, 3), 0u);

  Canvas f(4, 3, kWhite);
  f.dc.drawFocusRect(Rect{0, 0, 4, 3});
  EXPECT_EQ(f.picture(0), "#.#.\n...#\n#.#.\n");
  f.dc.drawFocusRect(Rect{0, 0, 4, 3});
  EXPECT_EQ(f.picture(kWhite), "####\n####\n####\n");
}

TEST(GdiDraw, ClipRegionsCombineAndFollowTheViewport) {
  Canvas c(6, 6, kWhite);
  Region a = Region::fromRect(Rect{0, 0, 4, 4}), b = Region::fromRect(Rect{2, 2, 6, 6});
  EXPECT_EQ(Region::combine(a, b, RegionOp::And).rects(), (std::vector<Rect>{{2, 2, 4, 4}}));
  EXPECT_EQ(Region::combine(a, b, RegionOp::Xor).kind(), RegionKind::Complex);
  EXPECT_TRUE(Region::combine(a, a, RegionOp::Diff).empty());
  Region both = Region::combine(a, b, RegionOp::Or);
  EXPECT_EQ(both.bounds(), (Rect{0, 0, 6, 6}));
  EXPECT_FALSE(both.contains(Point{5, 0}));

  c.dc.setViewportOrg(Point{1, 1});
  Region clip = Region::fromRect(Rect{0, 0, 3, 3});
  c.dc.selectClipRegion(&clip);
  c.dc.intersectClipRect(Rect{1, 0, 10, 10});
  c.dc.fillSolidRect(Rect{-5, -5, 10, 10}, 0);
  EXPECT_EQ(c.picture(0), "......\n..##..\n..##..\n..##..\n......\n......\n");
  Rect box;
  EXPECT_EQ(c.dc.clipBox(&box), RegionKind::Simple);
  EXPECT_EQ(box, (Rect{1, 0, 3, 3}));
  c.dc.selectClipRegion(nullptr);
  c.dc.fillSolidRect(Rect{-1, -1, 0, 0}, RGB(0, 0, 1));
  EXPECT_EQ(c.at(0, 0), 0x00000001u);
}

TEST(GdiDraw, DCsOnForeignSurfacesKeepTheirSystemClip) {
  std::vector<Bgra> pixels(4 * 2, kWhite);
  Surface s{reinterpret_cast<std::uint8_t*>(pixels.data()), 4, 2, 16, PixelFormat::Bgra32};
  DeviceContext dc(s, Region::fromRect(Rect{1, 0, 3, 1}));
  dc.fillSolidRect(Rect{0, 0, 4, 2}, 0);
  EXPECT_EQ(pixels, (std::vector<Bgra>{kWhite, 0, 0, kWhite, kWhite, kWhite, kWhite, kWhite}));
  EXPECT_EQ(dc.selectBitmap(stockBitmap()), nullptr);
}

TEST(GdiGeometry, RectangleHelpersHaveDefinedAnswersForEmptyRectangles) {
  Rect out{9, 9, 9, 9};
  EXPECT_FALSE(IntersectRect(&out, Rect{0, 0, 2, 2}, Rect{2, 0, 4, 2}));
  EXPECT_EQ(out, Rect{});
  EXPECT_TRUE(IntersectRect(&out, Rect{0, 0, 3, 3}, Rect{1, 1, 5, 5}));
  EXPECT_EQ(out, (Rect{1, 1, 3, 3}));
  EXPECT_TRUE(UnionRect(&out, Rect{5, 5, 5, 9}, Rect{1, 1, 2, 2}));
  EXPECT_EQ(out, (Rect{1, 1, 2, 2}));
  EXPECT_FALSE(UnionRect(&out, Rect{}, Rect{3, 3, 1, 1}));
  EXPECT_EQ(out, Rect{});
  EXPECT_FALSE(PtInRect(Rect{0, 0, 2, 2}, Point{2, 0}));
  EXPECT_TRUE(PtInRect(Rect{0, 0, 2, 2}, Point{1, 1}));
  EXPECT_FALSE(PtInRect(Rect{3, 3, 1, 1}, Point{2, 2}));
  Rect r{0, 0, 4, 4};
  DeflateRect(&r, 3, 1);
  EXPECT_EQ(r, (Rect{3, 1, 1, 3}));
  EXPECT_TRUE(IsRectEmpty(r));
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(212, 208, 200));
  EXPECT_EQ(GetSystemMetrics(SM_CXEDGE), 2);
  EXPECT_EQ(GetSystemMetrics(-1), 0);
}

}  // namespace
}  // namespace plat
