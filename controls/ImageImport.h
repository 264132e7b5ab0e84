// Picture import into 24-bit device-independent bitmaps.
//
// One importer per file format (CJpgImport, CBmpImport) behind the importer
// interface, a dispatcher (CImageImport) that picks the importer by the file
// name and falls back to the others, and converters from 1-, 4-, 8-, 16- and
// 32-bit BMP rows to 24-bit rows. LoadImageFile24 loads a whole picture as
// one packed 24-bit DIB; CropPackedDIB24 cuts a rectangle out of one.
//
// Every DIB made here is 24-bit, uncompressed, bottom-up, rows padded to 4
// bytes, with a 40-byte header (width, height, planes 1, bit count 24, image
// size) and no colour table. A packed DIB is the header directly followed by
// the rows. Failures are result codes (0 success, 1..8 below); nothing is
// shown (the JPEG decoder logs what it refuses), nothing is read outside
// the file or the buffers.
// Files are only read. Runs on the calling thread; no state is shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/gdi/Dib.h"

using BITMAPINFOHEADER = plat::BitmapInfoHeader;
static_assert(sizeof(BITMAPINFOHEADER) == 40, "packed DIBs start with the 40-byte header");

// Result codes of the importers and converters.
constexpr int kImageOk = 0;
constexpr int kImageJpegParams = 1;   // the JPEG decoder could not read the parameters
constexpr int kImageCannotRead = 3;   // unreadable file, no importer, buffer too small
constexpr int kImageBadFormat = 4;    // name not taken, unreadable or compressed headers
constexpr int kImageNoFile = 5;       // no file name set
constexpr int kImageJpegInit = 6;     // the JPEG decoder could not start
constexpr int kImageBadArgument = 7;  // missing pointer, unsupported request, small buffer
constexpr int kImageNotThisPair = 8;  // (converters) not this converter's formats

// Bytes of one 24-bit row of a picture `width` pixels wide.
constexpr int64_t Row24(int64_t width) { return (3 * width + 3) & ~int64_t{3}; }

struct ImageImportInfo {
  int32_t reserved0 = 0;  // always 0
  int32_t reserved1 = 0;  // always 0
  int32_t width = 0;
  int32_t height = 0;     // positive
  int32_t imageSize = 0;  // JPEG: Row24(width) * height; BMP: the header's field or that
  int32_t options = 0;    // read options the importer honours (JPEG 23, BMP 0)
};

struct ImageReadRequest {
  int32_t reserved0 = 0;  // must be 0
  int32_t width = 0;
  int32_t height = 0;
  int32_t reserved3 = 0;  // not read
  int32_t options = 0;    // read-option flags; always 0 in this program
};

// Codes of DIB pixel layouts.
enum ImagePixelFormat : int32_t {
  kPixel24 = 0,
  kPixel8 = 1,
  kPixel4 = 2,
  kPixel32 = 3,
  kPixel1 = 6,
  kPixel16 = 8,
  kPixelOther = 11,  // compressed or an unknown bit count
};

// The format of a DIB header; 11 for null.
ImagePixelFormat GetImagePixelFormat(const BITMAPINFOHEADER* header);

// ---------------------------------------------------------------------------
// Importers

class IImageImportInterface {
 public:
  virtual ~IImageImportInterface();
  virtual int SetFile(const char* path) = 0;
  virtual int GetInfo(ImageImportInfo* out, const ImageReadRequest* request) = 0;
  virtual int Probe() = 0;
  virtual int ReadIntoPacked(void* dib, int capacity, const ImageReadRequest* request) = 0;
  virtual int Read(BITMAPINFOHEADER* out, void* pixels, int capacity,
                   const ImageReadRequest* request) = 0;
  virtual int ReadSeparate(BITMAPINFOHEADER** header, void** pixels, int* size,
                           const ImageReadRequest* request) = 0;
  virtual int ReadPacked(void** dib, int* size, const ImageReadRequest* request) = 0;

 protected:
  // Buffers that ReadSeparate or ReadPacked allocated; the caller owns them
  // once they are handed out (ReleaseBuffers frees them otherwise).
  void* m_pHeaderBuffer = nullptr;
  void* m_pPixelBuffer = nullptr;
  bool m_bSingleBlock = false;
};

class CImageImportBase : public IImageImportInterface {
 public:
  int Probe() override;
  int ReadIntoPacked(void* dib, int capacity, const ImageReadRequest* request) override;
  int ReadSeparate(BITMAPINFOHEADER** header, void** pixels, int* size,
                   const ImageReadRequest* request) override;
  int ReadPacked(void** dib, int* size, const ImageReadRequest* request) override;

  virtual void* AllocBuffer(size_t size, unsigned flags);
  virtual void FreeBuffer(void* buffer, size_t size, unsigned flags);
  // Frees the held buffers (the pixel buffer only when it is a block of its
  // own) and forgets them.
  virtual void ReleaseBuffers();
  virtual void GetDefaultRequest(ImageReadRequest* request);
};

// Windows and OS/2 BMP files, uncompressed (BI_RGB, or BI_BITFIELDS with the
// masks of the plain layout), 1, 4, 8, 16, 24 and 32 bits, bottom-up or
// top-down. Takes names ending in "bmp", in any case.
class CBmpImport : public CImageImportBase {
 public:
  int SetFile(const char* path) override;
  int GetInfo(ImageImportInfo* out, const ImageReadRequest* request) override;
  int Read(BITMAPINFOHEADER* out, void* pixels, int capacity,
           const ImageReadRequest* request) override;

