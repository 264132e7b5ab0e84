#include "DSP/EqStepFunctions.h"

#include <cmath>

float BiquadStep(const BiquadStepCoefficients& c, BiquadStepState& s, float x, bool first) {
  if (first) s = {};
  const float w = x - c.a1 * s.w1 - c.a2 * s.w2;
  const float y = c.b0 * w + c.b1 * s.w1 + c.b2 * s.w2;
  s.w2 = s.w1;
  s.w1 = w;
  return y;
}

namespace {

float ShelfStep(float b0, float b1, float k, ShelfStepState& s, float x, bool first) {
  if (first) s = {};
  const float y = b0 * x + b1 * s.x1 - k * s.y1;
  s.x1 = x;
  s.y1 = std::fabs(y) < 1e-34f ? 0.0f : y;  // no denormals in the recursion
  return y;
}

}  // namespace

float HighShelfStep(const ShelfStepCoefficients& c, ShelfStepState& s, float x, bool first) {
  return ShelfStep(1.0f + c.h0 * (1.0f - c.k) / 2.0f, c.k + (c.k - 1.0f) * c.h0 / 2.0f, c.k, s, x,
                   first);
}

float LowShelfStep(const ShelfStepCoefficients& c, ShelfStepState& s, float x, bool first) {
  return ShelfStep(1.0f + (1.0f + c.k) * c.h0 / 2.0f, c.k + (1.0f + c.k) * c.h0 / 2.0f, c.k, s, x,
                   first);
}
