#include "controls/ImageImport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/base/File.h"
#include "platform/ui/gdi/PictureDecoders.h"

namespace {

// The largest source block the BMP importer builds for a conversion.
constexpr int64_t kMaxSourceBytes = 104857600;

uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

BITMAPINFOHEADER loadHeader(const void* p) {
  BITMAPINFOHEADER h;
  std::memcpy(&h, p, sizeof h);
  return h;
}
void storeHeader(void* p, const BITMAPINFOHEADER& h) { std::memcpy(p, &h, sizeof h); }

BITMAPINFOHEADER standardHeader24(int width, int height) {
  BITMAPINFOHEADER h;
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biCompression = plat::BI_RGB;
  h.biSizeImage = static_cast<uint32_t>(Row24(width) * height);
  return h;
}

bool endsWithNoCase(const char* path, const char* suffix) {
  const size_t n = std::strlen(path), m = std::strlen(suffix);
  if (n < m) return false;
  for (size_t i = 0; i < m; ++i) {
    char c = path[n - m + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// What the headers of a BMP file say, checked against the file: the
// Windows info header (any of its versions) or the OS/2 core header, the
// colour table and the pixel rows. The file header's pixel offset places the
// rows; the colour table holds the entries the header names (or as many as
// fit before the rows), at most as many as the depth can index.
struct BmpLayout {
  BITMAPINFOHEADER info;  // the first 40 bytes of a Windows header, or the core header widened
  bool core = false;      // OS/2 core header: 3-byte colour entries
  int width = 0;
  int height = 0;  // absolute
  bool topDown = false;
  int bits = 0;
  int colourCount = 0;
  int64_t colourOffset = 0;
  int64_t pixelOffset = 0;
  int64_t stride = 0;
  int64_t rowBytes = 0;  // stride * height
};

enum class BmpParse { Ok, Unreadable, Unsupported };

// Reads the 14-byte file header and the info header that follows it.
BmpParse readBmpHeaders(plat::File& file, BmpLayout* out) {
  uint8_t head[14 + 40];
  if (file.readAt(head, sizeof head, 0) != static_cast<int64_t>(sizeof head))
    return BmpParse::Unreadable;
  const int64_t fileSize = file.size();
  BmpLayout l;
  const uint32_t headerSize = le32(head + 14);
  uint32_t compression = plat::BI_RGB;
  uint32_t masks[3] = {0, 0, 0};
  int64_t colourOffset = 14 + int64_t{headerSize};
  if (headerSize == 12) {
    l.core = true;
    l.info.biWidth = le16(head + 18);
    l.info.biHeight = le16(head + 20);
    l.info.biPlanes = le16(head + 22);
    l.info.biBitCount = le16(head + 24);
  } else if (headerSize >= 40 && headerSize <= 4096) {
    if (!plat::readBitmapInfoHeader({head + 14, 40}, &l.info)) return BmpParse::Unreadable;
    compression = l.info.biCompression;
    if (compression == plat::BI_BITFIELDS) {
      // The masks close a version 2 or later header, or follow a 40-byte one.
      uint8_t m[12];
      const int64_t at = headerSize >= 52 ? 14 + 40 : colourOffset;
      if (file.readAt(m, sizeof m, at) != static_cast<int64_t>(sizeof m))
        return BmpParse::Unreadable;
      for (int i = 0; i < 3; ++i) masks[i] = le32(m + 4 * i);
      if (headerSize == 40) colourOffset += 12;
    }
  } else {
    return BmpParse::Unsupported;
  }
  l.bits = l.info.biBitCount;
  // Bit fields that describe the plain layout are the plain layout.
  if (compression == plat::BI_BITFIELDS) {
    const bool plain16 =
        l.bits == 16 && masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F;
    const bool plain32 =
        l.bits == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF;
    if (!plain16 && !plain32) return BmpParse::Unsupported;
    compression = plat::BI_RGB;
  }
  if (compression != plat::BI_RGB) return BmpParse::Unsupported;
  if (l.bits != 1 && l.bits != 4 && l.bits != 8 && l.bits != 16 && l.bits != 24 && l.bits != 32)
    return BmpParse::Unsupported;
  if (l.info.biWidth <= 0 || l.info.biHeight == 0 || l.info.biWidth > plat::kMaxBitmapDimension ||
      l.info.biHeight < -plat::kMaxBitmapDimension || l.info.biHeight > plat::kMaxBitmapDimension)
    return BmpParse::Unsupported;
  l.width = l.info.biWidth;
  l.topDown = l.info.biHeight < 0;
  l.height = l.topDown ? -l.info.biHeight : l.info.biHeight;
  l.stride = plat::dibStride(l.bits, l.width);
  l.rowBytes = l.stride * l.height;
  const uint32_t offBits = le32(head + 10);
  const int entrySize = l.core ? 3 : 4;
  if (l.bits <= 8) {
    const int depthColours = 1 << l.bits;
    const uint32_t named = l.core ? 0 : l.info.biClrUsed;
    if (named > 256) return BmpParse::Unsupported;
    int count = named ? static_cast<int>(named) : depthColours;
    // A table shorter than the depth's ends where the rows begin.
    if (offBits != 0 && offBits > colourOffset)
      count = static_cast<int>(std::min<int64_t>(count, (offBits - colourOffset) / entrySize));
    else if (offBits != 0)
      count = 0;
    count = std::min(count, depthColours);
    if (count <= 0) return BmpParse::Unreadable;
    l.colourCount = count;
  }
  l.colourOffset = colourOffset;
  l.pixelOffset = offBits ? offBits : colourOffset + int64_t{l.colourCount} * entrySize;
  if (l.pixelOffset < colourOffset) return BmpParse::Unreadable;
  if (fileSize < 0 || l.pixelOffset > fileSize || l.rowBytes > fileSize - l.pixelOffset)
    return BmpParse::Unreadable;
  *out = l;
  return BmpParse::Ok;
}

// Reads the rows into `dst` bottom-up (turning a top-down file over).
bool readBmpRows(plat::File& file, const BmpLayout& l, uint8_t* dst) {
  if (!l.topDown) return file.readAt(dst, l.rowBytes, l.pixelOffset) == l.rowBytes;
  for (int y = 0; y < l.height; ++y) {
    uint8_t* row = dst + (l.height - 1 - y) * l.stride;
    if (file.readAt(row, l.stride, l.pixelOffset + y * l.stride) != l.stride) return false;
  }
  return true;
}

bool openForReading(plat::File& file, const std::string& path) {
  return file.open(path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting);
}

}  // namespace

ImagePixelFormat GetImagePixelFormat(const BITMAPINFOHEADER* header) {
  if (!header || header->biCompression != 0) return kPixelOther;
  switch (header->biBitCount) {
    case 1:
      return kPixel1;
    case 4:
      return kPixel4;
    case 8:
      return kPixel8;
    case 16:
      return kPixel16;
    case 24:
      return kPixel24;
    case 32:
      return kPixel32;
    default:
      return kPixelOther;
  }
}

// ---------------------------------------------------------------------------
// Importer base

IImageImportInterface::~IImageImportInterface() {
  m_pHeaderBuffer = nullptr;
  m_pPixelBuffer = nullptr;
  m_bSingleBlock = false;
}

int CImageImportBase::Probe() {
  ImageImportInfo scratch;
  return GetInfo(&scratch, nullptr);
}

// Cleared, so that the row padding the converters leave alone is zero.
void* CImageImportBase::AllocBuffer(size_t size, unsigned) {
  return std::calloc(size ? size : 1, 1);
}

void CImageImportBase::FreeBuffer(void* buffer, size_t, unsigned) {
  if (buffer) std::free(buffer);
}

void CImageImportBase::ReleaseBuffers() {
  FreeBuffer(m_pHeaderBuffer, 0, 0);
  if (!m_bSingleBlock) FreeBuffer(m_pPixelBuffer, 0, 0);
  m_pHeaderBuffer = nullptr;
  m_pPixelBuffer = nullptr;
  m_bSingleBlock = false;
}

void CImageImportBase::GetDefaultRequest(ImageReadRequest* request) {
  if (request) *request = ImageReadRequest{};
}

int CImageImportBase::ReadIntoPacked(void* dib, int capacity, const ImageReadRequest* request) {
  ImageReadRequest def;
  if (!request) {
    GetDefaultRequest(&def);
    request = &def;
  }
  ImageImportInfo info;
  if (const int r = GetInfo(&info, request)) return r;
  if (request->reserved0 != 0) return kImageBadArgument;
  if (!dib) return kImageOk;
  const BITMAPINFOHEADER h = loadHeader(dib);
  const int64_t need = Row24(info.width) * info.height + 40;
  if (h.biWidth >= info.width && h.biHeight >= info.height && capacity >= need)
    return Read(static_cast<BITMAPINFOHEADER*>(dib), static_cast<uint8_t*>(dib) + 40, capacity - 40,
                request);
  return kImageOk;
}

int CImageImportBase::ReadSeparate(BITMAPINFOHEADER** header, void** pixels, int* size,
                                   const ImageReadRequest* request) {
  ImageReadRequest def;
  if (!request) {
    GetDefaultRequest(&def);
    request = &def;
  }
  ImageImportInfo info;
  if (const int r = GetInfo(&info, request)) return r;
  if (!pixels || !size || request->reserved0 || request->width || request->height)
    return kImageBadArgument;
  const int64_t bytes = Row24(info.width) * info.height;
  ReleaseBuffers();
  m_pHeaderBuffer = AllocBuffer(40, 0);
  m_pPixelBuffer = AllocBuffer(static_cast<size_t>(bytes), 0);
  m_bSingleBlock = false;
  if (!m_pHeaderBuffer || !m_pPixelBuffer) {
    ReleaseBuffers();
    return kImageCannotRead;
  }
  BITMAPINFOHEADER h;
  h.biWidth = info.width;
  h.biHeight = info.height;
  h.biBitCount = 24;
  storeHeader(m_pHeaderBuffer, h);
  const int r = Read(static_cast<BITMAPINFOHEADER*>(m_pHeaderBuffer), m_pPixelBuffer,
                     static_cast<int>(bytes), request);
  if (r != kImageOk) {
    ReleaseBuffers();
    return r;
  }
  // Handed over: the caller owns (and frees) what it receives.
  if (header)
    *header = static_cast<BITMAPINFOHEADER*>(m_pHeaderBuffer);
  else
    FreeBuffer(m_pHeaderBuffer, 40, 0);
  *pixels = m_pPixelBuffer;
  *size = static_cast<int>(bytes);
  m_pHeaderBuffer = m_pPixelBuffer = nullptr;
  return kImageOk;
}

int CImageImportBase::ReadPacked(void** dib, int* size, const ImageReadRequest* request) {
  ImageReadRequest def;
  if (!request) {
    GetDefaultRequest(&def);
    request = &def;
  }
  ImageImportInfo info;
  if (const int r = GetInfo(&info, request)) return r;
  if (!dib || !size || request->reserved0 || request->width || request->height)
    return kImageBadArgument;
  const int64_t bytes = Row24(info.width) * info.height;
  ReleaseBuffers();
  *size = static_cast<int>(bytes + 40);
  auto* block = static_cast<uint8_t*>(AllocBuffer(static_cast<size_t>(bytes + 40), 0));
  if (!block) {
    *size = 0;
    return kImageCannotRead;
  }
  m_pHeaderBuffer = m_pPixelBuffer = block;
  m_bSingleBlock = true;
  storeHeader(block, standardHeader24(info.width, info.height));
  const int r = Read(reinterpret_cast<BITMAPINFOHEADER*>(block), block + 40,
                     static_cast<int>(bytes), request);
  m_pHeaderBuffer = m_pPixelBuffer = nullptr;
  m_bSingleBlock = false;
  if (r != kImageOk) {
    FreeBuffer(block, static_cast<size_t>(bytes + 40), 0);
    *size = 0;
    return r;
  }
  *dib = block;
  return kImageOk;
}

// ---------------------------------------------------------------------------
// BMP

int CBmpImport::SetFile(const char* path) {
  m_strFile = path ? path : "";
  return path && endsWithNoCase(path, "bmp") ? kImageOk : kImageBadFormat;
}

int CBmpImport::GetInfo(ImageImportInfo* out, const ImageReadRequest*) {
  if (m_strFile.empty()) return kImageNoFile;
  if (!out) return kImageBadArgument;
  plat::File file;
  BmpLayout l;
  if (!openForReading(file, m_strFile) || readBmpHeaders(file, &l) != BmpParse::Ok)
    return kImageBadFormat;
  const int64_t size =
      l.info.biSizeImage && !l.core ? int64_t{l.info.biSizeImage} : Row24(l.width) * l.height;
  m_Info = ImageImportInfo{
      0, 0, l.width, l.height, static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX)), 0};
  *out = m_Info;
  return kImageOk;
}

int CBmpImport::Read(BITMAPINFOHEADER* out, void* pixels, int capacity, const ImageReadRequest*) {
  if (!out || !pixels) return kImageBadArgument;
  if (m_strFile.empty()) return kImageNoFile;
  plat::File file;
  if (!openForReading(file, m_strFile)) return kImageCannotRead;
  BmpLayout l;
  switch (readBmpHeaders(file, &l)) {
    case BmpParse::Ok:
      break;
    case BmpParse::Unreadable:
      return kImageCannotRead;
    case BmpParse::Unsupported:
      return kImageBadFormat;
  }
  if (l.bits == 24) {
    if (capacity < l.rowBytes) return kImageBadArgument;
    if (!readBmpRows(file, l, static_cast<uint8_t*>(pixels))) return kImageCannotRead;
    // The file's header, as the packed 24-bit DIB it now describes.
    BITMAPINFOHEADER h = l.info;
    h.biSize = 40;
    h.biHeight = l.height;
    h.biCompression = plat::BI_RGB;
    h.biSizeImage = static_cast<uint32_t>(l.rowBytes);
    h.biClrUsed = h.biClrImportant = 0;
    storeHeader(out, h);
    m_Info.width = l.width;
    m_Info.height = l.height;
    return kImageOk;
  }
  // Other depths: a packed source DIB (header, colour table, rows) for the
  // converters, then conversion into the caller's header and pixels.
  const BITMAPINFOHEADER target = loadHeader(out);
  if (target.biWidth <= 0 || target.biHeight <= 0) return kImageCannotRead;
  const int64_t targetBytes = Row24(target.biWidth) * target.biHeight;
  if (capacity < targetBytes) return kImageBadArgument;
  const int64_t tableBytes = int64_t{4} * l.colourCount;
  const int64_t sourceSize = 40 + tableBytes + l.rowBytes;
  if (sourceSize <= 0 || sourceSize >= kMaxSourceBytes) return kImageCannotRead;
  std::unique_ptr<uint8_t[]> source(new (std::nothrow) uint8_t[sourceSize]);
  if (!source) return kImageCannotRead;
  BITMAPINFOHEADER sh;
  sh.biWidth = l.width;
  sh.biHeight = l.height;
  sh.biBitCount = static_cast<uint16_t>(l.bits);
  sh.biSizeImage = static_cast<uint32_t>(l.rowBytes);
  sh.biClrUsed = static_cast<uint32_t>(l.colourCount);
  storeHeader(source.get(), sh);
  uint8_t* table = source.get() + 40;
  if (l.colourCount) {
    const int entrySize = l.core ? 3 : 4;
    std::vector<uint8_t> raw(static_cast<size_t>(entrySize) * l.colourCount);
    if (file.readAt(raw.data(), raw.size(), l.colourOffset) != static_cast<int64_t>(raw.size()))
      return kImageCannotRead;
    for (int i = 0; i < l.colourCount; ++i) {
      std::memcpy(table + 4 * i, raw.data() + entrySize * i, 3);
      table[4 * i + 3] = 0;
    }
  }
  if (!readBmpRows(file, l, table + tableBytes)) return kImageCannotRead;
  m_Info.width = l.width;
  m_Info.height = l.height;
  BITMAPINFOHEADER th = target;
  th.biSize = 40;
  th.biPlanes = 1;
  th.biSizeImage = static_cast<uint32_t>(targetBytes);
  if (static_cast<uint8_t*>(pixels) == reinterpret_cast<uint8_t*>(out) + 40) {
    storeHeader(out, th);
    return ConvertImageTo24(source.get(), static_cast<int>(sourceSize), out,
                            static_cast<int>(targetBytes + 40));
  }
  std::unique_ptr<uint8_t[]> temp(new (std::nothrow) uint8_t[targetBytes + 40]);
  if (!temp) return kImageCannotRead;
  storeHeader(temp.get(), th);
  std::memset(temp.get() + 40, 0, static_cast<size_t>(targetBytes));
  const int r = ConvertImageTo24(source.get(), static_cast<int>(sourceSize), temp.get(),
                                 static_cast<int>(targetBytes + 40));
  if (r == kImageOk) {
    std::memcpy(pixels, temp.get() + 40, static_cast<size_t>(targetBytes));
    std::memcpy(out, temp.get(), 40);
  }
  return r;
}

// ---------------------------------------------------------------------------
// JPEG

int CJpgImport::SetFile(const char* path) {
  m_strFile = path ? path : "";
  return path && endsWithNoCase(path, "jpg") ? kImageOk : kImageBadFormat;
}

int CJpgImport::GetInfo(ImageImportInfo* out, const ImageReadRequest*) {
  if (m_strFile.empty()) return kImageNoFile;
  if (!out) return kImageBadArgument;
  const auto picture = plat::decodeJpegFile(m_strFile);
  if (!picture) return kImageJpegParams;
  m_Info = ImageImportInfo{0,
                           0,
                           picture->width,
                           picture->height,
                           static_cast<int32_t>(Row24(picture->width) * picture->height),
                           23};
  *out = m_Info;
  return kImageOk;
}

int CJpgImport::Read(BITMAPINFOHEADER* out, void* pixels, int capacity, const ImageReadRequest*) {
  if (!out || !pixels) return kImageBadArgument;
  if (m_strFile.empty()) return kImageNoFile;
  const auto picture = plat::decodeJpegFile(m_strFile);
  if (!picture) return kImageBadFormat;
  // The decoder gives 24-bit rows, bottom-up, padded to 4 bytes.
  const int64_t need = picture->stride * picture->height;
  if (picture->bitsPerPixel != 24 || picture->stride != Row24(picture->width) ||
      static_cast<int64_t>(picture->bits.size()) < need)
    return kImageBadFormat;
  if (capacity < need) return kImageCannotRead;
  std::memcpy(pixels, picture->bits.data(), static_cast<size_t>(need));
  m_Info = ImageImportInfo{0, 0, picture->width, picture->height, static_cast<int32_t>(need), 23};
  storeHeader(out, standardHeader24(picture->width, picture->height));
  return kImageOk;
}

// ---------------------------------------------------------------------------
// Dispatcher

IImageImportInterface* CreateImageImporter(int index) {
  switch (index) {
    case 0:
      return new CJpgImport;
    case 1:
      return new CBmpImport;
    default:
      return nullptr;
  }
}

CImageImport::CImageImport(const char* path) {
  if (path) SetFile(path);
}

CImageImport::~CImageImport() = default;

int CImageImport::SetFile(const char* path) {
  m_pImporter.reset();
  m_nCurrent = -1;
  m_bHasFile = false;
  if (!path) return kImageCannotRead;
  for (int index = 0;; ++index) {
    std::unique_ptr<IImageImportInterface> importer(CreateImageImporter(index));
    if (!importer) break;
    if (importer->SetFile(path) == kImageOk) {
      m_pImporter = std::move(importer);
      m_nCurrent = index;
      m_strFile = path;
      m_bHasFile = true;
      return kImageOk;
    }
  }
  return kImageCannotRead;
}

int CImageImport::GetInfo(ImageImportInfo* out, const ImageReadRequest* request) {
  if (!m_bHasFile) return kImageNoFile;
  if (!out) return kImageBadArgument;
  int first = kImageCannotRead;
  if (m_pImporter) {
    first = m_pImporter->GetInfo(out, request);
    if (first == kImageOk) {
      m_Info = *out;
      return kImageOk;
    }
    m_pImporter.reset();
  }
  for (int index = m_nCurrent + 1;; ++index) {
    std::unique_ptr<IImageImportInterface> importer(CreateImageImporter(index));
    if (!importer) break;
    if (importer->SetFile(m_strFile.c_str()) == kImageOk &&
        importer->GetInfo(out, request) == kImageOk) {
      m_pImporter = std::move(importer);
      m_nCurrent = index;
      m_Info = *out;
      return kImageOk;
    }
  }
  m_nCurrent = -1;
  return first;
}

int CImageImport::Read(BITMAPINFOHEADER* out, void* pixels, int capacity,
                       const ImageReadRequest* request) {
  if (!m_bHasFile) return kImageNoFile;
  int first = kImageCannotRead;
  if (m_pImporter) {
    first = m_pImporter->Read(out, pixels, capacity, request);
    if (first == kImageOk) return kImageOk;
    m_pImporter.reset();
  }
  const int32_t wanted = request ? request->options : 0;
  for (int index = m_nCurrent + 1;; ++index) {
    std::unique_ptr<IImageImportInterface> importer(CreateImageImporter(index));
    if (!importer) break;
    if (importer->SetFile(m_strFile.c_str()) != kImageOk) continue;
    if (importer->GetInfo(&m_Info, request) != kImageOk) continue;
    if ((wanted & ~m_Info.options) != 0) continue;
    if (importer->Read(out, pixels, capacity, request) == kImageOk) {
      m_pImporter = std::move(importer);
      m_nCurrent = index;
      return kImageOk;
    }
  }
  m_nCurrent = -1;
  return first;
}

// ---------------------------------------------------------------------------
// Converters

IImageConversionInterface::~IImageConversionInterface() = default;

int CImageConversionBase::CanConvert(int32_t sourceFormat, int32_t targetFormat) {
  return sourceFormat == m_Source && targetFormat == m_Target ? kImageOk : kImageNotThisPair;
}

int CImageConversionBase::QueryConvert(int32_t* out, int32_t sourceFormat, int32_t targetFormat) {
  const int r = CanConvert(sourceFormat, targetFormat);
  if (r == kImageOk && out) out[0] = out[1] = 0;
  return r;
}

bool CImageConversionBase::CheckLayout(const void* source, int sourceSize, void* target,
                                       int targetSize, int bits, int defaultColours,
                                       Layout* out) const {
  if (!source || !target || sourceSize < 40 || targetSize < 40) return false;
  const BITMAPINFOHEADER s = loadHeader(source), t = loadHeader(target);
  if (s.biWidth != t.biWidth || s.biHeight != t.biHeight) return false;
  if (s.biWidth <= 0 || s.biHeight <= 0 || s.biWidth > plat::kMaxBitmapDimension ||
      s.biHeight > plat::kMaxBitmapDimension)
    return false;
  if (t.biBitCount != 24 || s.biBitCount != bits) return false;
  const int64_t colours =
      defaultColours ? (s.biClrUsed ? int64_t{s.biClrUsed} : defaultColours) : 0;
  const int64_t stride = plat::dibStride(bits, s.biWidth);
  const int64_t targetStride = Row24(s.biWidth);
  if (colours > (int64_t{sourceSize} - 40) / 4) return false;
  if (40 + 4 * colours + stride * s.biHeight > sourceSize) return false;
  if (40 + targetStride * t.biHeight > targetSize) return false;
  const auto* src = static_cast<const uint8_t*>(source);
  out->source = static_cast<const BITMAPINFOHEADER*>(source);
  out->target = static_cast<BITMAPINFOHEADER*>(target);
  out->colours = src + 40;
  out->colourCount = static_cast<int>(colours);
  out->rows = src + 40 + 4 * colours;
  out->sourceStride = stride;
  out->targetRows = static_cast<uint8_t*>(target) + 40;
  out->targetStride = targetStride;
  return true;
}

namespace {

// The colour table entry, or entry 0 for an index past the table's end.
inline void putIndexed(uint8_t* dst, const uint8_t* colours, int count, int index) {
  const uint8_t* c = colours + 4 * (index < count ? index : 0);
  dst[0] = c[0];
  dst[1] = c[1];
  dst[2] = c[2];
}

int dimension(const void* header, int offset) {
  int32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(header) + offset, 4);
  return v;
}

}  // namespace

