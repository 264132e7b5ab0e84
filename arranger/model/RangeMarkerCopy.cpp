#include "arranger/model/RangeMarkerCopy.h"

#include <cstring>

#include "core/Memory.h"
#include "core/TrackCurves.h"
#include "core/WaveMetadata.h"

namespace {

constexpr unsigned kCdTextBytes = 1544;

MarkerListEntry* asMarker(ListNode* n) { return reinterpret_cast<MarkerListEntry*>(n); }
SampleInfo* asSample(ListNode* n) { return reinterpret_cast<SampleInfo*>(n); }
RubberCurve* asCurve(ListNode* n) { return reinterpret_cast<RubberCurve*>(n); }
RubberListEntry* asPoint(ListNode* n) { return reinterpret_cast<RubberListEntry*>(n); }

int64_t mapPosition(int64_t p, int64_t start, int64_t offset, float factor) {
  const int64_t relative = p - start;
  if (factor == 1.0f) return relative + offset;
  return static_cast<int64_t>(static_cast<long double>(relative) * factor) + offset;
}

MarkerListEntry* copyEntry(const MarkerListEntry* src) {
  MarkerListEntry* m = CreateMarkerListEntry(__FILE__, __LINE__);
  if (!m) return nullptr;
  m->mle_Kind = src->mle_Kind;
  m->mle_Start = src->mle_Start;
  m->mle_End = src->mle_End;
  m->mle_CueId = src->mle_CueId;
  m->mle_Flags = src->mle_Flags;
  m->mle_Number2 = src->mle_Number2;
  m->mle_KindFlags = src->mle_KindFlags;
  m->mle_TempoFlags = src->mle_TempoFlags;
  std::memcpy(m->mle_Isrc, src->mle_Isrc, sizeof m->mle_Isrc);
  m->mle_BarPosition = src->mle_BarPosition;
  m->mle_QuarterPosition = src->mle_QuarterPosition;
  m->mle_Tempo = src->mle_Tempo;
  m->mle_TempoSlope = src->mle_TempoSlope;
  m->mle_TakeOffset = src->mle_TakeOffset;
  m->mle_RangeWords[0] = src->mle_RangeWords[0];
  m->mle_RangeWords[1] = src->mle_RangeWords[1];
  SetMarkerName(m, src->mle_Name);
  if (src->mle_CdText) {
    m->mle_CdText = static_cast<uint8_t*>(MyGlobalAllocMemPtr(kCdTextBytes, 1));
    if (!m->mle_CdText) {
      FreeMarkerListEntry(m);
      return nullptr;
    }
    std::memcpy(m->mle_CdText, src->mle_CdText, kCdTextBytes);
  }
  if (src->mle_Extra) {
    m->mle_Extra = static_cast<char*>(MyGlobalAllocMemPtr(kPathBytes, 1));
    if (!m->mle_Extra) {
      FreeMarkerListEntry(m);
      return nullptr;
    }
    std::memcpy(m->mle_Extra, src->mle_Extra, kPathBytes);
  }
  return m;
}

int copyList(ProjektInfo* dst, ListHead* from, ListHead* to, int32_t* toCount, int64_t start,
             int64_t end, int64_t offset, float factor) {
  for (ListNode* n = ListFirst(from); n; n = ListNext(n)) {
    const MarkerListEntry* src = asMarker(n);
    if (src->mle_Start < start || src->mle_Start >= end) continue;
    MarkerListEntry* m = copyEntry(src);
    if (!m) return 0;
    m->mle_Start = mapPosition(src->mle_Start, start, offset, factor);
    if (src->mle_End >= src->mle_Start)
      m->mle_End = mapPosition(src->mle_End, start, offset, factor);
    ListAddTail(to, &m->mle_Node, toCount, 0);
    MarkWaveMetadataChanged(dst);
  }
  return 1;
}

SampleInfo* partnerTrack(ProjektInfo* dst, SampleInfo* t, int index) {
  if (SampleInfo* same = FindTrackByIdentity(dst, t->si_Identity, t->si_TrackId)) return same;
  ListNode* n = ListFirst(&dst->pi_Samples);
  for (int i = 0; n && i < index; ++i) n = ListNext(n);
  return n ? asSample(n) : nullptr;
}

}  // namespace

