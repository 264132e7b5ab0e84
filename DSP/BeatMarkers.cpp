#include "DSP/BeatMarkers.h"

#include <cstring>
#include <strings.h>

#include "core/ProjectRecords.h"

namespace {

bool isBeat(const MarkerListEntry* m) {
  const char* name = m->mle_Name ? m->mle_Name : m->mle_ShortName;
  return name && strcasecmp(name, "Beat") == 0;
}

}  // namespace

int CollectBeatMarkersInRange(const ProjektInfo* project, int listType, int64_t start,
                              int64_t end) {
  if (!project) return 0;
  const bool whole = start == 0 && end == 0;
  int n = 0;
  for (int list = 0; list < 2; ++list) {
    if ((listType == 0 || listType == 1) && list != listType) continue;
    for (const ListNode* node = project->pi_Markers[list].head; node && node->succ;
         node = node->succ) {
      const auto* m = reinterpret_cast<const MarkerListEntry*>(node);
      if (!isBeat(m)) continue;
      if (whole || (m->mle_Start >= start && m->mle_Start <= end)) ++n;
    }
  }
  return n;
}

bool HasBeatMarkersInRange(const ProjektInfo* project, int count, int listType, int64_t start,
                           int64_t end) {
  return CollectBeatMarkersInRange(project, listType, start, end) >= (count > 0 ? count : 1);
}
