// Shared set-up of the object renderer tests: curves with given points, and
// a virtual project whose tracks hold objects placed by hand.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/ProjectRecords.h"
#include "core/SampleStoreHooks.h"
#include "core/TrackCurves.h"

namespace objrendertest {

inline std::vector<float> Ones(int values) { return std::vector<float>(values, 1.0f); }

// A visible curve with these (position, value) points at the list's tail.
inline RubberCurve* AddCurve(ListHead* list, int32_t* count, int id,
                             std::initializer_list<std::pair<int64_t, float>> points) {
  RubberCurve* c = CreateRubberCurve(list, count, id, 1);
  if (!c) return nullptr;
  for (const auto& [position, value] : points) {
    RubberListEntry* p = CreateRubberListEntry(__FILE__, __LINE__);
    if (!p) return nullptr;
    p->rle_Position = position;
    p->rle_Value = value;
    ListAddTail(&c->rc_Points, &p->rle_Node, &c->rc_PointCount, -2);
  }
  return c;
}

// A virtual project of stereo tracks with the fade flag set.
struct TestArrangement {
  ProjektInfo* vip = nullptr;
  std::vector<SampleInfo*> tracks;

  explicit TestArrangement(int trackCount, int64_t length = 1000000) {
    vip = AllocProjektRecord();
    vip->pi_Kind = kProjektKindVip;
    vip->pi_Length = length;
    vip->pi_SampleRate = 44100;
    int32_t count = 0;
    for (int i = 0; i < trackCount; ++i) {
      SampleInfo* t = AllocSampleRecord();
      t->si_Channels = 2;
      t->si_Flags2 = 0x803000;
      ListAddTail(&vip->pi_Samples, &t->si_Node, &count, -2);
      tracks.push_back(t);
    }
  }
  ~TestArrangement() {
    // As a deletion does first: whoever plays or caches the project lets go
    // of it (the disk cache thread would otherwise walk freed tracks).
    if (auto clear = sampleStoreHooks().clearPlayProject) clear(vip);
    for (SampleInfo* t : tracks) {
      // The objects hold no use of their sources here (add takes none).
      for (ListNode* n = ListFirst(&t->si_Objects); n; n = ListNext(n))
        reinterpret_cast<PlayListEntry*>(n)->ple_Sample = nullptr;
      FreePlayList(&t->si_Objects, &t->si_ObjectCount, 0);
      ListRemove(&t->si_Node, nullptr, -2);
      FreeSampleRecord(t);
    }
    FreeProjektRecord(vip);
  }
  TestArrangement(const TestArrangement&) = delete;
  TestArrangement& operator=(const TestArrangement&) = delete;

  // An object [start, end) on a track playing `source` of `project` from
  // sourceStart.
  PlayListEntry* add(int track, int64_t start, int64_t end, ProjektInfo* project,
                     SampleInfo* source, int64_t sourceStart = 0) {
    auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
    e->ple_StartZeit = start;
    e->ple_EndZeit = end;
    e->ple_SourceStart = sourceStart;
    e->ple_SourceEnd = sourceStart + (end - start);
    e->ple_Volume = 0xFFFF;
    e->ple_Project = project;
    e->ple_Sample = source;
    SampleInfo* t = tracks.at(track);
    ListAddTail(&t->si_Objects, &e->ple_Node, &t->si_ObjectCount, -2);
    return e;
  }
};

}  // namespace objrendertest
