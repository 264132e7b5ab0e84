// The bitmap font mapper (see the header).
#include "RIRIDLibraries/ririd/Source/CQVTexFontMapper.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "platform/base/Log.h"

namespace {

// The number that starts at text (blanks skipped, an optional sign, digits
// up to the first other character); false when no digit follows.
bool leadingNumber(const char* text, long* out) {
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  if (*text < '0' || *text > '9') return false;
  long v = 0;
  while (*text >= '0' && *text <= '9') {
    if (v < 100000000) v = v * 10 + (*text - '0');
    ++text;
  }
  *out = negative ? -v : v;
  return true;
}

// The number two characters after the first occurrence of separator.
bool numberAfter(const std::string& line, char separator, long* out) {
  const size_t at = line.find(separator);
  if (at == std::string::npos || at + 2 > line.size()) return false;
  return leadingNumber(line.c_str() + at + 2, out);
}

// Reads one line, cut to max characters (the rest of a longer line is
// dropped, never taken as a line of its own). False at the end of the file.
bool readLine(std::istream& in, std::string* line, size_t max) {
  if (!std::getline(in, *line)) return false;
  if (!line->empty() && line->back() == '\r') line->pop_back();
  if (line->size() > max) line->resize(max);
  return true;
}

// One integer as "%i" reads it: optional sign, 0x hex, leading-0 octal.
bool readInteger(std::istream& in, long* out) {
  std::string token;
  if (!(in >> token)) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(token.c_str(), &end, 0);
  if (end == token.c_str() || *end != 0 || errno != 0) return false;
  *out = v;
  return true;
}

}  // namespace

CQVTexFontMapper::CQVTexFontMapper() : glyphs_(new CQV_DIB[256]) { reset(); }

CQVTexFontMapper::~CQVTexFontMapper() = default;

void CQVTexFontMapper::reset() {
  std::memset(widths_, 0, sizeof widths_);
  for (int i = 0; i < 256; ++i) glyphs_[i].Free();
  first_ = 255;
  last_ = 0;
  glyphHeight_ = 0;
  loaded_ = false;
}

bool CQVTexFontMapper::readDescription(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  if (!readLine(in, &line, 255)) return false;  // the free first line
  long numbers[4];
  for (long& n : numbers)
    if (!readInteger(in, &n)) return false;
  glyphHeight_ = static_cast<int>(numbers[3]);
  // "%i\n" takes the white space after the fourth number, blank lines too.
  in >> std::ws;
  while (readLine(in, &line, kMaxLine)) {
    long code = 0, width = 0;
    if (line.find('.') == std::string::npos || line.find(':') == std::string::npos) return false;
    if (!numberAfter(line, '.', &code) || code == 0) return false;
    if (!numberAfter(line, ':', &width)) return false;
    if (code < 0 || code > 255) continue;
    if (width < 0) return false;
    widths_[code] = static_cast<int>(width);
    first_ = std::min(first_, static_cast<int>(code));
    last_ = std::max(last_, static_cast<int>(code));
  }
  return true;
}

bool CQVTexFontMapper::Load(const char* fontName) {
  reset();
  if (fontName == nullptr || *fontName == 0) return false;
  std::string name(fontName);
  if (name.size() > kMaxFontName) name.resize(kMaxFontName);
  const std::string picture = name + ".bmp";
  const std::string description = picture + ".description.txt";
  if (std::FILE* f = std::fopen(picture.c_str(), "rb"))
    std::fclose(f);
  else {
    plat::log(plat::LogLevel::Warning, "bitmap font picture missing: %s", picture.c_str());
    return false;
  }
  if (!readDescription(description.c_str())) {
    plat::log(plat::LogLevel::Warning, "bitmap font description unreadable: %s",
              description.c_str());
    reset();
    return false;
  }
  CQV_DIB strip;
  if (!strip.LoadFromFile(picture.c_str())) {
    plat::log(plat::LogLevel::Warning, "bitmap font picture unreadable: %s", picture.c_str());
    reset();
    return false;
  }
  // The per-pixel blend reads three bytes a pixel.
  if (strip.GetBitCount() != 24 && strip.ConvertTo(24) == 0) {
    plat::log(plat::LogLevel::Warning, "bitmap font picture not convertible: %s", picture.c_str());
    reset();
    return false;
  }
  glyphHeight_ = strip.GetAbsHeight();
  int x = 0;
  for (int c = first_; c <= last_; ++c) {
    const int w = widths_[c];
    if (w == 0) continue;
    const plat::Rect part{x, 0, x + w, glyphHeight_};
    if (part.right > strip.GetWidth() || !glyphs_[c].LoadFromDIB(&strip, &part)) {
      plat::log(plat::LogLevel::Warning, "bitmap font glyphs exceed the picture: %s",
                picture.c_str());
      reset();
      return false;
    }
    x += w;
  }
  loaded_ = true;
  return true;
}

