#include "app/DocumentChecks.h"

#include <map>

#include "DSP/RangeCommandFrame.h"
#include "arranger/model/ObjectPositions.h"
#include "core/Lists.h"
#include "core/Progress.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/Requesters.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "core/UndoCopies.h"
#include "core/WaveMode.h"
#include "formats/AudioInterfaces.h"
#include "formats/SampleLookup.h"
#include "platform/ui/wnd/Window.h"
#include "project/ProjectNotifications.h"
#include "record/InputMonitoring.h"

PlayListEntry* LastSelectedObject = nullptr;
std::atomic<int> ProcessingRuns{0};
std::atomic<int> ProcessingSilent{0};

namespace {

constexpr uint32_t kFlagsDocumentUpdates = 0x80;
// "Flags3" bit 1 of the record set-up: input monitoring on.
constexpr uint32_t kFlags3MonitoringOn = 0x2;

void warn(uint32_t text) { MessageBoxId(text, kMbOk | kMbIconWarning); }

void setEnabled(plat::CommandUi* ui, bool on) {
  if (ui) ui->enable(on);
}

template <typename F>
void forEachTrack(ProjektInfo* p, F&& f) {
  if (!p) return;
  for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n))
    f(reinterpret_cast<SampleInfo*>(n));
}

template <typename F>
void forEachObject(ProjektInfo* p, F&& f) {
  forEachTrack(p, [&](SampleInfo* t) {
    for (ListNode* n = ListFirst(&t->si_Objects); n; n = ListNext(n)) {
      auto* e = reinterpret_cast<PlayListEntry*>(n);
      if (e->ple_Kind == kEntryObject) f(e);
    }
  });
}

SampleInfo* firstTrack(ProjektInfo* p) {
  return p ? reinterpret_cast<SampleInfo*>(ListFirst(&p->pi_Samples)) : nullptr;
}

bool twoChannels(const SampleInfo* s) { return s && s->si_Channels == 2; }

bool midiSource(const PlayListEntry* e) {
  return e->ple_Project && (e->ple_Project->pi_Flags & kPiFlagMidi);
}

bool midiSample(const PlayListEntry* e) {
  return e->ple_Sample && (e->ple_Sample->si_Flags & kPiFlagMidiAny);
}

bool protectedHdSource(const PlayListEntry* e) {
  return e->ple_Project && IsHdWaveProject(e->ple_Project) &&
         (e->ple_Project->pi_State & kPiStateFilesProtected);
}

bool listedVip(ProjektInfo* p) { return p && IsVIPProject(p); }

int countSelected(ProjektInfo* p, unsigned flags) {
  int n = 0;
  forEachObject(p, [&](PlayListEntry* e) {
    if (!(e->ple_Flags & kPleSelected)) return;
    if ((flags & kCountWithSource) && !e->ple_Project) return;
    if ((flags & kCountNoMidi) && midiSource(e)) return;
    ++n;
  });
  return n;
}

// The selection-count cache: one slot per cached question.
struct CountSlot {
  ProjektInfo* project = nullptr;
  uint32_t time = 0;
  int count = -1;
};
CountSlot g_slots[3];
bool g_reset = false;
std::atomic<int> g_secondCacheReset{0};

int slotFor(unsigned flags) {
  switch (flags) {
    case 256:
      return 0;
    case 264:
      return 1;
    case 280:
      return 2;
    default:
      return -1;
  }
}

std::map<const ProjektInfo*, int>& undoDepths() {
  static std::map<const ProjektInfo*, int> depths;
  return depths;
}

}  // namespace

int GetCurrentTrackIndex(ProjektInfo* project) {
  if (!project) return 0;
  const int i = project->pi_CurrentTrack;
  return i >= 0 && i < project->pi_Mode ? i : 0;
}

bool DocumentUpdatesEnabled() {
  return (static_cast<uint32_t>(MainSettings.Flags) & kFlagsDocumentUpdates) != 0;
}

bool RecordingRuns() { return IsRecordingNow(1) != 0; }

bool IsWaveProject(const ProjektInfo* p) { return p && p->pi_Kind == kProjektKindWave; }
bool IsVip(const ProjektInfo* p) { return p && p->pi_Kind == kProjektKindVip; }
bool IsWaveModeVip(const ProjektInfo* p) { return IsVip(p) && (p->pi_State & kPiStateWaveMode); }
bool IsHdWaveProject(const ProjektInfo* p) { return IsWaveProject(p) && (p->pi_Flags & kSiDisk); }
bool HasContent(const ProjektInfo* p) { return p && p->pi_Length > 0; }
bool RangeEmpty(const ProjektInfo* p) {
  return !p || p->pi_RangeInfo.ri_Left == p->pi_RangeInfo.ri_Right;
}
bool FilesProtected(const ProjektInfo* p) {
  return IsHdWaveProject(p) && (p->pi_State & kPiStateFilesProtected) &&
         !(p->pi_State & kPiStateProtectionOverride);
}

