#include "project/MarkerLists.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "arranger/model/MarkerCdMarks.h"
#include "arranger/model/MarkerEntries.h"
#include "core/Lists.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectNotifications.h"
#include "core/UndoCopies.h"
#include "core/WaveMetadata.h"

namespace {

constexpr int64_t kLongestProject = 7LL * 86400 * 44100;  // seven days at 44100 Hz
constexpr int kTextMoveMarker = 586;

bool fromCueList(const MarkerListEntry* m) { return (m->mle_Flags & kMarkerFromFile) != 0; }
bool plain(const MarkerListEntry* m) {
  const uint32_t kind = m->mle_KindFlags;
  return (kind == 0 || (kind & 0x8000) != 0) && m->mle_TempoFlags == 0;
}
bool sameKind(const MarkerListEntry* a, const MarkerListEntry* b) {
  return a->mle_KindFlags == b->mle_KindFlags && a->mle_TempoFlags == b->mle_TempoFlags;
}
const char* nameOf(const MarkerListEntry* m) { return m->mle_Name ? m->mle_Name : ""; }
bool digitsOnly(const char* s) {
  if (!*s) return false;
  for (; *s; ++s) {
    if (*s < '0' || *s > '9') return false;
  }
  return true;
}

enum class Verdict { None, DeleteNeighbour, DeleteMarker };

Verdict judge(MarkerListEntry* marker, MarkerListEntry* neighbour) {
  const char* a = nameOf(marker);
  const char* b = nameOf(neighbour);
  const bool equalNames = std::strcmp(a, b) == 0;
  if (plain(neighbour) && fromCueList(neighbour) && !fromCueList(marker) && equalNames)
    return Verdict::DeleteNeighbour;
  if (!sameKind(neighbour, marker)) return Verdict::None;
  if (*a && *b && !equalNames) {
    const bool numbered = digitsOnly(a) && digitsOnly(b);
    return numbered && fromCueList(marker) && fromCueList(neighbour) ? Verdict::DeleteMarker
                                                                     : Verdict::None;
  }
  if (!*b && *a) SetMarkerName(neighbour, a);
  return Verdict::DeleteMarker;
}

bool rangeDeletable(const MarkerListEntry* m, int64_t from, int64_t to, const char* nameFilter,
                    unsigned typeMask, unsigned excludeKinds, unsigned excludeTempoFlags,
                    unsigned viewFilter) {
  const uint32_t kind = m->mle_KindFlags;
  if ((excludeKinds & kind) || (excludeTempoFlags & m->mle_TempoFlags)) return false;
  if ((excludeKinds & 1) && !(kind & 0xFF00) && !(m->mle_TempoFlags & 0x9)) return false;
  if (viewFilter && (viewFilter & MarkerFilterClass(m))) return false;
  if (m->mle_Start < from || m->mle_Start > to) return false;
  const bool kindMatches = typeMask == 0xFFFFFFFFu ? true
                           : typeMask == 0         ? !(kind & kMarkerCdIndexBits)
                                                   : (typeMask & kind) != 0;
  if (!kindMatches) return false;
  return !nameFilter || std::strstr(nameOf(m), nameFilter) != nullptr;
}

}  // namespace

MarkerServiceHooks& markerServiceHooks() {
  static MarkerServiceHooks hooks;
  return hooks;
}

void RecalcTempoMap(ProjektInfo* project, int mode, MarkerListEntry* changed) {
  if (auto f = markerServiceHooks().recalcTempoMap) f(project, mode, changed);
}
void FollowTempoMap(ProjektInfo* project) {
  if (auto f = markerServiceHooks().followTempoMap) f(project);
}
void StoreObjectMusicalPositions(ProjektInfo* project, unsigned flags) {
  if (auto f = markerServiceHooks().storeObjectMusicalPositions) f(project, flags);
}
MarkerListEntry* FindTempoMarkerAt(ProjektInfo* project, int64_t pos) {
  auto f = markerServiceHooks().findTempoMarkerAt;
  return f ? f(project, pos) : nullptr;
}
int RedrawProject(ProjektInfo* project, unsigned flags, int level) {
  auto f = markerServiceHooks().redrawProject;
  return f ? f(project, flags, level) : 0;
}
void CenterDisplayOnPosition(ProjektInfo* project, int display, int64_t pos, int redraw,
                             int onlyWhenOutside) {
  if (auto f = markerServiceHooks().centerDisplayOnPosition)
    f(project, display, pos, redraw, onlyWhenOutside);
}
void GrowProjectLengthChecked(ProjektInfo* project, int64_t length, int redraw) {
  if (!project) return;
  if (auto f = markerServiceHooks().setProjectLengthChecked) return f(project, length, redraw);
  if (length > kLongestProject) length = kLongestProject;
  if (length > project->pi_Length) project->pi_Length = length;
}
void FormatSmpteProject(ProjektInfo* project, int64_t pos, char* out) {
  if (auto f = markerServiceHooks().formatSmpteProject) return f(project, pos, out);
  std::snprintf(out, kMarkerTypeTextBytes, "%" PRId64, pos);
}

