// The nine-piece blit: borders, modes, tiling, the centred inner area and
// the keyed copies.
#include <gtest/gtest.h>

#include "RIRIDLibraries/ririd/Source/CQVGenericBlt.h"
#include "tests/RIRIDLibraries/DrawingKit.h"

using drawkit::Canvas;

namespace {

// A source canvas whose pixel (x, y) is the opaque value 0xFF000000 | (y << 8) | x,
// so every destination pixel tells where it came from.
struct CoordSource : Canvas {
  CoordSource(int w, int h) : Canvas(w, h) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) at(x, y) = 0xFF000000u | (y << 8) | x;
  }
};
int srcX(plat::Bgra v) { return static_cast<int>(v & 0xFF); }
int srcY(plat::Bgra v) { return static_cast<int>((v >> 8) & 0xFF); }

tagsRIRIDGenericOptions options(plat::Rect source, plat::Rect borders, int center) {
  tagsRIRIDGenericOptions p;
  p.source = source;
  p.borders = borders;
  p.center = static_cast<std::int16_t>(center);
  return p;
}

constexpr plat::Bgra kBack = 0x00ABABABu;

}  // namespace

TEST(CQVGenericBltTest, CornersKeepTheirSizeAndEdgesStretch) {
  CoordSource src(6, 6);
  Canvas dst(12, 8, kBack);
  const plat::Rect rc{0, 0, 12, 8};
  auto p = options({0, 0, 6, 6}, {2, 2, 2, 2}, QVDIB_IMG_STRETCH);
  ASSERT_TRUE(GenericBlt(&dst.dc, &rc, &src.dc, &p, false));
  EXPECT_EQ(dst.at(0, 0), src.at(0, 0));
  EXPECT_EQ(dst.at(1, 1), src.at(1, 1));
  EXPECT_EQ(dst.at(11, 7), src.at(5, 5));
  EXPECT_EQ(dst.at(10, 0), src.at(4, 0));
  EXPECT_EQ(dst.at(0, 6), src.at(0, 4));
  // The top edge: source columns 2..3 over destination columns 2..9.
  for (int x = 2; x < 10; ++x) {
    EXPECT_EQ(srcY(dst.at(x, 0)), 0);
    EXPECT_GE(srcX(dst.at(x, 0)), 2);
    EXPECT_LE(srcX(dst.at(x, 0)), 3);
  }
  // The centre comes from the source centre.
  EXPECT_GE(srcX(dst.at(6, 4)), 2);
  EXPECT_LE(srcX(dst.at(6, 4)), 3);
}

TEST(CQVGenericBltTest, SpareAndInheritedModesAndTheCentreColour) {
  CoordSource src(6, 6);
  const plat::Rect rc{0, 0, 8, 8};
  struct Row {
    const char* name;
    int center, top;
    plat::ColorRef centerColor;
    const char* expected;  // # drawn from the source, . untouched, k filled black
  };
  const Row rows[] = {
      // The edges inherit the spare mode: only the corners are drawn.
      {"spare centre", QVDIB_IMG_SPARE, 0, 0xFFFFFFFF,
       "##....##\n##....##\n........\n........\n........\n........\n##....##\n##....##\n"},
      {"spare centre, stretched top edge", QVDIB_IMG_SPARE, QVDIB_IMG_STRETCH, 0xFFFFFFFF,
       "########\n########\n........\n........\n........\n........\n##....##\n##....##\n"},
      {"black centre", QVDIB_IMG_STRETCH, 0, 0,
       "########\n########\n##kkkk##\n##kkkk##\n##kkkk##\n##kkkk##\n########\n########\n"},
      {"spare top edge", QVDIB_IMG_STRETCH, QVDIB_IMG_SPARE, 0xFFFFFFFF,
       "##....##\n##....##\n########\n########\n########\n########\n########\n########\n"},
  };
  for (const Row& r : rows) {
    Canvas dst(8, 8, kBack);
    auto p = options({0, 0, 6, 6}, {2, 2, 2, 2}, r.center);
    p.top = r.top;
    p.centerColor = r.centerColor;
    GenericBlt(&dst.dc, &rc, &src.dc, &p, false);
    std::string s;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) s += dst.at(x, y) == kBack ? '.' : dst.at(x, y) == 0 ? 'k' : '#';
      s += '\n';
    }
    EXPECT_EQ(s, r.expected) << r.name;
  }
}

