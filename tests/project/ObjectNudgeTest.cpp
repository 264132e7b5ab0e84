// Nudging objects: limits, lock options, edit modes, volume, crossfades,
// the undo merge of repeated presses, the lock conflict question and the
// shift of later objects.
#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

#include "ObjectTestVip.h"
#include "core/ProjectLifecycle.h"
#include "core/Texts.h"
#include "tests/kit/ScriptedUiHook.h"

namespace {

struct Obj {
  int track;
  int64_t start, end;
  uint32_t flags = kPleSelected;
  int64_t sourceStart = 0;
};

struct NudgeCase {
  const char* name;
  std::vector<Obj> objects;
  int command;
  int64_t delta;  // as the command is given it
  int64_t applied;
  std::vector<int64_t> startsAfter;  // of track 0, in list order
  uint32_t flagsSet = 0, flagsClear = 0;
  int objectMode = 1;
  bool lockedTrack = false;
};

constexpr uint32_t kSelLocked = kPleSelected | kPleLocked;

TEST(ObjectNudge, MovesAndEdgesRespectLimitsLocksAndModes) {
  const std::vector<NudgeCase> cases = {
      {"left by 500 from 100 stops at 0", {{0, 100, 1100}}, 33912, 500, -100, {0}},
      {"right by step 1", {{0, 100, 1100}}, 33913, 0, 4410, {4510}},
      {"right by step 2", {{0, 100, 1100}}, 33913, 1, 8820, {8920}},
      {"group keeps its shape at 0",
       {{0, 300, 400}, {0, 5000, 6000}},
       33390,
       1000,
       -300,
       {0, 4700}},
      {"locked object refuses a move", {{0, 1000, 2000, kSelLocked}}, 33913, 0, 0, {1000}},
      {"one locked object holds the whole selection",
       {{0, 1000, 2000}, {0, 3000, 4000, kSelLocked}},
       33912,
       500,
       0,
       {1000, 3000}},
      {"lock option off lets it move",
       {{0, 1000, 2000, kSelLocked}},
       33913,
       700,
       700,
       {1700},
       0,
       kLockNoMove},
      {"a locked track refuses a move", {{0, 1000, 2000}}, 33913, 700, 0, {1000}, 0, 0, 1, true},
      {"edit mode 16 refuses moves", {{0, 1000, 2000}}, 33913, 700, 0, {1000}, 0, 0, 16},
      {"edit mode 16 allows edges", {{0, 1000, 2000}}, 33393, 300, 300, {1300}, 0, 0, 16},
      {"start edge stops at the source start",
       {{0, 1000, 2000, kPleSelected, 200}},
       33392,
       500,
       -200,
       {800}},
      {"start edge keeps one sample", {{0, 1000, 2000}}, 33393, 5000, 999, {1999}},
      {"length lock keeps a locked object's edges",
       {{0, 1000, 2000, kSelLocked, 500}},
       33392,
       100,
       0,
       {1000},
       kLockNoLength},
      {"unselected objects stay and the order is kept",
       {{0, 1000, 2000}, {0, 3000, 4000, 0}},
       33913,
       2500,
       2500,
       {3000, 3500}},
      {"content stops at the source start",
       {{0, 1000, 2000, kPleSelected, 300}},
       33915,
       500,
       -300,
       {1000}},
      {"not a nudge command", {{0, 1000, 2000}}, 12345, 100, 0, {1000}},
  };
  for (const NudgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestVip v(2);
    for (const Obj& o : c.objects) v.add(o.track, o.start, o.end, o.flags, o.sourceStart);
    MainSettings.Flags = static_cast<int32_t>(
        (static_cast<uint32_t>(MainSettings.Flags) | c.flagsSet) & ~c.flagsClear);
    MainSettings.ObjectMode = c.objectMode;
    if (c.lockedTrack) v.tracks[0]->si_Flags2 |= kSiTrackLocked;
    EXPECT_EQ(NudgeObjects(v.vip, c.command, c.delta, nullptr), c.applied);
    EXPECT_EQ(v.starts(0), c.startsAfter);
    if (c.lockedTrack) {
      EXPECT_EQ(NudgeRefusedMoves(), 1);
    }
  }
}

TEST(ObjectNudge, AppliedNudgeCountsAChangeAndNotifiesOnce) {
  TestVip v(1);
  v.add(0, 1000, 2000);
  static int redraws;
  redraws = 0;
  objectEditHooks().redrawTracks = [](ProjektInfo*) { ++redraws; };
  EXPECT_EQ(NudgeObjects(v.vip, 33912, 5000, nullptr), -1000);
  EXPECT_GT(v.vip->pi_Changes, 0);
  EXPECT_EQ(redraws, 1);
  const int changes = v.vip->pi_Changes;
  EXPECT_EQ(NudgeObjects(v.vip, 33912, 5000, nullptr), 0);  // already at 0
  EXPECT_EQ(v.vip->pi_Changes, changes);
  EXPECT_EQ(redraws, 1);
}

TEST(ObjectNudge, VolumeStepsRespectTheVolumeLockAndThePairSide) {
  TestVip v(1);
  PlayListEntry* a = v.add(0, 0, 10000);
  PlayListEntry* b = v.add(0, 9000, 20000);
  PlayListEntry* locked = v.add(0, 30000, 40000, kSelLocked);
  MainSettings.Flags |= kLockNoVolume;
  NudgeObjects(v.vip, 33920, 1, nullptr);  // step 2: +1 dB
  const int32_t raised = static_cast<int32_t>(std::nearbyint(65535 * 1.1220));
  EXPECT_EQ(a->ple_Volume, raised);
  EXPECT_EQ(b->ple_Volume, raised);
  EXPECT_EQ(locked->ple_Volume, 65535);
  NudgeObjects(v.vip, 33422, 0, nullptr);  // right side, step 1: -0.1 dB
  EXPECT_EQ(a->ple_Volume, raised);
  EXPECT_EQ(b->ple_Volume, static_cast<int32_t>(std::nearbyint(raised * 0.98853)));
}

TEST(ObjectNudge, FadesChangeWithinTheirObjectAndRespectTheFadeLock) {
  TestVip v(1);
  PlayListEntry* a = v.add(0, 0, 1000);
  a->ple_FadeOut = 300;
  EXPECT_EQ(NudgeObjects(v.vip, 33386, 5000, nullptr), 700);  // fade-in up to the fade-out
  EXPECT_EQ(a->ple_FadeIn, 700);
  EXPECT_EQ(NudgeObjects(v.vip, 33388, 5000, nullptr), -300);
  EXPECT_EQ(a->ple_FadeOut, 0);
  a->ple_Flags |= kPleLocked;
  MainSettings.Flags |= kLockNoFades;
  EXPECT_EQ(NudgeObjects(v.vip, 33387, 100, nullptr), 0);  // no object takes part
  EXPECT_EQ(a->ple_FadeIn, 700);
}

TEST(ObjectNudge, CrossfadeShiftMovesBothFadesOfThePair) {
  TestVip v(1);
  PlayListEntry* left = v.add(0, 0, 10000);
  PlayListEntry* right = v.add(0, 9000, 20000);
  left->ple_FadeOut = 1000;
  right->ple_FadeIn = 1000;
  ASSERT_EQ(MarkNudgeOrder(v.vip), 2);
  EXPECT_EQ(left->ple_CrossfadeMark & 3, 1);
  EXPECT_EQ(right->ple_CrossfadeMark & 3, 2);
  EXPECT_EQ(NudgeCrossfade(v.vip, 500, true), 500);
  EXPECT_EQ(right->ple_FadeIn, 1500);
  EXPECT_EQ(left->ple_FadeOut, 500);
  EXPECT_TRUE(right->ple_Flags & kPleCrossfade);
  EXPECT_FALSE(left->ple_Flags & kPleCrossfade);
  // To the left the fade-in stops at 0, and the fade-out follows that much.
  EXPECT_EQ(NudgeCrossfade(v.vip, -4000, true), -1500);
  EXPECT_EQ(right->ple_FadeIn, 0);
  EXPECT_EQ(left->ple_FadeOut, 2000);
  // Nothing selected: nothing changes.
  left->ple_Flags = right->ple_Flags = 0;
  EXPECT_EQ(NudgeCrossfade(v.vip, 100, true), 0);
}

TEST(ObjectNudge, CrossfadeEdgesMoveTheLeftEndAndTheRightStart) {
  TestVip v(1);
  PlayListEntry* left = v.add(0, 0, 10000);
  PlayListEntry* right = v.add(0, 9000, 20000, kPleSelected, 5000);
  EXPECT_EQ(NudgeObjects(v.vip, 33416, 500, nullptr), 500);
  EXPECT_EQ(left->ple_StartZeit, 0);
  EXPECT_EQ(left->ple_EndZeit, 10500);
  EXPECT_EQ(right->ple_StartZeit, 9500);
  EXPECT_EQ(right->ple_EndZeit, 20000);
  EXPECT_EQ(right->ple_SourceStart, 5500);
  // The right object's source start limits a move to the left.
  EXPECT_EQ(NudgeObjects(v.vip, 33415, 9000, nullptr), -5500);
  EXPECT_EQ(right->ple_SourceStart, 0);
}

TEST(ObjectNudge, NeighbourEdgeMovesGoThroughTheLimits) {
  TestVip v(1);
  PlayListEntry* a = v.add(0, 1000, 2000);
  EXPECT_EQ(NudgeObjects(v.vip, 42616, 0, nullptr), 0);  // no edge finder
  objectEditHooks().findNeighbourEdgeDelta = [](ProjektInfo*, int direction) -> int64_t {
    return direction * 3000;
  };
  EXPECT_EQ(NudgeObjects(v.vip, 42616, 0, nullptr), 3000);
  EXPECT_EQ(a->ple_StartZeit, 4000);
  EXPECT_EQ(NudgeObjects(v.vip, 42615, 0, nullptr), -3000);
  EXPECT_EQ(NudgeObjects(v.vip, 42615, 0, nullptr), -1000);  // not before 0
  a->ple_Flags |= kPleLocked;
  EXPECT_EQ(NudgeObjects(v.vip, 42616, 0, nullptr), 0);
  EXPECT_EQ(a->ple_StartZeit, 0);
}

TEST(ObjectNudge, MarkNudgeOrderGivesTheOnlyOrEqualStartsBothBits) {
  TestVip v(2);
  PlayListEntry* a = v.add(0, 500, 900);
  PlayListEntry* b = v.add(1, 500, 700);
  PlayListEntry* other = v.add(1, 900, 1000, 0);
  other->ple_CrossfadeMark = 3;
  EXPECT_EQ(MarkNudgeOrder(v.vip), 2);
  EXPECT_EQ(a->ple_CrossfadeMark, 3);
  EXPECT_EQ(b->ple_CrossfadeMark, 3);
  EXPECT_EQ(other->ple_CrossfadeMark, 0);
}

uint32_t g_now = 0;

TEST(ObjectNudge, RepeatedPressesWithin20SecondsMergeIntoOneUndoStep) {
  TestVip v(1);
  PlayListEntry* a = v.add(0, 100000, 200000);
  PlayListEntry* b = v.add(0, 300000, 400000, 0);
  objectEditHooks().milliseconds = [] { return g_now; };
  g_now = 1000;
  EXPECT_EQ(RecordNudgeUndo(v.vip, 510, a, 33913), -5);
  g_now = 15000;
  EXPECT_EQ(RecordNudgeUndo(v.vip, 510, a, 33913), 5);
  g_now = 40000;  // 25 s later
  EXPECT_EQ(RecordNudgeUndo(v.vip, 510, a, 33913), -5);
  EXPECT_EQ(RecordNudgeUndo(v.vip, 510, a, 33912), -5);  // another command
  EXPECT_EQ(RecordNudgeUndo(v.vip, 510, b, 33912), -5);  // another object
  // A nudge remembers its press: the next one on the same object merges.
  ResetNudgeUndoMemory();
  NudgeObjects(v.vip, 33913, 0, nullptr);
  EXPECT_EQ(RecordNudgeUndo(v.vip, 510, a, 33913), 5);
}

TEST(ObjectNudge, SampleBitsAndWaveEditingFollowTheEditMode) {
  TestVip v(1);
  struct Row {
    int mode, flag, bits, wave;
  };
  for (const Row& r : {Row{1, 0, 16, 0}, Row{1, 1, 0, 0}, Row{2, 1, 16, 1}, Row{4, 1, 16, 0},
                       Row{32, 1, 16, 0}, Row{64, 1, 0, 0}}) {
    SCOPED_TRACE(r.mode);
    MainSettings.ObjectMode = r.mode;
    EXPECT_EQ(GetProjectSampleBits(v.vip, r.flag), r.bits);
    EXPECT_EQ(UsesWaveEditing(v.vip), r.wave);
  }
  MainSettings.ObjectMode = 1;
  v.vip->pi_State |= kPiStateWaveMode;
  EXPECT_EQ(UsesWaveEditing(v.vip), 1);
}

TEST(ObjectNudge, LockedObjectsAreFoundAtOrAfterTheStart) {
  TestVip v(1);
  v.add(0, 0, 1000, kPleLocked);
  v.add(0, 2000, 3000, 0);
  v.add(0, 5000, 6000, kPleLocked);
  int64_t position = -1;
  EXPECT_EQ(FindLockedObjectInRange(v.tracks[0], 500, 0, &position), 1);
  EXPECT_EQ(position, 5000);
  EXPECT_EQ(FindLockedObjectInRange(v.tracks[0], 500, kLockCheckStraddling, &position), 1);
  EXPECT_EQ(position, 1000);     // reaches over the start: its end
  MainSettings.ObjectMode = 32;  // the gap after 2000..3000 ends the search
  EXPECT_EQ(FindLockedObjectInRange(v.tracks[0], 1500, 0, &position), 0);
  MainSettings.ObjectMode = 1;
  MainSettings.Flags &= ~kLockNoMove;
  EXPECT_EQ(FindLockedObjectInRange(v.tracks[0], 0, 0, &position), 0);
}

TEST(ObjectNudge, LockConflictAsksWithFourLabelledButtons) {
  TestVip v(2);
  v.add(1, 5000, 6000, kPleLocked);
  testkit::ScriptedUiHook ui;
  EXPECT_EQ(AskLockConflict(v.vip, 0, 0, 0, 0), kLockConflictNone);
  const int answers[] = {kLockConflictDontMove, kLockConflictIgnoreAlways, kLockConflictIgnoreOnce,
                         kLockConflictCancel};
  for (int button = 0; button < 4; ++button) {
    ui.queueRequesterAnswer(button);
    EXPECT_EQ(AskLockConflict(v.vip, 0, 1, 1000, 0), answers[button]) << button;
  }
  const auto records = ui.records();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].text, LoadTextById(21440));
  ASSERT_EQ(records[0].buttons.size(), 4u);
  for (const std::string& label : records[0].buttons) EXPECT_FALSE(label.empty());
  EXPECT_EQ(records[0].buttons[1], "Lockstatus immer ignorieren");
  EXPECT_EQ(records[0].buttons[2], "Lockstatus ignorieren");
  // Locked tracks are skipped on request.
  v.tracks[1]->si_Flags2 |= kSiTrackLocked;
  EXPECT_EQ(AskLockConflict(v.vip, 0, 1, 1000, kLockCheckSkipLockedTracks), kLockConflictNone);
}

