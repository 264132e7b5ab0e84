#include "core/EqKernels.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "core/CpuFeatures.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define CORVADYNE_EQ_SSE 1
#endif

namespace {

// Sample formats: how a sample enters the filter, how a section's output is
// bounded, how the result is stored. The float path leaves values as they
// are; the 16-bit path clamps every section's output and rounds on store.
struct FloatSamples {
  using Sample = float;
  static float load(float v) { return v; }
  static float bound(float v) { return v; }
  static float store(float v) { return v; }
};

struct Int16Samples {
  using Sample = int16_t;
  static float load(int16_t v) { return static_cast<float>(v); }
  // Written as MAXPS/MINPS compare, so the vector form clamps identically
  // (a NaN becomes the lower limit).
  static float bound(float v) {
    v = v > -32768.0f ? v : -32768.0f;
    return v < 32767.0f ? v : 32767.0f;
  }
  static int16_t store(float v) { return static_cast<int16_t>(std::lrint(v)); }
};

// One sample through one section. The expression order is the one the
// vector form uses, so both give the same bits.
inline float sectionStep(const AllpassEqSection& s, float* in, float* out, float x) {
  const float u = s.g * x;
  const float y = s.a * u + s.b * in[0] + in[1] - s.b * out[0] - s.a * out[1];
  in[1] = in[0];
  in[0] = u;
  out[1] = out[0];
  out[0] = y;
  return s.p * (u + y) + s.m * (u - y);
}

void flushHistory(AllpassEqSection& s) {
  FlushDenormals(s.leftIn, 2);
  FlushDenormals(s.rightIn, 2);
  FlushDenormals(s.leftOut, 2);
  FlushDenormals(s.rightOut, 2);
}

template <class Format>
void runPlain(AllpassEqSection& s1, AllpassEqSection& s2, typename Format::Sample* frames,
              int count, int stride) {
  for (int i = 0; i < count; ++i) {
    typename Format::Sample* f = frames + static_cast<ptrdiff_t>(i) * stride;
    float l = Format::bound(sectionStep(s1, s1.leftIn, s1.leftOut, Format::load(f[0])));
    float r = Format::bound(sectionStep(s1, s1.rightIn, s1.rightOut, Format::load(f[1])));
    f[0] = Format::store(Format::bound(sectionStep(s2, s2.leftIn, s2.leftOut, l)));
    f[1] = Format::store(Format::bound(sectionStep(s2, s2.rightIn, s2.rightOut, r)));
  }
}

#ifdef CORVADYNE_EQ_SSE

// The four lanes are (left, section 1), (right, section 1), (left, section 2),
// (right, section 2). The second section runs one frame behind the first:
// step t feeds frame t into section 1 and section 1's output of frame t - 1
// into section 2. Frame 0's first half and the last frame's second half run
// on their own.
template <class Format>
void runSse(AllpassEqSection& s1, AllpassEqSection& s2, typename Format::Sample* frames, int count,
            int stride) {
  float o1L = Format::bound(sectionStep(s1, s1.leftIn, s1.leftOut, Format::load(frames[0])));
  float o1R = Format::bound(sectionStep(s1, s1.rightIn, s1.rightOut, Format::load(frames[1])));

  if (count > 1) {
    const __m128 g = _mm_setr_ps(s1.g, s1.g, s2.g, s2.g);
    const __m128 a = _mm_setr_ps(s1.a, s1.a, s2.a, s2.a);
    const __m128 b = _mm_setr_ps(s1.b, s1.b, s2.b, s2.b);
    const __m128 p = _mm_setr_ps(s1.p, s1.p, s2.p, s2.p);
    const __m128 m = _mm_setr_ps(s1.m, s1.m, s2.m, s2.m);
    __m128 u1 = _mm_setr_ps(s1.leftIn[0], s1.rightIn[0], s2.leftIn[0], s2.rightIn[0]);
    __m128 u2 = _mm_setr_ps(s1.leftIn[1], s1.rightIn[1], s2.leftIn[1], s2.rightIn[1]);
    __m128 y1 = _mm_setr_ps(s1.leftOut[0], s1.rightOut[0], s2.leftOut[0], s2.rightOut[0]);
    __m128 y2 = _mm_setr_ps(s1.leftOut[1], s1.rightOut[1], s2.leftOut[1], s2.rightOut[1]);
    [[maybe_unused]] const __m128 lo = _mm_set1_ps(-32768.0f);
    [[maybe_unused]] const __m128 hi = _mm_set1_ps(32767.0f);
    alignas(16) float lanes[4];

    for (int t = 1; t < count; ++t) {
      typename Format::Sample* cur = frames + static_cast<ptrdiff_t>(t) * stride;
      typename Format::Sample* prev = cur - stride;
      const __m128 x = _mm_setr_ps(Format::load(cur[0]), Format::load(cur[1]), o1L, o1R);
      const __m128 u = _mm_mul_ps(g, x);
      __m128 y = _mm_add_ps(_mm_mul_ps(a, u), _mm_mul_ps(b, u1));
      y = _mm_add_ps(y, u2);
      y = _mm_sub_ps(y, _mm_mul_ps(b, y1));
      y = _mm_sub_ps(y, _mm_mul_ps(a, y2));
      u2 = u1;
      u1 = u;
      y2 = y1;
      y1 = y;
      __m128 out = _mm_add_ps(_mm_mul_ps(p, _mm_add_ps(u, y)), _mm_mul_ps(m, _mm_sub_ps(u, y)));
      if constexpr (!std::is_same_v<Format, FloatSamples>) {
        out = _mm_min_ps(_mm_max_ps(out, lo), hi);
      }
      _mm_store_ps(lanes, out);
      prev[0] = Format::store(lanes[2]);
      prev[1] = Format::store(lanes[3]);
      o1L = lanes[0];
      o1R = lanes[1];
    }

    alignas(16) float v[4];
    _mm_store_ps(v, u1);
    s1.leftIn[0] = v[0], s1.rightIn[0] = v[1], s2.leftIn[0] = v[2], s2.rightIn[0] = v[3];
    _mm_store_ps(v, u2);
    s1.leftIn[1] = v[0], s1.rightIn[1] = v[1], s2.leftIn[1] = v[2], s2.rightIn[1] = v[3];
    _mm_store_ps(v, y1);
    s1.leftOut[0] = v[0], s1.rightOut[0] = v[1], s2.leftOut[0] = v[2], s2.rightOut[0] = v[3];
    _mm_store_ps(v, y2);
    s1.leftOut[1] = v[0], s1.rightOut[1] = v[1], s2.leftOut[1] = v[2], s2.rightOut[1] = v[3];
  }

  typename Format::Sample* last = frames + static_cast<ptrdiff_t>(count - 1) * stride;
  last[0] = Format::store(Format::bound(sectionStep(s2, s2.leftIn, s2.leftOut, o1L)));
  last[1] = Format::store(Format::bound(sectionStep(s2, s2.rightIn, s2.rightOut, o1R)));
}

#endif  // CORVADYNE_EQ_SSE

template <class Format>
int processPair(const CpuFeatures& features, AllpassEqSection* first, AllpassEqSection* second,
                typename Format::Sample* frames, int count, int channels, int stride) {
  if (channels != 2 || !first || !second || !frames || count <= 0 || stride < 2) {
    return channels;
  }
  AllpassEqSection s1 = *first;
  AllpassEqSection s2 = *second;
  flushHistory(s1);
  flushHistory(s2);
#ifdef CORVADYNE_EQ_SSE
  if (features.sseAllowed()) {
    runSse<Format>(s1, s2, frames, count, stride);
  } else {
    runPlain<Format>(s1, s2, frames, count, stride);
  }
#else
  (void)features;
  runPlain<Format>(s1, s2, frames, count, stride);
#endif
  *first = s1;
  *second = s2;
  return channels;
}

}  // namespace

