#include "core/Crossfade.h"

#include "core/Progress.h"
#include "core/SampleCursor.h"
#include "core/SampleStoreHooks.h"

namespace {

bool goOn() { return processingCancelState().goOn.load() != 0; }

void fixedPoint(VPointer* o, VPointer* n, VPointer* out, int count) {
  if (count <= 0) return;
  const uint32_t step = 0x80000000u / static_cast<uint32_t>(count);
  uint32_t oldWeight = 0x80000000u, newWeight = 0;
  for (int k = 0; k < count && goOn(); ++k) {
    const int64_t a = static_cast<int64_t>(GetNextSample(n));
    const int64_t b = static_cast<int64_t>(GetNextSample(o));
    const int64_t v = ((newWeight >> 16) * a + (oldWeight >> 16) * b) >> 15;
    PutNextSample(out, static_cast<double>(v));
    oldWeight -= step;
    newWeight += step;
  }
}

}  // namespace

void CrossfadeBytes(VPointer* o, VPointer* n, VPointer* out, int count) {
  fixedPoint(o, n, out, count);
}
void CrossfadeShorts(VPointer* o, VPointer* n, VPointer* out, int count) {
  fixedPoint(o, n, out, count);
}

void CrossfadeFloats(VPointer* o, VPointer* n, VPointer* out, int count) {
  if (count <= 0) return;
  const float step = 1.0f / static_cast<float>(count);
  float newWeight = 0.0f, oldWeight = 1.0f;
  for (int k = 0; k < count && goOn(); ++k) {
    const double a = GetNextSample(n), b = GetNextSample(o);
    PutNextSampleDithered(out, a * newWeight + b * oldWeight);
    newWeight += step;
    oldWeight -= step;
  }
}

void CrossfadeIntoSample(SampleInfo* src, SampleInfo* dst, int64_t pos, int count) {
  if (!src || !dst || count == 0 || src->si_SampleBytes != dst->si_SampleBytes) return;
  VPointer* o = CreateSamplePointer(dst, pos, 1, __FILE__, __LINE__, 0);
  VPointer* n = CreateSamplePointer(src, 0, 1, __FILE__, __LINE__, 0);
  VPointer* out = CreateSamplePointer(dst, pos, 6, __FILE__, __LINE__, 0);
  if (o && n && out) {
    switch (src->si_SampleBytes) {
      case 1:
        CrossfadeBytes(o, n, out, count);
        break;
      case 2:
        CrossfadeShorts(o, n, out, count);
        break;
      case 4:
        CrossfadeFloats(o, n, out, count);
        break;
      default:
        break;
    }
  }
  FreeVPointer(out, __FILE__, __LINE__);
  FreeVPointer(n, __FILE__, __LINE__);
  FreeVPointer(o, __FILE__, __LINE__);
  if (o && n && out && dst->si_Overview && sampleStoreHooks().buildSubSubSample)
    sampleStoreHooks().buildSubSubSample(dst);
}
