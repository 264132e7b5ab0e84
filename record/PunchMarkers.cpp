#include "record/PunchMarkers.h"

#include <strings.h>

#include <algorithm>

#include "arranger/model/MarkerEntries.h"
#include "core/ProjectNotifications.h"
#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "core/SettingsIni.h"
#include "core/UndoCopies.h"
#include "engine/EngineServices.h"
#include "project/MarkerLists.h"
#include "record/InputMonitoring.h"
#include "record/RecordStart.h"
#include "record/RecordState.h"

namespace {

constexpr int kTextCreatePunchMarkers = 577;  // "Erzeuge Punch In/Out Marker"
constexpr int kTextDeletePunchMarkers = 564;  // "Punch In-/Out-Marker löschen"
const char* const kPlusIn = "Punch In+";
const char* const kPlusOut = "Punch Out+";

bool named(const MarkerListEntry* m, const char* name) {
  return m->mle_Name && strcasecmp(m->mle_Name, name) == 0;
}

void undoStep(ProjektInfo* project, int textId) {
  if (!RecordRunning.load()) CreateUndoProjekt(project, textId, 0, 0, nullptr);
}

int64_t rangeStart(const ProjektInfo* p) {
  return std::min(p->pi_RangeInfo.ri_Left, p->pi_RangeInfo.ri_Right);
}

constexpr uint32_t kFlagsVipRecordMode = 0x4;
constexpr uint32_t kStatePunchArmed = 0x1;
constexpr uint32_t kStateAtPlayPosition = 0x40;
constexpr uint32_t kStatePunchRangePrepared = 0x800;

// Playback runs and plays this project (the record start's playback
// hooks, installed at start-up).
bool playing(ProjektInfo* project) {
  const RecordStartHooks& h = recordStartHooks();
  return h.playbackRunning && h.playbackRunning() && h.playPosition &&
         GetPlayOrActiveProject() == project;
}

// The default crossfade in frames of the project's rate, when the project
// crossfades automatically; else 0.
int64_t defaultCrossfade(const ProjektInfo* project) {
  if (!project->pi_AutoFade) return 0;
  const int rate = project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100;
  return static_cast<int64_t>(MainSettings.CrossFade[0].CrossFadeTime * rate * 0.001);
}

bool noPunchMarkerOnRange() { return GetIniInt("Setup", "NoPunchMarkerOnRange", 0) != 0; }

template <typename F>
void forEachMarker(ProjektInfo* project, F f) {
  for (ListNode* n = ListFirst(&project->pi_Markers[0]); n;) {
    ListNode* next = ListNext(n);
    if (!f(MarkerFromNode(n))) return;
    n = next;
  }
}

}  // namespace

MarkerListEntry* FindMarkerOfType(ProjektInfo* project, uint32_t type) {
  MarkerListEntry* found = nullptr;
  if (!project) return nullptr;
  forEachMarker(project, [&](MarkerListEntry* m) {
    if (m->mle_KindFlags & type) found = m;
    return found == nullptr;
  });
  return found;
}

void OrderPunchMarkers(ProjektInfo* project) {
  MarkerListEntry* in = FindMarkerOfType(project, kMarkerPunchIn);
  MarkerListEntry* out = FindMarkerOfType(project, kMarkerPunchOut);
  if (!in || !out || in->mle_Start <= out->mle_Start) return;
  SetMarkerName(in, "PO");
  in->mle_KindFlags = (in->mle_KindFlags & ~kMarkerPunchIn) | kMarkerPunchOut;
  SetMarkerName(out, "PI");
  out->mle_KindFlags = (out->mle_KindFlags & ~kMarkerPunchOut) | kMarkerPunchIn;
}

MarkerListEntry* SetPunchMarker(ProjektInfo* project, int which, int64_t position) {
  if (!project) return nullptr;
  const bool play = playing(project);
  if (which == kPunchInPlus || which == kPunchOutPlus) {
    // The play position while this project plays, else the range start.
    if (position < 0)
      position = play ? recordStartHooks().playPosition(project) : rangeStart(project);
    undoStep(project, kTextCreatePunchMarkers);
    CursorEntryRequest request;
    request.position = position;
    request.name = which == kPunchOutPlus ? kPlusOut : kPlusIn;
    request.mode = 1;
    MarkerListEntry* made = NewCursorEntry(project, request, 0);
    if (made) {
      NotifyManagerWindows(project, 1);
      NotifyProjectChanged(project);
    }
    return made;
  }
  if (which != kPunchIn && which != kPunchOut) return nullptr;
  const bool punchIn = which == kPunchIn;
  // 1. The position: while this project plays the play position, half the
  // default crossfade later for a punch-in and earlier for a punch-out, so
  // that the crossfade lies around the heard point; else the range's edge.
  if (position < 0) {
    if (play) {
      const int64_t half = defaultCrossfade(project) / 2;
      position = recordStartHooks().playPosition(project) + (punchIn ? half : -half);
      position = std::max<int64_t>(0, position);
    } else {
      position = punchIn ? project->pi_RangeInfo.ri_Left : project->pi_RangeInfo.ri_Right;
    }
  }
  undoStep(project, kTextCreatePunchMarkers);
  // 2. The other marker on the wrong side goes.
  if (punchIn) {
    MarkerListEntry* out = FindMarkerOfType(project, kMarkerPunchOut);
    if (out && out->mle_Start <= position) DeleteMarker(project, out, 0);
  } else {
    MarkerListEntry* in = FindMarkerOfType(project, kMarkerPunchIn);
    if (in && in->mle_Start >= position) DeleteMarker(project, in, 0);
  }
  // 3. Moved, or made.
  const uint32_t type = punchIn ? kMarkerPunchIn : kMarkerPunchOut;
  MarkerListEntry* marker = FindMarkerOfType(project, type);
  if (marker) {
    marker->mle_Start = marker->mle_End = position;
    ListRemove(&marker->mle_Node, &project->pi_MarkerCount[0], -2);
    InsertCursorEntrySorted(project, marker, 0);
  } else {
    CursorEntryRequest request;
    request.position = position;
    request.name = punchIn ? "PI" : "PO";
    request.mode = 1;
    marker = NewCursorEntry(project, request, 0);
    if (!marker) return nullptr;
    marker->mle_KindFlags |= type;
    NotifyManagerWindows(project, 1);
  }
  // 4.
  OrderPunchMarkers(project);
  // 5.
  NotifyProjectChanged(project);
  NotifyManagerWindows(project, 4);
  // 6. A punch point set while this project plays in the VIP record mode,
  // outside an armed recording: the punch-in is taken at the play position
  // and direct monitoring follows the punch.
  if (play && (static_cast<uint32_t>(MainSettings.Flags) & kFlagsVipRecordMode) &&
      !(sb_RecordState.load() & kStatePunchArmed)) {
    if (punchIn)
      sb_RecordState.fetch_or(kStateAtPlayPosition);
    else
      sb_RecordState.fetch_and(~(kStateAtPlayPosition | kStatePunchRangePrepared));
    SetAsioDirectMonitoring(punchIn ? 1 : 0, 0);
  }
  return marker;
}

