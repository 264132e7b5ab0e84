#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQV_DIBLoaders.h"

using namespace qvlibs::graphics;

// --- shared functions -------------------------------------------------------

void* AllocDIBMemory(std::size_t size) { return size == 0 ? nullptr : std::malloc(size); }
void FreeDIBMemory(void* p) { std::free(p); }

DIBHeader* AllocDIBHeader() {
  void* p = AllocDIBMemory(sizeof(DIBHeader));
  return p ? new (p) DIBHeader{} : nullptr;
}

int GetDIBWidth(const DIBHeader* h) { return h ? h->bmiHeader.biWidth : -1; }
int GetDIBAbsHeight(const DIBHeader* h) {
  if (!h) return 1;
  const std::int64_t v = h->bmiHeader.biHeight;
  return static_cast<int>(v < 0 ? -v : v);
}
std::int64_t GetDIBStride(const DIBHeader* h) {
  if (!h || h->bmiHeader.biWidth < 0) return 0;
  return plat::dibStride(h->bmiHeader.biBitCount, h->bmiHeader.biWidth);
}
std::int64_t GetDIBImageSize(const DIBHeader* h) {
  return h ? GetDIBStride(h) * GetDIBAbsHeight(h) : 0;
}

std::uint8_t* GetRowPointer(const DIBHeader* header, const std::uint8_t* bits, int row,
                            int height) {
  const int absHeight = height < 0 ? -height : height;
  if (!bits || row < 0 || row >= absHeight) return nullptr;
  const std::int64_t stride = GetDIBStride(header);
  const std::int64_t memoryRow = height > 0 ? height - row - 1 : row;
  return const_cast<std::uint8_t*>(bits) + stride * memoryRow;
}

int GetColorTableSize(const DIBHeader* h) {
  if (!h) return 0;
  if (h->bmiHeader.biSize == 12) {
    // A core header: its bit count is the 16-bit field at offset 10.
    std::uint8_t raw[12];
    std::memcpy(raw, &h->bmiHeader, 12);
    const int bits = raw[10] | (raw[11] << 8);
    return bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
  }
  if (h->bmiHeader.biClrUsed != 0)
    return static_cast<int>(std::min<std::uint32_t>(h->bmiHeader.biClrUsed, 0x7FFFFFFF));
  const int bits = h->bmiHeader.biBitCount;
  return bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
}

int GetBitCountForFormat(int pixelFormat) { return pixelFormat >= 2 && pixelFormat <= 6 ? 32 : 24; }

void InitDIBHeader(DIBHeader* header, int width, int height, int pixelFormat) {
  if (!header) return;
  header->bmiHeader = plat::BitmapInfoHeader{};
  header->bmiHeader.biPlanes = 0;
  header->bmiHeader.biBitCount = static_cast<std::uint16_t>(GetBitCountForFormat(pixelFormat));
  if (pixelFormat == 0 || pixelFormat == 2 || pixelFormat == 4 || pixelFormat == 6) {
    header->bmiHeader.biWidth = width;
    header->bmiHeader.biHeight = height;
    header->bmiHeader.biPlanes = 1;
    header->bmiHeader.biCompression = plat::BI_RGB;
  }
}

bool Is32BitImage(const DIBHeader* h, const std::uint8_t* bits) {
  return h && bits && h->bmiHeader.biBitCount >= 32;
}

namespace {

template <typename F>
bool forEachPixel32(const DIBHeader* h, std::uint8_t* bits, F&& f) {
  if (!Is32BitImage(h, bits)) return false;
  const std::int64_t stride = GetDIBStride(h);
  const int width = GetDIBWidth(h), rows = GetDIBAbsHeight(h);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < width; ++x) f(bits + stride * y + 4 * x);
  return true;
}

}  // namespace

bool PremultiplyAlpha32(const DIBHeader* h, std::uint8_t* bits) {
  return forEachPixel32(h, bits, [](std::uint8_t* p) {
    for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(p[c] * p[3] / 255);
  });
}

bool SetAlphaByColorKey(const DIBHeader* h, std::uint8_t* bits, std::uint8_t alphaForKey,
                        plat::ColorRef key, std::uint8_t alphaOther) {
  return forEachPixel32(h, bits, [&](std::uint8_t* p) {
    p[3] = plat::RGB(p[2], p[1], p[0]) == key ? alphaForKey : alphaOther;
  });
}

