// The memory DC layer: creation, copies and the cross-fade.
#include <gtest/gtest.h>

#include <cmath>

#include "RIRIDLibraries/ririd/Source/CQVDCLayer.h"
#include "tests/RIRIDLibraries/DrawingKit.h"

using drawkit::Canvas;

namespace {

plat::Bgra& layerAt(CQVDCLayer& l, int x, int y) { return l.GetBitmap()->surface().row32(y)[x]; }

// A layer of w x h copied from a canvas whose pixel (x, y) is f(x, y).
template <class F>
void makeLayer(CQVDCLayer& layer, int w, int h, std::uint8_t alpha, F f) {
  Canvas c(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) c.at(x, y) = f(x, y);
  layer.CreateFromDCSize(&c.dc, plat::Rect{0, 0, w, h}, alpha);
}

}  // namespace

TEST(CQVDCLayerTest, CreateFromDCMakesABitmapUpToTheRectanglesFarCorner) {
  Canvas c(30, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) c.at(x, y) = static_cast<plat::Bgra>(y * 100 + x);
  CQVDCLayer layer;
  layer.CreateFromDC(&c.dc, plat::Rect{5, 5, 20, 20}, true);
  ASSERT_TRUE(layer.IsValid());
  EXPECT_EQ(layer.GetAlpha(), 255);
  ASSERT_NE(layer.GetBitmap(), nullptr);
  EXPECT_EQ(layer.GetBitmap()->width(), 20);
  EXPECT_EQ(layer.GetBitmap()->height(), 20);
  EXPECT_EQ(layerAt(layer, 0, 0), 0u);
  EXPECT_EQ(layerAt(layer, 19, 19), 1919u);
  EXPECT_EQ(layer.GetDC()->stretchMode(), plat::StretchMode::Halftone);
  // Without content the bitmap stays cleared.
  CQVDCLayer blank;
  blank.CreateFromDC(&c.dc, plat::Rect{0, 0, 4, 4}, false);
  EXPECT_EQ(layerAt(blank, 3, 3), 0u);
}

TEST(CQVDCLayerTest, NoDCOrAnEmptySizeGivesAValidLayerWithoutHandles) {
  Canvas c(4, 4);
  CQVDCLayer a, b;
  a.CreateFromDC(nullptr, plat::Rect{0, 0, 4, 4}, true);
  b.CreateFromDC(&c.dc, plat::Rect{0, 0, 0, 4}, true);
  for (CQVDCLayer* l : {&a, &b}) {
    EXPECT_TRUE(l->IsValid());
    EXPECT_EQ(l->GetDC(), nullptr);
    plat::Rect rc{0, 0, 2, 2};
    plat::HDC target = &c.dc;
    EXPECT_FALSE(l->BlitTo(target, &rc));
  }
  CQV_DIB dib;
  EXPECT_FALSE(b.CopyToDIB(dib, 24));
  EXPECT_TRUE(a.Release());
  EXPECT_FALSE(a.IsValid());
}

TEST(CQVDCLayerTest, ACopyHasItsOwnPixelsAndNoOffsets) {
  CQVDCLayer layer;
  makeLayer(layer, 3, 2, 77, [](int x, int y) { return static_cast<plat::Bgra>(10 * y + x); });
  layer.SetOffset(4, 5);
  CQVDCLayer copy(layer);
  ASSERT_TRUE(copy.IsValid());
  EXPECT_NE(copy.GetDC(), layer.GetDC());
  EXPECT_NE(copy.GetBitmap(), layer.GetBitmap());
  EXPECT_EQ(copy.GetAlpha(), 77);
  EXPECT_EQ(layerAt(copy, 2, 1), 12u);
  layerAt(layer, 2, 1) = 0;
  EXPECT_EQ(layerAt(copy, 2, 1), 12u);
  // Offsets are zero: blending the copy back onto a same-size layer is the
  // whole-layer case.
  CQVDCLayer target;
  makeLayer(target, 3, 2, 255, [](int, int) { return 0u; });
  copy.SetAlpha(255);
  target.BlendFrom(copy);
  EXPECT_EQ(layerAt(target, 2, 1), 12u);
  CQVDCLayer empty, copyOfEmpty(empty);
  EXPECT_FALSE(copyOfEmpty.IsValid());
}

