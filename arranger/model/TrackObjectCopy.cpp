#include "arranger/model/TrackObjectCopy.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "arranger/model/MarkerCdMarks.h"
#include "arranger/model/MarkerEntries.h"
#include "arranger/model/RangeMarkerCopy.h"
#include "core/AccessLocks.h"
#include "core/FailureReport.h"
#include "core/Memory.h"
#include "core/ProjectLifecycle.h"
#include "core/SampleStore.h"
#include "core/TrackCurves.h"
#include "core/UndoServices.h"

namespace {

constexpr const char* kSource = "INTERN";
constexpr uintptr_t kCurvesChanged = 2;

SampleInfo* asSample(ListNode* n) { return reinterpret_cast<SampleInfo*>(n); }
RubberCurve* asCurve(ListNode* n) { return reinterpret_cast<RubberCurve*>(n); }
RubberListEntry* asPoint(ListNode* n) { return reinterpret_cast<RubberListEntry*>(n); }

bool meets(const PlayListEntry* o, int64_t start, int64_t end) {
  return o->ple_StartZeit < end && o->ple_EndZeit > start;
}

// The object's curves as record copies; a curve that uses another's points
// gets its own copies of them. False when memory ran out (the curves
// copied so far stay in the list).
bool copyCurves(PlayListEntry* to, const PlayListEntry* from) {
  auto* list = const_cast<ListHead*>(&from->ple_Curves);
  for (ListNode* n = ListFirst(list); n; n = ListNext(n))
    if (!DuplicateRubberCurve(&to->ple_Curves, &to->ple_CurveCount, asCurve(n))) return false;
  return true;
}

bool secondPositionsDiffer(const RubberCurve* x, const RubberCurve* y) {
  ListNode* q = ListFirst(const_cast<ListHead*>(&RubberCurvePointOwner(y)->rc_Points));
  for (ListNode* p = ListFirst(const_cast<ListHead*>(&RubberCurvePointOwner(x)->rc_Points)); p && q;
       p = ListNext(p), q = ListNext(q))
    if (asPoint(p)->rle_Position2 != asPoint(q)->rle_Position2) return true;
  return false;
}

// What an undo step gives back of the curves: ids, the active and visible
// bits, the points (through a shared source) with their second positions,
// colours and names.
bool curvesDiffer(const PlayListEntry* a, const PlayListEntry* b) {
  if (a->ple_CurveCount != b->ple_CurveCount) return true;
  ListNode* m = ListFirst(const_cast<ListHead*>(&b->ple_Curves));
  for (ListNode* n = ListFirst(const_cast<ListHead*>(&a->ple_Curves)); n;
       n = ListNext(n), m = ListNext(m)) {
    if (!m) return true;
    const RubberCurve* x = asCurve(n);
    const RubberCurve* y = asCurve(m);
    if (x->rc_Id != y->rc_Id || ((x->rc_Flags ^ y->rc_Flags) & 3) || RubberCurvesDiffer(x, y) ||
        secondPositionsDiffer(x, y))
      return true;
  }
  return false;
}

// Finds the object with that id in a track of an undo copy, looking behind
// the last match first, as the copies keep the live order.
PlayListEntry* findCounterpart(SampleInfo* track, int32_t id, ListNode** cursor) {
  if (!track) return nullptr;
  if (*cursor) {
    ListNode* next = ListNext(*cursor);
    if (next) {
      PlayListEntry* o = ResolveObjectEntry(next);
      if (o && o->ple_Id == id) {
        *cursor = next;
        return o;
      }
    }
  }
  for (ListNode* n = ListFirst(&track->si_Objects); n; n = ListNext(n)) {
    PlayListEntry* o = ResolveObjectEntry(n);
    if (o && o->ple_Id == id) {
      *cursor = n;
      return o;
    }
  }
  return nullptr;
}

}  // namespace

PlayListEntry* ResolveObjectEntry(void* entry) {
  if (!entry) return nullptr;
  auto* e = static_cast<PlayListEntry*>(entry);
  if (e->ple_Kind == kEntryObject) return e;
  if (e->ple_Kind == kEntryUndoRef) return static_cast<UndoPlayListEntry*>(entry)->uple_Target;
  return nullptr;
}

