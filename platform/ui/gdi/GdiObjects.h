// The drawing objects a device context selects: bitmaps (32-bit compatible
// bitmaps and DIB sections, 1-bpp bitmaps with rows padded to 16 bits),
// pens, brushes and fonts, plus the stock objects.
//
// Objects are created by the create functions, owned by the caller and freed
// with DeleteObject (stock objects ignore it). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/gdi/Dib.h"
#include "platform/ui/gdi/Geometry.h"
#include "platform/ui/gdi/Region.h"

namespace plat {

enum class PixelFormat { Bgra32, Mono1 };

// A view onto pixels the view does not own. Row y (0 at the top) starts at
// data + y * stride; a bottom-up buffer has a negative stride. In Mono1, bit
// 7 - x % 8 of byte x / 8 is pixel x, and 1 is white.
struct Surface {
  std::uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  std::ptrdiff_t stride = 0;
  PixelFormat format = PixelFormat::Bgra32;

  bool valid() const { return data && width > 0 && height > 0; }
  std::uint8_t* row(int y) const { return data + stride * y; }
  Bgra* row32(int y) const { return reinterpret_cast<Bgra*>(row(y)); }
  Rect bounds() const { return Rect{0, 0, width, height}; }
};

class GdiObject {
 public:
  virtual ~GdiObject() = default;
  bool isStock() const { return stock_; }
  void markStock() { stock_ = true; }

 private:
  bool stock_ = false;
};

// What GetObject reports of a bitmap.
struct BitmapDescription {
  int bmType = 0;
  int bmWidth = 0;
  int bmHeight = 0;
  int bmWidthBytes = 0;
  int bmPlanes = 1;
  int bmBitsPixel = 0;
  void* bmBits = nullptr;  // DIB sections only
};

class Bitmap : public GdiObject {
 public:
  // 32-bit top-down pixels, cleared to 0. Zero width or height gives the
  // platform's 1 x 1 monochrome bitmap; negative or too large sizes null.
  static std::unique_ptr<Bitmap> createCompatible(int width, int height);
  // 1-bpp rows padded to 16 bits; bits (may be null: cleared) hold
  // widthBytes() * height bytes.
  static std::unique_ptr<Bitmap> createMonochrome(int width, int height, const void* bits);
  // A 32-bit DIB section; negative biHeight is top-down. Other bit counts,
  // compressions or bad sizes give null. *bits receives the pixel memory.
  static std::unique_ptr<Bitmap> createDibSection(const BitmapInfo& info, void** bits);

  int width() const { return width_; }
  int height() const { return height_; }
  int bitsPerPixel() const { return format_ == PixelFormat::Mono1 ? 1 : 32; }
  PixelFormat format() const { return format_; }
  bool isDibSection() const { return dibSection_; }
  bool isTopDown() const { return topDown_; }
  int widthBytes() const { return static_cast<int>(rowBytes_); }
  Surface surface();
  BitmapDescription describe();

  // Rows top to bottom, widthBytes() each; copies at most count bytes and
  // returns how many were copied.
  long getBits(long count, void* out);
  long setBits(long count, const void* in);

 private:
  Bitmap() = default;
  int width_ = 0;
  int height_ = 0;
  PixelFormat format_ = PixelFormat::Bgra32;
  bool dibSection_ = false;
  bool topDown_ = true;
  std::size_t rowBytes_ = 0;
  std::vector<std::uint8_t> pixels_;
};

enum class PenStyle { Solid = 0, Dash = 1, Dot = 2, DashDot = 3, DashDotDot = 4, Null = 5 };

class Pen : public GdiObject {
 public:
  Pen(PenStyle style, int width, ColorRef color)
      : style_(style), width_(width < 1 ? 1 : width), color_(color) {}
  PenStyle style() const { return style_; }
  int width() const { return width_; }
  ColorRef color() const { return color_; }

