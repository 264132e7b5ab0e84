#include "core/FastMem.h"

#include <cstdint>
#include <cstring>

#include "core/CpuFeatures.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define CORVADYNE_FASTMEM_SSE 1
#endif

namespace {

constexpr size_t kBlock = 4096;
constexpr size_t kStep = 32;

#ifdef CORVADYNE_FASTMEM_SSE

// Forward copy with non-temporal stores. Each 32-byte step loads before it
// stores, so it is also correct when dst lies below an overlapping src.
void copyNonTemporal(uint8_t* d, const uint8_t* s, size_t n) {
  while (n && (reinterpret_cast<uintptr_t>(d) & 15)) {
    *d++ = *s++;
    --n;
  }
  while (n >= kBlock) {
    // Touch the next block so that its page is mapped before the prefetches.
    if (n > kBlock) {
      [[maybe_unused]] volatile uint8_t touch = s[kBlock];
    }
    for (size_t i = 0; i < kBlock; i += kStep) {
      _mm_prefetch(reinterpret_cast<const char*>(s + i), _MM_HINT_NTA);
    }
    for (size_t i = 0; i < kBlock; i += kStep) {
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16));
      _mm_stream_si128(reinterpret_cast<__m128i*>(d + i), a);
      _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 16), b);
    }
    d += kBlock;
    s += kBlock;
    n -= kBlock;
  }
  while (n >= kStep) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    _mm_stream_si128(reinterpret_cast<__m128i*>(d), a);
    _mm_stream_si128(reinterpret_cast<__m128i*>(d + 16), b);
    d += kStep;
    s += kStep;
    n -= kStep;
  }
  while (n) {
    *d++ = *s++;
    --n;
  }
  _mm_sfence();
}

void zeroNonTemporal(uint8_t* d, size_t n) {
  while (n && (reinterpret_cast<uintptr_t>(d) & 15)) {
    *d++ = 0;
    --n;
  }
  const __m128i z = _mm_setzero_si128();
  while (n >= kBlock) {
    for (size_t i = 0; i < kBlock; i += kStep) {
      _mm_stream_si128(reinterpret_cast<__m128i*>(d + i), z);
      _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 16), z);
    }
    d += kBlock;
    n -= kBlock;
  }
  while (n >= kStep) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(d), z);
    _mm_stream_si128(reinterpret_cast<__m128i*>(d + 16), z);
    d += kStep;
    n -= kStep;
  }
  while (n) {
    *d++ = 0;
    --n;
  }
  _mm_sfence();
}

// A copy whose ranges do not overlap with dst above src.
void copyForward(uint8_t* d, const uint8_t* s, size_t n) {
  if (n >= kFastMemNonTemporalSize) {
    copyNonTemporal(d, s, n);
  } else {
    std::memmove(d, s, n);
  }
}

#endif  // CORVADYNE_FASTMEM_SSE

}  // namespace

void FastMemMove(const CpuFeatures& features, void* dst, const void* src, size_t len) {
  if (!dst || !src || len == 0 || dst == src) return;
#ifdef CORVADYNE_FASTMEM_SSE
  if (features.sseAllowed() && len >= kFastMemNonTemporalSize) {
    auto* d = static_cast<uint8_t*>(dst);
    auto* s = static_cast<const uint8_t*>(src);
    const auto di = reinterpret_cast<uintptr_t>(d);
    const auto si = reinterpret_cast<uintptr_t>(s);
    if (di <= si || di - si >= len) {
      copyForward(d, s, len);
      return;
    }
    // dst lies inside (src, src + len): split at the distance. The part
    // beyond the first dist bytes goes first, recursively, which unrolls into
    // dist-sized pieces from the end down; each piece is a copy without
    // harmful overlap. With a small distance every piece is below the
    // non-temporal size, and the whole move equals one memmove.
    const size_t dist = di - si;
    if (dist < kFastMemNonTemporalSize) {
      std::memmove(d, s, len);
      return;
    }
    size_t offset = (len - 1) / dist * dist;  // start of the last piece
    copyForward(d + offset, s + offset, len - offset);
    while (offset) {
      offset -= dist;
      copyForward(d + offset, s + offset, dist);
    }
    return;
  }
#else
  (void)features;
#endif
  std::memmove(dst, src, len);
}

void FastMemZero(const CpuFeatures& features, void* buf, size_t len) {
  if (!buf || len == 0) return;
#ifdef CORVADYNE_FASTMEM_SSE
  if (features.sseAllowed() && len >= kFastMemNonTemporalSize) {
    zeroNonTemporal(static_cast<uint8_t*>(buf), len);
    return;
  }
#else
  (void)features;
#endif
  std::memset(buf, 0, len);
}

void FastMemMove(void* dst, const void* src, size_t len) {
  FastMemMove(cpuFeatures(), dst, src, len);
}

void FastMemZero(void* buf, size_t len) { FastMemZero(cpuFeatures(), buf, len); }