int ObjectsDiffer(const PlayListEntry* a, const PlayListEntry* b) {
  if (!a || !b) return a != b;
  if (reinterpret_cast<uintptr_t>(a->ple_UndoTarget) & kCurvesChanged) return 1;
    // The fields from the source to the effect set-up, compared one by one
    // (the record has padding).
#define DIFF(f) \
  if (std::memcmp(&a->f, &b->f, sizeof a->f) != 0) return 1
  DIFF(ple_Id);
  DIFF(ple_Sample);
  DIFF(ple_Project);
  DIFF(ple_SourceStart);
  DIFF(ple_SourceEnd);
  DIFF(ple_StartZeit);
  DIFF(ple_EndZeit);
  DIFF(ple_VRangeLow);
  DIFF(ple_VRangeHigh);
  DIFF(ple_Offset);
  DIFF(ple_Colour);
  DIFF(ple_Colour2);
  DIFF(ple_Flags);
  DIFF(ple_Flags2);
  DIFF(ple_Group);
  DIFF(ple_SavedGroup);
  DIFF(ple_FadeIn);
  DIFF(ple_FadeOut);
  DIFF(ple_FadeWord);
  DIFF(ple_SourceMin);
  DIFF(ple_SourceMax);
  DIFF(ple_SourceWord);
  DIFF(ple_Tempo);
  DIFF(ple_InsertWords);
  DIFF(ple_PanX);
  DIFF(ple_PanY);
  DIFF(ple_SavedRanges);
  DIFF(ple_RateFactor);
  DIFF(ple_Attachments);
  DIFF(ple_Options);
  DIFF(ple_Equalizer);
  DIFF(ple_Dynamics);
  DIFF(ple_Echo);
  DIFF(ple_Flags3);
  DIFF(ple_CurveWord);
  DIFF(ple_Plugins);
  DIFF(ple_EffectChain);
  DIFF(ple_EffectCount);
  DIFF(ple_Owned);
  DIFF(ple_SourceIndex);
#undef DIFF
  // A rename is an undo step too.
  if (std::strcmp(a->ple_Name ? a->ple_Name : "", b->ple_Name ? b->ple_Name : "") != 0) return 1;
  if ((a->ple_MidiMap == nullptr) != (b->ple_MidiMap == nullptr)) return 1;
  if (a->ple_MidiMap && std::memcmp(a->ple_MidiMap, b->ple_MidiMap, kObjectMidiMapBytes) != 0)
    return 1;
  return curvesDiffer(a, b) ? 1 : 0;
}

PlayListEntry* CopyObjectRecord(const PlayListEntry* source, unsigned flags) {
  if (!source) return nullptr;
  auto* copy = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
  if (!copy) return nullptr;
  const int32_t newId = copy->ple_Id;
  std::memcpy(static_cast<void*>(copy), source, sizeof *copy);
  copy->ple_Node = ListNode{nullptr, nullptr};
  copy->ple_UseLock = 0;
  copy->ple_Kind = kEntryObject;
  copy->ple_RefCount = 1;
  copy->ple_UndoTarget = nullptr;
  copy->ple_Ext = nullptr;
  copy->ple_MidiMap = nullptr;
  copy->ple_FileChunks = nullptr;
  copy->ple_FileChunkBytes = 0;
  copy->ple_Name = copy->ple_ShortName;
  copy->ple_ShortName[0] = 0;
  if (flags & kCopyObjectAsNew) {
    // A second live object: the hosts' records would be released twice.
    copy->ple_Id = newId;
    std::fill(std::begin(copy->ple_Attachments), std::end(copy->ple_Attachments), nullptr);
    copy->ple_Equalizer = copy->ple_Dynamics = copy->ple_Echo = nullptr;
    copy->ple_Plugins = copy->ple_EffectChain = copy->ple_Owned = nullptr;
    copy->ple_EffectCount = 0;
  }
  SetPlayListEntryName(copy, source->ple_Name);
  ListInitRaw(&copy->ple_Curves, &copy->ple_CurveCount);
  bool ok = copyCurves(copy, source);
  if (ok && source->ple_MidiMap) {
    ObjectMidiMap* map = GetObjectMidiMap(copy, 1);
    if (map)
      std::memcpy(map, source->ple_MidiMap, kObjectMidiMapBytes);
    else
      ok = false;
  }
  if (ok && source->ple_FileChunks && source->ple_FileChunkBytes > 0) {
    const auto bytes = static_cast<unsigned>(source->ple_FileChunkBytes);
    copy->ple_FileChunks = static_cast<uint8_t*>(MyGlobalAllocMemPtr(bytes, 8));
    if (copy->ple_FileChunks) {
      std::memcpy(copy->ple_FileChunks, source->ple_FileChunks, bytes);
      copy->ple_FileChunkBytes = source->ple_FileChunkBytes;
    } else {
      ok = false;
    }
  }
  if (!ok) {
    copy->ple_Sample = nullptr;
    FreePlayListEntry(copy, 0);  // with the curves copied so far
    return nullptr;
  }
  if (copy->ple_Sample) LockSample(copy->ple_Sample);
  return copy;
}

