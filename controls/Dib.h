// CDIB: the older controls' in-memory device-independent bitmap.
//
// A CDIB owns two blocks from MyMalloc: the header block (a 40-byte info
// header and room for 256 colour-table entries, 1064 bytes) and the pixel
// block (rows bottom-up, each padded to 4 bytes). It is created blank, read
// from BMP files, program resources and JPEG files, joined vertically,
// recoloured and drawn with StretchDIBits, SetDIBitsToDevice and per-pixel
// blends. Reading checks every size against the file, the resource or the
// block before it touches a byte, and a failed read keeps the old picture.
// Failures with a text show it through the message box of core/Requesters.h.
//
// Also here: DrawDIBKeyed (magenta-keyed drawing of a 24-bit DIB, opaque or
// blended), CDIBPal (a palette from a DIB's colour table), CIconStatic (a
// static control painting one icon) and the row converters of the video
// display. User-interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "controls/ImageImport.h"
#include "platform/base/File.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/gdi/Palette.h"
#include "platform/ui/wnd/Window.h"

// The platform's names for the types the class is written against.
using CDC = plat::DeviceContext;  // a null CDC draws into a null device context
using CFile = plat::File;         // read from its current position
using COLORREF = plat::ColorRef;  // 0x00BBGGRR
using RECT = plat::Rect;

constexpr size_t kDibHeaderBlockSize = plat::kBitmapInfoBlockSize;  // 1064
constexpr COLORREF kDibKeyColour = 0xFF00FF;                        // magenta

// Colour-table entries a header names: a 12-byte OS/2 core header by its bit
// count, an info header by its colour-used field or else its bit count
// (1: 2, 4: 16, 8: 256, otherwise 0). Reads 40 bytes (12 for a core header).
int GetDIBColourCount(const void* header);

class CDIB {
 public:
  CDIB();
  // A copy of the source's header, colour table and pixels; null: empty.
  explicit CDIB(const CDIB* source);
  CDIB(const CDIB&) = delete;
  CDIB& operator=(const CDIB&) = delete;
  virtual ~CDIB();

  // The class name it is created under.
  static constexpr const char* kClassName = "CDIB";

  virtual bool Create(unsigned width, unsigned height, unsigned bytesPerPixel);
  // A standard packed DIB (40-byte header, colour table, rows) of `size`
  // bytes. Empty afterwards when it fails.
  virtual bool CreateFromPacked(const void* packed, size_t size);
  virtual bool ReadFromFile(CFile* file);
  // A bitmap resource of the program, by name or by number ("#123", "123").
  virtual bool LoadFromResource(const char* name);
  virtual bool LoadJpeg(const char* path);
  virtual bool AppendBelow(const BITMAPINFOHEADER* header, const void* bits);
  virtual void Append(CDIB* other);
  virtual int DrawStretched(CDC* dc, int xDst, int yDst, int wDst, int hDst, int xSrc, int ySrc,
                            int wSrc, int hSrc);
  virtual int DrawPart(CDC* dc, int xDst, int yDst, int wDst, int hDst, int xSrc, int ySrc,
                       bool wholeSource);
  virtual int Draw(CDC* dc, int x, int y);
  virtual void DrawOnScreen(int x, int y);
  virtual void DrawKeyed(CDC* dc, int x, int y, int alpha);
  virtual void DrawGrey(CDC* dc, int x, int y);
  virtual int DrawPartErase(CDC* dc, int xDst, int yDst, int wDst, int hDst, int xSrc, int ySrc,
                            bool wholeSource);
  virtual int GetWidth();
  virtual int GetHeight();

  // LoadFromResource with a resource number.
  bool LoadFromResourceId(unsigned id);

  int GetColourCount() const;
  // Op 1 grey, 2 darken, 3 replace `from` by `to`, 4 grey recolouring through
  // a table of 256 colours (24 bits); DIBs of 8 bits or fewer take op 3 on
  // their colour table only.
  void ApplyColourOperation(unsigned op, COLORREF from, COLORREF to, const COLORREF* greyTable,
                            const RECT* rect, CDIB* source);

  // The blocks (null when empty); the header block is a full BitmapInfo.
  const plat::BitmapInfo* GetHeader() const { return m_pInfo; }
  uint8_t* GetBits() const { return m_pBits; }
  size_t GetBitsSize() const { return m_nBitsSize; }

 private:
  void FreeBlocks();
  // Takes over new blocks, freeing the old ones.
  void Replace(plat::BitmapInfo* info, uint8_t* bits, size_t bitsSize);
  int DrawWithRop(CDC* dc, int xDst, int yDst, int wDst, int hDst, int xSrc, int ySrc,
                  bool wholeSource, uint32_t rop);
  bool ReadPacked(const uint8_t* block, size_t size, bool resourceMessages);

  plat::BitmapInfo* m_pInfo = nullptr;
  uint8_t* m_pBits = nullptr;
  size_t m_nBitsSize = 0;
};

// Draws a 24-bit DIB (or the rectangle of it, y from the top) with its top
// left at (x, y), leaving pixels of the key colour out. At alpha 255 each
// run of other pixels is one SetDIBitsToDevice line; below, each pixel is
// blended with the device's: (alpha * picture + (255 - alpha) * device) / 256.
// bitsSize bounds the rows read (kUnknownSize: the header's size is trusted).
void DrawDIBKeyed(plat::HDC dc, int x, int y, const BITMAPINFOHEADER* header, const void* bits,
                  const RECT* rect, COLORREF key, int alpha, size_t bitsSize = plat::kUnknownSize);

// A GDI palette made from a DIB's colour table.
class CDIBPal : public plat::Palette {
 public:
  bool CreateFromDIB(CDIB* dib);
};

// Row converters for the video display: from the top row of a bottom-up
// 24-bit DIB to top-down 16-bit (5-5-5, 5-6-5) or 24-bit rows. Return 0.
int ConvertRows24To555(void* dst, const void* src, int dstPitch, int srcStride, int width,
                       int height);
int ConvertRows24To565(void* dst, const void* src, int dstPitch, int srcStride, int width,
                       int height);
int CopyRows24Flipped(void* dst, const void* src, int dstPitch, int srcStride, int width,
                      int height);
