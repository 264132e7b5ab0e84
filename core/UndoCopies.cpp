#include "core/UndoCopies.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/AccessLocks.h"
#include "core/FailureReport.h"
#include "core/Memory.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectNotifications.h"
#include "core/ProjectRecords.h"
#include "core/Requesters.h"
#include "core/SampleStore.h"
#include "core/SampleStoreHooks.h"
#include "core/Settings.h"
#include "core/SpinLock.h"
#include "core/Texts.h"
#include "core/TrackCurves.h"
#include "core/UndoServices.h"
#include "platform/base/Time.h"

namespace {

constexpr const char* kSource = "INTERN";
constexpr uint32_t kMergeWindowMs = 20000;
constexpr int kMergeTextMax = 4095;

ProjektInfo* asProject(ListNode* n) { return reinterpret_cast<ProjektInfo*>(n); }
SampleInfo* asSample(ListNode* n) { return reinterpret_cast<SampleInfo*>(n); }

// The state kept between copies, one set for the whole program.
struct LastCopy {
  int nameId = 0;
  int key = 0;
  uint32_t time = 0;
  bool valid = false;
  const void* pointer = nullptr;
  std::string text;
};
LastCopy g_last;

ProjektInfo* g_suspended = nullptr;
int g_suspendDepth = 0;

bool g_deferring = false;
std::vector<VSTPlugin*> g_deferred;

uint32_t nowMs() {
  if (auto f = undoServices().tickCountMs) return f();
  return plat::tickCountMs();
}

bool vipUndoOn() { return (MainSettings.UndoFlags & 1) != 0; }

bool isWave(const ProjektInfo* p) { return p->pi_Kind == kProjektKindWave; }

bool isMaster(const SampleInfo* t) { return (t->si_TrackKind & kTrackKindMaster) != 0; }

ProjektInfo* copyAt(ProjektInfo* project, int position) {
  if (position < 0) return nullptr;
  ListNode* n = ListFirst(&project->pi_UndoList);
  for (int i = 0; n && i < position; ++i) n = ListNext(n);
  return n ? asProject(n) : nullptr;
}

void emptyEntryLists(ProjektInfo* p) {
  FreePlayList(&p->pi_Ranges, &p->pi_RangeCount, 0);
  FreePlayList(&p->pi_Markers[0], &p->pi_MarkerCount[0], 0);
  FreePlayList(&p->pi_Markers[1], &p->pi_MarkerCount[1], 0);
}

void releaseObjects(SampleInfo* track) {
  if (auto f = undoServices().releaseTrackObjects)
    f(track);
  else
    FreePlayList(&track->si_Objects, &track->si_ObjectCount, 0);
}

// The per-track fields an undo copy keeps and a restore gives back.
void copyTrackFields(SampleInfo* to, const SampleInfo* from) {
  to->si_FolderTracks = from->si_FolderTracks;
  to->si_Flags2 = from->si_Flags2;
  to->si_TrackKind = from->si_TrackKind;
  to->si_MidiOutDevice = from->si_MidiOutDevice;
  to->si_MidiInDevice = from->si_MidiInDevice;
  to->si_CurveView = from->si_CurveView;
  // The track helpers' words (AudioEffects/TrackHelpers.h).
  to->si_InputRouteCount = from->si_InputRouteCount;
  std::memcpy(to->si_InputRoutes, from->si_InputRoutes, sizeof to->si_InputRoutes);
  std::memcpy(to->si_SizeCodes, from->si_SizeCodes, sizeof to->si_SizeCodes);
  to->si_AutomationMode = from->si_AutomationMode;
  to->si_Instrument = from->si_Instrument;
  std::memcpy(to->si_Name, from->si_Name, sizeof to->si_Name);
  std::memcpy(to->si_Label, from->si_Label, sizeof to->si_Label);
}

void copyViewRecords(SampleInfo* to, const SampleInfo* from, int displays) {
  for (int d = 0; d < displays && d < 3; ++d) {
    ProjektInfo* owner = to->si_Displays[d].project;
    to->si_Displays[d] = from->si_Displays[d];
    to->si_Displays[d].project = owner ? owner : from->si_Displays[d].project;
  }
}

std::string stepName(int nameId, bool withText, const std::string& text) {
  std::string name;
  if (nameId == 0) {
    name = "Unknown";
  } else if (nameId >= 0x100000) {
    const int command = nameId - 0x100000;
    char path[1024] = "";
    if (auto f = undoServices().menuPathForCommand) {
      if (!f(command, path, sizeof path)) path[0] = 0;
    }
    name = path;
    if (command == kCommandUndo) {
      if (name.size() > 359) name.resize(359);
      name.insert(name.begin(), '*');
    } else if (name.size() > 360) {
      name.resize(360);
    }
  } else {
    name = LoadTextById(static_cast<uint32_t>(nameId), "");
  }
  if (withText) name += " " + text;
  const plat::LocalTime t = plat::localTime();
  char clock[16];
  std::snprintf(clock, sizeof clock, "\t%02d:%02d:%02d", t.hour, t.minute, t.second);
  return name + clock;
}

bool makeStubTracks(ProjektInfo* copy, ProjektInfo* project) {
  for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n)) {
    SampleCreateParams stub;
    stub.np_Length = 10;
    stub.np_Bits = 16;
    stub.np_SampleFlags = kStorageRam | (project->pi_Kind == kProjektKindVip ? kSiNoMemory : 0);
    SampleInfo* t = CreateSample(copy, &stub, nullptr);
    if (!t) return false;
    ListAddTail(&copy->pi_Samples, &t->si_Node, &copy->pi_Mode, 0);
  }
  return true;
}

