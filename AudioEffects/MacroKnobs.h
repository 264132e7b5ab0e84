// The macro-knob scale of the built-in effects: knobs 0 and 1 run over the
// scale 0 to 240 (default 120) and map linearly onto a parameter's range.
// Pure arithmetic; any thread.
#pragma once

#include <cmath>

struct MacroScale {
  float min = 0.0f;
  float max = 240.0f;
  float def = 120.0f;
};

// The parameter value of a knob position.
inline float MacroToParameter(float value, const MacroScale& s, float pmin, float pmax) {
  if (s.max == s.min) return pmin;
  return pmin + (pmax - pmin) * (value - s.min) / (s.max - s.min);
}

// The knob position of a parameter value, an integral step of the scale:
// min + trunc((p - pmin) x (max - min) / (pmax - pmin)); the scale's minimum
// for an empty range.
inline int ParameterToMacro(float p, const MacroScale& s, float pmin, float pmax) {
  if (pmax == pmin) return static_cast<int>(s.min);
  return static_cast<int>(s.min + std::trunc((p - pmin) * (s.max - s.min) / (pmax - pmin)));
}
