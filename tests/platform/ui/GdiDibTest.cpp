#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/ui/gdi/Gdi.h"
#include "tests/platform/ui/GdiCanvas.h"

namespace plat {
namespace {

using gditest::Canvas;

BitmapInfo header(int w, int h, int bpp, std::uint32_t compression = BI_RGB) {
  BitmapInfo info;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = h;
  info.bmiHeader.biBitCount = static_cast<std::uint16_t>(bpp);
  info.bmiHeader.biCompression = compression;
  return info;
}

TEST(GdiDib, InfoHeaderIsFortyLittleEndianBytesAndReadsBack) {
  BitmapInfoHeader h;
  h.biWidth = 0x01020304;
  h.biHeight = -2;
  h.biBitCount = 32;
  h.biCompression = BI_BITFIELDS;
  h.biSizeImage = 0xAABBCCDD;
  h.biClrUsed = 7;
  std::uint8_t out[40];
  writeBitmapInfoHeader(h, std::span<std::uint8_t, 40>(out, 40));
  const std::uint8_t expected[40] = {40, 0, 0, 0, 4, 3, 2,    1,    0xFE, 0xFF, 0xFF, 0xFF, 1, 0,
                                     32, 0, 3, 0, 0, 0, 0xDD, 0xCC, 0xBB, 0xAA, 0,    0,    0, 0,
                                     0,  0, 0, 0, 7, 0, 0,    0,    0,    0,    0,    0};
  EXPECT_EQ(0, std::memcmp(out, expected, 40));
  BitmapInfoHeader back;
  ASSERT_TRUE(readBitmapInfoHeader(std::span<const std::uint8_t>(out, 40), &back));
  EXPECT_EQ(back.biWidth, h.biWidth);
  EXPECT_EQ(back.biHeight, -2);
  EXPECT_EQ(back.biSizeImage, 0xAABBCCDDu);
  EXPECT_FALSE(readBitmapInfoHeader(std::span<const std::uint8_t>(out, 39), &back));
  BitmapInfo info;
  info.bmiHeader = h;
  info.bmiColors[255].rgbRed = 9;
  auto block = serializeBitmapInfo(info);
  EXPECT_EQ(block.size(), 1064u);
  EXPECT_EQ(block[40 + 4 * 255 + 2], 9);
}

TEST(GdiDib, StrideRoundsBitsUpToWholeWords) {
  struct Row {
    int bits, width;
    std::int64_t stride;
  } rows[] = {{1, 1, 4},  {1, 32, 4},  {1, 33, 8},  {4, 9, 8},   {8, 5, 8},  {16, 3, 8},
              {24, 1, 4}, {24, 3, 12}, {24, 5, 16}, {32, 3, 12}, {32, 0, 0}, {8, -1, -1}};
  for (const Row& r : rows)
    EXPECT_EQ(dibStride(r.bits, r.width), r.stride) << r.bits << " bpp, width " << r.width;
}

TEST(GdiDib, BadHeadersAndShortBuffersAreRefused) {
  struct Case {
    const char* what;
    BitmapInfo info;
    int entries;
  } cases[] = {
      {"zero width", header(0, 4, 8), 256},
      {"zero height", header(4, 0, 8), 256},
      {"odd bit count", header(4, 4, 7), 256},
      {"too wide", header(kMaxBitmapDimension + 1, 1, 8), 256},
      {"too many colours",
       [] {
         auto i = header(4, 4, 4);
         i.bmiHeader.biClrUsed = 17;
         return i;
       }(),
       256},
      {"table truncated", header(4, 4, 8), 16},
      {"bit fields at 24 bpp", header(4, 4, 24, BI_BITFIELDS), 256},
      {"16-bit mask too wide",
       [] {
         auto i = header(4, 4, 16, BI_BITFIELDS);
         i.setMasks(0x10000, 0, 0);
         return i;
       }(),
       256},
      {"run-length", header(4, 4, 8, 1), 256},
  };
  for (Case& c : cases) EXPECT_FALSE(describeDib(c.info, c.entries)) << c.what;
  EXPECT_TRUE(describeDib(header(4, -4, 8), 256));

  // A packed DIB whose pixels run past the buffer end.
  std::vector<std::uint8_t> packed(40 + 8 + 4 * 2 - 1);
  BitmapInfoHeader h;
  h.biWidth = 3;
  h.biHeight = 2;
  h.biBitCount = 1;
  h.biClrUsed = 2;
  writeBitmapInfoHeader(h, std::span<std::uint8_t, 40>(packed.data(), 40));
  EXPECT_FALSE(describePackedDib(packed));
  packed.push_back(0);
  auto ok = describePackedDib(packed);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->bits, packed.data() + 48);