void deleteTrack(ProjektInfo* project, SampleInfo* t) {
  ListRemove(&t->si_Node, &project->pi_Mode, 0);
  t->si_State |= kSiStateBeingDeleted;
  if (auto f = undoServices().releaseTrackMixer) f(t);
  releaseObjects(t);
  DeleteOneSample(project, t, 0x1000);
}

int countCdMarkers(ProjektInfo* p) {
  if (auto f = undoServices().countCdTrackMarkers) return f(p);
  return 0;
}

// Ends a restore however it is left: deferral off, deferred resets done,
// the use-lock given back.
struct RestoreScope {
  explicit RestoreScope(ProjektInfo* p) : project(p) {
    locked = SpinLockEnter(&project->pi_UseLock, 999999, 0) != 0;
    g_deferred.clear();
    g_deferring = true;
  }
  ~RestoreScope() {
    EndPluginDeferral();
    if (locked) SpinLockLeave(&project->pi_UseLock);
  }
  ProjektInfo* project;
  bool locked = false;
};

// Puts the live tracks into the copy's track set and order. True when the
// track set changed.
bool restoreTrackSet(ProjektInfo* project, ProjektInfo* copy, bool* restartInput) {
  UndoServices& s = undoServices();
  bool changed = false;
  if (s.mixerDetachTracks) s.mixerDetachTracks(project);
  auto knownInCopy = [&](SampleInfo* t) {
    return FindTrackByIdentity(copy, t->si_Identity, t->si_TrackId);
  };
  if (project->pi_Mode > copy->pi_Mode) {
    std::vector<SampleInfo*> unknown;
    for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n))
      if (!knownInCopy(asSample(n)) && !isMaster(asSample(n))) unknown.push_back(asSample(n));
    for (SampleInfo* t : unknown) {
      if (project->pi_Mode <= copy->pi_Mode) break;
      deleteTrack(project, t);
      changed = true;
    }
    // Still too many: from the front, never the master.
    for (ListNode* n = ListFirst(&project->pi_Samples); n && project->pi_Mode > copy->pi_Mode;) {
      ListNode* next = ListNext(n);
      if (!isMaster(asSample(n))) {
        deleteTrack(project, asSample(n));
        changed = true;
      }
      n = next;
    }
  } else if (project->pi_Mode < copy->pi_Mode && s.newTrackLike) {
    SampleInfo* first = asSample(ListFirst(&project->pi_Samples));
    while (project->pi_Mode < copy->pi_Mode) {
      int index = project->pi_Mode;
      int i = 0;
      for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n), ++i)
        if (isMaster(asSample(n))) {
          index = i;
          break;
        }
      SampleInfo* t = s.newTrackLike(project, first, index, 0);
      if (!t) break;
      t->si_Identity = 0;
      t->si_TrackId = -1;
      if (first) copyViewRecords(t, first, 3);
      changed = true;
    }
  }
  if (changed) *restartInput = true;

  // The copy's order by identity; a track of id -1 stands in for a missing
  // one. Tracks that match nothing keep their relative order at the end.
  std::vector<SampleInfo*> live;
  for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n))
    live.push_back(asSample(n));
  std::vector<SampleInfo*> order;
  std::vector<bool> used(live.size(), false);
  std::vector<SampleInfo*> missing;
  for (ListNode* n = ListFirst(&copy->pi_Samples); n; n = ListNext(n)) {
    SampleInfo* ct = asSample(n);
    SampleInfo* match = nullptr;
    for (size_t i = 0; i < live.size(); ++i)
      if (!used[i] && live[i]->si_Identity == ct->si_Identity &&
          live[i]->si_TrackId == ct->si_TrackId) {
        match = live[i];
        used[i] = true;
        break;
      }
    if (!match)
      for (size_t i = 0; i < live.size(); ++i)
        if (!used[i] && live[i]->si_TrackId == -1) {
          match = live[i];
          used[i] = true;
          match->si_TrackId = -2;
          break;
        }
    order.push_back(match);
  }
  for (size_t i = 0, k = 0; i < order.size(); ++i) {
    if (order[i]) continue;
    while (k < live.size() && used[k]) ++k;
    if (k < live.size()) {
      order[i] = live[k];
      used[k] = true;
    }
  }
  order.erase(std::remove(order.begin(), order.end(), nullptr), order.end());
  for (size_t i = 0; i < live.size(); ++i)
    if (!used[i]) order.push_back(live[i]);
  bool moved = false;
  for (size_t i = 0; i < order.size(); ++i)
    if (order[i] != live[i]) moved = true;
  if (moved) {
    while (ListRemHead(&project->pi_Samples, &project->pi_Mode, 0)) {
    }
    for (SampleInfo* t : order)
      ListAddTail(&project->pi_Samples, &t->si_Node, &project->pi_Mode, 0);
    changed = true;
  }
  int index = 0;
  for (SampleInfo* t : order) t->si_TrackIndex = index++;
  if (s.mixerRebuildStrips) s.mixerRebuildStrips(project);
  for (int d = 0; d < 3; ++d) {
    if (project->pi_VisibleEndChannels[d] > project->pi_Mode) {
      project->pi_VisibleEndChannels[d] = project->pi_Mode;
      if (project->pi_VisibleStartChannels[d] > project->pi_Mode)
        project->pi_VisibleStartChannels[d] = project->pi_Mode;
      if (s.clearDisplayZoomMemory) s.clearDisplayZoomMemory(project, d);
    }
  }
  return changed;
}

