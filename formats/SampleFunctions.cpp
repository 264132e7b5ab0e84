#include "formats/SampleFunctions.h"

#include <algorithm>

#include "core/Lists.h"

namespace {

int64_t peakWord(int max, int min) {
  const int peak = min == -32768 ? 32767 : std::max(max, -min);
  return static_cast<int64_t>(static_cast<uint32_t>(peak)) |
         (static_cast<int64_t>(static_cast<uint32_t>(max)) << 32);
}

int upper24(const uint8_t* p) { return static_cast<int16_t>(p[1] | p[2] << 8); }
int upper32(int32_t v) { return static_cast<int16_t>(static_cast<uint32_t>(v) >> 16); }

int widthOf(const SampleInfo* s, int fallback) {
  const int w = s ? s->si_Bits : fallback;
  return w > 0 && w <= 16 ? w : fallback;
}

}  // namespace

int64_t PeakInt16(const int16_t* samples, int n, int* max, short* min) {
  int hi = 0, lo = 0;
  for (int i = 0; i < n; ++i) {
    hi = std::max<int>(hi, samples[i]);
    lo = std::min<int>(lo, samples[i]);
  }
  if (max) *max = hi;
  if (min) *min = static_cast<short>(lo);
  return peakWord(hi, lo);
}

void MinMaxInt16Stereo(const int16_t* s, int n, int* maxL, int* minL, int* maxR, int* minR) {
  int a = 0, b = 0, c = 0, d = 0;
  for (int i = 0; i + 1 < n; i += 2) {
    a = std::max<int>(a, s[i]);
    b = std::min<int>(b, s[i]);
    c = std::max<int>(c, s[i + 1]);
    d = std::min<int>(d, s[i + 1]);
  }
  *maxL = a, *minL = b, *maxR = c, *minR = d;
}

int64_t PeakPacked24(const uint8_t* bytes, int n) {
  int hi = 0, lo = 0;
  for (int i = 0; i < n; ++i) {
    const int v = upper24(bytes + 3 * i);
    hi = std::max(hi, v);
    lo = std::min(lo, v);
  }
  return peakWord(hi, lo);
}

void MinMaxPacked24Stereo(const uint8_t* bytes, int n, int* maxL, int* minL, int* maxR, int* minR) {
  int a = 0, b = 0, c = 0, d = 0;
  for (int i = 0; i + 1 < n; i += 2) {
    const int l = upper24(bytes + 3 * i), r = upper24(bytes + 3 * i + 3);
    a = std::max(a, l), b = std::min(b, l), c = std::max(c, r), d = std::min(d, r);
  }
  *maxL = a, *minL = b, *maxR = c, *minR = d;
}

int64_t PeakInt32(const int32_t* samples, int n) {
  int hi = 0, lo = 0;
  for (int i = 0; i < n; ++i) {
    const int v = upper32(samples[i]);
    hi = std::max(hi, v);
    lo = std::min(lo, v);
  }
  return peakWord(hi, lo);
}

void MinMaxInt32Stereo(const int32_t* s, int n, int* maxL, int* minL, int* maxR, int* minR) {
  int a = 0, b = 0, c = 0, d = 0;
  for (int i = 0; i + 1 < n; i += 2) {
    const int l = upper32(s[i]), r = upper32(s[i + 1]);
    a = std::max(a, l), b = std::min(b, l), c = std::max(c, r), d = std::min(d, r);
  }
  *maxL = a, *minL = b, *maxR = c, *minR = d;
}

void InterleaveSwap16(int16_t* out, const int16_t* left, const int16_t* right, int n) {
  auto swap = [](int16_t v) {
    const auto u = static_cast<uint16_t>(v);
    return static_cast<int16_t>(static_cast<uint16_t>(u << 8 | u >> 8));
  };
  for (int i = 0; i + 1 < n; i += 2) {
    out[i] = swap(left[i / 2]);
    out[i + 1] = swap(right[i / 2]);
  }
}

void SignedInt8ToInt16(const SampleInfo* sample, const int8_t* in, int16_t* out, int n) {
  const int shift = 16 - widthOf(sample, 8);
  for (int i = 0; i < n; ++i) out[i] = static_cast<int16_t>(in[i] * (1 << shift));
}

void UnsignedInt8ToInt16(const SampleInfo* sample, const uint8_t* in, int16_t* out, int n) {
  const int shift = 16 - widthOf(sample, 8);
  for (int i = 0; i < n; ++i)
    out[i] = static_cast<int16_t>(static_cast<uint16_t>((in[i] - 128) * (1 << shift)));
}

void WidenInt16ByWidth(const SampleInfo* sample, const int16_t* in, int16_t* out, int n) {
  const int shift = 16 - widthOf(sample, 16);
  for (int i = 0; i < n; ++i)
    out[i] = static_cast<int16_t>(static_cast<uint16_t>(in[i] * (1 << shift)));
}

int ProjectNeedsStreamBuffer(ProjektInfo* project) {
  if (!project) return 0;
  if (project->pi_Kind == kProjektKindWave) {
    ListNode* n = ListFirst(&project->pi_Samples);
    return n && (reinterpret_cast<SampleInfo*>(n)->si_Flags & kSiRam) ? 0 : 1;
  }
  if (project->pi_Kind != kProjektKindVip) return 0;
  for (ListNode* t = ListFirst(&project->pi_Samples); t; t = ListNext(t))
    for (ListNode* o = ListFirst(&reinterpret_cast<SampleInfo*>(t)->si_Objects); o;
         o = ListNext(o)) {
      auto* e = reinterpret_cast<PlayListEntry*>(o);
      if (e->ple_Kind != kEntryObject || !e->ple_Sample) continue;
      const uint32_t f = e->ple_Sample->si_Flags;
      if ((f & kSiDisk) || (f & (kSiRam | kSiDisk)) == kSiRam) return 1;
    }
  return 0;
}
