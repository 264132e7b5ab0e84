#include "platform/ui/gdi/GdiObjects.h"

#include <algorithm>
#include <cstring>

#include "platform/base/Log.h"

namespace plat {

namespace {

bool sizeFits(int width, int height, std::int64_t rowBytes) {
  return width > 0 && height > 0 && width <= kMaxBitmapDimension && height <= kMaxBitmapDimension &&
         rowBytes * height <= kMaxBitmapBytes;
}

std::int64_t monoRowBytes(int width) { return ((std::int64_t{width} + 15) / 16) * 2; }

}  // namespace

std::unique_ptr<Bitmap> Bitmap::createCompatible(int width, int height) {
  if (width == 0 || height == 0) return createMonochrome(1, 1, nullptr);
  if (!sizeFits(width, height, std::int64_t{width} * 4)) {
    log(LogLevel::Warning, "compatible bitmap refused: %d x %d", width, height);
    return nullptr;
  }
  std::unique_ptr<Bitmap> b(new Bitmap);
  b->width_ = width;
  b->height_ = height;
  b->rowBytes_ = static_cast<std::size_t>(width) * 4;
  b->pixels_.assign(b->rowBytes_ * static_cast<std::size_t>(height), 0);
  return b;
}

std::unique_ptr<Bitmap> Bitmap::createMonochrome(int width, int height, const void* bits) {
  if (!sizeFits(width, height, monoRowBytes(width))) {
    log(LogLevel::Warning, "monochrome bitmap refused: %d x %d", width, height);
    return nullptr;
  }
  std::unique_ptr<Bitmap> b(new Bitmap);
  b->width_ = width;
  b->height_ = height;
  b->format_ = PixelFormat::Mono1;
  b->rowBytes_ = static_cast<std::size_t>(monoRowBytes(width));
  b->pixels_.assign(b->rowBytes_ * static_cast<std::size_t>(height), 0);
  if (bits) std::memcpy(b->pixels_.data(), bits, b->pixels_.size());
  return b;
}

std::unique_ptr<Bitmap> Bitmap::createDibSection(const BitmapInfo& info, void** bits) {
  if (bits) *bits = nullptr;
  auto f = describeDib(info);
  if (!f) return nullptr;
  if (f->bitsPerPixel != 32 || info.bmiHeader.biCompression != BI_RGB) {
    log(LogLevel::Warning, "DIB section refused: only 32-bit BI_RGB sections are kept (%d bpp)",
        f->bitsPerPixel);
    return nullptr;
  }
  std::unique_ptr<Bitmap> b(new Bitmap);
  b->width_ = f->width;
  b->height_ = f->height;
  b->dibSection_ = true;
  b->topDown_ = f->topDown;
  b->rowBytes_ = static_cast<std::size_t>(f->stride);
  b->pixels_.assign(static_cast<std::size_t>(f->imageBytes), 0);
  if (bits) *bits = b->pixels_.data();
  return b;
}

Surface Bitmap::surface() {
  Surface s;
  s.width = width_;
  s.height = height_;
  s.format = format_;
  const auto stride = static_cast<std::ptrdiff_t>(rowBytes_);
  if (topDown_) {
    s.data = pixels_.data();
    s.stride = stride;
  } else {
    s.data = pixels_.data() + stride * (height_ - 1);
    s.stride = -stride;
  }
  return s;
}

BitmapDescription Bitmap::describe() {
  BitmapDescription d;
  d.bmWidth = width_;
  d.bmHeight = height_;
  d.bmWidthBytes = static_cast<int>(rowBytes_);
  d.bmBitsPixel = bitsPerPixel();
  d.bmBits = dibSection_ ? pixels_.data() : nullptr;
  return d;
}

long Bitmap::getBits(long count, void* out) {
  if (!out || count <= 0) return 0;
  const long total = static_cast<long>(pixels_.size());
  const long n = std::min(count, total);
  Surface s = surface();
  auto* dst = static_cast<std::uint8_t*>(out);
  for (long done = 0, y = 0; done < n; ++y) {
    const long k = std::min<long>(static_cast<long>(rowBytes_), n - done);
    std::memcpy(dst + done, s.row(static_cast<int>(y)), static_cast<std::size_t>(k));
    done += k;
  }
  return n;
}

long Bitmap::setBits(long count, const void* in) {
  if (!in || count <= 0) return 0;
  const long total = static_cast<long>(pixels_.size());
  const long n = std::min(count, total);
  Surface s = surface();
  const auto* src = static_cast<const std::uint8_t*>(in);
  for (long done = 0, y = 0; done < n; ++y) {
    const long k = std::min<long>(static_cast<long>(rowBytes_), n - done);
    std::memcpy(s.row(static_cast<int>(y)), src + done, static_cast<std::size_t>(k));
    done += k;
  }
  return n;
}

std::unique_ptr<Brush> Brush::solid(ColorRef c) {
  std::unique_ptr<Brush> b(new Brush);
  b->kind_ = BrushKind::Solid;
  b->color_ = c;
  return b;
}

std::unique_ptr<Brush> Brush::hatch(HatchStyle style, ColorRef c) {
  std::unique_ptr<Brush> b(new Brush);
  b->kind_ = BrushKind::Hatch;
  b->color_ = c;
  b->hatch_ = style;
  return b;
}

std::unique_ptr<Brush> Brush::pattern(Bitmap& bitmap) {
  std::unique_ptr<Brush> b(new Brush);
  b->kind_ = BrushKind::Pattern;
  Surface s = bitmap.surface();
  b->patternW_ = s.width;
  b->patternH_ = s.height;
  b->patternMono_ = s.format == PixelFormat::Mono1;
  b->pattern_.resize(static_cast<std::size_t>(s.width) * s.height);
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x)
      b->pattern_[static_cast<std::size_t>(y) * s.width + x] =
          b->patternMono_ ? (s.row(y)[x >> 3] >> (7 - (x & 7))) & 1 : s.row32(y)[x];
  return b;
}