TEST(CQVGenericBltTest, ZeroBordersGiveOneCentrePiece) {
  CoordSource src(4, 4);
  Canvas dst(8, 8, kBack);
  const plat::Rect rc{0, 0, 8, 8};
  auto p = options({0, 0, 4, 4}, {0, 0, 0, 0}, QVDIB_IMG_TILEX | QVDIB_IMG_TILEY);
  ASSERT_TRUE(GenericBlt(&dst.dc, &rc, &src.dc, &p, false));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(dst.at(x, y), src.at(x % 4, y % 4)) << x << "," << y;
}

TEST(CQVGenericBltTest, TilingRepeatsThePieceAndCutsTheLastTile) {
  CoordSource src(10, 2);
  Canvas dst(35, 2, kBack);
  const plat::Rect rcSrc{0, 0, 10, 2}, rcDst{0, 0, 35, 2};
  auto p = options(rcSrc, {}, 0);
  CreateBltOperations();
  ASSERT_TRUE(GenericBlt(&dst.dc, &rcDst, &src.dc, &p, false));  // sets the current operation
  Canvas out(35, 2, kBack);
  ASSERT_TRUE(BltPart(&out.dc, &rcDst, &src.dc, &rcSrc, QVDIB_IMG_TILEX, &p));
  for (int x = 0; x < 35; ++x) EXPECT_EQ(srcX(out.at(x, 1)), x % 10) << x;
  // Not stretched: a larger piece is cut, a smaller one leaves the layer's
  // cleared pixels in the rest of the destination piece.
  Canvas cut(4, 2, kBack);
  const plat::Rect small{0, 0, 4, 2};
  ASSERT_TRUE(BltPart(&cut.dc, &small, &src.dc, &rcSrc, QVDIB_IMG_NOSTRETCH, &p));
  EXPECT_EQ(srcX(cut.at(3, 0)), 3);
  Canvas rest(12, 2, kBack);
  const plat::Rect wide{0, 0, 12, 2};
  ASSERT_TRUE(BltPart(&rest.dc, &wide, &src.dc, &rcSrc, QVDIB_IMG_NOSTRETCH, &p));
  EXPECT_EQ(srcX(rest.at(9, 0)), 9);
  EXPECT_EQ(rest.at(10, 0), 0u);
  EXPECT_EQ(rest.at(11, 1), 0u);
  // Empty pieces are refused.
  const plat::Rect none{3, 0, 3, 2};
  EXPECT_FALSE(BltPart(&out.dc, &none, &src.dc, &rcSrc, 0, &p));
  EXPECT_FALSE(BltPart(&out.dc, &rcDst, &src.dc, &none, 0, &p));
}

TEST(CQVGenericBltTest, TheInnerAreaKeepsItsSizeAndIsCentred) {
  CoordSource src(20, 20);
  Canvas dst(100, 60, kBack);
  const plat::Rect rc{0, 0, 100, 60};
  auto p = options({0, 0, 20, 20}, {}, QVDIB_IMG_STRETCH);
  p.inner = plat::Rect{6, 6, 14, 14};
  ASSERT_TRUE(GenericBlt(&dst.dc, &rc, &src.dc, &p, false));
  // The 8 x 8 inner area lands unscaled at (46, 26) .. (54, 34): centred at (50, 30).
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(dst.at(46 + x, 26 + y), src.at(6 + x, 6 + y)) << x << "," << y;
  EXPECT_LT(srcX(dst.at(45, 30)), 6);
  EXPECT_GE(srcX(dst.at(54, 30)), 14);
  EXPECT_LT(srcY(dst.at(50, 25)), 6);
  EXPECT_GE(srcY(dst.at(50, 34)), 14);
  EXPECT_EQ(dst.at(0, 0), src.at(0, 0));
  EXPECT_EQ(dst.at(99, 59), src.at(19, 19));
}

