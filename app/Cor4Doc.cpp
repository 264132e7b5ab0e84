#include "app/Cor4Doc.h"

#include <strings.h>

#include <cstdio>
#include <string>

#include "DSP/DestructiveEffect.h"
#include "DSP/RangeCommandFrame.h"
#include "NewStyleMixer/model/InternalProjects.h"
#include "app/CorMDIChildWnd.h"
#include "app/DocCommands.h"
#include "app/DocumentChecks.h"
#include "app/MainFrame.h"
#include "app/WindowPlacement.h"
#include "arranger/model/TrackDisplays.h"
#include "core/AccessLocks.h"
#include "core/FileNames.h"
#include "core/Lists.h"
#include "core/NewProjectRequest.h"
#include "core/ProgramState.h"
#include "core/ProjectFileNames.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/Requesters.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "engine/ASIO/AsioMonitoring.h"
#include "engine/DiskCache.h"
#include "engine/EngineServices.h"
#include "engine/MtcSync.h"
#include "engine/PlayUnit.h"
#include "engine/PlaybackControl.h"
#include "platform/base/Log.h"
#include "platform/ui/frame/FrameDefs.h"
#include "platform/ui/frame/MultiDocTemplate.h"
#include "platform/ui/wnd/ToolTips.h"
#include "project/ProjectNotifications.h"
#include "project/ProjectOpenSave.h"
#include "record/InputDeviceTables.h"
#include "record/InputMonitoring.h"
#include "record/RecordStart.h"
#include "record/RecordState.h"
#include "record/RecordUnit.h"
#include "transport/ControlSurface.h"

bool AdoptingExistingProject = false;
bool (*RecordingCommandFilter)(plat::UINT id) = nullptr;

namespace {

// "Flags9" bit 0x100 and "SyncFlags" bits 0x800 (MTC out) and 0x1000 (the
// stored offset word counts).
constexpr uint32_t kFlags9SyncOutput = 0x100, kSyncFlagsMtcOut = 0x800,
                   kSyncFlagsOffsetWord = 0x1000;
// StopPlayback: stop and reset the toggle (0x1), leave the cursor (0x10).
constexpr unsigned kStopForClose = 17;

bool isListedProject(ProjektInfo* p) { return p && (IsVIPProject(p) || IsProjectLoaded(p)); }

// The program's own projects, never offered for saving.
bool isInternalName(const char* name) {
  for (const char* n : {"Preview", "Undo", "Clip", "VirtClip"})
    if (::strcasecmp(name, n) == 0) return true;
  return false;
}

bool standsForWaveFile(const ProjektInfo* p) { return IsWaveProject(p) || IsWaveModeVip(p); }

bool playbackRuns() { return PlaybackRunning.load() != 0 || PlaybackStartPending.load() != 0; }

// An open VIP other than `except` with a window that is not internal.
bool otherOrdinaryVipOpen(ProjektInfo* except) {
  if (!SysBase) return false;
  for (ListNode* n = ListFirst(&SysBase->sb_PLProjekts); n; n = ListNext(n)) {
    auto* vip = reinterpret_cast<ProjektInfo*>(n);
    if (vip != except && vip->pi_Frame && !IsInternalProject(vip)) return true;
  }
  return false;
}

void storeWavePlacement(ProjektInfo* p, CCorMDIChildWnd* frame) {
  if (frame && plat::IsWindow(frame->hwnd()) && standsForWaveFile(p))
    SaveWindowPlacement(frame->hwnd(), kWaveProjectPlacement);
}

}  // namespace

std::unique_ptr<plat::Document> CCor4Doc::CreateObject() { return std::make_unique<CCor4Doc>(); }

CCor4Doc::CCor4Doc() {
  for (int i = 0; i < DestructiveEffectCommandCount(); ++i) {
    const DestructiveEffectCommand& c = DestructiveEffectCommands()[i];
    addCommand(static_cast<plat::UINT>(c.commandId), [this, &c] {
      ProjektInfo* p = m_pProject;
      if (!p) return;
      // The hot-key normalize works on a VIP only with a locked channel;
      // otherwise it is the objects' volume normalize, not an effect.
      if (c.hotKeyNorm && p->pi_Kind == kProjektKindVip &&
          !(p->pi_Flags3 & (kPiLockLeft | kPiLockRight)))
        return;
      PlayListEntry* object =
          c.withObject && p->pi_Kind == kProjektKindVip ? FindSelectedObjectEx(p, nullptr, 0)
                                                         : nullptr;
      RunDestructiveEffectCommand(p, c.commandId, object);
    });
  }
  // The document's tables come after: where they name a command of the
  // driver's table (the offline processing table), theirs is the handler,
  // and it reaches the driver through documentServices().runOfflineProcess.
  AddDocViewCommands(*this);
  AddDocEditCommands(*this);
  AddDocProcessingCommands(*this);
  AddDocObjectCommands(*this);
  AddDocExportCommands(*this);
}

