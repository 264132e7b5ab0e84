// The punch markers: one PI and one PO that move rather than multiply, the
// order kept between them, the "+" markers that accumulate and convert, and
// no undo step while recording.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arranger/model/MarkerEntries.h"
#include "arranger/model/ObjectSplit.h"
#include "arranger/model/TrackObjectCopy.h"
#include "core/ProjectLifecycle.h"
#include "core/Settings.h"
#include "core/StartupDefaults.h"
#include "core/SystemBase.h"
#include "core/UndoServices.h"
#include "core/WaveProjectServices.h"
#include "record/PunchMarkers.h"
#include "record/RecordStart.h"
#include "record/RecordState.h"
#include "record/TakeNames.h"

namespace {

class PunchMarkersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    InstallWaveProjectServices();
    InstallArrangerModelServices();
    undoFlags = MainSettings.UndoFlags;
    MainSettings.UndoFlags |= 1;
    NewProjektParams r;
    r.np_Kind = kProjektKindVip;
    r.np_Tracks = 1;
    r.np_Name = "Punch.VIP";
    vip = GlobalNewProjekt(&r);
    ASSERT_NE(vip, nullptr);
    flags8 = MainSettings.Flags8;
  }
  void TearDown() override {
    MainSettings.Flags8 = flags8;
    MainSettings.UndoFlags = undoFlags;
    RecordRunning.store(0);
    DeleteProjekt(vip);
    waveProjectServices() = WaveProjectServices{};
    undoServices() = UndoServices{};
    FreeSystemBase();
  }
  // "name@position" for every marker of list 0, in list order.
  std::vector<std::string> markers() {
    std::vector<std::string> out;
    for (ListNode* n = ListFirst(&vip->pi_Markers[0]); n; n = ListNext(n)) {
      const MarkerListEntry* m = MarkerFromNode(n);
      std::string kind = (m->mle_KindFlags & kMarkerPunchIn)    ? "[in]"
                         : (m->mle_KindFlags & kMarkerPunchOut) ? "[out]"
                                                                : "";
      out.push_back(std::string(m->mle_Name ? m->mle_Name : "") + kind + "@" +
                    std::to_string(m->mle_Start));
    }
    return out;
  }
  using Names = std::vector<std::string>;
  ProjektInfo* vip = nullptr;
  int32_t flags8 = 0;
  decltype(MainSettings.UndoFlags) undoFlags{};
};

TEST_F(PunchMarkersTest, PunchInAndOutMoveAndKeepTheirOrder) {
  ASSERT_NE(SetPunchMarker(vip, kPunchIn, 1000), nullptr);
  ASSERT_NE(SetPunchMarker(vip, kPunchOut, 5000), nullptr);
  EXPECT_EQ(markers(), (Names{"PI[in]@1000", "PO[out]@5000"}));
  SetPunchMarker(vip, kPunchIn, 2000);
  EXPECT_EQ(markers(), (Names{"PI[in]@2000", "PO[out]@5000"})) << "a second punch-in moves PI";
  SetPunchMarker(vip, kPunchOut, 1500);
  EXPECT_EQ(markers(), (Names{"PO[out]@1500"})) << "a punch-out before the punch-in deletes it";
  SetPunchMarker(vip, kPunchIn, 1500);
  EXPECT_EQ(markers(), (Names{"PI[in]@1500"})) << "a punch-in at or behind the punch-out";
}

TEST_F(PunchMarkersTest, APunchInBehindThePunchOutSwapsNamesAndTypes) {
  // Markers placed by other code in the wrong order.
  CursorEntryRequest a{9000, "PI", 1};
  CursorEntryRequest b{3000, "PO", 1};
  NewCursorEntry(vip, a, 0)->mle_KindFlags |= kMarkerPunchIn;
  NewCursorEntry(vip, b, 0)->mle_KindFlags |= kMarkerPunchOut;
  OrderPunchMarkers(vip);
  EXPECT_EQ(markers(), (Names{"PI[in]@3000", "PO[out]@9000"}));
  EXPECT_EQ(FindMarkerOfType(vip, kMarkerPunchIn)->mle_Start, 3000);
  EXPECT_EQ(FindMarkerOfType(vip, kMarkerPunchOut)->mle_Start, 9000);
}