bool SetAlphaFromLuminance(const DIBHeader* h, std::uint8_t* bits, const RGBAColor<short>* color) {
  if (!color) return false;
  return forEachPixel32(h, bits, [&](std::uint8_t* p) {
    p[3] = static_cast<std::uint8_t>((p[0] + p[1] + p[2]) / 3);
    p[0] = static_cast<std::uint8_t>(color->blue);
    p[1] = static_cast<std::uint8_t>(color->green);
    p[2] = static_cast<std::uint8_t>(color->red);
  });
}

// --- row converters ---------------------------------------------------------

namespace {

std::int64_t rowBytes(int bits, int width) { return plat::dibStride(bits, width); }

bool convertRows(const std::uint8_t* src, std::uint8_t* dst, int width, int rows, int srcBits,
                 int dstBits, auto&& pixel) {
  if (!src || !dst || width <= 0 || rows <= 0) return false;
  const std::int64_t s = rowBytes(srcBits, width), d = rowBytes(dstBits, width);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < width; ++x) pixel(src + s * y, dst + d * y, x);
  return true;
}

void putEntry(std::uint8_t* out, const plat::RgbQuad* table, int tableSize, int index) {
  if (table && index < tableSize) {
    out[0] = table[index].rgbBlue;
    out[1] = table[index].rgbGreen;
    out[2] = table[index].rgbRed;
  } else {
    out[0] = out[1] = out[2] = 0;
  }
}

// (v AND mask) moved so that the mask's top bit lands on bit topBit.
std::uint8_t maskToByte(std::uint32_t v, std::uint32_t mask, int topBit) {
  if (mask == 0) return 0;
  const int top = 31 - std::countl_zero(mask);
  const std::uint32_t field = v & mask;
  const std::uint32_t moved = top >= topBit ? field >> (top - topBit) : field << (topBit - top);
  return static_cast<std::uint8_t>(moved >> (topBit - 7));
}

}  // namespace

