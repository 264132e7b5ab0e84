#include "project/RubberCurves.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/Lists.h"
#include "core/Memory.h"
#include "core/TrackCurves.h"

namespace {

using Points = std::vector<std::pair<int64_t, float>>;

Points pointsOf(const RubberCurve* c) {
  Points v;
  for (ListNode* n = ListFirst(const_cast<ListHead*>(&c->rc_Points)); n; n = ListNext(n)) {
    auto* p = reinterpret_cast<RubberListEntry*>(n);
    v.emplace_back(p->rle_Position, p->rle_Value);
  }
  return v;
}

void fill(RubberCurve* c, const Points& points) {
  for (auto [pos, value] : points) ASSERT_NE(InsertCurvePoint(c, pos, value, 0, 0.0), nullptr);
}

// An object from the object pool, freed with its curves.
struct Object {
  Object() : o(static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, 0))) {}
  ~Object() { FreePlayListEntry(o, 0); }
  PlayListEntry* o;
};

// Bytes of the curve records' memory type and free points; the point pool
// gets room first so that it does not grow while a test runs.
struct PoolCounts {
  PoolCounts() {
    if (FreeRubberListEntryCount() < 100) CreateRLPool();
    curves = MemTypeBytes(kMemRubberCurve);
    points = FreeRubberListEntryCount();
  }
  int64_t curves;
  int32_t points;
};

class RubberCurves : public ::testing::Test {
 protected:
  void TearDown() override { rubberCurveHooks() = RubberCurveHooks{}; }
};

}  // namespace

TEST_F(RubberCurves, StepLookupsAnswerAtAndBetweenPoints) {
  Object t;
  fill(FindObjectCurve(t.o, 4, 1), {{100, 10}, {200, 20}, {200, 30}, {300, 40}});
  struct Case {
    int64_t pos;
    float before, after;
  };
  const Case cases[] = {
      {-5, 10, 40},  {0, 10, 40},   {50, 10, 10},  {100, 10, 10}, {150, 10, 20},
      {200, 20, 30}, {250, 30, 40}, {300, 40, 40}, {400, 40, 40},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("pos " + std::to_string(k.pos));
    EXPECT_EQ(ObjectCurveValueBefore(t.o, 4, k.pos), k.before);
    EXPECT_EQ(ObjectCurveValueAfter(t.o, 4, k.pos), k.after);
  }
}

TEST_F(RubberCurves, LookupsWithoutPointsGiveTheKindDefault) {
  Object t;
  const int plugin = 0x10000000 + (130 << 16) + 7;
  EXPECT_EQ(ObjectCurveValueBefore(t.o, 0, 10), 32767.0f);  // no curve
  FindObjectCurve(t.o, 0, 1);
  EXPECT_EQ(ObjectCurveValueAfter(t.o, 0, 10), 32767.0f);  // no points
  EXPECT_EQ(ObjectCurveValueBefore(t.o, 4, 10), 0.0f);
  EXPECT_EQ(ObjectCurveValueBefore(t.o, 77, 10), 0.0f);
  EXPECT_EQ(ObjectCurveValueBefore(nullptr, 0, 10), 0.0f);
  EXPECT_EQ(GetCurveDefaultValue(t.o, plugin), -32768);  // no effect framework
  rubberCurveHooks().pluginParameterValue = [](int code, int parameter, float value,
                                               PlayListEntry*) {
    return code == 130 && parameter == 7 && value == -131072.0f ? 1234.0f : 0.0f;
  };
  EXPECT_EQ(ObjectCurveValueAfter(t.o, plugin, 0), 1234.0f);
}

