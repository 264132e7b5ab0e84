#include "controls/Dib.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "controls/ProgramResources.h"
#include "core/FastMem.h"
#include "core/Memory.h"
#include "core/Requesters.h"
#include "platform/base/Log.h"
#include "platform/ui/gdi/PictureDecoders.h"

namespace {

constexpr uint16_t kBitmapFileType = 0x4D42;  // "BM"

void showMessage(const char* text) { MessageBoxText(text, kMbOk); }

uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool supportedBitCount(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// A new 1064-byte header block: the info header's defaults and a black table.
plat::BitmapInfo* allocInfo(int line) {
  void* memory = MyMalloc(kDibHeaderBlockSize, "Dib", line);
  if (!memory) return nullptr;
  return new (memory) plat::BitmapInfo();
}

uint8_t* allocBits(size_t size, int line) {
  return static_cast<uint8_t*>(MyMalloc(size ? size : 1, "Dib", line));
}

// Frees a header block (the record is trivially destructible).
void freeInfo(plat::BitmapInfo* info) { MyFree(info); }

int64_t strideOf(const plat::BitmapInfoHeader& h) {
  return plat::dibStride(h.biBitCount, h.biWidth);
}

// Bytes of pixels the header describes (rows of its depth, any direction).
int64_t imageBytesOf(const plat::BitmapInfoHeader& h) {
  const int64_t stride = strideOf(h);
  if (stride < 0) return -1;
  return stride * std::abs(static_cast<int64_t>(h.biHeight));
}

// Checks a header for what the class can hold; false for nonsense sizes.
bool plausibleHeader(const plat::BitmapInfoHeader& h) {
  if (!supportedBitCount(h.biBitCount)) return false;
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > plat::kMaxBitmapDimension ||
      h.biHeight > plat::kMaxBitmapDimension || h.biHeight < -plat::kMaxBitmapDimension)
    return false;
  if (h.biCompression != plat::BI_RGB && h.biCompression != plat::BI_BITFIELDS) return false;
  if (h.biCompression == plat::BI_BITFIELDS && h.biBitCount != 16 && h.biBitCount != 32)
    return false;
  return imageBytesOf(h) <= plat::kMaxBitmapBytes;
}

// Colour-table entries stored for the header, the three masks of a bit-field
// DIB included (they take the first three entries' place).
int tableEntries(const plat::BitmapInfoHeader& h, int colours) {
  return h.biCompression == plat::BI_BITFIELDS ? 3 : colours;
}

}  // namespace