int CBmp1to24::Convert(const void* source, int sourceSize, void* target, int targetSize) {
  Layout l;
  if (!CheckLayout(source, sourceSize, target, targetSize, 1, 2, &l)) return kImageCannotRead;
  const int w = dimension(source, 4), h = dimension(source, 8);
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = l.rows + y * l.sourceStride;
    uint8_t* d = l.targetRows + y * l.targetStride;
    for (int x = 0; x < w; ++x) {
      const uint8_t v = (s[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
      d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = v;
    }
  }
  return kImageOk;
}

int CBmp4to24::Convert(const void* source, int sourceSize, void* target, int targetSize) {
  Layout l;
  if (!CheckLayout(source, sourceSize, target, targetSize, 4, 16, &l)) return kImageCannotRead;
  const int w = dimension(source, 4), h = dimension(source, 8);
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = l.rows + y * l.sourceStride;
    uint8_t* d = l.targetRows + y * l.targetStride;
    for (int x = 0; x < w; ++x) {
      const int index = x & 1 ? s[x >> 1] & 0x0F : s[x >> 1] >> 4;
      putIndexed(d + 3 * x, l.colours, l.colourCount, index);
    }
  }
  return kImageOk;
}

int CBmp8to24::Convert(const void* source, int sourceSize, void* target, int targetSize) {
  Layout l;
  if (!CheckLayout(source, sourceSize, target, targetSize, 8, 256, &l)) return kImageCannotRead;
  const int w = dimension(source, 4), h = dimension(source, 8);
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = l.rows + y * l.sourceStride;
    uint8_t* d = l.targetRows + y * l.targetStride;
    for (int x = 0; x < w; ++x) putIndexed(d + 3 * x, l.colours, l.colourCount, s[x]);
  }
  return kImageOk;
}

