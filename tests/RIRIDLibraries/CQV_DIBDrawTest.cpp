// Pixel-exact cases of putting pictures on device contexts.
#include <gtest/gtest.h>

#include <cstring>

#include "RIRIDLibraries/ririd/Source/CQVDCLayer.h"
#include "RIRIDLibraries/ririd/Source/CQVGenericBlt.h"
#include "tests/RIRIDLibraries/DrawingKit.h"

using drawkit::Canvas;
using drawkit::rgbAt;

namespace {

constexpr plat::ColorRef kMagenta = 0xFF00FF, kGreen = 0x00FF00, kWhite = 0xFFFFFF;

// A picture of width 1 and `rows` rows whose row y (from the top) has red y+1.
void makeRowRamp(CQV_DIB& d, int rows) {
  std::vector<std::vector<plat::ColorRef>> r;
  for (int y = 0; y < rows; ++y) r.push_back({plat::RGB(y + 1, 0, 0)});
  drawkit::make24(d, r);
}

// The same as a premultiplied 32-bit picture of full opacity.
void makeRowRampAlpha(CQV_DIB& d, int rows) {
  d.Create(1, rows, 32, 0);
  for (int y = 0; y < rows; ++y) {
    const std::uint8_t p[4] = {0, 0, static_cast<std::uint8_t>(y + 1), 255};
    std::memcpy(d.GetRow(y), p, 4);
  }
  ASSERT_TRUE(d.PremultiplyAlpha());
}

}  // namespace

TEST(CQV_DIBDrawTest, AlphaPicturesAreBlendedWhateverTheRopAndTheSwitch) {
  drawkit::Msimg32Guard guard;
  drawkit::Msimg32Guard::absent();
  CQV_DIB d;
  d.Create(2, 1, 32, 0);
  const std::uint8_t px[8] = {0, 0, 200, 255, 0, 0, 0, 0};  // opaque red, fully transparent
  std::memcpy(d.GetRow(0), px, 8);
  ASSERT_TRUE(d.PremultiplyAlpha());
  for (std::uint32_t rop : {plat::SRCCOPY, plat::SRCINVERT, plat::BLACKNESS}) {
    Canvas c(2, 1, 0x00102030u);
    d.Draw(&c.dc, 0, 0, rop);
    EXPECT_EQ(c.at(0, 0), 0xFFC80000u) << rop;
    EXPECT_EQ(c.at(1, 0), 0x00102030u) << rop;
  }
  Canvas c(4, 2, 0);
  d.DrawStretched(&c.dc, 0, 0, 4, 2, 0, 0, 1, 1, plat::SRCINVERT);
  EXPECT_EQ(c.at(3, 1), 0xFFC80000u);
  // A constant opacity on top of the picture's own.
  Canvas half(1, 1, 0);
  d.DrawAlphaBlended(&half.dc, 0, 0, 1, 1, 0, 0, 1, 1, 51);
  EXPECT_EQ(rgbAt(half, 0, 0), plat::RGB(40, 0, 0));
}

TEST(CQV_DIBDrawTest, DrawCopyCountsSourceRowsFromTheBottomUnlessThePictureHasAlpha) {
  CQV_DIB plain, alpha;
  makeRowRamp(plain, 10);
  makeRowRampAlpha(alpha, 10);
  Canvas a(1, 2), b(1, 2);
  plain.DrawCopy(&a.dc, 0, 0, 1, 2, 0, 0);
  alpha.DrawCopy(&b.dc, 0, 0, 1, 2, 0, 0);
  EXPECT_EQ(plat::GetRValue(rgbAt(a, 0, 0)), 9);
  EXPECT_EQ(plat::GetRValue(rgbAt(a, 0, 1)), 10);
  EXPECT_EQ(plat::GetRValue(rgbAt(b, 0, 0)), 1);
  EXPECT_EQ(plat::GetRValue(rgbAt(b, 0, 1)), 2);
  // 24-bit pictures land with alpha 0.
  EXPECT_EQ(a.at(0, 0) >> 24, 0u);
}

