#include "DSP/SamplePrimitives.h"

#include <cmath>

int PeakAbs16(const short* buf, int count) {
  int peak = 0;
  for (int i = 0; i < count; ++i) {
    const int v = buf[i] == -32768 ? 32767 : std::abs(static_cast<int>(buf[i]));
    if (v > peak) peak = v;
  }
  return peak;
}

float PeakAbsFloat(const float* buf, int count) {
  float peak = 0;
  for (int i = 0; i < count; ++i) {
    const float v = std::fabs(buf[i]);
    if (v > peak) peak = v;
  }
  return peak;
}

void FoldToMono16(short* buffer, int samples) {
  for (int i = 0; i + 1 < samples; i += 2) {
    const short v = static_cast<short>((buffer[i] >> 1) + (buffer[i + 1] >> 1));
    buffer[i] = v;
    buffer[i + 1] = v;
  }
}

void InterleaveMono16(const short* a, const short* b, short* dst, int samples) {
  for (int i = 0; i < samples; ++i) {
    dst[2 * i] = a[i];
    dst[2 * i + 1] = b[i];
  }
}