// What a restore puts into the project, made before anything changes, so
// that a restore without memory leaves the project as it was: the copy's
// markers and ranges (full restore) and, per track of the copy, its objects
// and curves on a record of the same identity.
struct Staged {
  ProjektInfo* lists = nullptr;
  ~Staged() {
    if (!lists) return;
    while (ListNode* n = ListRemHead(&lists->pi_Samples, &lists->pi_Mode, -2)) {
      releaseObjects(asSample(n));
      FreeTrackCurves(asSample(n));
      FreeSampleRecord(asSample(n));
    }
    emptyEntryLists(lists);
    FreeProjektRecord(lists);
  }
  // The staged track for a track of the copy (same place in the list).
  SampleInfo* trackFor(ProjektInfo* copy, SampleInfo* ct) {
    ListNode* m = ListFirst(&lists->pi_Samples);
    for (ListNode* n = ListFirst(&copy->pi_Samples); n && m; n = ListNext(n), m = ListNext(m))
      if (asSample(n) == ct) return asSample(m);
    return nullptr;
  }
};

bool stageRestore(Staged& staged, ProjektInfo* project, ProjektInfo* copy, bool full) {
  UndoServices& s = undoServices();
  staged.lists = AllocProjektRecord();
  if (!staged.lists) return false;
  ProjektInfo* lists = staged.lists;
  if (full) {
    if (s.copyCursorEntriesInRange &&
        !s.copyCursorEntriesInRange(copy, lists, 0, INT64_MAX, 0, 0, 1.0f))
      return false;
    if (s.copyRangeEntriesInRange && !s.copyRangeEntriesInRange(copy, lists, 0, INT64_MAX))
      return false;
  }
  for (ListNode* n = ListFirst(&copy->pi_Samples); n; n = ListNext(n)) {
    SampleInfo* ct = asSample(n);
    SampleInfo* t = AllocSampleRecord();
    if (!t) return false;
    ListAddTail(&lists->pi_Samples, &t->si_Node, &lists->pi_Mode, -2);
    t->si_Identity = ct->si_Identity;
    t->si_TrackId = ct->si_TrackId;
    if (s.copyTrackObjects && !s.copyTrackObjects(project, copy, t, ct, 0, copy->pi_Length,
                                                  kCopyObjectsForRestore, nullptr))
      return false;
  }
  if (s.copyRubberBandsInRange && !s.copyRubberBandsInRange(lists, copy, 0, INT64_MAX))
    return false;
  return true;
}