int IsMidiProject(ProjektInfo* project, int vipGivesFalse, int extended) {
  if (!project) return 0;
  ProjektInfo* tested = project;
  if (IsVip(project)) {
    if (vipGivesFalse) return 0;
    PlayListEntry* e = FindSelectedObjectEx(project, nullptr, 0);
    tested = e ? e->ple_Project : nullptr;
    if (!tested) return 0;
  }
  const uint32_t mask = extended ? kPiFlagMidiAny : kPiFlagMidi;
  return (tested->pi_Flags & mask) ? 1 : 0;
}

int CheckDestructiveEdit(ProjektInfo* project, int allowWaveVip) {
  if (!project) return 0;
  if (IsMidiProject(project, 0, 1)) {
    warn(kTextNotInMidiProjects);
    return 0;
  }
  if (allowWaveVip && IsWaveModeVip(project)) return 1;
  if (IsWaveProject(project)) {
    if ((project->pi_State & kPiStateWriteProtected) &&
        !(project->pi_State & kPiStateProtectionOverride)) {
      warn(kTextReadOnlyProjectInfo);
      return 0;
    }
    return 1;
  }
  warn(kTextDestructiveWaveOnly);
  return 0;
}

void EnableForWaveEdit(ProjektInfo* project, plat::CommandUi* ui, int allowWaveVip) {
  bool on = false;
  if (project && !IsMidiProject(project, 0, 1))
    on = (IsWaveProject(project) && HasContent(project) && !FilesProtected(project)) ||
         (allowWaveVip && IsWaveModeVip(project));
  setEnabled(ui, on);
}

void EnableUnlessWriteProtected(ProjektInfo* project, plat::CommandUi* ui) {
  setEnabled(ui, !FilesProtected(project));
}

void EnableForWaveProject(ProjektInfo* project, plat::CommandUi* ui, int allowWaveVip) {
  setEnabled(ui, (IsWaveProject(project) && HasContent(project)) ||
                     (allowWaveVip && IsWaveModeVip(project)));
}

int CheckProjectWritable(ProjektInfo* project, int showMessage, int skipObjectCheck) {
  if (!project) return 0;
  if (IsWaveProject(project) || IsWaveModeVip(project)) {
    if (!(project->pi_State & kPiStateWriteProtected)) {
      if (IsMidiProject(project, 0, 1)) {
        if (showMessage) warn(kTextNotInMidiProjects);
        return 0;
      }
      return 1;
    }
    // The protection bits go only once the files really are writable.
    if ((project->pi_State & kPiStateProtectionOverride) &&
        ReopenProjectSampleFiles(project, 2, 0) != 0) {
      project->pi_State &= ~kPiStateWriteProtected;
      return 1;
    }
    warn(kTextReadOnlyProjectInfo);
    return 0;
  }
  if (skipObjectCheck) return 0;
  bool blocked = false;
  forEachObject(project, [&](PlayListEntry* e) {
    if ((e->ple_Flags & kPleSelected) && protectedHdSource(e)) blocked = true;
  });
  if (blocked) {
    warn(kTextVipSourcesProtected);
    return 0;
  }
  return 1;
}

int CheckVipSourcesWritable(ProjektInfo* project) {
  if (!IsVip(project)) return 0;
  bool blocked = false;
  forEachObject(project, [&](PlayListEntry* e) {
    if (protectedHdSource(e)) blocked = true;
  });
  if (blocked) {
    warn(kTextVipSourcesProtected);
    return 0;
  }
  return 1;
}

int CountSelectedObjects(ProjektInfo* project, unsigned flags) {
  if (!IsVip(project)) return 0;
  const int slot = (flags & kCountCached) ? slotFor(flags) : -1;
  if (slot < 0) return countSelected(project, flags);
  if (g_reset) {
    for (CountSlot& s : g_slots) s.count = -1;
    g_reset = false;
  }
  CountSlot& s = g_slots[slot];
  const uint32_t now = plat::GetTickCount();
  if (s.count >= 0 && s.project == project && now - s.time < kSelectionCacheMs) return s.count;
  s.project = project;
  s.time = now;
  s.count = countSelected(project, flags);
  return s.count;
}

