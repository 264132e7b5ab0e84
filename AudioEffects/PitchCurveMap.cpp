#include "AudioEffects/PitchCurveMap.h"

#include <cmath>

#include "AudioEffects/EffectAutomation.h"
#include "core/ProjectRecords.h"

namespace {

// K = -12 / ln 2: output time of a linear segment in closed form.
const double kPitchK = -12.0 / (std::log(2.0) * std::log2(2.0));

struct CurveValues {
  const RubberCurve* curve;
  float min, max, def;
  float internalDefault;
  float (*lookup)(const RubberCurve*, int64_t, int64_t, float, int*);

  double Clamp(double v) const { return v < min ? min : (v > max ? max : v); }
  double OfPoint(const RubberListEntry* point, bool* hold) const {
    *hold = (point->rle_Kind & kCurveFlagHold) != 0;
    return Clamp(DecodeCurveValue(std::trunc(point->rle_Value), min, max));
  }
  double At(int64_t position, bool* hold) const {
    int flags = 0;
    const float v = lookup(curve, position, -1, internalDefault, &flags);
    *hold = (flags & kCurveFlagHold) != 0;
    return Clamp(DecodeCurveValue(std::trunc(v), min, max));
  }
};

bool MakeValues(const RubberCurve* curve, float min, float max, float def, CurveValues* out) {
  const EffectCurveServices* services = GetEffectCurveServices();
  if (curve == nullptr || services == nullptr || services->lookupCurveValue == nullptr)
    return false;
  *out = CurveValues{
      curve, min, max, def, EncodeCurveValue(def, min, max), services->lookupCurveValue};
  return true;
}

const RubberListEntry* Point(ListNode* node) {
  return reinterpret_cast<const RubberListEntry*>(node);
}

// Source offset reached after output time t from a segment's start.
double InverseInSegment(double t, double vs, double ve, double length) {
  if (std::fabs(ve - vs) >= 1e-12) {
    const double s = (ve - vs) / (length + 1.0);
    const double arg = std::exp2(-vs / 12.0) + t * s / kPitchK;
    if (arg <= 0.0) return 0.0;
    return (kPitchK * std::log(arg) - vs) / s;
  }
  return t / (std::exp2(-vs / 12.0 - 1.0) + std::exp2(-ve / 12.0 - 1.0));
}

// Walks the segments of [start, end): from start to the first point beyond
// it, from point to point, the last one cut at end. `segment` receives each
// (length, vs, ve); returns the last point inside the range, or null when
// the walk reached end (or no point lies beyond start).
template <typename Segment>
const RubberListEntry* WalkSegments(const CurveValues& values, int64_t start, int64_t end,
                                    bool* opened, Segment segment) {
  const RubberCurve* curve = values.curve;
  const RubberListEntry* previous = nullptr;
  *opened = false;
  ListNode* node = ListFirst(const_cast<ListHead*>(&curve->rc_Points));
  for (int i = 0; i < curve->rc_PointCount && node; ++i, node = ListNext(node)) {
    const RubberListEntry* p = Point(node);
    if (!*opened && p->rle_Position <= start) {
      previous = p;
      continue;
    }
    const int64_t from = *opened ? previous->rle_Position : start;
    bool holdStart = false, holdEnd = false;
    double vs;
    if (*opened)
      vs = values.OfPoint(previous, &holdStart);
    else if (previous)
      vs = values.At(start, &holdStart);
    else
      vs = values.OfPoint(p, &holdStart);
    const bool beyond = p->rle_Position > end;
    const int64_t to = beyond ? end : p->rle_Position;
    const double ve = beyond ? values.At(end, &holdEnd) : values.OfPoint(p, &holdEnd);
    *opened = true;
    if (holdStart || holdEnd)
      segment(static_cast<double>(to - from), values.def, values.def);
    else
      segment(static_cast<double>(to - from), vs, ve);
    previous = p;
    if (p->rle_Position >= end) return nullptr;
  }
  return *opened && previous && previous->rle_Position < end ? previous : nullptr;
}

void CacheSegment(CurveCursor* cursor, const RubberCurve* curve, const RubberListEntry* endPoint,
                  int64_t from, int64_t to, double vs, double ve, double startTime,
                  double duration) {
  if (cursor == nullptr) return;
  cursor->current = endPoint;
  cursor->curve = curve;
  cursor->mask = curve->rc_Flags;
  cursor->segmentStart = from;
  cursor->segmentEnd = to;
  cursor->startValue = vs;
  cursor->endValue = ve;
  cursor->startTime = startTime;
  cursor->endTime = startTime + duration;
  cursor->accumulated = startTime;
  cursor->flags = (cursor->flags & ~kCursorAfterLastPoint) | kCursorSegmentValid;
}

// Walks on from `node` (the first point after `position`) at output time
// `time`; answers with the source position of output time t when a segment
// reaches it, caching that segment. False when the points run out.
bool WalkFrom(const CurveValues& values, ListNode* node, int remaining, int64_t position, double vs,
              bool holdStart, double time, double t, CurveCursor* cursor, double* out,
              int64_t* lastPosition, double* lastTime) {
  for (; remaining > 0 && node; --remaining, node = ListNext(node)) {
    const RubberListEntry* p = Point(node);
    if (p->rle_Position <= position) continue;
    bool holdEnd = false;
    const double ve = values.OfPoint(p, &holdEnd);
    const bool hold = holdStart || holdEnd;
    const double a = hold ? values.def : vs, b = hold ? values.def : ve;
    const double length = static_cast<double>(p->rle_Position - position);
    const double duration = PitchSegmentDuration(length, a, b);
    if (time + duration >= t) {
      CacheSegment(cursor, values.curve, p, position, p->rle_Position, a, b, time, duration);
      *out = time + duration == t ? static_cast<double>(p->rle_Position)
                                  : position + InverseInSegment(t - time, a, b, length);
      return true;
    }
    time += duration;
    position = p->rle_Position;
    vs = ve;
    holdStart = holdEnd;
  }
  *lastPosition = position;
  *lastTime = time;
  return false;
}

}  // namespace

