#include "arranger/model/RangeProjects.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "arranger/model/CurvePoints.h"
#include "arranger/model/ObjectSplit.h"
#include "arranger/model/TrackObjectCopy.h"
#include "core/Lists.h"
#include "core/ProjectLifecycle.h"
#include "core/TrackCurves.h"

namespace {

SampleInfo* asSample(ListNode* n) { return reinterpret_cast<SampleInfo*>(n); }
PlayListEntry* asObject(ListNode* n) { return reinterpret_cast<PlayListEntry*>(n); }
RubberCurve* asCurve(ListNode* n) { return reinterpret_cast<RubberCurve*>(n); }
RubberListEntry* asPoint(ListNode* n) { return reinterpret_cast<RubberListEntry*>(n); }

std::vector<SampleInfo*> tracksOf(ProjektInfo* p) {
  std::vector<SampleInfo*> out;
  for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n)) out.push_back(asSample(n));
  return out;
}

// Cuts a copied object to [start, end).
void cutTo(PlayListEntry* o, int64_t start, int64_t end) {
  if (o->ple_StartZeit < start) {
    const int64_t d = start - o->ple_StartZeit;
    o->ple_StartZeit = start;
    o->ple_SourceStart += d;
    o->ple_FadeIn = 0;
  }
  if (o->ple_EndZeit > end) {
    const int64_t d = o->ple_EndZeit - end;
    o->ple_EndZeit = end;
    o->ple_SourceEnd -= d;
    o->ple_FadeOut = 0;
  }
}

}  // namespace

ProjektInfo* CopyRangeToNewProject(ProjektInfo* project, int /*mode*/) {
  if (!project || project->pi_Kind != kProjektKindVip) return nullptr;
  const RangeInfo& r = project->pi_RangeInfo;
  const int64_t start = std::min(r.ri_Left, r.ri_Right), end = std::max(r.ri_Left, r.ri_Right);
  if (end <= start) return nullptr;
  std::vector<SampleInfo*> tracks = tracksOf(project);
  int top = std::min(r.ri_Top, r.ri_Bottom), bottom = std::max(r.ri_Top, r.ri_Bottom);
  if (top < 0 || top >= static_cast<int>(tracks.size())) top = bottom = project->pi_CurrentTrack;
  bottom = std::min(bottom, static_cast<int>(tracks.size()) - 1);
  if (top < 0 || bottom < top) return nullptr;
  NewProjektParams p;
  p.np_Kind = kProjektKindVip;
  p.np_Length = end - start;
  p.np_Tracks = bottom - top + 1;  // and the master track
  p.np_SampleRate = project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100;
  p.np_Tempo = project->pi_Tempo > 0 ? project->pi_Tempo : 120.0;
  p.np_TicksPerQuarter = project->pi_TicksPerQuarter > 0 ? project->pi_TicksPerQuarter : 384;
  p.np_Folder = project->pi_Path;
  p.np_Name = "";
  ProjektInfo* copy = GlobalNewProjekt(&p);
  if (!copy) return nullptr;
  std::vector<SampleInfo*> to = tracksOf(copy);
  for (int i = top; i <= bottom && i - top < static_cast<int>(to.size()); ++i) {
    SampleInfo* from = tracks[i];
    SampleInfo* dst = to[i - top];
    std::snprintf(dst->si_Label, sizeof dst->si_Label, "%s", from->si_Label);
    dst->si_Channels = from->si_Channels;
    for (ListNode* n = ListFirst(&from->si_Objects); n; n = ListNext(n)) {
      PlayListEntry* o = ResolveObjectEntry(n);
      if (!o || o->ple_EndZeit <= start || o->ple_StartZeit >= end) continue;
      PlayListEntry* c = CopyObjectRecord(o, kCopyObjectAsNew);
      if (!c) continue;
      cutTo(c, start, end);
      c->ple_StartZeit -= start;
      c->ple_EndZeit -= start;
      ListAddTail(&dst->si_Objects, &c->ple_Node, &dst->si_ObjectCount, 0);
    }
    CopyTrackRubberBands(dst, from, start, end, 0);
  }
  return copy;
}

int CutTrackRange(ProjektInfo* project, SampleInfo* track, int64_t start, int64_t end,
                  unsigned flags) {
  if (!track || end <= start) return 0;
  for (ListNode* n = ListFirst(&track->si_Objects); n; n = ListNext(n)) {
    PlayListEntry* o = asObject(n);
    if (o->ple_Kind != kEntryObject) continue;
    if (o->ple_StartZeit < start && o->ple_EndZeit > start)
      SplitPlayListEntry(project, track, o, start, 0, 0);
  }
  for (ListNode* n = ListFirst(&track->si_Objects); n; n = ListNext(n)) {
    PlayListEntry* o = asObject(n);
    if (o->ple_Kind != kEntryObject) continue;
    if (o->ple_StartZeit < end && o->ple_EndZeit > end)
      SplitPlayListEntry(project, track, o, end, 0, 0);
  }
  int removed = 0;
  for (ListNode* n = ListFirst(&track->si_Objects); n;) {
    ListNode* next = ListNext(n);
    PlayListEntry* o = asObject(n);
    if (o->ple_Kind == kEntryObject && o->ple_StartZeit >= start && o->ple_EndZeit <= end) {
      RemovePlayListEntry(project, track, o);
      ++removed;
    } else if (!(flags & kCutTrackNoShift) && o->ple_StartZeit >= end) {
      o->ple_StartZeit -= end - start;
      o->ple_EndZeit -= end - start;
    }
    n = next;
  }
  return removed > 0;
}

int EditRubberBandPointsInRange(SampleInfo* track, int64_t start, int64_t end, unsigned flags) {
  if (!track || !(flags & kRubberEditRemove)) return 0;
  int removed = 0;
  for (ListNode* c = ListFirst(&track->si_Curves); c; c = ListNext(c)) {
    RubberCurve* curve = asCurve(c);
    if (RubberCurvePointOwner(curve) != curve) continue;  // the points belong to another curve
    for (ListNode* p = ListFirst(&curve->rc_Points); p;) {
      ListNode* next = ListNext(p);
      if (asPoint(p)->rle_Position >= start && asPoint(p)->rle_Position < end) {
        ListRemove(p, &curve->rc_PointCount, 0);
        FreeRubberListEntry(asPoint(p));
        ++removed;
      }
      p = next;
    }
    curve->rc_CachedPoint = nullptr;
    curve->rc_CachedPosition = 0;
    curve->rc_Flags &= ~0x3000u;
  }
  return removed;
}

int CopyTrackRubberBands(SampleInfo* to, SampleInfo* from, int64_t start, int64_t end, int64_t at) {
  if (!to || !from) return 0;
  for (ListNode* c = ListFirst(&from->si_Curves); c; c = ListNext(c)) {
    const RubberCurve* curve = asCurve(c);
    RubberCurve* target = GetTrackRubberCurve(to, curve->rc_Id, 1);
    if (!target) return 0;
    target->rc_Flags = (target->rc_Flags & ~3u) | (curve->rc_Flags & 3u);
    const RubberCurve* owner = RubberCurvePointOwner(curve);
    for (ListNode* p = ListFirst(const_cast<ListHead*>(&owner->rc_Points)); p; p = ListNext(p)) {
      const RubberListEntry* point = asPoint(p);
      if (point->rle_Position < start || point->rle_Position >= end) continue;
      if (!InsertRubberPointSorted(target, at + point->rle_Position - start, point->rle_Value,
                                   point->rle_Kind, point->rle_Position2 - start + at))
        return 0;
    }
  }
  return 1;
}
