// The library's picture type: a device-independent bitmap held as a header
// block (the 40-byte info header and room for 256 colour entries or three
// colour masks) and a separate block of pixel rows, with the name of its
// source and the source rectangle. Skin pictures of every control are
// CQV_DIBs; CQV_DIBList shares them by file name.
//
// Loading always goes through an IQV_DIBLoader (CQV_DIBLoaders.h) that fills
// a DIBData record; a failed load keeps what the bitmap held before. Rows are
// addressed top-down everywhere through GetRowPointer whatever their order
// in memory. Drawing on device contexts is in CQV_DIBDraw.cpp.
//
// User-interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/gdi/PictureTransforms.h"

class IQVMemoryRC;
struct tagsRIRIDGenericOptions;

// Scaling and tiling modes of the generated pictures and the generic blit.
constexpr int QVDIB_IMG_NOSTRETCH = 0;
constexpr int QVDIB_IMG_STRETCH = 1;
constexpr int QVDIB_IMG_TILEX = 2;
constexpr int QVDIB_IMG_TILEY = 4;
constexpr int QVDIB_IMG_SPARE = 8;
constexpr std::uint32_t QVDIB_IMG_FLAG_NONE = 0;
constexpr std::uint32_t QVDIB_IMG_FLAG_TRANSPARENT = 1;

constexpr std::uint32_t QVDIB_FLAG_OWNED = 0x1;
constexpr std::uint32_t QVDIB_FLAG_ALPHA = 0x2;

// The colour that keyed drawings leave out.
constexpr plat::ColorRef QVDIB_MAGENTA = 0xFF00FF;

// The header block: header first, then colour entries or masks.
using DIBHeader = plat::BitmapInfo;

struct DIBData {
  DIBHeader* header = nullptr;
  std::uint8_t* bits = nullptr;
  std::uint32_t flags = 0;
};

class IQV_DIBLoader {
 public:
  virtual ~IQV_DIBLoader() = default;
  virtual bool Load(DIBData& data) = 0;
};

template <typename T>
struct RGBAColor {
  T red = 0, green = 0, blue = 0, alpha = 0;
};

class CQV_DIBBase {
 public:
  CQV_DIBBase();
  CQV_DIBBase(const CQV_DIBBase& src);
  CQV_DIBBase& operator=(const CQV_DIBBase&) = delete;
  virtual ~CQV_DIBBase();

  // Life cycle.
  void Attach(DIBHeader* header, std::uint8_t* bits, bool owns, bool hasAlpha);
  bool AttachData(const DIBData& data);
  bool Wrap(DIBHeader* header, std::uint8_t* bits);
  void Free();
  bool Load(IQV_DIBLoader& loader);

  // Creating and loading: true on success; the old content stays on failure.
  bool Create(int width, int height, int bitCount, int colorsUsed);
  bool LoadFromDIB(const CQV_DIBBase* src, const plat::Rect* rcSrc);
  bool LoadFromDIBScaled(const CQV_DIBBase* src, const plat::Rect* rcSrc, int width, int height,
                         int flags, int interpolation);
  bool LoadFromDIBNineSlice(const CQV_DIBBase* src, const plat::Rect* rcSrc, const int* borders,
                            int width, int height, int flags, const int* edgeModes,
                            int interpolation);
  bool LoadFromMemory(const plat::BitmapInfoHeader* header, const void* bits);
  bool LoadFromBitmap(plat::HBITMAP bitmap);
  bool LoadFromFile(const char* path);
  bool LoadBMP(const char* path);
  bool LoadJPG(const char* path);
  bool LoadPNG(const char* path);

  // Queries. An empty bitmap reads as width -1 and height -1.
  DIBHeader* GetHeader() const { return m_pHeader; }
  std::uint8_t* GetBits() const { return m_pBits; }
  std::uint32_t GetFlags() const { return m_nFlags; }
  bool HasAlpha() const { return (m_nFlags & QVDIB_FLAG_ALPHA) != 0; }
  bool IsOwned() const { return (m_nFlags & QVDIB_FLAG_OWNED) != 0; }
  const std::string& GetPath() const { return m_strPath; }
  const plat::Rect& GetBounds() const { return m_rcBounds; }
  int GetWidth() const;
  int GetHeight() const;  // the stored (signed) height
  int GetAbsHeight() const;
  int GetBitCount() const;
  plat::Rect& ClampRect(plat::Rect& rc) const;
  plat::ColorRef GetPixelAt(plat::Point pt) const;
  std::uint8_t* GetRow(int row) const;

  // Pixel operations.
  void CopyTo(CQV_DIBBase& dst, int x, int y) const;
  void CopyPartScaled(const CQV_DIBBase* src, const plat::Rect* rcSrc, const plat::Rect* rcDst,
                      int flags, int interpolation);
  bool PremultiplyAlpha();
  int ConvertTo(int bitCount);
  bool ResizeTo(CQV_DIBBase& dst, int interpolation) const;
  bool RotateFrom(const CQV_DIBBase& src, float cx, float cy, float angle);
  // The picture's rows as seen upright, for the image operations; false for
  // depths other than 8, 24 and 32 or pictures of 1 pixel in either direction.
  bool FillImageHeader(plat::ImageView* view) const;

