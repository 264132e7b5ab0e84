#include "core/PixelConvert.h"

#include <cstddef>
#include <cstring>

#include "core/CpuFeatures.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define CORVADYNE_PIXEL_SSE2 1
#endif

namespace {

bool badImage(const uint8_t* dst, const uint8_t* src, int width, int height) {
  return !dst || !src || width <= 0 || height <= 0;
}

// Source row of output row k (the source is bottom-up).
const uint8_t* sourceRow(const uint8_t* src, int srcPitch, int height, int k) {
  return src + static_cast<ptrdiff_t>(height - 1 - k) * srcPitch;
}

uint8_t* destRow(uint8_t* dst, int dstPitch, int k) {
  return dst + static_cast<ptrdiff_t>(k) * dstPitch;
}

void rgb32Plain(uint8_t* d, const uint8_t* s, int from, int width) {
  for (int i = from; i < width; ++i) {
    d[4 * i + 0] = s[3 * i + 0];
    d[4 * i + 1] = s[3 * i + 1];
    d[4 * i + 2] = s[3 * i + 2];
    d[4 * i + 3] = 0;
  }
}

int clampByte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// One pixel pair, plain form: s holds B0 G0 R0 B1 G1 R1, d gets Y0 Cb Y1 Cr.
void yuy2PairPlain(uint8_t* d, const uint8_t* s) {
  const int b0 = s[0], g0 = s[1], r0 = s[2];
  const int b1 = s[3], g1 = s[4], r1 = s[5];
  const int y0 = (6416 * b0 + 33039 * g0 + 16829 * r0 + 0x108000) >> 16;
  const int y1 = (6416 * b1 + 33039 * g1 + 16829 * r1 + 0x108000) >> 16;
  const int t = (y0 + y1) * 38155 - 1220960;
  const int cb = clampByte((((((b0 + b1) << 15) - t) >> 10) * 507 + 0x808000) >> 16);
  const int cr = clampByte((((((r0 + r1) << 15) - t) >> 10) * 642 + 0x808000) >> 16);
  d[0] = static_cast<uint8_t>(y0);
  d[1] = static_cast<uint8_t>(cb);
  d[2] = static_cast<uint8_t>(y1);
  d[3] = static_cast<uint8_t>(cr);
}

#ifdef CORVADYNE_PIXEL_SSE2

// Spreads four packed 3-byte pixels (bytes 0-11 of w) to four 32-bit pixels.
inline __m128i spreadPixels(__m128i w) {
  const __m128i m0 = _mm_setr_epi32(0xFFFFFF, 0, 0, 0);
  const __m128i m1 = _mm_setr_epi32(0, 0xFFFFFF, 0, 0);
  const __m128i m2 = _mm_setr_epi32(0, 0, 0xFFFFFF, 0);
  const __m128i m3 = _mm_setr_epi32(0, 0, 0, 0xFFFFFF);
  __m128i r = _mm_and_si128(w, m0);
  r = _mm_or_si128(r, _mm_and_si128(_mm_slli_si128(w, 1), m1));
  r = _mm_or_si128(r, _mm_and_si128(_mm_slli_si128(w, 2), m2));
  return _mm_or_si128(r, _mm_and_si128(_mm_slli_si128(w, 3), m3));
}

// 16 pixels per step: 48 source bytes in three loads, 64 bytes out.
int rgb32RowSse2(uint8_t* d, const uint8_t* s, int width) {
  int i = 0;
  for (; i + 16 <= width; i += 16) {
    const uint8_t* p = s + 3 * i;
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i w1 = _mm_or_si128(_mm_srli_si128(v0, 12), _mm_slli_si128(v1, 4));
    const __m128i w2 = _mm_or_si128(_mm_srli_si128(v1, 8), _mm_slli_si128(v2, 8));
    const __m128i w3 = _mm_srli_si128(v2, 4);
    __m128i* q = reinterpret_cast<__m128i*>(d + 4 * i);
    _mm_storeu_si128(q + 0, spreadPixels(v0));
    _mm_storeu_si128(q + 1, spreadPixels(w1));
    _mm_storeu_si128(q + 2, spreadPixels(w2));
    _mm_storeu_si128(q + 3, spreadPixels(w3));
  }
  return i;
}

// Two pixel pairs with 16-bit multiply-adds: s holds 12 source bytes, d gets
// 8 bytes. The luma works in 1/32768 steps (coefficients 3208, 16519, 8414),
// the chroma with half the plain form's scale.
void yuy2TwoPairsMmx(uint8_t* d, const uint8_t* s) {
  const __m128i bg = _mm_setr_epi16(s[0], s[1], s[3], s[4], s[6], s[7], s[9], s[10]);
  const __m128i r = _mm_setr_epi16(s[2], 0, s[5], 0, s[8], 0, s[11], 0);
  __m128i y = _mm_add_epi32(_mm_madd_epi16(bg, _mm_set1_epi32((16519 << 16) | 3208)),
                            _mm_madd_epi16(r, _mm_set1_epi32(8414)));
  y = _mm_srai_epi32(_mm_add_epi32(y, _mm_set1_epi32(0x84000)), 15);  // Y0 Y1 Y2 Y3

  const __m128i yw = _mm_packs_epi32(y, _mm_setzero_si128());
  __m128i t = _mm_madd_epi16(yw, _mm_set1_epi16(19077));  // pair sums times 19077
  t = _mm_sub_epi32(t, _mm_set1_epi32(610480));
  t = _mm_shuffle_epi32(t, _MM_SHUFFLE(1, 0, 1, 0));

  const __m128i br = _mm_setr_epi16(s[0], s[3], s[6], s[9], s[2], s[5], s[8], s[11]);
  const __m128i sums = _mm_madd_epi16(br, _mm_set1_epi16(1 << 14));
  const __m128i diff = _mm_srai_epi32(_mm_sub_epi32(sums, t), 9);  // fits 16 bits
  __m128i c = _mm_madd_epi16(diff, _mm_setr_epi16(507, 0, 507, 0, 642, 0, 642, 0));
  c = _mm_srai_epi32(_mm_add_epi32(c, _mm_set1_epi32(0x808000)), 16);  // Cb0 Cb1 Cr0 Cr1

  const __m128i cw = _mm_packs_epi32(c, c);
  const __m128i yb = _mm_packs_epi32(y, y);
  const uint32_t cbytes = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(cw, cw)));
  const uint32_t ybytes = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(yb, yb)));
  d[0] = static_cast<uint8_t>(ybytes);
  d[1] = static_cast<uint8_t>(cbytes);
  d[2] = static_cast<uint8_t>(ybytes >> 8);
  d[3] = static_cast<uint8_t>(cbytes >> 16);
  d[4] = static_cast<uint8_t>(ybytes >> 16);
  d[5] = static_cast<uint8_t>(cbytes >> 8);
  d[6] = static_cast<uint8_t>(ybytes >> 24);
  d[7] = static_cast<uint8_t>(cbytes >> 24);
}