void FlushDenormals(float* values, int count) {
  if (!values) return;
  for (int i = 0; i < count; ++i) {
    uint32_t bits;
    std::memcpy(&bits, &values[i], sizeof(bits));
    if (((bits >> 27) & 0xF) < 5) values[i] = 0.0f;
  }
}

int ProcessStereoEqPair(const CpuFeatures& features, AllpassEqSection* first,
                        AllpassEqSection* second, float* frames, int count, int channels,
                        int stride) {
  return processPair<FloatSamples>(features, first, second, frames, count, channels, stride);
}

int ProcessStereoEqPair16(const CpuFeatures& features, AllpassEqSection* first,
                          AllpassEqSection* second, int16_t* frames, int count, int channels,
                          int stride) {
  return processPair<Int16Samples>(features, first, second, frames, count, channels, stride);
}

int ProcessStereoEqPair(AllpassEqSection* first, AllpassEqSection* second, float* frames, int count,
                        int channels, int stride) {
  return ProcessStereoEqPair(cpuFeatures(), first, second, frames, count, channels, stride);
}

int ProcessStereoEqPair16(AllpassEqSection* first, AllpassEqSection* second, int16_t* frames,
                          int count, int channels, int stride) {
  return ProcessStereoEqPair16(cpuFeatures(), first, second, frames, count, channels, stride);
}