int CopyTrackObjects(ProjektInfo*, ProjektInfo*, SampleInfo* to, SampleInfo* from, int64_t start,
                     int64_t end, int mode, ProjektInfo* compare) {
  if (!to || !from) return 0;
  SampleInfo* previous = nullptr;
  if (mode == kCopyObjectsForUndo && compare)
    previous = FindTrackByIdentity(compare, from->si_Identity, from->si_TrackId);
  ListNode* cursor = nullptr;
  for (ListNode* n = ListFirst(&from->si_Objects); n; n = ListNext(n)) {
    PlayListEntry* object = ResolveObjectEntry(n);
    if (!object) {
      ReportInternalFailure("Undo reference without object in CopyTrackObjects", kSource, __LINE__,
                            nullptr);
      return 0;
    }
    if (!meets(object, start, end)) continue;
    PlayListEntry* counterpart =
        previous ? findCounterpart(previous, object->ple_Id, &cursor) : nullptr;
    if (counterpart && !ObjectsDiffer(object, counterpart)) {
      UndoPlayListEntry* ref = CreateUndoPlayListEntry();
      if (!ref) return 0;
      {
        CListAccess guard(1, 0);
        ++counterpart->ple_RefCount;
      }
      ref->uple_Target = counterpart;
      ListAddTail(&to->si_Objects, &ref->uple_Node, &to->si_ObjectCount, 0);
      continue;
    }
    PlayListEntry* copy = CopyObjectRecord(object);
    if (!copy) return 0;
    if (mode == kCopyObjectsForUndo)
      object->ple_UndoTarget = reinterpret_cast<void*>(
          reinterpret_cast<uintptr_t>(object->ple_UndoTarget) & ~kCurvesChanged);
    ListAddTail(&to->si_Objects, &copy->ple_Node, &to->si_ObjectCount, 0);
  }
  return 1;
}

void ReleaseTrackObjects(SampleInfo* track) {
  // An object's curves go with its last reference (ReleasePlayListEntryParts).
  if (track) FreePlayList(&track->si_Objects, &track->si_ObjectCount, 0);
}

SampleInfo* NewTrackLike(ProjektInfo* project, SampleInfo* like, int index, int) {
  if (!project) return nullptr;
  constexpr uint32_t kChannelBits = kSiMono | kSiStereo | 0x200 | 0x800 | 0x1000;
  SampleCreateParams request;
  request.np_Length = 10;
  request.np_Bits = like && like->si_Bits ? like->si_Bits : 16;
  request.np_SampleFlags =
      kStorageRam | kSiNoMemory | (like ? like->si_Flags & kChannelBits : kSiMono);
  SampleInfo* t = CreateSample(project, &request, nullptr);
  if (!t) return nullptr;
  t->si_SampleRate = project->pi_SampleRate;
  if (like) {
    t->si_Flags2 = like->si_Flags2;
    t->si_TrackKind = like->si_TrackKind & ~(kTrackKindMaster | kTrackKindBus);
  }
  ListNode* after = nullptr;
  if (index > 0) {
    after = ListFirst(&project->pi_Samples);
    for (int i = 1; after && i < index; ++i) after = ListNext(after);
    if (!after) after = ListLast(&project->pi_Samples);
  }
  if (index < 0 || index >= project->pi_Mode)
    ListAddTail(&project->pi_Samples, &t->si_Node, &project->pi_Mode, 0);
  else
    ListInsert(&project->pi_Samples, &t->si_Node, after, &project->pi_Mode, 0);
  int position = 0;
  for (ListNode* n = ListFirst(&project->pi_Samples); n && n != &t->si_Node; n = ListNext(n))
    ++position;
  std::snprintf(t->si_Name, sizeof t->si_Name, "%d", position + 1);
  SetTrackLabel(project, t, position, 0, position);
  return t;
}

PlayListEntry* FindObjectTrackAndIndex(ProjektInfo* project, int32_t objectId, SampleInfo** track,
                                       int* index) {
  if (!project) return nullptr;
  for (ListNode* t = ListFirst(&project->pi_Samples); t; t = ListNext(t)) {
    int i = 0;
    for (ListNode* n = ListFirst(&asSample(t)->si_Objects); n; n = ListNext(n), ++i) {
      PlayListEntry* o = ResolveObjectEntry(n);
      if (o && o->ple_Id == objectId) {
        if (track) *track = asSample(t);
        if (index) *index = i;
        return o;
      }
    }
  }
  return nullptr;
}

namespace {

int countCdTrackMarkers(ProjektInfo* project) {
  int count = 0;
  for (ListNode* n = ListFirst(&project->pi_Markers[0]); n; n = ListNext(n))
    if (MarkerFromNode(n)->mle_KindFlags & kMarkerCdTrack) ++count;
  return count;
}

}  // namespace

void InstallArrangerModelServices() {
  UndoServices& s = undoServices();
  s.copyTrackObjects = CopyTrackObjects;
  s.newTrackLike = NewTrackLike;
  s.findObjectTrackAndIndex = FindObjectTrackAndIndex;
  s.releaseTrackObjects = ReleaseTrackObjects;
  s.copyRangeEntriesInRange = CopyRangeEntriesInRange;
  s.copyCursorEntriesInRange = CopyCursorEntriesInRange;
  s.copyRubberBandsInRange = CopyRubberBandsInRange;
  s.clampRangesToProjectEnd = ClampRangesToProjectEnd;
  s.countCdTrackMarkers = countCdTrackMarkers;
  s.sortMarkersAndNumberCdTracks = SortMarkersAndNumberCDTracks;
}
