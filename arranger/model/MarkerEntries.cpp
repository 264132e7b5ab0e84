#include "arranger/model/MarkerEntries.h"

#include <cstring>

#include "core/Lists.h"
#include "core/ProjectNotifications.h"
#include "core/WaveMetadata.h"

namespace {

bool validList(ProjektInfo* project, int list) { return project && list >= 0 && list < 2; }

}  // namespace

uint32_t MarkerFilterClass(const MarkerListEntry* marker) {
  const uint32_t kind = marker->mle_KindFlags;
  if (kind & kMarkerTempo) return 0;
  if (kind & (kMarkerCdTrack | kMarkerCdEnd)) return kMarkerFilterCdTrack;
  if (kind & kMarkerCdSubIndex) return kMarkerFilterSubIndex;
  if (kind & kMarkerCdPause) return kMarkerFilterPause;
  if (marker->mle_TempoFlags & kTempoSecondClass) return kMarkerFilterSecondClass;
  return kMarkerFilterPlain;
}

bool IsMarkerInList(ProjektInfo* project, const MarkerListEntry* marker, int list) {
  if (!validList(project, list) || !marker) return false;
  for (ListNode* n = ListFirst(&project->pi_Markers[list]); n; n = ListNext(n)) {
    if (MarkerFromNode(n) == marker) return true;
  }
  return false;
}

void InsertCursorEntrySorted(ProjektInfo* project, MarkerListEntry* marker, int list) {
  if (!validList(project, list) || !marker) return;
  ListNode* after = nullptr;
  for (ListNode* n = ListLast(&project->pi_Markers[list]); n; n = ListPrev(n)) {
    if (MarkerFromNode(n)->mle_Start <= marker->mle_Start) {
      after = n;
      break;
    }
  }
  ListInsert(&project->pi_Markers[list], &marker->mle_Node, after, &project->pi_MarkerCount[list],
             -2);
  MarkWaveMetadataChanged(project);
}

MarkerListEntry* NewCursorEntry(ProjektInfo* project, const CursorEntryRequest& request, int list) {
  if (!validList(project, list) || request.position < 0) return nullptr;
  const char* name = request.name ? request.name : "";
  if (request.mode == 0) {
    for (ListNode* n = ListFirst(&project->pi_Markers[list]); n; n = ListNext(n)) {
      MarkerListEntry* m = MarkerFromNode(n);
      if (m->mle_Start == request.position &&
          std::strcmp(m->mle_Name ? m->mle_Name : "", name) == 0)
        return m;
    }
  }
  MarkerListEntry* m = CreateMarkerListEntry(__FILE__, __LINE__);
  if (!m) return nullptr;
  m->mle_Start = m->mle_End = request.position;
  SetMarkerName(m, name);
  InsertCursorEntrySorted(project, m, list);
  return m;
}

void SelectMarkerEntry(ProjektInfo* project, MarkerListEntry* marker) {
  if (!project || !marker) return;
  const RangeInfo before = project->pi_RangeInfo;
  project->pi_RangeInfo.ri_Left = marker->mle_Start;
  project->pi_RangeInfo.ri_Right = marker->mle_End;
  MarkWaveRangeChanged(project, before);
  project->pi_CurrentEntry = marker;
  NotifyMarkerChanged(project, marker, 0);
  UpdatePositionDisplays(project, marker->mle_Start, 0, 0);
}

MarkerEntryHooks& markerEntryHooks() {
  static MarkerEntryHooks hooks;
  return hooks;
}

MarkerListEntry* SetMarkerAtPosition(ProjektInfo* project, int /*number*/, int atPlayPos,
                                     int /*flag*/, int64_t pos, const char* name) {
  if (!project) return nullptr;
  if (pos < 0 && atPlayPos && markerEntryHooks().playingPosition)
    pos = markerEntryHooks().playingPosition(project);
  if (pos < 0) pos = project->pi_RangeInfo.ri_Left;
  if (pos < 0) pos = 0;
  return NewCursorEntry(project, {.position = pos, .name = name, .mode = 1}, 0);
}