int CBmp16to24::Convert(const void* source, int sourceSize, void* target, int targetSize) {
  Layout l;
  if (!CheckLayout(source, sourceSize, target, targetSize, 16, 0, &l)) return kImageCannotRead;
  const int w = dimension(source, 4), h = dimension(source, 8);
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = l.rows + y * l.sourceStride;
    uint8_t* d = l.targetRows + y * l.targetStride;
    for (int x = 0; x < w; ++x) {
      const unsigned v = le16(s + 2 * x);
      d[3 * x] = static_cast<uint8_t>((v << 3) & 0xF8);
      d[3 * x + 1] = static_cast<uint8_t>((v >> 2) & 0xF8);
      d[3 * x + 2] = static_cast<uint8_t>((v >> 7) & 0xF8);
    }
  }
  return kImageOk;
}

int CBmp32to24::Convert(const void* source, int sourceSize, void* target, int targetSize) {
  Layout l;
  if (!CheckLayout(source, sourceSize, target, targetSize, 32, 0, &l)) return kImageCannotRead;
  const int w = dimension(source, 4), h = dimension(source, 8);
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = l.rows + y * l.sourceStride;
    uint8_t* d = l.targetRows + y * l.targetStride;
    for (int x = 0; x < w; ++x) std::memcpy(d + 3 * x, s + 4 * x, 3);
  }
  return kImageOk;
}

