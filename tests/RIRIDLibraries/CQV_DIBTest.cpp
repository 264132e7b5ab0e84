// Pixel-exact cases of the picture type, the visibility mask and the shared
// picture list.
#include <gtest/gtest.h>

#include <cstring>

#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"
#include "RIRIDLibraries/ririd/Source/CQV_DIBList.h"
#include "RIRIDLibraries/ririd/Source/CQV_DIBLoaders.h"
#include "RIRIDLibraries/ririd/Source/CVisibilityMask.h"
#include "tests/kit/TestKit.h"

namespace {

void fill24(CQV_DIB& d, plat::ColorRef c) {
  for (int y = 0; y < d.GetAbsHeight(); ++y)
    for (int x = 0; x < d.GetWidth(); ++x) {
      std::uint8_t* p = d.GetRow(y) + 3 * x;
      p[0] = static_cast<std::uint8_t>(plat::GetBValue(c));
      p[1] = static_cast<std::uint8_t>(plat::GetGValue(c));
      p[2] = static_cast<std::uint8_t>(plat::GetRValue(c));
    }
}

}  // namespace

TEST(CQV_DIBTest, CreateGivesZeroedBottomUpRowsAndAGreyTable) {
  CQV_DIB d;
  ASSERT_TRUE(d.Create(3, 2, 24, 0));
  EXPECT_EQ(d.GetHeight(), 2);
  EXPECT_EQ(GetDIBStride(d.GetHeader()), 12);
  EXPECT_EQ(d.GetHeader()->bmiColors[7].rgbGreen, 7);
  EXPECT_EQ(d.GetRow(0), d.GetBits() + 12);  // top row is the last in memory
  EXPECT_EQ(d.GetPixelAt({0, 0}), 0u);
  EXPECT_EQ(d.GetPixelAt({3, 0}), QVDIB_MAGENTA);
}

TEST(CQV_DIBTest, CopyToWrapsThePositionAndCutsAtTheEdges) {
  CQV_DIB dst, src;
  ASSERT_TRUE(dst.Create(10, 4, 24, 0));
  ASSERT_TRUE(src.Create(9, 9, 24, 0));
  fill24(src, 0x123456);
  src.CopyTo(dst, 10 + 3, 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 10; ++x)
      EXPECT_EQ(dst.GetPixelAt({x, y}), (x >= 3 && y >= 1) ? 0x123456u : 0u) << x << "," << y;
}

TEST(CQV_DIBTest, CopyToConvertsDepthsAndCarriesAlphaOnlyInto32Bits) {
  CQV_DIB a32, d24, d32;
  ASSERT_TRUE(a32.Create(2, 1, 32, 0));
  std::uint8_t px[4] = {10, 20, 30, 128};
  std::memcpy(a32.GetRow(0), px, 4);
  a32.PremultiplyAlpha();
  ASSERT_TRUE(d24.Create(2, 1, 24, 0));
  ASSERT_TRUE(d32.Create(2, 1, 32, 0));
  a32.CopyTo(d24, 0, 0);
  a32.CopyTo(d32, 0, 0);
  EXPECT_EQ(d24.GetPixelAt({0, 0}), plat::RGB(15, 10, 5));
  EXPECT_FALSE(d24.HasAlpha());
  EXPECT_TRUE(d32.HasAlpha());
  EXPECT_EQ(d32.GetRow(0)[3], 128);
}

TEST(CQV_DIBTest, PremultiplyTwiceMultipliesOnce) {
  CQV_DIB d;
  ASSERT_TRUE(d.Create(1, 1, 32, 0));
  std::uint8_t px[4] = {200, 100, 50, 51};
  std::memcpy(d.GetRow(0), px, 4);
  EXPECT_TRUE(d.PremultiplyAlpha());
  EXPECT_FALSE(d.PremultiplyAlpha());
  EXPECT_EQ(d.GetRow(0)[0], 200 * 51 / 255);
  EXPECT_EQ(d.GetRow(0)[2], 50 * 51 / 255);
}

