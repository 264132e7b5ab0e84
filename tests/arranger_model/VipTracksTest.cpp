// Inserting tracks into a virtual project and the end of its content.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arranger/model/VipTracks.h"
#include "core/ProjectLifecycle.h"
#include "core/SystemBase.h"

namespace {

class VipTracksTest : public ::testing::Test {
 protected:
  ProjektInfo* vip = nullptr;
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    NewProjektParams r;
    r.np_Kind = kProjektKindVip;
    r.np_Tracks = 2;
    r.np_Name = "Tracks.VIP";
    vip = GlobalNewProjekt(&r);
    ASSERT_NE(vip, nullptr);
  }
  void TearDown() override {
    DeleteProjekt(vip);
    FreeSystemBase();
  }
  std::vector<int32_t> ids() {
    std::vector<int32_t> out;
    for (ListNode* n = ListFirst(&vip->pi_Samples); n; n = ListNext(n))
      out.push_back(reinterpret_cast<SampleInfo*>(n)->si_TrackId);
    return out;
  }
  void place(int track, int64_t start, int64_t end) {
    auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
    e->ple_StartZeit = start;
    e->ple_EndZeit = end;
    SampleInfo* t = GetVipTrack(vip, track);
    ListAddTail(&t->si_Objects, &e->ple_Node, &t->si_ObjectCount, -2);
  }
};

TEST_F(VipTracksTest, TracksGoInAtTheIndexAndNeverBehindTheMaster) {
  const std::vector<int32_t> before = ids();  // two tracks and the master
  ASSERT_EQ(before.size(), 3u);
  ASSERT_EQ(InsertVipTracksAt(vip, 1, 2), 1);
  std::vector<int32_t> now = ids();
  ASSERT_EQ(now.size(), 5u);
  EXPECT_EQ(now[0], before[0]);
  EXPECT_EQ(now[3], before[1]);
  EXPECT_EQ(now[4], before[2]);
  EXPECT_GT(now[1], 3);
  EXPECT_EQ(now[2], now[1] + 1);
  EXPECT_EQ(vip->pi_Mode, 5);
  EXPECT_EQ(GetVipTrack(vip, 0x20000), GetVipTrack(vip, 4));  // the master stays last
  ASSERT_EQ(InsertVipTracksAt(vip, 99, 1), 1);
  EXPECT_EQ(GetVipTrack(vip, 0x20000), GetVipTrack(vip, 5));
  ASSERT_EQ(InsertVipTracksAt(vip, 0, 1), 1);
  EXPECT_NE(ids()[0], before[0]);
  EXPECT_EQ(InsertVipTracksAt(vip, 0, 0), 0);
  EXPECT_EQ(InsertVipTracksAt(nullptr, 0, 1), 0);
}

TEST_F(VipTracksTest, ContentEndIsTheEndOfTheLatestObject) {
  EXPECT_EQ(GetVipContentEnd(vip, 0x20), 0);
  place(0, 100, 500);
  place(1, 200, 900);
  place(1, 950, 960);
  EXPECT_EQ(GetVipContentEnd(vip, 0x20), 960);
  place(2, 0, 5000);  // on the master track
  EXPECT_EQ(GetVipContentEnd(vip, 0x20), 960);
  EXPECT_EQ(GetVipContentEnd(vip, 0), 5000);
}

}  // namespace