TEST_F(RubberCurves, KindRangesAndCurveRangesFollowTheIdTable) {
  struct Case {
    int id;
    bool found;
    float minimum, maximum;  // what the call leaves in the outputs (start 1, 2)
  };
  const Case cases[] = {
      {4, true, -32767, 32767}, {16, true, -32767, 32767},    {0, true, 0, 0},
      {18, true, 0, 0},         {50, false, -32767, 32767},   {4096, false, 1, 2},
      {8191, false, 1, 2},      {8192, false, -32767, 32767}, {100, false, -32767, 32767},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("id " + std::to_string(k.id));
    float lo = 1, hi = 2;
    EXPECT_EQ(GetCurveKindRange(k.id, &lo, &hi), k.found);
    EXPECT_EQ(lo, k.minimum);
    EXPECT_EQ(hi, k.maximum);
  }
  Object t;
  const RubberCurve* plain = CreateObjectCurve(t.o, 50);
  EXPECT_EQ(plain->rc_Minimum, -32767.0f);
  EXPECT_EQ(plain->rc_Maximum, 32767.0f);
  const RubberCurve* high = CreateObjectCurve(t.o, 5000);
  EXPECT_EQ(high->rc_Minimum, 0.0f);
  EXPECT_EQ(high->rc_Maximum, 0.0f);
  EXPECT_EQ(high->rc_Users, 1);
  EXPECT_EQ(high->rc_Colour, kCurveDefaultColour);
  EXPECT_EQ(GetCurveColour(t.o, 5, nullptr), 0x00FFFFu);
  FindObjectCurve(t.o, 5, 1)->rc_Colour = 0x123456;
  EXPECT_EQ(GetCurveColour(t.o, 5, nullptr), 0x123456u);
}

TEST_F(RubberCurves, FadePartnersAndKeptCurves) {
  const std::pair<int, std::pair<int, int>> partners[] = {
      {2, {1, 17}}, {3, {1, 18}}, {17, {255, 2}}, {18, {255, 3}}, {6, {255, 10}}, {9, {255, 13}},
      {10, {1, 6}}, {13, {1, 9}}, {0, {0, -1}},   {4, {0, -1}},   {14, {0, -1}},  {19, {0, -1}},
  };
  for (auto [id, want] : partners) {
    SCOPED_TRACE("id " + std::to_string(id));
    int partner = 99;
    EXPECT_EQ(GetFadeCurvePartner(id, &partner), want.first);
    EXPECT_EQ(partner, want.second);
  }
  std::vector<int> kept;
  for (int id = -1; id < 25; ++id)
    if (IsKeptObjectCurve(id)) kept.push_back(id);
  EXPECT_EQ(kept, (std::vector<int>{2, 3, 4, 5, 14, 15, 16, 17, 18}));
}

TEST_F(RubberCurves, FindModesCreateShowAndMarkTheObjectChanged) {
  Object t;
  EXPECT_EQ(FindObjectCurve(t.o, 4, 0), nullptr);
  EXPECT_EQ(FindObjectCurve(t.o, -1, 2), nullptr);
  EXPECT_FALSE(ObjectCurvesChanged(t.o));
  EXPECT_EQ(IsObjectCurveVisible(t.o, 4), 0);

  RubberCurve* c = FindObjectCurve(t.o, 4, 1);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->rc_Flags, 0u);
  EXPECT_TRUE(ObjectCurvesChanged(t.o));
  EXPECT_EQ(IsObjectCurveEditable(t.o, 4, nullptr), 0);

  t.o->ple_UndoTarget = nullptr;
  EXPECT_EQ(FindObjectCurve(t.o, 4, 2), c);
  EXPECT_EQ(c->rc_Flags, kCurveActive | kCurveVisible);
  EXPECT_TRUE(ObjectCurvesChanged(t.o));
  t.o->ple_UndoTarget = nullptr;
  FindObjectCurve(t.o, 4, 2);  // nothing to change
  EXPECT_FALSE(ObjectCurvesChanged(t.o));

  EXPECT_EQ(IsObjectCurveVisible(t.o, 4), 1);
  HideObjectCurve(t.o, 4);
  EXPECT_EQ(IsObjectCurveVisible(t.o, 4), 0);
  EXPECT_EQ(IsObjectCurveEditable(t.o, 4, nullptr), 0);
  t.o->ple_CurveWord = 4;  // the current curve is editable while hidden
  EXPECT_EQ(IsObjectCurveEditable(t.o, 4, nullptr), 1);

  RubberCurve* made = FindObjectCurve(t.o, 5, 2);
  EXPECT_EQ(made->rc_Flags, kCurveActive | kCurveVisible);
  EXPECT_EQ(ShowObjectCurve(t.o, 6)->rc_Flags, kCurveVisible);
  EXPECT_EQ(t.o->ple_CurveCount, 3);
  DeleteObjectCurve(t.o, 5);
  EXPECT_EQ(t.o->ple_CurveCount, 2);
  EXPECT_EQ(FindObjectCurve(t.o, 5, 0), nullptr);
}