TEST(CQV_DIBTest, FourBitRowsReadHighNibbleFirst) {
  CQV_DIB d;
  ASSERT_TRUE(d.Create(4, 1, 4, 0));
  for (int i = 0; i < 4; ++i)
    d.GetHeader()->bmiColors[i] = plat::RgbQuad{0, 0, static_cast<std::uint8_t>(10 * i), 0};
  d.GetBits()[0] = 0x12;
  d.GetBits()[1] = 0x30;
  ASSERT_EQ(d.ConvertTo(24), 1);
  const int expected[4] = {1, 2, 3, 0};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(d.GetPixelAt({x, 0}), plat::RGB(10 * expected[x], 0, 0));
  EXPECT_EQ(d.ConvertTo(24), 0);
  ASSERT_EQ(d.ConvertTo(8), 1);
  EXPECT_EQ(d.GetBitCount(), 8);
  EXPECT_EQ(d.GetPixelAt({2, 0}), plat::RGB(10, 10, 10));  // (30 + 0 + 0) / 3
}

TEST(CQV_DIBTest, ScaleWithTileXRepeatsThePartAndCutsTheLast) {
  CQV_DIB src, out;
  ASSERT_TRUE(src.Create(30, 20, 24, 0));
  for (int x = 0; x < 30; ++x) src.GetRow(0)[3 * x] = static_cast<std::uint8_t>(x + 1);
  const plat::Rect rc{0, 0, 30, 20};
  ASSERT_TRUE(out.LoadFromDIBScaled(&src, &rc, 100, 20, QVDIB_IMG_TILEX, 1));
  for (int x : {0, 29, 30, 61, 90, 99}) EXPECT_EQ(out.GetRow(0)[3 * x], x % 30 + 1) << x;
  const plat::Rect tooBig{0, 0, 31, 20}, negative{-1, 0, 5, 5};
  EXPECT_FALSE(out.LoadFromDIB(&src, &tooBig));
  EXPECT_FALSE(out.LoadFromDIB(&src, &negative));
}

TEST(CQV_DIBTest, EmptyCopyAndFileExtensions) {
  CQV_DIB empty;
  CQV_DIB copy(empty);
  EXPECT_EQ(copy.GetHeader(), nullptr);
  EXPECT_EQ(copy.GetBounds(), (plat::Rect{0, 0, -1, 1}));
  EXPECT_FALSE(copy.LoadFromFile("/nonexistent/a.gif"));
  EXPECT_EQ(copy.GetPath(), "/nonexistent/a.gif");
}

TEST(CQV_DIBTest, RotatePointTurnsCounterClockwise) {
  QVPointF out;
  RotatePoint(out, {0, 0}, {10, 0}, 3.14159265f / 2);
  EXPECT_NEAR(out.x, 0, 1e-4);
  EXPECT_NEAR(out.y, 10, 1e-4);
}

TEST(CVisibilityMaskTest, RowsArePaddedTo16BitsAndAlphaMarksVisible) {
  auto bitmap = plat::Bitmap::createCompatible(17, 2);
  bitmap->surface().row32(1)[16] = 0x01000000;
  CVisibilityMask m;
  EXPECT_FALSE(m.IsVisible(0, 0));
  ASSERT_TRUE(m.CreateFromBitmap(bitmap.get()));
  EXPECT_EQ(m.GetRowWidth(), 32u);
  for (unsigned y = 0; y < 2; ++y)
    for (unsigned x = 0; x < 17; ++x) EXPECT_EQ(m.IsVisible(x, y), x == 16 && y == 1);
  EXPECT_FALSE(m.IsVisible(17, 1));
  m.Resize(34, 4);  // no mask bitmap yet: nothing changes
  EXPECT_EQ(m.GetWidth(), 17u);
  EXPECT_TRUE(m.CreateMaskBitmap());
  EXPECT_FALSE(m.CreateMaskBitmap());
  m.Resize(34, 4);
  for (unsigned y = 0; y < 4; ++y)
    for (unsigned x = 0; x < 34; ++x)
      EXPECT_EQ(m.IsVisible(x, y), x >= 32 && y >= 2) << x << "," << y;
}

