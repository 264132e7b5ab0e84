#include "project/RubberCurves.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "arranger/model/CurvePoints.h"
#include "core/Lists.h"
#include "core/ProjectLifecycle.h"
#include "core/SampleCursor.h"
#include "core/TrackCurves.h"

namespace {

RubberCurve* asCurve(ListNode* n) { return reinterpret_cast<RubberCurve*>(n); }
RubberListEntry* asPoint(ListNode* n) { return reinterpret_cast<RubberListEntry*>(n); }

constexpr uint32_t rgb(unsigned r, unsigned g, unsigned b) { return r | g << 8 | b << 16; }

// ObjectCurveKindTable: row 0 is the header of the table.
struct CurveKind {
  int id;
  int textId;
  uint32_t colour;
  int defaultValue;
  int hasRange;
  float minimum;
  float maximum;
};
constexpr CurveKind kObjectCurveKindTable[] = {
    {100, 21700, rgb(0, 0, 0), 0, 0, 0.0f, 0.0f},
    {0, 1158, rgb(0, 0, 255), 32767, 0, 0.0f, 0.0f},
    {1, 1158, rgb(0, 0, 255), 0, 0, 0.0f, 0.0f},
    {17, 21601, rgb(0, 0, 255), 0, 0, 0.0f, 0.0f},
    {18, 21602, rgb(0, 0, 255), 0, 0, 0.0f, 0.0f},
    {2, 21603, rgb(0, 0, 255), 0, 0, 0.0f, 0.0f},
    {3, 21604, rgb(0, 0, 255), 0, 0, 0.0f, 0.0f},
    {4, 21605, rgb(255, 0, 0), 0, 1, -32767.0f, 32767.0f},
    {5, 21606, rgb(255, 255, 0), 0, 1, -32767.0f, 32767.0f},
    {14, 21607, rgb(0, 0, 255), 0, 1, -32767.0f, 32767.0f},
    {15, 21608, rgb(64, 64, 255), 0, 1, -32767.0f, 32767.0f},
    {16, 21609, rgb(128, 128, 255), 0, 1, -32767.0f, 32767.0f},
};

const CurveKind* findKind(int id) {
  for (size_t i = 1; i < std::size(kObjectCurveKindTable); ++i)
    if (kObjectCurveKindTable[i].id == id) return &kObjectCurveKindTable[i];
  return nullptr;
}

// A curve that uses another curve's points (flag 0x800) reads and changes
// them through that curve; its own list stays empty.
ListHead* pointsOf(const RubberCurve* c) {
  return &RubberCurvePointOwner(const_cast<RubberCurve*>(c))->rc_Points;
}

int64_t objectPosition(PlayListEntry* object, unsigned selector, int mode) {
  if (auto hook = rubberCurveHooks().objectPosition) return hook(object, selector, mode);
  const unsigned which = selector & 0x7FFF;
  if (mode == 0x20000) return which == 1 ? object->ple_SavedRanges[2] : object->ple_SavedRanges[3];
  if (mode == 0x40000) return which == 1 ? object->ple_SourceStart : object->ple_SourceEnd;
  if (which == 4) return object->ple_FadeIn;
  return which == 1 ? object->ple_StartZeit : object->ple_EndZeit;
}

double objectTempoFactor(PlayListEntry* object, unsigned flags) {
  auto hook = rubberCurveHooks().objectTempoFactor;
  return hook ? hook(object, flags) : 1.0;
}

RubberCurve* recreateCurve(PlayListEntry* object, int id) {
  DeleteObjectCurve(object, id);
  return FindObjectCurve(object, id, 2);
}

}  // namespace

RubberCurveHooks& rubberCurveHooks() {
  static RubberCurveHooks hooks;
  return hooks;
}

// --- Curve kinds -------------------------------------------------------------------

