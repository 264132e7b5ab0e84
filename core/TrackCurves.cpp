#include "core/TrackCurves.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "core/Lists.h"
#include "core/Memory.h"

namespace {

bool g_curvesHidden = false;

RubberCurve* asCurve(ListNode* n) { return reinterpret_cast<RubberCurve*>(n); }
RubberListEntry* asPoint(ListNode* n) { return reinterpret_cast<RubberListEntry*>(n); }

int idOf(const RubberCurve* c) { return c ? c->rc_Id : -1; }
bool isPluginId(int id) { return id > 0 && (id & 0x10000000); }
bool isMidiId(int id) { return id > 0 && (id & 0x20000000); }

RubberCurve* findCurve(SampleInfo* track, int id) {
  return track ? FindRubberCurve(&track->si_Curves, &track->si_CurveCount, id, 0) : nullptr;
}

}  // namespace

RubberCurve* AllocRubberCurve(int curveId) {
  auto* c = static_cast<RubberCurve*>(MyGlobalAllocMemPtr(sizeof(RubberCurve), kMemRubberCurve));
  if (!c) return nullptr;
  std::memset(static_cast<void*>(c), 0, sizeof *c);
  ListInitRaw(&c->rc_Points, &c->rc_PointCount);
  c->rc_Id = curveId;
  c->rc_Users = 1;
  c->rc_Colour = kCurveDefaultColour;
  return c;
}

RubberCurve* RubberCurvePointOwner(RubberCurve* curve) {
  if (curve && (curve->rc_Flags & kCurveSharedPoints) && curve->rc_SharedSource)
    return curve->rc_SharedSource;
  return curve;
}

const RubberCurve* RubberCurvePointOwner(const RubberCurve* curve) {
  return RubberCurvePointOwner(const_cast<RubberCurve*>(curve));
}

RubberCurve* CreateRubberCurve(ListHead* curves, int32_t* count, int curveId, int visible) {
  if (!curves) return nullptr;
  if (curveId >= 0) {
    if (RubberCurve* c = FindRubberCurve(curves, count, curveId, 0)) {
      UnshareRubberCurve(c);  // clearing flag 0x800 alone would keep the source's user
      c->rc_Flags = 0;
      ReleaseRubberList(c);
      return c;
    }
  }
  RubberCurve* c = AllocRubberCurve(curveId);
  if (!c) return nullptr;
  c->rc_Flags = visible ? kCurveActive | kCurveVisible : 0;
  c->rc_PlaybackWord = -131072;
  c->rc_PlaybackWords[0] = -65536;
  c->rc_PlaybackWords[1] = 0;
  c->rc_PlaybackWords[2] = -131072;
  ListAddTail(curves, &c->rc_Node, count, 0);
  return c;
}

RubberCurve* FindRubberCurve(ListHead* curves, int32_t* count, int curveId, int create) {
  if (!curves || curveId < 0) return nullptr;
  int32_t left = count ? *count : INT32_MAX;
  for (ListNode* n = ListFirst(curves); n && left > 0; n = ListNext(n), --left)
    if (asCurve(n)->rc_Id == curveId) return asCurve(n);
  if (create <= 0) return nullptr;
  return CreateRubberCurve(curves, count, curveId, create >= 2 ? 1 : 0);
}

void DeleteRubberCurve(ListHead* curves, int32_t* count, int curveId) {
  if (!curves || !count || *count <= 0) return;
  RubberCurve* c = FindRubberCurve(curves, count, curveId, 0);
  if (!c) return;
  ListRemove(&c->rc_Node, count, 0);
  DisposeRubberCurve(c);
}

void FreeRubberCurveList(ListHead* curves, int32_t* count) {
  if (!curves) return;
  int32_t left = count ? *count : INT32_MAX;
  while (left-- > 0) {
    ListNode* n = ListRemHead(curves, count, 0);
    if (!n) break;
    DisposeRubberCurve(asCurve(n));
  }
}

void ReleaseObjectCurves(PlayListEntry* object) {
  // A record zeroed by an earlier release has no list yet.
  if (!object || !object->ple_Curves.head) return;
  while (ListNode* n = ListRemHead(&object->ple_Curves, &object->ple_CurveCount, 0))
    DisposeRubberCurve(asCurve(n));
  ListInitRaw(&object->ple_Curves, &object->ple_CurveCount);
}