int GetDIBColourCount(const void* header) {
  if (!header) return 0;
  const auto* p = static_cast<const uint8_t*>(header);
  int bits;
  if (le32(p) == 12) {
    bits = le16(p + 10);
  } else {
    const uint32_t used = le32(p + 32);
    if (used) return used > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(used);
    bits = le16(p + 14);
  }
  switch (bits) {
    case 1:
      return 2;
    case 4:
      return 16;
    case 8:
      return 256;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------

CDIB::CDIB() { Create(16, 16, 1); }

CDIB::CDIB(const CDIB* source) {
  if (!source || !source->m_pInfo) return;
  plat::BitmapInfo* info = allocInfo(__LINE__);
  uint8_t* bits = source->m_pBits ? allocBits(source->m_nBitsSize, __LINE__) : nullptr;
  if (!info || (source->m_pBits && !bits)) {
    if (info) freeInfo(info);
    MyFree(bits);
    return;
  }
  *info = *source->m_pInfo;
  if (bits) std::memcpy(bits, source->m_pBits, source->m_nBitsSize);
  Replace(info, bits, bits ? source->m_nBitsSize : 0);
}

CDIB::~CDIB() { FreeBlocks(); }

void CDIB::FreeBlocks() {
  if (m_pInfo) freeInfo(m_pInfo);
  MyFree(m_pBits);
  m_pInfo = nullptr;
  m_pBits = nullptr;
  m_nBitsSize = 0;
}

void CDIB::Replace(plat::BitmapInfo* info, uint8_t* bits, size_t bitsSize) {
  FreeBlocks();
  m_pInfo = info;
  m_pBits = bits;
  m_nBitsSize = bitsSize;
}

int CDIB::GetColourCount() const {
  if (!m_pInfo) return 0;
  return std::min(GetDIBColourCount(&m_pInfo->bmiHeader), plat::kMaxColorTableEntries);
}

int CDIB::GetWidth() { return m_pInfo ? m_pInfo->bmiHeader.biWidth : 0; }
int CDIB::GetHeight() { return m_pInfo ? m_pInfo->bmiHeader.biHeight : 0; }

bool CDIB::Create(unsigned width, unsigned height, unsigned bytesPerPixel) {
  FreeBlocks();
  if (width > static_cast<unsigned>(plat::kMaxBitmapDimension) ||
      height > static_cast<unsigned>(plat::kMaxBitmapDimension) || bytesPerPixel < 1 ||
      bytesPerPixel > 4)
    return false;
  const int64_t stride = (int64_t{width} * bytesPerPixel + 3) & ~int64_t{3};
  const size_t size = static_cast<size_t>(stride * height);
  plat::BitmapInfo* info = allocInfo(__LINE__);
  uint8_t* bits = info ? allocBits(size, __LINE__) : nullptr;
  if (!info || !bits) {
    if (info) freeInfo(info);
    return false;
  }
  plat::BitmapInfoHeader& h = info->bmiHeader;
  h = plat::BitmapInfoHeader{};
  h.biWidth = static_cast<int32_t>(width);
  h.biHeight = static_cast<int32_t>(height);
  h.biBitCount = static_cast<uint16_t>(8 * bytesPerPixel);
  for (int i = 0; i < plat::kMaxColorTableEntries; ++i) {
    const auto v = static_cast<uint8_t>(i);
    info->bmiColors[i] = plat::RgbQuad{v, v, v, 0};
  }
  std::memset(bits, 0, size ? size : 1);
  Replace(info, bits, size);
  return true;
}

bool CDIB::ReadPacked(const uint8_t* block, size_t size, bool resourceMessages) {
  plat::BitmapInfoHeader h;
  if (!block || size < 40 || le32(block) != 40 || !plat::readBitmapInfoHeader({block, size}, &h) ||
      !plausibleHeader(h))
    return false;
  const int colours = GetDIBColourCount(block);
  if (colours > plat::kMaxColorTableEntries) return false;
  const int entries = tableEntries(h, colours);
  const int64_t pixelOffset = 40 + int64_t{4} * entries;
  const int64_t pixelBytes = imageBytesOf(h);
  if (pixelOffset + pixelBytes > static_cast<int64_t>(size)) return false;
  plat::BitmapInfo* info = allocInfo(__LINE__);
  if (!info) {
    if (resourceMessages) showMessage("Nicht genügend Speicher für den Bitmap-Vorspann!");
    return false;
  }
  info->bmiHeader = h;
  std::memcpy(info->bmiColors.data(), block + 40, static_cast<size_t>(4 * entries));
  uint8_t* bits = allocBits(static_cast<size_t>(pixelBytes), __LINE__);
  if (!bits) {
    freeInfo(info);
    if (resourceMessages) showMessage("Nicht genügend Speicher für die DIB-Bits");
    return false;
  }
  std::memcpy(bits, block + pixelOffset, static_cast<size_t>(pixelBytes));
  Replace(info, bits, static_cast<size_t>(pixelBytes));
  return true;
}

bool CDIB::CreateFromPacked(const void* packed, size_t size) {
  FreeBlocks();
  return ReadPacked(static_cast<const uint8_t*>(packed), size, false);
}

bool CDIB::ReadFromFile(CFile* file) {
  if (!file || !file->isOpen()) return false;
  const int64_t start = file->seek(0, plat::SeekOrigin::Current);
  const int64_t length = file->size();
  if (start < 0 || length < start) return false;
  uint8_t fileHeader[14];
  if (file->read(fileHeader, sizeof fileHeader) != static_cast<int64_t>(sizeof fileHeader))
    return false;
  if (le16(fileHeader) != kBitmapFileType) {
    showMessage("Keine Bitmap-Datei");
    return false;
  }
  uint8_t raw[40] = {};
  const int64_t got = file->read(raw, sizeof raw);
  const bool core = got >= 12 && le32(raw) == 12;
  if (got != static_cast<int64_t>(sizeof raw) && !core) {
    showMessage("Fehler beim Lesen des BITMAPINFOHEADER");
    return false;
  }
  plat::BitmapInfoHeader h;
  if (core) {
    // The OS/2 core header, widened to the Windows header.
    if (file->seek(start + 14) != start + 14 || file->read(raw, 12) != 12) {
      showMessage("Fehler beim Lesen des BITMAPCOREHEADER");
      return false;
    }
    h.biWidth = le16(raw + 4);
    h.biHeight = le16(raw + 6);
    h.biPlanes = le16(raw + 8);
    h.biBitCount = le16(raw + 10);
  } else if (le32(raw) == 40) {
    plat::readBitmapInfoHeader({raw, sizeof raw}, &h);
  } else {
    showMessage("Datei hat kein Windows oder PM DIB-Format");
    return false;
  }
  if (!plausibleHeader(h)) {
    showMessage("Datei hat kein Windows oder PM DIB-Format");
    return false;
  }
  const int colours = core ? GetDIBColourCount(raw) : GetDIBColourCount(&h);
  // The header block holds 256 entries; a file that names more is refused.
  if (colours > plat::kMaxColorTableEntries) {
    showMessage("Fehler beim Lesen der Farbtabelle!");
    return false;
  }
  // The pixels: from the pixel offset to the end the file size field names,
  // all of it inside the file and at least the rows the header describes.
  const int64_t available = length - start;
  const int64_t offset = le32(fileHeader + 10);
  const uint32_t sizeField = le32(fileHeader + 2);
  const int64_t needed = imageBytesOf(h);
  int64_t pixelBytes = sizeField ? int64_t{sizeField} - offset : needed;
  const int entries = tableEntries(h, colours);
  const int64_t tableEnd = 14 + (core ? 12 : 40) + int64_t{entries} * (core ? 3 : 4);
  if (offset < tableEnd || offset > available || pixelBytes < needed ||
      pixelBytes > available - offset) {
    showMessage("Fehler beim Lesen der Bildbit's");
    return false;
  }
  plat::BitmapInfo* info = allocInfo(__LINE__);
  if (!info) {
    showMessage("Nicht genügend Speicher für den Bitmap-Vorspann!");
    return false;
  }
  info->bmiHeader = h;
  if (core) {
    for (int i = 0; i < entries; ++i) {
      uint8_t triple[3];
      if (file->read(triple, 3) != 3) {
        freeInfo(info);
        showMessage("Fehler beim Lesen der RGBTRIPLE!");
        return false;
      }
      info->bmiColors[i] = plat::RgbQuad{triple[0], triple[1], triple[2], 0};
    }
  } else if (entries) {
    const auto bytes = static_cast<size_t>(4 * entries);
    if (file->read(info->bmiColors.data(), bytes) != static_cast<int64_t>(bytes)) {
      freeInfo(info);
      showMessage("Fehler beim Lesen der Farbtabelle!");
      return false;
    }
  }
  uint8_t* bits = allocBits(static_cast<size_t>(pixelBytes), __LINE__);
  if (!bits) {
    freeInfo(info);
    showMessage("Nicht genügend Speicher für die DIB-Bits");
    return false;
  }
  if (file->seek(start + offset) != start + offset ||
      file->read(bits, static_cast<size_t>(pixelBytes)) != pixelBytes) {
    freeInfo(info);
    MyFree(bits);
    showMessage("Fehler beim Lesen der Bildbit's");
    return false;
  }
  Replace(info, bits, static_cast<size_t>(pixelBytes));
  return true;
}

bool CDIB::LoadFromResource(const char* name) {
  const auto file = LoadBitmapResourceFile(name);
  if (!file || file->size() < 14 || le16(file->data()) != kBitmapFileType) return false;
  // The bytes behind the file header are the packed DIB of the resource.
  if (le32(file->data() + 10) < 14 + 40) return false;
  const uint8_t* packed = file->data() + 14;
  const size_t size = file->size() - 14;
  if (size < 40) return false;
  plat::BitmapInfoHeader h;
  if (!plat::readBitmapInfoHeader({packed, size}, &h)) return false;
  const int entries = tableEntries(h, std::min(GetDIBColourCount(packed), 257));
  if (le32(file->data() + 10) != 14 + 40 + 4 * static_cast<uint32_t>(entries)) {
    plat::log(plat::LogLevel::Warning, "bitmap resource %s: pixels not behind its colour table",
              name);
    return false;
  }
  return ReadPacked(packed, size, true);
}

bool CDIB::LoadFromResourceId(unsigned id) { return LoadFromResource(std::to_string(id).c_str()); }

bool CDIB::LoadJpeg(const char* path) {
  if (!path) return false;
  const auto picture = plat::decodeJpegFile(path);
  if (!picture || picture->bitsPerPixel != 24) return false;
  const size_t bytes = picture->bits.size();
  uint8_t* bits = allocBits(bytes, __LINE__);
  if (!bits) return false;
  plat::BitmapInfo* info = allocInfo(__LINE__);
  if (!info) {
    MyFree(bits);
    return false;
  }
  std::memcpy(bits, picture->bits.data(), bytes);
  plat::BitmapInfoHeader& h = info->bmiHeader;
  h = plat::BitmapInfoHeader{};
  h.biWidth = picture->width;
  h.biHeight = picture->height;
  h.biBitCount = 24;
  Replace(info, bits, bytes);
  return true;
}

bool CDIB::AppendBelow(const BITMAPINFOHEADER* header, const void* bits) {
  if (!m_pInfo || !m_pBits || !header || !bits) return false;
  BITMAPINFOHEADER other;
  std::memcpy(&other, header, sizeof other);
  const BITMAPINFOHEADER& own = m_pInfo->bmiHeader;
  if (other.biWidth != own.biWidth) return false;
  // Whole-byte pixels of one depth, both bottom-up, both within their blocks.
  if (own.biBitCount < 8 || other.biBitCount != own.biBitCount || own.biHeight <= 0 ||
      other.biHeight <= 0 || own.biHeight + int64_t{other.biHeight} > plat::kMaxBitmapDimension)
    return false;
  const int64_t row = (int64_t{own.biWidth} * (own.biBitCount / 8) + 3) & ~int64_t{3};
  const int64_t ownBytes = row * own.biHeight, otherBytes = row * other.biHeight;
  if (ownBytes > static_cast<int64_t>(m_nBitsSize)) return false;
  plat::BitmapInfo* info = allocInfo(__LINE__);
  if (!info) {
    showMessage("Kein Speicher für DIB-Header!");
    return false;
  }
  *info = *m_pInfo;
  info->bmiHeader.biHeight = own.biHeight + other.biHeight;
  info->bmiHeader.biSizeImage = static_cast<uint32_t>(ownBytes + otherBytes);
  uint8_t* joined = allocBits(static_cast<size_t>(ownBytes + otherBytes), __LINE__);
  if (!joined) {
    freeInfo(info);
    showMessage("Kein Speicher für DIB-Bits!");
    return false;
  }
  std::memcpy(joined, bits, static_cast<size_t>(otherBytes));
  std::memcpy(joined + otherBytes, m_pBits, static_cast<size_t>(ownBytes));
  Replace(info, joined, static_cast<size_t>(ownBytes + otherBytes));
  return true;
}

void CDIB::Append(CDIB* other) {
  if (!other || !other->m_pInfo || !other->m_pBits) return;
  const BITMAPINFOHEADER& h = other->m_pInfo->bmiHeader;
  const int64_t row = (int64_t{h.biWidth} * (h.biBitCount / 8) + 3) & ~int64_t{3};
  // The other picture's rows must be in its block.
  if (h.biHeight <= 0 || row * h.biHeight > static_cast<int64_t>(other->m_nBitsSize)) return;
  AppendBelow(&h, other->m_pBits);
}

int CDIB::DrawWithRop(CDC* dc, int xDst, int yDst, int wDst, int hDst, int xSrc, int ySrc,
                      bool wholeSource, uint32_t rop) {
  if (!dc || !m_pInfo || !m_pBits) return 0;
  const int sw = wholeSource ? GetWidth() : wDst;
  const int sh = wholeSource ? std::abs(GetHeight()) : hDst;
  return dc->stretchDIBits(xDst, yDst, wDst, hDst, xSrc, ySrc, sw, sh, m_pBits, *m_pInfo,
                           plat::DIB_RGB_COLORS, rop, m_nBitsSize);
}

int CDIB::DrawStretched(CDC* dc, int xDst, int yDst, int wDst, int hDst, int xSrc, int ySrc,
                        int wSrc, int hSrc) {
  if (!dc || !m_pInfo || !m_pBits) return 0;
  return dc->stretchDIBits(xDst, yDst, wDst, hDst, xSrc, ySrc, wSrc, hSrc, m_pBits, *m_pInfo,
                           plat::DIB_RGB_COLORS, plat::SRCCOPY, m_nBitsSize);
}

int CDIB::DrawPart(CDC* dc, int xDst, int yDst, int wDst, int hDst, int xSrc, int ySrc,
                   bool wholeSource) {
  return DrawWithRop(dc, xDst, yDst, wDst, hDst, xSrc, ySrc, wholeSource, plat::SRCCOPY);
}

int CDIB::DrawPartErase(CDC* dc, int xDst, int yDst, int wDst, int hDst, int xSrc, int ySrc,
                        bool wholeSource) {
  return DrawWithRop(dc, xDst, yDst, wDst, hDst, xSrc, ySrc, wholeSource, plat::SRCERASE);
}

int CDIB::Draw(CDC* dc, int x, int y) {
  const int w = GetWidth(), h = std::abs(GetHeight());
  return DrawWithRop(dc, x, y, w, h, 0, 0, false, plat::SRCCOPY);
}

void CDIB::DrawOnScreen(int, int) {
  // The window layer has no device context for the whole screen: each
  // window shows only its own surface, so there is nothing to draw into.
  plat::log(plat::LogLevel::Debug, "CDIB::DrawOnScreen: no screen device context");
}

void CDIB::DrawGrey(CDC* dc, int x, int y) {
  if (!dc || !m_pInfo || !m_pBits) return;
  const BITMAPINFOHEADER& h = m_pInfo->bmiHeader;
  if ((h.biBitCount != 24 && h.biBitCount != 8) || h.biCompression != plat::BI_RGB) {
    Draw(dc, x, y);
    return;
  }
  const int height = std::abs(h.biHeight);
  const int64_t stride = strideOf(h);
  if (stride * height > static_cast<int64_t>(m_nBitsSize)) return;
  const bool topDown = h.biHeight < 0;
  for (int r = 0; r < height; ++r) {
    // Memory row r is drawn at y + height - 1 - r for a bottom-up picture.
    const uint8_t* row = m_pBits + r * stride;
    const int dy = topDown ? y + r : y + height - 1 - r;
    for (int c = 0; c < h.biWidth; ++c) {
      const int grey =
          h.biBitCount == 24 ? (row[3 * c] + row[3 * c + 1] + row[3 * c + 2]) / 3 : row[c];
      dc->setPixel(x + c, dy, plat::RGB(grey, grey, grey));
    }
  }
}

void CDIB::DrawKeyed(CDC* dc, int x, int y, int alpha) {
  if (!dc || alpha < 1 || !m_pInfo || !m_pBits) return;
  if (m_pInfo->bmiHeader.biBitCount == 24)
    DrawDIBKeyed(dc, x, y, &m_pInfo->bmiHeader, m_pBits, nullptr, kDibKeyColour, alpha,
                 m_nBitsSize);
  else
    Draw(dc, x, y);
}

void CDIB::ApplyColourOperation(unsigned op, COLORREF from, COLORREF to, const COLORREF* greyTable,
                                const RECT* rect, CDIB* source) {
  if (!m_pInfo || !m_pBits) return;
  const BITMAPINFOHEADER& h = m_pInfo->bmiHeader;
  if (h.biBitCount <= 8) {
    if (op != 3) return;
    const int entries = std::min(1 << h.biBitCount, plat::kMaxColorTableEntries);
    for (int i = 0; i < entries; ++i) {
      plat::RgbQuad& q = m_pInfo->bmiColors[i];
      if (plat::RGB(q.rgbRed, q.rgbGreen, q.rgbBlue) == (from & 0xFFFFFF))
        q = plat::RgbQuad{static_cast<uint8_t>(plat::GetBValue(to)),
                          static_cast<uint8_t>(plat::GetGValue(to)),
                          static_cast<uint8_t>(plat::GetRValue(to)), 0};
    }
    return;
  }
  if (h.biBitCount != 24 || h.biCompression != plat::BI_RGB) return;
  const int width = h.biWidth, height = std::abs(h.biHeight);
  const int64_t stride = ((int64_t{width} * 24 + 31) / 32) * 4;
  if (stride * height > static_cast<int64_t>(m_nBitsSize)) return;
  const auto pixel = [&](int64_t memRow, int col) { return m_pBits + memRow * stride + 3 * col; };
  switch (op) {
    case 1:
    case 2:
    case 3:
      for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
          uint8_t* p = pixel(r, c);
          if (op == 1) {
            p[0] = p[1] = p[2] = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
          } else if (op == 2) {
            p[0] >>= 1;
            p[1] >>= 1;
            p[2] >>= 1;
          } else if (plat::RGB(p[2], p[1], p[0]) == (from & 0xFFFFFF)) {
            p[0] = static_cast<uint8_t>(plat::GetBValue(to));
            p[1] = static_cast<uint8_t>(plat::GetGValue(to));
            p[2] = static_cast<uint8_t>(plat::GetRValue(to));
          }
        }
      return;
    case 4: {
      if (!greyTable) return;
      int left = 0, top = 0, right = width, bottom = height;
      if (rect) {
        left = std::max(0, rect->left);
        top = std::max(0, rect->top);
        right = std::min(width, rect->right);
        bottom = std::min(height, rect->bottom);
      }
      const uint8_t* src = nullptr;
      if (source && source != this && source->m_pInfo && source->m_pBits) {
        const BITMAPINFOHEADER& sh = source->m_pInfo->bmiHeader;
        if (sh.biBitCount == 24 && sh.biCompression == plat::BI_RGB && sh.biWidth == width &&
            sh.biHeight == h.biHeight &&
            stride * height <= static_cast<int64_t>(source->m_nBitsSize))
          src = source->m_pBits;
      }
      const bool topDown = h.biHeight < 0;
      for (int r = top; r < bottom; ++r) {
        const int64_t memRow = topDown ? r : height - 1 - r;
        for (int c = left; c < right; ++c) {
          uint8_t* p = pixel(memRow, c);
          const uint8_t* test = src ? src + memRow * stride + 3 * c : p;
          if (test[0] == test[1] && test[1] == test[2]) {
            const COLORREF g = greyTable[test[0]];
            p[0] = static_cast<uint8_t>(plat::GetBValue(g));
            p[1] = static_cast<uint8_t>(plat::GetGValue(g));
            p[2] = static_cast<uint8_t>(plat::GetRValue(g));
          } else if (src) {
            std::memcpy(p, test, 3);
          }
        }
      }
      return;
    }
    default:
      return;
  }
}

// ---------------------------------------------------------------------------

void DrawDIBKeyed(plat::HDC dc, int x, int y, const BITMAPINFOHEADER* header, const void* bits,
                  const RECT* rect, COLORREF key, int alpha, size_t bitsSize) {
  if (!dc || !header || !bits || alpha <= 0) return;
  BITMAPINFOHEADER h;
  std::memcpy(&h, header, sizeof h);
  if (h.biBitCount != 24 || h.biCompression != plat::BI_RGB || h.biWidth <= 0 || h.biHeight == 0)
    return;
  const int width = h.biWidth, height = std::abs(h.biHeight);
  const int64_t stride = Row24(width);
  if (bitsSize != plat::kUnknownSize && stride * height > static_cast<int64_t>(bitsSize)) return;
  int left = 0, top = 0, right = width, bottom = height;
  if (rect) {
    left = std::max(0, rect->left);
    top = std::max(0, rect->top);
    right = std::min(width, rect->right);
    bottom = std::min(height, rect->bottom);
  }
  const uint8_t kb = static_cast<uint8_t>(plat::GetBValue(key)),
                kg = static_cast<uint8_t>(plat::GetGValue(key)),
                kr = static_cast<uint8_t>(plat::GetRValue(key));
  const auto isKey = [&](const uint8_t* p) { return p[0] == kb && p[1] == kg && p[2] == kr; };
  const auto* pixels = static_cast<const uint8_t*>(bits);
  const bool topDown = h.biHeight < 0;
  plat::BitmapInfo line;
  line.bmiHeader.biHeight = 1;
  line.bmiHeader.biBitCount = 24;
  std::vector<uint8_t> run;
  for (int r = top; r < bottom; ++r) {
    const uint8_t* row = pixels + (topDown ? r : height - 1 - r) * stride;
    const int dy = y + r - top;
    if (alpha >= 255) {
      for (int c = left; c < right;) {
        if (isKey(row + 3 * c)) {
          ++c;
          continue;
        }
        int end = c + 1;
        while (end < right && !isKey(row + 3 * end)) ++end;
        // One line of the run, copied so that its padded row stays in bounds.
        const int n = end - c;
        run.assign(static_cast<size_t>(Row24(n)), 0);
        std::memcpy(run.data(), row + 3 * c, static_cast<size_t>(3 * n));
        line.bmiHeader.biWidth = n;
        dc->setDIBitsToDevice(x + c - left, dy, n, 1, 0, 0, 0, 1, run.data(), line,
                              plat::DIB_RGB_COLORS, run.size());
        c = end;
      }
      continue;
    }
    for (int c = left; c < right; ++c) {
      const uint8_t* p = row + 3 * c;
      if (isKey(p)) continue;
      const int dx = x + c - left;
      const COLORREF d = dc->getPixel(dx, dy);
      if (d == plat::CLR_INVALID) continue;
      const auto mix = [alpha](int s, int t) { return (alpha * s + (255 - alpha) * t) / 256; };
      dc->setPixel(dx, dy,
                   plat::RGB(mix(p[2], plat::GetRValue(d)), mix(p[1], plat::GetGValue(d)),
                             mix(p[0], plat::GetBValue(d))));
    }
  }
}

// ---------------------------------------------------------------------------

bool CDIBPal::CreateFromDIB(CDIB* dib) {
  const int count = dib ? dib->GetColourCount() : 0;
  if (count == 0) {
    showMessage("Keine Farbtabelle vorhanden");
    return false;
  }
  const size_t bytes = 4 + 4 * static_cast<size_t>(count);
  auto* block = static_cast<uint8_t*>(MyMalloc(bytes, "Dibpal", __LINE__));
  if (!block) {
    showMessage("Ungenügend Speicher für die logische Palette");
    return false;
  }
  // The logical palette: version, entry count, then red, green, blue, flags.
  block[0] = 0x00;
  block[1] = 0x03;
  block[2] = static_cast<uint8_t>(count & 0xFF);
  block[3] = static_cast<uint8_t>(count >> 8);
  auto* entries = reinterpret_cast<plat::PaletteEntry*>(block + 4);
  const plat::BitmapInfo* info = dib->GetHeader();
  for (int i = 0; i < count; ++i) {
    const plat::RgbQuad& q = info->bmiColors[i];
    entries[i] = plat::PaletteEntry{q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
  }
  deleteObject();
  const bool ok = createPalette(le16(block), entries, le16(block + 2));
  MyFree(block);
  return ok;
}

// ---------------------------------------------------------------------------

namespace {

template <typename Pixel>
int convertRows(void* dst, const void* src, int dstPitch, int srcStride, int width, int height,
                Pixel pixel) {
  if (!dst || !src || width <= 0 || height <= 0) return 0;
  auto* out = static_cast<uint8_t*>(dst);
  const auto* in = static_cast<const uint8_t*>(src);
  for (int r = 0; r < height; ++r) {
    const uint8_t* s = in + static_cast<int64_t>(height - 1 - r) * srcStride;
    pixel(out + static_cast<int64_t>(r) * dstPitch, s);
  }
  return 0;
}

}  // namespace

int ConvertRows24To555(void* dst, const void* src, int dstPitch, int srcStride, int width,
                       int height) {
  return convertRows(dst, src, dstPitch, srcStride, width, height,
                     [width](uint8_t* d, const uint8_t* s) {
                       for (int x = 0; x < width; ++x) {
                         const unsigned b = s[3 * x], g = s[3 * x + 1], r = s[3 * x + 2];
                         const unsigned v = (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
                         d[2 * x] = static_cast<uint8_t>(v);
                         d[2 * x + 1] = static_cast<uint8_t>(v >> 8);
                       }
                     });
}

int ConvertRows24To565(void* dst, const void* src, int dstPitch, int srcStride, int width,
                       int height) {
  return convertRows(dst, src, dstPitch, srcStride, width, height,
                     [width](uint8_t* d, const uint8_t* s) {
                       for (int x = 0; x < width; ++x) {
                         const unsigned b = s[3 * x], g = s[3 * x + 1], r = s[3 * x + 2];
                         const unsigned v = (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
                         d[2 * x] = static_cast<uint8_t>(v);
                         d[2 * x + 1] = static_cast<uint8_t>(v >> 8);
                       }
                     });
}

int CopyRows24Flipped(void* dst, const void* src, int dstPitch, int srcStride, int width,
                      int height) {
  return convertRows(
      dst, src, dstPitch, srcStride, width, height,
      [width](uint8_t* d, const uint8_t* s) { FastMemMove(d, s, static_cast<size_t>(3) * width); });
}
