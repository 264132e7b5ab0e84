// A device context: drawing state plus a target surface, with the platform's
// raster rules. A memory DC draws into the bitmap selected into it (a new one
// holds the 1 x 1 monochrome stock bitmap); a surface DC draws into pixels it
// does not own (window and paint DCs), limited by a system clip such as an
// update region.
//
// Every operation clips silently to the surface, the system clip and the
// selected clip region. Alpha byte: fills, lines and text write alpha 0;
// 32-bit to 32-bit SRCCOPY copies it; alphaBlend computes it.
// Coordinates are logical: device = logical + viewport origin (MM_TEXT).
//
// Main thread only; a DC is not shared between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/ui/gdi/Dib.h"
#include "platform/ui/gdi/GdiObjects.h"
#include "platform/ui/gdi/Geometry.h"
#include "platform/ui/gdi/Region.h"

namespace plat {

constexpr ColorRef CLR_INVALID = 0xFFFFFFFF;

enum class BkMode { Transparent = 1, Opaque = 2 };
enum class StretchMode { BlackOnWhite = 1, WhiteOnBlack = 2, ColorOnColor = 3, Halftone = 4 };

// TA_* text alignment flags.
constexpr unsigned TA_NOUPDATECP = 0, TA_UPDATECP = 1, TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6,
                   TA_TOP = 0, TA_BOTTOM = 8, TA_BASELINE = 24;

// Ternary raster operations (high word is the operation index).
constexpr std::uint32_t SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6,
                        SRCINVERT = 0x00660046, SRCERASE = 0x00440328, NOTSRCCOPY = 0x00330008,
                        NOTSRCERASE = 0x001100A6, MERGECOPY = 0x00C000CA, MERGEPAINT = 0x00BB0226,
                        PATCOPY = 0x00F00021, PATPAINT = 0x00FB0A09, PATINVERT = 0x005A0049,
                        DSTINVERT = 0x00550009, BLACKNESS = 0x00000042, WHITENESS = 0x00FF0062;

// AlphaBlend's blend description.
constexpr std::uint8_t AC_SRC_OVER = 0, AC_SRC_ALPHA = 1;
struct BlendFunction {
  std::uint8_t BlendOp = AC_SRC_OVER;
  std::uint8_t BlendFlags = 0;
  std::uint8_t SourceConstantAlpha = 255;
  std::uint8_t AlphaFormat = 0;
};

// GetTextMetrics' answer (pixels).
struct TextMetrics {
  int tmHeight = 0;
  int tmAscent = 0;
  int tmDescent = 0;
  int tmInternalLeading = 0;
  int tmExternalLeading = 0;
  int tmAveCharWidth = 0;
  int tmMaxCharWidth = 0;
  int tmWeight = 0;
  std::uint8_t tmItalic = 0;
  std::uint8_t tmUnderlined = 0;
  std::uint8_t tmStruckOut = 0;
};

// DrawText flags.
constexpr unsigned DT_TOP = 0x0, DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4,
                   DT_BOTTOM = 0x8, DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40,
                   DT_NOCLIP = 0x100, DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800,
                   DT_PATH_ELLIPSIS = 0x4000, DT_END_ELLIPSIS = 0x8000;
constexpr unsigned ETO_OPAQUE = 0x2, ETO_CLIPPED = 0x4;

// Says how many bytes a pixel buffer holds when the caller knows it.
constexpr std::size_t kUnknownSize = static_cast<std::size_t>(-1);

class DeviceContext {
 public:
  // A memory DC with the stock 1 x 1 monochrome bitmap selected.
  DeviceContext();
  // A DC on pixels owned elsewhere; systemClip (device coordinates) limits
  // every operation on top of the surface bounds.
  explicit DeviceContext(Surface target, std::optional<Region> systemClip = std::nullopt);
  DeviceContext(const DeviceContext&) = delete;
  DeviceContext& operator=(const DeviceContext&) = delete;

  // Memory DCs only: selects a bitmap, returns the previous one (null on a
  // surface DC or for a null bitmap, and nothing changes).
  Bitmap* selectBitmap(Bitmap* bitmap);
  Bitmap* selectedBitmap() const { return bitmap_; }
  Pen* selectPen(Pen* pen);
  Brush* selectBrush(Brush* brush);
  Font* selectFont(Font* font);
  Pen* pen() const { return pen_; }
  Brush* brush() const { return brush_; }
  Font* font() const { return font_; }
  // Selects any object by its kind, returning the previous one of that kind.
  GdiObject* selectObject(GdiObject* object);

  const Surface& surface() const { return surface_; }

  ColorRef setBkColor(ColorRef c);
  ColorRef bkColor() const { return bkColor_; }
  ColorRef setTextColor(ColorRef c);
  ColorRef textColor() const { return textColor_; }
  BkMode setBkMode(BkMode m);
  BkMode bkMode() const { return bkMode_; }
  unsigned setTextAlign(unsigned align);
  unsigned textAlign() const { return textAlign_; }
  StretchMode setStretchMode(StretchMode m);
  StretchMode stretchMode() const { return stretchMode_; }
  FillMode setPolyFillMode(FillMode m);
  FillMode polyFillMode() const { return polyFillMode_; }
  Point setBrushOrg(Point org);
  Point brushOrg() const { return brushOrg_; }
  Point setViewportOrg(Point org);
  Point viewportOrg() const { return viewportOrg_; }
  Point currentPosition() const { return position_; }

