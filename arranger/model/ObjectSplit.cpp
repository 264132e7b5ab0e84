#include "arranger/model/ObjectSplit.h"

#include <algorithm>
#include <vector>

#include "arranger/model/WaveFileCopy.h"
#include "core/ProjectLifecycle.h"
#include "core/SystemBase.h"
#include "core/WaveProjectServices.h"

namespace {

constexpr int kMaxGroupId = 59999;

SampleInfo* asSample(ListNode* n) { return reinterpret_cast<SampleInfo*>(n); }
PlayListEntry* asObject(ListNode* n) { return reinterpret_cast<PlayListEntry*>(n); }

bool onTrack(SampleInfo* track, PlayListEntry* object) {
  for (ListNode* n = ListFirst(&track->si_Objects); n; n = ListNext(n))
    if (asObject(n) == object) return true;
  return false;
}

void keepSavedRange(PlayListEntry* o) {
  o->ple_SavedRanges[2] = static_cast<int64_t>(o->ple_SourceStart * double(o->ple_RateFactor));
  o->ple_SavedRanges[3] = static_cast<int64_t>(o->ple_SourceEnd * double(o->ple_RateFactor));
}

void clampFades(PlayListEntry* o) {
  const int64_t length = o->ple_EndZeit - o->ple_StartZeit;
  if (o->ple_FadeIn < 0) o->ple_FadeIn = 0;
  if (o->ple_FadeOut < 0) o->ple_FadeOut = 0;
  if (o->ple_FadeIn + int64_t(o->ple_FadeOut) > length) {
    o->ple_FadeIn = static_cast<int32_t>(std::min<int64_t>(o->ple_FadeIn, length / 2));
    o->ple_FadeOut =
        static_cast<int32_t>(std::min<int64_t>(o->ple_FadeOut, length - o->ple_FadeIn));
  }
}

}  // namespace

LiveTakeObjectHooks& liveTakeObjectHooks() {
  static LiveTakeObjectHooks hooks;
  return hooks;
}

PlayListEntry* SplitPlayListEntry(ProjektInfo* project, SampleInfo* track, PlayListEntry* object,
                                  int64_t position, int fade, unsigned) {
  if (!track || !object || object->ple_Kind != kEntryObject) return nullptr;
  if (position <= object->ple_StartZeit || position >= object->ple_EndZeit) return nullptr;
  if (!onTrack(track, object)) return nullptr;
  auto* right = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
  if (!right) return nullptr;
  right->ple_Sample = object->ple_Sample;
  right->ple_Project = object->ple_Project;
  right->ple_VRangeLow = object->ple_VRangeLow;
  right->ple_VRangeHigh = object->ple_VRangeHigh;
  right->ple_Colour = object->ple_Colour;
  right->ple_Colour2 = object->ple_Colour2;
  right->ple_Flags = object->ple_Flags;
  right->ple_Flags2 = object->ple_Flags2;
  right->ple_Flags3 = object->ple_Flags3;
  right->ple_Group = object->ple_Group;
  right->ple_SourceMin = object->ple_SourceMin;
  right->ple_SourceMax = object->ple_SourceMax;
  right->ple_Tempo = object->ple_Tempo;
  right->ple_InsertWords[0] = object->ple_InsertWords[0];
  right->ple_InsertWords[1] = object->ple_InsertWords[1];
  right->ple_PanX = object->ple_PanX;
  right->ple_PanY = object->ple_PanY;
  right->ple_SavedRanges[0] = object->ple_SavedRanges[0];
  right->ple_SavedRanges[1] = object->ple_SavedRanges[1];
  right->ple_RateFactor = object->ple_RateFactor;
  right->ple_Options = object->ple_Options;
  right->ple_SourceIndex = object->ple_SourceIndex;
  SetPlayListEntryName(right, object->ple_Name);

  const int64_t cut = position - object->ple_StartZeit;
  right->ple_StartZeit = position;
  right->ple_EndZeit = object->ple_EndZeit;
  right->ple_SourceStart = object->ple_SourceStart + cut;
  right->ple_SourceEnd = object->ple_SourceEnd;
  right->ple_FadeOut = object->ple_FadeOut;
  right->ple_FadeIn = fade > 0 ? fade : 0;
  object->ple_EndZeit = position;
  object->ple_SourceEnd = right->ple_SourceStart;
  object->ple_FadeOut = fade > 0 ? fade : 0;
  clampFades(object);
  clampFades(right);
  keepSavedRange(object);
  keepSavedRange(right);
  LockSample(right->ple_Sample);
  ListInsert(&track->si_Objects, &right->ple_Node, &object->ple_Node, &track->si_ObjectCount, 0);
  if (auto replace = liveTakeObjectHooks().replaceLiveTakeObjectId) replace(project, right, object);
  return right;
}

