#include "core/TrackCurves.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/Lists.h"
#include "core/Memory.h"

namespace {

std::vector<std::pair<int64_t, float>> pointsOf(const RubberCurve* c) {
  std::vector<std::pair<int64_t, float>> v;
  for (ListNode* n = ListFirst(const_cast<ListHead*>(&c->rc_Points)); n; n = ListNext(n)) {
    auto* p = reinterpret_cast<RubberListEntry*>(n);
    v.emplace_back(p->rle_Position, p->rle_Value);
  }
  return v;
}

struct Track {
  Track() : s(AllocSampleRecord()) {}
  ~Track() { FreeSampleRecord(s); }
  SampleInfo* s;
};

}  // namespace

TEST(TrackCurves, PluginAndMidiTargetsRoundTrip) {
  RubberCurve c{};
  EXPECT_EQ(SetCurvePluginTarget(&c, 1, 5), 0);
  EXPECT_EQ(c.rc_Id, 0x10800005);
  EXPECT_EQ(CurveIdPluginSlot(&c), 1);
  EXPECT_EQ(CurveIdParameter(&c), 5);
  EXPECT_EQ(CurveIdMidiController(&c), -1);
  SetCurvePluginTarget(&c, -3, 5);
  EXPECT_EQ(c.rc_Id, 0x10030005);
  EXPECT_EQ(CurveIdPluginSlot(&c), -3);
  SetCurvePluginTarget(&c, 0, 5);
  EXPECT_EQ(c.rc_Id, -1);
  EXPECT_EQ(CurveIdPluginSlot(&c), 0);

  EXPECT_EQ(SetCurveMidiTarget(&c, 7, 2), 0);
  EXPECT_EQ(c.rc_Id, 0x20000207);
  EXPECT_EQ(CurveIdMidiController(&c), 7);
  EXPECT_EQ(CurveIdMidiChannel(&c), 2);
  SetCurveMidiTarget(&c, -1, 2);
  EXPECT_EQ(c.rc_Id, 0x20000207);
  EXPECT_EQ(SetCurvePluginTarget(nullptr, 1, 1), -1);
  EXPECT_EQ(CurveIdMidiChannel(nullptr), 0);
}

TEST(TrackCurves, ShowHideAndActiveFollowTheFlagsAndTheCurrentCurve) {
  Track t;
  EXPECT_EQ(ShowTrackCurve(t.s, 4, 0), nullptr);  // hiding creates nothing
  EXPECT_EQ(t.s->si_CurveCount, 0);
  RubberCurve* c = ShowTrackCurve(t.s, 4, 1);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(IsTrackCurveVisible(t.s, 4), 1);
  EXPECT_EQ(IsTrackCurveActive(t.s, 4, 0), 0);  // visible, not active
  EXPECT_EQ(ShowTrackCurve(t.s, 4, 2), c);
  EXPECT_EQ(t.s->si_CurrentCurve, 4);
  EXPECT_EQ(IsTrackCurveActive(t.s, 4, 0), 1);
  EXPECT_EQ(IsTrackCurveActive(t.s, 4, 2), 1);
  HideTrackCurve(t.s, 4);
  EXPECT_EQ(IsTrackCurveVisible(t.s, 4), 0);
  EXPECT_EQ(IsTrackCurveActive(t.s, 4, 0), 1);  // still the current curve
  SetTrackCurvesHidden(true);
  EXPECT_EQ(IsTrackCurveActive(t.s, 4, 0), 0);
  SetTrackCurvesHidden(false);
  t.s->si_CurveView = -1;
  ShowTrackCurve(t.s, 4, 1);
  EXPECT_EQ(IsTrackCurveVisible(t.s, 4), 0);
  EXPECT_EQ(IsTrackCurveActive(t.s, 5, 0), 0);
}

