#include "AudioEffects/EffectAutomation.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include "AudioEffects/EffectBlockProcessing.h"
#include "core/Memory.h"
#include "core/ProjectRecords.h"

namespace {

std::atomic<const EffectCurveServices*> gCurveServices{nullptr};

// Internal value at a position through the installed lookup; without one
// every position is outside the curve.
float Lookup(const RubberCurve* curve, int64_t position, int64_t end, float defaultValue,
             int* flags) {
  const EffectCurveServices* services = gCurveServices.load();
  if (services == nullptr || services->lookupCurveValue == nullptr) {
    *flags = (*flags & ~(kCurveFlagHold | kCurveFlagOutside)) | kCurveFlagOutside;
    return defaultValue;
  }
  return services->lookupCurveValue(curve, position, end, defaultValue, flags);
}

const char* MarkerName(const MarkerListEntry* marker) {
  return marker->mle_Name ? marker->mle_Name : marker->mle_ShortName;
}

constexpr MemType kCurveCopyMemType = 44;
constexpr unsigned kCurveCopyBytes = sizeof(RubberCurve) > 128 ? sizeof(RubberCurve) : 128;
// rc_Reserved of a copy made by AllocCurveCopy.
constexpr int32_t kEffectCurveCopy = 1;

}  // namespace

RubberCurve* AllocCurveCopy(int curveId) {
  void* memory = MyGlobalAllocMemPtr(kCurveCopyBytes, kCurveCopyMemType);
  if (memory == nullptr) return nullptr;
  std::memset(memory, 0, kCurveCopyBytes);
  auto* copy = static_cast<RubberCurve*>(memory);
  ListInitRaw(&copy->rc_Points, &copy->rc_PointCount);
  copy->rc_Flags = 0;
  copy->rc_Id = curveId;
  copy->rc_Reserved = kEffectCurveCopy;
  return copy;
}

void ReleaseCurveCopy(RubberCurve* copy) {
  if (copy == nullptr) return;
  ReleaseRubberList(copy);
  if (copy->rc_Reserved == kEffectCurveCopy) {
    MyGlobalFreeMemPtr(copy, kCurveCopyBytes, kCurveCopyMemType);
    return;
  }
  const EffectCurveServices* services = GetEffectCurveServices();
  if (services && services->freeCurveCopy) services->freeCurveCopy(copy);
}

void SetEffectCurveServices(const EffectCurveServices* services) { gCurveServices.store(services); }
const EffectCurveServices* GetEffectCurveServices() { return gCurveServices.load(); }

float EncodeCurveValue(float value, float min, float max) {
  if (max == min) return 0.0f;
  const double fraction = (static_cast<double>(value) - min) / (static_cast<double>(max) - min);
  return static_cast<float>(std::floor((fraction - 0.5) * 32767.0 + 0.5));
}

float DecodeCurveValue(float internal, float min, float max) {
  return static_cast<float>(min + (internal * 0.000030517578125 + 0.5) *
                                      (static_cast<double>(max) - min));
}

float FillAutomationRequest(const RubberCurve* curve, AutomationRequest* request, int endPosition) {
  const float def = request ? request->defaultValue : 0.0f;
  if (curve == nullptr || request == nullptr) return def;
  // Outside the curve the lookup answers the default, in the curve's scale.
  const float internalDefault = EncodeCurveValue(def, request->min, request->max);
  int flags = static_cast<int>(request->flags & ~0x60u);
  const int position = static_cast<int>(request->position);
  if (request->values && request->count > 0) {
    const int64_t from = position < endPosition ? position : endPosition;
    const int64_t wanted = static_cast<int64_t>(position) + request->count;
    const int64_t to = wanted < endPosition ? wanted : endPosition;
    int written = 0;
    for (int64_t p = from; p < to && written < request->count; ++p) {
      const float v = Lookup(curve, p, endPosition, internalDefault, &flags);
      request->values[written++] = DecodeCurveValue(std::trunc(v), request->min, request->max);
    }
    request->filled = written;
    if (written > 0) request->value = request->values[0];
    for (int i = written; i < request->count; ++i) request->values[i] = def;
    if (written == 0) flags |= kCurveFlagOutside;
  } else {
    int lookupFlags = flags;
    const float v = Lookup(curve, position, endPosition, internalDefault, &lookupFlags);
    flags = lookupFlags;
    request->value = (flags & (kCurveFlagHold | kCurveFlagOutside))
                         ? def
                         : DecodeCurveValue(std::trunc(v), request->min, request->max);
  }
  request->flags = (request->flags & ~0x60u) | (static_cast<uint32_t>(flags) & 0x60u);
  return (request->values && request->count > 0) ? def : request->value;
}

int CollectAutomationEvents(ListHead* list, int entryCount, AutomationRequest* request) {
  if (list == nullptr || request == nullptr) return 0;
  const int64_t tag = request->parameterId;
  const int64_t end = request->position + request->length;
  int found = 0;
  ListNode* node = ListFirst(list);
  for (int i = 0; i < entryCount && node; ++i, node = ListNext(node)) {
    const auto* entry = reinterpret_cast<const MarkerListEntry*>(node);
    if (entry->mle_End != tag) continue;
    if (entry->mle_Start < request->position) continue;
    if (entry->mle_Start >= end) break;
    ++found;
    if (request->positions && request->filled < request->count)
      request->positions[request->filled++] = entry->mle_Start;
  }
  return found;
}

