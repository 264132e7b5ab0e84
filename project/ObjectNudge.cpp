#include "project/ObjectNudge.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "arranger/model/MarkerCdMarks.h"
#include "arranger/model/ObjectPositions.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectNotifications.h"
#include "core/Requesters.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "core/UndoCopies.h"
#include "core/WaveMetadata.h"
#include "platform/base/Time.h"
#include "project/ObjectLockOptions.h"

int32_t ObjectMoveStepIndex = 0;

namespace {

struct CommandEntry {
  int command;
  NudgeTarget target;
  int sign;  // 0: volume (the factor gives the direction)
};

constexpr CommandEntry kCommands[] = {
    {33913, NudgeTarget::Move, 1},       {33391, NudgeTarget::Move, 1},
    {33412, NudgeTarget::Move, 1},       {33144, NudgeTarget::Move, 1},
    {33912, NudgeTarget::Move, -1},      {33390, NudgeTarget::Move, -1},
    {33411, NudgeTarget::Move, -1},      {33393, NudgeTarget::StartEdge, 1},
    {2, NudgeTarget::StartEdge, 1},      {33392, NudgeTarget::StartEdge, -1},
    {33385, NudgeTarget::EndEdge, 1},    {3, NudgeTarget::EndEdge, 1},
    {33384, NudgeTarget::EndEdge, -1},   {33416, NudgeTarget::BothEdges, 1},
    {33415, NudgeTarget::BothEdges, -1}, {33386, NudgeTarget::FadeIn, 1},
    {33387, NudgeTarget::FadeIn, -1},    {33389, NudgeTarget::FadeOut, 1},
    {33388, NudgeTarget::FadeOut, -1},   {33914, NudgeTarget::Content, 1},
    {33427, NudgeTarget::Content, 1},    {33429, NudgeTarget::Content, 1},
    {11, NudgeTarget::Content, 1},       {33915, NudgeTarget::Content, -1},
    {33428, NudgeTarget::Content, -1},   {33430, NudgeTarget::Content, -1},
    {33920, NudgeTarget::Volume, 0},     {33419, NudgeTarget::Volume, 0},
    {33421, NudgeTarget::Volume, 0},     {33921, NudgeTarget::Volume, 0},
    {33420, NudgeTarget::Volume, 0},     {33422, NudgeTarget::Volume, 0},
    {42615, NudgeTarget::Move, -1},      {42616, NudgeTarget::Move, 1},
};

const CommandEntry* findCommand(int command) {
  for (const CommandEntry& e : kCommands) {
    if (e.command == command) return &e;
  }
  return nullptr;
}

bool isVolumeUp(int command) { return command == 33920 || command == 33419 || command == 33421; }
bool isEdgeNeighbour(int command) { return command == 42615 || command == 42616; }

// The gain factors of the volume commands: +-1 dB with step set 1, +-0.1 dB
// otherwise.
double volumeFactor(int command, bool step2) {
  if (isVolumeUp(command)) return step2 ? 1.1220 : 1.0116;
  return step2 ? 0.89127 : 0.98853;
}

PlayListEntry* asObject(ListNode* n) { return reinterpret_cast<PlayListEntry*>(n); }
SampleInfo* asTrack(ListNode* n) { return reinterpret_cast<SampleInfo*>(n); }

constexpr uint8_t kLeftOfPair = 1;
constexpr uint8_t kRightOfPair = 2;

// Whether the volume command changes this (selected) object.
bool volumeApplies(const PlayListEntry* e, int command) {
  if (LockForbids(e, kLockNoVolume)) return false;
  if (command == 33419 || command == 33420) return (e->ple_CrossfadeMark & kLeftOfPair) != 0;
  if (command == 33421 || command == 33422) return (e->ple_CrossfadeMark & kRightOfPair) != 0;
  return true;
}

bool fadeApplies(const PlayListEntry* e, bool fadeIn) {
  if (LockForbids(e, kLockNoFades)) return false;
  return (e->ple_CrossfadeMark & (fadeIn ? kRightOfPair : kLeftOfPair)) != 0;
}

struct NudgeMemory {
  uint32_t time = 0;
  const PlayListEntry* object = nullptr;
  int command = 0;
  bool valid = false;
  int refusedMoves = 0;
};
NudgeMemory g_memory;

uint32_t nowMs() {
  ObjectEditHooks& hooks = objectEditHooks();
  return hooks.milliseconds ? hooks.milliseconds() : plat::tickCountMs();
}

int undoNameOf(NudgeTarget target) {
  switch (target) {
    case NudgeTarget::Volume:
      return 568;
    case NudgeTarget::StartEdge:
      return 566;
    case NudgeTarget::EndEdge:
      return 567;
    case NudgeTarget::FadeIn:
      return 569;
    case NudgeTarget::FadeOut:
      return 570;
    default:
      return 510;
  }
}

void curvesFollow(PlayListEntry* e, NudgeTarget target, int64_t delta) {
  ObjectEditHooks& hooks = objectEditHooks();
  if (hooks.objectCurvesFollow) hooks.objectCurvesFollow(e, target, delta);
}

int32_t addFade(int32_t fade, int64_t delta) {
  return static_cast<int32_t>(std::clamp<int64_t>(fade + delta, 0, INT32_MAX));
}

}  // namespace

