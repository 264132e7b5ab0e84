#include "arranger/model/CurveDbScale.h"

#include <algorithm>
#include <cmath>

double CurveDbToPosition(double dB) {
  if (dB <= -100.0) return 0.0;
  if (dB <= -30.0) return (dB + 100.0) / 140.0;
  return (dB + 30.0) / 72.0 + 0.5;
}

double CurvePositionToDb(double position) {
  if (position <= 0.0) return -100.0;
  if (position <= 0.5) return position * 140.0 - 100.0;
  return (position - 0.5) * 72.0 - 30.0;
}

double CurveValueToDbPosition(double value) {
  const double gain = (value + 32768.0) / 65536.0;
  if (gain <= 0.0) return 0.0;
  return CurveDbToPosition(20.0 * std::log10(gain));
}

double CurveDbPositionToValue(double position) {
  if (position <= 0.0) return -32768.0;
  const double gain = std::pow(10.0, CurvePositionToDb(position) / 20.0);
  return std::clamp(gain * 65536.0 - 32768.0, -32768.0, 32767.0);
}