IImageConversionInterface* CreateImageConverter(int index) {
  switch (index) {
    case 0:
      return new CBmp1to24;
    case 1:
      return new CBmp4to24;
    case 2:
      return new CBmp8to24;
    case 3:
      return new CBmp16to24;
    case 4:
      return new CBmp32to24;
    default:
      return nullptr;
  }
}

int ConvertImageTo24(const void* source, int sourceSize, void* target, int targetSize) {
  if (!source || !target || sourceSize < 40 || targetSize < 40) return kImageCannotRead;
  const BITMAPINFOHEADER s = loadHeader(source), t = loadHeader(target);
  const ImagePixelFormat from = GetImagePixelFormat(&s), to = GetImagePixelFormat(&t);
  int result = kImageBadFormat;
  for (int index = 0; index <= 4 && result != kImageOk; ++index) {
    std::unique_ptr<IImageConversionInterface> converter(CreateImageConverter(index));
    if (converter->CanConvert(from, to) == kImageOk)
      result = converter->Convert(source, sourceSize, target, targetSize);
  }
  return result;
}

// ---------------------------------------------------------------------------
// Conveniences

uint8_t* LoadImageFile24(const char* path, ImageImportInfo* info) {
  ImageImportInfo local;
  if (!info) info = &local;
  CImageImport import;
  if (!path || import.SetFile(path) != kImageOk || import.GetInfo(info, nullptr) != kImageOk)
    return nullptr;
  if (info->height <= 0 || info->width <= 0 || info->reserved1 != 0) return nullptr;
  const int64_t bytes = Row24(info->width) * info->height;
  if (bytes + 40 > INT32_MAX) return nullptr;
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[bytes + 40]);
  if (!block) return nullptr;
  std::memset(block.get(), 0, 40);
  BITMAPINFOHEADER h;
  h.biWidth = info->width;
  h.biHeight = info->height;
  h.biBitCount = 24;
  storeHeader(block.get(), h);
  const ImageReadRequest request{0, info->width, info->height, 0, 0};
  if (import.Read(reinterpret_cast<BITMAPINFOHEADER*>(block.get()), block.get() + 40,
                  static_cast<int>(bytes), &request) != kImageOk)
    return nullptr;
  return block.release();
}