CurveList* NewCurveList() {
  auto* list = new CurveList;
  ListInitRaw(&list->cl_Curves, &list->cl_Count);
  return list;
}

void DeleteCurveList(CurveList* list) {
  if (!list) return;
  FreeRubberCurveList(&list->cl_Curves, &list->cl_Count);
  delete list;
}

void DisposeRubberCurve(RubberCurve* curve) {
  if (!curve) return;
  if (curve->rc_Users >= 2) {
    --curve->rc_Users;  // lives on as the source of the curves that use its points
    return;
  }
  if (curve->rc_Flags & kCurveSharedPoints)
    UnshareRubberCurve(curve);
  else
    ReleaseRubberList(curve);
  FreeRubberCurve(curve);
}

void UnshareRubberCurve(RubberCurve* curve) {
  if (!curve || !(curve->rc_Flags & kCurveSharedPoints)) return;
  RubberCurve* source = curve->rc_SharedSource;
  curve->rc_SharedSource = nullptr;
  curve->rc_Flags &= ~kCurveSharedPoints;
  if (source && source->rc_Users-- < 2) {
    ReleaseRubberList(source);
    FreeRubberCurve(source);
  }
}

void FreeRubberCurve(RubberCurve* curve) {
  if (curve) MyGlobalFreeMemPtr(curve, sizeof(RubberCurve), kMemRubberCurve);
}

namespace {

// Copies of the points `from` reads, appended to the points `into` reads;
// false when a point could not be made (those made stay).
bool appendPointCopies(RubberCurve* into, const RubberCurve* from, bool withSecond) {
  RubberCurve* owner = RubberCurvePointOwner(into);
  auto* points = const_cast<ListHead*>(&RubberCurvePointOwner(from)->rc_Points);
  for (ListNode* n = ListFirst(points); n; n = ListNext(n)) {
    const RubberListEntry* p = asPoint(n);
    RubberListEntry* q = CreateRubberListEntry(__FILE__, __LINE__);
    if (!q) return false;
    q->rle_Position = p->rle_Position;
    q->rle_Value = p->rle_Value;
    q->rle_Kind = p->rle_Kind;
    q->rle_Position2 = withSecond ? p->rle_Position2 : 0.0;
    ListAddTail(&owner->rc_Points, &q->rle_Node, &owner->rc_PointCount, 0);
  }
  owner->rc_CachedPoint = nullptr;
  owner->rc_Flags &= ~0x3000u;
  return true;
}

}  // namespace

int CopyRubberCurve(RubberCurve* dst, const RubberCurve* src) {
  if (!dst || !src || dst == src) return 0;
  // dst keeps its own sharing state and takes no cached playback state.
  const uint32_t keep = dst->rc_Flags & kCurveSharedPoints;
  dst->rc_Flags = (src->rc_Flags & ~(kCurveSharedPoints | 0x3000u)) | keep;
  std::memcpy(dst->rc_Name, src->rc_Name, sizeof dst->rc_Name);
  dst->rc_Colour = src->rc_Colour;
  return appendPointCopies(dst, src, false) ? 1 : 0;
}

int RubberCurvesDiffer(const RubberCurve* a, const RubberCurve* b) {
  if (!a || !b) return 1;
  const RubberCurve* pa = RubberCurvePointOwner(a);
  const RubberCurve* pb = RubberCurvePointOwner(b);
  if (pa->rc_PointCount != pb->rc_PointCount || a->rc_Colour != b->rc_Colour) return 1;
  if (std::strncmp(a->rc_Name, b->rc_Name, sizeof a->rc_Name) != 0) return 1;
  ListNode* m = ListFirst(const_cast<ListHead*>(&pa->rc_Points));
  ListNode* n = ListFirst(const_cast<ListHead*>(&pb->rc_Points));
  for (; m && n; m = ListNext(m), n = ListNext(n)) {
    const RubberListEntry* p = asPoint(m);
    const RubberListEntry* q = asPoint(n);
    if (p->rle_Position != q->rle_Position || p->rle_Value != q->rle_Value ||
        p->rle_Kind != q->rle_Kind)
      return 1;
  }
  return m || n ? 1 : 0;
}

