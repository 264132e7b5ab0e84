#include "engine/DeviceFormats.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "DSP/Dither.h"
#include "DSP/SamplePrimitives.h"

namespace {

constexpr int kDitherBatch = 40000;

template <size_t N>
void reverseUnits(void* buf, int units) {
  if (!buf || units <= 1) return;
  auto* p = static_cast<unsigned char*>(buf);
  unsigned char tmp[N];
  for (int a = 0, b = units - 1; a < b; ++a, --b) {
    std::memcpy(tmp, p + static_cast<size_t>(a) * N, N);
    std::memcpy(p + static_cast<size_t>(a) * N, p + static_cast<size_t>(b) * N, N);
    std::memcpy(p + static_cast<size_t>(b) * N, tmp, N);
  }
}

int32_t read24(const unsigned char* p) {
  int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
  return (v & 0x800000) ? v - 0x1000000 : v;
}

void write24(unsigned char* p, int32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
}

bool wantsDither(int noDither) {
  return noDither <= 0 && DitherMode.load(std::memory_order_relaxed) > kDitherNone;
}

// Calls put(i, noise) for every sample, noise from the table in batches with
// a new random start each, or 0 without dither.
template <typename Put>
void withNoise(int count, bool dither, int startRange, Put put) {
  if (!dither) {
    for (int i = 0; i < count; ++i) put(i, 0.0);
    return;
  }
  const float* table = AcquireDitherNoiseTable();
  for (int done = 0; done < count; done += kDitherBatch) {
    const int n = std::min(kDitherBatch, count - done);
    const int start = (DitherRand() * startRange) / 32767;
    for (int k = 0; k < n; ++k) put(done + k, table[start + k] / 256.0);
  }
  ReleaseDitherNoiseTable();
}

template <typename T>
T clampTo(double v, double lo, double hi) {
  return static_cast<T>(std::clamp(v, lo, hi));
}

template <typename T, typename Sum>
void extract(const T* src, T* dst, int frames, int mode, Sum sum) {
  const bool stereo = mode > 65536;
  if (stereo) mode -= 65536;
  if (mode != 1 && mode != 2 && mode != 3 && mode != 6 && mode != 7) return;
  for (int f = 0; f < frames; ++f) {
    const double l = src[2 * f], r = src[2 * f + 1];
    double v = 0;
    switch (mode) {
      case 1: v = l; break;
      case 2: v = r; break;
      case 3: v = (l + r) / 2; break;
      case 6: v = l + r; break;
      case 7: v = (l - r) / 2; break;
    }
    const T out = sum(v);
    if (stereo) {
      dst[2 * f] = out;
      dst[2 * f + 1] = out;
    } else {
      dst[f] = out;
    }
  }
}

}  // namespace

void ReverseSamples16(void* buf, int samples) { reverseUnits<2>(buf, samples); }
void ReverseFrames16Stereo(void* buf, int samples) { reverseUnits<4>(buf, samples / 2); }
void ReverseFrames8Byte(void* buf, int samples) { reverseUnits<8>(buf, samples / 2); }
void ReverseFrames24Stereo(void* buf, int samples) { reverseUnits<6>(buf, samples / 2); }
void ReverseSamples24(void* buf, int samples) { reverseUnits<3>(buf, samples); }
void ReverseFrames32Stereo(void* buf, int samples) { reverseUnits<8>(buf, samples / 2); }
void ReverseSamples32(void* buf, int samples) { reverseUnits<4>(buf, samples); }

void FloatTo24Dithered(unsigned char* dst, const float* src, int count, int noDither) {
  if (!dst || !src || count <= 0) return;
  withNoise(count, wantsDither(noDither), 20000, [&](int i, double noise) {
    const double v = std::nearbyint(static_cast<double>(src[i]) * 8388608.0 + noise);
    write24(dst + 3 * static_cast<size_t>(i), clampTo<int32_t>(v, -8388608.0, 8388607.0));
  });
}