bool GetCurveKindRange(int curveId, float* minimum, float* maximum) {
  if (curveId >= 4096 && curveId <= 8191) return false;
  if (minimum) *minimum = -32767.0f;
  if (maximum) *maximum = 32767.0f;
  const CurveKind* kind = findKind(curveId);
  if (!kind) return false;
  if (minimum) *minimum = kind->minimum;
  if (maximum) *maximum = kind->maximum;
  return true;
}

int GetCurveDefaultValue(PlayListEntry* object, int curveId) {
  if (!object || curveId < 0) return 0;
  if (const int code = CurveIdPluginSlotCode(curveId); code > 0) {
    auto hook = rubberCurveHooks().pluginParameterValue;
    if (!hook) return -32768;
    return static_cast<int>(hook(code, CurveIdParameterOf(curveId), -131072.0f, object));
  }
  const CurveKind* kind = findKind(curveId);
  return kind ? kind->defaultValue : 0;
}

uint32_t GetDefaultCurveColour(int curveId) {
  const CurveKind* kind = findKind(curveId);
  return kind ? kind->colour : kObjectCurveKindTable[0].colour;
}

uint32_t GetCurveColour(PlayListEntry* object, int curveId, RubberCurve* curve) {
  if (!curve) curve = FindObjectCurve(object, curveId, 0);
  if (!curve || curve->rc_Colour == kCurveDefaultColour) return GetDefaultCurveColour(curveId);
  return curve->rc_Colour;
}

uint8_t GetFadeCurvePartner(int curveId, int* partner) {
  int other = -1;
  int side = 0;
  if (curveId == 2 || curveId == 3) {
    other = curveId + 15;
    side = 1;
  } else if (curveId == 17 || curveId == 18) {
    other = curveId - 15;
    side = -1;
  } else if (curveId >= 6 && curveId <= 9) {
    other = curveId + 4;
    side = -1;
  } else if (curveId >= 10 && curveId <= 13) {
    other = curveId - 4;
    side = 1;
  }
  if (partner) *partner = other;
  return static_cast<uint8_t>(side);
}

bool IsKeptObjectCurve(int curveId) {
  return (curveId >= 2 && curveId <= 5) || (curveId >= 14 && curveId <= 18);
}

// --- Object curves -------------------------------------------------------------------

void MarkObjectCurvesChanged(PlayListEntry* object) {
  if (!object) return;
  object->ple_UndoTarget = reinterpret_cast<void*>(
      reinterpret_cast<uintptr_t>(object->ple_UndoTarget) | kObjectCurvesChanged);
}

bool ObjectCurvesChanged(const PlayListEntry* object) {
  return object && (reinterpret_cast<uintptr_t>(object->ple_UndoTarget) & kObjectCurvesChanged);
}

RubberCurve* FindObjectCurve(PlayListEntry* object, int curveId, int mode) {
  if (!object || curveId < 0) return nullptr;
  if (RubberCurve* c = FindRubberCurve(&object->ple_Curves, &object->ple_CurveCount, curveId, 0)) {
    if (mode >= 2) {
      const uint32_t before = c->rc_Flags;
      c->rc_Flags |= kCurveVisible | kCurveActive;
      if (c->rc_Flags != before) MarkObjectCurvesChanged(object);
    }
    return c;
  }
  if (mode < 1) return nullptr;
  RubberCurve* c = CreateObjectCurve(object, curveId);
  if (c && mode >= 2) c->rc_Flags = kCurveActive | kCurveVisible;
  return c;
}

RubberCurve* CreateObjectCurve(PlayListEntry* object, int curveId) {
  if (!object || curveId < 0) return nullptr;
  if (RubberCurve* c = FindRubberCurve(&object->ple_Curves, &object->ple_CurveCount, curveId, 0)) {
    UnshareRubberCurve(c);
    c->rc_Flags = 0;
    ReleaseRubberList(c);
    MarkObjectCurvesChanged(object);
    return c;
  }
  RubberCurve* c = AllocRubberCurve(curveId);
  if (!c) return nullptr;
  if (curveId < 4096) GetCurveKindRange(curveId, &c->rc_Minimum, &c->rc_Maximum);
  ListAddTail(&object->ple_Curves, &c->rc_Node, &object->ple_CurveCount, 0);
  MarkObjectCurvesChanged(object);
  return c;
}

