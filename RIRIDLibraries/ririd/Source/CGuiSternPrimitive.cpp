#include "RIRIDLibraries/ririd/Source/CGuiSternPrimitive.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/ui/gdi/Dib.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
// Phases far outside one period would need very many steps to reach theta;
// past this many the rays are left out, as for a star without rays.
constexpr int kMaxRaySteps = 4096;

CGuiFunctionParams curve(int32_t kind, float p0, float p1, float p2, float p3, float p4, float p5) {
  CGuiFunctionParams c;
  c.kind = kind;
  c.count = 6;
  c.p[0] = p0;
  c.p[1] = p1;
  c.p[2] = p2;
  c.p[3] = p3;
  c.p[4] = p4;
  c.p[5] = p5;
  return c;
}

}  // namespace

CGuiSternPrimitive::CGuiSternPrimitive() {
  additive_ = 1;
  SetShape(20, 5, 0.0f);
  SetFunctions(nullptr, nullptr, nullptr);
}

bool CGuiSternPrimitive::SetFunctions(const CGuiFunctionParams* radial,
                                      const CGuiFunctionParams* angular,
                                      const CGuiFunctionParams* core) {
  radial_.SetParameters(radial);
  angular_.SetParameters(angular);
  return core_.SetParameters(core);
}

void CGuiSternPrimitive::SetShape(int radius, int rays, float phase) {
  radius_ = radius;
  rays_ = rays;
  phase_ = phase;
}

uint8_t CGuiSternPrimitive::Intensity(float r, float theta) const {
  const float radius = static_cast<float>(radius_);
  const float core = core_.Evaluate(r / radius);
  float t = core;
  if (rays_ > 0) {
    const float period = kTwoPi / static_cast<float>(rays_);
    float next = phase_;
    int steps = 0;
    while (next <= theta && steps < kMaxRaySteps) {
      next += period;
      ++steps;
    }
    if (next > theta) {
      const float toNext = next - theta;
      const float fromPrev = theta - next + period;
      const float R = radial_.Evaluate(r / radius);
      const float A =
          angular_.Evaluate(r * toNext / radius) + angular_.Evaluate(r * fromPrev / radius);
      t = core + R * A;
    }
  }
  if (!(t >= 0.0f)) return 0;  // negative, or no number at all
  if (t >= 1.0f) return 255;
  return static_cast<uint8_t>(static_cast<int>(t * 256.0f));
}

uint8_t CGuiSternPrimitive::PixelValue(int dx, int dy) const {
  const float r = std::sqrt(static_cast<float>(dx * dx + dy * dy));
  if (r < 0.1f) return 255;
  float theta = std::atan2(static_cast<float>(dy), static_cast<float>(dx));
  if (theta < 0.0f) theta += kTwoPi;
  return Intensity(r, theta);
}

void CGuiSternPrimitive::Render(uint8_t* bits, int width, int height, int cx, int cy, int radius,
                                int rays, float phase, int additive) {
  additive_ = additive;
  SetShape(radius, rays, phase);
  const CGuiFunctionParams radialCurve = curve(1, 1.0f, 0.0f, 0, 0, 0, 0);
  const CGuiFunctionParams angularCurve = curve(4, 1.0f, 0.1f, 0.1f, 0.9f, 0.01f, 0.0f);
  const CGuiFunctionParams coreCurve = curve(4, 0.7f, 0.2f, 0.1f, 0.4f, 0.0f, 0.0f);
  SetFunctions(&radialCurve, &angularCurve, &coreCurve);
  if (bits == nullptr || width <= 0 || height <= 0 || radius <= 0) return;
  const int64_t stride = plat::dibStride(24, width);
  for (int y = std::max(-radius, -cy); y < std::min(radius, height - cy); ++y) {
    uint8_t* row = bits + stride * (cy + y);
    for (int x = std::max(-radius, -cx); x < std::min(radius, width - cx); ++x) {
      const uint8_t v = PixelValue(x, y);
      uint8_t* p = row + 3L * (cx + x);
      for (int c = 0; c < 3; ++c)
        p[c] = additive_ ? static_cast<uint8_t>(std::min(p[c] + v, 255)) : v;
    }
  }
}
