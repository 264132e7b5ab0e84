// The object commands with a dialog: step widths, moving to a position,
// arranging with a gap, duplicating and renaming.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ObjectTestVip.h"
#include "core/Memory.h"
#include "core/TrackCurves.h"
#include "core/UiHook.h"
#include "project/RubberCurves.h"

namespace {

TEST(ObjectEdits, StepWidthDialogShowsAndStoresBothSteps) {
  TestVip v(1);
  ObjectMoveStepIndex = 2;
  ObjectMoveTimeDialog d;
  d.Load(v.vip);
  EXPECT_EQ(d.StepListText(2), "22.050");
  EXPECT_EQ(FormatWithThousandsDots(1234567), "1.234.567");
  EXPECT_EQ(FormatWithThousandsDots(-1000), "-1.000");
  EXPECT_EQ(FormatWithThousandsDots(999), "999");
  EXPECT_EQ(d.FieldText(205), "22050");
  EXPECT_EQ(d.FieldText(206), "500");
  EXPECT_EQ(d.FieldText(208), "8820");
  EXPECT_EQ(d.FieldText(209), "200");
  EXPECT_EQ(d.FieldText(207), "");  // no time formatting installed
  EXPECT_EQ(d.CaptionText("Schrittweite"), "Schrittweite 3");
  EXPECT_TRUE(d.LeaveField(206, "1000"));  // milliseconds at 44100 Hz
  EXPECT_TRUE(d.LeaveField(208, "1.000"));
  EXPECT_FALSE(d.LeaveField(205, "abc"));
  EXPECT_EQ(d.steps[2], 44100);
  EXPECT_EQ(d.steps[1], 1000);
  EXPECT_EQ(GetObjectMoveStep(0), 22050);  // not stored before OK
  d.Apply();
  EXPECT_EQ(GetObjectMoveStep(0), 44100);
  EXPECT_EQ(GetObjectMoveStep(1), 1000);
  EXPECT_EQ(MainSettings.ssb_ObjectMoveTimeInSamples[2], 44100);
}

TEST(ObjectEdits, MoveToPositionMovesTheSelectionByTheTypedStart) {
  TestVip v(2, 100000);
  PlayListEntry* a = v.add(0, 1000, 2000);
  PlayListEntry* b = v.add(1, 3000, 4000);
  a->ple_Offset = 100;
  static int64_t shown;
  objectDialogHooks().runMoveObject = [](MoveObjectDialog& d) {
    shown = d.value;
    EXPECT_TRUE(d.LeaveField(205, "999999"));  // limited to the project length
    EXPECT_EQ(d.value, 100000);
    EXPECT_TRUE(d.LeaveField(205, "5100"));
    return kIdOk;
  };
  EXPECT_EQ(MoveObjectsToPosition(v.vip), 4000);
  EXPECT_EQ(shown, 1100);  // start plus anchor offset
  EXPECT_EQ(a->ple_StartZeit, 5000);
  EXPECT_EQ(b->ple_StartZeit, 7000);
  objectDialogHooks().runMoveObject = [](MoveObjectDialog&) { return kIdCancel; };
  EXPECT_EQ(MoveObjectsToPosition(v.vip), 0);
  EXPECT_EQ(a->ple_StartZeit, 5000);
}

TEST(ObjectEdits, ArrangingWithANegativeGapOverlapsAndMarksCrossfades) {
  TestVip v(1, 100000);
  PlayListEntry* a = v.add(0, 0, 10000);
  PlayListEntry* b = v.add(0, 20000, 30000);
  PlayListEntry* c = v.add(0, 50000, 60000);
  v.vip->pi_AutoFade = 1;
  EXPECT_EQ(ArrangeObjectsWithGapSamples(v.vip, -1000), 1);
  EXPECT_EQ(v.starts(0), (std::vector<int64_t>{0, 9000, 18000}));
  EXPECT_EQ(c->ple_EndZeit, 28000);
  EXPECT_FALSE(a->ple_Flags & kPleCrossfade);
  EXPECT_TRUE(b->ple_Flags & kPleCrossfade);
  EXPECT_TRUE(c->ple_Flags & kPleCrossfade);
}

TEST(ObjectEdits, ArrangingMovesWholeGroupsAndLengthensTheProject) {
  TestVip v(2, 30000);
  v.add(0, 0, 10000);
  PlayListEntry* b = v.add(0, 12000, 20000);
  PlayListEntry* partner = v.add(1, 13000, 29000, 0);
  PlayListEntry* later = v.add(0, 21000, 22000, 0);
  b->ple_Group = partner->ple_Group = 7;
  EXPECT_EQ(ArrangeObjectsWithGapSamples(v.vip, 5000), 1);
  EXPECT_EQ(b->ple_StartZeit, 15000);
  EXPECT_EQ(partner->ple_StartZeit, 16000);  // its group moved with it
  EXPECT_EQ(later->ple_StartZeit, 21000);    // not selected
  EXPECT_EQ(v.starts(0), (std::vector<int64_t>{0, 15000, 21000}));
  EXPECT_EQ(v.vip->pi_Length, 32000 + 44100);  // latest end plus one second
  EXPECT_FALSE(b->ple_Flags & kPleCrossfade);  // no auto crossfade
}

TEST(ObjectEdits, ArrangeAsksForTheGapAndKeepsItInMilliseconds) {
  TestVip v(1, 100000);
  v.add(0, 0, 10000);
  PlayListEntry* b = v.add(0, 20000, 30000);
  LastArrangeGapMillis() = 100.0;
  lockOptionsHooks().uniTimeInput = [](ProjektInfo*, int64_t* value, int title, int, int) {
    EXPECT_EQ(*value, 4410);
    EXPECT_EQ(title, 33159);
    *value = 441;
    return 1;
  };
  EXPECT_EQ(ArrangeObjectsWithGap(v.vip), 1);
  EXPECT_EQ(b->ple_StartZeit, 10441);
  EXPECT_DOUBLE_EQ(LastArrangeGapMillis(), 10.0);
}

TEST(ObjectEdits, DuplicatesAreUnselectedCopiesAndTheSourcesKeepTheNewGroup) {
  TestVip v(1, 5000);
  SampleInfo* source = AllocSampleRecord();
  PlayListEntry* a = v.add(0, 1000, 3000);
  a->ple_Sample = source;
  LockSample(source);
  a->ple_Group = 4;
  SetPlayListEntryName(a, "Gitarre");
  PlayListEntry* other = v.add(0, 4000, 4500, 0);
  other->ple_Group = 1;
  objectDialogHooks().runMultiObject = [](MultiObjectDialog& d) {
    EXPECT_EQ(d.distance, 2000);
    d.count = 2;
    d.group = true;
    return kIdOk;
  };
  EXPECT_EQ(DuplicateObjects(v.vip), 1);
  EXPECT_EQ(v.starts(0), (std::vector<int64_t>{1000, 3000, 4000, 5000}));
  EXPECT_EQ(a->ple_SavedGroup, 4);
  EXPECT_EQ(a->ple_Group, 2);  // 1 and 4 are taken
  EXPECT_TRUE(a->ple_Flags & kPleSelected);
  int copies = 0;
  for (ListNode* n = ListFirst(&v.tracks[0]->si_Objects); n; n = ListNext(n)) {
    auto* e = reinterpret_cast<PlayListEntry*>(n);
    if (e == a || e == other) continue;
    ++copies;
    EXPECT_EQ(e->ple_Group, 0);
    EXPECT_FALSE(e->ple_Flags & kPleSelected);
    EXPECT_STREQ(e->ple_Name, "Gitarre");
    EXPECT_NE(e->ple_Id, a->ple_Id);
    EXPECT_EQ(e->ple_EndZeit - e->ple_StartZeit, 2000);
  }
  EXPECT_EQ(copies, 2);
  EXPECT_EQ(source->si_Users, 3);
  EXPECT_EQ(v.vip->pi_Length, 1000 + 2000 * 4);
  FreePlayList(&v.tracks[0]->si_Objects, &v.tracks[0]->si_ObjectCount, 0);
  EXPECT_EQ(source->si_Users, 0);
  FreeSampleRecord(source);
}

TEST(ObjectEdits, DuplicatesHaveEqualCurvesOfTheirOwn) {
  if (FreeRubberListEntryCount() < 100) CreateRLPool();
  const int64_t curveBytes = MemTypeBytes(kMemRubberCurve);
  const int32_t freePoints = FreeRubberListEntryCount();
  {
    TestVip v(1, 100000);
    PlayListEntry* a = v.add(0, 1000, 3000);
    PlayListEntry* other = v.add(0, 50000, 51000, 0);
    RubberCurve* volume = FindObjectCurve(a, 0, 2);
    for (auto [pos, value] : {std::pair{0, 100.0f}, {500, 200.0f}, {500, 300.0f}})
      ASSERT_NE(InsertCurvePoint(volume, pos, value, 0, 0.0), nullptr);
    volume->rc_Colour = 0xFF00;
    // The pan curve uses the points of the other object's pan curve.
    RubberCurve* source = FindObjectCurve(other, 1, 2);
    ASSERT_NE(InsertCurvePoint(source, 10, -40, 0, 0.0), nullptr);
    RubberCurve* pan = FindObjectCurve(a, 1, 2);
    pan->rc_Flags |= kCurveSharedPoints;
    pan->rc_SharedSource = source;
    ++source->rc_Users;
    GetObjectMidiMap(a, 1)->transpose[0] = 9;
    a->ple_EffectChain = reinterpret_cast<void*>(0x1000);  // the effect host's

    ASSERT_EQ(DuplicateObjectNTimes(v.tracks[0], a, 10000, 2), 2);
    ASSERT_EQ(v.starts(0), (std::vector<int64_t>{1000, 11000, 21000, 50000}));
    std::vector<PlayListEntry*> copies;
    for (ListNode* n = ListFirst(&v.tracks[0]->si_Objects); n; n = ListNext(n)) {
      auto* e = reinterpret_cast<PlayListEntry*>(n);
      if (e != a && e != other) copies.push_back(e);
    }
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_NE(copies[0]->ple_Id, copies[1]->ple_Id);
    for (PlayListEntry* c : copies) {
      SCOPED_TRACE(c->ple_StartZeit);
      EXPECT_NE(c->ple_Id, a->ple_Id);
      ASSERT_EQ(c->ple_CurveCount, 2);
      for (int id : {0, 1}) {
        RubberCurve* mine = FindObjectCurve(c, id, 0);
        ASSERT_NE(mine, nullptr);
        EXPECT_NE(mine, FindObjectCurve(a, id, 0));
        EXPECT_EQ(RubberCurvesDiffer(mine, FindObjectCurve(a, id, 0)), 0) << id;
        EXPECT_EQ(mine->rc_Flags & kCurveSharedPoints, 0u) << "owns its points";
        EXPECT_EQ(mine->rc_Users, 1);
      }
      ASSERT_NE(c->ple_MidiMap, nullptr);
      EXPECT_NE(c->ple_MidiMap, a->ple_MidiMap);
      EXPECT_EQ(c->ple_MidiMap->transpose[0], 9);
      EXPECT_EQ(c->ple_EffectChain, nullptr) << "a host record has one owner";
    }
    a->ple_EffectChain = nullptr;

    // Editing one leaves the others.
    InsertCurvePoint(volume, 800, 1, 0, 0.0);
    InvertObjectCurve(a, 1);
    InsertCurvePoint(FindObjectCurve(copies[0], 0, 0), 900, 2, 0, 0.0);
    EXPECT_EQ(ObjectCurveValueAfter(copies[1], 0, 800), 300.0f);
    EXPECT_EQ(ObjectCurveValueAfter(copies[1], 1, 10), -40.0f);
    EXPECT_EQ(ObjectCurveValueAfter(copies[0], 1, 10), -40.0f);
    EXPECT_EQ(ObjectCurveValueAfter(a, 0, 900), 1.0f);
    EXPECT_EQ(FindObjectCurve(copies[1], 0, 0)->rc_PointCount, 3);
  }
  EXPECT_EQ(MemTypeBytes(kMemRubberCurve), curveBytes);
  EXPECT_EQ(FreeRubberListEntryCount(), freePoints);
}

TEST(ObjectEdits, RenameGivesEverySelectedObjectTheName) {
  TestVip v(2);
  PlayListEntry* a = v.add(0, 0, 100);
  PlayListEntry* b = v.add(1, 0, 100);
  PlayListEntry* c = v.add(1, 200, 300, 0);
  static std::string offered;
  objectDialogHooks().runObjectName = [](std::string& name) {
    offered = name;
    name = std::string(200, 'x');
    return kIdOk;
  };
  EXPECT_EQ(RenameSelectedObjects(v.vip), 1);
  EXPECT_EQ(offered, "Objekt");
  EXPECT_EQ(std::string(a->ple_Name), std::string(127, 'x'));
  EXPECT_EQ(std::string(b->ple_Name), std::string(127, 'x'));
  EXPECT_STREQ(c->ple_Name, "");
  SetPlayListEntryName(a, "Bass");
  EXPECT_EQ(RenameSelectedObjects(v.vip), 1);
  EXPECT_EQ(offered, "Bass");
}

}  // namespace