RubberListEntry* AddAutomationPointCopy(RubberCurve* copy, int64_t position, float value, int flags,
                                        int, int, int64_t minimumPosition) {
  if (copy == nullptr) return nullptr;
  if (copy->rc_PointCount > 0 && position < minimumPosition) return nullptr;
  RubberListEntry* point = CreateRubberListEntry(__FILE__, __LINE__);
  if (point == nullptr) return nullptr;
  point->rle_Position = position;
  point->rle_Value = value;
  point->rle_Kind = flags;
  point->rle_Position2 = 0.0;
  ListAddTail(&copy->rc_Points, &point->rle_Node, &copy->rc_PointCount, -2);
  return point;
}

int CopyAutomationPoints(AudioFillContext* context, PlayListEntry* object, int64_t blockStart,
                         int blockLength) {
  const EffectCurveServices* services = gCurveServices.load();
  if (context == nullptr || object == nullptr || services == nullptr ||
      services->findObjectCurve == nullptr)
    return 0;
  const int64_t blockEnd = blockStart + blockLength;
  int copied = 0;
  ListNode* node = ListFirst(&context->curves);
  for (int c = 0; c < context->curveCount && node; ++c, node = ListNext(node)) {
    auto* copy = reinterpret_cast<RubberCurve*>(node);
    if (copy->rc_Id < 0) continue;
    RubberCurve* curve = services->findObjectCurve(object, copy->rc_Id, 0);
    if (curve == nullptr) continue;
    const int64_t origin = context->origin > 0.0 ? static_cast<int64_t>(context->origin) : 0;
    auto* last = reinterpret_cast<RubberListEntry*>(ListLast(&copy->rc_Points));
    const int64_t minimum = last ? last->rle_Position + 1 : 0;
    auto add = [&](const RubberListEntry* p) {
      AddAutomationPointCopy(copy, p->rle_Position - origin, p->rle_Value, p->rle_Kind, 0, 0,
                             minimum);
      ++copied;
    };
    const RubberListEntry* previous = nullptr;
    bool blockCopied = false;
    ListNode* pointNode = ListFirst(&curve->rc_Points);
    for (int i = 0; i < curve->rc_PointCount && pointNode; ++i, pointNode = ListNext(pointNode)) {
      const auto* point = reinterpret_cast<const RubberListEntry*>(pointNode);
      if (point->rle_Position < blockStart) {
        if (point->rle_Position >= 0) previous = point;
        continue;
      }
      if (!blockCopied && previous) add(previous);
      add(point);
      blockCopied = true;
      if (point->rle_Position >= blockEnd) break;
    }
  }
  return copied;
}

bool SetFillContextTiming(AudioFillContext* context, double origin, double rateInverse,
                          double thirdValue) {
  if (context == nullptr) return false;
  context->pending = 0;
  context->rateInverse = rateInverse;
  context->thirdValue = thirdValue;
  context->origin = origin;
  FreePlayList(&context->markerCopies, &context->markerCopyCount, 0);
  context->markerWord = 0;
  return true;
}

void UpdateFillContextOrigin(AudioFillContext* context, double origin) {
  if (context == nullptr || context->pending == 0) return;
  context->origin = origin;
  FreePlayList(&context->markerCopies, &context->markerCopyCount, 0);
  context->markerWord = 0;
}

bool SetFillContextRange(AudioFillContext* context, PlayListEntry* object, int64_t start,
                         int length) {
  if (context == nullptr) return false;
  context->blockStart = static_cast<double>(start);
  context->blockEnd = static_cast<double>(start + length);
  context->objectStart = object ? static_cast<double>(object->ple_StartZeit) : -1.0;
  context->objectEnd = object ? static_cast<double>(object->ple_EndZeit) : -1.0;
  return true;
}

int CollectCMarkers(AudioFillContext* context, ProjektInfo* project, int64_t start, int length) {
  if (context == nullptr || project == nullptr || context->markerId != 0 ||
      project->pi_MarkerCount[0] < 1)
    return 0;
  const int window = static_cast<int>(project->pi_SampleRate * 0.5);
  context->preWindow = context->postWindow = window;
  int64_t from = start - window;
  if (from < 0) from = 0;
  int64_t to = start + length + window;
  if (project->pi_Length > 0 && to > project->pi_Length) to = project->pi_Length;
  const int64_t origin = context->origin > 0.0 ? static_cast<int64_t>(context->origin) : 0;
  int64_t bound = std::numeric_limits<int64_t>::min();
  if (context->markerCopyCount >= 1) {
    if (auto* last = reinterpret_cast<MarkerListEntry*>(ListLast(&context->markerCopies)))
      bound = last->mle_Start;
  }
  int added = 0;
  ListNode* node = ListFirst(&project->pi_Markers[0]);
  for (int i = 0; i < project->pi_MarkerCount[0] && node; ++i, node = ListNext(node)) {
    const auto* marker = reinterpret_cast<const MarkerListEntry*>(node);
    if (marker->mle_Kind != kEntryMarker && marker->mle_Kind != kEntryMarker2) continue;
    const int64_t position = marker->mle_Start;
    if (position < from || position > to || position - origin <= bound) continue;
    if (std::strcmp(MarkerName(marker), "C") != 0) continue;
    auto* copy = static_cast<MarkerListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, 3));
    if (copy == nullptr) continue;
    copy->mle_Start = position - origin;
    copy->mle_End = 0;
    SetMarkerName(copy, "C");
    ListAddTail(&context->markerCopies, &copy->mle_Node, &context->markerCopyCount, -2);
    bound = position - origin;
    ++added;
  }
  return added;
}