std::unique_ptr<Brush> Brush::null() { return std::unique_ptr<Brush>(new Brush); }

bool Brush::hatchBit(int x, int y) const {
  switch (hatch_) {
    case HatchStyle::Horizontal:
      return y == 0;
    case HatchStyle::Vertical:
      return x == 0;
    case HatchStyle::FDiagonal:
      return x == y;
    case HatchStyle::BDiagonal:
      return x + y == 7;
    case HatchStyle::Cross:
      return x == 0 || y == 0;
    case HatchStyle::DiagCross:
      return x == y || x + y == 7;
  }
  return false;
}

namespace {

template <typename T>
T* makeStock(std::unique_ptr<T> p) {
  p->markStock();
  return p.release();  // lives for the whole process
}

LogFont defaultGuiLogFont() {
  LogFont lf;
  lf.lfHeight = -11;
  std::strncpy(lf.lfFaceName, "MS Shell Dlg", kLogFontFaceSize - 1);
  return lf;
}

}  // namespace

Brush* stockBrush(StockObject which) {
  static Brush* brushes[] = {
      makeStock(Brush::solid(RGB(255, 255, 255))), makeStock(Brush::solid(RGB(192, 192, 192))),
      makeStock(Brush::solid(RGB(128, 128, 128))), makeStock(Brush::solid(RGB(64, 64, 64))),
      makeStock(Brush::solid(RGB(0, 0, 0))),       makeStock(Brush::null())};
  const int i = static_cast<int>(which);
  return i >= 0 && i <= 5 ? brushes[i] : nullptr;
}

Pen* stockPen(StockObject which) {
  static Pen* pens[] = {makeStock(std::make_unique<Pen>(PenStyle::Solid, 1, RGB(255, 255, 255))),
                        makeStock(std::make_unique<Pen>(PenStyle::Solid, 1, RGB(0, 0, 0))),
                        makeStock(std::make_unique<Pen>(PenStyle::Null, 1, RGB(0, 0, 0)))};
  const int i = static_cast<int>(which) - 6;
  return i >= 0 && i <= 2 ? pens[i] : nullptr;
}

Font* stockFont(StockObject which) {
  static Font* gui = makeStock(std::make_unique<Font>(defaultGuiLogFont()));
  return which == StockObject::SystemFont || which == StockObject::DefaultGuiFont ? gui : nullptr;
}

Bitmap* stockBitmap() {
  static Bitmap* b = makeStock(Bitmap::createMonochrome(1, 1, nullptr));
  return b;
}

GdiObject* GetStockObject(StockObject which) {
  if (Brush* b = stockBrush(which)) return b;
  if (Pen* p = stockPen(which)) return p;
  return stockFont(which);
}

bool DeleteObject(GdiObject* object) {
  if (!object || object->isStock()) return false;
  delete object;
  return true;
}

}  // namespace plat