TEST(TrackCurves, SetRangeHoldsTheValueInsideAndKeepsTheCurveOutside) {
  ProjektInfo* p = AllocProjektRecord();
  p->pi_Length = 1000;
  Track t;
  using P = std::vector<std::pair<int64_t, float>>;
  // A new curve from the project start to its end: two points, no steps.
  ASSERT_EQ(SetTrackCurveRange(p, t.s, 0, 1000, 0, 5), 0);
  RubberCurve* c = GetTrackRubberCurve(t.s, 0, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(pointsOf(c), (P{{0, 5.0f}, {1000, 5.0f}}));
  // Inside: steps back to 5 at both ends, the old points inside replaced.
  ASSERT_EQ(SetTrackCurveRange(p, t.s, 100, 200, 0, 9), 0);
  EXPECT_EQ(pointsOf(c),
            (P{{0, 5.0f}, {100, 5.0f}, {101, 9.0f}, {199, 9.0f}, {200, 5.0f}, {1000, 5.0f}}));
  EXPECT_EQ(GetCurveValueAt(c, 150), 9.0f);
  EXPECT_EQ(GetCurveValueAt(c, 600), 5.0f);
  // The same value over a covering stretch: the steps go, no new ones.
  ASSERT_EQ(SetTrackCurveRange(p, t.s, 50, 300, 0, 5), 0);
  EXPECT_EQ(pointsOf(c), (P{{0, 5.0f}, {50, 5.0f}, {300, 5.0f}, {1000, 5.0f}}));
  EXPECT_EQ(SetTrackCurveRange(p, t.s, 300, 50, 0, 5), -1);
  EXPECT_EQ(SetTrackCurveRange(nullptr, t.s, 0, 50, 0, 5), -1);
  FreeProjektRecord(p);
}

TEST(TrackCurves, SharedPointsAreCountedWhereverACurveGoes) {
  if (FreeRubberListEntryCount() < 100) CreateRLPool();
  const int64_t curveBytes = MemTypeBytes(kMemRubberCurve);
  const int32_t freePoints = FreeRubberListEntryCount();
  {
    Track a, b;
    RubberCurve* source = GetTrackRubberCurve(a.s, 0, 1);
    RubberListEntry* p = CreateRubberListEntry(__FILE__, __LINE__);
    p->rle_Position = 5;
    p->rle_Value = 7;
    p->rle_Position2 = 2.5;
    ListAddTail(&source->rc_Points, &p->rle_Node, &source->rc_PointCount, 0);
    auto share = [&](RubberCurve* user) {
      user->rc_Flags |= kCurveSharedPoints;
      user->rc_SharedSource = source;
      ++source->rc_Users;
    };
    // A copy of a sharing curve owns equal points, second positions too.
    RubberCurve* user = GetTrackRubberCurve(b.s, 0, 1);
    share(user);
    RubberCurve* copy = DuplicateRubberCurve(&b.s->si_Curves, &b.s->si_CurveCount, user);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->rc_Flags & kCurveSharedPoints, 0u);
    EXPECT_EQ(copy->rc_Users, 1);
    EXPECT_EQ(RubberCurvesDiffer(copy, user), 0);
    EXPECT_EQ(pointsOf(copy), (std::vector<std::pair<int64_t, float>>{{5, 7.0f}}));
    EXPECT_EQ(reinterpret_cast<RubberListEntry*>(ListFirst(&copy->rc_Points))->rle_Position2, 2.5);
    // Reset through CreateRubberCurve, the user gives the source up.
    EXPECT_EQ(CreateRubberCurve(&b.s->si_Curves, &b.s->si_CurveCount, 0, 0), user);
    EXPECT_EQ(user->rc_SharedSource, nullptr);
    EXPECT_EQ(source->rc_Users, 1);
    // The source's track goes first; the points stay for their last user.
    share(GetTrackRubberCurve(b.s, 3, 1));
    FreeTrackCurves(a.s);
    EXPECT_EQ(source->rc_Users, 1);
    EXPECT_EQ(GetCurveValueAt(RubberCurvePointOwner(GetTrackRubberCurve(b.s, 3, 0)), 5), 7.0f);
  }
  EXPECT_EQ(MemTypeBytes(kMemRubberCurve), curveBytes);
  EXPECT_EQ(FreeRubberListEntryCount(), freePoints);
}