TEST_F(RubberCurves, PointsAreScaledByTheObjectTempoOnRequest) {
  Object t;
  rubberCurveHooks().objectTempoFactor = [](PlayListEntry*, unsigned flags) {
    return flags == 512 ? 2.0 : 1.0;
  };
  AddObjectCurvePoint(t.o, 4, 100, 7, 0, 0.0, 0, 0, 1);
  AddObjectCurvePoint(t.o, 4, 100, 8, 0, 0.0, 0, 0, 0x100);  // only the low byte counts
  EXPECT_EQ(pointsOf(FindObjectCurve(t.o, 4, 0)), (Points{{100, 8}, {200, 7}}));
  RubberListEntry point{};
  point.rle_Position = 300;
  EXPECT_EQ(PointPositionUnscaled(&point, 2.0f), 150);
  EXPECT_EQ(PointPositionUnscaled(&point, 1.0000001f), 300);
  EXPECT_EQ(PointPositionUnscaled(nullptr, 2.0f), -1);

  EXPECT_EQ(InvertObjectCurve(t.o, 4), 0);
  EXPECT_EQ(pointsOf(FindObjectCurve(t.o, 4, 0)), (Points{{100, -8}, {200, -7}}));
  EXPECT_EQ(InvertObjectCurve(t.o, -1), -1);
}

TEST_F(RubberCurves, CopiesCompareEqualAndKeepTheVisibility) {
  Object a, b;
  RubberCurve* vol = FindObjectCurve(a.o, 0, 2);
  fill(vol, {{0, 1}, {50, 2}, {50, 3}});
  vol->rc_Colour = 0xABCDEF;
  std::strcpy(vol->rc_Name, "Lautst");
  fill(FindObjectCurve(a.o, 4, 1), {{10, 5}});  // hidden
  FindObjectCurve(b.o, 9, 1);                   // replaced by the copy

  EXPECT_EQ(CopyObjectCurves(b.o, a.o, 0), 1);
  ASSERT_EQ(b.o->ple_CurveCount, 2);
  EXPECT_EQ(FindObjectCurve(b.o, 9, 0), nullptr);
  EXPECT_EQ(RubberCurvesDiffer(FindObjectCurve(b.o, 0, 0), vol), 0);
  EXPECT_EQ(IsObjectCurveVisible(b.o, 0), 1);
  EXPECT_EQ(IsObjectCurveVisible(b.o, 4), 0);

  EXPECT_EQ(CopyObjectCurves(b.o, a.o, 1), 1);  // hidden curves are left out
  EXPECT_EQ(b.o->ple_CurveCount, 1);
  EXPECT_EQ(CopyObjectCurves(a.o, a.o, 0), 1);  // copying onto itself loses nothing
  EXPECT_EQ(a.o->ple_CurveCount, 2);

  RubberCurve* copy = FindObjectCurve(b.o, 0, 0);
  struct Change {
    const char* name;
    void (*apply)(RubberCurve*);
  };
  const Change changes[] = {
      {"value", [](RubberCurve* c) { InsertCurvePoint(c, 50, 4, 0, 0.0); }},
      {"position", [](RubberCurve* c) { InsertCurvePoint(c, 60, 2, 0, 0.0); }},
      {"flags", [](RubberCurve* c) { InsertCurvePoint(c, 0, 1, 1, 0.0); }},
      {"colour", [](RubberCurve* c) { c->rc_Colour = 1; }},
      {"name", [](RubberCurve* c) { c->rc_Name[0] = 'X'; }},
  };
  for (const Change& k : changes) {
    SCOPED_TRACE(k.name);
    Object c;
    RubberCurve* other = CreateObjectCurve(c.o, 0);
    ASSERT_EQ(CopyRubberCurve(other, copy), 1);
    EXPECT_EQ(RubberCurvesDiffer(other, copy), 0);
    k.apply(other);
    EXPECT_EQ(RubberCurvesDiffer(other, copy), 1);
  }
  EXPECT_EQ(RubberCurvesDiffer(nullptr, copy), 1);
}