void takeStaged(SampleInfo* to, SampleInfo* staged) {
  ListAppendList(&to->si_Objects, &to->si_ObjectCount, &staged->si_Objects,
                 &staged->si_ObjectCount);
  ListAppendList(&to->si_Curves, &to->si_CurveCount, &staged->si_Curves, &staged->si_CurveCount);
  to->si_CurrentCurve = staged->si_CurrentCurve;
}

// The restore: 1 or 0 as RestoreUndoStep, -1 when it could not be made
// (the project is then unchanged).
int restoreStep(ProjektInfo* project, unsigned flags);

}  // namespace

void SetUndoClockForTesting(uint32_t (*clock)()) { undoServices().tickCountMs = clock; }

void ResetUndoStateForTesting() {
  g_last = LastCopy{};
  g_suspended = nullptr;
  g_suspendDepth = 0;
  g_deferring = false;
  g_deferred.clear();
}

ProjektInfo* CreateUndoProjekt(ProjektInfo* project, int nameId, unsigned flags, int mergeKey,
                               const void* mergeData) {
  if (!project) return nullptr;
  if (!vipUndoOn() && !(flags & kUndoEvenWhenOff)) return nullptr;
  if (project == g_suspended && g_suspendDepth > 0) return nullptr;
  if (!(flags & kUndoKeepChanges)) ++project->pi_Changes;
  if (project->pi_State & 0x20000) return nullptr;
  if (!undoServices().copyTrackObjects) return nullptr;
  DeleteRedoSteps(project, 0);

  const uint32_t now = nowMs();
  const bool byText = (flags & kUndoMergeText) != 0;
  int key = mergeKey;
  if (key != 0) {
    bool keep = false;
    if ((flags & kUndoAllowMerge) && g_last.valid) {
      const uint32_t elapsed = now - g_last.time;
      const bool inTime = static_cast<int32_t>(elapsed) >= 0 && elapsed < kMergeWindowMs;
      bool sameData = true;
      if (mergeData) {
        sameData =
            byText
                ? g_last.pointer == nullptr &&
                      g_last.text ==
                          std::string(static_cast<const char*>(mergeData)).substr(0, kMergeTextMax)
                : g_last.pointer == mergeData;
      }
      keep = inTime && nameId != 0 && nameId == g_last.nameId && sameData;
    }
    // Without the merge flag no step merges with the one before.
    if (!keep && key > 0) key = -key;
  }
  if (key > 0 && g_last.valid && key == std::abs(g_last.key) && project->pi_UndoCount > 0)
    DeleteUndoProjekt(asProject(ListFirst(&project->pi_UndoList)), project, 0);

  g_last.nameId = nameId;
  g_last.key = key;
  g_last.time = now;
  g_last.valid = true;
  if (byText) {
    g_last.text = mergeData ? std::string(static_cast<const char*>(mergeData)) : std::string();
    if (g_last.text.size() > kMergeTextMax) g_last.text.resize(kMergeTextMax);
    g_last.pointer = nullptr;
  } else {
    g_last.pointer = mergeData;
    g_last.text.clear();
  }

  const int levels = MainSettings.UndoLevels;
  if (project->pi_UndoCount > 0 && project->pi_UndoCount >= levels) {
    ListNode* oldest = ListLast(&project->pi_UndoList);
    if (asProject(oldest)->pi_UndoKeep)
      oldest = project->pi_UndoCount >= 2 ? ListPrev(oldest) : nullptr;
    if (oldest) DeleteUndoProjekt(asProject(oldest), project, 0);
  }

  ProjektInfo* previous = asProject(ListFirst(&project->pi_UndoList));
  ProjektInfo* copy = AllocProjektRecord();
  if (!copy) return nullptr;
  copy->pi_Flags2 = kPiFlags2UndoCopy | ((project->pi_Flags3 & 0x1000) ? 0x1000u : 0u);
  copy->pi_Kind = project->pi_Kind;
  copy->pi_BeatsPerBar = project->pi_BeatsPerBar;
  copy->pi_BeatUnit = project->pi_BeatUnit;
  copy->pi_Tempo = project->pi_Tempo;
  copy->pi_SamplesPerBeat = project->pi_SamplesPerBeat;
  copy->pi_TicksPerQuarter = project->pi_TicksPerQuarter;
  copy->pi_Displays = project->pi_Displays;
  copy->pi_OptionSet = project->pi_OptionSet;
  copy->pi_ViewFlags = project->pi_ViewFlags;
  copy->pi_State = project->pi_State & 0x120000;
  copy->pi_RangeInfo = project->pi_RangeInfo;
  copy->pi_Changes = project->pi_Changes;
  std::memcpy(copy->pi_VisibleStartChannels, project->pi_VisibleStartChannels,
              sizeof copy->pi_VisibleStartChannels);
  std::memcpy(copy->pi_VisibleEndChannels, project->pi_VisibleEndChannels,
              sizeof copy->pi_VisibleEndChannels);
  copy->pi_Length = project->pi_Length;
  copy->pi_SampleRate = project->pi_SampleRate;
  copy->pi_CurrentDisplay = 0;
  copy->pi_CurrentEntry = nullptr;
  copy->pi_HasFileName = 0;
  copy->pi_UndoKeep = 0;
  copy->pi_TimeFormat = 1;

  const std::string name = stepName(nameId, byText && !g_last.text.empty(), g_last.text);
  CopyTextCut(copy->pi_UndoName, sizeof copy->pi_UndoName, name);

  ListAddHead(&project->pi_UndoList, &copy->pi_Node, &project->pi_UndoCount, -2);
  if (!makeStubTracks(copy, project)) {
    DeleteUndoProjekt(copy, project, 0);
    return nullptr;
  }

  UndoServices& s = undoServices();
  copy->pi_Length = project->pi_Length;
  ListNode* cn = ListFirst(&copy->pi_Samples);
  for (ListNode* n = ListFirst(&project->pi_Samples); n && cn; n = ListNext(n), cn = ListNext(cn)) {
    SampleInfo* from = asSample(n);
    SampleInfo* to = asSample(cn);
    to->si_Identity = from->si_Identity;
    to->si_TrackId = from->si_TrackId;
    copyTrackFields(to, from);
    to->si_TrackIndex = from->si_TrackIndex;
    to->si_TrackNumber = from->si_TrackNumber;
    if (s.copyTrackObjects && !s.copyTrackObjects(copy, project, to, from, 0, project->pi_Length,
                                                  kCopyObjectsForUndo, previous)) {
      DeleteUndoProjekt(copy, project, 0);
      return nullptr;
    }
    copyViewRecords(to, from, project->pi_Displays);
    if (s.copyTrackMixer) s.copyTrackMixer(to, from);
  }
  CopyDisplayViewState(project, copy);
  bool copied = true;
  if (s.copyRangeEntriesInRange)
    copied = s.copyRangeEntriesInRange(project, copy, 0, project->pi_Length) != 0;
  if (copied && s.copyCursorEntriesInRange)
    copied = s.copyCursorEntriesInRange(project, copy, 0, project->pi_Length, 0, 0, 1.0f) != 0;
  if (copied && s.copyRubberBandsInRange)
    copied = s.copyRubberBandsInRange(copy, project, 0, project->pi_Length) != 0;
  if (!copied) {
    DeleteUndoProjekt(copy, project, 0);
    return nullptr;
  }
  project->pi_RedoCount = 0;
  if (s.cloneSideChains) s.cloneSideChains(copy, project);
  return copy;
}

