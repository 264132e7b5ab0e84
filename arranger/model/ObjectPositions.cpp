#include "arranger/model/ObjectPositions.h"

#include <algorithm>
#include <strings.h>

#include "core/RangeShortcuts.h"
#include "core/Settings.h"

namespace {

PlayListEntry* asObject(ListNode* n) { return reinterpret_cast<PlayListEntry*>(n); }

// `delta` cut towards 0 into [lo, hi] (lo <= 0 <= hi).
int64_t cut(int64_t delta, int64_t lo, int64_t hi) {
  lo = std::min<int64_t>(lo, 0);
  hi = std::max<int64_t>(hi, 0);
  return std::clamp(delta, lo, hi);
}

constexpr int64_t kNoLimit = INT64_MAX / 4;

}  // namespace

int GetObjectEditMode() { return MainSettings.ObjectMode; }

PlayListEntry* FindFirstSelectedObject(ProjektInfo* vip, SampleInfo** track) {
  if (track) *track = nullptr;
  if (!vip || vip->pi_Kind != kProjektKindVip) return nullptr;
  for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t)) {
    auto* s = reinterpret_cast<SampleInfo*>(t);
    for (ListNode* o = ListFirst(&s->si_Objects); o; o = ListNext(o)) {
      PlayListEntry* e = asObject(o);
      if (IsSelectedObject(e)) {
        if (track) *track = s;
        return e;
      }
    }
  }
  return nullptr;
}

int64_t ObjectSourceLength(const PlayListEntry* object) {
  if (!object) return -1;
  if (object->ple_Project) return object->ple_Project->pi_Length;
  if (object->ple_Sample) return object->ple_Sample->si_Size;
  return -1;
}

namespace {

// The source positions the object's source range may take: its trim bounds
// when set, else the whole source.
int64_t sourceLow(const PlayListEntry* object) {
  return object->ple_SourceMax > object->ple_SourceMin ? object->ple_SourceMin : 0;
}
int64_t sourceHigh(const PlayListEntry* object) {
  if (object->ple_SourceMax > object->ple_SourceMin) return object->ple_SourceMax;
  const int64_t length = ObjectSourceLength(object);
  return length < 0 ? kNoLimit : length;
}

}  // namespace

int64_t LimitObjectMove(const PlayListEntry* object, int64_t delta) {
  if (!object) return 0;
  return cut(delta, -object->ple_StartZeit, kNoLimit);
}

int64_t LimitObjectEdge(const PlayListEntry* object, ObjectEdge edge, int64_t delta) {
  if (!object) return 0;
  const int64_t objectLength = object->ple_EndZeit - object->ple_StartZeit;
  if (edge == ObjectEdge::Start) {
    // The start keeps one sample of the object, and its source start stays
    // inside the source.
    const int64_t lo =
        std::max(-object->ple_StartZeit, sourceLow(object) - object->ple_SourceStart);
    return cut(delta, lo, objectLength - 1);
  }
  return cut(delta, -(objectLength - 1), sourceHigh(object) - object->ple_SourceEnd);
}

int64_t LimitObjectContent(const PlayListEntry* object, int64_t delta) {
  if (!object) return 0;
  return cut(delta, sourceLow(object) - object->ple_SourceStart,
             sourceHigh(object) - object->ple_SourceEnd);
}

int64_t LimitObjectFade(const PlayListEntry* object, bool fadeIn, int64_t delta) {
  if (!object) return 0;
  const int64_t objectLength = object->ple_EndZeit - object->ple_StartZeit;
  const int64_t fade = fadeIn ? object->ple_FadeIn : object->ple_FadeOut;
  const int64_t other = fadeIn ? object->ple_FadeOut : object->ple_FadeIn;
  return cut(delta, -fade, objectLength - other - fade);
}

void MoveObjectBy(PlayListEntry* object, int64_t delta) {
  if (!object) return;
  object->ple_StartZeit += delta;
  object->ple_EndZeit += delta;
}

void TrimObjectEdge(PlayListEntry* object, ObjectEdge edge, int64_t delta) {
  if (!object) return;
  if (edge == ObjectEdge::Start) {
    object->ple_StartZeit += delta;
    object->ple_SourceStart += delta;
  } else {
    object->ple_EndZeit += delta;
    object->ple_SourceEnd += delta;
  }
}

void MoveObjectContent(PlayListEntry* object, int64_t delta) {
  if (!object) return;
  object->ple_SourceStart += delta;
  object->ple_SourceEnd += delta;
}

void InsertObjectSorted(SampleInfo* track, PlayListEntry* object) {
  if (!track || !object) return;
  ListNode* after = nullptr;
  for (ListNode* n = ListFirst(&track->si_Objects); n; n = ListNext(n)) {
    if (asObject(n)->ple_StartZeit > object->ple_StartZeit) break;
    after = n;
  }
  ListInsert(&track->si_Objects, &object->ple_Node, after, &track->si_ObjectCount, -2);
}

MarkerListEntry* FindRangeByName(ProjektInfo* project, const char* name) {
  if (!project || !name) return nullptr;
  for (ListNode* n = ListFirst(&project->pi_Ranges); n; n = ListNext(n)) {
    auto* entry = reinterpret_cast<MarkerListEntry*>(n);
    if (entry->mle_Name && strcasecmp(entry->mle_Name, name) == 0) return entry;
  }
  return nullptr;
}

void InstallRangeLookupHooks() { rangeShortcutHooks().findRangeByName = FindRangeByName; }