TEST_F(RubberCurves, SharedPointsStayUntilTheirLastUserIsReleased) {
  const PoolCounts before;
  {
    Object owner, user;
    RubberCurve* source = FindObjectCurve(owner.o, 0, 2);
    fill(source, {{0, 100}, {10, 200}});
    RubberCurve* sharing = CreateObjectCurve(user.o, 0);
    sharing->rc_Flags |= kCurveSharedPoints;
    sharing->rc_SharedSource = source;
    source->rc_Users = 2;

    ReleaseObjectCurves(owner.o);
    EXPECT_EQ(owner.o->ple_CurveCount, 0);
    EXPECT_EQ(source->rc_Users, 1);
    EXPECT_EQ(pointsOf(source), (Points{{0, 100}, {10, 200}}));
    EXPECT_EQ(ObjectCurveValueBefore(user.o, 0, 10), 200.0f);  // read through the source
    ReleaseObjectCurves(user.o);
    EXPECT_EQ(user.o->ple_CurveCount, 0);

    // Resetting a curve that uses shared points gives the points up.
    RubberCurve* kept = FindObjectCurve(owner.o, 4, 1);
    fill(kept, {{5, 5}});
    RubberCurve* reset = CreateObjectCurve(user.o, 4);
    reset->rc_Flags |= kCurveSharedPoints;
    reset->rc_SharedSource = kept;
    kept->rc_Users = 2;
    EXPECT_EQ(CreateObjectCurve(user.o, 4), reset);
    EXPECT_EQ(reset->rc_SharedSource, nullptr);
    EXPECT_EQ(reset->rc_Flags, 0u);
    EXPECT_EQ(kept->rc_Users, 1);
    EXPECT_EQ(pointsOf(kept), (Points{{5, 5}}));
  }
  const PoolCounts after;
  EXPECT_EQ(after.curves, before.curves);
  EXPECT_EQ(after.points, before.points);
}

TEST_F(RubberCurves, ShiftAndTrimLeavesTheFadePairsAlone) {
  Object t;
  fill(FindObjectCurve(t.o, 0, 1), {{0, 0}, {100, 100}, {300, 100}});
  fill(FindObjectCurve(t.o, 2, 1), {{0, 5}, {400, 6}});
  t.o->ple_UndoTarget = nullptr;
  ShiftAndTrimObjectCurves(t.o, -100, 0, 100);
  EXPECT_EQ(pointsOf(FindObjectCurve(t.o, 0, 0)), (Points{{0, 100}, {100, 100}}));
  EXPECT_EQ(pointsOf(FindObjectCurve(t.o, 2, 0)), (Points{{0, 5}, {400, 6}}));
  EXPECT_TRUE(ObjectCurvesChanged(t.o));
}

TEST_F(RubberCurves, FadeShapesAreStoredOnceAndRestoredByIndex) {
  const PoolCounts before;
  {
    ProjektInfo* project = AllocProjektRecord();
    Object t;
    RubberCurve* fadeA = CreateObjectCurve(t.o, 17);
    fill(fadeA, {{0, -32768}, {1000, 32767}});
    RubberCurve* fadeB = CreateObjectCurve(t.o, 18);
    fill(fadeB, {{0, 32767}, {500, -32768}});
    RubberCurve* refs[3] = {CreateObjectCurve(t.o, 100), CreateObjectCurve(t.o, 101),
                            CreateObjectCurve(t.o, 102)};

    EXPECT_EQ(ShareFadeCurveShape({project, refs[0], fadeA, 0}), 1);
    EXPECT_EQ(ShareFadeCurveShape({project, refs[1], fadeB, 0}), 1);
    EXPECT_EQ(ShareFadeCurveShape({project, refs[2], fadeA, 0}), 1);
    int32_t* count = nullptr;
    ASSERT_NE(GetProjectFadeShapes(project, 0, &count), nullptr);
    EXPECT_EQ(*count, 2);
    EXPECT_STREQ(refs[0]->rc_Name, "    0");
    EXPECT_STREQ(refs[1]->rc_Name, "    1");
    EXPECT_STREQ(refs[2]->rc_Name, "    0");
    for (RubberCurve* r : refs) {
      EXPECT_TRUE(r->rc_Flags & kCurveFadeShapeRef);
      EXPECT_EQ(r->rc_PointCount, 0);
    }

    Object back;
    RubberCurve* restored = CreateObjectCurve(back.o, 18);
    EXPECT_EQ(ShareFadeCurveShape({project, restored, refs[1], kFadeShapeRestore}), 1);
    EXPECT_EQ(pointsOf(restored), pointsOf(fadeB));

    std::strcpy(refs[2]->rc_Name, "    7");  // no such shape
    RubberCurve* missing = CreateObjectCurve(back.o, 17);
    EXPECT_EQ(ShareFadeCurveShape({project, missing, refs[2], kFadeShapeRestore}), 0);
    std::strcpy(refs[2]->rc_Name, "abc");
    EXPECT_EQ(ShareFadeCurveShape({project, missing, refs[2], kFadeShapeRestore}), 0);
    EXPECT_EQ(missing->rc_PointCount, 0);

    RubberCurve* empty = CreateObjectCurve(back.o, 2);  // nothing to store: a plain copy
    EXPECT_EQ(ShareFadeCurveShape({project, CreateObjectCurve(back.o, 3), empty, 0}), 0);
    EXPECT_EQ(ShareFadeCurveShape({nullptr, missing, fadeA, 0}), 0);  // no extension
    EXPECT_EQ(pointsOf(missing), pointsOf(fadeA));
    FreeProjektRecord(project);  // frees the shared shapes
  }
  const PoolCounts after;
  EXPECT_EQ(after.curves, before.curves);
  EXPECT_EQ(after.points, before.points);
}

