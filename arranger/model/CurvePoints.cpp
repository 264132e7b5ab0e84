#include "arranger/model/CurvePoints.h"

#include "core/Lists.h"
#include "core/TrackCurves.h"

namespace {

RubberListEntry* asPoint(ListNode* n) { return reinterpret_cast<RubberListEntry*>(n); }

void pointsChanged(RubberCurve* curve) {
  curve->rc_CachedPoint = nullptr;
  curve->rc_CachedPosition = 0;
  curve->rc_Flags &= ~0x3000u;
}

}  // namespace

RubberListEntry* InsertRubberPointSorted(RubberCurve* curve, int64_t pos, float value, int flags,
                                         double second) {
  if (!curve) return nullptr;
  ListNode* after = nullptr;  // the last point at or before pos
  int same = 0;
  for (ListNode* n = ListFirst(&curve->rc_Points); n; n = ListNext(n)) {
    const int64_t at = asPoint(n)->rle_Position;
    if (at > pos) break;
    if (at == pos) ++same;
    after = n;
  }
  RubberListEntry* point;
  if (same >= 2) {
    point = asPoint(after);
  } else {
    point = CreateRubberListEntry(__FILE__, __LINE__);
    if (!point) return nullptr;
    point->rle_Position = pos;  // set before linking: the renderer may walk the list
    point->rle_Value = value;
    ListInsert(&curve->rc_Points, &point->rle_Node, after, &curve->rc_PointCount, 0);
  }
  point->rle_Position = pos;
  point->rle_Value = value;
  point->rle_Kind = flags;
  point->rle_Position2 = second;
  pointsChanged(curve);
  return point;
}

void ShiftCurvePoints(RubberCurve* curve, int64_t shift) {
  if (!curve || shift == 0) return;
  for (ListNode* n = ListFirst(&curve->rc_Points); n; n = ListNext(n)) {
    asPoint(n)->rle_Position += shift;
    asPoint(n)->rle_Position2 += static_cast<double>(shift);
  }
  pointsChanged(curve);
}

int TrimCurveToRange(RubberCurve* curve, int64_t from, int64_t to) {
  if (!curve || to < from || !ListFirst(&curve->rc_Points)) return 0;
  bool changed = false;
  auto holdsPointAt = [curve](int64_t pos) {
    for (ListNode* n = ListFirst(&curve->rc_Points); n; n = ListNext(n))
      if (asPoint(n)->rle_Position == pos) return true;
    return false;
  };
  // Both values are read before anything changes.
  const float atFrom = GetCurveValueAt(curve, from);
  const float atTo = GetCurveValueAt(curve, to);
  if (!holdsPointAt(from) && InsertRubberPointSorted(curve, from, atFrom, 0, 0.0)) changed = true;
  if (!holdsPointAt(to) && InsertRubberPointSorted(curve, to, atTo, 0, 0.0)) changed = true;
  for (ListNode* n = ListFirst(&curve->rc_Points); n;) {
    ListNode* next = ListNext(n);
    const int64_t at = asPoint(n)->rle_Position;
    if (at < from || at > to) {
      ListRemove(n, &curve->rc_PointCount, 0);
      FreeRubberListEntry(asPoint(n));
      changed = true;
    }
    n = next;
  }
  if (changed) pointsChanged(curve);
  return changed ? 1 : 0;
}
