#include "platform/ui/gdi/Gdi.h"

#include <QImage>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/base/Log.h"
#include "platform/ui/gdi/Raster.h"

namespace plat {

HDC CreateCompatibleDC(HDC) { return new DeviceContext(); }
bool DeleteDC(HDC dc) {
  delete dc;
  return dc != nullptr;
}
HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  return Bitmap::createCompatible(width, height).release();
}
HBITMAP CreateBitmap(int width, int height, unsigned planes, unsigned bitsPerPixel,
                     const void* bits) {
  if (planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 32)) {
    log(LogLevel::Warning, "CreateBitmap refused: %u planes, %u bpp", planes, bitsPerPixel);
    return nullptr;
  }
  if (bitsPerPixel == 1) return Bitmap::createMonochrome(width, height, bits).release();
  Bitmap* b = Bitmap::createCompatible(width, height).release();
  if (b && bits) b->setBits(static_cast<long>(b->widthBytes()) * b->height(), bits);
  return b;
}
HBITMAP CreateDIBSection(HDC, const BitmapInfo* info, unsigned usage, void** bits, void*,
                         std::uint32_t) {
  if (!info || usage != DIB_RGB_COLORS) return nullptr;
  return Bitmap::createDibSection(*info, bits).release();
}
HPEN CreatePen(int style, int width, ColorRef color) {
  if (style < PS_SOLID || style > PS_NULL) style = PS_SOLID;
  return new Pen(static_cast<PenStyle>(style), width, color);
}
HBRUSH CreateSolidBrush(ColorRef color) { return Brush::solid(color).release(); }
HBRUSH CreateHatchBrush(int style, ColorRef color) {
  if (style < 0 || style > 5) return nullptr;
  return Brush::hatch(static_cast<HatchStyle>(style), color).release();
}
HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  return bitmap ? Brush::pattern(*bitmap).release() : nullptr;
}
HFONT CreateFontIndirect(const LogFont* lf) { return lf ? new Font(*lf) : nullptr; }
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight,
                 unsigned italic, unsigned underline, unsigned strikeOut, unsigned charSet,
                 unsigned outPrecision, unsigned clipPrecision, unsigned quality,
                 unsigned pitchAndFamily, const std::string& face) {
  LogFont lf;
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<std::uint8_t>(italic);
  lf.lfUnderline = static_cast<std::uint8_t>(underline);
  lf.lfStrikeOut = static_cast<std::uint8_t>(strikeOut);
  lf.lfCharSet = static_cast<std::uint8_t>(charSet);
  lf.lfOutPrecision = static_cast<std::uint8_t>(outPrecision);
  lf.lfClipPrecision = static_cast<std::uint8_t>(clipPrecision);
  lf.lfQuality = static_cast<std::uint8_t>(quality);
  lf.lfPitchAndFamily = static_cast<std::uint8_t>(pitchAndFamily);
  face.copy(lf.lfFaceName, kLogFontFaceSize - 1);
  return new Font(lf);
}
HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  return new Region(Region::fromRect(Rect{left, top, right, bottom}));
}
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  return new Region(Region::fromRoundRect(Rect{left, top, right, bottom}, width, height));
}
HRGN CreatePolygonRgn(const Point* points, int count, int mode) {
  if (!points || count < 0) return nullptr;
  return new Region(
      Region::fromPolygon(std::span<const Point>(points, static_cast<std::size_t>(count)),
                          mode == WINDING ? FillMode::Winding : FillMode::Alternate));
}
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
  if (!dest || !a || mode < RGN_AND || mode > RGN_COPY || (mode != RGN_COPY && !b)) return ERROR;
  *dest = Region::combine(*a, b ? *b : Region{}, static_cast<RegionOp>(mode));
  return static_cast<int>(dest->kind());
}
bool DeleteObject(HRGN region) {
  delete region;
  return region != nullptr;
}
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) { return dc ? dc->selectObject(object) : nullptr; }
int GetObject(HBITMAP bitmap, int size, BitmapDescription* out) {
  if (!bitmap) return 0;
  if (!out) return static_cast<int>(sizeof(BitmapDescription));
  if (size < static_cast<int>(sizeof(BitmapDescription))) return 0;
  *out = bitmap->describe();
  return static_cast<int>(sizeof(BitmapDescription));
}
long GetBitmapBits(HBITMAP bitmap, long count, void* bits) {
  return bitmap ? bitmap->getBits(count, bits) : 0;
}
long SetBitmapBits(HBITMAP bitmap, long count, const void* bits) {
  return bitmap ? bitmap->setBits(count, bits) : 0;
}