  Canvas c(2, 2);
  std::uint8_t bits[16] = {};
  EXPECT_EQ(c.dc.stretchDIBits(0, 0, 2, 2, 0, 0, 2, 2, bits, header(2, 2, 32), DIB_RGB_COLORS,
                               SRCCOPY, 15),
            0);
  EXPECT_EQ(c.dc.stretchDIBits(0, 0, 2, 2, 0, 0, 2, 2, nullptr, header(2, 2, 32), DIB_RGB_COLORS,
                               SRCCOPY),
            0);
}

// Every bit depth draws the same 2 x 2 picture: red, green on top; blue, white below.
TEST(GdiDib, StretchDIBitsDecodesEveryDepthAndOrientation) {
  const Bgra red = bgra(0, 0, 255, 0), green = bgra(0, 255, 0, 0), blue = bgra(255, 0, 0, 0),
             white = bgra(255, 255, 255, 0);
  struct Case {
    const char* what;
    BitmapInfo info;
    std::vector<std::uint8_t> bits;  // memory order
  };
  auto palette = [](BitmapInfo i) {
    i.bmiColors[0] = {0, 0, 255, 0};
    i.bmiColors[1] = {0, 255, 0, 0};
    i.bmiColors[2] = {255, 0, 0, 0};
    i.bmiColors[3] = {255, 255, 255, 0};
    return i;
  };
  auto two = [](BitmapInfo i) {
    i.bmiHeader.biClrUsed = 2;
    i.bmiColors[0] = {0, 0, 255, 0};
    i.bmiColors[1] = {255, 255, 255, 0};
    return i;
  };
  auto masks565 = [](BitmapInfo i) {
    i.setMasks(0xF800, 0x07E0, 0x001F);
    return i;
  };
  std::vector<Case> cases = {
      {"8 bpp bottom-up", palette(header(2, 2, 8)), {2, 3, 0, 0, 0, 1, 0, 0}},
      {"8 bpp top-down", palette(header(2, -2, 8)), {0, 1, 0, 0, 2, 3, 0, 0}},
      {"4 bpp", palette(header(2, 2, 4)), {0x23, 0, 0, 0, 0x01, 0, 0, 0}},
      {"24 bpp", header(2, 2, 24), {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0}},
      {"16 bpp 555", header(2, 2, 16), {0x1F, 0x00, 0xFF, 0x7F, 0x00, 0x7C, 0xE0, 0x03}},
      {"16 bpp 565 fields",
       masks565(header(2, -2, 16, BI_BITFIELDS)),
       {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF}},
  };
  for (Case& k : cases) {
    Canvas c(2, 2);
    ASSERT_EQ(
        c.dc.stretchDIBits(0, 0, 2, 2, 0, 0, 2, 2, k.bits.data(), k.info, DIB_RGB_COLORS, SRCCOPY),
        2)
        << k.what;
    EXPECT_EQ(c.at(0, 0), red) << k.what;
    EXPECT_EQ(c.at(1, 0), green) << k.what;
    EXPECT_EQ(c.at(0, 1), blue) << k.what;
    EXPECT_EQ(c.at(1, 1), white) << k.what;
  }
  // 1 bpp: first pixel of each row is the high bit; bottom row first.
  Canvas c(3, 2);
  std::uint8_t mono[8] = {0xA0, 0, 0, 0, 0x40, 0, 0, 0};
  ASSERT_EQ(c.dc.stretchDIBits(0, 0, 3, 2, 0, 0, 3, 2, mono, two(header(3, 2, 1)), DIB_RGB_COLORS,
                               SRCCOPY),
            2);
  EXPECT_EQ(c.at(0, 0), red);
  EXPECT_EQ(c.at(1, 0), white);
  EXPECT_EQ(c.at(0, 1), white);
  EXPECT_EQ(c.at(1, 1), red);
  EXPECT_EQ(c.at(2, 1), white);
}

TEST(GdiDib, SourceYCountsFromTheBottomOfABottomUpDib) {
  // A 1 x 4 bottom-up 32-bit DIB: memory rows 0..3 hold 10, 20, 30, 40 (bottom first).
  std::uint32_t bits[4] = {10, 20, 30, 40};
  Canvas c(1, 2);
  // Source y 1, height 2 covers DIB rows 1 and 2: 30 on top of 20.
  ASSERT_EQ(
      c.dc.stretchDIBits(0, 0, 1, 2, 0, 1, 1, 2, bits, header(1, 4, 32), DIB_RGB_COLORS, SRCCOPY),
      2);
  EXPECT_EQ(c.at(0, 0), 30u);
  EXPECT_EQ(c.at(0, 1), 20u);
  // Top-down: y counts from the top row in memory.
  ASSERT_EQ(
      c.dc.stretchDIBits(0, 0, 1, 2, 0, 1, 1, 2, bits, header(1, -4, 32), DIB_RGB_COLORS, SRCCOPY),
      2);
  EXPECT_EQ(c.at(0, 0), 20u);
  EXPECT_EQ(c.at(0, 1), 30u);
}

TEST(GdiDib, ThirtyTwoBitDibsCopyAlphaAndTwentyFourBitDibsLeaveZero) {
  Canvas c(1, 1);
  std::uint32_t px = 0x80112233;
  c.dc.stretchDIBits(0, 0, 1, 1, 0, 0, 1, 1, &px, header(1, 1, 32), DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(c.at(0, 0), 0x80112233u);
  c.bitmap->surface().row32(0)[0] = 0xFF000000;
  std::uint8_t rgb[4] = {0x33, 0x22, 0x11, 0};
  c.dc.stretchDIBits(0, 0, 1, 1, 0, 0, 1, 1, rgb, header(1, 1, 24), DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(c.at(0, 0), 0x00112233u);
}

TEST(GdiDib, SetDIBitsToDeviceDrawsABandOfScanLines) {
  // The buffer holds DIB rows 2 and 3 of a 1 x 4 bottom-up DIB.
  std::uint32_t band[2] = {30, 40};
  Canvas c(1, 4);
  EXPECT_EQ(c.dc.setDIBitsToDevice(0, 0, 1, 4, 0, 0, 2, 2, band, header(1, 4, 32), DIB_RGB_COLORS),
            2);
  EXPECT_EQ(c.at(0, 0), 40u);
  EXPECT_EQ(c.at(0, 1), 30u);
  EXPECT_EQ(c.at(0, 2), 0u);
}

TEST(GdiBitmap, SectionsMonochromeBitmapsAndBitsRoundTrip) {
  void* bits = nullptr;
  auto up = Bitmap::createDibSection(header(2, 2, 32), &bits);
  ASSERT_TRUE(up && bits);
  // Bottom-up: memory starts with the bottom row.
  static_cast<std::uint32_t*>(bits)[0] = 7;
  EXPECT_EQ(up->surface().row32(1)[0], 7u);
  auto down = Bitmap::createDibSection(header(2, -2, 32), &bits);
  static_cast<std::uint32_t*>(bits)[0] = 9;
  EXPECT_EQ(down->surface().row32(0)[0], 9u);
  EXPECT_FALSE(Bitmap::createDibSection(header(2, 2, 24), &bits));
  EXPECT_EQ(bits, nullptr);

  // 1 bpp rows pad to 16 bits: 17 pixels take 4 bytes.
  const std::uint8_t monoBits[8] = {0x80, 0, 0, 0x00, 0x00, 0x00, 0x80, 0};
  auto mono = Bitmap::createMonochrome(17, 2, monoBits);
  ASSERT_TRUE(mono);
  EXPECT_EQ(mono->widthBytes(), 4);
  DeviceContext dc;
  dc.selectBitmap(mono.get());
  EXPECT_EQ(dc.getPixel(0, 0), RGB(255, 255, 255));
  EXPECT_EQ(dc.getPixel(1, 0), 0u);
  EXPECT_EQ(dc.getPixel(16, 1), RGB(255, 255, 255));

  auto colour = Bitmap::createCompatible(2, 1);
  const std::uint32_t in[2] = {0x01020304, 0xFF00FF00};
  EXPECT_EQ(colour->setBits(100, in), 8);
  std::uint32_t out[2] = {};
  EXPECT_EQ(colour->getBits(4, out), 4);
  EXPECT_EQ(out[0], 0x01020304u);
  EXPECT_EQ(out[1], 0u);
  EXPECT_FALSE(Bitmap::createCompatible(-1, 4));
  EXPECT_EQ(Bitmap::createCompatible(0, 4)->bitsPerPixel(), 1);

  // GetDIBits fills the header, then reads rows out bottom-up.
  BitmapInfo info;
  EXPECT_EQ(GetDIBits(nullptr, colour.get(), 0, 1, nullptr, &info, DIB_RGB_COLORS), 1);
  EXPECT_EQ(info.bmiHeader.biBitCount, 32);
  EXPECT_EQ(info.bmiHeader.biSizeImage, 8u);
  std::uint8_t rgb[8] = {};
  info.bmiHeader.biBitCount = 24;
  EXPECT_EQ(GetDIBits(nullptr, colour.get(), 0, 1, rgb, &info, DIB_RGB_COLORS), 1);
  EXPECT_EQ(rgb[0], 0x04);
  EXPECT_EQ(rgb[3], 0x00);
  EXPECT_EQ(rgb[4], 0xFF);
  EXPECT_EQ(SetDIBits(nullptr, colour.get(), 0, 1, rgb, &info, DIB_RGB_COLORS), 1);
  EXPECT_EQ(colour->surface().row32(0)[0], 0x00020304u);
}

}  // namespace
}  // namespace plat