void DeleteObjectCurve(PlayListEntry* object, int curveId) {
  if (object) DeleteRubberCurve(&object->ple_Curves, &object->ple_CurveCount, curveId);
}

int CopyObjectCurves(PlayListEntry* dst, PlayListEntry* src, int visibleOnly) {
  if (!dst || !src) return 0;
  if (dst == src) return 1;  // releasing dst first would lose the curves
  ReleaseObjectCurves(dst);
  int ok = 1;
  int32_t left = src->ple_CurveCount;
  for (ListNode* n = ListFirst(&src->ple_Curves); n && left > 0; n = ListNext(n), --left) {
    const RubberCurve* from = asCurve(n);
    const bool visible = (from->rc_Flags & kCurveVisible) != 0;
    if (visibleOnly && !visible) {
      HideObjectCurve(dst, from->rc_Id);
      continue;
    }
    RubberCurve* to = CreateObjectCurve(dst, from->rc_Id);
    if (!to) {
      ok = 0;
      continue;
    }
    if (!CopyRubberCurve(to, from)) ok = 0;
    if (visible)
      to->rc_Flags |= kCurveVisible;
    else
      to->rc_Flags &= ~kCurveVisible;
  }
  return ok;
}

RubberCurve* ShowObjectCurve(PlayListEntry* object, int curveId) {
  RubberCurve* c = FindObjectCurve(object, curveId, 1);
  if (c) c->rc_Flags |= kCurveVisible;
  return c;
}

void HideObjectCurve(PlayListEntry* object, int curveId) {
  if (RubberCurve* c = FindObjectCurve(object, curveId, 0)) c->rc_Flags &= ~kCurveVisible;
}

int IsObjectCurveVisible(PlayListEntry* object, int curveId) {
  if (!object || object->ple_CurveCount <= 0) return 0;
  const RubberCurve* c = FindObjectCurve(object, curveId, 0);
  return c && (c->rc_Flags & kCurveVisible) ? 1 : 0;
}

int IsObjectCurveEditable(PlayListEntry* object, int curveId, RubberCurve* curve) {
  if (!object || curveId < 0) return 0;
  if (!curve) curve = FindObjectCurve(object, curveId, 0);
  if (!curve || !(curve->rc_Flags & kCurveActive)) return 0;
  return (curve->rc_Flags & kCurveVisible) || curveId == object->ple_CurveWord ? 1 : 0;
}

RubberListEntry* AddObjectCurvePoint(PlayListEntry* object, int curveId, int64_t pos, int value,
                                     int flags, double second, int, int, int scaleByTempo) {
  RubberCurve* c = FindObjectCurve(object, curveId, 1);
  if (!c) return nullptr;
  if (scaleByTempo & 0xFF) pos = ScaleByObjectTempo(object, pos);
  return InsertCurvePoint(c, pos, static_cast<float>(value), flags, second);
}

int InvertObjectCurve(PlayListEntry* object, int curveId) {
  if (!object || curveId < 0) return -1;
  RubberCurve* c = FindObjectCurve(object, curveId, 0);
  if (!c) return 0;
  for (ListNode* n = ListFirst(pointsOf(c)); n; n = ListNext(n))
    asPoint(n)->rle_Value = -asPoint(n)->rle_Value;
  RubberCurvePointOwner(c)->rc_Flags &= ~0x3000u;
  MarkObjectCurvesChanged(object);
  return 0;
}

float ObjectCurveValueBefore(PlayListEntry* object, int curveId, int64_t pos) {
  const RubberCurve* c = FindObjectCurve(object, curveId, 0);
  ListNode* first = c ? ListFirst(pointsOf(c)) : nullptr;
  if (!first) return static_cast<float>(GetCurveDefaultValue(object, curveId));
  if (pos <= 0) return asPoint(first)->rle_Value;
  const RubberListEntry* previous = nullptr;
  for (ListNode* n = first; n; n = ListNext(n)) {
    const RubberListEntry* p = asPoint(n);
    if (p->rle_Position >= pos)
      return p->rle_Position == pos || !previous ? p->rle_Value : previous->rle_Value;
    previous = p;
  }
  return previous->rle_Value;
}