TEST(CQVGenericBltTest, AnInnerAreaOutsideAPieceOfNoWidthDividesByNothing) {
  CoordSource src(4, 4);
  Canvas dst(8, 8, kBack);
  const plat::Rect rcDst{0, 0, 8, 8}, rcSrc{2, 0, 2, 4}, fixed{0, 0, 1, 1};
  auto p = options({0, 0, 4, 4}, {}, 0);
  GenericBlt(&dst.dc, &rcDst, &src.dc, &p, false);
  EXPECT_TRUE(BltPartAnchored(&dst.dc, &rcDst, &src.dc, &rcSrc, &fixed, 0, &p));
}

TEST(CQVGenericBltTest, TransparentCopiesKeyOutTheColour) {
  drawkit::Msimg32Guard guard;
  Canvas src(3, 1);
  src.at(0, 0) = 0x0000FF00u;  // green
  src.at(1, 0) = 0x00FF00FFu;  // magenta
  src.at(2, 0) = 0x000000FFu;  // blue
  const plat::Rect rc{1, 0, 4, 1}, rcSrc{0, 0, 3, 1};
  auto p = options(rcSrc, {}, QVDIB_IMG_STRETCH);
  p.flags = QVDIB_IMG_FLAG_TRANSPARENT;
  p.transparency = 0x00FF00;  // COLORREF green
  // With TransparentBlt, through the masks on version 4.x, and without it.
  for (int mode = 0; mode < 3; ++mode) {
    drawkit::Msimg32Guard::reset();
    if (mode == 1) SetWindowsVersionClassForTesting(0);
    if (mode == 2) drawkit::Msimg32Guard::absent();
    Canvas dst(4, 1, kBack);
    ASSERT_TRUE(GenericBlt(&dst.dc, &rc, &src.dc, &p, false)) << mode;
    EXPECT_EQ(dst.at(0, 0), kBack) << mode;
    EXPECT_EQ(dst.at(1, 0), kBack) << mode;
    EXPECT_EQ(dst.at(2, 0) & 0xFFFFFF, 0x00FF00FFu) << mode;
    EXPECT_EQ(dst.at(3, 0) & 0xFFFFFF, 0x000000FFu) << mode;
  }
  EXPECT_FALSE(TransparentBltRect(nullptr, &rc, &src.dc, &rcSrc, 0));
}

TEST(CQVGenericBltTest, AlphaCopiesBlendPremultipliedPixels) {
  drawkit::Msimg32Guard guard;
  Canvas src(2, 1);
  src.at(0, 0) = 0x80400000u;  // half-transparent red, premultiplied
  src.at(1, 0) = 0x00000000u;
  const plat::Rect rc{0, 0, 2, 1};
  Canvas dst(2, 1, 0x00000080u);
  ASSERT_TRUE(AlphaBltRect(&dst.dc, &rc, &src.dc, &rc, 255));
  EXPECT_EQ(dst.at(0, 0), 0x80400040u);
  EXPECT_EQ(dst.at(1, 0), 0x00000080u);
  // The nine-piece drawing goes on without the entry point and reports true.
  drawkit::Msimg32Guard::absent();
  Canvas untouched(2, 1, kBack);
  auto p = options(rc, {}, QVDIB_IMG_STRETCH);
  EXPECT_TRUE(GenericBlt(&untouched.dc, &rc, &src.dc, &p, true));
  EXPECT_EQ(untouched.at(0, 0), kBack);
  EXPECT_FALSE(AlphaBltRect(&dst.dc, &rc, &src.dc, &rc, 255));
}

TEST(CQVGenericBltTest, AnEmptySourceIsRefused) {
  Canvas src(2, 2), dst(2, 2);
  const plat::Rect rc{0, 0, 2, 2};
  tagsRIRIDGenericOptions p;
  EXPECT_FALSE(GenericBlt(&dst.dc, &rc, &src.dc, &p, false));
  EXPECT_FALSE(GenericBlt(&dst.dc, &rc, &src.dc, nullptr, false));
}
