// Curves for the automation and pitch-curve tests: a RubberCurve built from
// (position, value) points, and a scripted curve lookup (linear between
// points, the default with flag 0x40 outside them) installed as the effect
// curve services for the life of the kit.
#pragma once

#include <cmath>
#include <initializer_list>
#include <utility>

#include "AudioEffects/EffectAutomation.h"
#include "core/ProjectRecords.h"

struct TestCurve {
  RubberCurve curve{};
  TestCurve(std::initializer_list<std::pair<int64_t, float>> points, int id = 4) {
    ListInitRaw(&curve.rc_Points, &curve.rc_PointCount);
    curve.rc_Id = id;
    for (const auto& [position, value] : points) Add(position, value);
  }
  ~TestCurve() { ReleaseRubberList(&curve); }
  RubberListEntry* Add(int64_t position, float value, int flags = 0) {
    RubberListEntry* p = CreateRubberListEntry(__FILE__, __LINE__);
    p->rle_Position = position;
    p->rle_Value = value;
    p->rle_Kind = flags;
    ListAddTail(&curve.rc_Points, &p->rle_Node, &curve.rc_PointCount, -2);
    return p;
  }
};

class ScriptedCurveServices {
 public:
  ScriptedCurveServices() {
    services_.lookupCurveValue = &Lookup;
    services_.findObjectCurve = &Find;
    SetEffectCurveServices(&services_);
    lookups = 0;
    objectCurve = nullptr;
  }
  ~ScriptedCurveServices() { SetEffectCurveServices(nullptr); }

  static inline int lookups = 0;
  static inline RubberCurve* objectCurve = nullptr;

 private:
  static float Lookup(const RubberCurve* curve, int64_t position, int64_t end, float def,
                      int* flags) {
    ++lookups;
    *flags &= ~0x60;
    const RubberListEntry* before = nullptr;
    ListNode* node = ListFirst(const_cast<ListHead*>(&curve->rc_Points));
    for (; node; node = ListNext(node)) {
      const auto* p = reinterpret_cast<const RubberListEntry*>(node);
      if (p->rle_Position > position) {
        if (before == nullptr || (end >= 0 && position >= end)) break;
        if (before->rle_Kind & 0x20) *flags |= 0x20;  // the hold point reports itself
        const double f = static_cast<double>(position - before->rle_Position) /
                         static_cast<double>(p->rle_Position - before->rle_Position);
        return static_cast<float>(before->rle_Value + f * (p->rle_Value - before->rle_Value));
      }
      before = p;
    }
    if (before && before->rle_Position == position) {
      if (before->rle_Kind & 0x20) *flags |= 0x20;
      return before->rle_Value;
    }
    *flags |= 0x40;
    return def;
  }
  static RubberCurve* Find(PlayListEntry*, int curveId, int) {
    return objectCurve && objectCurve->rc_Id == curveId ? objectCurve : nullptr;
  }
  EffectCurveServices services_;
};