int CQVTexFontMapper::GetScaledWidth(int code, int height) const {
  if (code < first_ || code > last_ || glyphHeight_ <= 0) return 0;
  const double s = static_cast<double>(height) / glyphHeight_;
  return static_cast<int>(RoundToInt(widths_[code] * s));
}

int CQVTexFontMapper::GetTextWidth(const char* text, int length, int height) const {
  if (text == nullptr) return 0;
  int total = 0;
  for (int i = 0; i < length; ++i)
    total += GetScaledWidth(static_cast<unsigned char>(text[i]), height);
  return total;
}

void CQVTexFontMapper::SetTextColor(plat::ColorRef colour) {
  if (colour != textColor_) textColor_ = colour;
}

void CQVTexFontMapper::SetBackgroundColor(plat::ColorRef colour) {
  if (colour != backgroundColor_) backgroundColor_ = colour;
}

bool CQVTexFontMapper::SetBackground(plat::HDC dc, const plat::Rect* rect) {
  if (dc == nullptr || rect == nullptr) return true;
  background_.CreateFromDC(dc, plat::Rect{0, 0, rect->right, rect->bottom}, true);
  backgroundRect_ = *rect;
  return true;
}

plat::ColorRef CQVTexFontMapper::backgroundAt(int x, int y) const {
  plat::HBITMAP bitmap = background_.GetBitmap();
  if ((flags_ & kFlagUseBackground) == 0 || bitmap == nullptr) return backgroundColor_;
  const plat::Surface s = bitmap->surface();
  if (!s.valid() || x < 0 || y < 0 || x >= s.width || y >= s.height) return backgroundColor_;
  return plat::colorRefFromBgra(s.row32(y)[x]);
}

void CQVTexFontMapper::drawGlyph(const CQV_DIB& glyph, plat::HDC target, int gx, int gy, int w,
                                 int h, int ox, int oy) {
  CQV_DIB copy;
  const plat::Rect whole{0, 0, glyph.GetWidth(), glyph.GetAbsHeight()};
  // Colour-on-colour stretching: each pixel is the nearest of the glyph.
  if (!copy.LoadFromDIBScaled(&glyph, &whole, w, h, QVDIB_IMG_STRETCH, 0)) return;
  if (copy.GetBitCount() != 24) return;
  const double tr = plat::GetRValue(textColor_), tg = plat::GetGValue(textColor_),
               tb = plat::GetBValue(textColor_);
  const int rows = copy.GetAbsHeight(), cols = copy.GetWidth();
  for (int r = 0; r < rows; ++r) {
    uint8_t* p = copy.GetRow(r);
    for (int i = 0; i < cols; ++i, p += 3) {
      const int B = p[0], G = p[1], R = p[2];
      const plat::ColorRef bg = backgroundAt(gx + i + ox, gy + r + oy);
      if (B == 255 && G == 255 && R == 255) {
        p[0] = plat::GetBValue(bg);
        p[1] = plat::GetGValue(bg);
        p[2] = plat::GetRValue(bg);
        continue;
      }
      const double a = 1.0 - (0.001167578125 * R + 0.00229140625 * G + 0.000447265625 * B);
      p[0] = static_cast<uint8_t>(tb * a + plat::GetBValue(bg) * (1.0 - a));
      p[1] = static_cast<uint8_t>(tg * a + plat::GetGValue(bg) * (1.0 - a));
      p[2] = static_cast<uint8_t>(tr * a + plat::GetRValue(bg) * (1.0 - a));
    }
  }
  copy.Draw(target, gx, gy, plat::SRCCOPY);
}

bool CQVTexFontMapper::DrawString(plat::HDC dc, int x, int y, const char* text, int length,
                                  int height) {
  if (!loaded_ || dc == nullptr || text == nullptr || length <= 0 || height <= 0) return false;
  const int total = GetTextWidth(text, length, height);
  if (total <= 0) return true;  // nothing of the text is in the font
  auto bitmap = plat::Bitmap::createCompatible(total, height);
  if (!bitmap) return false;
  plat::DeviceContext memory;
  memory.selectBitmap(bitmap.get());
  plat::HDC mem = &memory;
  if ((flags_ & kFlagUseBackground) != 0 && background_.IsValid())
    background_.BlitTo(mem, &backgroundRect_);
  else
    memory.fillSolidRect(plat::Rect{0, 0, total, height}, backgroundColor_);
  const bool offset = (flags_ & kFlagUseBackground) != 0;
  int advance = 0;
  for (int i = 0; i < length; ++i) {
    const int c = static_cast<unsigned char>(text[i]);
    const int w = GetScaledWidth(c, height);
    if (c < first_ || c > last_) continue;
    if (w > 0 && glyphs_[c].GetHeader() != nullptr)
      drawGlyph(glyphs_[c], mem, advance, 0, w, height, offset ? x : 0, offset ? y : 0);
    advance += w;
  }
  plat::BitBlt(dc, x, y, total, height, mem, 0, 0, plat::SRCCOPY);
  return true;
}