void DeleteUndoProjekt(ProjektInfo* copy, ProjektInfo* owner, int list) {
  if (!copy) {
    ReportInternalFailure("No ProjektInfo in DeleteUndoProjekt", kSource, __LINE__, nullptr);
    return;
  }
  UndoServices& s = undoServices();
  if (s.freeSideChains) s.freeSideChains(copy);
  while (ListNode* n = ListRemHead(&copy->pi_Samples, &copy->pi_Mode, 0)) {
    SampleInfo* t = asSample(n);
    t->si_State |= kSiStateBeingDeleted;
    if (s.releaseTrackMixer) s.releaseTrackMixer(t);
    releaseObjects(t);
    DeleteOneSample(copy, t, 0x1000);
  }
  emptyEntryLists(copy);
  if (owner && list == 0) {
    bool linked = false;
    for (ListNode* n = ListFirst(&owner->pi_UndoList); n; n = ListNext(n))
      if (n == &copy->pi_Node) linked = true;
    if (linked) ListRemove(&copy->pi_Node, &owner->pi_UndoCount, -2);
  }
  FreeProjectExtData(copy);
  FreeProjektRecord(copy);
}

void ClearUndoList(ProjektInfo* project, int keepOne, int list) {
  if (!project) return;
  const int keep = keepOne ? 1 : 0;
  while (project->pi_UndoCount > keep) {
    ListNode* oldest = ListLast(&project->pi_UndoList);
    if (!oldest) break;
    DeleteUndoProjekt(asProject(oldest), project, list);
  }
  project->pi_RedoCount = 0;
}