int GetDIBits(HDC, HBITMAP bitmap, unsigned start, unsigned lines, void* bits, BitmapInfo* info,
              unsigned usage) {
  if (!bitmap || !info || usage != DIB_RGB_COLORS) return 0;
  BitmapInfoHeader& h = info->bmiHeader;
  if (!bits) {
    h.biSize = kBitmapInfoHeaderSize;
    h.biWidth = bitmap->width();
    h.biHeight = bitmap->height();
    h.biPlanes = 1;
    h.biBitCount = static_cast<std::uint16_t>(bitmap->bitsPerPixel());
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<std::uint32_t>(dibStride(h.biBitCount, h.biWidth) * h.biHeight);
    if (h.biBitCount == 1) {
      info->bmiColors[0] = RgbQuad{0, 0, 0, 0};
      info->bmiColors[1] = RgbQuad{255, 255, 255, 0};
    }
    return bitmap->height();
  }
  if ((h.biBitCount != 24 && h.biBitCount != 32) || h.biCompression != BI_RGB ||
      h.biWidth != bitmap->width() || std::abs(h.biHeight) != bitmap->height()) {
    log(LogLevel::Warning, "GetDIBits refused: %u bpp, %d x %d for a %d x %d bitmap",
        unsigned{h.biBitCount}, static_cast<int>(h.biWidth), static_cast<int>(h.biHeight),
        bitmap->width(), bitmap->height());
    return 0;
  }
  auto f = describeDib(*info);
  if (!f) return 0;
  Surface s = bitmap->surface();
  int copied = 0;
  for (unsigned i = 0; i < lines; ++i) {
    const long long dibRow = static_cast<long long>(start) + i;
    if (dibRow >= f->height) break;
    const int top =
        f->topDown ? static_cast<int>(dibRow) : f->height - 1 - static_cast<int>(dibRow);
    // The caller's buffer starts at DIB row start.
    auto* rowBase = static_cast<std::uint8_t*>(bits) - f->stride * static_cast<long long>(start);
    for (int x = 0; x < f->width; ++x) {
      Bgra p = s.format == PixelFormat::Mono1
                   ? (((s.row(top)[x >> 3] >> (7 - (x & 7))) & 1) ? 0x00FFFFFFu : 0u)
                   : s.row32(top)[x];
      writeDibPixel(*f, rowBase, x, static_cast<int>(dibRow), p);
    }
    ++copied;
  }
  return copied;
}

int SetDIBits(HDC, HBITMAP bitmap, unsigned start, unsigned lines, const void* bits,
              const BitmapInfo* info, unsigned usage) {
  if (!bitmap || !info || !bits || usage != DIB_RGB_COLORS) return 0;
  auto f = describeDib(*info);
  if (!f || f->width != bitmap->width() || f->height != bitmap->height()) {
    if (f) log(LogLevel::Warning, "SetDIBits refused: DIB and bitmap sizes differ");
    return 0;
  }
  Surface s = bitmap->surface();
  DeviceContext dc(s);
  const auto* base =
      static_cast<const std::uint8_t*>(bits) - f->stride * static_cast<long long>(start);
  int copied = 0;
  for (unsigned i = 0; i < lines; ++i) {
    const long long dibRow = static_cast<long long>(start) + i;
    if (dibRow >= f->height) break;
    const int top =
        f->topDown ? static_cast<int>(dibRow) : f->height - 1 - static_cast<int>(dibRow);
    for (int x = 0; x < f->width; ++x) {
      const Bgra p = f->pixel(base, x, static_cast<int>(dibRow));
      if (s.format == PixelFormat::Mono1)
        Raster::write(s, x, top, dc.deviceValue(colorRefFromBgra(p)));
      else
        s.row32(top)[x] = p;
    }
    ++copied;
  }
  return copied;
}