void FloatTo32Dithered(int32_t* dst, const float* src, int count, int noDither) {
  if (!dst || !src || count <= 0) return;
  withNoise(count, wantsDither(noDither), 40000, [&](int i, double noise) {
    const double v = std::nearbyint(static_cast<double>(src[i]) * 1073741824.0 + noise);
    const int32_t clipped = clampTo<int32_t>(v, -1073741824.0, 1073741823.0);
    dst[i] = static_cast<int32_t>(static_cast<uint32_t>(clipped) << 1);
  });
}

void Pcm16To24(unsigned char* dst, const short* src, int count) {
  for (int i = 0; i < count; ++i) {
    dst[3 * i] = 0;
    dst[3 * i + 1] = static_cast<unsigned char>(src[i]);
    dst[3 * i + 2] = static_cast<unsigned char>(static_cast<uint16_t>(src[i]) >> 8);
  }
}

void Pcm16To32(int32_t* dst, const short* src, int count) {
  for (int i = 0; i < count; ++i)
    dst[i] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(src[i])) << 16);
}

void Interleave24(const unsigned char* a, const unsigned char* b, unsigned char* dst, int frames) {
  for (int f = 0; f < frames; ++f) {
    std::memcpy(dst + 6 * f, a + 3 * f, 3);
    std::memcpy(dst + 6 * f + 3, b + 3 * f, 3);
  }
}

void Interleave32(const int32_t* a, const int32_t* b, int32_t* dst, int frames) {
  for (int f = 0; f < frames; ++f) {
    dst[2 * f] = a[f];
    dst[2 * f + 1] = b[f];
  }
}

void Pcm16ToPcm8(unsigned char* dst, const short* src, int count) {
  for (int i = 0; i < count; ++i) dst[i] = static_cast<unsigned char>((src[i] >> 8) - 128);
}

void ExtractChannels16(const short* src, short* dst, int frames, int mode) {
  if (!src || !dst) return;
  extract(src, dst, frames, mode,
          [](double v) { return clampTo<short>(std::trunc(v), -32768.0, 32767.0); });
}

void ExtractChannelsFloat(const float* src, float* dst, int frames, int mode) {
  if (!src || !dst) return;
  extract(src, dst, frames, mode, [](double v) { return static_cast<float>(v); });
}

void MeasureBufferPeak(const void* buffer, int frames, int bits, int isFloat, int channels,
                       int* left, int* right) {
  int l = 0, r = 0;
  if (buffer && frames > 0) {
    if (isFloat) {
      const auto* p = static_cast<const float*>(buffer);
      if (channels == 1) {
        l = r = static_cast<int>(PeakAbsFloat(p, frames) * 32768.0f);
      } else if (frames >= 2) {
        float pl = 0, pr = 0;
        for (int f = 0; f < frames; ++f) {
          pl = std::max(pl, std::fabs(p[2 * f]));
          pr = std::max(pr, std::fabs(p[2 * f + 1]));
        }
        l = static_cast<int>(pl * 32768.0f);
        r = static_cast<int>(pr * 32768.0f);
      }
    } else if (bits == 16 || bits == 24 || bits == 32) {
      const int width = bits / 8;
      const int stride = channels == 1 ? 1 : 2;
      auto sample = [&](int index) -> int64_t {
        const auto* b = static_cast<const unsigned char*>(buffer) + static_cast<size_t>(index) * width;
        if (width == 2) {
          int16_t v;
          std::memcpy(&v, b, 2);
          return v;
        }
        if (width == 3) return read24(b);
        int32_t v;
        std::memcpy(&v, b, 4);
        return v;
      };
      const int shift = bits - 16;
      for (int side = 0; side < (channels == 1 ? 1 : 2); ++side) {
        int64_t lo = 0, hi = 0;
        for (int f = 0; f < frames; ++f) {
          const int64_t v = sample(f * stride + side);
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        }
        const int peak = static_cast<int>(std::max(hi, -lo) >> shift);
        (side == 0 ? l : r) = peak;
      }
      if (channels == 1) r = l;
    }
  }
  if (left) *left = l;
  if (right) *right = r;
}