int CopyRangeEntriesInRange(ProjektInfo* src, ProjektInfo* dst, int64_t start, int64_t end) {
  if (!src || !dst) return 0;
  return copyList(dst, &src->pi_Ranges, &dst->pi_Ranges, &dst->pi_RangeCount, start, end, 0, 1.0f);
}

int CopyCursorEntriesInRange(ProjektInfo* src, ProjektInfo* dst, int64_t start, int64_t end,
                             int64_t offset, unsigned, float factor) {
  if (!src || !dst) return 0;
  if (factor <= 0.0f) factor = 1.0f;
  for (int list = 0; list < 2; ++list)
    if (!copyList(dst, &src->pi_Markers[list], &dst->pi_Markers[list], &dst->pi_MarkerCount[list],
                  start, end, offset, factor))
      return 0;
  return 1;
}

int CopyRubberBandsInRange(ProjektInfo* dst, ProjektInfo* src, int64_t start, int64_t end) {
  if (!src || !dst) return 0;
  const int64_t span = end - start;
  int index = 0;
  for (ListNode* n = ListFirst(&src->pi_Samples); n; n = ListNext(n), ++index) {
    SampleInfo* from = asSample(n);
    SampleInfo* to = partnerTrack(dst, from, index);
    if (!to) continue;
    to->si_CurrentCurve = from->si_CurrentCurve;
    for (ListNode* c = ListFirst(&from->si_Curves); c; c = ListNext(c)) {
      const RubberCurve* curve = asCurve(c);
      RubberCurve* target = GetTrackRubberCurve(to, curve->rc_Id, 1);
      if (!target) return 0;
      target->rc_Flags = (target->rc_Flags & ~3u) | (curve->rc_Flags & 3u);
      target->rc_CachedPoint = nullptr;
      target->rc_CachedPosition = 0;
      // The points of the target in the span go; the new ones go in order.
      for (ListNode* p = ListFirst(&target->rc_Points); p;) {
        ListNode* next = ListNext(p);
        if (asPoint(p)->rle_Position >= 0 && asPoint(p)->rle_Position < span) {
          ListRemove(p, &target->rc_PointCount, 0);
          FreeRubberListEntry(asPoint(p));
        }
        p = next;
      }
      ListNode* after = nullptr;
      for (ListNode* p = ListFirst(&target->rc_Points); p && asPoint(p)->rle_Position < 0;
           p = ListNext(p))
        after = p;
      // A curve that uses another's points copies those.
      auto* points = const_cast<ListHead*>(&RubberCurvePointOwner(curve)->rc_Points);
      for (ListNode* p = ListFirst(points); p; p = ListNext(p)) {
        const RubberListEntry* point = asPoint(p);
        if (point->rle_Position < start || point->rle_Position >= end) continue;
        RubberListEntry* q = CreateRubberListEntry(__FILE__, __LINE__);
        if (!q) return 0;
        q->rle_Position = point->rle_Position - start;
        q->rle_Value = point->rle_Value;
        q->rle_Kind = point->rle_Kind;
        q->rle_Position2 = point->rle_Position2 - static_cast<double>(start);
        ListInsert(&target->rc_Points, &q->rle_Node, after, &target->rc_PointCount, 0);
        after = &q->rle_Node;
      }
    }
  }
  return 1;
}

void ClampRangesToProjectEnd(ProjektInfo* project) {
  if (!project) return;
  const int64_t end = project->pi_Length;
  RangeInfo& r = project->pi_RangeInfo;
  const RangeInfo before = r;
  bool changed = false;
  if (r.ri_Right > end) r.ri_Right = end;
  if (r.ri_Left > r.ri_Right) r.ri_Left = r.ri_Right;
  changed = r.ri_Left != before.ri_Left || r.ri_Right != before.ri_Right;
  for (ListNode* n = ListFirst(&project->pi_Ranges); n; n = ListNext(n)) {
    MarkerListEntry* m = asMarker(n);
    const int64_t start = m->mle_Start, stop = m->mle_End;
    if (m->mle_End > end) m->mle_End = end;
    if (m->mle_Start > m->mle_End) m->mle_Start = m->mle_End;
    changed |= m->mle_Start != start || m->mle_End != stop;
  }
  if (changed) MarkWaveMetadataChanged(project);
}
