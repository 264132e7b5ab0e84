// The punch decision buffer by buffer, without a device: the unit's record
// position and target total advance as the data path advances them when a
// buffer is written.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "core/ProjectLifecycle.h"
#include "core/Settings.h"
#include "core/StartupDefaults.h"
#include "core/SystemBase.h"
#include "core/UndoCopies.h"
#include "core/UndoServices.h"
#include "arranger/model/TrackObjectCopy.h"
#include "record/PunchMarkers.h"
#include "record/PunchRecording.h"
#include "record/RecordStart.h"
#include "record/RecordState.h"
#include "record/RecordUnit.h"
#include "record/TakeNames.h"

namespace {

constexpr int kRate = 44100;
constexpr int64_t kFrames = 1000;

class PunchRecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    NewProjektParams r;
    r.np_Kind = kProjektKindVip;
    r.np_Tracks = 1;
    r.np_Name = "Punch.VIP";
    vip = GlobalNewProjekt(&r);
    ASSERT_NE(vip, nullptr);
    vip->pi_SampleRate = kRate;
    vip->pi_Length = 20000;
    GetVipTrack(vip, 0)->si_TrackFlags |= kTrackRecordArmed;
    flags = MainSettings.Flags;
    MainSettings.Flags |= 0x4;
    unit = GetRecordUnit(7);
    unit->project = vip;
    unit->ru_TargetTrack[0] = 0;
    ResetPunchState(unit);
  }
  void TearDown() override {
    MainSettings.Flags = flags;
    RecordPunchIn = 0;
    RecordPunchOut = -1;
    ResetPunchState(unit);
    unit->project = nullptr;
    unit->ru_TargetTrack[0] = -1;
    unit->recordPosition = 0;
    unit->ru_Total[0] = 0;
    DeleteProjekt(vip);
    FreeSystemBase();
  }
  // Buffers from `start` until `until`; the frames written.
  int64_t run(int64_t start, int64_t until) {
    unit->recordPosition = start;
    unit->ru_Total[0] = 0;
    while (unit->recordPosition < until) {
      const bool skip = UpdatePunchState(unit, kFrames, 0, 1, 1) != 0;
      unit->recordPosition += kFrames;
      if (!skip) unit->ru_Total[0] += kFrames;
    }
    return unit->ru_Total[0];
  }
  ProjektInfo* vip = nullptr;
  InputDeviceEntry* unit = nullptr;
  int32_t flags = 0;
};

TEST_F(PunchRecordingTest, TheTakeRunsFromThePunchInFrameToThePunchOutFrame) {
  const struct {
    int64_t in, out;
    int64_t written, takeFrom, takeLength;
    int state;
  } rows[] = {
      {3250, 6700, 4000, 250, 3450, kPunchTakeFinished},  // both inside buffers
      {3000, 6000, 4000, 0, 3000, kPunchTakeFinished},    // on buffer starts
      // No punch-out: the take ends at the range end, one second past the
      // end of the arrangement (20000 + 44100).
      {3250, -1, 64000 - 3000 + kFrames, 250, 64100 - 3250, kPunchTakeFinished},
  };
  for (const auto& row : rows) {
    ResetPunchState(unit);
    RecordPunchIn = row.in;
    RecordPunchOut = row.out;
    EXPECT_EQ(run(0, 70000), row.written) << row.in << ".." << row.out;
    EXPECT_EQ(unit->ru_RangeRight, 20000 + kRate);
    EXPECT_EQ(unit->ru_Punch[0].state, row.state) << row.in << ".." << row.out;
    EXPECT_EQ(unit->ru_TakeFrom[0], row.takeFrom) << row.in << ".." << row.out;
    EXPECT_EQ(unit->ru_TakeTo[0] - unit->ru_TakeFrom[0], row.takeLength)
        << row.in << ".." << row.out;
    EXPECT_EQ(unit->ru_Punch[0].takeStart, row.in);
  }
}

TEST_F(PunchRecordingTest, OutsideTheVipRecordModeOrDisarmedNothingPunches) {
  RecordPunchIn = 3250;
  RecordPunchOut = 6700;
  MainSettings.Flags &= ~0x4;
  EXPECT_EQ(run(0, 10000), 10000) << "the whole recording is one take";
  EXPECT_EQ(unit->ru_Punch[0].state, kPunchIdle);
  MainSettings.Flags |= 0x4;
  GetVipTrack(vip, 0)->si_TrackFlags &= ~kTrackRecordArmed;
  ResetPunchState(unit);
  run(0, 10000);
  EXPECT_EQ(unit->ru_Punch[0].state, kPunchIdle) << "a disarmed track does not punch in";
  EXPECT_EQ(unit->ru_PunchInCount, 0);
}