void MarkMarkersModified(ProjektInfo* project) {
  MarkWaveMetadataChanged(project);
  if (project && project->pi_Kind == kProjektKindVip && !(project->pi_State & kPiStateWaveMode))
    ++project->pi_Changes;
}

int DeleteMarker(ProjektInfo* project, MarkerListEntry* marker, int list) {
  if (!marker) return 0;
  if (project) {
    if (project->pi_CurrentEntry == marker) project->pi_CurrentEntry = nullptr;
    if (list >= 0 && list < 2 && project->pi_MarkerCount[list] > 0)
      ListRemove(&marker->mle_Node, &project->pi_MarkerCount[list], -2);
    MarkWaveMetadataChanged(project);
  }
  FreeMarkerListEntry(marker);
  return 1;
}

int DeleteMarkersInRange(ProjektInfo* project, int64_t from, int64_t to, const char* nameFilter,
                         unsigned typeMask, int redraw, int, unsigned excludeKinds,
                         unsigned excludeTempoFlags, unsigned viewFilter) {
  if (!project) return 0;
  bool cdMarks = false;
  bool tempoMarkers = false;
  for (int list = 0; list < 2; ++list) {
    ListNode* next = nullptr;
    for (ListNode* n = ListFirst(&project->pi_Markers[list]); n; n = next) {
      next = ListNext(n);
      MarkerListEntry* m = MarkerFromNode(n);
      MarkMarkersModified(project);
      if (!rangeDeletable(m, from, to, nameFilter, typeMask, excludeKinds, excludeTempoFlags,
                          viewFilter))
        continue;
      if (m->mle_KindFlags & kMarkerTempo) {
        if (!tempoMarkers) StoreObjectMusicalPositions(project, 0);
        tempoMarkers = true;
      }
      if (m->mle_KindFlags & kMarkerCdBits) cdMarks = true;
      DeleteMarker(project, m, list);
    }
  }
  if (cdMarks) SortMarkersAndNumberCDTracks(project);
  if (tempoMarkers) {
    RecalcTempoMap(project, 1, nullptr);
    FollowTempoMap(project);
  }
  NotifyMarkerChanged(project, nullptr, 2);
  return redraw ? RedrawProject(project, 0, 1) : 0;
}

int MergeDuplicateMarker(ProjektInfo* project, MarkerListEntry* marker, int list) {
  if (!project || !marker || list < 0 || list > 1) return 0;
  auto at = [&](ListNode* n) -> MarkerListEntry* {
    auto* m = MarkerFromNode(n);
    return m->mle_Start == marker->mle_Start ? m : nullptr;
  };
  // Those before it in the list, walking back, then those after it.
  for (int pass = 0; pass < 2; ++pass) {
    for (ListNode* n = pass == 0 ? ListPrev(&marker->mle_Node) : ListNext(&marker->mle_Node); n;
         n = pass == 0 ? ListPrev(n) : ListNext(n)) {
      MarkerListEntry* neighbour = at(n);
      if (!neighbour) continue;
      switch (judge(marker, neighbour)) {
        case Verdict::DeleteNeighbour:
          DeleteMarker(project, neighbour, list);
          return 1;
        case Verdict::DeleteMarker:
          DeleteMarker(project, marker, list);
          return 1;
        case Verdict::None:
          break;
      }
    }
  }
  return 0;
}

