#include "record/SampleConverters.h"

#include <cmath>
#include <cstring>

namespace {

inline int32_t read24(const uint8_t* p) {
  const int32_t v = p[0] | p[1] << 8 | p[2] << 16;
  return (v ^ 0x800000) - 0x800000;
}
inline int32_t read32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline int16_t read16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

constexpr float k24 = 1.0f / 8388608.0f;
constexpr float k31 = 1.0f / 2147483648.0f;
constexpr float k15 = 1.0f / 32768.0f;

}  // namespace

void Pcm24ToFloat(const uint8_t* in, float* out, int count) {
  const int n = count / 3;
  for (int i = 0; i < n; ++i) out[i] = static_cast<float>(read24(in + 3 * i)) * k24;
}

void Pcm32ToFloat(const uint8_t* in, float* out, int count) {
  const int n = count / 4;
  for (int i = 0; i < n; ++i) out[i] = static_cast<float>(read32(in + 4 * i)) * k31;
}

// Runs nothing for a count of 0 (the one step it would take reads and
// writes past empty buffers).
void Pcm24ToPcm16(const uint8_t* in, int16_t* out, int count) {
  const int n = count / 3;
  for (int i = 0; i < n; ++i) out[i] = static_cast<int16_t>(read24(in + 3 * i) >> 8);
}

void Pcm32ToPcm16(const uint8_t* in, int16_t* out, int count) {
  const int n = count / 4;
  for (int i = 0; i < n; ++i) out[i] = static_cast<int16_t>(read32(in + 4 * i) >> 16);
}

void Pcm24StereoToFloatPair(const uint8_t* in, float* left, float* right, int count) {
  const int n = count / 6;  // whole frames only: a partial one has no right sample
  for (int i = 0; i < n; ++i) {
    left[i] = static_cast<float>(read24(in + 6 * i)) * k24;
    right[i] = static_cast<float>(read24(in + 6 * i + 3)) * k24;
  }
}

void Pcm32StereoToFloatPair(const uint8_t* in, float* left, float* right, int count) {
  const int n = count / 8;
  for (int i = 0; i < n; ++i) {
    left[i] = static_cast<float>(read32(in + 8 * i)) * k31;
    right[i] = static_cast<float>(read32(in + 8 * i + 4)) * k31;
  }
}

void Pcm16ToFloat(const uint8_t* in, float* out, int count) {
  for (int i = count / 2 - 1; i >= 0; --i) out[i] = static_cast<float>(read16(in + 2 * i)) * k15;
}

void Pcm16StereoToFloatPair(const uint8_t* in, float* left, float* right, int count) {
  const int n = count / 4;
  for (int i = 0; i < n; ++i) {
    left[i] = static_cast<float>(read16(in + 4 * i)) * k15;
    right[i] = static_cast<float>(read16(in + 4 * i + 2)) * k15;
  }
}

void FloatToPcm24(const float* in, uint8_t* out, int count) {
  for (int i = 0; i < count; ++i) {
    const float scaled = in[i] * 8388608.0f;
    // NaN and everything outside the range land on the ends.
    int32_t v = scaled >= 8388607.0f   ? 8388607
                : scaled > -8388608.0f ? static_cast<int32_t>(std::lrint(scaled))
                                       : -8388608;
    out[3 * i] = static_cast<uint8_t>(v);
    out[3 * i + 1] = static_cast<uint8_t>(v >> 8);
    out[3 * i + 2] = static_cast<uint8_t>(v >> 16);
  }
}
