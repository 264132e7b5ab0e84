// Object positions and limits, sorted insertion, fades and stored range
// lookup.
#include <gtest/gtest.h>

#include <vector>

#include "arranger/model/ObjectPositions.h"
#include "core/RangeShortcuts.h"

namespace {

PlayListEntry* newObject(int64_t start, int64_t end, int64_t sourceStart = 0) {
  auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
  e->ple_StartZeit = start;
  e->ple_EndZeit = end;
  e->ple_SourceStart = sourceStart;
  e->ple_SourceEnd = sourceStart + (end - start);
  return e;
}

struct LimitCase {
  const char* name;
  int64_t start, end, sourceStart;
  int64_t sourceMin, sourceMax;  // equal: no trim bounds
  int64_t sourceLength;          // -1: no source
  int which;                     // 0 move, 1 start edge, 2 end edge, 3 content
  int64_t delta, allowed;
};

TEST(ObjectPositions, LimitsCutTheDeltaTowardsZero) {
  const std::vector<LimitCase> cases = {
      {"move right is free", 100, 200, 0, 0, 0, -1, 0, 5000, 5000},
      {"move stops at 0", 100, 200, 0, 0, 0, -1, 0, -500, -100},
      {"start edge stops at the source start", 1000, 2000, 300, 0, 0, -1, 1, -500, -300},
      {"start edge stops at the project start", 100, 2000, 300, 0, 0, -1, 1, -500, -100},
      {"start edge keeps one sample", 1000, 2000, 0, 0, 0, -1, 1, 5000, 999},
      {"start edge stops at the trim bound", 1000, 2000, 300, 250, 5000, -1, 1, -500, -50},
      {"end edge stops at the source end", 1000, 2000, 0, 0, 0, 1500, 2, 800, 500},
      {"end edge stops at the trim bound", 1000, 2000, 0, 0, 1200, 5000, 2, 800, 200},
      {"end edge keeps one sample", 1000, 2000, 0, 0, 0, -1, 2, -5000, -999},
      {"end edge without a source is free", 1000, 2000, 0, 0, 0, -1, 2, 800, 800},
      {"content stops at the source start", 1000, 2000, 300, 0, 0, -1, 3, -500, -300},
      {"content stops at the source end", 1000, 2000, 300, 0, 0, 1500, 3, 500, 200},
      {"a source beyond its end allows no further", 1000, 2000, 0, 0, 0, 500, 2, 100, 0},
  };
  SampleInfo* source = AllocSampleRecord();
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    PlayListEntry* e = newObject(c.start, c.end, c.sourceStart);
    e->ple_SourceMin = c.sourceMin;
    e->ple_SourceMax = c.sourceMax;
    if (c.sourceLength >= 0) {
      source->si_Size = c.sourceLength;
      e->ple_Sample = source;
    }
    int64_t got = 0;
    switch (c.which) {
      case 0:
        got = LimitObjectMove(e, c.delta);
        break;
      case 1:
        got = LimitObjectEdge(e, ObjectEdge::Start, c.delta);
        break;
      case 2:
        got = LimitObjectEdge(e, ObjectEdge::End, c.delta);
        break;
      default:
        got = LimitObjectContent(e, c.delta);
    }
    EXPECT_EQ(got, c.allowed);
    e->ple_Sample = nullptr;
    FreePlayListEntry(e, 0);
  }
  FreeSampleRecord(source);
}

TEST(ObjectPositions, FadesStayInsideTheirObject) {
  PlayListEntry* e = newObject(0, 1000);
  e->ple_FadeIn = 400;
  e->ple_FadeOut = 300;
  EXPECT_EQ(LimitObjectFade(e, true, 1000), 300);
  EXPECT_EQ(LimitObjectFade(e, true, -1000), -400);
  EXPECT_EQ(LimitObjectFade(e, false, 1000), 300);
  e->ple_EndZeit = 500;  // trimmed: the fades no longer fit
  ClampObjectFades(e);
  EXPECT_EQ(e->ple_FadeIn, 400);
  EXPECT_EQ(e->ple_FadeOut, 100);
  e->ple_FadeIn = -20;
  ClampObjectFades(e);
  EXPECT_EQ(e->ple_FadeIn, 0);
  FreePlayListEntry(e, 0);
}