void DeleteRedoSteps(ProjektInfo* project, int list) {
  if (!project) return;
  for (int i = 0; i < project->pi_RedoCount; ++i) {
    ListNode* newest = ListFirst(&project->pi_UndoList);
    if (!newest) break;
    DeleteUndoProjekt(asProject(newest), project, list);
  }
  project->pi_RedoCount = 0;
  if (auto f = undoServices().ageOwnedProjects) f(project);
}

void DeleteAllUndoCopies(ProjektInfo* project) {
  if (!project) return;
  while (ListNode* n = ListFirst(&project->pi_UndoList))
    DeleteUndoProjekt(asProject(n), project, 0);
  project->pi_RedoCount = 0;
}

void MarkUndoCopiesChanged(ProjektInfo* project) {
  if (!project) return;
  for (ListNode* n = ListFirst(&project->pi_UndoList); n; n = ListNext(n))
    if (asProject(n)->pi_Changes == 0) asProject(n)->pi_Changes = 1;
}

void CopyDisplayViewState(ProjektInfo* from, ProjektInfo* to) {
  if (!from || !to) return;
  ListNode* b = ListFirst(&to->pi_Samples);
  for (ListNode* a = ListFirst(&from->pi_Samples); a && b; a = ListNext(a), b = ListNext(b)) {
    for (int d = 0; d < from->pi_Displays && d < 3; ++d) {
      const TrackView& src = asSample(a)->si_Displays[d];
      TrackView& dst = asSample(b)->si_Displays[d];
      dst.s0 = src.s0;
      dst.s1 = src.s1;
      dst.h = src.h;
      dst.topLevel = src.topLevel;
      dst.bottomLevel = src.bottomLevel;
    }
  }
}

int SyncCurrentUndoView(ProjektInfo* project) {
  if (!project || project->pi_Kind != kProjektKindVip || !vipUndoOn()) return 0;
  if (project->pi_UndoCount < 1) return 0;
  ProjektInfo* copy = copyAt(project, project->pi_RedoCount + 1);
  if (!copy) return 0;
  CopyDisplayViewState(project, copy);
  copy->pi_RangeInfo = project->pi_RangeInfo;
  const bool playing = sampleStoreHooks().isPlaying && sampleStoreHooks().isPlaying();
  if (!playing)
    if (auto f = undoServices().surroundFollowAutomation) f(project->pi_RangeInfo.ri_Left, project);
  return 1;
}

