// Pools and attached records of the project model.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/ProjectRecords.h"

namespace {

PlayListEntry* newObject() {
  return static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
}

TEST(ProjectRecords, NamesStayInlineUpTo29CharactersAndMoveToABlockBeyond) {
  PlayListEntry* e = newObject();
  ASSERT_NE(e, nullptr);
  const std::string n29(29, 'a'), n30(30, 'b'), n200(200, 'c');
  SetPlayListEntryName(e, n29.c_str());
  EXPECT_EQ(e->ple_Name, e->ple_ShortName);
  EXPECT_EQ(std::string(e->ple_Name), n29);
  SetPlayListEntryName(e, n30.c_str());
  EXPECT_NE(e->ple_Name, e->ple_ShortName);
  EXPECT_EQ(std::string(e->ple_Name), n30);
  EXPECT_EQ(std::string(e->ple_ShortName), n30.substr(0, 29));
  SetPlayListEntryName(e, n200.c_str());
  EXPECT_EQ(std::string(e->ple_Name), n200.substr(0, 127));
  SetPlayListEntryName(e, "short");
  EXPECT_EQ(e->ple_Name, e->ple_ShortName);  // the block is freed (ASan checks the leak)
  SetPlayListEntryName(e, nullptr);
  EXPECT_STREQ(e->ple_Name, "short");
  FreePlayListEntry(e, 0);
}

TEST(ProjectRecords, NewObjectDefaultsAndIdsSkipZeroWhenTheCounterWraps) {
  SetNextObjectIdForTesting(-1);
  PlayListEntry* a = newObject();
  PlayListEntry* b = newObject();
  PlayListEntry* c = newObject();
  EXPECT_EQ(a->ple_Id, -1);
  EXPECT_EQ(b->ple_Id, 1);
  EXPECT_EQ(c->ple_Id, 2);
  EXPECT_EQ(a->ple_RefCount, 1);
  EXPECT_EQ(a->ple_Colour2, 0xFFFFFFu);
  EXPECT_EQ(a->ple_VRangeHigh, 30000);
  EXPECT_EQ(a->ple_VRangeLow, -30000);
  EXPECT_EQ(a->ple_Options, 8u);
  EXPECT_FLOAT_EQ(a->ple_RateFactor, 1.0f);
  EXPECT_EQ(CreatePlayListEntry(__FILE__, __LINE__, 2), nullptr);
  for (PlayListEntry* e : {a, b, c}) FreePlayListEntry(e, 0);
}

TEST(ProjectRecords, SharedObjectsReturnToThePoolWithTheLastReference) {
  PlayListEntry* e = newObject();
  e->ple_RefCount = 2;
  const int32_t before = FreePlayListEntryCount();
  FreePlayListEntry(e, 0);
  EXPECT_EQ(e->ple_RefCount, 1);
  EXPECT_EQ(FreePlayListEntryCount(), before);
  UndoPlayListEntry* ref = CreateUndoPlayListEntry();
  ref->uple_Target = e;
  const int32_t refsBefore = FreeUndoPlayListEntryCount();
  FreePlayListEntry(ref, 0);  // the reference, then the object's last reference
  EXPECT_EQ(FreeUndoPlayListEntryCount(), refsBefore + 1);
  EXPECT_EQ(FreePlayListEntryCount(), before + 1);
  EXPECT_EQ(newObject(), e);  // last freed, first reused
  FreePlayListEntry(e, 0);
  UndoPlayListEntry* empty = CreateUndoPlayListEntry();
  FreePlayListEntry(empty, 0);
  EXPECT_EQ(FreeUndoPlayListEntryCount(), refsBefore + 1);
}

TEST(ProjectRecords, AttachedRecordsAreMadeOnDemand) {
  PlayListEntry* e = newObject();
  EXPECT_EQ(GetObjectMidiMap(e, 0), nullptr);
  ObjectMidiMap* map = GetObjectMidiMap(e, 1);
  ASSERT_NE(map, nullptr);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(map->transpose[i], 0);
    EXPECT_EQ(map->channelMap[i], i);
    EXPECT_EQ(map->program[i], 255);
    EXPECT_EQ(map->bank[i][0] & map->bank[i][1], 255);
    EXPECT_EQ(map->volume[i], 255);
    EXPECT_EQ(map->editValue[i], 0);
  }
  EXPECT_EQ(map->channelMask, 0xFFFF);
  EXPECT_EQ(map->sourceTrack, 0xFFFF);
  EXPECT_EQ(map->releaseChannels | map->mapFlags | map->quantizeDivisions, 0);
  EXPECT_EQ(GetObjectMidiMap(e, 1), map);
  FreePlayListEntry(e, 0);  // frees the map

  ProjektInfo* p = AllocProjektRecord();
  EXPECT_EQ(GetProjectExtSlot(p, 15, 0, 0), nullptr);
  EXPECT_EQ(GetProjectExtSlot(p, 0, 0, 0), nullptr);  // no extension, none made
  EXPECT_NE(GetProjectExtSlot(p, 14, 0x10000, 0), nullptr);
  EXPECT_NE(p->pi_ExtData, nullptr);
  EXPECT_EQ(GetProjectExtSlot(p, 0, 5, 3), nullptr);
  EXPECT_EQ(GetProjectExtSlot(p, 0, 3, 0), nullptr);
  FreeProjektRecord(p);
  EXPECT_EQ(GetProjectExtData(nullptr, 1), nullptr);
}

TEST(ProjectRecords, PeakPoolsAboveZeroKeepTheirLastElement) {
  CreatePeakPositionListEntry(__FILE__, __LINE__, 0x101);
  const int32_t free = FreePeakPositionCount(1);
  ASSERT_EQ(free, 15000);
  std::vector<void*> taken;
  while (void* e = CreatePeakPositionListEntry(__FILE__, __LINE__, 1)) taken.push_back(e);
  EXPECT_EQ(taken.size(), 14999u);
  EXPECT_EQ(FreePeakPositionCount(1), 1);
  for (void* e : taken) FreePeakPositionListEntry(e, 1);
  EXPECT_EQ(FreePeakPositionCount(1), 15000);
  int outside = 0;
  FreePeakPositionListEntry(&outside, 1);  // not a pool element: ignored
  EXPECT_EQ(FreePeakPositionCount(1), 15000);
}

TEST(ProjectRecords, SampleUsersAndProjectsInUse) {
  ProjektInfo* p = AllocProjektRecord();
  p->pi_Kind = kProjektKindWave;
  SampleInfo* s = AllocSampleRecord();
  ListAddTail(&p->pi_Samples, &s->si_Node, &p->pi_Mode, -2);
  EXPECT_EQ(IsProjectInUse(p), 0);
  LockSample(s);
  EXPECT_EQ(IsProjectInUse(p), 1);
  EXPECT_EQ(UnLockSample(s), 0);
  EXPECT_EQ(UnLockSample(s), -1);  // reported, stays negative
  EXPECT_EQ(UnLockSample(nullptr), 0);
  ListRemove(&s->si_Node, &p->pi_Mode, -2);
  FreeSampleRecord(s);
  FreeProjektRecord(p);
}

}  // namespace