float ObjectCurveValueAfter(PlayListEntry* object, int curveId, int64_t pos) {
  const RubberCurve* c = FindObjectCurve(object, curveId, 0);
  ListNode* last = c ? ListLast(pointsOf(c)) : nullptr;
  if (!last) return static_cast<float>(GetCurveDefaultValue(object, curveId));
  if (pos <= 0) return asPoint(last)->rle_Value;
  const RubberListEntry* following = nullptr;
  for (ListNode* n = last; n; n = ListPrev(n)) {
    const RubberListEntry* p = asPoint(n);
    if (p->rle_Position <= pos)
      return p->rle_Position == pos || !following ? p->rle_Value : following->rle_Value;
    following = p;
  }
  return following->rle_Value;
}

void ShiftAndTrimObjectCurves(PlayListEntry* object, int64_t shift, int64_t from, int64_t to) {
  if (!object) return;
  bool changed = false;
  int32_t left = object->ple_CurveCount;
  for (ListNode* n = ListFirst(&object->ple_Curves); n && left > 0; n = ListNext(n), --left) {
    RubberCurve* c = asCurve(n);
    if (GetFadeCurvePartner(c->rc_Id, nullptr) != 0) continue;
    RubberCurve* owner = RubberCurvePointOwner(c);
    if (shift != 0 && owner->rc_PointCount > 0) {
      ShiftCurvePoints(owner, shift);
      changed = true;
    }
    if (TrimCurveToRange(owner, from, to)) changed = true;
  }
  if (changed) MarkObjectCurvesChanged(object);
}

void NotifyObjectCurvesEdited(PlayListEntry* object, ProjektInfo* project) {
  if (!object || !project) return;
  if (auto hook = rubberCurveHooks().refreshObjectAfterCurveEdit) hook(project, object);
}

int64_t ScaleByObjectTempo(PlayListEntry* object, int64_t pos) {
  if (!object) return pos;
  const double factor = objectTempoFactor(object, 512);
  if (std::fabs(factor - 1.0) < 1e-6) return pos;
  return static_cast<int64_t>(static_cast<double>(pos) * factor);
}

int64_t PointPositionUnscaled(const RubberListEntry* point, float factor) {
  if (!point) return -1;
  if (std::fabs(factor - 1.0f) < 1e-6f || factor == 0.0f) return point->rle_Position;
  return static_cast<int64_t>(static_cast<double>(point->rle_Position) / factor);
}

// --- Single curves ----------------------------------------------------------------------

RubberListEntry* InsertCurvePoint(RubberCurve* curve, int64_t pos, float value, int flags,
                                  double second) {
  if (!curve) return nullptr;
  return InsertRubberPointSorted(RubberCurvePointOwner(curve), pos, value, flags, second);
}