double PitchSegmentDuration(double length, double vs, double ve) {
  if (std::fabs(ve - vs) >= 1e-12)
    return (std::exp2(-ve / 12.0) - std::exp2(-vs / 12.0)) * length * kPitchK / (ve - vs);
  return (std::exp2(-vs / 12.0) + std::exp2(-ve / 12.0)) * length * 0.5;
}

double GetPitchCurveRate(const RubberCurve* curve, int64_t start, int64_t end, float min, float max,
                         float defaultValue) {
  CurveValues values;
  if (!MakeValues(curve, min, max, defaultValue, &values)) return 1.0;
  double sum = 0.0;
  bool opened = false;
  const RubberListEntry* last = WalkSegments(
      values, start, end, &opened,
      [&](double length, double vs, double ve) { sum += PitchSegmentDuration(length, vs, ve); });
  if (last) sum += static_cast<double>(end - last->rle_Position);
  const double mean = end > start ? sum / static_cast<double>(end - start) : sum;
  return std::fabs(mean) >= 1e-6 ? 1.0 / mean : 1.0;
}

double GetCurveMeanValue(const RubberCurve* curve, int start, int end, float min, float max,
                         float defaultValue) {
  CurveValues values;
  if (!MakeValues(curve, min, max, defaultValue, &values)) return 1.0;
  if (end <= start) return 0.0;
  double sum = 0.0;
  bool opened = false;
  WalkSegments(values, start, end, &opened,
               [&](double length, double vs, double ve) { sum += (vs + ve) * 0.5 * length; });
  return sum / static_cast<double>(end - start);
}

