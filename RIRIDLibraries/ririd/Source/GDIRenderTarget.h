// Where markup text is measured and drawn. FontFormat carries the character
// formatting (font fields in the order of the font-creation call, then the
// face and the text colour) through the whole renderer; IRenderTarget is the
// one drawing interface the entities use; GDIRenderTarget draws into a
// device context it does not own, creating and deleting a font on every
// call (nothing is cached: runs measure once, so the cost falls on drawing).
//
// GUI thread only; a target lives for one paint.
#pragma once

#include <cstdint>
#include <string>

#include "RIRIDLibraries/ririd/Source/QVProperty.h"
#include "platform/ui/gdi/Gdi.h"

struct FontFormat {
  int32_t height = 16;  // positive: cell height, negative: character height, 0: the face's default
  int32_t width = 0;
  int32_t escapement = 0;
  int32_t orientation = 0;
  int32_t weight = 400;
  uint8_t italic = 0;
  uint8_t underline = 0;
  uint8_t strikeOut = 0;
  uint8_t charSet = 1;  // DEFAULT_CHARSET
  uint8_t outPrecision = 0;
  uint8_t clipPrecision = 0;
  uint8_t quality = 5;  // CLEARTYPE_QUALITY
  uint8_t pitchAndFamily = 0;
  std::string faceName = "Arial";
  uint8_t red = 0, green = 0, blue = 0;

  void setColor(uint8_t r, uint8_t g, uint8_t b) {
    red = r;
    green = g;
    blue = b;
  }
  plat::ColorRef colorRef() const { return plat::RGB(red, green, blue); }
  bool operator==(const FontFormat&) const = default;
};

class IRenderTarget {
 public:
  virtual ~IRenderTarget() = default;
  // Fills (left, top) to (right, bottom) with the colour (three bytes red,
  // green, blue).
  virtual void fillRect(int left, int top, int right, int bottom, const uint8_t* rgb) = 0;
  // Draws (flags 0) or measures (DT_CALCRECT) the text in the format within
  // the rectangle; writes the font's descent and the extent (the computed
  // one when measuring, else the rectangle's size) and returns `result`.
  virtual plat::Size* drawText(plat::Size* result, const std::string& text,
                               const FontFormat& format, plat::Rect rect, int* descent,
                               unsigned flags) = 0;
};

using RenderTargetPtr = SmartPointer<IRenderTarget>;

class GDIRenderTarget : public IRenderTarget {
 public:
  explicit GDIRenderTarget(plat::HDC dc) : dc_(dc) {}
  // Nothing without a device context.
  void fillRect(int left, int top, int right, int bottom, const uint8_t* rgb) override;
  // "&" is always drawn as itself (no prefix underlining). Without a device
  // context nothing is drawn and the extent is 0 by 0.
  plat::Size* drawText(plat::Size* result, const std::string& text, const FontFormat& format,
                       plat::Rect rect, int* descent, unsigned flags) override;

 private:
  plat::HDC dc_;
};
