// The star painter: a sparkle of a bright centre and a number of rays, drawn
// into 24-bit pixel rows. Three curves shape it: one over the distance from
// the centre (radial), one across each ray (angular) and one for the glow of
// the core. The star animation of the universal button calls Render once a
// frame with a growing radius and a turning phase, adding onto a picture.
//
// Plain values; any thread. Render touches only the square of side
// 2 x radius around the centre, cut at the picture's edges.
#pragma once

#include <cstdint>

#include "RIRIDLibraries/ririd/Source/CGuiFunction.h"

class CGuiSternPrimitive {
 public:
  CGuiSternPrimitive();
  virtual ~CGuiSternPrimitive() = default;

  // SetParameters on the radial, angular and core curves, in this order;
  // the core curve's result.
  bool SetFunctions(const CGuiFunctionParams* radial, const CGuiFunctionParams* angular,
                    const CGuiFunctionParams* core);
  void SetShape(int radius, int rays, float phase);
  // Brightness 0..255 at polar coordinates around the centre. With no rays
  // (rays of 0 or less) only the core shines.
  uint8_t Intensity(float r, float theta) const;
  // Brightness at an offset from the centre; the centre pixel is 255.
  uint8_t PixelValue(int dx, int dy) const;
  // Paints the star centred at (cx, cy) into 24-bit rows padded to 4 bytes,
  // in memory order: each byte becomes min(byte + value, 255) with
  // additive, else the value.
  void Render(uint8_t* bits, int width, int height, int cx, int cy, int radius, int rays,
              float phase, int additive);

  int GetRadius() const { return radius_; }
  int GetRays() const { return rays_; }
  float GetPhase() const { return phase_; }

 private:
  int additive_ = 1;
  int radius_ = 20;
  int rays_ = 5;
  float phase_ = 0.0f;
  CGuiFunction radial_;
  CGuiFunction angular_;
  CGuiFunction core_;
};