void InvalidateSelectionCountCache() {
  g_reset = true;
  g_secondCacheReset = 1;
}

std::atomic<int>& SecondDocumentCacheReset() { return g_secondCacheReset; }

int CountMidiObjects(ProjektInfo* project) {
  if (!IsVip(project)) return 0;
  int n = 0;
  forEachObject(project, [&](PlayListEntry* e) {
    if (midiSource(e)) ++n;
  });
  return n;
}

void EnableForObjectProcessing(ProjektInfo* project, plat::CommandUi* ui) {
  bool on = false;
  if (!RecordingRuns() && HasContent(project)) {
    if (IsWaveProject(project)) {
      on = !FilesProtected(project) && !(project->pi_Flags & kPiFlagMidiAny);
    } else if (IsVip(project)) {
      bool midiSelected = false;
      forEachObject(project, [&](PlayListEntry* e) {
        if ((e->ple_Flags & kPleSelected) && midiSample(e)) midiSelected = true;
      });
      on = midiSelected ? IsWaveModeVip(project)
                        : (CountSelectedObjects(project, 280) > 0 || IsWaveModeVip(project));
    }
  }
  setEnabled(ui, on);
}

int CountStereoObjects(ProjektInfo* project) {
  if (!IsVip(project)) return 0;
  int n = 0;
  bool refused = false;
  forEachObject(project, [&](PlayListEntry* e) {
    if (refused || !(e->ple_Flags & kPleSelected)) return;
    ProjektInfo* src = e->ple_Project;
    SampleInfo* s = e->ple_Sample;
    if (!src || !s || (src->pi_Flags & kPiFlagMidiAny) ||
        (src->pi_Mode == 1 && s->si_Channels != 2)) {
      refused = true;
      return;
    }
    ++n;
  });
  return refused ? 0 : n;
}

void EnableForStereoProcessing(ProjektInfo* project, plat::CommandUi* ui) {
  bool on = false;
  if (!RecordingRuns() && HasContent(project)) {
    if (IsWaveModeVip(project)) {
      on = twoChannels(firstTrack(GetLinkedWaveProject(project)));
    } else if (IsWaveProject(project)) {
      // The override does not count here.
      const bool filesProtected =
          IsHdWaveProject(project) && (project->pi_State & kPiStateFilesProtected);
      on = !filesProtected && !(project->pi_Mode == 1 && !twoChannels(firstTrack(project)));
    } else if (IsVip(project)) {
      on = CountStereoObjects(project) > 0;
    }
  }
  setEnabled(ui, on);
}

void EnableIfObjectsSelected(ProjektInfo* project, plat::CommandUi* ui, int refreshLast) {
  const bool on =
      IsVip(project) && !IsWaveModeVip(project) && CountSelectedObjects(project, 256) > 0;
  if (on && refreshLast) {
    bool current = false;
    if (LastSelectedObject)
      forEachObject(project, [&](PlayListEntry* e) {
        if (e == LastSelectedObject && (e->ple_Flags & kPleSelected)) current = true;
      });
    if (!current) LastSelectedObject = FindSelectedObjectEx(project, nullptr, 1);
  }
  setEnabled(ui, on);
}

void EnableForVip(ProjektInfo* project, plat::CommandUi* ui, int excludeWaveVip) {
  setEnabled(ui, IsVip(project) && !(excludeWaveVip && IsWaveModeVip(project)));
}

void EnableForTrackRange(ProjektInfo* project, plat::CommandUi* ui, int orCurrentTrack) {
  bool on = false;
  if (IsVip(project) && !IsWaveModeVip(project)) {
    on = !RangeEmpty(project) && project->pi_RangeInfo.ri_StartChannel >= 0;
    if (!on && orCurrentTrack) on = GetCurrentTrackIndex(project) >= 0;
  }
  setEnabled(ui, on);
}

void EnableForClipPaste(ProjektInfo* project, plat::CommandUi* ui) {
  bool on = false;
  if (project && !FilesProtected(project)) {
    ProjektInfo* clip = FindClipboardSample(project->pi_Kind);
    on = clip && HasContent(clip) && clip != project;
  }
  setEnabled(ui, on);
}