bool BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, std::uint32_t rop) {
  return dst && dst->bitBlt(x, y, w, h, src, sx, sy, rop);
}
bool StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                std::uint32_t rop) {
  return dst && dst->stretchBlt(x, y, w, h, src, sx, sy, sw, sh, rop);
}
int StretchDIBits(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                  const void* bits, const BitmapInfo* info, unsigned usage, std::uint32_t rop) {
  if (!dc || !info) return 0;
  return dc->stretchDIBits(x, y, w, h, sx, sy, sw, sh, bits, *info, usage, rop);
}
int SetDIBitsToDevice(HDC dc, int x, int y, unsigned w, unsigned h, int sx, int sy,
                      unsigned startScan, unsigned numScans, const void* bits,
                      const BitmapInfo* info, unsigned usage) {
  if (!dc || !info || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu || startScan > 0x7FFFFFFFu ||
      numScans > 0x7FFFFFFFu)
    return 0;
  return dc->setDIBitsToDevice(x, y, static_cast<int>(w), static_cast<int>(h), sx, sy,
                               static_cast<int>(startScan), static_cast<int>(numScans), bits, *info,
                               usage);
}
ColorRef SetPixel(HDC dc, int x, int y, ColorRef c) {
  return dc ? dc->setPixel(x, y, c) : CLR_INVALID;
}
bool SetPixelV(HDC dc, int x, int y, ColorRef c) { return dc && dc->setPixelV(x, y, c); }
ColorRef GetPixel(HDC dc, int x, int y) { return dc ? dc->getPixel(x, y) : CLR_INVALID; }
int FillRect(HDC dc, const Rect* r, HBRUSH brush) { return dc && r && dc->fillRect(*r, brush); }
bool Rectangle(HDC dc, int l, int t, int r, int b) { return dc && dc->rectangle(l, t, r, b); }
bool Ellipse(HDC dc, int l, int t, int r, int b) { return dc && dc->ellipse(l, t, r, b); }
bool Polygon(HDC dc, const Point* points, int count) {
  return dc && points && count > 0 &&
         dc->polygon(std::span<const Point>(points, static_cast<std::size_t>(count)));
}
bool MoveToEx(HDC dc, int x, int y, Point* previous) {
  if (!dc) return false;
  const Point p = dc->moveTo(x, y);
  if (previous) *previous = p;
  return true;
}
bool LineTo(HDC dc, int x, int y) { return dc && dc->lineTo(x, y); }
bool DrawFocusRect(HDC dc, const Rect* r) {
  if (!dc || !r) return false;
  dc->drawFocusRect(*r);
  return true;
}
int SelectClipRgn(HDC dc, HRGN region) {
  return dc ? static_cast<int>(dc->selectClipRegion(region)) : ERROR;
}
int ExcludeClipRect(HDC dc, int l, int t, int r, int b) {
  return dc ? static_cast<int>(dc->excludeClipRect(Rect{l, t, r, b})) : ERROR;
}
int IntersectClipRect(HDC dc, int l, int t, int r, int b) {
  return dc ? static_cast<int>(dc->intersectClipRect(Rect{l, t, r, b})) : ERROR;
}
ColorRef SetBkColor(HDC dc, ColorRef c) { return dc ? dc->setBkColor(c) : CLR_INVALID; }
ColorRef SetTextColor(HDC dc, ColorRef c) { return dc ? dc->setTextColor(c) : CLR_INVALID; }
int SetBkMode(HDC dc, int mode) {
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  return static_cast<int>(dc->setBkMode(static_cast<BkMode>(mode)));
}
unsigned SetTextAlign(HDC dc, unsigned align) { return dc ? dc->setTextAlign(align) : 0xFFFFFFFFu; }
int SetStretchBltMode(HDC dc, int mode) {
  if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  return static_cast<int>(dc->setStretchMode(static_cast<StretchMode>(mode)));
}
bool SetBrushOrgEx(HDC dc, int x, int y, Point* previous) {
  if (!dc) return false;
  const Point p = dc->setBrushOrg(Point{x, y});
  if (previous) *previous = p;
  return true;
}
bool TextOut(HDC dc, int x, int y, const std::string& text) {
  return dc && dc->textOut(x, y, text);
}
bool ExtTextOut(HDC dc, int x, int y, unsigned options, const Rect* r, const std::string& text) {
  return dc && dc->extTextOut(x, y, options, r, text);
}
bool GetTextExtentPoint32(HDC dc, const std::string& text, Size* size) {
  if (!dc || !size) return false;
  *size = dc->textExtent(text);
  return true;
}
bool GetTextMetrics(HDC dc, TextMetrics* tm) {
  if (!dc || !tm) return false;
  *tm = dc->textMetrics();
  return true;
}
int DrawText(HDC dc, const std::string& text, Rect* r, unsigned format) {
  return dc ? dc->drawText(text, r, format) : 0;
}

