#include "DSP/ZeroCrossing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "DSP/RangeCommandFrame.h"
#include "DSP/RangeCommandHooks.h"
#include "arranger/model/RangeEditServices.h"
#include "core/SampleCursor.h"

namespace {

constexpr uint32_t kChannelBusy = 8 | 0x8000;

bool crosses(double r, double e) { return (r >= 0 && e < 0) || (r <= 0 && e > 0); }

double sampleAt(SampleInfo* s, int64_t p) {
  VPointer* c = CreateSamplePointer(s, p, kVpRead, __FILE__, __LINE__, 1);
  if (!c) return 0;
  const double v = GetSampleValue(c);
  FreeVPointer(c, __FILE__, __LINE__);
  return v;
}

SampleInfo* trackAt(ProjektInfo* p, int index) { return ProjectChannel(p, index); }

}  // namespace

// The position just after the first sample of the other sign (stepping over
// the right elements of an interleaved sample), or the channel's size.
int64_t FindNextZeroCrossing(SampleInfo* s, int64_t p) {
  if (!s || p >= s->si_Size) return p;
  const int k = Interleave(s);
  VPointer* c = CreateSamplePointer(s, p, kVpRead, __FILE__, __LINE__, 1);
  if (!c) return p;
  const double r = GetSampleValue(c);
  while (p < s->si_Size) {
    const double e = GetNextSample(c);
    if (k == 2 && p + 1 < s->si_Size) SkipNextSample(c);
    p += k;
    if (crosses(r, e)) break;
  }
  FreeVPointer(c, __FILE__, __LINE__);
  return std::min(p, s->si_Size);
}

// Reading backwards from p - interleave: one position before the first
// sample of the other sign (so that + 2 x interleave lands just after the
// sign change), or 0; -2 x interleave when p - interleave lies before the
// channel.
int64_t FindPrevZeroCrossing(SampleInfo* s, int64_t p) {
  if (!s) return p;
  const int k = Interleave(s);
  if (p - k < 0) return -2 * k;
  int64_t n = p - k;
  const double r = sampleAt(s, n);
  while (n > 0) {
    const double e = sampleAt(s, n);
    n -= k;
    if (crosses(r, e)) break;
  }
  return std::max<int64_t>(n, 0);
}

void SnapToZeroCrossing(SampleInfo* s, int type, int64_t* start, int64_t* end) {
  if (!s || !start || !end) return;
  const int k = Interleave(s);
  int64_t a = *start * k, b = *end * k;
  switch (type) {
    case kSnapEndNext:
      b = FindNextZeroCrossing(s, b) - k;
      break;
    case kSnapStartNext:
      a = FindNextZeroCrossing(s, a) - k;
      break;
    case kSnapEndPrev:
      b = FindPrevZeroCrossing(s, b) + 2 * k;
      break;
    case kSnapStartPrev:
      a = FindPrevZeroCrossing(s, a) + 2 * k;
      break;
    default:
      return;
  }
  *start = a / k;
  *end = b / k;
}

PlayListEntry* FindObjectAtRangeEdge(ProjektInfo* vip, int type) {
  if (!vip || vip->pi_Kind != kProjektKindVip || vip->pi_Mode <= 0) return nullptr;
  const RangeInfo& r = vip->pi_RangeInfo;
  const int64_t x = (type & 1) ? std::min(r.ri_Left, r.ri_Right) : std::max(r.ri_Left, r.ri_Right);
  const int current = vip->pi_CurrentTrack;
  PlayListEntry* onCurrent = FindVipObjectAt(vip, current, x);
  if (onCurrent && (onCurrent->ple_Flags & 1)) return onCurrent;
  PlayListEntry* any = nullptr;
  for (int t = 0; t < vip->pi_Mode; ++t) {
    PlayListEntry* e = FindTrackObjectAt(vip, trackAt(vip, t), x);
    if (!e) continue;
    if (e->ple_Flags & 1) return e;
    if (!any) any = e;
  }
  return onCurrent ? onCurrent : any;
}

