// A bitmap font: a strip of glyph pictures (dark on white, 24-bit) and a
// description of each glyph's width. Draws single-line text scaled to any
// height in a text colour, over a background colour or over a captured
// background picture, composing the string off screen before one copy to
// the target. The skinned dialog draws its caption with it; the mixer its
// numeric displays.
//
// Font files, from a font name (a path without extension, at most 235
// characters): "<name>.bmp" and "<name>.bmp.description.txt". The
// description: one free line, four integers ("%i": the last is the glyph
// height, replaced by the picture's), then one ". code : width" line per
// glyph. Codes above 255 are skipped; a code of 0, a line without '.' or
// ':' (an empty one too) fails the load.
//
// A second Load starts from a fresh mapper (widths and code range of the
// earlier font are dropped); a picture that is not 24-bit is converted to
// 24 bits before the glyphs are cut.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "RIRIDLibraries/ririd/Source/CQVDCLayer.h"
#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"

class CQVTexFontMapper {
 public:
  static constexpr int kMaxFontName = 235;
  static constexpr int kMaxLine = 1023;
  static constexpr uint32_t kFlagUseBackground = 1;

  CQVTexFontMapper();
  virtual ~CQVTexFontMapper();
  CQVTexFontMapper(const CQVTexFontMapper&) = delete;
  CQVTexFontMapper& operator=(const CQVTexFontMapper&) = delete;

  bool Load(const char* fontName);
  bool DrawString(plat::HDC dc, int x, int y, const char* text, int length, int height);
  void SetTextColor(plat::ColorRef colour);
  void SetBackgroundColor(plat::ColorRef colour);
  bool SetBackground(plat::HDC dc, const plat::Rect* rect);
  void SetFlags(uint32_t flags) { flags_ = flags; }

  bool IsLoaded() const { return loaded_; }
  int GetGlyphWidth(int code) const { return code >= 0 && code < 256 ? widths_[code] : 0; }
  // The width the glyph takes at a text height (rounded, halves away from 0).
  int GetScaledWidth(int code, int height) const;
  // The total width of the text at a height (bytes outside the range count 0).
  int GetTextWidth(const char* text, int length, int height) const;
  int GetFirstCode() const { return first_; }
  int GetLastCode() const { return last_; }
  int GetGlyphHeight() const { return glyphHeight_; }
  plat::ColorRef GetTextColor() const { return textColor_; }
  plat::ColorRef GetBackgroundColor() const { return backgroundColor_; }
  uint32_t GetFlags() const { return flags_; }

 private:
  void reset();
  bool readDescription(const char* path);
  void drawGlyph(const CQV_DIB& glyph, plat::HDC target, int gx, int gy, int w, int h, int ox,
                 int oy);
  plat::ColorRef backgroundAt(int x, int y) const;

  int widths_[256];
  std::unique_ptr<CQV_DIB[]> glyphs_;
  int first_ = 255;
  int last_ = 0;
  int glyphHeight_ = 0;
  plat::ColorRef textColor_ = 0;
  plat::ColorRef backgroundColor_ = 0xFFFFFF;
  CQVDCLayer background_;
  plat::Rect backgroundRect_{};
  uint32_t flags_ = 0;
  bool loaded_ = false;
};
