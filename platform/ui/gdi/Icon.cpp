#include "platform/ui/gdi/Icon.h"

#include <map>

#include "platform/base/Log.h"
#include "platform/base/Paths.h"

namespace plat {

std::unique_ptr<Icon> Icon::fromPicture(const DecodedPicture& picture) {
  if (picture.bitsPerPixel != 32 || picture.width <= 0 || picture.height <= 0 ||
      picture.stride < std::int64_t{picture.width} * 4 ||
      static_cast<std::int64_t>(picture.bits.size()) < picture.stride * picture.height)
    return nullptr;
  std::unique_ptr<Icon> icon(new Icon);
  icon->width_ = picture.width;
  icon->height_ = picture.height;
  icon->pixels_.resize(static_cast<std::size_t>(picture.width) * picture.height);
  for (int y = 0; y < picture.height; ++y) {
    const std::uint8_t* row = picture.bits.data() + (picture.height - 1 - y) * picture.stride;
    for (int x = 0; x < picture.width; ++x) {
      const std::uint8_t* p = row + 4 * x;
      icon->pixels_[static_cast<std::size_t>(y) * picture.width + x] = bgra(p[0], p[1], p[2], p[3]);
    }
  }
  return icon;
}

bool DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, unsigned, HBRUSH,
                unsigned flags) {
  if (!dc || !icon || (flags & DI_NORMAL) == 0) return false;
  if (cx <= 0) cx = icon->width();
  if (cy <= 0) cy = icon->height();
  for (int row = 0; row < cy; ++row) {
    const int sy = static_cast<int>(static_cast<std::int64_t>(row) * icon->height() / cy);
    for (int col = 0; col < cx; ++col) {
      const int sx = static_cast<int>(static_cast<std::int64_t>(col) * icon->width() / cx);
      const Bgra p = icon->pixel(sx, sy);
      const int a = static_cast<int>(p >> 24);
      const int b = p & 0xFF, g = (p >> 8) & 0xFF, r = (p >> 16) & 0xFF;
      if ((flags & DI_NORMAL) == DI_MASK) {
        if (a) dc->setPixelV(x + col, y + row, RGB(0, 0, 0));
        continue;
      }
      if ((flags & DI_NORMAL) == DI_IMAGE || a == 255) {
        dc->setPixelV(x + col, y + row, RGB(r, g, b));
        continue;
      }
      if (a == 0) continue;
      const ColorRef d = dc->getPixel(x + col, y + row);
      if (d == CLR_INVALID) continue;
      const auto mix = [a](int s, int t) { return (a * s + (255 - a) * t) / 255; };
      dc->setPixelV(x + col, y + row,
                    RGB(mix(r, GetRValue(d)), mix(g, GetGValue(d)), mix(b, GetBValue(d))));
    }
  }
  return true;
}

bool DrawIcon(HDC dc, int x, int y, HICON icon) {
  return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL);
}

const char* iconResourceName(int id) {
  switch (id) {
    case IDI_APPLICATION:
      return "bitmaps/icons/application.png";
    case IDI_ERROR:
      return "bitmaps/icons/error.png";
    case IDI_QUESTION:
      return "bitmaps/icons/question.png";
    case IDI_WARNING:
      return "bitmaps/icons/warning.png";
    case IDI_INFORMATION:
      return "bitmaps/icons/information.png";
    default:
      return "";
  }
}

HICON LoadIcon(std::nullptr_t, int id) {
  // A failure is remembered as an empty entry: it is read and reported once.
  static std::map<int, std::unique_ptr<Icon>> loaded;
  auto it = loaded.find(id);
  if (it != loaded.end()) return it->second.get();
  const std::string name = iconResourceName(id);
  if (name.empty()) return nullptr;
  std::unique_ptr<Icon>& entry = loaded[id];
  const auto path = resourcePath(name);
  if (!path) {
    log(LogLevel::Warning, "icon resource missing: %s", name.c_str());
    return nullptr;
  }
  auto picture = decodePngFile(path->string());
  entry = picture ? Icon::fromPicture(*picture) : nullptr;
  if (!entry) log(LogLevel::Warning, "icon resource unreadable: %s", name.c_str());
  return entry.get();
}

}  // namespace plat