CCor4Doc::~CCor4Doc() {
  // Detached first: nothing reaches the project through the document while
  // it is taken down.
  ProjektInfo* p = m_pProject;
  m_pProject = nullptr;
  if (CreatedNewProjekt == p) CreatedNewProjekt = nullptr;
  if (p && isListedProject(p)) {
    p->pi_Frame = nullptr;
    // A project handed over for a window that could not be made stays.
    if (adopted_ && !m_pFrame) return;
    // The HD wave project's header (markers, ranges, texts) goes to disk.
    if (IsHdWaveProject(p) && SaveProject(p, 0, 0, 1, 0) == 0)
      plat::log(plat::LogLevel::Warning, "project window: the header of %s was not written",
                p->pi_Name);
    const bool played = GetPlayProject() == p;
    if (played && playbackRuns()) StopPlayback(kStopForClose);
    if (played && IsVip(p)) {
      if (InputMonitoringOn()) CloseInputMonitoringDevices(p, 0);
      UpdateTrackMonitoring(p, 0);
    }
    if (played) {
      SetPlayProject(nullptr);
      if (IsVip(p)) SetCacheProject(nullptr);
    }
    {
      // The output units keep the project they played last; none may keep
      // one that is freed.
      CPlayLock lock;
      for (PlayUnit& unit : PlayUnits)
        if (unit.project == p) unit.project = nullptr;
    }
    ReleaseSyncProject(p);
    p->pi_State |= kPiStateBeingDeleted;
    const bool plain =
        (IsVip(p) && !IsWaveModeVip(p)) || (GetProgramStateWord() & kModePlainProjectDelete) != 0;
    if (plain) {
      DeleteProjekt(p);
    } else if (IsHdWaveProject(p) || IsWaveModeVip(p)) {
      char path[kPathBytes] = "";
      JoinPath(p->pi_Path, p->pi_Name, path);
      DeleteProjekt(p);
      NotifyHdProjectClosed(path);
    } else if (p->pi_Flags & kSiRam) {
      char path[kPathBytes] = "";
      JoinPath(p->pi_Path, p->pi_Name, path);
      DeleteProjekt(p);
      NotifyRamProjectClosed(path);
    } else {
      DeleteProjekt(p);
    }
  }
  UpdateTransportForProject(GetActiveProject(), nullptr);
}

bool CCor4Doc::onNewDocument() {
  if (!plat::Document::onNewDocument() || m_pProject) return false;
  ProjektInfo* p = CreatedNewProjekt;
  // A project that already has its document is not bound a second time:
  // two owners would delete it twice.
  if (p && DocumentOfProject(p)) p = nullptr;
  if (!p) {
    if (!PendingNewProjekt) {
      MessageBoxText("No GlobalNewProjekt in OnNewDocument", 0);
      return false;
    }
    p = GlobalNewProjekt(PendingNewProjekt);
    CreatedNewProjekt = p;
  }
  if (!p) return false;
  m_pProject = p;
  adopted_ = AdoptingExistingProject;
  MarkCurrentDisplayOnTracks(p);
  ResetProjectView(p, 0);
  UpdateProjectTitle();
  setTitle(p->pi_Name);
  return true;
}

bool CCor4Doc::onOpenDocument(const std::string& path) {
  char file[kPathBytes] = "";
  std::snprintf(file, sizeof file, "%s", path.c_str());
  SetExtWAV(file, 1);
  PlaySampleFile(file);
  return false;
}

bool CCor4Doc::onCmdMsg(plat::UINT id, int code, plat::CommandUi* ui) {
  if (RecordingCommandFilter && RecordingRuns() && RecordingCommandFilter(id)) return true;
  return plat::Document::onCmdMsg(id, code, ui);
}

void CCor4Doc::AttachFrame(CCorMDIChildWnd* frame) {
  m_pFrame = frame;
  if (m_pProject && frame) {
    m_pProject->pi_Frame = frame;
    frame->setProject(m_pProject);
    if (!(static_cast<uint32_t>(MainSettings.Flags2) & kFlags2NoToolTips))
      plat::EnableToolTips(frame->hwnd(), true);
  }
  UpdateProjectTitle();
}

void CCor4Doc::UpdateProjectTitle() {
  if (!m_pProject) return;
  std::string title = m_pProject->pi_Name;
  if (m_pProject->pi_Changes) title += " *";
  if (title != this->title()) setTitle(title);
}