int32_t* ObjectMoveSteps() { return MainSettings.ssb_ObjectMoveTimeInSamples; }

int32_t GetObjectMoveStep(int set) {
  if (set == 1) return ObjectMoveSteps()[1];
  const int index = std::clamp(ObjectMoveStepIndex, 0, kObjectMoveStepCount - 1);
  return ObjectMoveSteps()[index];
}

ObjectEditHooks& objectEditHooks() {
  static ObjectEditHooks hooks;
  return hooks;
}

NudgeTarget NudgeTargetOfCommand(int command) {
  const CommandEntry* e = findCommand(command);
  return e ? e->target : NudgeTarget::None;
}

int MarkNudgeOrder(ProjektInfo* vip) {
  if (!vip) return 0;
  int count = 0;
  int64_t earliest = INT64_MAX, latest = INT64_MIN;
  for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t)) {
    for (ListNode* o = ListFirst(&asTrack(t)->si_Objects); o; o = ListNext(o)) {
      PlayListEntry* e = asObject(o);
      if (!IsSelectedObject(e)) continue;
      ++count;
      earliest = std::min(earliest, e->ple_StartZeit);
      latest = std::max(latest, e->ple_StartZeit);
    }
  }
  for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t)) {
    for (ListNode* o = ListFirst(&asTrack(t)->si_Objects); o; o = ListNext(o)) {
      PlayListEntry* e = asObject(o);
      uint8_t bits = 0;
      if (IsSelectedObject(e)) {
        if (count == 1 || earliest == latest)
          bits = kLeftOfPair | kRightOfPair;
        else
          bits = e->ple_StartZeit == earliest ? kLeftOfPair : kRightOfPair;
      }
      e->ple_CrossfadeMark = static_cast<uint8_t>((e->ple_CrossfadeMark & ~3) | bits);
    }
  }
  return count;
}

int64_t LimitNudge(ProjektInfo* vip, int64_t delta, int command, unsigned) {
  g_memory.refusedMoves = 0;
  const NudgeTarget target = NudgeTargetOfCommand(command);
  if (!vip || target == NudgeTarget::None) return 0;
  if (GetObjectEditMode() == 16 && (target == NudgeTarget::Move || target == NudgeTarget::Content))
    return 0;
  const bool moveLock = (static_cast<uint32_t>(MainSettings.Flags) & kLockNoMove) != 0;
  for (ListNode* t = ListFirst(&vip->pi_Samples); t && delta != 0; t = ListNext(t)) {
    SampleInfo* track = asTrack(t);
    for (ListNode* o = ListFirst(&track->si_Objects); o && delta != 0; o = ListNext(o)) {
      PlayListEntry* e = asObject(o);
      if (!IsSelectedObject(e)) continue;
      switch (target) {
        case NudgeTarget::Move:
          if (LockForbids(e, kLockNoMove)) {
            delta = 0;
          } else if ((track->si_Flags2 & kSiTrackLocked) && moveLock) {
            ++g_memory.refusedMoves;
            delta = 0;
          } else {
            delta = LimitObjectMove(e, delta);
          }
          break;
        case NudgeTarget::StartEdge:
        case NudgeTarget::EndEdge:
          if (LockForbids(e, kLockNoLength)) {
            delta = 0;
          } else {
            delta = LimitObjectEdge(
                e, target == NudgeTarget::StartEdge ? ObjectEdge::Start : ObjectEdge::End, delta);
          }
          break;
        case NudgeTarget::BothEdges:
          if (LockForbids(e, kLockNoLength)) {
            delta = 0;
            break;
          }
          if (e->ple_CrossfadeMark & kLeftOfPair)
            delta = LimitObjectEdge(e, ObjectEdge::End, delta);
          if (e->ple_CrossfadeMark & kRightOfPair)
            delta = LimitObjectEdge(e, ObjectEdge::Start, delta);
          break;
        case NudgeTarget::Content:
          delta = LimitObjectContent(e, delta);
          break;
        case NudgeTarget::FadeIn:
        case NudgeTarget::FadeOut: {
          const bool fadeIn = target == NudgeTarget::FadeIn;
          if (fadeApplies(e, fadeIn)) delta = LimitObjectFade(e, fadeIn, delta);
          break;
        }
        case NudgeTarget::Volume:
        case NudgeTarget::None:
          break;
      }
    }
  }
  return delta;
}