TEST_F(PunchRecordingTest, AForcedPunchInStartsWithTheBuffer) {
  RecordPunchIn = 50000;  // far ahead
  RecordPunchOut = 60000;
  unit->ru_Punch[0].flags |= kPunchForceIn;
  unit->recordPosition = 2000;
  unit->ru_Total[0] = 0;
  EXPECT_EQ(UpdatePunchState(unit, kFrames, 0, 1, 1), 0);
  EXPECT_EQ(unit->ru_Punch[0].state, kPunchTakeRunning);
  EXPECT_EQ(unit->ru_Punch[0].takeStart, 2000);
  EXPECT_EQ(unit->ru_TakeFrom[0], 0);
  EXPECT_EQ(unit->ru_Punch[0].flags & kPunchForceIn, 0u) << "the force is used up";
}

// Two units that punch out in the same buffer make one undo step, when the
// second of them punches out.
TEST_F(PunchRecordingTest, TwoUnitsPunchingOutInOneBufferMakeOneUndoStep) {
  InstallArrangerModelServices();
  const auto undoFlags = MainSettings.UndoFlags;
  MainSettings.UndoFlags |= 1;
  InputDeviceEntry* second = GetRecordUnit(8);
  second->project = vip;
  second->ru_TargetTrack[0] = 0;
  ResetPunchState(second);
  unit->ru_TargetOn[0] = second->ru_TargetOn[0] = 1;
  RecordPunchIn = 3250;
  RecordPunchOut = 6700;
  // The punch-in's own step is made once per recording: here it counts as
  // made, so only the punch-outs' steps are counted.
  const uint32_t format = RecordSampleFormat;
  RecordSampleFormat |= kRecordUndoMarked;
  int steps[2] = {};
  const int before = vip->pi_UndoCount;
  for (InputDeviceEntry* u : {unit, second}) u->recordPosition = u->ru_Total[0] = 0;
  while (unit->recordPosition < 10000) {
    for (int i = 0; i < 2; ++i) {
      InputDeviceEntry* u = i == 0 ? unit : second;
      const int undoBefore = vip->pi_UndoCount;
      const bool skip = UpdatePunchState(u, kFrames, 0, 1, 1) != 0;
      steps[i] += vip->pi_UndoCount - undoBefore;
      u->recordPosition += kFrames;
      if (!skip) u->ru_Total[0] += kFrames;
    }
  }
  EXPECT_EQ(unit->ru_Punch[0].state, kPunchTakeFinished);
  EXPECT_EQ(second->ru_Punch[0].state, kPunchTakeFinished);
  EXPECT_EQ(vip->pi_UndoCount - before, 1);
  EXPECT_EQ(steps[0], 0) << "the first punch-out waits for the second";
  EXPECT_EQ(steps[1], 1);
  // Alone, a unit's punch-out is the step.
  second->ru_TargetOn[0] = 0;
  ResetPunchState(unit);
  const int alone = vip->pi_UndoCount;
  run(0, 10000);
  EXPECT_EQ(vip->pi_UndoCount - alone, 1);
  ResetPunchState(second);
  second->project = nullptr;
  second->ru_TargetTrack[0] = -1;
  second->recordPosition = second->ru_Total[0] = 0;
  unit->ru_TargetOn[0] = 0;
  RecordSampleFormat = format;
  MainSettings.UndoFlags = undoFlags;
  undoServices() = UndoServices{};
}

// The first punch-in of a recording makes an undo step and marks it; later
// punch-ins make none. Dropping the steps after the mark leaves the marked
// one as the current step, unmarked.
TEST_F(PunchRecordingTest, TheFirstPunchInMarksAnUndoStepThatADiscardReturnsTo) {
  InstallArrangerModelServices();
  const auto undoFlags = MainSettings.UndoFlags;
  MainSettings.UndoFlags |= 1;
  const uint32_t format = RecordSampleFormat;
  RecordSampleFormat &= ~kRecordUndoMarked;
  ASSERT_NE(CreateUndoProjekt(vip, 0, 0, 0, nullptr), nullptr);  // an edit before
  const int before = vip->pi_UndoCount;
  auto marked = [&] {
    std::vector<int> at;
    int i = 0;
    for (ListNode* n = ListFirst(&vip->pi_UndoList); n; n = ListNext(n), ++i)
      if (reinterpret_cast<ProjektInfo*>(n)->pi_Flags2 & kUndoCopyMarked) at.push_back(i);
    return at;
  };
  RecordPunchIn = 3250;
  RecordPunchOut = 6700;
  run(0, 10000);
  EXPECT_EQ(vip->pi_UndoCount - before, 2) << "the punch-in's step and the punch-out's";
  EXPECT_EQ(marked(), std::vector<int>{1}) << "the punch-in's step, behind the punch-out's";
  EXPECT_NE(RecordSampleFormat & kRecordUndoMarked, 0u);
  // A second pass of the same recording: only its punch-out's step.
  ResetPunchState(unit);
  run(0, 10000);
  EXPECT_EQ(vip->pi_UndoCount - before, 3);
  EXPECT_EQ(marked(), std::vector<int>{2});
  EXPECT_EQ(DiscardUndoAfterMark(vip), 1);
  EXPECT_EQ(vip->pi_UndoCount - before, 1) << "the punch-outs' steps went";
  EXPECT_TRUE(marked().empty());
  EXPECT_EQ(vip->pi_RedoCount, 0);
  EXPECT_EQ(DiscardUndoAfterMark(vip), 0) << "no mark, nothing goes";
  EXPECT_EQ(vip->pi_UndoCount - before, 1);
  // Marking at an undo position behind the newest step.
  ASSERT_NE(CreateUndoProjekt(vip, 0, 0, 0, nullptr), nullptr);
  vip->pi_RedoCount = 1;
  MarkUndoPosition(vip);
  EXPECT_EQ(marked(), std::vector<int>{1});
  ClearUndoMarks(vip);
  EXPECT_TRUE(marked().empty());
  RecordSampleFormat = format;
  MainSettings.UndoFlags = undoFlags;
  undoServices() = UndoServices{};
}

