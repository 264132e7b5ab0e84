// Cutting the objects of tracks out of the span a new take occupies.
#include <gtest/gtest.h>

#include <vector>

#include "arranger/model/ObjectSplit.h"
#include "core/ProjectLifecycle.h"
#include "core/SystemBase.h"
#include "core/WaveProjectServices.h"
#include "record/RecordRangeClear.h"

namespace {

class RecordRangeClearTest : public ::testing::Test {
 protected:
  ProjektInfo* vip = nullptr;
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    InstallWaveProjectServices();
    NewProjektParams r;
    r.np_Kind = kProjektKindVip;
    r.np_Tracks = 2;
    r.np_Name = "Take.VIP";
    vip = GlobalNewProjekt(&r);
    ASSERT_NE(vip, nullptr);
  }
  void TearDown() override {
    DeleteProjekt(vip);
    waveProjectServices() = WaveProjectServices{};
    FreeSystemBase();
  }
  void place(int track, int64_t start, int64_t end) {
    auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
    e->ple_StartZeit = start;
    e->ple_EndZeit = end;
    e->ple_SourceStart = 1000;
    e->ple_SourceEnd = 1000 + (end - start);
    e->ple_RefCount = 1;
    SampleInfo* t = GetVipTrack(vip, track);
    ListAddTail(&t->si_Objects, &e->ple_Node, &t->si_ObjectCount, -2);
  }
  std::vector<std::pair<int64_t, int64_t>> spans(int track) {
    std::vector<std::pair<int64_t, int64_t>> out;
    for (ListNode* n = ListFirst(&GetVipTrack(vip, track)->si_Objects); n; n = ListNext(n)) {
      auto* o = reinterpret_cast<PlayListEntry*>(n);
      out.emplace_back(o->ple_StartZeit, o->ple_EndZeit);
    }
    return out;
  }
};

using Spans = std::vector<std::pair<int64_t, int64_t>>;

TEST_F(RecordRangeClearTest, ObjectsAreCutOutOfTheSpanOnTheTracksGiven) {
  place(0, 0, 150);     // reaches into the span: keeps 0..100
  place(0, 120, 180);   // inside: goes
  place(0, 190, 400);   // reaches out of it: keeps 300..400
  place(0, 500, 600);   // after it: stays
  place(1, 50, 350);    // spans it: keeps both ends
  ClearRecordRangeOnTracks(vip, 0, 1, 100, 5000, 5200, 0);
  EXPECT_EQ(spans(0), (Spans{{0, 100}, {300, 400}, {500, 600}}));
  EXPECT_EQ(spans(1), (Spans{{50, 350}}));  // not among the tracks
  ClearRecordRangeOnTracks(vip, 0, 2, 100, 5000, 5200, 0);
  EXPECT_EQ(spans(1), (Spans{{50, 100}, {300, 350}}));
  // An empty span or no services: nothing changes.
  ClearRecordRangeOnTracks(vip, 0, 2, 0, 10, 10, 0);
  waveProjectServices() = WaveProjectServices{};
  ClearRecordRangeOnTracks(vip, 0, 2, 0, 0, 1000, 0);
  EXPECT_EQ(spans(0).size(), 3u);
}

}  // namespace
