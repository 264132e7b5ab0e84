#include "RIRIDLibraries/ririd/Source/CQV_DIBLoaders.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/base/Log.h"
#include "platform/ui/gdi/PictureDecoders.h"

namespace qvlibs::graphics {

namespace {

std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool readExact(std::FILE* f, void* out, std::size_t n) { return std::fread(out, 1, n, f) == n; }

// A failed load leaves the record empty.
bool fail(DIBData& data) {
  ClearDIBData(data);
  return false;
}

bool bitsFromPicture(DIBData& data, const plat::DecodedPicture& picture) {
  data.header = AllocDIBHeader();
  if (!data.header) return false;
  data.header->bmiHeader.biWidth = picture.width;
  data.header->bmiHeader.biHeight = picture.height;
  data.header->bmiHeader.biBitCount = static_cast<std::uint16_t>(picture.bitsPerPixel);
  data.bits = static_cast<std::uint8_t*>(AllocDIBMemory(picture.bits.size()));
  if (!data.bits) return false;
  std::memcpy(data.bits, picture.bits.data(), picture.bits.size());
  return true;
}

}  // namespace

void ClearDIBData(DIBData& data) {
  FreeDIBMemory(data.header);
  FreeDIBMemory(data.bits);
  data = DIBData{};
}

bool CreateBlankImage(DIBData& data, int width, int height, int bitCount, int colorsUsed) {
  data.flags |= QVDIB_FLAG_OWNED;
  // Sizes that do not describe a picture are refused before anything is
  // allocated (the bits block size would otherwise overflow or go negative).
  const int absHeight = height < 0 ? -height : height;
  if (width < 0 || width > plat::kMaxBitmapDimension || absHeight > plat::kMaxBitmapDimension ||
      bitCount < 1 || bitCount > 32 || colorsUsed < 0 || colorsUsed > plat::kMaxColorTableEntries)
    return fail(data);
  data.header = AllocDIBHeader();
  if (!data.header) return fail(data);
  plat::BitmapInfoHeader& h = data.header->bmiHeader;
  h.biWidth = width;
  h.biHeight = height;
  h.biBitCount = static_cast<std::uint16_t>(bitCount);
  h.biClrUsed = static_cast<std::uint32_t>(colorsUsed);
  for (int i = 0; i < plat::kMaxColorTableEntries; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    data.header->bmiColors[static_cast<std::size_t>(i)] = plat::RgbQuad{v, v, v, 0};
  }
  const std::int64_t size =
      (colorsUsed + std::int64_t{absHeight} * ((std::int64_t{width} * bitCount + 31) / 32)) * 4 +
      44;
  if (size > plat::kMaxBitmapBytes + 4096) return fail(data);
  data.bits = static_cast<std::uint8_t*>(AllocDIBMemory(static_cast<std::size_t>(size)));
  if (!data.bits) return fail(data);
  std::memset(data.bits, 0, static_cast<std::size_t>(size));
  return true;
}

bool ReadBitmapHandle(DIBData& data, plat::HBITMAP bitmap) {
  data.flags |= QVDIB_FLAG_OWNED;
  if (!bitmap) return fail(data);
  plat::BitmapInfo info{};
  info.bmiHeader.biBitCount = 0;
  plat::DeviceContext screen;
  if (!plat::GetDIBits(&screen, bitmap, 0, 0, nullptr, &info, plat::DIB_RGB_COLORS))
    return fail(data);
  data.header = AllocDIBHeader();
  if (!data.header) return fail(data);
  data.header->bmiHeader = info.bmiHeader;
  const std::int64_t size = GetDIBImageSize(data.header);
  data.bits = static_cast<std::uint8_t*>(AllocDIBMemory(static_cast<std::size_t>(size)));
  if (!data.bits) return fail(data);
  const int rows = GetDIBAbsHeight(data.header);
  if (plat::GetDIBits(&screen, bitmap, 0, static_cast<unsigned>(rows), data.bits, data.header,
                      plat::DIB_RGB_COLORS) != rows)
    return fail(data);
  if (data.header->bmiHeader.biBitCount == 1) data.header->bmiHeader.biClrUsed = 2;
  return true;
}

bool CropImage(DIBData& data, const CQV_DIBBase* src, const plat::Rect* rc) {
  data.flags |= QVDIB_FLAG_OWNED;
  if (!src || !rc || !src->GetHeader() || !src->GetBits() || rc->left < 0 || rc->top < 0 ||
      rc->right > src->GetWidth() || rc->bottom > src->GetAbsHeight() || rc->left >= rc->right ||
      rc->top >= rc->bottom)
    return fail(data);
  if (src->HasAlpha()) data.flags |= QVDIB_FLAG_ALPHA;
  const int bits = src->GetBitCount();
  const int bpp = bits == 8 ? 1 : bits == 24 ? 3 : bits == 32 ? 4 : 0;
  if (bpp == 0) return fail(data);
  const int w = rc->width(), h = rc->height();
  if (!CreateBlankImage(data, w, h, bits, 0)) return false;
  const DIBHeader* sh = src->GetHeader();
  const int entries = std::min(GetColorTableSize(sh), plat::kMaxColorTableEntries);
  data.header->bmiHeader = sh->bmiHeader;
  std::copy_n(sh->bmiColors.begin(),
              std::max(entries, sh->bmiHeader.biCompression == plat::BI_BITFIELDS ? 3 : 0),
              data.header->bmiColors.begin());
  data.header->bmiHeader.biWidth = w;
  data.header->bmiHeader.biHeight = h;
  for (int j = 0; j < h; ++j) {
    const std::uint8_t* s = src->GetRow(rc->top + j);
    std::uint8_t* d = GetRowPointer(data.header, data.bits, j, h);
    std::memcpy(d, s + rc->left * bpp, static_cast<std::size_t>(w) * bpp);
  }
  return true;
}

bool ScaleImage(DIBData& data, const CQV_DIBBase* src, const plat::Rect* rc, int width, int height,
                int flags, int interpolation) {
  data.flags |= QVDIB_FLAG_OWNED;
  if (!src || !rc) return fail(data);
  if (src->HasAlpha()) data.flags |= QVDIB_FLAG_ALPHA;
  const int w0 = rc->width(), h0 = rc->height();
  if (width <= 0 || height <= 0 || (width == w0 && height == h0)) return CropImage(data, src, rc);
  CQV_DIBBase part;
  if (!part.LoadFromDIB(src, rc)) return fail(data);
  if (!CreateBlankImage(data, width, height, src->GetBitCount(), 0)) return false;
  if (src->HasAlpha()) data.flags |= QVDIB_FLAG_ALPHA;
  CQV_DIBBase result;
  result.Attach(data.header, data.bits, false, false);
  const CQV_DIBBase* current = &part;
  CQV_DIBBase tiledX, tiledY;
  if (flags & QVDIB_IMG_TILEX) {
    if (!tiledX.Create(width, h0, src->GetBitCount(), 0)) return fail(data);
    for (int x = 0; x < width; x += w0) part.CopyTo(tiledX, x, 0);
    current = &tiledX;
  }
  if (flags & QVDIB_IMG_TILEY) {
    if (!tiledY.Create(current->GetWidth(), height, src->GetBitCount(), 0)) return fail(data);
    for (int y = 0; y < height; y += h0) current->CopyTo(tiledY, 0, y);
    current = &tiledY;
  }
  if (flags & QVDIB_IMG_STRETCH)
    current->ResizeTo(result, interpolation);
  else
    current->CopyTo(result, 0, 0);
  return true;
}

bool NineSliceImage(DIBData& data, const CQV_DIBBase* src, const plat::Rect* rc, const int* b,
                    int width, int height, int flags, const int* edgeModes, int interpolation) {
  data.flags |= QVDIB_FLAG_OWNED;
  if (!src) return fail(data);
  if (src->HasAlpha()) data.flags |= QVDIB_FLAG_ALPHA;
  if (width <= 0 || height <= 0 || !b || (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0))
    return ScaleImage(data, src, rc, width, height, flags, interpolation);
  if (!rc) return fail(data);
  if (!CreateBlankImage(data, width, height, src->GetBitCount(), 0)) return false;
  if (src->HasAlpha()) data.flags |= QVDIB_FLAG_ALPHA;
  CQV_DIBBase result;
  result.Attach(data.header, data.bits, false, false);
  const int l = rc->left, t = rc->top, r = rc->right, bo = rc->bottom;
  const int L = b[0], T = b[1], R = b[2], B = b[3];
  auto part = [&](plat::Rect s, plat::Rect d, int f) {
    if (s.width() > 0 && s.height() > 0 && d.width() > 0 && d.height() > 0)
      result.CopyPartScaled(src, &s, &d, f, interpolation);
  };
  auto edge = [&](int i) { return edgeModes ? edgeModes[i] : flags; };
  part({l + L, t + T, r - R, bo - B}, {L, T, width - R, height - B}, flags);
  if (L) part({l, t + T, l + L, bo - B}, {0, T, L, height - B}, edge(0));
  if (T) part({l + L, t, r - R, t + T}, {L, 0, width - R, T}, edge(1));
  if (R) part({r - R, t + T, r, bo - B}, {width - R, T, width, height - B}, edge(2));
  if (B) part({l + L, bo - B, r - R, bo}, {L, height - B, width - R, height}, edge(3));
  if (L && T) part({l, t, l + L, t + T}, {0, 0, L, T}, 0);
  if (R && T) part({r - R, t, r, t + T}, {width - R, 0, width, T}, 0);
  if (R && B) part({r - R, bo - B, r, bo}, {width - R, height - B, width, height}, 0);
  if (L && B) part({l, bo - B, l + L, bo}, {0, height - B, L, height}, 0);
  return true;
}

bool ReadBMPFile(DIBData& data, const std::string& path) {
  data.flags |= QVDIB_FLAG_OWNED;
  if (path.empty()) return fail(data);
  auto refuse = [&](const char* why) {
    plat::log(plat::LogLevel::Warning, "BMP %s refused: %s", path.c_str(), why);
    return fail(data);
  };
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return refuse("cannot be opened");
  std::uint8_t fileHeader[14];
  if (!readExact(f.get(), fileHeader, 14) || le16(fileHeader) != 0x4D42)
    return refuse("no BM file header");
  const std::uint32_t bitsOffset = le32(fileHeader + 10);
  std::uint8_t raw[40] = {};
  if (!readExact(f.get(), raw, 40) && le32(raw) != 12) return refuse("info header short");
  const std::uint32_t headerSize = le32(raw);
  data.header = AllocDIBHeader();
  if (!data.header) return refuse("out of memory");
  plat::BitmapInfoHeader& h = data.header->bmiHeader;
  const bool core = headerSize == 12;
  if (headerSize == 40) {
    plat::readBitmapInfoHeader(std::span<const std::uint8_t>(raw, 40), &h);
  } else if (core) {
    if (std::fseek(f.get(), 14, SEEK_SET) != 0 || !readExact(f.get(), raw, 12))
      return refuse("core header short");
    h = plat::BitmapInfoHeader{};
    h.biWidth = le16(raw + 4);
    h.biHeight = le16(raw + 6);
    h.biPlanes = le16(raw + 8);
    h.biBitCount = le16(raw + 10);
  } else {
    return refuse("header size neither 40 nor 12");
  }
  // Colour tables longer than the bit count allows (or than the block holds)
  // are refused rather than read past the block.
  const std::uint32_t maxEntries = h.biBitCount <= 8 ? (1u << h.biBitCount) : 256;
  const std::uint32_t colours =
      h.biClrUsed != 0 ? h.biClrUsed : (h.biBitCount <= 8 ? maxEntries : 0);
  if (colours > maxEntries || colours > 256) return refuse("colour table too long");
  if (core) {
    bool shortRead = false;
    for (std::uint32_t i = 0; i < colours; ++i) {
      std::uint8_t e[3];
      if (!readExact(f.get(), e, 3)) shortRead = true;
      data.header->bmiColors[i] = plat::RgbQuad{e[0], e[1], e[2], 0};
    }
    if (shortRead) return refuse("colour table short");
  } else if (colours > 0) {
    std::uint8_t table[1024];
    if (!readExact(f.get(), table, 4 * colours)) return refuse("colour table short");
    std::memcpy(data.header->bmiColors.data(), table, 4 * colours);
  }
  if (!core && h.biCompression == plat::BI_BITFIELDS) {
    // The three masks follow the header when the bits start after them;
    // otherwise the usual masks of the depth stand in.
    std::uint8_t m[12];
    if (bitsOffset >= 14 + 40 + 12 && std::fseek(f.get(), 14 + 40, SEEK_SET) == 0 &&
        readExact(f.get(), m, 12))
      data.header->setMasks(le32(m), le32(m + 4), le32(m + 8));
    else if (h.biBitCount == 16)
      data.header->setMasks(0x7C00, 0x03E0, 0x001F);
    else
      data.header->setMasks(0xFF0000, 0xFF00, 0xFF);
  }
  h.biClrUsed = colours;
  auto format = plat::describeDib(
      *data.header, h.biCompression == plat::BI_BITFIELDS ? 3 : static_cast<int>(colours));
  if (!format) return refuse("header does not describe a picture");
  // The bits block holds exactly the rows the header describes (not what the
  // file's size field claims); a file that ends early is refused.
  if (le32(fileHeader + 2) < bitsOffset) return refuse("total size below the offset to the bits");
  data.bits =
      static_cast<std::uint8_t*>(AllocDIBMemory(static_cast<std::size_t>(format->imageBytes)));
  if (!data.bits) return refuse("out of memory");
  if (std::fseek(f.get(), bitsOffset, SEEK_SET) != 0 ||
      !readExact(f.get(), data.bits, static_cast<std::size_t>(format->imageBytes)))
    return refuse("pixel rows short");
  return true;
}

bool ReadJPEGFile(DIBData& data, const std::string& path) {
  data.flags |= QVDIB_FLAG_OWNED;
  auto picture = plat::decodeJpegFile(path);
  if (!picture || !bitsFromPicture(data, *picture)) return fail(data);
  return true;
}

bool ReadPNGFile(DIBData& data, const std::string& path, int pixelFormat) {
  data.flags |= QVDIB_FLAG_OWNED;
  auto picture = plat::decodePngFile(path);
  if (!picture || !bitsFromPicture(data, *picture)) return fail(data);
  if (GetBitCountForFormat(pixelFormat) == 32) {
    PremultiplyAlpha32(data.header, data.bits);
    data.flags |= QVDIB_FLAG_ALPHA;
  } else {
    // A 24-bit format: the rows are narrowed, alpha dropped.
    const int w = picture->width, hgt = picture->height;
    const std::int64_t stride = plat::dibStride(24, w);
    auto* bits = static_cast<std::uint8_t*>(AllocDIBMemory(static_cast<std::size_t>(stride * hgt)));
    if (!bits) return fail(data);
    for (int y = 0; y < hgt; ++y)
      for (int x = 0; x < w; ++x)
        std::memcpy(bits + stride * y + 3 * x, picture->bits.data() + picture->stride * y + 4 * x,
                    3);
    FreeDIBMemory(data.bits);
    data.bits = bits;
    data.header->bmiHeader.biBitCount = 24;
  }
  return true;
}

bool CQV_DIBLoaderFromParams::Load(DIBData& data) {
  return CreateBlankImage(data, m_nWidth, m_nHeight, m_nBitCount, m_nColorsUsed);
}
bool CQV_DIBLoaderFromBitmap::Load(DIBData& data) { return ReadBitmapHandle(data, m_hBitmap); }
bool CQV_DIBLoaderFromDIB::Load(DIBData& data) {
  if (m_pBorders)
    return NineSliceImage(data, m_pSrc, m_pRect, m_pBorders, m_nWidth, m_nHeight, m_nFlags,
                          m_pEdgeModes, m_nInterpolation);
  return ScaleImage(data, m_pSrc, m_pRect, m_nWidth, m_nHeight, m_nFlags, m_nInterpolation);
}
bool CQV_DIBLoaderFromBMP::Load(DIBData& data) { return ReadBMPFile(data, m_strPath); }
bool CQV_DIBLoaderFromPNG::Load(DIBData& data) {
  return ReadPNGFile(data, m_strPath, m_nPixelFormat);
}

}  // namespace qvlibs::graphics

bool CQV_DIBLoaderFromJPG::Load(DIBData& data) {
  return qvlibs::graphics::ReadJPEGFile(data, m_strPath);
}

void RotatePoint(QVPointF& out, const QVPointF& c, const QVPointF& p, float angle) {
  // Translation by -centre, then rotation and translation back, as one
  // product of two 3 x 3 matrices in single precision.
  const float cs = std::cos(angle), sn = std::sin(angle);
  const float m[3][3] = {
      {cs, -sn, c.x - cs * c.x + sn * c.y}, {sn, cs, c.y - sn * c.x - cs * c.y}, {0, 0, 1}};
  out.x = m[0][0] * p.x + m[0][1] * p.y + m[0][2];
  out.y = m[1][0] * p.x + m[1][1] * p.y + m[1][2];
}