TEST(ObjectPositions, TrimsAndMovesKeepTheSourceInStep) {
  PlayListEntry* e = newObject(1000, 2000, 500);
  TrimObjectEdge(e, ObjectEdge::Start, 100);
  EXPECT_EQ(e->ple_StartZeit, 1100);
  EXPECT_EQ(e->ple_SourceStart, 600);
  TrimObjectEdge(e, ObjectEdge::End, -100);
  EXPECT_EQ(e->ple_EndZeit, 1900);
  EXPECT_EQ(e->ple_SourceEnd, 1400);
  MoveObjectContent(e, 50);
  EXPECT_EQ(e->ple_SourceStart, 650);
  EXPECT_EQ(e->ple_SourceEnd, 1450);
  MoveObjectBy(e, -1100);
  EXPECT_EQ(e->ple_StartZeit, 0);
  EXPECT_EQ(e->ple_EndZeit, 800);
  EXPECT_EQ(e->ple_SourceStart, 650);
  FreePlayListEntry(e, 0);
}

TEST(ObjectPositions, SortedInsertionAndTheFirstSelectedObject) {
  ProjektInfo* vip = AllocProjektRecord();
  vip->pi_Kind = kProjektKindVip;
  SampleInfo* t0 = AllocSampleRecord();
  SampleInfo* t1 = AllocSampleRecord();
  ListAddTail(&vip->pi_Samples, &t0->si_Node, nullptr, -2);
  ListAddTail(&vip->pi_Samples, &t1->si_Node, nullptr, -2);
  EXPECT_EQ(FindFirstSelectedObject(vip), nullptr);
  std::vector<PlayListEntry*> objects;
  for (int64_t start : {500, 100, 300, 300, 0}) {
    objects.push_back(newObject(start, start + 10));
    InsertObjectSorted(t1, objects.back());
  }
  std::vector<PlayListEntry*> order;
  for (ListNode* n = ListFirst(&t1->si_Objects); n; n = ListNext(n))
    order.push_back(reinterpret_cast<PlayListEntry*>(n));
  EXPECT_EQ(order, (std::vector<PlayListEntry*>{objects[4], objects[1], objects[2], objects[3],
                                                objects[0]}));
  EXPECT_EQ(t1->si_ObjectCount, 5);
  objects[3]->ple_Flags |= kPleSelected;
  objects[0]->ple_Flags |= kPleSelected;
  SampleInfo* track = nullptr;
  EXPECT_EQ(FindFirstSelectedObject(vip, &track), objects[3]);
  EXPECT_EQ(track, t1);
  vip->pi_Kind = kProjektKindWave;
  EXPECT_EQ(FindFirstSelectedObject(vip, &track), nullptr);
  EXPECT_EQ(track, nullptr);
  ListRemove(&t0->si_Node, nullptr, -2);
  ListRemove(&t1->si_Node, nullptr, -2);
  FreeSampleRecord(t0);
  FreeSampleRecord(t1);
  FreeProjektRecord(vip);
}

TEST(ObjectPositions, StoredRangesAreFoundByNameIgnoringCase) {
  ProjektInfo* p = AllocProjektRecord();
  MarkerListEntry* f1 = CreateMarkerListEntry(__FILE__, __LINE__);
  SetMarkerName(f1, "F1");
  ListAddTail(&p->pi_Ranges, &f1->mle_Node, &p->pi_RangeCount, -2);
  EXPECT_EQ(FindRangeByName(p, "f1"), f1);
  EXPECT_EQ(FindRangeByName(p, "F10"), nullptr);
  EXPECT_EQ(FindRangeByName(nullptr, "F1"), nullptr);
  rangeShortcutHooks() = RangeShortcutHooks{};
  InstallRangeLookupHooks();
  EXPECT_EQ(rangeShortcutHooks().findRangeByName, &FindRangeByName);
  rangeShortcutHooks() = RangeShortcutHooks{};
  ListRemove(&f1->mle_Node, &p->pi_RangeCount, -2);
  FreeMarkerListEntry(f1);
  FreeProjektRecord(p);
}

}  // namespace