int64_t ApplyNudge(ProjektInfo* vip, int64_t delta, double factor, int command, unsigned flags,
                   bool skipLimit) {
  const NudgeTarget target = NudgeTargetOfCommand(command);
  if (!vip || target == NudgeTarget::None) return 0;
  if (!skipLimit) delta = LimitNudge(vip, delta, command, flags);
  if (delta == 0 && target != NudgeTarget::Volume) return 0;
  bool changed = false;
  for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t)) {
    SampleInfo* track = asTrack(t);
    // Objects whose start changed leave the list and are sorted back in.
    ListHead side;
    int32_t sideCount = 0;
    ListInitRaw(&side, &sideCount);
    for (ListNode* o = ListFirst(&track->si_Objects); o;) {
      ListNode* next = ListNext(o);
      PlayListEntry* e = asObject(o);
      o = next;
      if (!IsSelectedObject(e)) continue;
      bool startMoved = false;
      bool fadesChanged = false;
      switch (target) {
        case NudgeTarget::StartEdge:
          TrimObjectEdge(e, ObjectEdge::Start, delta);
          curvesFollow(e, target, delta);
          startMoved = fadesChanged = true;
          break;
        case NudgeTarget::EndEdge:
          TrimObjectEdge(e, ObjectEdge::End, delta);
          curvesFollow(e, target, delta);
          fadesChanged = true;
          break;
        case NudgeTarget::BothEdges:
          if (e->ple_CrossfadeMark & kLeftOfPair) TrimObjectEdge(e, ObjectEdge::End, delta);
          if (e->ple_CrossfadeMark & kRightOfPair) {
            TrimObjectEdge(e, ObjectEdge::Start, delta);
            startMoved = true;
          }
          curvesFollow(e, target, delta);
          fadesChanged = true;
          break;
        case NudgeTarget::FadeIn:
        case NudgeTarget::FadeOut: {
          const bool fadeIn = target == NudgeTarget::FadeIn;
          if (!fadeApplies(e, fadeIn)) continue;
          if (fadeIn)
            e->ple_FadeIn = addFade(e->ple_FadeIn, delta);
          else
            e->ple_FadeOut = addFade(e->ple_FadeOut, delta);
          // An object that is both sides of the pair changes only the fade.
          if ((e->ple_CrossfadeMark & 3) != 3) curvesFollow(e, target, delta);
          fadesChanged = true;
          break;
        }
        case NudgeTarget::Volume:
          if (!volumeApplies(e, command)) continue;
          e->ple_Volume = static_cast<int32_t>(
              std::clamp<double>(std::nearbyint(e->ple_Volume * factor), 0.0, INT32_MAX));
          break;
        case NudgeTarget::Move:
          MoveObjectBy(e, delta);
          startMoved = true;
          break;
        case NudgeTarget::Content:
          MoveObjectContent(e, delta);
          curvesFollow(e, target, delta);
          break;
        case NudgeTarget::None:
          break;
      }
      changed = true;
      if (fadesChanged) ClampObjectFades(e);
      if (startMoved) {
        ListRemove(&e->ple_Node, &track->si_ObjectCount, -2);
        ListAddTail(&side, &e->ple_Node, &sideCount, -2);
      }
    }
    while (ListNode* n = ListRemHeadRaw(&side, &sideCount, -2))
      InsertObjectSorted(track, asObject(n));
  }
  // No object took part: nothing was applied.
  return changed ? delta : 0;
}

int RecordNudgeUndo(ProjektInfo* vip, int nameId, const PlayListEntry* object, int command) {
  const uint32_t now = nowMs();
  const bool merge = g_memory.valid && now - g_memory.time < 20000 && g_memory.object == object &&
                     g_memory.command == command;
  const int key = merge ? 5 : -5;
  CreateUndoProjekt(vip, nameId, 0, key, nullptr);
  g_memory.time = now;
  g_memory.object = object;
  g_memory.command = command;
  g_memory.valid = true;
  return key;
}

