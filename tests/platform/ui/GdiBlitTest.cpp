#include <gtest/gtest.h>

#include <memory>

#include "platform/ui/gdi/Gdi.h"
#include "tests/platform/ui/GdiCanvas.h"

namespace plat {
namespace {

using gditest::Canvas;

TEST(GdiBlit, RasterOperationsCombineAllFourBytes) {
  struct Row {
    std::uint32_t rop;
    Bgra expected;
  } rows[] = {{SRCCOPY, 0xF0F0F0F0},   {SRCAND, 0xF0F00000},     {SRCPAINT, 0xFFFFF0F0},
              {SRCINVERT, 0x0F0FF0F0}, {NOTSRCCOPY, 0x0F0F0F0F}, {DSTINVERT, 0x0000FFFF},
              {BLACKNESS, 0},          {SRCERASE, 0x0000F0F0}};
  for (const Row& r : rows) {
    Canvas src(1, 1, 0xF0F0F0F0), dst(1, 1, 0xFFFF0000);
    EXPECT_TRUE(dst.dc.bitBlt(0, 0, 1, 1, &src.dc, 0, 0, r.rop)) << std::hex << r.rop;
    EXPECT_EQ(dst.at(0, 0), r.expected) << std::hex << r.rop;
  }
  Canvas dst(1, 1);
  EXPECT_FALSE(dst.dc.bitBlt(0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));
}

TEST(GdiBlit, MonochromeConvertsThroughTextAndBackgroundColours) {
  // Colour to mono: the source DC's background colour becomes white (1).
  Canvas colour(2, 1);
  colour.at(0, 0) = bgraFromColorRef(RGB(255, 0, 255));
  colour.at(1, 0) = bgraFromColorRef(RGB(1, 2, 3)) | 0xFF000000;
  colour.dc.setBkColor(RGB(255, 0, 255));
  auto mono = Bitmap::createMonochrome(2, 1, nullptr);
  DeviceContext monoDc;
  monoDc.selectBitmap(mono.get());
  ASSERT_TRUE(monoDc.bitBlt(0, 0, 2, 1, &colour.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(monoDc.getPixel(0, 0), RGB(255, 255, 255));
  EXPECT_EQ(monoDc.getPixel(1, 0), 0u);
  // Mono to colour: 0 takes the text colour, 1 the background colour, alpha 0.
  Canvas out(2, 1, 0xFFFFFFFF);
  out.dc.setTextColor(RGB(10, 20, 30));
  out.dc.setBkColor(RGB(200, 100, 50));
  ASSERT_TRUE(out.dc.bitBlt(0, 0, 2, 1, &monoDc, 0, 0, SRCCOPY));
  EXPECT_EQ(out.at(0, 0), bgraFromColorRef(RGB(200, 100, 50)));
  EXPECT_EQ(out.at(1, 0), bgraFromColorRef(RGB(10, 20, 30)));
}

TEST(GdiBlit, EveryBlitClipsToTheSurfaceAndTheClipRegion) {
  Canvas src(4, 4, 0x11111111), dst(4, 4);
  // Negative offsets and overhang: only the overlap is written.
  ASSERT_TRUE(dst.dc.bitBlt(-2, 3, 4, 4, &src.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(dst.at(0, 3), 0x11111111u);
  EXPECT_EQ(dst.at(1, 3), 0x11111111u);
  EXPECT_EQ(dst.at(2, 3), 0u);
  Canvas d2(4, 4);
  d2.dc.excludeClipRect(Rect{1, 1, 3, 3});
  ASSERT_TRUE(d2.dc.stretchBlt(0, 0, 4, 4, &src.dc, 0, 0, 2, 2, SRCCOPY));
  EXPECT_EQ(d2.at(1, 1), 0u);
  EXPECT_EQ(d2.at(0, 1), 0x11111111u);
  // Source pixels outside the source surface leave the destination alone.
  Canvas d3(4, 1);
  ASSERT_TRUE(d3.dc.bitBlt(0, 0, 4, 1, &src.dc, 2, 0, SRCCOPY));
  EXPECT_EQ(d3.at(1, 0), 0x11111111u);
  EXPECT_EQ(d3.at(2, 0), 0u);
}

TEST(GdiBlit, StretchingPicksNearestPixelsAndMirrorsOnNegativeSizes) {
  Canvas src(3, 1);
  for (int x = 0; x < 3; ++x) src.at(x, 0) = static_cast<Bgra>(x + 1);
  Canvas wide(6, 1);
  ASSERT_TRUE(wide.dc.stretchBlt(0, 0, 6, 1, &src.dc, 0, 0, 3, 1, SRCCOPY));
  const Bgra doubled[6] = {1, 1, 2, 2, 3, 3};
  for (int x = 0; x < 6; ++x) EXPECT_EQ(wide.at(x, 0), doubled[x]) << x;
  Canvas narrow(1, 1);
  ASSERT_TRUE(narrow.dc.stretchBlt(0, 0, 1, 1, &src.dc, 0, 0, 3, 1, SRCCOPY));
  EXPECT_EQ(narrow.at(0, 0), 2u);
  Canvas mirror(3, 1);
  ASSERT_TRUE(mirror.dc.stretchBlt(3, 0, -3, 1, &src.dc, 0, 0, 3, 1, SRCCOPY));
  EXPECT_EQ(mirror.at(0, 0), 3u);
  EXPECT_EQ(mirror.at(2, 0), 1u);
  // Zero sizes draw nothing and succeed.
  EXPECT_TRUE(mirror.dc.stretchBlt(0, 0, 3, 1, &src.dc, 0, 0, 0, 1, SRCCOPY));
  EXPECT_EQ(mirror.at(0, 0), 3u);
  // An overlapping copy within one surface reads the old pixels.
  ASSERT_TRUE(src.dc.bitBlt(1, 0, 2, 1, &src.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(src.at(1, 0), 1u);
  EXPECT_EQ(src.at(2, 0), 2u);
}

TEST(GdiBlit, AlphaBlendComputesPremultipliedOver) {
  struct Row {
    const char* what;
    Bgra src, dst;
    std::uint8_t constant, format;
    Bgra expected;
  } rows[] = {
      {"opaque source", 0xFF102030, 0x00FFFFFF, 255, AC_SRC_ALPHA, 0xFF102030},
      {"transparent source", 0x00000000, 0x40506070, 255, AC_SRC_ALPHA, 0x40506070},
      {"half premultiplied", 0x80400000, 0xFF0000FF, 255, AC_SRC_ALPHA, 0xFF40007F},
      {"constant only", 0x00FF0000, 0x000000FF, 128, 0, 0x0080007F},
      {"constant with per-pixel", 0xFF000000, 0x00FFFFFF, 128, AC_SRC_ALPHA, 0x807F7F7F},
  };
  for (const Row& r : rows) {
    Canvas src(1, 1, r.src), dst(1, 1, r.dst);
    ASSERT_TRUE(dst.dc.alphaBlend(0, 0, 1, 1, &src.dc, 0, 0, 1, 1,
                                  BlendFunction{AC_SRC_OVER, 0, r.constant, r.format}))
        << r.what;
    EXPECT_EQ(dst.at(0, 0), r.expected) << r.what << std::hex << " got " << dst.at(0, 0);
  }
  Canvas src(2, 2, 0xFF0000FF), dst(4, 4);
  BlendFunction f{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  EXPECT_TRUE(dst.dc.alphaBlend(0, 0, 4, 4, &src.dc, 0, 0, 2, 2, f));
  EXPECT_EQ(dst.at(3, 3), 0xFF0000FFu);
  EXPECT_FALSE(dst.dc.alphaBlend(0, 0, 4, 4, &src.dc, 1, 0, 2, 2, f));  // source overhangs
  EXPECT_FALSE(dst.dc.alphaBlend(0, 0, -4, 4, &src.dc, 0, 0, 2, 2, f));
  EXPECT_FALSE(dst.dc.alphaBlend(0, 0, 4, 4, &src.dc, 0, 0, 0, 2, f));
  EXPECT_TRUE(dst.dc.alphaBlend(0, 0, 0, 4, &src.dc, 0, 0, 2, 2, f));
}

TEST(GdiBlit, TransparentBltSkipsTheKeyColourWhileStretching) {
  Canvas src(2, 1);
  src.at(0, 0) = bgraFromColorRef(RGB(255, 0, 255)) | 0xFF000000;  // key, whatever its alpha
  src.at(1, 0) = 0x80123456;
  Canvas dst(4, 1, 7);
  ASSERT_TRUE(dst.dc.transparentBlt(0, 0, 4, 1, &src.dc, 0, 0, 2, 1, RGB(255, 0, 255)));
  EXPECT_EQ(dst.at(0, 0), 7u);
  EXPECT_EQ(dst.at(1, 0), 7u);
  EXPECT_EQ(dst.at(2, 0), 0x80123456u);
  EXPECT_EQ(dst.at(3, 0), 0x80123456u);
  EXPECT_FALSE(dst.dc.transparentBlt(0, 0, 4, 1, &src.dc, 0, 0, 3, 1, 0));
}

TEST(GdiBlit, BlendFunctionsArePresentUnlessSwitchedOffOrMadeAbsent) {
  EXPECT_NE(lookupMsimg32().alphaBlend, nullptr);
  setMsimg32Enabled(false);
  EXPECT_EQ(lookupMsimg32().alphaBlend, nullptr);
  EXPECT_NE(lookupMsimg32(false).transparentBlt, nullptr);
  setMsimg32Enabled(true);
  setMsimg32PresentForTesting(false);
  EXPECT_EQ(lookupMsimg32(false).alphaBlend, nullptr);
  setMsimg32PresentForTesting(true);
  auto fns = lookupMsimg32();
  Canvas src(1, 1, 0xFF000080), dst(1, 1);
  ASSERT_TRUE(fns.alphaBlend(&dst.dc, 0, 0, 1, 1, &src.dc, 0, 0, 1, 1,
                             BlendFunction{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}));
  EXPECT_EQ(dst.at(0, 0), 0xFF000080u);
}

}  // namespace
}  // namespace plat
