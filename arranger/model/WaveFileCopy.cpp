#include "arranger/model/WaveFileCopy.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/FailureReport.h"
#include "core/ProjectLifecycle.h"
#include "core/SampleCursor.h"

namespace {

constexpr const char* kSource = "RENDER";
constexpr int64_t kChunk = 65536;

PlayListEntry* asObject(ListNode* n) { return reinterpret_cast<PlayListEntry*>(n); }

double fadeGain(const PlayListEntry* o, int64_t t) {
  double g = 1.0;
  const int64_t fromStart = t - o->ple_StartZeit;
  const int64_t toEnd = o->ple_EndZeit - t;
  if (o->ple_FadeIn > 0 && fromStart < o->ple_FadeIn) g *= double(fromStart) / o->ple_FadeIn;
  if (o->ple_FadeOut > 0 && toEnd <= o->ple_FadeOut) g *= double(toEnd - 1) / o->ple_FadeOut;
  return std::max(0.0, g);
}

// Adds the object's part of [from, to) into mix (mix[0] is `from`).
bool addObject(const PlayListEntry* o, int64_t from, int64_t to, std::vector<double>& mix) {
  const int64_t a = std::max(from, o->ple_StartZeit);
  const int64_t b = std::min(to, o->ple_EndZeit);
  if (a >= b || !o->ple_Sample) return true;
  SampleInfo* src = o->ple_Sample;
  const int64_t srcPos = o->ple_SourceStart + (a - o->ple_StartZeit);
  if (srcPos < 0 || srcPos >= src->si_Size) return true;
  VPointer* r = CreateSamplePointer(src, srcPos, kVpRead, __FILE__, __LINE__, 1);
  if (!r) return false;
  const int64_t n = std::min(b - a, src->si_Size - srcPos);
  for (int64_t i = 0; i < n; ++i)
    mix[static_cast<size_t>(a - from + i)] += GetNextSample16(r) * fadeGain(o, a + i);
  FreeVPointer(r, __FILE__, __LINE__);
  return true;
}

}  // namespace

int RenderTrackObjects(ProjektInfo* vip, int track, int64_t start, int64_t end,
                       SampleInfo* target) {
  SampleInfo* t = GetVipTrack(vip, track);
  if (!t || !target || start < 0 || end < start || target->si_Size < end - start) {
    ReportInternalFailure("Render: no track, target or range", kSource, __LINE__, nullptr);
    return 0;
  }
  if (target->si_Channels > 1) {
    ReportInternalFailure("Render: only one-channel targets", kSource, __LINE__, nullptr);
    return 0;
  }
  for (ListNode* n = ListFirst(&t->si_Objects); n; n = ListNext(n)) {
    const PlayListEntry* o = asObject(n);
    if (o->ple_Kind != kEntryObject) continue;
    if (o->ple_EndZeit <= start || o->ple_StartZeit >= end) continue;
    if (std::fabs(o->ple_RateFactor - 1.0f) > 1e-6f ||
        (o->ple_Sample && o->ple_Sample->si_Channels > 1)) {
      ReportInternalFailure("Render: object needs rate conversion or has several channels", kSource,
                            __LINE__, nullptr);
      return 0;
    }
  }
  VPointer* w = CreateSamplePointer(target, 0, kVpWrite, __FILE__, __LINE__, 1);
  if (!w) return 0;
  std::vector<double> mix;
  int ok = 1;
  for (int64_t from = start; from < end && ok; from += kChunk) {
    const int64_t to = std::min(end, from + kChunk);
    mix.assign(static_cast<size_t>(to - from), 0.0);
    for (ListNode* n = ListFirst(&t->si_Objects); n; n = ListNext(n)) {
      if (asObject(n)->ple_Kind == kEntryObject && !addObject(asObject(n), from, to, mix)) {
        ok = 0;
        break;
      }
    }
    for (double v : mix) PutNextSample16(w, v);
  }
  FreeVPointer(w, __FILE__, __LINE__);
  return ok;
}