bool CCor4Doc::canCloseFrame(plat::FrameWindow* frame) {
  ProjektInfo* p = m_pProject;
  if (p && isListedProject(p)) {
    // Playback of this project only stops; the user closes again.
    if (playbackRuns() && GetPlayOrActiveProject() == p) {
      StopPlayback(kStopForClose);
      return false;
    }
    // A wave project that an open VIP still plays from is hidden instead.
    if (IsProjectInUse(p) && SysBase && SysBase->sb_PLProjektCount > 0) {
      if (m_pFrame && plat::IsWindow(m_pFrame->hwnd())) {
        storeWavePlacement(p, m_pFrame);
        // The next window is activated first: a maximised child restored
        // by the activation would otherwise show again.
        if (const plat::HWND client = GetMainFrameMDIClient())
          plat::SendMessage(client, plat::WM_MDINEXT,
                            reinterpret_cast<plat::WPARAM>(m_pFrame->hwnd()), 0);
        plat::ShowWindow(m_pFrame->hwnd(), plat::SW_HIDE);
      }
      return false;
    }
    // A recording of this project is stopped; the user closes again.
    if (GetRecordingProject() == p) {
      StopRecording(p, 1);
      return false;
    }
    const bool hdWave = IsHdWaveProject(p);
    // The question is asked for every changed project, also after the user
    // stopped a processing run: the project still holds what the run left.
    if (!hdWave && p->pi_Changes != 0 && !isInternalName(p->pi_Name)) {
      char title[kPathBytes] = "";
      GetProjectFileTitleBuf(p, title, sizeof title);
      const std::string format = LoadTextById(
          21280,
          "Das Projekt \n%s\nwurde geändert und nicht abgespeichert!\nSoll es jetzt abgespeichert "
          "werden?");
      std::string text(format.size() + std::string(title).size() + 8, '\0');
      const int n = std::snprintf(text.data(), text.size(), format.c_str(), title);
      text.resize(n > 0 ? static_cast<size_t>(n) : 0);
      const int answer = ThreeReq(text.c_str(), 21281, 21368, 21282, 0);
      if (answer == 1) {
        if (CheckProjectStateForSave(p) == 0) return false;
      } else if (answer != 5) {
        // "&Abbruch", a requester closed without a button, or any answer
        // that is not "&Nicht speichern": the window stays.
        return false;
      }
    }
    // The synchronisation output lets go of its project.
    if ((static_cast<uint32_t>(MainSettings.Flags9) & kFlags9SyncOutput) &&
        (static_cast<uint32_t>(MainSettings.SyncFlags) & kSyncFlagsMtcOut) &&
        GetSyncProject() == p) {
      const uint32_t sync = static_cast<uint32_t>(MainSettings.SyncFlags);
      SetSyncOutputState(nullptr, 0, p->pi_SampleRate, MainSettings.SyncBPM,
                         MainSettings.SyncSMPTEType, 0.0,
                         (sync & kSyncFlagsOffsetWord) ? MainSettings.SyncSMPTEOffset : 0,
                         static_cast<int>(MainSettings.SyncSMPTEOffsetCorrection +
                                          MainSettings.SyncSMPTEOffsetSyncOnly2));
    }
    CloseInputMonitoringDevices(p, 0);
    {
      // The record inputs and the play side let go of the project.
      CPlayLock lock;
      for (int i = 0; i < kMaxRecordUnits; ++i)
        if (RecordUnit* unit = GetRecordUnit(i))
          for (ProjektInfo*& target : unit->ru_TargetProject)
            if (target == p) target = nullptr;
    }
    storeWavePlacement(p, m_pFrame);
    p->pi_State |= kPiStateWindowClosed;
  }
  // The control surface hears when no ordinary VIP is left.
  if (!otherOrdinaryVipOpen(p))
    SendControlSurfaceMessage(kSurfaceNoProjectLeft, 3, -1, 0, -1, 0, 0, 0, -1, -1.0f, -1);
  return plat::Document::canCloseFrame(frame);
}

ProjektInfo* ProjectOfFrame(plat::HWND frame) {
  auto* f = dynamic_cast<CCorMDIChildWnd*>(plat::FrameWindow::fromHandle(frame));
  auto* doc = f ? dynamic_cast<CCor4Doc*>(f->activeDocument()) : nullptr;
  return doc ? doc->project() : nullptr;
}

CCor4Doc* DocumentOfProject(ProjektInfo* project) {
  if (!project || !isListedProject(project) || !IsLiveProjectFrame(project->pi_Frame))
    return nullptr;
  auto* frame = static_cast<CCorMDIChildWnd*>(project->pi_Frame);
  if (!plat::IsWindow(frame->hwnd())) return nullptr;
  auto* doc = dynamic_cast<CCor4Doc*>(frame->activeDocument());
  return doc && doc->project() == project ? doc : nullptr;
}