 private:
  std::string m_strFile;
  ImageImportInfo m_Info;
};

// JPEG files through the raster layer's decoder. Takes names ending in
// "jpg", in any case.
class CJpgImport : public CImageImportBase {
 public:
  int SetFile(const char* path) override;
  int GetInfo(ImageImportInfo* out, const ImageReadRequest* request) override;
  int Read(BITMAPINFOHEADER* out, void* pixels, int capacity,
           const ImageReadRequest* request) override;

 private:
  std::string m_strFile;
  ImageImportInfo m_Info;
};

// Picks the importer for a file: the first (by CreateImageImporter's index)
// that takes its name, falling back to the others when reading fails.
class CImageImport : public CImageImportBase {
 public:
  explicit CImageImport(const char* path = nullptr);
  ~CImageImport() override;
  int SetFile(const char* path) override;
  int GetInfo(ImageImportInfo* out, const ImageReadRequest* request) override;
  int Read(BITMAPINFOHEADER* out, void* pixels, int capacity,
           const ImageReadRequest* request) override;

  int CurrentIndex() const { return m_nCurrent; }

 private:
  std::unique_ptr<IImageImportInterface> m_pImporter;
  int m_nCurrent = -1;
  ImageImportInfo m_Info;
  std::string m_strFile;
  bool m_bHasFile = false;
};

// 0 a CJpgImport, 1 a CBmpImport, otherwise null.
IImageImportInterface* CreateImageImporter(int index);

// ---------------------------------------------------------------------------
// Converters to 24 bits. Source: a packed DIB (40-byte header, colour table,
// rows); target: a packed 24-bit DIB. Sizes are the bytes of each block; a
// block too small for its header says is refused (3).

class IImageConversionInterface {
 public:
  virtual ~IImageConversionInterface();
  virtual int CanConvert(int32_t sourceFormat, int32_t targetFormat) = 0;
  virtual int QueryConvert(int32_t* out, int32_t sourceFormat, int32_t targetFormat) = 0;
  virtual int Convert(const void* source, int sourceSize, void* target, int targetSize) = 0;
};

class CImageConversionBase : public IImageConversionInterface {
 public:
  CImageConversionBase(ImagePixelFormat source, ImagePixelFormat target)
      : m_Source(source), m_Target(target) {}
  int CanConvert(int32_t sourceFormat, int32_t targetFormat) override;
  int QueryConvert(int32_t* out, int32_t sourceFormat, int32_t targetFormat) override;

 protected:
  // The shared checks of Convert: both headers, equal sizes, a 24-bit target
  // of the right size, a source of `bits` bits holding its colour table and
  // rows. On success the colour table and source rows are located.
  struct Layout {
    const BITMAPINFOHEADER* source;
    BITMAPINFOHEADER* target;
    const uint8_t* colours;  // 4-byte entries
    int colourCount;
    const uint8_t* rows;
    int64_t sourceStride;
    uint8_t* targetRows;
    int64_t targetStride;
  };
  bool CheckLayout(const void* source, int sourceSize, void* target, int targetSize, int bits,
                   int defaultColours, Layout* out) const;

  ImagePixelFormat m_Source;
  ImagePixelFormat m_Target;
};

class CBmp1to24 : public CImageConversionBase {
 public:
  CBmp1to24() : CImageConversionBase(kPixel1, kPixel24) {}
  int Convert(const void* source, int sourceSize, void* target, int targetSize) override;
};
class CBmp4to24 : public CImageConversionBase {
 public:
  CBmp4to24() : CImageConversionBase(kPixel4, kPixel24) {}
  int Convert(const void* source, int sourceSize, void* target, int targetSize) override;
};
class CBmp8to24 : public CImageConversionBase {
 public:
  CBmp8to24() : CImageConversionBase(kPixel8, kPixel24) {}
  int Convert(const void* source, int sourceSize, void* target, int targetSize) override;
};
class CBmp16to24 : public CImageConversionBase {
 public:
  CBmp16to24() : CImageConversionBase(kPixel16, kPixel24) {}
  int Convert(const void* source, int sourceSize, void* target, int targetSize) override;
};
class CBmp32to24 : public CImageConversionBase {
 public:
  CBmp32to24() : CImageConversionBase(kPixel32, kPixel24) {}
  int Convert(const void* source, int sourceSize, void* target, int targetSize) override;
};

// 0 CBmp1to24, 1 CBmp4to24, 2 CBmp8to24, 3 CBmp16to24, 4 CBmp32to24, else null.
IImageConversionInterface* CreateImageConverter(int index);

// Runs the first converter that handles the pair of formats; 4 when none does.
int ConvertImageTo24(const void* source, int sourceSize, void* target, int targetSize);

// A whole picture as one packed 24-bit DIB (free it with delete[] on a
// uint8_t pointer), or null; info receives the picture's information.
uint8_t* LoadImageFile24(const char* path, ImageImportInfo* info);

// The rectangle (x0, y0)-(x1, y1), corners included, y counted from the top,
// of a 24-bit DIB as a new packed DIB (delete[] it), or null. Zero corners in
// x or in y mean the whole width or height. Corners outside the picture or
// in the wrong order give null.
uint8_t* CropPackedDIB24(const BITMAPINFOHEADER* source, const void* sourceBits, int x0, int y0,
                         int x1, int y1);
