// Mixing two images of the same size byte by byte: the fade mix weighs the
// destination with its level and the source with the rest (255 - level).
// The button animations blend their effect image with the saved picture
// through it.
//
// Plain values; any thread.
#pragma once

#include <cstdint>

class CGuiVidMixEff {
 public:
  virtual ~CGuiVidMixEff() = default;
  // destination := mix (destination, source) over every byte of images of
  // width x height at bitsPerPixel, rows padded to 4 bytes.
  virtual void Apply(uint8_t* destination, const uint8_t* source, int width, int height,
                     int bitsPerPixel) = 0;
};

class CGuiFadeMix : public CGuiVidMixEff {
 public:
  // Unless the second weight is fixed it is refreshed to 255 - level; with
  // weights adding up to 256 or more, the sum saturates at 255.
  void Apply(uint8_t* destination, const uint8_t* source, int width, int height,
             int bitsPerPixel) override;

  uint8_t level = 255;
  uint8_t weight = 0;  // of the source
  bool fixedWeight = false;
};