int RestoreUndoStep(ProjektInfo* project, unsigned flags) {
  const int result = restoreStep(project, flags);
  return result < 0 ? 0 : result;
}

namespace {

int restoreStep(ProjektInfo* project, unsigned flags) {
  if (!project) return 0;
  ProjektInfo* copy = copyAt(project, project->pi_RedoCount);
  if (!copy || copy->pi_Mode == 0) return 0;
  UndoServices& s = undoServices();
  const bool full = (flags & 0x7E) == 0;
  const bool keepFields = (flags & 8) != 0;
  Staged staged;
  if (!stageRestore(staged, project, copy, full)) return -1;

  int editedId = 0;
  if (s.objectEditorObject)
    if (PlayListEntry* e = s.objectEditorObject()) editedId = e->ple_Id;

  CPlayBufferLock playBuffer;
  RestoreScope scope(project);
  project->pi_Flags3 &= ~0x20u;
  project->pi_Length = copy->pi_Length;
  int result = (countCdMarkers(copy) != 0) != (countCdMarkers(project) != 0) ? 1 : 0;
  const int tracksBefore = project->pi_Mode;

  if (full) {
    emptyEntryLists(project);
    for (int list = 0; list < 2; ++list)
      ListAppendList(&project->pi_Markers[list], &project->pi_MarkerCount[list],
                     &staged.lists->pi_Markers[list], &staged.lists->pi_MarkerCount[list]);
    ListAppendList(&project->pi_Ranges, &project->pi_RangeCount, &staged.lists->pi_Ranges,
                   &staged.lists->pi_RangeCount);
    project->pi_BeatsPerBar = copy->pi_BeatsPerBar;
    project->pi_BeatUnit = copy->pi_BeatUnit;
    project->pi_Tempo = copy->pi_Tempo;
    project->pi_TicksPerQuarter = copy->pi_TicksPerQuarter;
    project->pi_Changes = copy->pi_Changes;
    project->pi_SampleRate = copy->pi_SampleRate;
    project->pi_Flags2 = (project->pi_Flags2 & ~0x10000u) | (copy->pi_Flags2 & 0x10000u);
    if (project->pi_Flags3 & 0x1000) {
      project->pi_Flags3 &= ~0x1000u;
      if (s.mainWindowCommand) s.mainWindowCommand(32813);
    }
  }

  for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n)) {
    FreeTrackCurves(asSample(n));
    releaseObjects(asSample(n));
  }

  bool restartInput = false;
  bool trackSetChanged = false;
  if (full) trackSetChanged = restoreTrackSet(project, copy, &restartInput);
  if (trackSetChanged) result = 1;

  for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n)) {
    SampleInfo* t = asSample(n);
    SampleInfo* ct = FindTrackByIdentity(copy, t->si_Identity, t->si_TrackId);
    if (!ct && full) {
      // A new track standing in for one of the copy's: the copy's track at
      // its place.
      int i = 0;
      for (ListNode* m = ListFirst(&project->pi_Samples); m != n; m = ListNext(m)) ++i;
      ListNode* c = ListFirst(&copy->pi_Samples);
      for (int k = 0; c && k < i; ++k) c = ListNext(c);
      if (c) {
        ct = asSample(c);
        t->si_Identity = ct->si_Identity;
        t->si_TrackId = ct->si_TrackId;
      }
    }
    if (!ct) continue;
    if (!keepFields) {
      if ((t->si_Flags2 ^ ct->si_Flags2) & 0x100) restartInput = true;
      const int32_t index = t->si_TrackIndex;
      copyTrackFields(t, ct);
      t->si_TrackIndex = index;
    }
    // The objects and curves were released above for every restore, so
    // they come back for every restore.
    if (SampleInfo* ready = staged.trackFor(copy, ct)) takeStaged(t, ready);
    if (!keepFields && !isMaster(t) && s.copyTrackMixer) s.copyTrackMixer(t, ct);
  }

  if (full && s.clampRangesToProjectEnd) s.clampRangesToProjectEnd(project);
  if (full && s.cloneSideChains) s.cloneSideChains(project, copy);

  if (tracksBefore != project->pi_Mode) restartInput = true;
  if (s.updateMonitoring) s.updateMonitoring(project, restartInput ? 1 : 0);
  if (s.sortMarkersAndNumberCdTracks) s.sortMarkersAndNumberCdTracks(project);
  if (s.recalcTempoMap) s.recalcTempoMap(project);
  if (trackSetChanged && s.selectMasterSection) s.selectMasterSection(project);
  if (s.mixerRefreshStrips) s.mixerRefreshStrips(project);
  if (sampleStoreHooks().isRecording && sampleStoreHooks().isRecording() && s.recordingTakeTracks)
    s.recordingTakeTracks(project);
  if (editedId && s.setObjectEditorObject) {
    PlayListEntry* again = s.findObjectTrackAndIndex
                               ? s.findObjectTrackAndIndex(project, editedId, nullptr, nullptr)
                               : nullptr;
    s.setObjectEditorObject(project, again, 0);
  }
  if (s.refreshMidiEditor) s.refreshMidiEditor(project);
  BroadcastProjectEvent(project, 20, 0);
  return result;
}

}  // namespace