RubberCurve* DuplicateRubberCurve(ListHead* curves, int32_t* count, const RubberCurve* src) {
  if (!curves || !src) return nullptr;
  RubberCurve* c = AllocRubberCurve(src->rc_Id);
  if (!c) return nullptr;
  std::memcpy(static_cast<void*>(c), src, sizeof *c);
  c->rc_Node = ListNode{nullptr, nullptr};
  ListInitRaw(&c->rc_Points, &c->rc_PointCount);
  c->rc_Users = 1;
  c->rc_SharedSource = nullptr;
  c->rc_Flags &= ~(kCurveSharedPoints | 0x3000u);
  c->rc_CachedPoint = nullptr;
  c->rc_CachedPosition = 0;
  if (!appendPointCopies(c, src, true)) {
    DisposeRubberCurve(c);
    return nullptr;
  }
  ListAddTail(curves, &c->rc_Node, count, 0);
  return c;
}

void ResetCurveRecord(RubberCurve* curve) {
  if (!curve) return;
  ListInitRaw(&curve->rc_Points, &curve->rc_PointCount);
  curve->rc_Flags = 0;
  curve->rc_CachedPoint = nullptr;
  curve->rc_CachedPosition = 0;
  curve->rc_Id = -1;
  curve->rc_Minimum = -32767.0f;
  curve->rc_Maximum = 32767.0f;
  curve->rc_PlaybackWord = -131072;
  curve->rc_Colour = kCurveDefaultColour;
  curve->rc_PlaybackWords[0] = -65536;
  curve->rc_PlaybackWords[1] = 0;
  curve->rc_PlaybackWords[2] = -131072;
}

int CurveIdPluginSlot(const RubberCurve* curve) {
  const int id = idOf(curve);
  if (!isPluginId(id)) return 0;
  const int code = (id >> 16) & 0xFFF;
  return code >= 128 && code <= 159 ? code - 127 : -code;
}
int CurveIdParameter(const RubberCurve* curve) {
  const int id = idOf(curve);
  return isPluginId(id) ? id & 0xFFFF : 0;
}
int CurveIdMidiController(const RubberCurve* curve) {
  const int id = idOf(curve);
  return isMidiId(id) ? id & 0xFF : -1;
}
int CurveIdMidiChannel(const RubberCurve* curve) {
  const int id = idOf(curve);
  return isMidiId(id) ? (id >> 8) & 0xFF : 0;
}

int SetCurvePluginTarget(RubberCurve* curve, int slot, int parameter) {
  if (!curve) return -1;
  if (slot >= 1)
    curve->rc_Id = 0x10000000 + ((slot + 127) << 16) + (parameter & 0xFFFF);
  else if (slot < 0)
    curve->rc_Id = 0x10000000 + (((-slot) & 0xFFF) << 16) + (parameter & 0xFFFF);
  else
    curve->rc_Id = -1;
  return 0;
}
int SetCurveMidiTarget(RubberCurve* curve, int controller, int channel) {
  if (!curve) return -1;
  if (controller >= 0 && channel >= 0)
    curve->rc_Id = 0x20000000 + ((channel & 0xFF) << 8) + (controller & 0xFF);
  return 0;
}

RubberCurve* GetTrackRubberCurve(SampleInfo* track, int curveId, int create) {
  if (!track) return nullptr;
  return FindRubberCurve(&track->si_Curves, &track->si_CurveCount, curveId, create ? 1 : 0);
}

void FreeTrackCurves(SampleInfo* track) {
  if (track) FreeRubberCurveList(&track->si_Curves, &track->si_CurveCount);
}

float GetCurveValueAt(const RubberCurve* curve, int64_t position) {
  if (!curve) return 0.0f;
  auto* points = const_cast<ListHead*>(&curve->rc_Points);
  const RubberListEntry* before = nullptr;
  for (ListNode* n = ListFirst(points); n; n = ListNext(n)) {
    const RubberListEntry* p = asPoint(n);
    if (p->rle_Position == position) return p->rle_Value;
    if (p->rle_Position > position) {
      if (!before) return p->rle_Value;
      const double t = static_cast<double>(position - before->rle_Position) /
                       static_cast<double>(p->rle_Position - before->rle_Position);
      return static_cast<float>(before->rle_Value + t * (p->rle_Value - before->rle_Value));
    }
    before = p;
  }
  return before ? before->rle_Value : 0.0f;
}

