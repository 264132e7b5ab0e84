#include "formats/CdMarkerQueries.h"

#include <cstdio>

#include "core/Lists.h"

namespace {

template <typename F>
void forEachMarker(ProjektInfo* project, F f) {
  if (!project) return;
  for (ListNode* n = ListFirst(&project->pi_Markers[0]); n; n = ListNext(n))
    f(reinterpret_cast<MarkerListEntry*>(n));
}

}  // namespace

int IsCDTrackMarker(const MarkerListEntry* m) {
  return m && (m->mle_KindFlags & kCdTrackMarkerBit) ? 1 : 0;
}
int IsCDSubIndexMarker(const MarkerListEntry* m) {
  return m && (m->mle_KindFlags & kCdSubIndexMarkerBit) ? 1 : 0;
}
int IsCDPauseMarker(const MarkerListEntry* m) {
  return m && (m->mle_KindFlags & kCdPauseMarkerBit) ? 1 : 0;
}
int IsCDEndMarker(const MarkerListEntry* m) {
  return m && (m->mle_KindFlags & kCdEndMarkerBit) ? 1 : 0;
}

int CountCdTrackMarkers(ProjektInfo* project, int tracksOnly) {
  int count = 0;
  forEachMarker(project, [&](MarkerListEntry* m) {
    if (IsCDTrackMarker(m) || (!tracksOnly && (IsCDSubIndexMarker(m) || IsCDPauseMarker(m))))
      ++count;
  });
  return count;
}

int64_t GetFirstCdTrackMarkerPos(ProjektInfo* project) {
  int64_t pos = -1;
  forEachMarker(project, [&](MarkerListEntry* m) {
    if (IsCDTrackMarker(m) && (pos < 0 || m->mle_Start < pos)) pos = m->mle_Start;
  });
  return pos < 0 ? 0 : pos;
}

bool HasCdEndMarker(ProjektInfo* project) {
  bool found = false;
  forEachMarker(project, [&](MarkerListEntry* m) { found = found || IsCDEndMarker(m); });
  return found;
}

int64_t GetCDEndPosition(ProjektInfo* project) {
  int64_t pos = -1;
  forEachMarker(project, [&](MarkerListEntry* m) {
    if (IsCDEndMarker(m)) pos = m->mle_Start;
  });
  return pos < 0 ? (project ? project->pi_Length : 0) : pos;
}

void FormatCdMsfProject(ProjektInfo* project, int64_t samples, char* out) {
  const int64_t rate = project && project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100;
  const int64_t frames = samples < 0 ? 0 : samples * 75 / rate;
  std::snprintf(out, 16, "%02d:%02d:%02d", static_cast<int>(frames / (75 * 60)),
                static_cast<int>(frames / 75 % 60), static_cast<int>(frames % 75));
}

const char* MarkerNameText(const MarkerListEntry* m) {
  if (!m) return "";
  if (m->mle_Name && *m->mle_Name) return m->mle_Name;
  return m->mle_ShortName;
}