void SnapRangeToZeroCrossings(ProjektInfo* project, int type, int centreView) {
  if (!project || project->pi_Length == 0 || type < 0 || type > 3) return;
  RangeInfo range = project->pi_RangeInfo;
  int64_t s = std::min(range.ri_Left, range.ri_Right);
  int64_t e = std::max(range.ri_Left, range.ri_Right);
  const bool wasEmpty = s == e;
  const int64_t oldS = s, oldE = e;
  const bool movesStart = type & 1;
  const bool previous = type & 2;
  if (project->pi_Kind == kProjektKindWave) {
    SampleInfo* first = ProjectChannel(project, 0);
    if (!first || (project->pi_State & kChannelBusy) || (first->si_State & kChannelBusy)) return;
    SnapToZeroCrossing(first, type, &s, &e);
  } else if (project->pi_Kind == kProjektKindVip) {
    const int64_t x = movesStart ? s : e;
    bool found = false;
    int64_t best = 0;
    int bestTrack = -1;
    auto consider = [&](PlayListEntry* o, int track) {
      if (!o || o->ple_Kind != kEntryObject || !o->ple_Sample) return;
      if (o->ple_Sample->si_State & kChannelBusy) return;
      if (o->ple_StartZeit > x || x > o->ple_EndZeit) return;
      const float factor = o->ple_RateFactor > 0 ? o->ple_RateFactor : 1.0f;
      const int64_t q = o->ple_SourceStart + (x - o->ple_StartZeit);
      int64_t qs = static_cast<int64_t>(q * static_cast<double>(factor));
      int64_t a = qs, b = qs;
      SnapToZeroCrossing(o->ple_Sample, type, &a, &b);
      const int64_t result = movesStart ? a : b;
      const int64_t lo = o->ple_SourceMin, hi = o->ple_SourceMax > 0 ? o->ple_SourceMax : INT64_MAX;
      if (result < lo || result > hi) return;
      const int64_t d = static_cast<int64_t>(result / static_cast<double>(factor)) - q;
      if (!found || std::llabs(d) < std::llabs(best)) {
        found = true;
        best = d;
        bestTrack = track;
      }
    };
    if (IsObjectWaveEditVip(project)) {
      for (int t = 0; t < project->pi_Mode; ++t)
        for (ListNode* n = ListFirst(&trackAt(project, t)->si_Objects); n; n = ListNext(n))
          consider(reinterpret_cast<PlayListEntry*>(n), t);
    } else if (PlayListEntry* o = FindObjectAtRangeEdge(project, type)) {
      int track = -1;
      for (int t = 0; t < project->pi_Mode && track < 0; ++t)
        for (ListNode* n = ListFirst(&trackAt(project, t)->si_Objects); n; n = ListNext(n))
          if (reinterpret_cast<PlayListEntry*>(n) == o) track = t;
      consider(o, track);
    }
    if (found) {
      // Already on a crossing: the range still moves by one position.
      if (best == 0) best = previous ? -1 : 1;
      (movesStart ? s : e) += best;
      if (!wasEmpty) range.ri_StartChannel = range.ri_EndChannel = bestTrack;
    }
  } else {
    return;
  }
  if (wasEmpty && movesStart) {
    e = s;
  } else if (s > e) {
    std::swap(s, e);
  }
  range.ri_Left = s;
  range.ri_Right = e;
  SetProjectRange(project, &project->pi_RangeInfo, &range, 5);
  if (centreView) {
    if (auto f = rangeCommandHooks().centerDisplayOnPosition) {
      if (s != oldS) f(project, s);
      if (e != oldE) f(project, e);
    }
  }
}

void SnapRangeInwards(ProjektInfo* project) {
  SnapRangeToZeroCrossings(project, kSnapStartNext, 0);
  SnapRangeToZeroCrossings(project, kSnapEndPrev, 1);
}