uint8_t* CropPackedDIB24(const BITMAPINFOHEADER* source, const void* sourceBits, int x0, int y0,
                         int x1, int y1) {
  if (!source || !sourceBits) return nullptr;
  const BITMAPINFOHEADER s = loadHeader(source);
  if (s.biBitCount != 24 || s.biWidth <= 0 || s.biHeight <= 0) return nullptr;
  if (x0 == 0 && x1 == 0) x1 = s.biWidth - 1;
  if (y0 == 0 && y1 == 0) y1 = s.biHeight - 1;
  // Corners outside the picture would copy from outside its rows.
  if (x0 < 0 || y0 < 0 || x1 < x0 || y1 < y0 || x1 >= s.biWidth || y1 >= s.biHeight) return nullptr;
  const int w = x1 - x0 + 1, h = y1 - y0 + 1;
  const int64_t stride = Row24(w), sourceStride = Row24(s.biWidth);
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[stride * h + 40]);
  if (!block) return nullptr;
  BITMAPINFOHEADER nh = s;
  nh.biWidth = w;
  nh.biHeight = h;
  nh.biSizeImage = static_cast<uint32_t>(stride * h);
  storeHeader(block.get(), nh);
  std::memset(block.get() + 40, 0, static_cast<size_t>(stride * h));
  const auto* src = static_cast<const uint8_t*>(sourceBits) +
                    int64_t{s.biHeight - y1 - 1} * sourceStride + 3 * int64_t{x0};
  uint8_t* dst = block.get() + 40;
  for (int row = 0; row < h; ++row)
    std::memcpy(dst + row * stride, src + row * sourceStride, static_cast<size_t>(3 * w));
  return block.release();
}