TEST_F(RubberCurves, CurveListsResetExistingCurvesAndFreeEverything) {
  const PoolCounts before;
  CurveList* list = NewCurveList();
  RubberCurve* c = CreateRubberCurve(&list->cl_Curves, &list->cl_Count, 7, 1);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->rc_Flags, kCurveActive | kCurveVisible);
  EXPECT_EQ(c->rc_Users, 1);
  EXPECT_EQ(c->rc_PlaybackWord, -131072);
  EXPECT_EQ(c->rc_PlaybackWords[0], -65536);
  EXPECT_EQ(c->rc_PlaybackWords[2], -131072);
  fill(c, {{1, 1}, {2, 2}});
  EXPECT_EQ(CreateRubberCurve(&list->cl_Curves, &list->cl_Count, 7, 1), c);  // reset
  EXPECT_EQ(c->rc_Flags, 0u);
  EXPECT_EQ(c->rc_PointCount, 0);
  EXPECT_NE(CreateRubberCurve(&list->cl_Curves, &list->cl_Count, -1, 0),
            CreateRubberCurve(&list->cl_Curves, &list->cl_Count, -1, 0));
  EXPECT_EQ(list->cl_Count, 3);
  EXPECT_EQ(FindRubberCurve(&list->cl_Curves, &list->cl_Count, -1, 1), nullptr);
  EXPECT_EQ(FindRubberCurve(&list->cl_Curves, &list->cl_Count, 8, 2)->rc_Flags,
            kCurveActive | kCurveVisible);
  EXPECT_EQ(FindRubberCurve(nullptr, nullptr, 8, 2), nullptr);
  fill(FindRubberCurve(&list->cl_Curves, &list->cl_Count, 8, 0), {{5, 5}});
  DeleteRubberCurve(&list->cl_Curves, &list->cl_Count, 8);
  EXPECT_EQ(list->cl_Count, 3);
  DeleteCurveList(list);

  RubberCurve record;
  std::memset(static_cast<void*>(&record), 0x5A, sizeof record);
  ResetCurveRecord(&record);
  EXPECT_EQ(record.rc_PointCount, 0);
  EXPECT_EQ(ListFirst(&record.rc_Points), nullptr);
  EXPECT_EQ(record.rc_Flags, 0u);
  EXPECT_EQ(record.rc_Id, -1);
  EXPECT_EQ(record.rc_CachedPoint, nullptr);
  EXPECT_EQ(record.rc_Minimum, -32767.0f);
  EXPECT_EQ(record.rc_Maximum, 32767.0f);
  EXPECT_EQ(record.rc_PlaybackWord, -131072);
  EXPECT_EQ(record.rc_Colour, kCurveDefaultColour);
  EXPECT_EQ(record.rc_PlaybackWords[0], -65536);
  EXPECT_EQ(record.rc_PlaybackWords[2], -131072);

  const PoolCounts after;
  EXPECT_EQ(after.curves, before.curves);
  EXPECT_EQ(after.points, before.points);
}

TEST_F(RubberCurves, FreeingAnObjectGivesBackItsCurves) {
  const PoolCounts before;
  {
    Object t;
    fill(FindObjectCurve(t.o, 0, 2), {{0, 1}, {10, 2}});
    fill(FindObjectCurve(t.o, 4, 2), {{0, 1}});
  }
  const PoolCounts after;
  EXPECT_EQ(after.curves, before.curves);
  EXPECT_EQ(after.points, before.points);
}