 private:
  PenStyle style_;
  int width_;
  ColorRef color_;
};

enum class BrushKind { Solid, Hatch, Pattern, Null };
enum class HatchStyle {
  Horizontal = 0,
  Vertical = 1,
  FDiagonal = 2,
  BDiagonal = 3,
  Cross = 4,
  DiagCross = 5
};

class Brush : public GdiObject {
 public:
  static std::unique_ptr<Brush> solid(ColorRef c);
  static std::unique_ptr<Brush> hatch(HatchStyle style, ColorRef c);
  // Copies the bitmap; a monochrome pattern draws 0 bits in the text colour
  // and 1 bits in the background colour, like a monochrome blit.
  static std::unique_ptr<Brush> pattern(Bitmap& bitmap);
  static std::unique_ptr<Brush> null();

  BrushKind kind() const { return kind_; }
  ColorRef color() const { return color_; }
  HatchStyle hatchStyle() const { return hatch_; }
  // Hatch: true where the 8 x 8 hatch line is, for x, y already taken mod 8.
  bool hatchBit(int x, int y) const;
  int patternWidth() const { return patternW_; }
  int patternHeight() const { return patternH_; }
  bool patternIsMono() const { return patternMono_; }
  // Pattern pixel (x, y inside the pattern): colour word, or 0 / 1 when mono.
  Bgra patternPixel(int x, int y) const {
    return pattern_[static_cast<std::size_t>(y) * patternW_ + x];
  }

 private:
  Brush() = default;
  BrushKind kind_ = BrushKind::Null;
  ColorRef color_ = 0;
  HatchStyle hatch_ = HatchStyle::Horizontal;
  int patternW_ = 0;
  int patternH_ = 0;
  bool patternMono_ = false;
  std::vector<Bgra> pattern_;
};

constexpr int kLogFontFaceSize = 32;

struct LogFont {
  std::int32_t lfHeight = 0;
  std::int32_t lfWidth = 0;
  std::int32_t lfEscapement = 0;
  std::int32_t lfOrientation = 0;
  std::int32_t lfWeight = 400;
  std::uint8_t lfItalic = 0;
  std::uint8_t lfUnderline = 0;
  std::uint8_t lfStrikeOut = 0;
  std::uint8_t lfCharSet = 0;
  std::uint8_t lfOutPrecision = 0;
  std::uint8_t lfClipPrecision = 0;
  std::uint8_t lfQuality = 0;
  std::uint8_t lfPitchAndFamily = 0;
  char lfFaceName[kLogFontFaceSize] = {};
  bool operator==(const LogFont&) const = default;
};

// The face name that selects the built-in fixed-advance test font: every
// glyph is a solid box, so text layout is exact in tests (see Text.h).
constexpr const char* kTestFontFace = "plat fixed test";

struct FontEngine;

class Font : public GdiObject {
 public:
  explicit Font(const LogFont& lf);
  ~Font() override;
  const LogFont& logFont() const { return logFont_; }
  FontEngine& engine();

 private:
  LogFont logFont_;
  std::unique_ptr<FontEngine> engine_;
};

// Stock object numbers as the platform numbers them.
enum class StockObject {
  WhiteBrush = 0,
  LtGrayBrush = 1,
  GrayBrush = 2,
  DkGrayBrush = 3,
  BlackBrush = 4,
  NullBrush = 5,
  WhitePen = 6,
  BlackPen = 7,
  NullPen = 8,
  SystemFont = 13,
  DefaultGuiFont = 17,
};
GdiObject* GetStockObject(StockObject which);
Brush* stockBrush(StockObject which);
Pen* stockPen(StockObject which);
Font* stockFont(StockObject which);
// The 1 x 1 monochrome bitmap a new memory DC holds.
Bitmap* stockBitmap();

// Frees a created object; stock objects and null are ignored. True when freed.
bool DeleteObject(GdiObject* object);

}  // namespace plat