// In punch marker mode the markers "PI" and "PO" are the window, whatever
// the global punch range says; without a "PI" nothing is written.
TEST_F(PunchRecordingTest, InPunchMarkerModeTheMarkersAreTheWindow) {
  const int32_t flags8 = MainSettings.Flags8;
  MainSettings.Flags8 |= static_cast<int32_t>(kFlags8PunchMode);
  RecordPunchIn = 0;  // not used in marker mode
  RecordPunchOut = 15000;
  ASSERT_NE(SetPunchMarker(vip, kPunchIn, 3250), nullptr);
  ASSERT_NE(SetPunchMarker(vip, kPunchOut, 6700), nullptr);
  EXPECT_EQ(run(0, 10000), 4000);
  EXPECT_EQ(unit->ru_Punch[0].state, kPunchTakeFinished);
  EXPECT_EQ(unit->ru_TakeFrom[0], 250);
  EXPECT_EQ(unit->ru_TakeTo[0] - unit->ru_TakeFrom[0], 3450);
  EXPECT_EQ(unit->ru_Punch[0].takeStart, 3250);
  EXPECT_EQ(unit->ru_RecStart, 3250) << "the record start follows the punch-in marker";
  DeletePunchMarkers(vip, kPunchIn | kPunchOut);
  ResetPunchState(unit);
  EXPECT_EQ(run(0, 10000), 0) << "no punch-in marker, nothing written";
  EXPECT_EQ(unit->ru_Punch[0].state, kPunchIdle);
  MainSettings.Flags8 = flags8;
}

// Live input mode: each buffer goes into the unit's copy ring, which wraps
// at the buffer count; the playback reads the copies in order. No take is
// written unless the record state is exactly 32.
TEST_F(PunchRecordingTest, LiveInputKeepsCopiesInARingAndWritesOnlyInRecordState32) {
  const int32_t bufferNumber = MainSettings.BufferNumber;
  MainSettings.Flags |= 0x8;
  MainSettings.BufferNumber = 3;
  std::vector<uint8_t> slots[10];
  unit->bufferCount = 4;  // one more than the ring uses
  unit->bufferBytes = 8;
  for (int i = 0; i < 4; ++i) {
    slots[i].assign(8, 0);
    unit->ru_Copy[i] = slots[i].data();
  }
  unit->ru_CopyPos = unit->ru_CopyReadPos = 0;
  const auto buffer = [](uint8_t v) { return std::vector<uint8_t>(8, v); };
  ASSERT_EQ(KeepLiveInputCopy(unit, buffer(1).data(), 8), 1);
  ASSERT_EQ(KeepLiveInputCopy(unit, buffer(2).data(), 8), 1);
  const uint8_t* first = NextLiveInputCopy(unit);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first[0], 1);
  EXPECT_EQ(unit->ru_LiveBuffer, first);
  EXPECT_EQ(NextLiveInputCopy(unit)[7], 2);
  EXPECT_EQ(NextLiveInputCopy(unit), nullptr) << "every copy was read";
  ASSERT_EQ(KeepLiveInputCopy(unit, buffer(3).data(), 8), 1);
  EXPECT_EQ(unit->ru_CopyPos, 0) << "the ring wraps at the buffer count 3";
  ASSERT_EQ(KeepLiveInputCopy(unit, buffer(4).data(), 8), 1);
  EXPECT_EQ(slots[0], buffer(4)) << "the fourth buffer overwrote the first slot";
  EXPECT_EQ(slots[3], buffer(0)) << "the slot beyond the ring is not used";
  EXPECT_EQ(NextLiveInputCopy(unit)[0], 3);
  EXPECT_EQ(NextLiveInputCopy(unit)[0], 4);
  // Writing: only in record state 32.
  const uint32_t state = sb_RecordState.load();
  RecordPunchIn = 0;
  RecordPunchOut = -1;
  MainSettings.Flags &= ~0x4;
  sb_RecordState.store(0);
  EXPECT_EQ(run(0, 5000), 0) << "passing through only";
  sb_RecordState.store(32);
  EXPECT_EQ(run(0, 5000), 5000);
  sb_RecordState.store(state);
  for (auto& c : unit->ru_Copy) c = nullptr;
  unit->ru_LiveBuffer = nullptr;
  unit->bufferCount = unit->bufferBytes = 0;
  MainSettings.BufferNumber = bufferNumber;
}

}  // namespace
