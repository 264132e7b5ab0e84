#include "arranger/model/TrackDisplays.h"

#include <algorithm>

#include "core/Lists.h"
#include "core/ProjectRecords.h"

namespace {

template <typename F>
void forEachTrack(ProjektInfo* p, F&& f) {
  for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n))
    f(reinterpret_cast<SampleInfo*>(n));
}

}  // namespace

void MarkCurrentDisplayOnTracks(ProjektInfo* project) {
  if (!project) return;
  const int current = project->pi_CurrentDisplay;
  forEachTrack(project, [&](SampleInfo* t) {
    for (int d = 0; d < 3; ++d) {
      if (d == current)
        t->si_Displays[d].flags |= kTrackViewCurrentDisplay;
      else
        t->si_Displays[d].flags &= ~kTrackViewCurrentDisplay;
    }
  });
}

void ResetProjectView(ProjektInfo* project, int keepZoom) {
  if (!project || keepZoom) return;
  const int64_t last = std::max<int64_t>(0, project->pi_Length - 1);
  forEachTrack(project, [&](SampleInfo* t) {
    for (TrackView& v : t->si_Displays) {
      v.s0 = 0;
      v.s1 = last;
    }
  });
}