namespace {
std::atomic<bool> msimgEnabled{true};
std::atomic<bool> msimgPresent{true};
}  // namespace

bool AlphaBlend(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                BlendFunction blend) {
  return dst && dst->alphaBlend(x, y, w, h, src, sx, sy, sw, sh, blend);
}
bool TransparentBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                    ColorRef key) {
  return dst && dst->transparentBlt(x, y, w, h, src, sx, sy, sw, sh, key);
}

Msimg32Functions lookupMsimg32(bool honourSwitch) {
  if (!msimgPresent || (honourSwitch && !msimgEnabled)) return {};
  return Msimg32Functions{&AlphaBlend, &TransparentBlt};
}
void setMsimg32Enabled(bool enabled) { msimgEnabled = enabled; }
void setMsimg32PresentForTesting(bool present) { msimgPresent = present; }

namespace {
// Entries set by SetSysColors; -1 where the fixed table answers.
int64_t sysColorOverride[32] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
}  // namespace

bool SetSysColors(int count, const int* elements, const ColorRef* colors) {
  if (count < 0 || (count > 0 && (!elements || !colors))) return false;
  for (int i = 0; i < count; ++i)
    if (elements[i] < 0 || elements[i] >= 32) return false;
  for (int i = 0; i < count; ++i) sysColorOverride[elements[i]] = colors[i];
  return true;
}

void ResetSysColors() {
  for (int64_t& c : sysColorOverride) c = -1;
}

ColorRef GetSysColor(int index) {
  if (index >= 0 && index < 32 && sysColorOverride[index] >= 0)
    return static_cast<ColorRef>(sysColorOverride[index]);
  switch (index) {
    case COLOR_MENU:
    case COLOR_ACTIVEBORDER:
    case COLOR_INACTIVEBORDER:
      return RGB(212, 208, 200);
    case COLOR_WINDOW:
      return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
      return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT:
      return RGB(10, 36, 106);
    case COLOR_HIGHLIGHTTEXT:
      return RGB(255, 255, 255);
    case COLOR_BTNFACE:
      return RGB(212, 208, 200);
    case COLOR_BTNSHADOW:
      return RGB(128, 128, 128);
    case COLOR_BTNHIGHLIGHT:
      return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW:
      return RGB(64, 64, 64);
    case COLOR_3DLIGHT:
      return RGB(212, 208, 200);
  }
  return 0;
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      return 16;
    case SM_CXEDGE:
    case SM_CYEDGE:
      return 2;
    case SM_CXICON:
    case SM_CYICON:
      return 32;
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
      return 0;
    case SM_CXVIRTUALSCREEN:
      return 1920;
    case SM_CYVIRTUALSCREEN:
      return 1080;
  }
  return 0;
}

bool saveSurfacePng(const Surface& s, const std::string& path) {
  if (!s.valid()) return false;
  QImage img(s.width, s.height, QImage::Format_RGB32);
  for (int y = 0; y < s.height; ++y) {
    auto* out = reinterpret_cast<std::uint32_t*>(img.scanLine(y));
    for (int x = 0; x < s.width; ++x) {
      if (s.format == PixelFormat::Mono1)
        out[x] = ((s.row(y)[x >> 3] >> (7 - (x & 7))) & 1) ? 0xFFFFFFFFu : 0xFF000000u;
      else
        out[x] = s.row32(y)[x] | 0xFF000000u;
    }
  }
  if (!img.save(QString::fromStdString(path), "PNG")) {
    log(LogLevel::Warning, "could not write %s", path.c_str());
    return false;
  }
  return true;
}

}  // namespace plat

namespace plat {

bool FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height) {
  if (dc == nullptr || region == nullptr || brush == nullptr || width <= 0 || height <= 0)
    return false;
  // The inside: pixels whose neighbours width and height away are inside too.
  Region inner = *region;
  for (const Point d : {Point{width, 0}, Point{-width, 0}, Point{0, height}, Point{0, -height}}) {
    Region moved = *region;
    moved.offset(d.x, d.y);
    inner = Region::combine(inner, moved, RegionOp::And);
  }
  return dc->fillRegion(Region::combine(*region, inner, RegionOp::Diff), brush);
}

}  // namespace plat
