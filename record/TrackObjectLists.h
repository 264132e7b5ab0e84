// A virtual project's tracks and a track's objects as lists, for the bounce
// and freeze code that walks them by index. Main thread; the lists are a
// snapshot of the project's own.
#pragma once

#include <vector>

#include "core/ProjectRecords.h"

inline std::vector<SampleInfo*> ProjectTrackList(ProjektInfo* project) {
  std::vector<SampleInfo*> out;
  for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n))
    out.push_back(reinterpret_cast<SampleInfo*>(n));
  return out;
}

// The track's objects (entries of kind kEntryObject only).
inline std::vector<PlayListEntry*> TrackObjectList(SampleInfo* track) {
  std::vector<PlayListEntry*> out;
  for (ListNode* n = ListFirst(&track->si_Objects); n; n = ListNext(n)) {
    auto* o = reinterpret_cast<PlayListEntry*>(n);
    if (o->ple_Kind == kEntryObject) out.push_back(o);
  }
  return out;
}
