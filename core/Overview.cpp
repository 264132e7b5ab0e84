#include "core/Overview.h"

#include <algorithm>
#include <cstring>

#include "core/FailureReport.h"
#include "core/PageCache.h"
#include "core/SampleCursor.h"

namespace {

constexpr const char* kSource = "PRIM";

// The overview cursor standing at `target`: the attached one (moved there
// when the walk did not continue where it stopped) or a new one.
VPointer* overviewCursor(SampleInfo* ov, VPointer* cursor, int64_t target, int keep, bool* own) {
  *own = false;
  VPointer* oc = cursor ? cursor->vp_Overview : nullptr;
  if (oc) {
    if (CursorPosition(oc) != target && !MovePointer(oc, target)) return nullptr;
    return oc;
  }
  oc = CreateVPointer(ov, target, kVpWrite, ov->si_SampleBytes, __FILE__, __LINE__, 1);
  if (!oc) return nullptr;
  if (keep && cursor)
    cursor->vp_Overview = oc;
  else
    *own = true;
  return oc;
}

template <typename T>
struct Peak;
template <>
struct Peak<int8_t> {
  static int run(const int8_t* v, int n, int* mx, int* mn) { return PeakOfBytes(v, n, mx, mn); }
  using Acc = int;
};
template <>
struct Peak<int16_t> {
  static int run(const int16_t* v, int n, int* mx, int* mn) { return PeakOfShorts(v, n, mx, mn); }
  using Acc = int;
};
template <>
struct Peak<float> {
  static float run(const float* v, int n, float* mx, float* mn) {
    return PeakOfFloats(v, n, mx, mn);
  }
  using Acc = float;
};

template <typename T>
void buildMono(SampleInfo* s, VPointer* cursor, int64_t position, int count, const T* values,
               int keep) {
  SampleInfo* ov = s->si_Overview;
  if (!ov || ov->si_Size <= 0 || !values || count <= 0) return;
  const bool minmax = (s->si_State & kSiStateMinMaxOverview) != 0;
  const int64_t target = minmax ? position * 2 : position;
  if (target >= ov->si_Size) return;
  bool own;
  VPointer* oc = overviewCursor(ov, cursor, target, keep, &own);
  if (!oc) return;
  int64_t room = ov->si_Size - target;
  using Acc = typename Peak<T>::Acc;
  for (int i = 0; i < count && room > 0; i += 128) {
    Acc mx, mn;
    const Acc peak = Peak<T>::run(values + i, std::min(128, count - i), &mx, &mn);
    if (minmax) {
      PutNextSample(oc, mx);
      if (--room > 0) PutNextSample(oc, mn);
      --room;
    } else {
      PutNextSample(oc, peak);
      --room;
    }
  }
  if (own) FreeVPointer(oc, __FILE__, __LINE__);
}

template <typename T>
void buildStereo(SampleInfo* s, VPointer* cursor, int64_t position, int count, const T* values,
                 int keep) {
  SampleInfo* ov = s->si_Overview;
  if (!ov || ov->si_Size <= 0 || !values) return;
  count &= ~1;
  if (count <= 0) return;
  const bool minmax = (s->si_State & kSiStateMinMaxOverview) != 0;
  const int64_t target = minmax ? position * 2 : position;
  if (target >= ov->si_Size) return;
  bool own;
  VPointer* oc = overviewCursor(ov, cursor, target, keep, &own);
  if (!oc) return;
  int64_t room = ov->si_Size - target;
  using Acc = typename Peak<T>::Acc;
  const Acc largest = static_cast<Acc>(s->si_MaxValue);
  for (int i = 0; i < count && room > 0; i += 256) {
    OverviewBlock<Acc> b[2];
    const int end = std::min(count, i + 256);
    for (int j = i; j < end; ++j) b[j & 1].add(values[j]);
    Acc out[4];
    int n;
    if (minmax) {
      out[0] = b[0].max, out[1] = b[0].min, out[2] = b[1].max, out[3] = b[1].min;
      n = 4;
    } else {
      for (int c = 0; c < 2; ++c) out[c] = b[c].peak(sizeof(T) < 4 ? largest : Acc(0));
      n = 2;
    }
    for (int k = 0; k < n && room > 0; ++k, --room) PutNextSample(oc, out[k]);
  }
  if (own) FreeVPointer(oc, __FILE__, __LINE__);
}

template <typename T>
void build(SampleInfo* s, VPointer* cursor, int64_t position, int count, const T* values,
           int keep) {
  if (!s || !s->si_Overview) return;
  if (s->si_Overview->si_Channels == 2)
    buildStereo(s, cursor, position, count, values, keep);
  else
    buildMono(s, cursor, position, count, values, keep);
}

}  // namespace