int ShareFadeCurveShape(const FadeShapeShare& share) {
  RubberCurve* dst = share.dst;
  RubberCurve* src = share.src;
  if (!dst || !src) return 0;
  int32_t* count = nullptr;
  ListHead* shapes = GetProjectFadeShapes(share.project, 1, &count);
  const bool restore = (share.flags & kFadeShapeRestore) != 0;
  if (!shapes || (!restore && RubberCurvePointOwner(src)->rc_PointCount <= 0)) {
    CopyRubberCurve(dst, src);
    return 0;
  }
  if (restore) {
    const RubberCurve* source = src;
    if (src->rc_Flags & kCurveFadeShapeRef) {
      char name[sizeof src->rc_Name + 1] = {};
      std::memcpy(name, src->rc_Name, sizeof src->rc_Name);
      int index = -1;
      if (std::sscanf(name, "%d", &index) != 1) index = -1;
      if (index < 0 || index >= *count) return 0;
      ListNode* n = ListFirst(shapes);
      for (int i = 0; n && i < index; ++i) n = ListNext(n);
      if (!n) return 0;
      source = asCurve(n);
    }
    CopyRubberCurve(dst, source);
    return 1;
  }
  int index = 0;
  ListNode* n = ListFirst(shapes);
  for (; n && index < *count; n = ListNext(n), ++index)
    if (!RubberCurvesDiffer(asCurve(n), src)) break;
  if (!n || index >= *count) {
    index = *count;
    RubberCurve* shape = CreateRubberCurve(shapes, count, -1, 0);
    if (!shape) {
      CopyRubberCurve(dst, src);
      return 0;
    }
    shape->rc_Id = src->rc_Id;
    if (!CopyRubberCurve(shape, src)) {
      ListRemove(&shape->rc_Node, count, 0);
      DisposeRubberCurve(shape);
      CopyRubberCurve(dst, src);
      return 0;
    }
  }
  std::snprintf(dst->rc_Name, sizeof dst->rc_Name, "%5d", index);
  dst->rc_Flags |= kCurveFadeShapeRef;
  return 1;
}

// --- Curve generator ------------------------------------------------------------------------

unsigned CreateRubberFormatBits(const PlayListEntry* object) {
  return object && object->ple_Sample ? object->ple_Sample->si_Flags & 0x802B : 0;
}

namespace {

int generateBeats(ProjektInfo* project, PlayListEntry* object, int id,
                  const CreateRubberFields& f) {
  static constexpr int kDivisor[] = {8, 4, 2, 1};
  const int d = kDivisor[std::clamp(f.noteValue, 0, 3)];
  if (project->pi_SampleRate <= 0 || !(project->pi_Tempo > 0.0)) return 0;
  const int64_t P = static_cast<int64_t>(static_cast<double>(project->pi_SampleRate) * 240.0 / d /
                                         project->pi_Tempo);
  if (P < 1) return 0;
  const int64_t lo = std::clamp(f.minimum, 0, 100) * 64535 / 100 - 32768;
  const int64_t hi = std::clamp(f.maximum, 0, 100) * 64535 / 100 - 32768;
  const int64_t hMin = (P - 1) * std::clamp(f.holdMinimum, 0, 100) / 100;
  const int64_t hMax = (P - 1) * std::clamp(f.holdMaximum, 0, 100) / 100;
  const int64_t R = P - hMin - hMax - 1;
  const int64_t length = objectPosition(object, 2, 0) - objectPosition(object, 1, 0);
  int placed = 0;
  auto add = [&](int64_t pos, int64_t value) {
    if (AddObjectCurvePoint(object, id, pos, static_cast<int>(value), 0, 0.0, 0, 0, 1)) ++placed;
  };
  for (int64_t z = P * std::clamp(f.shift, -50, 50) / 100; z < length; z += P) {
    switch (std::clamp(f.shape, 0, 3)) {
      case 0:
        add(z, hi);
        if (hMax > 0) add(z + hMax, hi);
        add(z + P - 1 - hMin, lo);
        if (hMin > 0) add(z + P - 1, lo);
        break;
      case 1:
        add(z, lo);
        if (hMin > 0) add(z + hMin, hi);
        add(z + P - 1 - hMax, hi);
        if (hMax > 0) add(z + P - 1, lo);
        break;
      case 2:
        add(z, lo);
        add(z + hMin + R / 2 - 1, lo);
        add(z + hMin + R / 2, hi);
        add(z + P - 1, hi);
        break;
      default:
        add(z, lo);
        add(z + hMin + R / 2, hi);
        if (hMin > 0) add(z + hMin, lo);
        if (hMax > 0) add(z + hMin + R / 2 + hMax, hi);
        break;
    }
  }
  return placed;
}

// Reads the object's source frame by frame (the larger value of a stereo
// pair), wrapping at the loop of a looped object. Past the sample's end
// every value is 0.
class SourceScan {
 public:
  SourceScan(PlayListEntry* object, int64_t start)
      : sample_(object->ple_Sample), start_(start), position_(start) {
    channels_ = sample_->si_Channels == 2 ? 2 : 1;
    if (auto hook = rubberCurveHooks().objectLoop)
      looped_ = hook(object, &loopStart_, &loopEnd_) && loopStart_ < loopEnd_;
    cursor_ = CreateSamplePointer(sample_, channels_ * start, kVpRead, __FILE__, __LINE__, 1);
  }
  ~SourceScan() {
    if (cursor_) FreeVPointer(cursor_, __FILE__, __LINE__);
  }
  SourceScan(const SourceScan&) = delete;
  SourceScan& operator=(const SourceScan&) = delete;

