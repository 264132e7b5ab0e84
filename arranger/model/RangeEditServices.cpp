#include "arranger/model/RangeEditServices.h"

#include <algorithm>
#include <cmath>

#include "core/Lists.h"
#include "core/SampleCursor.h"
#include "core/SampleStore.h"
#include "core/SampleStoreHooks.h"

namespace {

SampleInfo* trackAt(ProjektInfo* project, int index) {
  if (!project || index < 0) return nullptr;
  ListNode* n = ListFirst(&project->pi_Samples);
  for (int i = 0; n && i < index; ++i) n = ListNext(n);
  return reinterpret_cast<SampleInfo*>(n);
}

int64_t scaled(int64_t position, double factor) {
  return static_cast<int64_t>(std::llround(static_cast<double>(position) * factor));
}

void scaleEntries(ListHead* list, double factor) {
  for (ListNode* n = ListFirst(list); n; n = ListNext(n)) {
    auto* m = reinterpret_cast<MarkerListEntry*>(n);
    m->mle_Start = scaled(m->mle_Start, factor);
    m->mle_End = scaled(m->mle_End, factor);
  }
}

}  // namespace

PlayListEntry* FindTrackObjectAt(ProjektInfo*, SampleInfo* track, int64_t position) {
  if (!track) return nullptr;
  PlayListEntry* found = nullptr;
  for (ListNode* n = ListFirst(&track->si_Objects); n; n = ListNext(n)) {
    auto* e = reinterpret_cast<PlayListEntry*>(n);
    if (e->ple_Kind != kEntryObject) continue;
    if (e->ple_StartZeit - 10 <= position && position < e->ple_EndZeit) found = e;
  }
  return found;
}

PlayListEntry* FindVipObjectAt(ProjektInfo* project, int track, int64_t position) {
  return FindTrackObjectAt(project, trackAt(project, track), position);
}

void SetProjectRange(ProjektInfo* project, RangeInfo*, const RangeInfo* next, unsigned) {
  if (!project || !next) return;
  RangeInfo r = *next;
  if (r.ri_Left > r.ri_Right) std::swap(r.ri_Left, r.ri_Right);
  r.ri_Left = std::clamp<int64_t>(r.ri_Left, 0, std::max<int64_t>(project->pi_Length, 0));
  r.ri_Right = std::clamp<int64_t>(r.ri_Right, 0, std::max<int64_t>(project->pi_Length, 0));
  project->pi_RangeInfo = r;
}

int64_t CopySampleRange(SampleInfo* from, SampleInfo* to, int64_t fromElement, int64_t toElement,
                        int64_t count, uint32_t, int) {
  if (!from || !to || count <= 0 || fromElement < 0 || toElement < 0) return 0;
  count = std::min({count, from->si_Size - fromElement, to->si_Size - toElement});
  if (count <= 0) return 0;
  VPointer* in = CreateSamplePointer(from, fromElement, kVpRead, __FILE__, __LINE__, 0);
  VPointer* out = CreateSamplePointer(to, toElement, kVpRead | kVpWrite, __FILE__, __LINE__, 0);
  int64_t done = 0;
  if (in && out) {
    const bool same = from->si_SampleBytes == to->si_SampleBytes;
    for (; done < count; ++done) {
      if (same)
        PutNextSample(out, GetNextSample(in));
      else
        PutNextSample16(out, GetNextSample16(in));
    }
  }
  if (in) FreeVPointer(in, __FILE__, __LINE__);
  if (out) FreeVPointer(out, __FILE__, __LINE__);
  if (done && sampleStoreHooks().buildSubSubSample) sampleStoreHooks().buildSubSubSample(to);
  return done;
}

void RestoreChannelSizes(ProjektInfo* project, int64_t frames) {
  if (!project) return;
  int left = project->pi_Mode;
  for (ListNode* n = ListFirst(&project->pi_Samples); n && left > 0; n = ListNext(n), --left) {
    auto* s = reinterpret_cast<SampleInfo*>(n);
    SetSampleSize(s, frames * std::max(1, s->si_Channels), 0, 0);
  }
}

void ApplyTimeEditToPositions(ProjektInfo* project, int64_t, int64_t, unsigned editType,
                              double factor, int, unsigned) {
  if (!project || (editType != kTimeEditHalve && editType != kTimeEditDouble) || factor <= 0)
    return;
  scaleEntries(&project->pi_Markers[0], factor);
  scaleEntries(&project->pi_Markers[1], factor);
  scaleEntries(&project->pi_Ranges, factor);
}