void yuy2RowMmx(uint8_t* d, const uint8_t* s, int pairs) {
  int i = 0;
  for (; i + 2 <= pairs; i += 2) yuy2TwoPairsMmx(d + 4 * i, s + 6 * i);
  if (i < pairs) {
    uint8_t in[12] = {};
    uint8_t out[8];
    std::memcpy(in, s + 6 * i, 6);
    yuy2TwoPairsMmx(out, in);
    std::memcpy(d + 4 * i, out, 4);
  }
}

#endif  // CORVADYNE_PIXEL_SSE2

}  // namespace

void ConvertRgb24ToRgb32(const CpuFeatures& features, uint8_t* dst, const uint8_t* src,
                         int dstPitch, int srcPitch, int width, int height, bool strict) {
  if (badImage(dst, src, width, height)) return;
  [[maybe_unused]] const bool vector = features.hasSSE2 != 0 && (!strict || features.sseAllowed());
  for (int k = 0; k < height; ++k) {
    const uint8_t* s = sourceRow(src, srcPitch, height, k);
    uint8_t* d = destRow(dst, dstPitch, k);
    int done = 0;
#ifdef CORVADYNE_PIXEL_SSE2
    if (vector) done = rgb32RowSse2(d, s, width);
#endif
    rgb32Plain(d, s, done, width);
  }
}

void ConvertRgb24ToYuy2(const CpuFeatures& features, uint8_t* dst, const uint8_t* src, int dstPitch,
                        int srcPitch, int width, int height, bool strict) {
  if (badImage(dst, src, width, height)) return;
  [[maybe_unused]] const bool vector = features.useMMX != 0 && (!strict || features.sseAllowed());
  const int pairs = width / 2;
  for (int k = 0; k < height; ++k) {
    const uint8_t* s = sourceRow(src, srcPitch, height, k);
    uint8_t* d = destRow(dst, dstPitch, k);
#ifdef CORVADYNE_PIXEL_SSE2
    if (vector) {
      yuy2RowMmx(d, s, pairs);
      continue;
    }
#endif
    for (int i = 0; i < pairs; ++i) yuy2PairPlain(d + 4 * i, s + 6 * i);
  }
}

void ConvertRgb24ToRgb32(uint8_t* dst, const uint8_t* src, int dstPitch, int srcPitch, int width,
                         int height, bool strict) {
  ConvertRgb24ToRgb32(cpuFeatures(), dst, src, dstPitch, srcPitch, width, height, strict);
}

void ConvertRgb24ToYuy2(uint8_t* dst, const uint8_t* src, int dstPitch, int srcPitch, int width,
                        int height, bool strict) {
  ConvertRgb24ToYuy2(cpuFeatures(), dst, src, dstPitch, srcPitch, width, height, strict);
}