int RemovePlayListEntry(ProjektInfo* project, SampleInfo* track, PlayListEntry* object) {
  if (!track || !object || !onTrack(track, object)) return 0;
  if (auto forget = liveTakeObjectHooks().forgetLiveTakeObject) forget(project, object);
  ListRemove(&object->ple_Node, &track->si_ObjectCount, 0);
  if (object->ple_Kind == kEntryObject && object->ple_Sample) UnLockSample(object->ple_Sample);
  FreePlayListEntry(object, 0);
  return 1;
}

int GetFreeObjectGroupId() {
  if (!SysBase) return 1;
  std::vector<bool> used(kMaxGroupId + 1, false);
  for (ListNode* p = ListFirst(&SysBase->sb_PLProjekts); p; p = ListNext(p)) {
    auto* vip = reinterpret_cast<ProjektInfo*>(p);
    for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t))
      for (ListNode* o = ListFirst(&asSample(t)->si_Objects); o; o = ListNext(o))
        if (asObject(o)->ple_Kind == kEntryObject && asObject(o)->ple_Group <= kMaxGroupId)
          used[asObject(o)->ple_Group] = true;
  }
  for (int id = 1; id <= kMaxGroupId; ++id)
    if (!used[id]) return id;
  return 0;
}

int IsTrackFreeInRange(ProjektInfo* vip, int track, int64_t position, int64_t length) {
  SampleInfo* t = GetVipTrack(vip, track);
  if (!t) return 0;
  const int64_t end = position + (length > 0 ? length : 0);
  for (ListNode* o = ListFirst(&t->si_Objects); o; o = ListNext(o)) {
    PlayListEntry* e = asObject(o);
    if (e->ple_Kind != kEntryObject) continue;
    if (e->ple_StartZeit < end && e->ple_EndZeit > position) return 0;
  }
  return 1;
}

void DetachProjectFromObjects(ProjektInfo* wave) {
  if (!SysBase || !wave) return;
  for (ListNode* p = ListFirst(&SysBase->sb_PLProjekts); p; p = ListNext(p)) {
    auto* vip = reinterpret_cast<ProjektInfo*>(p);
    for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t))
      for (ListNode* o = ListFirst(&asSample(t)->si_Objects); o; o = ListNext(o)) {
        PlayListEntry* e = asObject(o);
        if (e->ple_Kind != kEntryObject || e->ple_Project != wave) continue;
        if (e->ple_Sample) UnLockSample(e->ple_Sample);
        e->ple_Sample = nullptr;
        e->ple_Project = nullptr;
      }
  }
}

void InstallWaveProjectServices() {
  WaveProjectServices& s = waveProjectServices();
  s.splitPlayListEntry = SplitPlayListEntry;
  s.removePlayListEntry = RemovePlayListEntry;
  s.getFreeObjectGroupId = GetFreeObjectGroupId;
  s.isTrackFreeInRange = IsTrackFreeInRange;
  s.detachProjectFromObjects = DetachProjectFromObjects;
  s.renderTrack = RenderTrackObjects;
}
