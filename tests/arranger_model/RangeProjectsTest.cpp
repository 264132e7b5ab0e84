// Cutting a stretch out of a track, removing and copying automation points
// over a stretch, and copying a range into a new virtual project.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "arranger/model/CurvePoints.h"
#include "arranger/model/ObjectSplit.h"
#include "arranger/model/RangeProjects.h"
#include "core/ProjectLifecycle.h"
#include "core/SystemBase.h"
#include "core/TrackCurves.h"

namespace {

using Span = std::pair<int64_t, int64_t>;

class RangeProjectsTest : public ::testing::Test {
 protected:
  ProjektInfo* vip = nullptr;
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    NewProjektParams r;
    r.np_Kind = kProjektKindVip;
    r.np_Tracks = 2;
    r.np_Length = 100000;
    r.np_Name = "Ranges.VIP";
    vip = GlobalNewProjekt(&r);
    ASSERT_NE(vip, nullptr);
  }
  void TearDown() override {
    DeleteProjekt(vip);
    FreeSystemBase();
  }
  SampleInfo* track(int i) {
    ListNode* n = ListFirst(&vip->pi_Samples);
    while (n && i-- > 0) n = ListNext(n);
    return reinterpret_cast<SampleInfo*>(n);
  }
  PlayListEntry* place(SampleInfo* t, int64_t start, int64_t end, int64_t sourceStart = 0) {
    auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
    e->ple_StartZeit = start;
    e->ple_EndZeit = end;
    e->ple_SourceStart = sourceStart;
    e->ple_SourceEnd = sourceStart + (end - start);
    ListAddTail(&t->si_Objects, &e->ple_Node, &t->si_ObjectCount, -2);
    return e;
  }
  static std::vector<Span> spans(SampleInfo* t) {
    std::vector<Span> out;
    for (ListNode* n = ListFirst(&t->si_Objects); n; n = ListNext(n)) {
      auto* o = reinterpret_cast<PlayListEntry*>(n);
      if (o->ple_Kind == kEntryObject) out.emplace_back(o->ple_StartZeit, o->ple_EndZeit);
    }
    return out;
  }
  static std::vector<int64_t> points(SampleInfo* t, int id) {
    std::vector<int64_t> out;
    RubberCurve* c = GetTrackRubberCurve(t, id, 0);
    if (!c) return out;
    for (ListNode* n = ListFirst(&c->rc_Points); n; n = ListNext(n))
      out.push_back(reinterpret_cast<RubberListEntry*>(n)->rle_Position);
    return out;
  }
};

struct CutCase {
  const char* name;
  std::vector<Span> objects;
  int64_t start, end;
  unsigned flags;
  std::vector<Span> after;
  int result;
};

TEST_F(RangeProjectsTest, CuttingAStretchSplitsAtBothEdgesAndShiftsOnlyWhenAsked) {
  const std::vector<CutCase> cases = {
      {"an object across the whole stretch keeps both outer parts",
       {{1000, 9000}}, 3000, 5000, kCutTrackNoShift, {{1000, 3000}, {5000, 9000}}, 1},
      {"the later part moves up without the no-shift flag",
       {{1000, 9000}}, 3000, 5000, 0, {{1000, 3000}, {3000, 7000}}, 1},
      {"objects across each edge and one inside",
       {{0, 2000}, {2500, 2800}, {2900, 6000}}, 1000, 3000, kCutTrackNoShift,
       {{0, 1000}, {3000, 6000}}, 1},
      {"an object touching the stretch's edges stays whole",
       {{0, 1000}, {3000, 4000}}, 1000, 3000, kCutTrackNoShift, {{0, 1000}, {3000, 4000}}, 0},
      {"an empty stretch removes nothing", {{0, 4000}}, 2000, 2000, 0, {{0, 4000}}, 0},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    SampleInfo* t = track(0);
    for (const Span& s : c.objects) place(t, s.first, s.second, 100);
    EXPECT_EQ(CutTrackRange(vip, t, c.start, c.end, c.flags), c.result);
    EXPECT_EQ(spans(t), c.after);
    for (ListNode* n = ListFirst(&t->si_Objects); n;) {
      ListNode* next = ListNext(n);
      RemovePlayListEntry(vip, t, reinterpret_cast<PlayListEntry*>(n));
      n = next;
    }
  }
}

TEST_F(RangeProjectsTest, TheRightPartOfACutPlaysOnFromWhereTheStretchEnded) {
  SampleInfo* t = track(0);
  place(t, 1000, 9000, 500);
  ASSERT_EQ(CutTrackRange(vip, t, 3000, 5000, kCutTrackNoShift), 1);
  auto* right = reinterpret_cast<PlayListEntry*>(ListNext(ListFirst(&t->si_Objects)));
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(right->ple_StartZeit, 5000);
  EXPECT_EQ(right->ple_SourceStart, 500 + 4000);  // the source frame that played at 5000
}

TEST_F(RangeProjectsTest, PointsAreRemovedInsideTheHalfOpenStretchAndCopiedToTheirNewPlace) {
  SampleInfo* from = track(0);
  RubberCurve* volume = GetTrackRubberCurve(from, 0, 1);
  ASSERT_NE(volume, nullptr);
  for (int64_t pos : {500, 1000, 1500, 2000, 2500})
    ASSERT_NE(InsertRubberPointSorted(volume, pos, 0.5f, 0, static_cast<double>(pos)), nullptr);

  SampleInfo* to = track(1);
  ASSERT_EQ(CopyTrackRubberBands(to, from, 1000, 2000, 7000), 1);
  EXPECT_EQ(points(to, 0), (std::vector<int64_t>{7000, 7500}));

  EXPECT_EQ(EditRubberBandPointsInRange(from, 1000, 2000, 0), 0);  // no edit asked for
  EXPECT_EQ(points(from, 0).size(), 5u);
  EXPECT_EQ(EditRubberBandPointsInRange(from, 1000, 2000, kRubberEditRemove), 2);
  EXPECT_EQ(points(from, 0), (std::vector<int64_t>{500, 2000, 2500}));
}

TEST_F(RangeProjectsTest, ARangeCopyHoldsTheRangesObjectsCutAndMovedToItsStart) {
  place(track(0), 0, 3000, 0);
  place(track(0), 4000, 5000, 0);
  place(track(1), 8000, 9000, 0);  // the second track is outside the range's tracks
  vip->pi_RangeInfo.ri_Left = 2000;
  vip->pi_RangeInfo.ri_Right = 6000;
  vip->pi_RangeInfo.ri_Top = vip->pi_RangeInfo.ri_Bottom = 0;
  ProjektInfo* copy = CopyRangeToNewProject(vip, 1);
  ASSERT_NE(copy, nullptr);
  int tracks = 0;
  for (ListNode* n = ListFirst(&copy->pi_Samples); n; n = ListNext(n)) ++tracks;
  EXPECT_EQ(tracks, 2);  // the copied track and the master
  auto* first = reinterpret_cast<SampleInfo*>(ListFirst(&copy->pi_Samples));
  EXPECT_EQ(spans(first), (std::vector<Span>{{0, 1000}, {2000, 3000}}));
  auto* cut = reinterpret_cast<PlayListEntry*>(ListFirst(&first->si_Objects));
  EXPECT_EQ(cut->ple_SourceStart, 2000);
  DeleteProjekt(copy);

  vip->pi_RangeInfo.ri_Right = vip->pi_RangeInfo.ri_Left;
  EXPECT_EQ(CopyRangeToNewProject(vip, 1), nullptr);
}

}  // namespace