  // Clipping, in logical coordinates; a null region removes the clip.
  RegionKind selectClipRegion(const Region* region);
  RegionKind excludeClipRect(const Rect& r);
  RegionKind intersectClipRect(const Rect& r);
  // The bounds of what can be drawn, logical.
  RegionKind clipBox(Rect* out) const;
  bool ptVisible(Point p) const;

  // Pixels: setPixel returns the colour set, CLR_INVALID when clipped away;
  // getPixel returns CLR_INVALID outside the surface.
  ColorRef setPixel(int x, int y, ColorRef c);
  bool setPixelV(int x, int y, ColorRef c);
  ColorRef getPixel(int x, int y) const;

  // Fills the rectangle with the colour; sets the background colour to it,
  // as the platform's solid fill does through an opaque text call.
  void fillSolidRect(const Rect& r, ColorRef c);
  bool extTextOut(int x, int y, unsigned options, const Rect* rect, std::string_view text);
  bool fillRect(const Rect& r, Brush* brush);
  bool fillRegion(const Region& region, Brush* brush);
  bool frameRect(const Rect& r, Brush* brush);
  // Outline with the pen, inside with the brush; with a null pen the filled
  // area is one pixel smaller at the right and bottom.
  bool rectangle(int left, int top, int right, int bottom);
  bool ellipse(int left, int top, int right, int bottom);
  bool polygon(std::span<const Point> points);
  Point moveTo(int x, int y);
  // Draws from the current position to (x, y), the end point excluded.
  bool lineTo(int x, int y);
  // A dotted frame drawn by inverting; drawing it twice restores the pixels.
  void drawFocusRect(const Rect& r);

  // Blits. Sizes of 0 draw nothing and succeed; negative sizes mirror.
  bool bitBlt(int x, int y, int w, int h, DeviceContext* src, int sx, int sy, std::uint32_t rop);
  bool stretchBlt(int x, int y, int w, int h, DeviceContext* src, int sx, int sy, int sw, int sh,
                  std::uint32_t rop);
  bool patBlt(int x, int y, int w, int h, std::uint32_t rop);
  // Source y counts in DIB coordinates (from the bottom for bottom-up DIBs).
  // Returns the number of source rows, 0 on failure.
  int stretchDIBits(int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void* bits,
                    const BitmapInfo& info, unsigned usage, std::uint32_t rop,
                    std::size_t bitsSize = kUnknownSize);
  int setDIBitsToDevice(int x, int y, int w, int h, int sx, int sy, int startScan, int numScans,
                        const void* bits, const BitmapInfo& info, unsigned usage,
                        std::size_t bitsSize = kUnknownSize);
  // The source rectangle must lie inside the source surface; negative sizes,
  // a zero source size or another blend operation fail.
  bool alphaBlend(int x, int y, int w, int h, DeviceContext* src, int sx, int sy, int sw, int sh,
                  BlendFunction blend);
  // Copies source pixels whose colour differs from the key; same size rules.
  bool transparentBlt(int x, int y, int w, int h, DeviceContext* src, int sx, int sy, int sw,
                      int sh, ColorRef key);

  // Text (Text.cpp).
  bool textOut(int x, int y, std::string_view text);
  Size textExtent(std::string_view text);
  TextMetrics textMetrics();
  // Returns the text height (with DT_VCENTER or DT_BOTTOM: the offset from
  // rect.top to the bottom of the text), 0 on failure.
  int drawText(std::string_view text, Rect* rect, unsigned format);

  // Device-value plumbing used by the raster code.
  std::uint32_t deviceValue(ColorRef c) const;

 private:
  friend struct Raster;
  void updateClip();
  Point toDevice(Point p) const { return {p.x + viewportOrg_.x, p.y + viewportOrg_.y}; }
  Rect toDevice(const Rect& r) const {
    return {r.left + viewportOrg_.x, r.top + viewportOrg_.y, r.right + viewportOrg_.x,
            r.bottom + viewportOrg_.y};
  }

  Surface surface_;
  bool memoryDc_ = false;
  Bitmap* bitmap_ = nullptr;
  Pen* pen_;
  Brush* brush_;
  Font* font_;
  std::optional<Region> systemClip_;
  std::optional<Region> clip_;  // device coordinates
  Region effectiveClip_;
  ColorRef bkColor_ = RGB(255, 255, 255);
  ColorRef textColor_ = RGB(0, 0, 0);
  BkMode bkMode_ = BkMode::Opaque;
  unsigned textAlign_ = TA_LEFT | TA_TOP;
  StretchMode stretchMode_ = StretchMode::BlackOnWhite;
  FillMode polyFillMode_ = FillMode::Alternate;
  Point brushOrg_;
  Point viewportOrg_;
  Point position_;
  int penStyleStep_ = 0;
};

}  // namespace plat