  bool ok() const { return cursor_ != nullptr; }
  bool atLoopEnd() const { return looped_ && position_ >= loopEnd_; }
  void rewind() { seek(start_); }
  double next(bool wrap) {
    if (wrap && atLoopEnd()) seek(loopStart_);
    ++position_;
    if (channels_ * (position_ - 1) >= sample_->si_Size) return 0.0;
    double v = GetNextSample16(cursor_);
    if (channels_ == 2) v = std::max(v, GetNextSample16(cursor_));
    return v;
  }

 private:
  void seek(int64_t frame) {
    position_ = frame;
    if (channels_ * frame < sample_->si_Size) MovePointer(cursor_, channels_ * frame);
  }

  SampleInfo* sample_;
  VPointer* cursor_ = nullptr;
  int64_t start_;
  int64_t position_;
  int64_t channels_ = 1;
  bool looped_ = false;
  int64_t loopStart_ = 0;
  int64_t loopEnd_ = 0;
};

int generateEnvelope(ProjektInfo* project, PlayListEntry* object, int id,
                     const CreateRubberFields& f) {
  if (!(CreateRubberFormatBits(object) & 0x23) || project->pi_SampleRate <= 0) return 0;
  const int64_t startAtRate = objectPosition(object, 1, 0x40000);
  const int64_t N =
      (objectPosition(object, 2, 0x40000) - startAtRate) * 50 / project->pi_SampleRate;
  const double tempo = objectTempoFactor(object, 256);
  const int64_t S = static_cast<int64_t>(
      static_cast<double>(objectPosition(object, 2 | 0x8000, 0) - objectPosition(object, 1, 0)) *
      tempo);
  if (N <= 0 || S <= 0 || !(tempo > 0.0)) return 0;
  SourceScan scan(object, objectPosition(object, 1, 0x20000));
  if (!scan.ok()) return 0;
  double factor = 1.0;
  if (f.normalise) {
    double maximum = 0.01;
    for (int64_t i = 0; i < S && !scan.atLoopEnd(); ++i)
      maximum = std::max(maximum, scan.next(false));
    factor = 32768.0 / maximum;
    scan.rewind();
  }
  const int64_t perPoint = S / N;
  const int64_t spacing =
      static_cast<int>(static_cast<double>(S) / (static_cast<double>(N) * tempo));
  int placed = 0;
  for (int64_t j = 1; j <= N; ++j) {
    double peak = 0.0;
    for (int64_t k = 0; k < perPoint; ++k) peak = std::max(peak, scan.next(true));
    const int value = static_cast<int>(peak * factor * 2.0 - 32768.0);
    if (AddObjectCurvePoint(object, id, spacing * j + startAtRate, value, 0, 0.0, 0, 0, 0))
      ++placed;
  }
  return placed;
}

}  // namespace

int GenerateObjectCurve(ProjektInfo* project, PlayListEntry* object,
                        const CreateRubberFields& fields) {
  if (!project || !object || object->ple_CurveWord < 0) return -1;
  const int id = object->ple_CurveWord;
  if (!recreateCurve(object, id)) return -1;
  const int placed = fields.mode == 1 ? generateEnvelope(project, object, id, fields)
                                      : generateBeats(project, object, id, fields);
  NotifyObjectCurvesEdited(object, project);
  MarkObjectCurvesChanged(object);
  return placed;
}