void UndoProjectStep(ProjektInfo* project, unsigned flags) {
  if (!project) return;
  if (isWave(project)) {
    if (auto f = undoServices().waveUndo) f(project);
    return;
  }
  if (!vipUndoOn()) {
    if (flags & 0x100) MessageBoxId(21285, 0);
    return;
  }
  if (project->pi_RedoCount + 1 < project->pi_UndoCount) {
    if ((flags & 0x200) && project->pi_RedoCount == 0) {
      ProjektInfo* newest = asProject(ListFirst(&project->pi_UndoList));
      if (newest->pi_UndoName[0] != '*' &&
          CreateUndoProjekt(project, 0x100000 + kCommandUndo, kUndoKeepChanges, 0, nullptr))
        ++project->pi_RedoCount;
    }
    // The snapshot may have trimmed the oldest copy.
    if (project->pi_RedoCount + 1 < project->pi_UndoCount) {
      ++project->pi_RedoCount;
      if (restoreStep(project, flags & ~0x300u) < 0) --project->pi_RedoCount;
      return;
    }
  }
  MessageBoxId(21284, 0);
}

void RedoProjectStep(ProjektInfo* project) {
  if (!project) return;
  if (isWave(project)) {
    if (auto f = undoServices().waveRedo) f(project);
    return;
  }
  if (!vipUndoOn()) {
    MessageBoxId(21285, 0);
    return;
  }
  if (project->pi_RedoCount > 0) {
    --project->pi_RedoCount;
    if (restoreStep(project, 1) < 0) ++project->pi_RedoCount;
    return;
  }
  MessageBoxId(21283, 0);
}

void SuspendUndo(ProjektInfo* project) {
  if (g_suspendDepth > 0 && g_suspended != project) return;
  g_suspended = project;
  ++g_suspendDepth;
}

void ResumeUndo(ProjektInfo* project) {
  if (g_suspended != project || g_suspendDepth <= 0) return;
  if (--g_suspendDepth == 0) g_suspended = nullptr;
}

int DeferPluginReset(VSTPlugin* plugin) {
  if (!g_deferring) return 0;
  if (std::find(g_deferred.begin(), g_deferred.end(), plugin) == g_deferred.end())
    g_deferred.push_back(plugin);
  return 1;
}

int CancelPluginReset(VSTPlugin* plugin) {
  if (!g_deferring) return 0;
  g_deferred.erase(std::remove(g_deferred.begin(), g_deferred.end(), plugin), g_deferred.end());
  return 1;
}

void EndPluginDeferral() {
  g_deferring = false;
  std::vector<VSTPlugin*> pending;
  pending.swap(g_deferred);
  if (auto f = undoServices().resetPlugin)
    for (VSTPlugin* p : pending) f(p);
}
