#include "DSP/SamplePrimitives.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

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

namespace {

int32_t read24(const unsigned char* p) {
  const int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
  return (v & 0x800000) ? v - 0x1000000 : v;
}

void write24(unsigned char* p, int32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
}

template <typename Get, typename Put>
int resample(int* phase, int frames, int srcFrames, int64_t step, int channels, Get get, Put put) {
  int64_t pos = *phase;
  const int last = srcFrames - 1;
  for (int f = 0; f < frames; ++f, pos += step) {
    int i = static_cast<int>(pos >> 16);
    if (i > last) i = last;
    const int j = i < last ? i + 1 : last;
    const int64_t frac = pos & 0xFFFF;
    for (int c = 0; c < channels; ++c)
      put(f * channels + c, get(i * channels + c), get(j * channels + c), frac);
  }
  *phase = static_cast<int>(pos & 0xFFFF);
  return static_cast<int>(pos >> 16);
}

}  // namespace

void FoldToMono24(unsigned char* buffer, int frames) {
  for (int f = 0; f < frames; ++f) {
    unsigned char* p = buffer + 6 * static_cast<size_t>(f);
    const int32_t v = (read24(p) >> 1) + (read24(p + 3) >> 1);
    write24(p, v);
    write24(p + 3, v);
  }
}

void FoldToMono32(int* buffer, int frames) {
  for (int f = 0; f < frames; ++f) {
    const int v = (buffer[2 * f] >> 1) + (buffer[2 * f + 1] >> 1);
    buffer[2 * f] = v;
    buffer[2 * f + 1] = v;
  }
}

void FoldToMonoFloat(float* buffer, int frames) {
  for (int f = 0; f < frames; ++f) {
    const float v = (buffer[2 * f] + buffer[2 * f + 1]) * 0.5f;
    buffer[2 * f] = v;
    buffer[2 * f + 1] = v;
  }
}

int ResampleLinear(int* phase, int sampleKind, void* dst, const void* src, int samples,
                   int srcFrames, double factor, int channels) {
  if (!phase || !dst || !src || samples <= 0 || srcFrames <= 0 || channels <= 0) return 0;
  const int frames = samples / channels;
  const int64_t step = static_cast<int64_t>(factor * 65536.0);
  auto lerp = [](int64_t a, int64_t b, int64_t frac) { return a + (((b - a) * frac) >> 16); };
  switch (sampleKind) {
    case 0: {
      auto* s = static_cast<const int16_t*>(src);
      auto* d = static_cast<int16_t*>(dst);
      return resample(
          phase, frames, srcFrames, step, channels, [&](int k) { return int64_t{s[k]}; },
          [&](int k, int64_t a, int64_t b, int64_t fr) {
            d[k] = static_cast<int16_t>(lerp(a, b, fr));
          });
    }
    case 4: {
      auto* s = static_cast<const unsigned char*>(src);
      auto* d = static_cast<unsigned char*>(dst);
      return resample(
          phase, frames, srcFrames, step, channels,
          [&](int k) { return int64_t{read24(s + 3 * static_cast<size_t>(k))}; },
          [&](int k, int64_t a, int64_t b, int64_t fr) {
            write24(d + 3 * static_cast<size_t>(k), static_cast<int32_t>(lerp(a, b, fr)));
          });
    }
    case 5: {
      auto* s = static_cast<const int32_t*>(src);
      auto* d = static_cast<int32_t*>(dst);
      return resample(
          phase, frames, srcFrames, step, channels, [&](int k) { return int64_t{s[k]}; },
          [&](int k, int64_t a, int64_t b, int64_t fr) {
            d[k] = static_cast<int32_t>(lerp(a, b, fr));
          });
    }
    case 16: {
      auto* s = static_cast<const float*>(src);
      auto* d = static_cast<float*>(dst);
      return resample(
          phase, frames, srcFrames, step, channels, [&](int k) { return s[k]; },
          [&](int k, float a, float b, int64_t fr) {
            d[k] = a + (b - a) * (static_cast<float>(fr) * (1.0f / 65536.0f));
          });
    }
    default:
      return 0;
  }
}