TEST(CQV_DIBDrawTest, DrawWithParamsAtThePicturesOwnSizeIsAPlainDraw) {
  CQV_DIB d;
  drawkit::make24(d, {{kMagenta, kGreen, 0x0000FF}});
  tagsRIRIDGenericOptions p;
  p.centerColor = 0x123456;
  p.left = p.right = QVDIB_IMG_SPARE;
  p.center = QVDIB_IMG_SPARE;
  p.transparency = kGreen;
  const plat::Rect same{2, 1, 5, 2};
  {
    Canvas c(6, 3, 0x00ABCDEFu);
    d.DrawWithParams(&c.dc, &same, p);
    EXPECT_EQ(rgbAt(c, 2, 1), kMagenta);
    EXPECT_EQ(rgbAt(c, 3, 1), kGreen);
    EXPECT_EQ(rgbAt(c, 4, 1), 0x0000FFu);
  }
  p.flags = QVDIB_IMG_FLAG_TRANSPARENT;
  p.center = QVDIB_IMG_STRETCH;
  p.left = p.right = 0;
  p.centerColor = 0xFFFFFFFF;
  {
    // Own size: magenta is keyed, not the record's green.
    Canvas c(6, 3, 0x00ABCDEFu);
    d.DrawWithParams(&c.dc, &same, p);
    EXPECT_EQ(c.at(2, 1), 0x00ABCDEFu);
    EXPECT_EQ(rgbAt(c, 3, 1), kGreen);
  }
  {
    // Twice the size: the record's green is keyed.
    Canvas c(6, 1, 0x00ABCDEFu);
    const plat::Rect wide{0, 0, 6, 1};
    d.DrawWithParams(&c.dc, &wide, p);
    EXPECT_EQ(drawkit::picture(c, {{kMagenta, 'm'}, {0x0000FF, 'r'}, {0xEFCDAB, '.'}}), "mm..rr\n");
  }
}

TEST(CQV_DIBDrawTest, DrawTransparentFastPathRewritesNearKeyPixelsForGood) {
  drawkit::Msimg32Guard guard;
  const plat::ColorRef near = plat::RGB(250, 5, 250), blue = plat::RGB(0, 0, 255);
  for (bool slow : {false, true}) {
    CQV_DIB d;
    drawkit::make24(d, {{near, blue, kMagenta}});
    Canvas c(3, 1, 0x00010203u);
    d.DrawTransparent(&c.dc, 0, 0, kMagenta, 100, slow);
    EXPECT_EQ(c.at(0, 0), 0x00010203u) << slow;
    EXPECT_EQ(rgbAt(c, 1, 0), blue) << slow;
    EXPECT_EQ(c.at(2, 0), 0x00010203u) << slow;
    EXPECT_EQ(d.GetPixelAt({0, 0}), slow ? near : kMagenta) << slow;
  }
  // Without TransparentBlt the slow path runs and the picture stays as it is.
  drawkit::Msimg32Guard::absent();
  CQV_DIB d;
  drawkit::make24(d, {{near, blue}});
  Canvas c(2, 1, 0);
  d.DrawTransparent(&c.dc, 0, 0, kMagenta, 100, false);
  EXPECT_EQ(d.GetPixelAt({0, 0}), near);
  EXPECT_EQ(c.at(0, 0), 0u);
  // A pixel exactly at the tolerance is drawn by the fast path only.
  drawkit::Msimg32Guard::reset();
  for (bool slow : {false, true}) {
    CQV_DIB e;
    drawkit::make24(e, {{plat::RGB(245, 0, 255)}});  // d^2 = 100
    Canvas k(1, 1, 0);
    e.DrawTransparent(&k.dc, 0, 0, kMagenta, 100, slow);
    EXPECT_EQ(rgbAt(k, 0, 0), slow ? 0u : plat::RGB(245, 0, 255)) << slow;
  }
}

TEST(CQV_DIBDrawTest, DrawTransparentPartInDIBRowsWithLimits) {
  CQV_DIB d;
  // Top row: red, magenta; bottom row: green, blue.
  drawkit::make24(d, {{0x0000FF, kMagenta}, {kGreen, 0xFF0000}});
  const std::vector<std::pair<plat::ColorRef, char>> legend{
      {0x0000FF, 'r'}, {kGreen, 'g'}, {0xFF0000, 'b'}, {0, '.'}};
  {
    Canvas c(2, 2);
    d.DrawTransparentPart(&c.dc, 0, 0, 0, 0, -1, -1, kMagenta);
    EXPECT_EQ(drawkit::picture(c, legend), "r.\ngb\n");
  }
  {
    // DIB row 0 is the bottom row.
    Canvas c(2, 2);
    d.DrawTransparentPart(&c.dc, 0, 1, 0, 0, 2, 1, kMagenta);
    EXPECT_EQ(drawkit::picture(c, legend), "..\ngb\n");
  }
  for (auto [xs, ys, cx, cy] : {std::array{0, 1, 2, 2}, std::array{1, 0, 2, 1},
                                std::array{-1, 0, 1, 1}, std::array{0, 0, -2, 1}}) {
    Canvas c(2, 2);
    d.DrawTransparentPart(&c.dc, 0, 0, xs, ys, cx, cy, kMagenta);
    EXPECT_EQ(drawkit::picture(c, legend), "..\n..\n") << xs << "," << ys << "," << cx << "," << cy;
  }
}