TEST(ObjectNudge, IgnoreLockedSettingAnswersWithoutAsking) {
  TestVip v(1);
  v.add(0, 5000, 6000, kPleLocked);
  testkit::ScriptedUiHook ui;
  MainSettings.Flags8 |= kFlags8IgnoreLocked;
  EXPECT_EQ(AskLockConflict(v.vip, 0, 0, 1000, 0), kLockConflictIgnoreAlways);
  EXPECT_TRUE(ui.records().empty());
}

TEST(ObjectNudge, ShiftObjectsAfterMovesLaterObjectsAndGrowsTheProject) {
  TestVip v(1, 10000);
  v.add(0, 0, 1000, 0);
  v.add(0, 4000, 5000, 0);
  v.add(0, 6000, 9000, 0);
  auto* marker =
      static_cast<MarkerListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryMarker));
  marker->mle_Start = marker->mle_End = 4500;
  ListAddTail(&v.vip->pi_Markers[0], &marker->mle_Node, &v.vip->pi_MarkerCount[0], -2);
  EXPECT_EQ(ShiftObjectsAfter(v.vip, v.tracks[0], 3000, 4000, true), 1);
  EXPECT_EQ(v.starts(0), (std::vector<int64_t>{0, 7000, 9000}));
  EXPECT_EQ(v.vip->pi_Length, 12000);
  EXPECT_EQ(marker->mle_Start, 4500);  // markers do not follow this track
  objectEditHooks().markersFollowTrack = [](ProjektInfo*, SampleInfo*) { return true; };
  EXPECT_EQ(ShiftObjectsAfter(v.vip, v.tracks[0], -5000, 7000, true), 1);
  EXPECT_EQ(v.starts(0), (std::vector<int64_t>{0, 2000, 4000}));
  EXPECT_EQ(marker->mle_Start, 4500);  // before the position
  EXPECT_EQ(ShiftObjectsAfter(v.vip, v.tracks[0], 100, 4400, true), 1);
  EXPECT_EQ(marker->mle_Start, 4600);
  EXPECT_EQ(ShiftObjectsAfter(v.vip, v.tracks[0], 100, 50000, false), 0);
  // Shifted left past an earlier marker, the list stays in position order.
  auto* early =
      static_cast<MarkerListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryMarker));
  early->mle_Start = early->mle_End = 4000;
  ListAddHead(&v.vip->pi_Markers[0], &early->mle_Node, &v.vip->pi_MarkerCount[0], -2);
  EXPECT_EQ(ShiftObjectsAfter(v.vip, v.tracks[0], -1000, 4500, true), 1);
  EXPECT_EQ(marker->mle_Start, 3600);
  EXPECT_EQ(ListFirst(&v.vip->pi_Markers[0]), &marker->mle_Node);
  EXPECT_EQ(ListLast(&v.vip->pi_Markers[0]), &early->mle_Node);
  FreePlayList(&v.vip->pi_Markers[0], &v.vip->pi_MarkerCount[0], 0);
}

}  // namespace