void ResetNudgeUndoMemory() { g_memory = NudgeMemory{}; }
int NudgeRefusedMoves() { return g_memory.refusedMoves; }

int64_t NudgeObjects(ProjektInfo* vip, int command, int64_t delta, PlayListEntry* object) {
  if (!vip) return 0;
  ObjectEditHooks& hooks = objectEditHooks();
  if (!object) MarkNudgeOrder(vip);
  if (hooks.endObjectDrag) hooks.endObjectDrag(vip);

  int64_t step = delta;
  bool step2 = false;
  const bool explicitDelta = command == 2 || command == 3 || command == 11 || command == 33144;
  if (!explicitDelta) {
    if (hooks.endScrubPreview) hooks.endScrubPreview();
    if (delta == 0) {
      step = GetObjectMoveStep(0);
    } else if (delta == 1) {
      step = GetObjectMoveStep(1);
      step2 = true;
    }
  }

  const CommandEntry* entry = findCommand(command);
  if (!entry) return 0;
  const NudgeTarget target = entry->target;
  const bool volume = target == NudgeTarget::Volume;
  const double factor = volume ? volumeFactor(command, step2) : 1.0;
  const int64_t signedStep = volume ? step : step * entry->sign;

  PlayListEntry* first = object ? object : FindFirstSelectedObject(vip);
  if (!first) return 0;
  const bool move = target == NudgeTarget::Move;
  if (move && hooks.prepareFollowers) hooks.prepareFollowers(vip);

  int64_t nudge = signedStep;
  if (isEdgeNeighbour(command))
    nudge = hooks.findNeighbourEdgeDelta ? hooks.findNeighbourEdgeDelta(vip, entry->sign) : 0;
  const int64_t applied = ApplyNudge(vip, nudge, factor, command, 0, false);

  if (move) {
    if (hooks.shiftFollowers) hooks.shiftFollowers(vip, applied);
    if (hooks.finishFollowers) hooks.finishFollowers(vip);
  }
  const bool edge = target == NudgeTarget::StartEdge || target == NudgeTarget::EndEdge ||
                    target == NudgeTarget::BothEdges;
  if ((move || edge) && hooks.showObjectTimes) hooks.showObjectTimes(vip, first);

  if (applied == 0 && !volume && !isEdgeNeighbour(command)) return 0;
  if (hooks.recomputeCrossfades) hooks.recomputeCrossfades(vip);
  MarkProjectModified(vip);
  if (hooks.redrawTracks) hooks.redrawTracks(vip);
  RecordNudgeUndo(vip, undoNameOf(target), first, command);
  NotifyObjectSelected(vip, nullptr, 15);
  return applied;
}

int64_t NudgeCrossfade(ProjektInfo* vip, int64_t delta, bool both) {
  if (!vip || delta == 0) return 0;
  int fadeInCommand = 33387, fadeOutCommand = 33389;
  if (delta > 0) {
    for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t)) {
      for (ListNode* o = ListFirst(&asTrack(t)->si_Objects); o; o = ListNext(o)) {
        PlayListEntry* e = asObject(o);
        if (e->ple_Kind == kEntryObject && (e->ple_CrossfadeMark & kRightOfPair))
          e->ple_Flags |= kPleCrossfade;
      }
    }
    fadeInCommand = 33386;
    fadeOutCommand = 33388;
  }
  int64_t d = delta;
  if (both) d = -LimitNudge(vip, -d, fadeOutCommand, 0);
  d = LimitNudge(vip, d, fadeInCommand, 0);
  if (!FindFirstSelectedObject(vip)) return 0;
  if (d == 0) return 0;
  if (both) ApplyNudge(vip, -d, 1.0, fadeOutCommand, 0, true);
  return ApplyNudge(vip, d, 1.0, fadeInCommand, 0, true);
}

int64_t NudgeBothEdges(ProjektInfo* vip, int64_t delta) {
  if (!vip || delta == 0) return 0;
  return ApplyNudge(vip, delta, 1.0, delta < 0 ? 33415 : 33416, 0, true);
}

int UsesWaveEditing(ProjektInfo* vip) {
  if (GetObjectEditMode() & 2) return 1;
  return vip && (vip->pi_State & kPiStateWaveMode) ? 1 : 0;
}

int GetProjectSampleBits(ProjektInfo*, int flag) {
  const int mode = GetObjectEditMode();
  if (flag == 0 || (mode & 6) || mode == 32) return 16;
  return 0;
}

