#include "arranger/model/CurvePoints.h"

#include <gtest/gtest.h>

#include <tuple>
#include <utility>
#include <vector>

#include "core/Lists.h"
#include "core/TrackCurves.h"

namespace {

using Points = std::vector<std::pair<int64_t, float>>;

Points pointsOf(RubberCurve* c) {
  Points v;
  for (ListNode* n = ListFirst(&c->rc_Points); n; n = ListNext(n)) {
    auto* p = reinterpret_cast<RubberListEntry*>(n);
    v.emplace_back(p->rle_Position, p->rle_Value);
  }
  return v;
}

// A curve in a list of its own, freed with its points.
struct Curve {
  Curve() {
    ListInitRaw(&list, &count);
    c = CreateRubberCurve(&list, &count, 0, 1);
  }
  ~Curve() { FreeRubberCurveList(&list, &count); }
  ListHead list;
  int32_t count;
  RubberCurve* c;
};

}  // namespace

TEST(CurvePoints, InsertKeepsAtMostTwoPointsAtOnePosition) {
  struct Case {
    const char* name;
    std::vector<std::pair<int64_t, float>> inserts;
    Points expected;
  };
  const Case cases[] = {
      {"sorted from any order", {{300, 3}, {100, 1}, {200, 2}}, {{100, 1}, {200, 2}, {300, 3}}},
      {"second at a position goes behind the first", {{100, 1}, {100, 2}}, {{100, 1}, {100, 2}}},
      {"third overwrites the second", {{100, 1}, {100, 2}, {100, 3}}, {{100, 1}, {100, 3}}},
      {"step between neighbours",
       {{0, 0}, {200, 9}, {100, 1}, {100, 5}, {100, 7}},
       {{0, 0}, {100, 1}, {100, 7}, {200, 9}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Curve t;
    for (auto [pos, value] : k.inserts)
      ASSERT_NE(InsertRubberPointSorted(t.c, pos, value, 0, 0.0), nullptr);
    EXPECT_EQ(pointsOf(t.c), k.expected);
    EXPECT_EQ(t.c->rc_PointCount, static_cast<int32_t>(k.expected.size()));
  }
  EXPECT_EQ(InsertRubberPointSorted(nullptr, 0, 0, 0, 0.0), nullptr);
}

TEST(CurvePoints, InsertClearsTheCachedPlaybackState) {
  Curve t;
  RubberListEntry* p = InsertRubberPointSorted(t.c, 10, 1, 0x20, 2.5);
  t.c->rc_CachedPoint = p;
  t.c->rc_Flags |= 0x3000;
  InsertRubberPointSorted(t.c, 20, 1, 0, 0.0);
  EXPECT_EQ(t.c->rc_CachedPoint, nullptr);
  EXPECT_EQ(t.c->rc_Flags & 0x3000, 0u);
  EXPECT_EQ(p->rle_Kind, 0x20);
  EXPECT_EQ(p->rle_Position2, 2.5);
}

TEST(CurvePoints, ShiftMovesBothPositions) {
  Curve t;
  InsertRubberPointSorted(t.c, 10, 1, 0, 10.0);
  InsertRubberPointSorted(t.c, 20, 2, 0, 20.5);
  ShiftCurvePoints(t.c, -5);
  EXPECT_EQ(pointsOf(t.c), (Points{{5, 1}, {15, 2}}));
  auto* last = reinterpret_cast<RubberListEntry*>(ListLast(&t.c->rc_Points));
  EXPECT_EQ(last->rle_Position2, 15.5);
  ShiftCurvePoints(nullptr, 3);
}

TEST(CurvePoints, TrimPutsTheCurveValuesAtTheEdgesAndDropsThePointsOutside) {
  struct Case {
    const char* name;
    int64_t from, to;
    Points expected;
    int changed;
  };
  // Points (0, 0), (100, 100), (200, 0).
  const Case cases[] = {
      {"inside", 50, 150, {{50, 50}, {100, 100}, {150, 50}}, 1},
      {"on points", 0, 200, {{0, 0}, {100, 100}, {200, 0}}, 0},
      {"beyond both ends", -50, 300, {{-50, 0}, {0, 0}, {100, 100}, {200, 0}, {300, 0}}, 1},
      {"one position", 100, 100, {{100, 100}}, 1},
      {"reversed stretch", 150, 50, {{0, 0}, {100, 100}, {200, 0}}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Curve t;
    for (auto [pos, value] : Points{{0, 0}, {100, 100}, {200, 0}})
      InsertRubberPointSorted(t.c, pos, value, 0, 0.0);
    EXPECT_EQ(TrimCurveToRange(t.c, k.from, k.to), k.changed);
    EXPECT_EQ(pointsOf(t.c), k.expected);
  }
  Curve empty;
  EXPECT_EQ(TrimCurveToRange(empty.c, 0, 10), 0);
  EXPECT_EQ(empty.c->rc_PointCount, 0);
}