TEST_F(PunchMarkersTest, PlusMarkersAccumulateAndAreDeletedByKind) {
  SetPunchMarker(vip, kPunchIn, 100);
  SetPunchMarker(vip, kPunchOut, 200);
  for (int64_t p : {1000, 3000}) {
    SetPunchMarker(vip, kPunchInPlus, p);
    SetPunchMarker(vip, kPunchOutPlus, p + 500);
  }
  EXPECT_EQ(markers().size(), 6u);
  EXPECT_EQ(DeletePunchMarkers(vip, kPunchInPlus), 1);
  EXPECT_EQ(markers(), (Names{"PI[in]@100", "PO[out]@200", "Punch Out+@1500", "Punch Out+@3500"}));
  SetPunchMarker(vip, kPunchInPlus, 4000);
  EXPECT_EQ(DeletePunchMarkers(vip, kPunchInPlus | kPunchOutPlus), 1);
  EXPECT_EQ(markers(), (Names{"PI[in]@100", "PO[out]@200"}));
  EXPECT_EQ(DeletePunchMarkers(vip, kPunchInPlus | kPunchOutPlus), 0) << "nothing left to delete";
  EXPECT_EQ(DeletePunchMarkers(vip, kPunchIn | kPunchOut), 1);
  EXPECT_TRUE(markers().empty());
}

TEST_F(PunchMarkersTest, TheRangeGivesThePunchPointsAndPlusMarkersConvert) {
  // Punch mode off: the range becomes the global punch range, an empty one
  // changes nothing.
  MainSettings.Flags8 &= ~static_cast<int32_t>(kFlags8PunchMode);
  RecordPunchIn = 0;
  RecordPunchOut = -1;
  vip->pi_RangeInfo.ri_Left = vip->pi_RangeInfo.ri_Right = 700;
  SetPunchFromRange(vip, 0);
  EXPECT_EQ(RecordPunchOut.load(), -1);
  vip->pi_RangeInfo.ri_Right = 900;
  SetPunchFromRange(vip, 0);
  EXPECT_EQ(RecordPunchIn.load(), 700);
  EXPECT_EQ(RecordPunchOut.load(), 900);
  // The engine sees it for an armed track of the recording project only.
  SampleInfo* track = GetVipTrack(vip, 0);
  int64_t in = 0, out = 0;
  RecordingProject = vip;
  EXPECT_EQ(GetTrackPunchRange(vip, track, &in, &out), 0) << "not armed";
  track->si_TrackFlags |= kTrackRecordArmed;
  EXPECT_EQ(GetTrackPunchRange(vip, track, &in, &out), 1);
  EXPECT_EQ(in, 700);
  EXPECT_EQ(out, 900);
  RecordingProject = nullptr;
  EXPECT_EQ(GetTrackPunchRange(vip, track, &in, &out), 0) << "not the recording project";
  EXPECT_TRUE(markers().empty());
  // Punch mode on: the first "+" pair at or after the position converts.
  MainSettings.Flags8 |= static_cast<int32_t>(kFlags8PunchMode);
  vip->pi_RangeInfo.ri_Left = vip->pi_RangeInfo.ri_Right = 0;
  SetPunchMarker(vip, kPunchInPlus, 1000);
  SetPunchMarker(vip, kPunchOutPlus, 2000);
  SetPunchMarker(vip, kPunchInPlus, 5000);
  SetPunchMarker(vip, kPunchOutPlus, 6000);
  SetPunchFromRange(vip, 3000);
  EXPECT_EQ(FindMarkerOfType(vip, kMarkerPunchIn)->mle_Start, 5000);
  EXPECT_EQ(FindMarkerOfType(vip, kMarkerPunchOut)->mle_Start, 6000);
  // A range the markers do not meet becomes the pair.
  vip->pi_RangeInfo.ri_Left = 8000;
  vip->pi_RangeInfo.ri_Right = 9000;
  SetPunchFromRange(vip, 7000);
  EXPECT_EQ(FindMarkerOfType(vip, kMarkerPunchIn)->mle_Start, 8000);
  EXPECT_EQ(FindMarkerOfType(vip, kMarkerPunchOut)->mle_Start, 9000);
}

TEST_F(PunchMarkersTest, NoUndoStepWhileRecording) {
  const int before = vip->pi_UndoCount;
  SetPunchMarker(vip, kPunchIn, 1000);
  const int outside = vip->pi_UndoCount;
  EXPECT_GT(outside, before) << "an edit outside a recording is an undo step";
  RecordRunning.store(1);
  SetPunchMarker(vip, kPunchIn, 2000);
  SetPunchMarker(vip, kPunchOutPlus, 3000);
  DeletePunchMarkers(vip, 12);
  RecordRunning.store(0);
  EXPECT_EQ(vip->pi_UndoCount, outside);
}

}  // namespace