bool ConvertRows1To24(const std::uint8_t* src, std::uint8_t* dst, int width, int rows) {
  return convertRows(src, dst, width, rows, 1, 24,
                     [](const std::uint8_t* s, std::uint8_t* d, int x) {
                       const std::uint8_t v = (s[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
                       d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = v;
                     });
}

bool ConvertRows4To24(const std::uint8_t* src, std::uint8_t* dst, int width, int rows,
                      const plat::RgbQuad* table, int tableSize) {
  return convertRows(
      src, dst, width, rows, 4, 24, [&](const std::uint8_t* s, std::uint8_t* d, int x) {
        putEntry(d + 3 * x, table, tableSize, (s[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF);
      });
}

bool ConvertRows8To24(const std::uint8_t* src, std::uint8_t* dst, int width, int rows,
                      const plat::RgbQuad* table, int tableSize) {
  return convertRows(src, dst, width, rows, 8, 24,
                     [&](const std::uint8_t* s, std::uint8_t* d, int x) {
                       putEntry(d + 3 * x, table, tableSize, s[x]);
                     });
}

bool ConvertRows16To24(const std::uint8_t* src, std::uint8_t* dst, int width, int rows,
                       std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  return convertRows(src, dst, width, rows, 16, 24,
                     [&](const std::uint8_t* s, std::uint8_t* d, int x) {
                       const std::uint32_t v = s[2 * x] | (s[2 * x + 1] << 8);
                       d[3 * x] = maskToByte(v, blue, 7);
                       d[3 * x + 1] = maskToByte(v, green, 7);
                       d[3 * x + 2] = maskToByte(v, red, 7);
                     });
}

bool ConvertRows32To24(const std::uint8_t* src, std::uint8_t* dst, int width, int rows,
                       std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  return convertRows(
      src, dst, width, rows, 32, 24, [&](const std::uint8_t* s, std::uint8_t* d, int x) {
        const std::uint8_t* p = s + 4 * x;
        const std::uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
        d[3 * x] = maskToByte(v, blue, 31);
        d[3 * x + 1] = maskToByte(v, green, 31);
        d[3 * x + 2] = maskToByte(v, red, 31);
      });
}

bool ConvertRows24ToGrey8(const std::uint8_t* src, std::uint8_t* dst, int width, int rows,
                          plat::RgbQuad* table) {
  if (!table) return false;
  const bool ok =
      convertRows(src, dst, width, rows, 24, 8, [](const std::uint8_t* s, std::uint8_t* d, int x) {
        d[x] = static_cast<std::uint8_t>((s[3 * x] + s[3 * x + 1] + s[3 * x + 2]) / 3);
      });
  if (ok)
    for (int i = 0; i < 256; ++i) {
      const auto v = static_cast<std::uint8_t>(i);
      table[i] = plat::RgbQuad{v, v, v, 0};
    }
  return ok;
}

// --- CQV_DIBBase ------------------------------------------------------------

CQV_DIBBase::CQV_DIBBase() = default;

CQV_DIBBase::CQV_DIBBase(const CQV_DIBBase& src) {
  const plat::Rect rc{0, 0, src.GetWidth(), src.GetAbsHeight()};
  LoadFromDIB(&src, &rc);
  if (!m_pHeader) m_rcBounds = rc;
}

CQV_DIBBase::~CQV_DIBBase() { Free(); }

void CQV_DIBBase::Attach(DIBHeader* header, std::uint8_t* bits, bool owns, bool hasAlpha) {
  Free();
  m_pHeader = header;
  m_pBits = bits;
  m_nFlags = (owns ? QVDIB_FLAG_OWNED : 0) | (hasAlpha ? QVDIB_FLAG_ALPHA : 0);
}

bool CQV_DIBBase::AttachData(const DIBData& data) {
  Attach(data.header, data.bits, data.flags & QVDIB_FLAG_OWNED, data.flags & QVDIB_FLAG_ALPHA);
  return true;
}

bool CQV_DIBBase::Wrap(DIBHeader* header, std::uint8_t* bits) {
  if (!header || !bits) return false;
  Attach(header, bits, false, false);
  return true;
}

void CQV_DIBBase::Free() {
  if (IsOwned()) {
    FreeDIBMemory(m_pBits);
    FreeDIBMemory(m_pHeader);
  }
  m_pHeader = nullptr;
  m_pBits = nullptr;
  m_nFlags = 0;
}

bool CQV_DIBBase::Load(IQV_DIBLoader& loader) {
  DIBData data;
  if (loader.Load(data)) return AttachData(data);
  if (data.flags & QVDIB_FLAG_OWNED) ClearDIBData(data);
  return false;
}

bool CQV_DIBBase::Create(int width, int height, int bitCount, int colorsUsed) {
  CQV_DIBLoaderFromParams loader(width, height, bitCount, colorsUsed);
  return Load(loader);
}

bool CQV_DIBBase::LoadFromDIB(const CQV_DIBBase* src, const plat::Rect* rcSrc) {
  if (!src || !rcSrc) return false;
  return LoadFromDIBScaled(src, rcSrc, 0, 0, 0, 1);
}

bool CQV_DIBBase::LoadFromDIBScaled(const CQV_DIBBase* src, const plat::Rect* rcSrc, int width,
                                    int height, int flags, int interpolation) {
  CQV_DIBLoaderFromDIB loader(src, rcSrc, width, height, flags, interpolation);
  if (!Load(loader)) return false;
  m_strPath = src->m_strPath;
  if (rcSrc) m_rcBounds = *rcSrc;
  return true;
}

bool CQV_DIBBase::LoadFromDIBNineSlice(const CQV_DIBBase* src, const plat::Rect* rcSrc,
                                       const int* borders, int width, int height, int flags,
                                       const int* edgeModes, int interpolation) {
  CQV_DIBLoaderFromDIB loader(src, rcSrc, width, height, flags, edgeModes, borders, interpolation);
  if (!Load(loader)) return false;
  m_strPath = src->m_strPath;
  if (rcSrc) m_rcBounds = *rcSrc;
  return true;
}

bool CQV_DIBBase::LoadFromMemory(const plat::BitmapInfoHeader* header, const void* bits) {
  if (!header || !bits) return false;
  // The caller's header may be followed by fewer than 256 entries: copy what
  // its colour table size says, bounded by the library's block.
  DIBHeader block{};
  block.bmiHeader = *header;
  DIBHeader probe{};
  probe.bmiHeader = *header;
  int entries = GetColorTableSize(&probe);
  if (header->biCompression == plat::BI_BITFIELDS) entries = std::max(entries, 3);
  if (entries > plat::kMaxColorTableEntries) return false;
  std::memcpy(block.bmiColors.data(), reinterpret_cast<const std::uint8_t*>(header) + 40,
              4 * static_cast<std::size_t>(entries));
  CQV_DIBBase temp;
  temp.Wrap(&block, static_cast<std::uint8_t*>(const_cast<void*>(bits)));
  const plat::Rect rc{0, 0, temp.GetWidth(), temp.GetAbsHeight()};
  return LoadFromDIB(&temp, &rc);
}

bool CQV_DIBBase::LoadFromBitmap(plat::HBITMAP bitmap) {
  CQV_DIBLoaderFromBitmap loader(bitmap);
  return Load(loader);
}

bool CQV_DIBBase::LoadBMP(const char* path) {
  CQV_DIBLoaderFromBMP loader(path ? path : "");
  return Load(loader);
}
bool CQV_DIBBase::LoadJPG(const char* path) {
  CQV_DIBLoaderFromJPG loader(path ? path : "");
  return Load(loader);
}
bool CQV_DIBBase::LoadPNG(const char* path) {
  CQV_DIBLoaderFromPNG loader(path ? path : "", 6);
  return Load(loader);
}

bool CQV_DIBBase::LoadFromFile(const char* path) {
  if (!path) return false;
  std::string ext = std::filesystem::path(path).extension().string();
  if (ext.size() > 255) ext.clear();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  bool ok = false;
  if (ext == ".jpg" || ext == ".jpeg")
    ok = LoadJPG(path);
  else if (ext == ".bmp")
    ok = LoadBMP(path);
  else if (ext == ".png")
    ok = LoadPNG(path);
  m_strPath = path;
  m_rcBounds = plat::Rect{0, 0, GetWidth(), GetAbsHeight()};
  return ok;
}

int CQV_DIBBase::GetWidth() const { return m_pHeader ? m_pHeader->bmiHeader.biWidth : -1; }
int CQV_DIBBase::GetHeight() const { return m_pHeader ? m_pHeader->bmiHeader.biHeight : -1; }
int CQV_DIBBase::GetAbsHeight() const { return GetDIBAbsHeight(m_pHeader); }
int CQV_DIBBase::GetBitCount() const { return m_pHeader ? m_pHeader->bmiHeader.biBitCount : 24; }

std::uint8_t* CQV_DIBBase::GetRow(int row) const {
  return m_pHeader ? GetRowPointer(m_pHeader, m_pBits, row, GetHeight()) : nullptr;
}

plat::Rect& CQV_DIBBase::ClampRect(plat::Rect& rc) const {
  rc.left = std::max(rc.left, 0);
  rc.top = std::max(rc.top, 0);
  rc.right = std::max(rc.right, 0);
  rc.bottom = std::max(rc.bottom, 0);
  // Top-down pictures are limited by their absolute height, like the others.
  const int w = std::max(GetWidth(), 0), h = m_pHeader ? GetAbsHeight() : 0;
  rc.left = std::min(rc.left, w);
  rc.right = std::min(rc.right, w);
  rc.top = std::min(rc.top, h);
  rc.bottom = std::min(rc.bottom, h);
  return rc;
}

plat::ColorRef CQV_DIBBase::GetPixelAt(plat::Point pt) const {
  const int bits = GetBitCount();
  if (!m_pHeader || !m_pBits || bits % 8 != 0 || pt.x < 0 || pt.x >= GetWidth() || pt.y < 0 ||
      pt.y >= GetAbsHeight())
    return QVDIB_MAGENTA;
  const std::uint8_t* row = GetRow(pt.y);
  if (bits == 8) {
    // The colour table entry of the index.
    const int index = row[pt.x];
    if (index >= std::min(GetColorTableSize(m_pHeader), plat::kMaxColorTableEntries)) return 0;
    const plat::RgbQuad& q = m_pHeader->bmiColors[static_cast<std::size_t>(index)];
    return plat::RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
  }
  if (bits == 16) {
    std::uint8_t out[3];
    const std::uint32_t r =
        m_pHeader->bmiHeader.biCompression == plat::BI_BITFIELDS ? m_pHeader->mask(0) : 0x7C00;
    const std::uint32_t g =
        m_pHeader->bmiHeader.biCompression == plat::BI_BITFIELDS ? m_pHeader->mask(1) : 0x03E0;
    const std::uint32_t b =
        m_pHeader->bmiHeader.biCompression == plat::BI_BITFIELDS ? m_pHeader->mask(2) : 0x001F;
    const std::uint32_t v = row[2 * pt.x] | (row[2 * pt.x + 1] << 8);
    out[0] = maskToByte(v, b, 7);
    out[1] = maskToByte(v, g, 7);
    out[2] = maskToByte(v, r, 7);
    return plat::RGB(out[2], out[1], out[0]);
  }
  const std::uint8_t* p = row + (bits / 8) * pt.x;
  return plat::RGB(p[2], p[1], p[0]);
}

void CQV_DIBBase::CopyTo(CQV_DIBBase& dst, int x, int y) const {
  if (!m_pHeader || !m_pBits || !dst.m_pHeader || !dst.m_pBits) return;
  const int srcBits = GetBitCount(), dstBits = dst.GetBitCount();
  // A source of another depth is first brought to the destination's format;
  // only 24- and 32-bit destinations take converted pixels.
  std::vector<std::uint8_t> converted;
  const std::uint8_t* srcMem = m_pBits;
  std::int64_t srcStride = GetDIBStride(m_pHeader);
  int bitCount = srcBits;
  const int width = GetWidth(), absHeight = GetAbsHeight();
  if (srcBits != dstBits) {
    if (dstBits != 24 && dstBits != 32) return;
    auto format = plat::describeDib(*m_pHeader);
    if (!format) return;
    srcStride = plat::dibStride(dstBits, width);
    converted.assign(static_cast<std::size_t>(srcStride * absHeight), 0);
    for (int r = 0; r < absHeight; ++r) {
      const int yDib = format->topDown ? r : absHeight - 1 - r;
      std::uint8_t* out = converted.data() + srcStride * (absHeight - 1 - r);  // bottom-up
      for (int c = 0; c < width; ++c) {
        const plat::Bgra p = format->pixel(m_pBits, c, yDib);
        std::uint8_t* o = out + (dstBits / 8) * c;
        o[0] = static_cast<std::uint8_t>(p);
        o[1] = static_cast<std::uint8_t>(p >> 8);
        o[2] = static_cast<std::uint8_t>(p >> 16);
        if (dstBits == 32) o[3] = srcBits == 32 ? static_cast<std::uint8_t>(p >> 24) : 0;
      }
    }
    srcMem = converted.data();
    bitCount = dstBits;
  }
  const int dstWidth = dst.GetWidth(), dstHeight = dst.GetAbsHeight();
  x = dstWidth > 0 ? x % dstWidth : 0;
  y = dstHeight > 0 ? y % dstHeight : 0;
  if (x < 0 || y < 0) return;  // negative positions are not defined: nothing is copied
  const int rows = std::min(absHeight, dstHeight - y);
  const int pixels = std::min(width, dstWidth - x);
  const int bpp = bitCount == 8                        ? 1
                  : (bitCount == 15 || bitCount == 16) ? 2
                  : bitCount == 24                     ? 3
                  : bitCount == 32                     ? 4
                                                       : 0;
  const bool srcBottomUp = converted.empty() ? GetHeight() > 0 : true;
  for (int i = 0; i < rows; ++i) {
    const std::uint8_t* s =
        srcBottomUp ? srcMem + srcStride * (absHeight - 1 - i) : srcMem + srcStride * i;
    std::uint8_t* d = dst.GetRow(y + i);
    if (!d || bpp == 0) continue;
    std::memcpy(d + x * bpp, s, static_cast<std::size_t>(pixels) * bitCount / 8);
  }
  if (dstBits == 32) dst.m_nFlags |= (m_nFlags & QVDIB_FLAG_ALPHA);
}

void CQV_DIBBase::CopyPartScaled(const CQV_DIBBase* src, const plat::Rect* rcSrc,
                                 const plat::Rect* rcDst, int flags, int interpolation) {
  if (!rcDst) return;
  CQV_DIBBase temp;
  if (temp.LoadFromDIBScaled(src, rcSrc, rcDst->width(), rcDst->height(), flags, interpolation))
    temp.CopyTo(*this, rcDst->left, rcDst->top);
}

bool CQV_DIBBase::PremultiplyAlpha() {
  if (HasAlpha()) return false;
  if (!PremultiplyAlpha32(m_pHeader, m_pBits)) return false;
  m_nFlags |= QVDIB_FLAG_ALPHA;
  return true;
}

int CQV_DIBBase::ConvertTo(int bitCount) {
  if (!IsOwned() || !m_pHeader || !m_pBits) return 0;
  const int width = GetWidth(), rows = GetHeight();
  CQV_DIBBase temp;
  if (bitCount == 8) {
    if (GetBitCount() != 24 && ConvertTo(24) == 0) return 0;
    if (GetBitCount() != 24) return 0;
    if (!temp.Create(width, GetHeight(), 8, 0)) return 0;
    if (!ConvertRows24ToGrey8(m_pBits, temp.m_pBits, width, rows, temp.m_pHeader->bmiColors.data()))
      return 0;
  } else if (bitCount == 24) {
    const int src = GetBitCount();
    if (src != 1 && src != 4 && src != 8 && src != 16 && src != 32) return 0;
    if (!temp.Create(width, GetHeight(), 24, 0)) return 0;
    const int tableSize = std::min(GetColorTableSize(m_pHeader), plat::kMaxColorTableEntries);
    const bool fields = m_pHeader->bmiHeader.biCompression == plat::BI_BITFIELDS;
    bool ok = false;
    switch (src) {
      case 1:
        ok = ConvertRows1To24(m_pBits, temp.m_pBits, width, rows);
        break;
      case 4:
        ok = ConvertRows4To24(m_pBits, temp.m_pBits, width, rows, m_pHeader->bmiColors.data(),
                              tableSize);
        break;
      case 8:
        ok = ConvertRows8To24(m_pBits, temp.m_pBits, width, rows, m_pHeader->bmiColors.data(),
                              tableSize);
        break;
      case 16:
        ok = ConvertRows16To24(
            m_pBits, temp.m_pBits, width, rows, fields ? m_pHeader->mask(0) : 0x7C00,
            fields ? m_pHeader->mask(1) : 0x03E0, fields ? m_pHeader->mask(2) : 0x001F);
        break;
      case 32:
        ok = ConvertRows32To24(
            m_pBits, temp.m_pBits, width, rows, fields ? m_pHeader->mask(0) : 0xFF0000,
            fields ? m_pHeader->mask(1) : 0xFF00, fields ? m_pHeader->mask(2) : 0xFF);
        break;
    }
    if (!ok) return 0;
  } else {
    return 0;
  }
  Free();
  const plat::Rect rc{0, 0, temp.GetWidth(), temp.GetAbsHeight()};
  if (!LoadFromDIB(&temp, &rc)) return 0;
  m_strPath.clear();
  m_rcBounds = rc;
  return 1;
}

bool CQV_DIBBase::FillImageHeader(plat::ImageView* view) const {
  if (!view || !m_pHeader || !m_pBits) return false;
  const int bits = GetBitCount(), width = GetWidth(), height = GetHeight();
  int channels = 0;
  if (bits == 32 && width > 1 && height > 1)
    channels = 4;
  else if (bits == 24 && width > 1 && height > 1)
    channels = 3;
  else if (bits == 8)
    channels = 1;
  if (channels == 0 || width <= 0 || height == 0) return false;
  const std::int64_t stride = GetDIBStride(m_pHeader);
  view->width = width;
  view->height = GetAbsHeight();
  view->channels = channels;
  // Seen upright: a bottom-up picture starts at its last memory row.
  view->data = height > 0 ? m_pBits + stride * (height - 1) : m_pBits;
  view->step = height > 0 ? -stride : stride;
  return true;
}

bool CQV_DIBBase::ResizeTo(CQV_DIBBase& dst, int interpolation) const {
  plat::ImageView a, b;
  if (!FillImageHeader(&a) || !dst.FillImageHeader(&b)) return false;
  const auto mode = interpolation == 0 || interpolation == 2 || interpolation == 3
                        ? static_cast<plat::Interpolation>(interpolation)
                        : plat::Interpolation::Linear;
  return plat::resizeImage(a, b, mode);
}

bool CQV_DIBBase::RotateFrom(const CQV_DIBBase& src, float cx, float cy, float angle) {
  m_nFlags |= (src.m_nFlags & QVDIB_FLAG_ALPHA);
  plat::ImageView a, b;
  if (!src.FillImageHeader(&a) || !FillImageHeader(&b)) return false;
  double xs = 0, ys = 0;
  plat::rotateShift(cx, cy, angle, &xs, &ys);
  return plat::rotateImage(a, b, angle, xs, ys, plat::Interpolation::Linear);
}