TEST(CVisibilityMaskTest, ColourKeyDistanceBelow32IsVisible) {
  CQV_DIB d;
  ASSERT_TRUE(d.Create(16, 1, 24, 0));
  fill24(d, plat::RGB(100, 100, 100));
  d.GetRow(0)[3 * 1 + 2] = 100 + 31;
  d.GetRow(0)[3 * 2 + 2] = 100 + 32;
  CVisibilityMask m;
  ASSERT_TRUE(m.CreateFromColorKey(&d, {0, 0}));
  EXPECT_EQ(m.GetRowWidth(), 16u);
  EXPECT_TRUE(m.IsVisible(1, 0));
  EXPECT_FALSE(m.IsVisible(2, 0));
}

TEST(CQV_DIBListTest, SharesByExactNameAndKeepsWhenAsked) {
  testkit::TempDir dir;
  CQV_DIB d;
  ASSERT_TRUE(d.Create(2, 2, 24, 0));
  // A 24-bit BMP written by hand.
  std::string bmp(14 + 40 + 16, '\0');
  auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(bmp.data() + at, &v, 4); };
  bmp[0] = 'B', bmp[1] = 'M';
  put32(2, static_cast<std::uint32_t>(bmp.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, 2);
  put32(22, 2);
  bmp[26] = 1;
  bmp[28] = 24;
  testkit::writeFile(dir / "a.bmp", bmp);
  const std::string lower = (dir / "a.bmp").string();
  std::string upper = lower.substr(0, lower.size() - 3) + "BMP";
  testkit::writeFile(upper, bmp);

  CQV_DIBList list;
  CQV_DIBBase* a = list.Acquire(lower.c_str(), false);
  CQV_DIBBase* b = list.Acquire(lower.c_str(), true);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  CQV_DIBBase* c = list.Acquire(upper.c_str(), true);
  EXPECT_NE(c, a);
  EXPECT_EQ(list.GetCount(), 2u);
  CQV_DIBBase* foreign = &d;
  EXPECT_FALSE(list.Release(&foreign));
  EXPECT_EQ(foreign, &d);
  EXPECT_TRUE(list.Release(&a));
  EXPECT_EQ(a, nullptr);
  EXPECT_TRUE(list.Release(&b));
  EXPECT_EQ(list.GetCount(), 1u);  // keep only counts when the entry is made
  EXPECT_TRUE(list.Release(&c));
  EXPECT_EQ(list.GetCount(), 1u);
  EXPECT_FALSE(list.Release(&c));
  EXPECT_EQ(list.Acquire((dir / "missing.bmp").c_str(), false), nullptr);
  EXPECT_EQ(list.GetCount(), 1u);
}

TEST(CQVTimerObjectTest, OnlyOneInstanceAtATime) {
  if (CQVTimerObject::GetInstanceCount() == 1) {
    // The library's utilities object (made by an earlier test of this
    // binary) holds the one instance: another is refused.
    EXPECT_THROW(CQVTimerObject second, CQVTextException);
    EXPECT_EQ(CQVTimerObject::GetInstanceCount(), 1);
    return;
  }
  {
    CQVTimerObject first;
    try {
      CQVTimerObject second;
      FAIL();
    } catch (const CQVTextException& e) {
      EXPECT_EQ(e.GetText(),
                "CQVTimerObject::CQVTimerObject (): More than one instance requested. \n");
    }
    EXPECT_EQ(CQVTimerObject::GetInstanceCount(), 1);
  }
  CQVTimerObject again;
  EXPECT_EQ(CQVTimerObject::GetInstanceCount(), 1);
}
