#include "AudioEffects/RackModuleHelpers.h"

#include "AudioEffects/IAudioEffect.h"

double InterpolateLine(double x, double x0, double y0, double x1, double y1) {
  const double f = (y1 - y0) / (x1 - x0);
  return y1 - x1 * f + f * x;
}

int ParseDecimalText(const char* text, float* out) {
  if (!text || !out || !*text) return 0;
  bool allZero = true;
  for (const char* p = text; *p; ++p)
    if (*p != '0') allZero = false;
  if (allZero) {
    *out = 0.0f;
    return 1;
  }
  bool negative = false, inFraction = false, anyDigit = false, integerStarted = false;
  double integer = 0.0, fraction = 0.0, scale = 0.1;
  for (const char* p = text; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 0x0A && c <= 0x1F) return 0;
    if (c == '-' && !integerStarted && !inFraction) {
      negative = true;
    } else if (c == '.') {
      inFraction = true;
    } else if (c >= '0' && c <= '9') {
      anyDigit = true;
      if (inFraction) {
        fraction += (c - '0') * scale;
        scale *= 0.1;
      } else if (c == '0' && !integerStarted) {
        // A leading zero adds nothing.
      } else {
        integerStarted = true;
        integer = integer * 10.0 + (c - '0');
      }
    }
  }
  if (!anyDigit) return 0;
  const double value = integer + fraction;
  *out = static_cast<float>(negative ? -value : value);
  return 1;
}

bool LinkCrossoverFrequencies(IAudioEffect* effect, int parameter, int value, bool force) {
  if (!effect || effect->GetType(0) != 238) return false;
  if (parameter < 110 || parameter > 112) return false;
  const float old = effect->GetParameterValue(parameter, nullptr, 0, 0);
  effect->SetParameterValue(parameter, static_cast<float>(value), true, false, 0, 0);
  if (force || effect->GetParameterValue(13, nullptr, 0, 0) > 0.9f) {
    const float delta = static_cast<float>(value) - old;
    for (int other = 110; other <= 112; ++other) {
      if (other == parameter) continue;
      const float own = effect->GetParameterValue(other, nullptr, 0, 0);
      effect->SetParameterValue(other, own + delta, true, false, 0, 0);
    }
  }
  return true;
}