int PeakOfBytes(const int8_t* v, int n, int* maximum, int* minimum) {
  OverviewBlock<int> b;
  for (int i = 0; i < n; ++i) b.add(v[i]);
  if (maximum) *maximum = b.max;
  if (minimum) *minimum = b.min;
  return b.peak(127);
}

int PeakOfShorts(const int16_t* v, int n, int* maximum, int* minimum) {
  OverviewBlock<int> b;
  for (int i = 0; i < n; ++i) b.add(v[i]);
  if (maximum) *maximum = b.max;
  if (minimum) *minimum = b.min;
  return b.peak(32767);
}

float PeakOfFloats(const float* v, int n, float* maximum, float* minimum) {
  OverviewBlock<float> b;
  for (int i = 0; i < n; ++i) b.add(v[i]);
  if (maximum) *maximum = b.max;
  if (minimum) *minimum = b.min;
  return b.peak(0.0f);
}

void BuildOverview8(SampleInfo* s, VPointer* c, int64_t p, int n, const int8_t* v, int keep) {
  build(s, c, p, n, v, keep);
}
void BuildOverview16(SampleInfo* s, VPointer* c, int64_t p, int n, const int16_t* v, int keep) {
  build(s, c, p, n, v, keep);
}
void BuildOverviewFloat(SampleInfo* s, VPointer* c, int64_t p, int n, const float* v, int keep) {
  build(s, c, p, n, v, keep);
}
void BuildOverview8Stereo(SampleInfo* s, VPointer* c, int64_t p, int n, const int8_t* v, int keep) {
  if (s) buildStereo(s, c, p, n, v, keep);
}
void BuildOverview16Stereo(SampleInfo* s, VPointer* c, int64_t p, int n, const int16_t* v,
                           int keep) {
  if (s) buildStereo(s, c, p, n, v, keep);
}
void BuildOverviewFloatStereo(SampleInfo* s, VPointer* c, int64_t p, int n, const float* v,
                              int keep) {
  if (s) buildStereo(s, c, p, n, v, keep);
}

static void buildForWidth(SampleInfo* s, VPointer* c, int64_t ovPos, int n, const void* v,
                          int keep) {
  switch (s->si_SampleBytes) {
    case 1:
      build(s, c, ovPos, n, static_cast<const int8_t*>(v), keep);
      break;
    case 2:
      build(s, c, ovPos, n, static_cast<const int16_t*>(v), keep);
      break;
    case 4:
      build(s, c, ovPos, n, static_cast<const float*>(v), keep);
      break;
    default:
      break;
  }
}

int BuildSubSampleForPage(VPointer* cursor, int keep) {
  if (!cursor) {
    ReportInternalFailure("No BP in BuildSubSampleForPage", kSource, __LINE__, nullptr);
    return 0;
  }
  BlockEntry* b = cursor->vp_Block;
  if (!(cursor->vp_Access & kVpOverview) || !b) return 1;
  const uint8_t* source;
  int64_t phys;
  if (b->be_Flags & kBeRam) {
    source = b->be_Memory;
    phys = b->be_ByteStart;
  } else {
    if (!cursor->vp_Page) return 1;
    source = cursor->vp_Page->pe_Memory;
    phys = cursor->vp_Page->pe_PhysStart;
  }
  if (!source) return 1;
  if (phys % kPageSize != 0) {
    ReportInternalFailure("PE->pe_PhysStart not aligned in BuildSubSampleForPage", kSource,
                          __LINE__, nullptr);
    return 0;
  }
  buildForWidth(cursor->vp_Sample, cursor, b->be_Start / 128,
                static_cast<int>(b->be_End - b->be_Start), source, keep);
  return 1;
}

void BuildOverviewForRange(SampleInfo* s, int64_t position, int count, const void* values) {
  if (s) buildForWidth(s, nullptr, position / 128, count, values, 0);
}