void SetTrackCurvesHidden(bool hidden) { g_curvesHidden = hidden; }

int IsTrackCurveActive(SampleInfo* track, int curveId, int mode) {
  if (!track) return 0;
  if (mode == 2) return track->si_CurrentCurve == curveId && findCurve(track, curveId) ? 1 : 0;
  if (g_curvesHidden) return 0;
  const RubberCurve* c = findCurve(track, curveId);
  return c && (c->rc_Flags & kCurveActive) &&
                 ((c->rc_Flags & kCurveVisible) || track->si_CurrentCurve == curveId)
             ? 1
             : 0;
}

int IsTrackCurveVisible(SampleInfo* track, int curveId) {
  if (!track || track->si_CurveView < 0) return 0;
  const RubberCurve* c = findCurve(track, curveId);
  return c && (c->rc_Flags & kCurveVisible) ? 1 : 0;
}

RubberCurve* ShowTrackCurve(SampleInfo* track, int curveId, int mode) {
  RubberCurve* c = GetTrackRubberCurve(track, curveId, mode > 0);
  if (!c) return nullptr;
  if (mode == 0) {
    c->rc_Flags &= ~kCurveVisible;
  } else {
    c->rc_Flags |= kCurveVisible;
    if (mode == 2) {
      c->rc_Flags |= kCurveActive;
      track->si_CurrentCurve = curveId;
    }
  }
  return c;
}
RubberCurve* HideTrackCurve(SampleInfo* track, int curveId) {
  return ShowTrackCurve(track, curveId, 0);
}

int SetTrackCurveRange(ProjektInfo* project, SampleInfo* track, int64_t start, int64_t end,
                       int curveId, int value) {
  if (!project || !track || start < 0 || end < start) return -1;
  RubberCurve* existing = findCurve(track, curveId);
  const float oldStart = GetCurveValueAt(existing, start);
  const float oldEnd = GetCurveValueAt(existing, end);
  const float v = static_cast<float>(value);
  const bool stepIn = start > 0 && oldStart != v;
  const bool stepOut = end < project->pi_Length && oldEnd != v;

  // The new points, made before anything changes so that no memory leaves
  // the curve half written.
  struct Pending {
    int64_t position;
    float value;
  } want[4];
  int count = 0;
  if (stepIn) {
    want[count++] = {start, oldStart};
    want[count++] = {start + 1, v};
  } else {
    want[count++] = {start, v};
  }
  if (stepOut) {
    want[count++] = {end > start + 1 ? end - 1 : end, v};
    want[count++] = {end, oldEnd};
  } else {
    want[count++] = {end, v};
  }
  RubberListEntry* made[4] = {};
  for (int i = 0; i < count; ++i) {
    made[i] = CreateRubberListEntry(__FILE__, __LINE__);
    if (!made[i]) {
      for (int j = 0; j < i; ++j) FreeRubberListEntry(made[j]);
      return -1;
    }
  }
  RubberCurve* c = existing ? existing : GetTrackRubberCurve(track, curveId, 1);
  if (!c) {
    for (int j = 0; j < count; ++j) FreeRubberListEntry(made[j]);
    return -1;
  }
  ListNode* after = nullptr;
  for (ListNode* n = ListFirst(&c->rc_Points); n;) {
    ListNode* next = ListNext(n);
    const int64_t pos = asPoint(n)->rle_Position;
    if (pos >= start && pos <= end) {
      ListRemove(n, &c->rc_PointCount, 0);
      FreeRubberListEntry(asPoint(n));
    } else if (pos < start) {
      after = n;
    }
    n = next;
  }
  int64_t last = -1;
  for (int i = 0; i < count; ++i) {
    if (want[i].position == last) {  // a stretch of one sample: one point
      FreeRubberListEntry(made[i]);
      continue;
    }
    RubberListEntry* p = made[i];
    p->rle_Position = want[i].position;
    p->rle_Value = want[i].value;
    p->rle_Kind = 0;
    p->rle_Position2 = 0.0;
    ListInsert(&c->rc_Points, &p->rle_Node, after, &c->rc_PointCount, 0);
    after = &p->rle_Node;
    last = want[i].position;
  }
  c->rc_CachedPoint = nullptr;
  c->rc_CachedPosition = 0;
  return 0;
}