int FindLockedObjectInRange(SampleInfo* track, int64_t start, unsigned flags, int64_t* position) {
  if (!track) return 0;
  const bool moveLock = (static_cast<uint32_t>(MainSettings.Flags) & kLockNoMove) != 0;
  const bool ripple = GetObjectEditMode() == 32;
  bool seen = false;
  int64_t previousEnd = 0;
  for (ListNode* o = ListFirst(&track->si_Objects); o; o = ListNext(o)) {
    PlayListEntry* e = asObject(o);
    if (e->ple_Kind != kEntryObject) continue;
    const bool straddles =
        (flags & kLockCheckStraddling) && e->ple_StartZeit < start && e->ple_EndZeit > start;
    const bool after = e->ple_StartZeit >= start;
    if (!straddles && !after) continue;
    if (ripple && seen && e->ple_StartZeit > previousEnd) break;
    if (moveLock && (e->ple_Flags & kPleLocked)) {
      if (position) *position = straddles ? e->ple_EndZeit : e->ple_StartZeit;
      return 1;
    }
    previousEnd = seen ? std::max(previousEnd, e->ple_EndZeit) : e->ple_EndZeit;
    seen = true;
  }
  return 0;
}

int AskLockConflict(ProjektInfo* vip, int firstTrack, int lastTrack, int64_t start,
                    unsigned flags) {
  if (!vip) return kLockConflictNone;
  int index = 0;
  for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t), ++index) {
    if (index < firstTrack) continue;
    if (index > lastTrack) break;
    SampleInfo* track = asTrack(t);
    if ((flags & kLockCheckSkipLockedTracks) && (track->si_Flags2 & kSiTrackLocked)) continue;
    int64_t position = 0;
    if (!FindLockedObjectInRange(track, start, flags, &position)) continue;
    if (static_cast<uint32_t>(MainSettings.Flags8) & kFlags8IgnoreLocked)
      return kLockConflictIgnoreAlways;
    // The requester answers 1, 5, 6, 2 for its buttons in order; the second
    // button is the one that ignores locks from now on.
    switch (FourReq(LoadTextById(21440), 21441, 21455, 21442, 21368, 0)) {
      case 1:
        return kLockConflictDontMove;
      case 5:
        return kLockConflictIgnoreAlways;
      case 6:
        return kLockConflictIgnoreOnce;
      default:
        return kLockConflictCancel;
    }
  }
  return kLockConflictNone;
}

int GrowProjectTo(ProjektInfo* vip, int64_t end) {
  if (!vip || end <= vip->pi_Length) return 0;
  vip->pi_Length = end;
  return 1;
}

int ShiftObjectsAfter(ProjektInfo* vip, SampleInfo* track, int64_t delta, int64_t position,
                      bool withMarkers) {
  if (!vip || !track || delta == 0) return 0;
  int moved = 0;
  int64_t latestEnd = 0;
  // Moved objects are sorted back in: a shift to the left may pass others.
  ListHead side;
  int32_t sideCount = 0;
  ListInitRaw(&side, &sideCount);
  for (ListNode* o = ListFirst(&track->si_Objects); o;) {
    PlayListEntry* e = asObject(o);
    o = ListNext(o);
    if (e->ple_Kind != kEntryObject) continue;
    if (e->ple_StartZeit >= position) {
      MoveObjectBy(e, delta);
      ListRemove(&e->ple_Node, &track->si_ObjectCount, -2);
      ListAddTail(&side, &e->ple_Node, &sideCount, -2);
      moved = 1;
    }
    latestEnd = std::max(latestEnd, e->ple_EndZeit);
  }
  while (ListNode* n = ListRemHeadRaw(&side, &sideCount, -2))
    InsertObjectSorted(track, asObject(n));
  ObjectEditHooks& hooks = objectEditHooks();
  if (withMarkers && hooks.markersFollowTrack && hooks.markersFollowTrack(vip, track)) {
    bool markers = false;
    for (ListNode* m = ListFirst(&vip->pi_Markers[0]); m; m = ListNext(m)) {
      auto* marker = reinterpret_cast<MarkerListEntry*>(m);
      if (marker->mle_Start < position) continue;
      marker->mle_Start += delta;
      marker->mle_End += delta;
      markers = true;
    }
    if (markers) {
      moved = 1;
      // Shifted left, the markers may pass those before the position.
      MarkWaveMetadataChanged(vip);
      SortMarkersAndNumberCDTracks(vip);
      NotifyMarkerChanged(vip, nullptr, 4);
    }
  }
  GrowProjectTo(vip, latestEnd);
  return moved;
}
