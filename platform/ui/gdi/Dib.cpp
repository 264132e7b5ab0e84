#include "platform/ui/gdi/Dib.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/base/Log.h"

namespace plat {

namespace {

void put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint16_t get16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t get32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

// Scales the masked field of v to 0..255.
int maskChannel(std::uint32_t v, std::uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const std::uint32_t max = mask >> shift;
  const std::uint32_t field = (v & mask) >> shift;
  return static_cast<int>((std::uint64_t{field} * 255 + max / 2) / max);
}

}  // namespace

void BitmapInfo::setMasks(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  const std::uint32_t m[3] = {red, green, blue};
  for (int i = 0; i < 3; ++i) {
    bmiColors[i] =
        RgbQuad{static_cast<std::uint8_t>(m[i]), static_cast<std::uint8_t>(m[i] >> 8),
                static_cast<std::uint8_t>(m[i] >> 16), static_cast<std::uint8_t>(m[i] >> 24)};
  }
}

std::uint32_t BitmapInfo::mask(int index) const {
  const RgbQuad& q = bmiColors[static_cast<std::size_t>(index)];
  return std::uint32_t{q.rgbBlue} | (std::uint32_t{q.rgbGreen} << 8) |
         (std::uint32_t{q.rgbRed} << 16) | (std::uint32_t{q.rgbReserved} << 24);
}

void writeBitmapInfoHeader(const BitmapInfoHeader& h, std::span<std::uint8_t, 40> out) {
  std::uint8_t* p = out.data();
  put32(p + 0, h.biSize);
  put32(p + 4, static_cast<std::uint32_t>(h.biWidth));
  put32(p + 8, static_cast<std::uint32_t>(h.biHeight));
  put16(p + 12, h.biPlanes);
  put16(p + 14, h.biBitCount);
  put32(p + 16, h.biCompression);
  put32(p + 20, h.biSizeImage);
  put32(p + 24, static_cast<std::uint32_t>(h.biXPelsPerMeter));
  put32(p + 28, static_cast<std::uint32_t>(h.biYPelsPerMeter));
  put32(p + 32, h.biClrUsed);
  put32(p + 36, h.biClrImportant);
}

bool readBitmapInfoHeader(std::span<const std::uint8_t> in, BitmapInfoHeader* out) {
  if (in.size() < kBitmapInfoHeaderSize || !out) return false;
  const std::uint8_t* p = in.data();
  BitmapInfoHeader h;
  h.biSize = get32(p + 0);
  if (h.biSize < kBitmapInfoHeaderSize) return false;
  h.biWidth = static_cast<std::int32_t>(get32(p + 4));
  h.biHeight = static_cast<std::int32_t>(get32(p + 8));
  h.biPlanes = get16(p + 12);
  h.biBitCount = get16(p + 14);
  h.biCompression = get32(p + 16);
  h.biSizeImage = get32(p + 20);
  h.biXPelsPerMeter = static_cast<std::int32_t>(get32(p + 24));
  h.biYPelsPerMeter = static_cast<std::int32_t>(get32(p + 28));
  h.biClrUsed = get32(p + 32);
  h.biClrImportant = get32(p + 36);
  *out = h;
  return true;
}

std::array<std::uint8_t, kBitmapInfoBlockSize> serializeBitmapInfo(const BitmapInfo& info) {
  std::array<std::uint8_t, kBitmapInfoBlockSize> out{};
  writeBitmapInfoHeader(info.bmiHeader, std::span<std::uint8_t, 40>(out.data(), 40));
  for (int i = 0; i < kMaxColorTableEntries; ++i) {
    const RgbQuad& q = info.bmiColors[static_cast<std::size_t>(i)];
    std::uint8_t* p = out.data() + kBitmapInfoHeaderSize + 4 * i;
    p[0] = q.rgbBlue;
    p[1] = q.rgbGreen;
    p[2] = q.rgbRed;
    p[3] = q.rgbReserved;
  }
  return out;
}

std::int64_t dibStride(int bitsPerPixel, int width) {
  if (bitsPerPixel < 0 || width < 0) return -1;
  return ((std::int64_t{bitsPerPixel} * width + 31) / 32) * 4;
}

namespace {

// Checks everything but the colour table source; tableEntries says how many
// RGBQUADs follow the header (masks count as three).
std::optional<DibFormat> describe(const BitmapInfoHeader& h, const std::uint8_t* table,
                                  int tableEntries) {
  auto refuse = [&](const char* why) -> std::optional<DibFormat> {
    log(LogLevel::Warning, "DIB refused: %s (%d x %d, %u bpp, compression %u)", why,
        static_cast<int>(h.biWidth), static_cast<int>(h.biHeight), unsigned{h.biBitCount},
        static_cast<unsigned>(h.biCompression));
    return std::nullopt;
  };
  if (h.biSize < kBitmapInfoHeaderSize) return refuse("header too small");
  if (h.biPlanes != 1) return refuse("planes not 1");
  const int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    return refuse("bit count");
  if (h.biWidth <= 0 || h.biWidth > kMaxBitmapDimension) return refuse("width");
  if (h.biHeight == 0 || h.biHeight < -kMaxBitmapDimension || h.biHeight > kMaxBitmapDimension)
    return refuse("height");
  DibFormat f;
  f.width = h.biWidth;
  f.topDown = h.biHeight < 0;
  f.height = f.topDown ? -h.biHeight : h.biHeight;
  f.bitsPerPixel = bpp;
  f.stride = dibStride(bpp, f.width);
  f.imageBytes = f.stride * f.height;
  if (f.imageBytes > kMaxBitmapBytes) return refuse("image too large");
  auto entry = [&](int i) {
    const std::uint8_t* q = table + 4 * i;
    return bgra(q[0], q[1], q[2], 0);
  };
  if (h.biCompression == BI_BITFIELDS) {
    if (bpp != 16 && bpp != 32) return refuse("bit fields need 16 or 32 bpp");
    if (tableEntries < 3) return refuse("bit-field masks missing");
    for (int i = 0; i < 3; ++i) {
      const std::uint8_t* q = table + 4 * i;
      std::uint32_t m = std::uint32_t{q[0]} | (std::uint32_t{q[1]} << 8) |
                        (std::uint32_t{q[2]} << 16) | (std::uint32_t{q[3]} << 24);
      if (bpp == 16 && (m >> 16) != 0) return refuse("mask wider than the pixel");
      f.masks[static_cast<std::size_t>(i)] = m;
    }
  } else if (h.biCompression == BI_RGB) {
    if (bpp <= 8) {
      const std::uint32_t maxEntries = 1u << bpp;
      const std::uint32_t used = h.biClrUsed == 0 ? maxEntries : h.biClrUsed;
      if (used > maxEntries) return refuse("colour table longer than the bit count allows");
      if (used > static_cast<std::uint32_t>(tableEntries)) return refuse("colour table truncated");
      for (std::uint32_t i = 0; i < used; ++i) f.palette.push_back(entry(static_cast<int>(i)));
    } else if (bpp == 16) {
      f.masks = {0x7C00, 0x03E0, 0x001F};
    } else {
      f.masks = {0xFF0000, 0x00FF00, 0x0000FF};
      f.hasAlpha = bpp == 32;
    }
  } else {
    return refuse("compression not supported");
  }
  return f;
}

}  // namespace

std::optional<DibFormat> describeDib(const BitmapInfo& info, int colorEntries) {
  std::array<std::uint8_t, 4 * kMaxColorTableEntries> table{};
  const int n = colorEntries < 0 ? 0 : std::min(colorEntries, kMaxColorTableEntries);
  for (int i = 0; i < n; ++i) {
    const RgbQuad& q = info.bmiColors[static_cast<std::size_t>(i)];
    table[4 * i] = q.rgbBlue;
    table[4 * i + 1] = q.rgbGreen;
    table[4 * i + 2] = q.rgbRed;
    table[4 * i + 3] = q.rgbReserved;
  }
  return describe(info.bmiHeader, table.data(), n);
}

std::optional<PackedDib> describePackedDib(std::span<const std::uint8_t> bytes) {
  BitmapInfoHeader h;
  if (!readBitmapInfoHeader(bytes, &h)) {
    log(LogLevel::Warning, "packed DIB refused: header missing (%zu bytes)", bytes.size());
    return std::nullopt;
  }
  if (h.biSize > bytes.size()) {
    log(LogLevel::Warning, "packed DIB refused: header size %u past the end",
        static_cast<unsigned>(h.biSize));
    return std::nullopt;
  }
  const std::size_t afterHeader = bytes.size() - h.biSize;
  const int available = static_cast<int>(std::min<std::size_t>(afterHeader / 4, 256));
  auto f = describe(h, bytes.data() + h.biSize, available);
  if (!f) return std::nullopt;
  std::size_t tableBytes = 0;
  if (h.biCompression == BI_BITFIELDS)
    tableBytes = 12;
  else
    tableBytes = 4 * f->palette.size();
  const std::size_t offset = h.biSize + tableBytes;
  if (offset > bytes.size() || static_cast<std::uint64_t>(f->imageBytes) > bytes.size() - offset) {
    log(LogLevel::Warning, "packed DIB refused: %lld pixel bytes needed, %zu present",
        static_cast<long long>(f->imageBytes), bytes.size() > offset ? bytes.size() - offset : 0);
    return std::nullopt;
  }
  return PackedDib{std::move(*f), bytes.data() + offset};
}

const std::uint8_t* DibFormat::row(const std::uint8_t* bits, int yDib) const {
  if (!bits || yDib < 0 || yDib >= height) return nullptr;
  return bits + stride * yDib;
}

Bgra DibFormat::pixel(const std::uint8_t* bits, int x, int yDib) const {
  const std::uint8_t* r = row(bits, yDib);
  if (!r || x < 0 || x >= width) return 0;
  auto fromPalette = [&](unsigned index) -> Bgra {
    return index < palette.size() ? palette[index] : 0;
  };
  switch (bitsPerPixel) {
    case 1:
      return fromPalette((r[x >> 3] >> (7 - (x & 7))) & 1);
    case 4:
      return fromPalette((r[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF);
    case 8:
      return fromPalette(r[x]);
    case 16: {
      const std::uint32_t v = get16(r + 2 * x);
      return bgra(maskChannel(v, masks[2]), maskChannel(v, masks[1]), maskChannel(v, masks[0]), 0);
    }
    case 24:
      return bgra(r[3 * x], r[3 * x + 1], r[3 * x + 2], 0);
    case 32: {
      const std::uint32_t v = get32(r + 4 * x);
      if (hasAlpha) return v;
      return bgra(maskChannel(v, masks[2]), maskChannel(v, masks[1]), maskChannel(v, masks[0]), 0);
    }
  }
  return 0;
}

void writeDibPixel(const DibFormat& f, std::uint8_t* bits, int x, int yDib, Bgra p) {
  if (!bits || x < 0 || x >= f.width || yDib < 0 || yDib >= f.height) return;
  std::uint8_t* r = bits + f.stride * yDib;
  if (f.bitsPerPixel == 24) {
    r[3 * x] = static_cast<std::uint8_t>(p);
    r[3 * x + 1] = static_cast<std::uint8_t>(p >> 8);
    r[3 * x + 2] = static_cast<std::uint8_t>(p >> 16);
  } else if (f.bitsPerPixel == 32) {
    put32(r + 4 * x, p);
  }
}

}  // namespace plat
