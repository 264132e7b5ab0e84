#include "arranger/model/MarkerCdMarks.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "arranger/model/MarkerEntries.h"
#include "core/Lists.h"
#include "core/Requesters.h"
#include "core/WaveMetadata.h"

constexpr uint32_t kTextCdTrackSpacing = 185;

int CdRate(const ProjektInfo* project) {
  return project && project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100;
}

int64_t SnapToCDFrame(ProjektInfo* project, int64_t pos, int roundUp) {
  if (pos <= 0) return 0;
  const int64_t rate = CdRate(project);
  const int64_t frame = roundUp ? (pos * 75 + rate - 1) / rate : pos * 75 / rate;
  int64_t snapped = frame * rate / 75;
  if (roundUp && snapped < pos) snapped = (frame * rate + 74) / 75;
  return snapped < 0 ? 0 : snapped;
}

void SortMarkersAndNumberCDTracks(ProjektInfo* project) {
  if (!project) return;
  ListHead* list = &project->pi_Markers[0];
  bool sorted = true;
  for (ListNode* n = ListFirst(list); n && sorted; n = ListNext(n))
    if (ListNode* next = ListNext(n))
      sorted = MarkerFromNode(n)->mle_Start <= MarkerFromNode(next)->mle_Start;
  bool changed = !sorted;
  if (!sorted) {
    // Linked in again one by one in list order; markers at one position
    // keep their order.
    ListHead markers;
    int32_t count = 0;
    ListInitRaw(&markers, &count);
    ListAppendList(&markers, &count, list, &project->pi_MarkerCount[0]);
    while (ListNode* n = ListRemHeadRaw(&markers, &count, -2))
      InsertCursorEntrySorted(project, MarkerFromNode(n), 0);
  }
  int32_t track = 0;
  int32_t index = 0;
  for (ListNode* n = ListFirst(list); n; n = ListNext(n)) {
    MarkerListEntry* m = MarkerFromNode(n);
    const int32_t id = m->mle_CueId, number = m->mle_Number2;
    if (m->mle_KindFlags & kMarkerCdTrack) {
      m->mle_CueId = ++track;
      index = 0;
    } else if (m->mle_KindFlags & kMarkerCdSubIndex) {
      m->mle_CueId = track;
      m->mle_Number2 = index++;
    }
    changed |= m->mle_CueId != id || m->mle_Number2 != number;
  }
  // The markers are the file's cue points: a new order or numbering is an
  // edit of the metadata.
  if (changed) MarkWaveMetadataChanged(project);
}

int CheckCdTrackSpacing(ProjektInfo* project, MarkerListEntry* except, int64_t pos,
                        int showMessage) {
  if (!project) return 0;
  const int64_t least = 4 * static_cast<int64_t>(CdRate(project));
  for (ListNode* n = ListFirst(&project->pi_Markers[0]); n; n = ListNext(n)) {
    MarkerListEntry* m = MarkerFromNode(n);
    if (m == except || !(m->mle_KindFlags & kMarkerCdTrack)) continue;
    const int64_t distance = m->mle_Start > pos ? m->mle_Start - pos : pos - m->mle_Start;
    if (distance <= least) {
      if (showMessage) MessageBoxId(kTextCdTrackSpacing, kMbOk | kMbIconWarning);
      return 0;
    }
  }
  return 1;
}

int CheckIsrc(char* isrc) {
  if (!isrc) return 0;
  const size_t length = std::strlen(isrc);
  if (std::all_of(isrc, isrc + length, [](char c) { return c == ' '; })) {
    isrc[0] = 0;
    return 1;
  }
  if (length != 12) return 0;
  for (int i = 0; i < 5; ++i) {
    if (!std::isalnum(static_cast<unsigned char>(isrc[i]))) return 0;
  }
  for (int i = 5; i < 12; ++i) {
    if (isrc[i] < '0' || isrc[i] > '9') return 0;
  }
  for (int i = 0; i < 5; ++i)
    isrc[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(isrc[i])));
  return 1;
}

int64_t GetNextCDTrackStart(ProjektInfo* project, int64_t pos, MarkerListEntry** out, int mode) {
  if (out) *out = nullptr;
  if (!project) return 0;
  const uint32_t starts = kMarkerCdTrack | ((mode & 2) ? kMarkerCdPause : 0);
  for (ListNode* n = ListFirst(&project->pi_Markers[0]); n; n = ListNext(n)) {
    MarkerListEntry* m = MarkerFromNode(n);
    if (m->mle_Start <= pos) continue;
    if (m->mle_KindFlags & starts) {
      if (out) *out = m;
      return m->mle_Start;
    }
    if (m->mle_KindFlags & kMarkerCdEnd) return m->mle_Start;
  }
  return project->pi_Length;
}

int InsertCDMarker(ProjektInfo* project, unsigned kind, const char* name, int64_t pos,
                   MarkerListEntry** out) {
  if (out) *out = nullptr;
  static constexpr uint32_t kKinds[] = {kMarkerCdTrack, kMarkerCdSubIndex, kMarkerCdPause,
                                        kMarkerCdEnd};
  if (!project || kind > 3) return 0;
  const int64_t at = SnapToCDFrame(project, pos, kind >= 2);
  MarkerListEntry* m = NewCursorEntry(project, {.position = at, .name = name, .mode = 1}, 0);
  if (!m) return 0;
  m->mle_KindFlags = kKinds[kind];
  MarkWaveMetadataChanged(project);
  SortMarkersAndNumberCDTracks(project);
  if (out) *out = m;
  return 1;
}

int IsVipInCDMode(const ProjektInfo* project) {
  return project && project->pi_Kind == kProjektKindVip && (project->pi_Flags & kPiFlagCdMode) ? 1
                                                                                                : 0;
}