  // Drawing (CQV_DIBDraw.cpp).
  void DrawStretched(plat::HDC dc, int xDst, int yDst, int cxDst, int cyDst, int xSrc, int ySrc,
                     int cxSrc, int cySrc, std::uint32_t rop) const;
  void Draw(plat::HDC dc, int x, int y, std::uint32_t rop = plat::SRCCOPY) const;
  void DrawCopy(plat::HDC dc, int x, int y, int cx, int cy, int xSrc, int ySrc) const;
  void DrawAlphaBlended(plat::HDC dc, int xDst, int yDst, int cxDst, int cyDst, int xSrc, int ySrc,
                        int cxSrc, int cySrc, std::uint8_t alpha) const;
  void DrawEx(plat::HDC dc, const plat::Rect* rcDst, const plat::Rect* rcSrc, const int borders[4],
              int mode, const int* edgeModes, const plat::Rect* inner,
              plat::ColorRef centerColor) const;
  void DrawWithParams(plat::HDC dc, const plat::Rect* rcDst,
                      const tagsRIRIDGenericOptions& params) const;
  void DrawTransparentWithParams(plat::HDC dc, const plat::Rect* rcDst,
                                 const tagsRIRIDGenericOptions& params) const;
  void DrawMagentaKeyed(plat::HDC dc, int x, int y) const;
  // The fast path may rewrite pixels near the key to the key (see the source).
  void DrawTransparent(plat::HDC dc, int x, int y, plat::ColorRef key, int tolerance,
                       bool forceSlow);
  void DrawTransparentPart(plat::HDC dc, int x, int y, int xSrc, int ySrc, int cx, int cy,
                           plat::ColorRef key) const;
  void DrawTransparentBlended(plat::HDC dc, int x, int y, plat::ColorRef key, int alpha) const;
  void DrawDesaturated(plat::HDC dc, int x, int y, float amount) const;
  void DrawToRenderCache(IQVMemoryRC* rc, int x, int y, std::uint32_t rop) const;
  void DrawToRenderCacheWithParams(IQVMemoryRC* rc, const plat::Rect* rcDst,
                                   const tagsRIRIDGenericOptions& params) const;

 private:
  void drawWholeUnkeyed(plat::HDC dc, int x, int y) const;

  DIBHeader* m_pHeader = nullptr;
  std::uint8_t* m_pBits = nullptr;
  std::uint32_t m_nFlags = 0;
  std::string m_strPath;
  plat::Rect m_rcBounds{};
};

class CQV_DIB : public CQV_DIBBase {
 public:
  CQV_DIB() = default;
  CQV_DIB(const CQV_DIB& src) : CQV_DIBBase(src) {}
  ~CQV_DIB() override = default;
};

// Shared functions over a header block and its rows.
std::uint8_t* GetRowPointer(const DIBHeader* header, const std::uint8_t* bits, int row, int height);
int GetColorTableSize(const DIBHeader* header);
void InitDIBHeader(DIBHeader* header, int width, int height, int pixelFormat);
int GetBitCountForFormat(int pixelFormat);
int GetDIBWidth(const DIBHeader* header);
int GetDIBAbsHeight(const DIBHeader* header);
std::int64_t GetDIBStride(const DIBHeader* header);
std::int64_t GetDIBImageSize(const DIBHeader* header);
bool Is32BitImage(const DIBHeader* header, const std::uint8_t* bits);
bool PremultiplyAlpha32(const DIBHeader* header, std::uint8_t* bits);
bool SetAlphaByColorKey(const DIBHeader* header, std::uint8_t* bits, std::uint8_t alphaForKey,
                        plat::ColorRef key, std::uint8_t alphaOther);
bool SetAlphaFromLuminance(const DIBHeader* header, std::uint8_t* bits,
                           const RGBAColor<short>* color);
void* AllocDIBMemory(std::size_t size);
void FreeDIBMemory(void* p);
// A zeroed header block of the library's size.
DIBHeader* AllocDIBHeader();

// Row converters: rows padded to 4 bytes, processed in memory order; false
// for null pointers or a non-positive width or row count.
bool ConvertRows1To24(const std::uint8_t* src, std::uint8_t* dst, int width, int rows);
bool ConvertRows4To24(const std::uint8_t* src, std::uint8_t* dst, int width, int rows,
                      const plat::RgbQuad* table, int tableSize);
bool ConvertRows8To24(const std::uint8_t* src, std::uint8_t* dst, int width, int rows,
                      const plat::RgbQuad* table, int tableSize);
bool ConvertRows16To24(const std::uint8_t* src, std::uint8_t* dst, int width, int rows,
                       std::uint32_t red, std::uint32_t green, std::uint32_t blue);
bool ConvertRows32To24(const std::uint8_t* src, std::uint8_t* dst, int width, int rows,
                       std::uint32_t red, std::uint32_t green, std::uint32_t blue);
bool ConvertRows24ToGrey8(const std::uint8_t* src, std::uint8_t* dst, int width, int rows,
                          plat::RgbQuad* table);