MarkerMove MoveMarkerChecked(ProjektInfo* project, MarkerListEntry* marker, int64_t pos,
                             int showMessage, int64_t* moved) {
  if (!project || !IsMarkerInList(project, marker, 0)) return MarkerMove::Invalid;
  if (pos < 0) pos = 0;
  if (pos >= project->pi_Length) {
    if (project->pi_Kind == kProjektKindVip && !(project->pi_State & kPiStateWaveMode))
      GrowProjectLengthChecked(project, pos + CdRate(project), 0);
    if (pos >= project->pi_Length) pos = project->pi_Length > 0 ? project->pi_Length - 1 : 0;
  }
  const uint32_t kind = marker->mle_KindFlags;
  if (kind & kMarkerCdBits)
    pos = SnapToCDFrame(project, pos, (kind & (kMarkerCdPause | kMarkerCdEnd)) != 0);
  if ((kind & kMarkerCdTrack) && !CheckCdTrackSpacing(project, marker, pos, showMessage))
    return MarkerMove::Refused;
  if (moved) *moved = pos;
  if (pos == marker->mle_Start) return MarkerMove::Unchanged;
  MarkMarkersModified(project);
  marker->mle_Start = marker->mle_End = pos;
  ListRemove(&marker->mle_Node, &project->pi_MarkerCount[0], -2);
  InsertCursorEntrySorted(project, marker, 0);
  SortMarkersAndNumberCDTracks(project);
  if (kind & kMarkerTempo) {
    RecalcTempoMap(project, 1, nullptr);
    FollowTempoMap(project);
  }
  RedrawProject(project, 1, 1);
  SelectMarkerEntry(project, marker);
  return MarkerMove::Moved;
}

MarkerMove MoveMarkerTo(ProjektInfo* project, MarkerListEntry* marker, int64_t pos) {
  if (pos < 0 || pos > kLongestProject - 1) pos = 0;
  int64_t at = pos;
  const MarkerMove result = MoveMarkerChecked(project, marker, pos, 1, &at);
  if (result != MarkerMove::Moved) return result;
  CenterDisplayOnPosition(project, project->pi_CurrentDisplay, at, 1, 1);
  if (project->pi_Kind == kProjektKindVip)
    CreateUndoProjekt(project, kTextMoveMarker, 0, 0, nullptr);
  return result;
}

void ApplyMarkerNameKind(MarkerListEntry* marker) {
  if (!marker) return;
  const char* name = nameOf(marker);
  if (strcasecmp(name, "Bar") == 0) {
    marker->mle_KindFlags = (marker->mle_KindFlags | kMarkerBarBeat) & ~kMarkerQuarterBeat;
  } else if (strcasecmp(name, "Quar") == 0) {
    marker->mle_KindFlags = (marker->mle_KindFlags | kMarkerQuarterBeat) & ~kMarkerBarBeat;
  }
}

void MarkerTypeText(const MarkerListEntry* marker, char* out) {
  if (!out) return;
  out[0] = 0;
  if (!marker) return;
  const size_t size = kMarkerTypeTextBytes;
  const uint32_t kind = marker->mle_KindFlags;
  int used = 0;
  auto append = [&](const char* format, auto... args) {
    if (used < 0 || static_cast<size_t>(used) >= size) return;
    const int n = std::snprintf(out + used, size - used, format, args...);
    if (n > 0) used += n;
  };
  const long number = marker->mle_CueId;
  if (kind & kMarkerCdTrack) {
    append("T:%2ld", number);
  } else if (kind & kMarkerCdSubIndex) {
    append("S:%2ld %2ld", number, static_cast<long>(marker->mle_Number2) + 1);
  } else if (kind & kMarkerCdPause) {
    append("P:");
  } else if (kind & kMarkerCdEnd) {
    append("E:");
  }
  if (!(kind & kMarkerTempo)) return;
  const uint32_t tempo = marker->mle_TempoFlags;
  const long beatsPerBar = marker->mle_CueId;
  const long beatUnit = marker->mle_Number2;
  if (tempo & kTempoBypassed) append("(");
  if (tempo & kTempoMusical) {
    const double bars = marker->mle_BarPosition;
    const int bar = static_cast<int>(std::floor(bars + 1.000001));
    const int perBar = beatsPerBar > 0 ? static_cast<int>(beatsPerBar) : 4;
    int beat = static_cast<int>(std::floor((bars + 1 - bar) * perBar));
    if (beat < 0) beat = 0;
    append("%4d:%d", bar, beat + 1);
  } else if (tempo & kTempoSignature) {
    append("%ld / %ld", beatsPerBar, beatUnit);
  } else {
    if (tempo & kTempoInterpolate) append(">");
    append("%3.0lf", marker->mle_Tempo);
    if (tempo & kTempoSignatureDiffers) {
      append("  bpm   %ld/%ld", beatsPerBar, beatUnit);
    } else {
      append(" bpm       ");
    }
  }
  if (tempo & kTempoBypassed) append(")");
}

void InstallMarkerHooks() { SetMergeDuplicateMarkerHook(&MergeDuplicateMarker); }