TEST(CQVDCLayerTest, BlendOfSameRectangles) {
  drawkit::Msimg32Guard guard;
  const auto srcPx = [](int x, int y) { return static_cast<plat::Bgra>(0x80FF4000u + x + 16 * y); };
  const auto dstPx = [](int, int) { return 0x20103070u; };
  // Opaque: a plain copy.
  {
    CQVDCLayer dst, src;
    makeLayer(dst, 4, 3, 255, dstPx);
    makeLayer(src, 4, 3, 255, srcPx);
    dst.BlendFrom(src);
    EXPECT_EQ(layerAt(dst, 3, 2), srcPx(3, 2));
  }
  // Onto a layer of alpha 0: nothing.
  {
    CQVDCLayer dst, src;
    makeLayer(dst, 4, 3, 0, dstPx);
    makeLayer(src, 4, 3, 128, srcPx);
    dst.BlendFrom(src);
    EXPECT_EQ(layerAt(dst, 3, 2), dstPx(3, 2));
  }
  // The switch off: every byte becomes trunc(128/255 o + 127/255 d).
  {
    SetMsimg32Enabled(0);
    CQVDCLayer dst, src;
    makeLayer(dst, 4, 3, 255, dstPx);
    makeLayer(src, 4, 3, 128, srcPx);
    dst.BlendFrom(src);
    const double x = 128 * 0.00392156862745098;
    for (int y = 0; y < 3; ++y)
      for (int xx = 0; xx < 4; ++xx) {
        plat::Bgra want = 0;
        for (int s = 0; s < 32; s += 8) {
          const double o = (srcPx(xx, y) >> s) & 0xFF, d = (dstPx(xx, y) >> s) & 0xFF;
          want |= static_cast<plat::Bgra>(std::trunc(x * o + (1 - x) * d)) << s;
        }
        EXPECT_EQ(layerAt(dst, xx, y), want) << xx << "," << y;
      }
    // For instance the bytes 0xFF over 0x10 give 135.
    EXPECT_EQ((layerAt(dst, 0, 0) >> 16) & 0xFF, 135u);
  }
  // With the blend function: the constant opacity over the destination.
  {
    SetMsimg32Enabled(1);
    CQVDCLayer dst, src;
    makeLayer(dst, 1, 1, 255, [](int, int) { return 0u; });
    makeLayer(src, 1, 1, 51, [](int, int) { return 0x00FF0000u; });
    dst.BlendFrom(src);
    EXPECT_EQ(layerAt(dst, 0, 0), 0x00330000u);
  }
}

TEST(CQVDCLayerTest, BlendAtAnOffset) {
  drawkit::Msimg32Guard guard;
  const auto grey = [](int, int) { return 0x00404040u; };
  // Opaque: copied to the offset.
  {
    CQVDCLayer dst, src;
    makeLayer(dst, 20, 20, 255, [](int, int) { return 0u; });
    makeLayer(src, 3, 2, 255, [](int, int) { return 0x00112233u; });
    src.SetOffset(10, 10);
    dst.BlendFrom(src);
    EXPECT_EQ(layerAt(dst, 9, 10), 0u);
    EXPECT_EQ(layerAt(dst, 10, 10), 0x00112233u);
    EXPECT_EQ(layerAt(dst, 12, 11), 0x00112233u);
    EXPECT_EQ(layerAt(dst, 13, 11), 0u);
    EXPECT_EQ(layerAt(dst, 12, 12), 0u);
  }
  // Translucent: keyed, then blended; magenta keeps what lay under it.
  {
    CQVDCLayer dst, src;
    makeLayer(dst, 6, 6, 255, grey);
    makeLayer(src, 2, 1, 51, [](int x, int) { return x == 0 ? 0x00FF00FFu : 0x00FF0000u; });
    src.SetOffset(2, 3);
    dst.BlendFrom(src);
    EXPECT_EQ(layerAt(dst, 2, 3), 0x00404040u);
    EXPECT_EQ(layerAt(dst, 3, 3) & 0xFFFFFF, 0x00663333u);
    // Offset outside the destination: nothing.
    src.SetOffset(6, 0);
    dst.BlendFrom(src);
    EXPECT_EQ(layerAt(dst, 5, 0), 0x00404040u);
  }
  // Translucent without the blend functions: nothing.
  {
    SetMsimg32Enabled(0);
    CQVDCLayer dst, src;
    makeLayer(dst, 20, 20, 255, grey);
    makeLayer(src, 3, 2, 128, [](int, int) { return 0x00112233u; });
    src.SetOffset(10, 10);
    dst.BlendFrom(src);
    EXPECT_EQ(layerAt(dst, 10, 10), 0x00404040u);
  }
}

TEST(CQVDCLayerTest, BlitToAndCopyToDIBCarryThePixels) {
  CQVDCLayer layer;
  makeLayer(layer, 3, 2, 255, [](int x, int y) { return x == 1 && y == 0 ? 0x00ABCDEFu : 0u; });
  Canvas target(3, 2, 0x00111111u);
  plat::HDC hdc = &target.dc;
  plat::Rect rc{1, 0, 2, 1};
  EXPECT_TRUE(layer.BlitTo(hdc, &rc));
  EXPECT_EQ(target.at(1, 0), 0x00ABCDEFu);
  EXPECT_EQ(target.at(0, 0), 0x00111111u);
  EXPECT_FALSE(layer.BlitTo(hdc, nullptr));
  CQV_DIB dib;
  ASSERT_TRUE(layer.CopyToDIB(dib, 24));
  EXPECT_EQ(dib.GetWidth(), 3);
  EXPECT_EQ(dib.GetPixelAt({1, 0}), plat::colorRefFromBgra(0x00ABCDEFu));
  EXPECT_EQ(dib.GetPixelAt({1, 1}), 0u);
}
