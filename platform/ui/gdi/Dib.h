// The device-independent bitmap data model: the 40-byte info header (read and
// written field by field, little-endian), colour tables or three bit-field
// masks, BI_RGB and BI_BITFIELDS, bottom-up (positive height) and top-down
// (negative height) rows, each padded to four bytes.
//
// describeDib checks a header before any pixel is read: sizes, bit counts,
// masks and colour table lengths that do not fit are refused (nullopt, with a
// log line), and the pixel readers never step outside the checked image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/ui/gdi/Geometry.h"

namespace plat {

constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_BITFIELDS = 3;
constexpr unsigned DIB_RGB_COLORS = 0;

constexpr std::size_t kBitmapInfoHeaderSize = 40;
constexpr int kMaxColorTableEntries = 256;
// 40-byte header plus 256 colour table entries.
constexpr std::size_t kBitmapInfoBlockSize = kBitmapInfoHeaderSize + 4 * kMaxColorTableEntries;
// Largest width or height accepted for any bitmap or DIB.
constexpr int kMaxBitmapDimension = 32767;
// Largest pixel array accepted, in bytes.
constexpr std::int64_t kMaxBitmapBytes = std::int64_t{1} << 28;

struct BitmapInfoHeader {
  std::uint32_t biSize = kBitmapInfoHeaderSize;
  std::int32_t biWidth = 0;
  std::int32_t biHeight = 0;
  std::uint16_t biPlanes = 1;
  std::uint16_t biBitCount = 0;
  std::uint32_t biCompression = BI_RGB;
  std::uint32_t biSizeImage = 0;
  std::int32_t biXPelsPerMeter = 0;
  std::int32_t biYPelsPerMeter = 0;
  std::uint32_t biClrUsed = 0;
  std::uint32_t biClrImportant = 0;
};

struct RgbQuad {
  std::uint8_t rgbBlue = 0;
  std::uint8_t rgbGreen = 0;
  std::uint8_t rgbRed = 0;
  std::uint8_t rgbReserved = 0;
};

// The header with room for a full colour table; with BI_BITFIELDS the first
// three entries hold the red, green and blue masks as little-endian words.
struct BitmapInfo {
  BitmapInfoHeader bmiHeader;
  std::array<RgbQuad, kMaxColorTableEntries> bmiColors{};

  void setMasks(std::uint32_t red, std::uint32_t green, std::uint32_t blue);
  std::uint32_t mask(int index) const;  // 0 red, 1 green, 2 blue
};

void writeBitmapInfoHeader(const BitmapInfoHeader& h, std::span<std::uint8_t, 40> out);
// False when fewer than 40 bytes are given or biSize is below 40.
bool readBitmapInfoHeader(std::span<const std::uint8_t> in, BitmapInfoHeader* out);

// The 1064-byte block: header then the 256 colour table entries.
std::array<std::uint8_t, kBitmapInfoBlockSize> serializeBitmapInfo(const BitmapInfo& info);

// Bytes per row: ((bits * width + 31) / 32) * 4; -1 for a negative width or bit count.
std::int64_t dibStride(int bitsPerPixel, int width);

// A checked description of a DIB, ready for reading pixels.
struct DibFormat {
  int width = 0;
  int height = 0;  // absolute
  bool topDown = false;
  int bitsPerPixel = 0;
  std::int64_t stride = 0;
  std::int64_t imageBytes = 0;
  std::vector<Bgra> palette;             // alpha 0; index past its end reads black
  std::array<std::uint32_t, 3> masks{};  // for 16 and 32 bpp
  bool hasAlpha = false;                 // 32 bpp BI_RGB: the fourth byte is alpha

  // The pixel at column x and DIB row yDib (row 0 is the first row in memory,
  // i.e. the bottom row of a bottom-up DIB). Out of range reads 0.
  Bgra pixel(const std::uint8_t* bits, int x, int yDib) const;
  // Row yDib of memory, or null when out of range.
  const std::uint8_t* row(const std::uint8_t* bits, int yDib) const;
};

// colorEntries: how many entries of info.bmiColors the caller really holds.
std::optional<DibFormat> describeDib(const BitmapInfo& info,
                                     int colorEntries = kMaxColorTableEntries);
// A packed DIB (header, table or masks, pixels) in one buffer; the pixel bytes
// are located and checked against the buffer length.
struct PackedDib {
  DibFormat format;
  const std::uint8_t* bits = nullptr;
};
std::optional<PackedDib> describePackedDib(std::span<const std::uint8_t> bytes);

// Writes one pixel into a 24 or 32 bpp DIB row (GetDIBits); alpha kept for 32.
void writeDibPixel(const DibFormat& f, std::uint8_t* bits, int x, int yDib, Bgra p);

}  // namespace plat
