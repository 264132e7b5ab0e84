// A small virtual project for the object edit tests: tracks with objects
// placed by hand, settings back at their start values, and every hook of
// the object edits unset.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "arranger/model/ObjectPositions.h"
#include "core/Settings.h"
#include "project/ObjectEdits.h"
#include "project/ObjectLockOptions.h"
#include "project/ObjectNudge.h"

struct TestVip {
  ProjektInfo* vip = nullptr;
  std::vector<SampleInfo*> tracks;

  explicit TestVip(int trackCount, int64_t length = 1000000) {
    ResetMainSettings();
    ResetNudgeUndoMemory();
    ObjectMoveStepIndex = 0;
    objectEditHooks() = ObjectEditHooks{};
    objectDialogHooks() = ObjectDialogHooks{};
    lockOptionsHooks() = LockOptionsHooks{};
    timeFieldHooks() = TimeFieldHooks{};
    vip = AllocProjektRecord();
    vip->pi_Kind = kProjektKindVip;
    vip->pi_Length = length;
    vip->pi_SampleRate = 44100;
    int32_t count = 0;
    for (int i = 0; i < trackCount; ++i) {
      SampleInfo* t = AllocSampleRecord();
      ListAddTail(&vip->pi_Samples, &t->si_Node, &count, -2);
      tracks.push_back(t);
    }
  }
  ~TestVip() {
    for (SampleInfo* t : tracks) {
      FreePlayList(&t->si_Objects, &t->si_ObjectCount, 0);
      ListRemove(&t->si_Node, nullptr, -2);
      FreeSampleRecord(t);
    }
    FreeProjektRecord(vip);
  }
  TestVip(const TestVip&) = delete;
  TestVip& operator=(const TestVip&) = delete;

  // An object [start, end) on a track, its source range starting at
  // sourceStart, appended in list order.
  PlayListEntry* add(int track, int64_t start, int64_t end, uint32_t flags = kPleSelected,
                     int64_t sourceStart = 0) {
    auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
    e->ple_StartZeit = start;
    e->ple_EndZeit = end;
    e->ple_SourceStart = sourceStart;
    e->ple_SourceEnd = sourceStart + (end - start);
    e->ple_Flags = flags;
    e->ple_Volume = 0xFFFF;
    SampleInfo* t = tracks.at(track);
    ListAddTail(&t->si_Objects, &e->ple_Node, &t->si_ObjectCount, -2);
    return e;
  }

  std::vector<int64_t> starts(int track) const {
    std::vector<int64_t> out;
    for (ListNode* n = ListFirst(&tracks.at(track)->si_Objects); n; n = ListNext(n))
      out.push_back(reinterpret_cast<PlayListEntry*>(n)->ple_StartZeit);
    return out;
  }
};