int AnyProjectHasMidi() {
  if (!SysBase) return 0;
  for (ListNode* n = ListFirst(&SysBase->sb_PLProjekts); n; n = ListNext(n)) {
    auto* vip = reinterpret_cast<ProjektInfo*>(n);
    bool midi = false;
    forEachTrack(vip, [&](SampleInfo* t) {
      if (t->si_Flags & kPiFlagMidi) midi = true;
    });
    if (!midi)
      forEachObject(vip, [&](PlayListEntry* e) {
        if (midiSource(e)) midi = true;
      });
    if (midi) return 1;
  }
  for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n))
    if (reinterpret_cast<ProjektInfo*>(n)->pi_Flags & kPiFlagMidi) return 1;
  return 0;
}

int HasRangeNoMidi(ProjektInfo* project) {
  return project && !RangeEmpty(project) && !IsMidiProject(project, 0, 1) ? 1 : 0;
}

namespace {
bool midiWaveProject(const ProjektInfo* p) {
  return IsWaveProject(p) && (p->pi_Flags & kPiFlagMidi);
}
}  // namespace

int HasEditableRange(ProjektInfo* project) {
  return project && !RangeEmpty(project) && !midiWaveProject(project) &&
                 ProjectReaderFlag8Clear(project)
             ? 1
             : 0;
}

int HasWritableRange(ProjektInfo* project) {
  return project && !RangeEmpty(project) && !midiWaveProject(project) && !FilesProtected(project)
             ? 1
             : 0;
}

int CopyWaveRangeToClip(ProjektInfo* project) {
  if (!project) return 0;
  if (IsMidiProject(project, 0, 1)) {
    warn(kTextNotInMidiProjects);
    return 0;
  }
  auto copy = documentServices().copyRangeToWaveClip;
  // Without the edit operations nothing is copied, and nothing is claimed.
  if (!copy) return 0;
  ProcessingBracket bracket;
  return copy(project) ? 1 : 0;
}

int CanSplitStereo(ProjektInfo* project) {
  if (!project || RecordingRuns() || IsMidiProject(project, 0, 1)) return 0;
  if (IsWaveProject(project))
    return HasContent(project) && twoChannels(firstTrack(project)) && !FilesProtected(project) ? 1
                                                                                               : 0;
  if (IsWaveModeVip(project)) return twoChannels(firstTrack(GetLinkedWaveProject(project))) ? 1 : 0;
  if (IsVip(project)) {
    PlayListEntry* e = FindFirstSelectedObject(project);
    return e && twoChannels(e->ple_Sample) ? 1 : 0;
  }
  return 0;
}

ProcessingBracket::ProcessingBracket(bool silent) {
  ProcessingRuns = 1;
  processingCancelState().goOn = 1;
  if (silent) ProcessingSilent = 1;
}

ProcessingBracket::~ProcessingBracket() {
  processingCancelState().goOn = 1;
  ProcessingRuns = 0;
  ProcessingSilent = 0;
}

int ProcessingBracket::result() const { return processingCancelState().goOn.load(); }

bool InputMonitoringOn() {
  return (static_cast<uint32_t>(MainSettings.Flags3) & kFlags3MonitoringOn) != 0;
}

InputMonitoringPause::InputMonitoringPause(ProjektInfo* project) {
  if (!IsVip(project) || !InputMonitoringOn()) return;
  CloseInputMonitoringDevices(project, 0);
  project_ = project;
}

InputMonitoringPause::~InputMonitoringPause() { ReopenInputMonitoring(&project_); }

void ReopenInputMonitoring(ProjektInfo** holder) {
  if (!holder || !*holder) return;
  ProjektInfo* p = *holder;
  *holder = nullptr;
  // The operation may have closed the project.
  if (listedVip(p) && InputMonitoringOn()) OpenInputMonitoringDevices(p, p->pi_SampleRate, 0);
}

UndoBracket::UndoBracket(ProjektInfo* project, int undoCode, int mergeKey)
    : project_(project), code_(undoCode), mergeKey_(mergeKey) {
  if (!project_) return;
  outermost_ = undoDepths()[project_]++ == 0;
}

UndoBracket::~UndoBracket() {
  if (!project_) return;
  auto& depths = undoDepths();
  auto it = depths.find(project_);
  if (it == depths.end()) return;
  if (--it->second > 0) return;
  depths.erase(it);
  // The project may have gone while the group was open.
  if (outermost_ && (IsVIPProject(project_) || IsProjectLoaded(project_)))
    CreateUndoProjekt(project_, code_, 0, mergeKey_, nullptr);
}

int UndoBracketDepth(const ProjektInfo* project) {
  auto& depths = undoDepths();
  auto it = depths.find(project);
  return it == depths.end() ? 0 : it->second;
}