TEST(CQV_DIBDrawTest, DrawTransparentBlendedMixesWithAShiftAndSkipsKeys) {
  CQV_DIB d;
  drawkit::make24(d, {{0, kMagenta, 0x0000FF, kMagenta}, {kMagenta, 0, kMagenta, kMagenta}});
  {
    Canvas c(5, 2, drawkit::px(kWhite));
    d.DrawTransparentBlended(&c.dc, 0, 0, kMagenta, 128);
    EXPECT_EQ(rgbAt(c, 0, 0), plat::RGB(126, 126, 126));
    // The shift by 8 turns full red over white into 254, not 255.
    EXPECT_EQ(rgbAt(c, 2, 0), plat::RGB(254, 126, 126));
    EXPECT_EQ(rgbAt(c, 1, 0), kWhite);
    EXPECT_EQ(rgbAt(c, 0, 1), kWhite);
    EXPECT_EQ(rgbAt(c, 1, 1), plat::RGB(126, 126, 126));
  }
  {
    // Opaque: runs of visible pixels, nothing past a row's last one.
    Canvas c(5, 2, drawkit::px(kWhite));
    d.DrawTransparentBlended(&c.dc, 0, 0, kMagenta, 255);
    EXPECT_EQ(drawkit::picture(c, {{0, 'k'}, {0x0000FF, 'r'}, {kWhite, '.'}}), "k.r..\n.k...\n");
  }
  for (int alpha : {0, -5}) {
    Canvas c(5, 2, drawkit::px(kWhite));
    d.DrawTransparentBlended(&c.dc, 0, 0, kMagenta, alpha);
    EXPECT_EQ(rgbAt(c, 0, 0), kWhite);
  }
}

TEST(CQV_DIBDrawTest, DrawDesaturatedPullsTowardsGrey) {
  struct Row {
    float amount;
    plat::ColorRef expected;
  };
  const plat::ColorRef in = plat::RGB(30, 20, 10);  // blue 10, green 20, red 30
  const Row rows[] = {{-1.0f, plat::RGB(20, 20, 20)},
                      {-7.5f, plat::RGB(20, 20, 20)},
                      {0.0f, in},
                      {1.0f, plat::RGB(25, 20, 15)},
                      {3.0f, plat::RGB(22, 20, 17)}};
  CQV_DIB d;
  drawkit::make24(d, {{in}});
  for (const Row& r : rows) {
    Canvas c(1, 1);
    d.DrawDesaturated(&c.dc, 0, 0, r.amount);
    EXPECT_EQ(rgbAt(c, 0, 0), r.expected) << r.amount;
  }
}

TEST(CQV_DIBDrawTest, MagentaKeyedDrawingAndKeyedLayers) {
  drawkit::Msimg32Guard guard;
  CQV_DIB d;
  drawkit::make24(d, {{kMagenta, kGreen}});
  Canvas c(2, 1, 0x00010101u);
  d.DrawMagentaKeyed(&c.dc, 0, 0);
  EXPECT_EQ(c.at(0, 0), 0x00010101u);
  EXPECT_EQ(rgbAt(c, 1, 0), kGreen);
  CQVDCLayer plain, keyed;
  plain.CreateFromDIB(&c.dc, d, 90);
  keyed.CreateFromDIBKeyed(&c.dc, d);
  EXPECT_EQ(plain.GetAlpha(), 90);
  EXPECT_EQ(plain.GetRect().right, 2);
  EXPECT_EQ(plain.GetBitmap()->surface().row32(0)[0] & 0xFFFFFF, plat::bgraFromColorRef(kMagenta));
  EXPECT_EQ(keyed.GetBitmap()->surface().row32(0)[0], 0u);
  EXPECT_EQ(keyed.GetBitmap()->surface().row32(0)[1] & 0xFFFFFF, plat::bgraFromColorRef(kGreen));
  // TransparentFrom lays a layer over another with magenta left out.
  Canvas bg(2, 1, 0x00777777u);
  CQVDCLayer under;
  under.CreateFromDC(&bg.dc, plat::Rect{0, 0, 2, 1}, true);
  under.TransparentFrom(plain);
  EXPECT_EQ(under.GetBitmap()->surface().row32(0)[0], 0x00777777u);
  EXPECT_EQ(under.GetBitmap()->surface().row32(0)[1] & 0xFFFFFF, plat::bgraFromColorRef(kGreen));
}

TEST(CQV_DIBDrawTest, NothingIsDrawnWithoutPictureOrDC) {
  CQV_DIB empty;
  Canvas c(2, 2, 0x00050505u);
  empty.Draw(&c.dc, 0, 0);
  empty.DrawMagentaKeyed(&c.dc, 0, 0);
  empty.DrawDesaturated(&c.dc, 0, 0, 1.0f);
  empty.DrawTransparentBlended(&c.dc, 0, 0, kMagenta, 255);
  const plat::Rect rc{0, 0, 2, 2};
  empty.DrawWithParams(&c.dc, &rc, tagsRIRIDGenericOptions{});
  CQV_DIB d;
  drawkit::fill24(d, 1, 1, kGreen);
  d.Draw(nullptr, 0, 0);
  d.DrawWithParams(nullptr, &rc, tagsRIRIDGenericOptions{});
  d.DrawTransparent(nullptr, 0, 0, kMagenta, 0, false);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(c.at(x, y), 0x00050505u);
}
