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
#include "core/ProjectNotifications.h"
#include "core/Settings.h"
#include "core/SettingsIni.h"
#include "core/StartupDefaults.h"
#include "core/SystemBase.h"
#include "core/UndoServices.h"
#include "core/WaveProjectServices.h"
#include "engine/EngineServices.h"
#include "record/PunchMarkers.h"
#include "record/RecordStart.h"
#include "record/RecordState.h"
#include "record/TakeNames.h"
#include "tests/kit/TestKit.h"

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

// The play position the record start's hooks report while the project
// plays, and whether it plays.
struct Playing {
  static inline int running = 0;
  static inline int64_t position = 0;
  static inline ProjektInfo* played = nullptr;
  static inline std::vector<int> hints;
};

TEST_F(PunchMarkersTest, WhileThePlaybackRunsPunchPointsTakeThePlayPosition) {
  recordStartHooks().playbackRunning = [] { return Playing::running; };
  recordStartHooks().playPosition = [](ProjektInfo*) { return Playing::position; };
  engineServices().getPlayOrActiveProject = [] { return Playing::played; };
  vip->pi_SampleRate = 44100;
  MainSettings.CrossFade[0].CrossFadeTime = 40;  // 1764 frames, half 882
  const struct {
    int running;
    bool played;
    int autoFade;
    int which;
    int64_t at;
  } rows[] = {
      {1, true, 1, kPunchIn, 44100 + 882},   // later by half the crossfade
      {1, true, 1, kPunchOut, 44100 - 882},  // earlier
      {1, true, 0, kPunchIn, 44100},         // no automatic crossfade
      {1, true, 1, kPunchInPlus, 44100},     // "+" markers unshifted
      {1, false, 1, kPunchIn, 1000},         // another project plays: the range
      {0, true, 1, kPunchOut, 3000},         // nothing plays: the range
      {0, true, 1, kPunchOutPlus, 1000},     // the range start
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(&row - rows);
    DeletePunchMarkers(vip, 15);
    Playing::running = row.running;
    Playing::position = 44100;
    Playing::played = row.played ? vip : nullptr;
    vip->pi_AutoFade = row.autoFade;
    vip->pi_RangeInfo.ri_Left = 1000;
    vip->pi_RangeInfo.ri_Right = 3000;
    MarkerListEntry* m = SetPunchMarker(vip, row.which, -1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->mle_Start, row.at);
  }
  recordStartHooks() = RecordStartHooks{};
  engineServices() = EngineServices{};
}

// A punch point set while the VIP plays in the VIP record mode, outside an
// armed recording: a punch-in marks the record state as punched at the
// play position, a punch-out clears that and the prepared punch range.
TEST_F(PunchMarkersTest, PunchPointsDuringPlaybackSetTheRecordState) {
  recordStartHooks().playbackRunning = [] { return 1; };
  recordStartHooks().playPosition = [](ProjektInfo*) { return int64_t{20000}; };
  engineServices().getPlayOrActiveProject = [] { return Playing::played; };
  Playing::played = vip;
  const int32_t flags = MainSettings.Flags;
  const struct {
    bool recordMode;
    uint32_t state;
    int which;
    uint32_t after;
  } rows[] = {
      {true, 0x800, kPunchIn, 0x840},     {true, 0x840, kPunchOut, 0x0},
      {true, 0x801, kPunchIn, 0x801},   // armed: unchanged
      {false, 0x800, kPunchIn, 0x800},  // outside the VIP record mode
      {true, 0x840, kPunchInPlus, 0x840},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(&row - rows);
    MainSettings.Flags = row.recordMode ? (flags | 0x4) : (flags & ~0x4);
    sb_RecordState.store(row.state);
    ASSERT_NE(SetPunchMarker(vip, row.which, -1), nullptr);
    EXPECT_EQ(sb_RecordState.load(), row.after);
  }
  // Not the played project: nothing changes.
  Playing::played = nullptr;
  MainSettings.Flags = flags | 0x4;
  sb_RecordState.store(0x800);
  SetPunchMarker(vip, kPunchIn, -1);
  EXPECT_EQ(sb_RecordState.load(), 0x800u);
  sb_RecordState.store(0);
  MainSettings.Flags = flags;
  recordStartHooks() = RecordStartHooks{};
  engineServices() = EngineServices{};
}

TEST_F(PunchMarkersTest, TheMarkerViewsAreToldWhatChanged) {
  Playing::hints.clear();
  projectNotificationHooks().managerWindows = [](ProjektInfo*, int hint) {
    Playing::hints.push_back(hint);
  };
  SetPunchMarker(vip, kPunchIn, 1000);
  EXPECT_EQ(Playing::hints, (std::vector<int>{1, 4})) << "made, then set";
  Playing::hints.clear();
  SetPunchMarker(vip, kPunchIn, 1200);
  EXPECT_EQ(Playing::hints, (std::vector<int>{4})) << "moved";
  Playing::hints.clear();
  SetPunchMarker(vip, kPunchOutPlus, 1500);
  EXPECT_EQ(Playing::hints, (std::vector<int>{1}));
  Playing::hints.clear();
  EXPECT_EQ(DeletePunchMarkers(vip, 8), 1);
  EXPECT_EQ(DeletePunchMarkers(vip, 8), 0);
  EXPECT_EQ(Playing::hints, (std::vector<int>{2})) << "only a deletion tells";
  projectNotificationHooks() = ProjectNotificationHooks{};
}

// With "NoPunchMarkerOnRange" = 1 the range never becomes the punch range
// or the punch markers; "+" markers still convert.
TEST_F(PunchMarkersTest, NoPunchMarkerOnRangeKeepsTheRangeOutOfThePunch) {
  testkit::TempDir settings;
  SetMainSettingsFilePath(settings.path() / "corvadyne.ini");
  ASSERT_TRUE(WriteIniInt("Setup", "NoPunchMarkerOnRange", 1));
  MainSettings.Flags8 &= ~static_cast<int32_t>(kFlags8PunchMode);
  RecordPunchIn = 0;
  RecordPunchOut = -1;
  vip->pi_RangeInfo.ri_Left = 700;
  vip->pi_RangeInfo.ri_Right = 900;
  SetPunchFromRange(vip, 0);
  EXPECT_EQ(RecordPunchOut.load(), -1) << "no punch range from the range";
  MainSettings.Flags8 |= static_cast<int32_t>(kFlags8PunchMode);
  SetPunchFromRange(vip, 0);
  EXPECT_TRUE(markers().empty()) << "no punch markers from the range";
  SetPunchMarker(vip, kPunchInPlus, 800);
  SetPunchFromRange(vip, 0);
  EXPECT_EQ(markers(), (Names{"Punch In+@800", "PI[in]@800"}));
  // Set back to 0, the range is the pair again.
  ASSERT_TRUE(WriteIniInt("Setup", "NoPunchMarkerOnRange", 0));
  DeletePunchMarkers(vip, 15);
  SetPunchFromRange(vip, 0);
  EXPECT_EQ(markers(), (Names{"PI[in]@700", "PO[out]@900"}));
  SetMainSettingsFilePath({});
}

}  // namespace