int DeletePunchMarkers(ProjektInfo* project, int which) {
  if (!project) return 0;
  int deleted = 0;
  const bool single = which == kPunchIn || which == kPunchOut;
  bool undone = false;
  forEachMarker(project, [&](MarkerListEntry* m) {
    const bool match = ((which & kPunchIn) && (m->mle_KindFlags & kMarkerPunchIn)) ||
                       ((which & kPunchOut) && (m->mle_KindFlags & kMarkerPunchOut)) ||
                       ((which & kPunchInPlus) && named(m, kPlusIn)) ||
                       ((which & kPunchOutPlus) && named(m, kPlusOut));
    if (!match) return true;
    if (!undone) {
      undoStep(project, kTextDeletePunchMarkers);
      undone = true;
    }
    DeleteMarker(project, m, 0);
    ++deleted;
    return !single;
  });
  if (deleted) {
    NotifyProjectChanged(project);
    NotifyManagerWindows(project, 2);
  }
  return deleted ? 1 : 0;
}

void SetPunchFromRange(ProjektInfo* project, int64_t position) {
  if (!project) return;
  const RangeInfo& r = project->pi_RangeInfo;
  const bool range = r.ri_Right > r.ri_Left;
  // "NoPunchMarkerOnRange": the range never becomes the punch range or
  // punch markers.
  const bool fromRange = range && !noPunchMarkerOnRange();
  if (!(static_cast<uint32_t>(MainSettings.Flags8) & kFlags8PunchMode)) {
    if (fromRange) {
      RecordPunchIn = r.ri_Left;
      RecordPunchOut = r.ri_Right;
    }
    return;
  }
  // 2. The first "Punch In+" at or after position (unless a PI comes
  // first), and the first "Punch Out+" after it.
  MarkerListEntry* plusIn = nullptr;
  MarkerListEntry* plusOut = nullptr;
  bool stopped = false;
  forEachMarker(project, [&](MarkerListEntry* m) {
    if (m->mle_Start < position) return true;
    if (!plusIn) {
      if (m->mle_KindFlags & kMarkerPunchIn) {
        stopped = true;
        return false;
      }
      if (named(m, kPlusIn)) plusIn = m;
      return true;
    }
    if (named(m, kPlusOut)) {
      plusOut = m;
      return false;
    }
    return true;
  });
  if (!stopped && plusIn) {
    const int64_t in = plusIn->mle_Start;
    const int64_t out = plusOut ? plusOut->mle_Start : -1;
    SetPunchMarker(project, kPunchIn, in);
    if (out >= 0) SetPunchMarker(project, kPunchOut, out);
  }
  // 3. The range as the punch pair unless the markers already meet it.
  if (!fromRange) return;
  const MarkerListEntry* pi = FindMarkerOfType(project, kMarkerPunchIn);
  const MarkerListEntry* po = FindMarkerOfType(project, kMarkerPunchOut);
  const bool meets = (pi && po && pi->mle_Start <= r.ri_Right && po->mle_Start >= r.ri_Left) ||
                     (pi && !po && pi->mle_Start <= r.ri_Right) ||
                     (!pi && po && po->mle_Start >= r.ri_Left);
  if (meets) return;
  const int64_t left = r.ri_Left, right = r.ri_Right;
  SetPunchMarker(project, kPunchIn, left);
  SetPunchMarker(project, kPunchOut, right);
}

bool GetPunchMarkerPositions(ProjektInfo* project, int64_t* in, int64_t* out) {
  if (!project) return false;
  const MarkerListEntry* pi = FindMarkerOfType(project, kMarkerPunchIn);
  const MarkerListEntry* po = FindMarkerOfType(project, kMarkerPunchOut);
  if (!pi && !po) return false;
  const RangeInfo& r = project->pi_RangeInfo;
  if (in) *in = pi ? pi->mle_Start : r.ri_Left;
  if (out) *out = po ? po->mle_Start : r.ri_Right > r.ri_Left ? r.ri_Right : project->pi_Length;
  return true;
}