bool FindSourcePositionInSegment(double* out, const RubberCurve* curve, int64_t outputPosition,
                                 float min, float max, float defaultValue, CurveCursor* cursor) {
  CurveValues values;
  if (out == nullptr || cursor == nullptr || cursor->current == nullptr || cursor->curve != curve ||
      !MakeValues(curve, min, max, defaultValue, &values) || cursor->mask != curve->rc_Flags ||
      !(cursor->flags & kCursorSegmentValid))
    return false;
  const double t = static_cast<double>(outputPosition);
  if (t > cursor->startTime && t < cursor->endTime) {
    *out = cursor->segmentStart +
           InverseInSegment(t - cursor->startTime, cursor->startValue, cursor->endValue,
                            static_cast<double>(cursor->segmentEnd - cursor->segmentStart));
    return true;
  }
  if (t == cursor->startTime) {
    *out = static_cast<double>(cursor->segmentStart);
    return true;
  }
  if (t == cursor->endTime) {
    *out = static_cast<double>(cursor->segmentEnd);
    return true;
  }
  if (t < cursor->startTime || (cursor->flags & kCursorAfterLastPoint)) return false;
  bool hold = false;
  values.OfPoint(cursor->current, &hold);
  int64_t lastPosition = 0;
  double lastTime = 0.0;
  ListNode* next = ListNext(const_cast<ListNode*>(&cursor->current->rle_Node));
  return WalkFrom(values, next, curve->rc_PointCount, cursor->segmentEnd, cursor->endValue, hold,
                  cursor->endTime, t, cursor, out, &lastPosition, &lastTime);
}

double GetPitchCurveSourcePosition(const RubberCurve* curve, int64_t outputPosition, float min,
                                   float max, float defaultValue, double anchor, float factor,
                                   CurveCursor* cursor) {
  const double t = static_cast<double>(outputPosition);
  if (cursor) {
    double answer = 0.0;
    if (FindSourcePositionInSegment(&answer, curve, outputPosition, min, max, defaultValue, cursor))
      return answer;
    if ((cursor->flags & kCursorAfterLastPoint) && cursor->curve == curve && t >= cursor->startTime)
      return cursor->segmentEnd + (t - cursor->accumulated);
    cursor->flags &= ~(kCursorAfterLastPoint | kCursorSegmentValid);
  }
  CurveValues values;
  if (!MakeValues(curve, min, max, defaultValue, &values)) return 0.0;
  const bool anchored = anchor != 0.0;
  const double f = factor != 0.0f ? factor : 1.0;
  int64_t position = anchored ? static_cast<int64_t>(anchor) : 0;
  double time = anchored ? anchor / f : 0.0;

  // The point at or before the walk's start, and the first one after it.
  const RubberListEntry* before = nullptr;
  ListNode* node = ListFirst(const_cast<ListHead*>(&curve->rc_Points));
  int remaining = curve->rc_PointCount;
  while (remaining > 0 && node && Point(node)->rle_Position <= position) {
    before = Point(node);
    node = ListNext(node);
    --remaining;
  }
  bool hold = false;
  double vs = 0.0;
  if (before && before->rle_Position == position)
    vs = values.OfPoint(before, &hold);
  else if (before)
    vs = values.At(position, &hold);
  else if (node)
    vs = values.OfPoint(Point(node), &hold);

  if (anchored && cursor == nullptr && t < time && before && before->rle_Position < position) {
    // Step back over the segment that ends at the anchor.
    bool holdBefore = false;
    const double vb = values.OfPoint(before, &holdBefore);
    const bool h = holdBefore || hold;
    const double a = h ? values.def : vb, b = h ? values.def : vs;
    const double length = static_cast<double>(position - before->rle_Position);
    time -= PitchSegmentDuration(length, a, b);
    if (t >= time) return before->rle_Position + InverseInSegment(t - time, a, b, length);
  }

  double answer = 0.0;
  int64_t lastPosition = position;
  double lastTime = time;
  if (WalkFrom(values, node, remaining, position, vs, hold, time, t, cursor, &answer, &lastPosition,
               &lastTime))
    return answer;
  if (anchored && lastPosition == position) return (t - lastTime) / f + anchor;
  if (cursor) {
    cursor->current = before;
    for (ListNode* n = node; n; n = ListNext(n)) cursor->current = Point(n);
    cursor->curve = curve;
    cursor->mask = curve->rc_Flags;
    cursor->segmentStart = cursor->segmentEnd = lastPosition;
    cursor->startTime = cursor->endTime = cursor->accumulated = lastTime;
    cursor->flags |= kCursorAfterLastPoint | kCursorSegmentValid;
  }
  return lastPosition + (t - lastTime);
}
