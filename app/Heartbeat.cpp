#include "app/Heartbeat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/CorStatusBar.h"
#include "app/HeartbeatCallees.h"
#include "app/MainFrame.h"
#include "core/FileOperations.h"
#include "core/Lists.h"
#include "core/PathTable.h"
#include "core/ProjectFileNames.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "platform/base/Log.h"
#include "platform/ui/wnd/StatusBar.h"
#include "platform/ui/wnd/Window.h"

namespace {

namespace fs = std::filesystem;

HeartbeatCallees& C() { return heartbeatCallees(); }

// SaveProject's flag that keeps the project's lock where it is
// (kSaveKeepLock of project/ProjectOpenSave.h): a backup never moves it.
constexpr unsigned kSaveFlagKeepLock = 8;

int syncBits() { return C().syncStateBits ? C().syncStateBits() : 0; }

// The file name part of a project name (after the last separator).
std::string fileNamePartOf(const char* name) {
  const char* s = name;
  for (const char* c = name; *c; ++c)
    if (*c == '/' || *c == '\\') s = c + 1;
  return s;
}

bool playing() { return C().playbackRunning && C().playbackRunning(); }
bool recording() { return C().recording && C().recording(); }
ProjektInfo* activeProject() { return C().activeProject ? C().activeProject() : nullptr; }
bool isVip(const ProjektInfo* p) { return p && p->pi_Kind == kProjektKindVip; }
uint32_t flags() { return static_cast<uint32_t>(MainSettings.Flags); }
int midiRecordMode() { return C().midiRecordMode ? C().midiRecordMode() : 0; }
bool monitoringRunning() { return C().inputMonitoringRunning && C().inputMonitoringRunning(); }
bool inputDeviceBusy() { return C().anyInputDeviceBusy && C().anyInputDeviceBusy(); }

void paneText(CMainFrame* frame, int pane, const char* text) {
  SetStatusBarText(frame, text, pane, 0);
}

// --- the steps ----------------------------------------------------------

// 1. Idle open output units close; input monitoring opens.
void closingAndMonitoring(CMainFrame*, int64_t now) {
  HeartbeatState& st = heartbeatState();
  ProjektInfo* p = activeProject();
  const bool syncActive = (syncBits() & 0x14) != 0;
  if (!playing() && !syncActive && C().outputUnitsIdleButOpen && C().outputUnitsIdleButOpen()) {
    if (C().closeAllAudioOutUnits) C().closeAllAudioOutUnits();
    if (isVip(p) && !(flags() & 0xC)) {
      if (!recording() && !monitoringRunning() && !inputDeviceBusy() && st.autoMonitoring &&
          C().openInputMonitoringDevices)
        C().openInputMonitoringDevices(p, p->pi_SampleRate, 0);
    } else {
      st.monitoringRetryStamp = now - kMonitoringRetryMs;
      st.monitoringRetry = true;
    }
    return;
  }
  if (st.autoMonitoring && st.monitoringRetry && isVip(p) && !monitoringRunning() &&
      !recording() && now - st.monitoringRetryStamp > kMonitoringRetryMs &&
      !(C().anyOutputUnitPending && C().anyOutputUnitPending()) && !inputDeviceBusy() &&
      C().countArmedTracks && C().countArmedTracks(p, 0) > 0 && C().openInputMonitoringDevices)
    C().openInputMonitoringDevices(p, p->pi_SampleRate, 0);
}

// 2. The play position (not while a preview plays) and the visualisation.
void playPosition(CMainFrame*, int64_t) {
  ProjektInfo* p = activeProject();
  if (!p || !playing()) return;
  PlayUnit* unit = C().mainAudioOutUnit ? C().mainAudioOutUnit(p) : nullptr;
  if (unit) {
    const bool preview = C().previewPlaying && C().previewPlaying();
    if (!preview && C().updatePlayPosition) C().updatePlayPosition(unit);
    if (C().feedPlaybackVisualisation) C().feedPlaybackVisualisation(unit, p, preview ? 1 : 0);
  }
  if (C().refreshEffectRackDisplay) C().refreshEffectRackDisplay();
  if (C().refreshOutputVisualisation) C().refreshOutputVisualisation();
}

// 3.
void inputVisualisation(CMainFrame*, int64_t) {
  if (recording() && C().refreshInputVisualisation) C().refreshInputVisualisation();
}

// 4. Held navigation and wind of the mixer's project.
void heldNavigation(CMainFrame*, int64_t now) {
  ProjektInfo* m = C().mixerProject ? C().mixerProject() : nullptr;
  if (!m) return;
  if (C().continueFastWind) C().continueFastWind(m, now);
  if (C().repeatHeldNavigation) C().repeatHeldNavigation(m, now);
  if (C().endFastWindAfterRelease) C().endFastWindAfterRelease(m, now);
  if (C().continueSmoothScrub) C().continueSmoothScrub(m, now);
}

// 5. Space stops playback from the background, once seen released.
void spaceInBackground(CMainFrame*, int64_t) {
  HeartbeatState& st = heartbeatState();
  const bool run = playing();
  if (run && !st.playbackWasRunning) st.spaceStopArmed = 0;  // a new start
  st.playbackWasRunning = run;
  if (!run || (flags() & 0x20000000u)) return;
  if (C().appInForeground && C().appInForeground()) return;
  const bool down = C().spaceDown && C().spaceDown();
  if (down && st.spaceStopArmed == 1) {
    if (C().stopPlayback) C().stopPlayback(17);
    st.playbackWasRunning = playing();
  } else if (!down && st.spaceStopArmed == 0) {
    st.spaceStopArmed = 1;
  }
}

// 6. to 10.
void dragScroll(CMainFrame*, int64_t) {
  if (C().autoScrollWhileDragging) C().autoScrollWhileDragging();
}
void controllerHold(CMainFrame*, int64_t) {
  if (C().expireControllerHold) C().expireControllerHold();
}
void cursorKeys(CMainFrame*, int64_t now) {
  ProjektInfo* p = activeProject();
  if (p && C().repeatHeldCursorKey) C().repeatHeldCursorKey(p, now);
}
void transportBlink(CMainFrame*, int64_t now) {
  if (C().updateTransportBlink) C().updateTransportBlink(now);
}
void midiControllers(CMainFrame*, int64_t now) {
  HeartbeatState& st = heartbeatState();
  if (!(midiRecordMode() & 2) ||
      now - st.midiControllerStamp <= MainSettings.VisualizerRefreshTimeMillis)
    return;
  if (C().transferMidiControllerRecording) C().transferMidiControllerRecording(now);
  st.midiControllerStamp = now;
}

// 11. The paused MIDI-only recording starts within 60 s after
// RecordStartTime.
void timedMidiStart(CMainFrame*, int64_t) {
  if (!C().midiOnlyRecording || !C().midiOnlyRecording()) return;
  if (!C().recordPaused || !C().recordPaused()) return;
  if (!C().recordTimerOn || !C().recordTimerOn()) return;
  if (!C().localSecondsAfterMidnight) return;
  const int64_t t = C().localSecondsAfterMidnight();
  const int64_t start = MainSettings.RecordStartTime;
  if (t < start || t >= start + kTimedRecordWindowSeconds) return;
  if (C().setRecordPause) C().setRecordPause(0);
  ProjektInfo* r = C().recordingProject ? C().recordingProject() : nullptr;
  if (!r) return;
  const uint32_t f = flags();
  if ((f & 0x200) && !(f & 0x8) && !playing() && C().startPlayback) C().startPlayback(r, 0);
  if (C().midiInputsPrepared && C().midiInputsPrepared() && C().startMidiRecording)
    C().startMidiRecording(r, (f & 0x20C) ? 18 : 16);
  if ((static_cast<uint32_t>(MainSettings.Flags2) & (1u << 27)) &&
      (static_cast<uint32_t>(MainSettings.Flags6) & 0x4)) {
    if (C().updateMetronomeParameters) C().updateMetronomeParameters(r);
    if (C().ensureMidiOutputRunning) C().ensureMidiOutputRunning(r);
  }
}

// 12. The record clock, every 101 ms or more.
void recordClock(CMainFrame*, int64_t now) {
  HeartbeatState& st = heartbeatState();
  const bool monitoring = C().monitoringOpen && C().monitoringOpen();
  if ((midiRecordMode() == 0 && !monitoring) || now - st.recordTimeStamp <= kRecordClockMs) return;
  const bool paused = C().recordPaused && C().recordPaused();
  const bool midiOnly = C().midiOnlyRecording && C().midiOnlyRecording();
  auto advance = [&] {
    st.recordClockMs += now - std::max(st.recordTimeStamp, st.midiRecordStartTime);
  };
  bool shown = false;
  if (midiOnly && recording()) {
    if (!paused) advance();
    if (C().showRecordTime) C().showRecordTime(st.recordClockMs);
    shown = true;
  }
  if (C().showMidiInputActivity) C().showMidiInputActivity();
  if (!shown && recording() && !paused) advance();
  st.recordTimeStamp = now;
}

// 13. to 15.
void inputMeters(CMainFrame*, int64_t) {
  if (recording() && C().updateInputPeakMeters) C().updateInputPeakMeters();
}
void synchronisation(CMainFrame*, int64_t now) {
  const int bits = syncBits();
  if (!(bits & 0x14) || !C().lastTimecodeTime) return;
  if (now - C().lastTimecodeTime() <= kSyncTimeoutMs) return;
  if ((bits & 0x10) && C().resetSyncState) C().resetSyncState();
}
void pluginEditors(CMainFrame*, int64_t now) {
  if (C().idlePluginEditors) C().idlePluginEditors(now);
}

// 16.
void autoSave(CMainFrame* frame, int64_t now) { AutoSaveVirtualProjects(frame, now); }

// 17. Blinking texts and warnings: 1500 ms shown, 300 ms hidden.
void blinking(CMainFrame* frame, int64_t now) {
  HeartbeatState& st = heartbeatState();
  const int64_t interval = st.blinkPhase == 0 ? kBlinkHiddenMs : kBlinkShownMs;
  if (now - st.blinkStamp <= interval) return;
  plat::StatusBar* bar = frame ? frame->statusBar() : nullptr;
  if (bar)
    for (int i = 0; i < 3; ++i) {
      const auto& pane = frame->statusPanes[static_cast<size_t>(i)];
      if (!(pane.kind & 0x80000000u)) continue;
      plat::SendMessage(bar->hwnd(), plat::SB_SETTEXT, static_cast<plat::WPARAM>(i),
                        reinterpret_cast<plat::LPARAM>(st.blinkPhase == 0 ? pane.text : ""));
    }
  if (st.midiDeviceWarningCount != 0) {
    paneText(frame, 2,
             st.blinkPhase == 0 && st.midiDeviceWarningCount != 1 ? "Midi-Device not available !"
                                                                  : "");
    --st.midiDeviceWarningCount;
  } else if (C().waitingForSecondProject && C().waitingForSecondProject()) {
    paneText(frame, 0,
             st.blinkPhase == 0 ? LoadTextById(319, "Aktivieren Sie jetzt das 2. Projektfenster!")
                                : "");
  }
  st.blinkStamp = now;
  st.blinkPhase ^= 1;
}

// 18. A held text (kind 0x20001) goes after 2000 ms.
void heldTexts(CMainFrame* frame, int64_t now) {
  if (!frame) return;
  for (int i = 0; i < 3; ++i) {
    auto& pane = frame->statusPanes[static_cast<size_t>(i)];
    if (!pane.held || now - pane.time <= kHeldTextMs) continue;
    pane.held = 0;
    pane.kind &= ~0x80000000u;
    SetStatusBarText(frame, "", i, 0);
  }
}

// 19. Once a second: the ASIO check, the DSP load, the disk load.
void oncePerSecond(CMainFrame* frame, int64_t now) {
  HeartbeatState& st = heartbeatState();
  if (now - st.oneSecondStamp <= kOneSecondMs) return;
  ProjektInfo* p = activeProject();
  const bool run = playing() || recording();
  if ((static_cast<uint32_t>(MainSettings.Flags4) & (1u << 17)) && C().asioInUse &&
      C().asioInUse()) {
    if (run && p && !st.asioWarningShown && C().asioDriverSampleRate && C().asioSetSampleRate &&
        C().asioLatency) {
      const int driverRate = C().asioDriverSampleRate();
      const int check = st.asioPeriodicBufferSizeCheck;
      const char* device = C().audioDeviceName ? C().audioDeviceName() : "";
      const bool compare = check > 0 || (check < 0 && !std::strstr(device ? device : "", "ASIO FW-"));
      const int preferred = C().asioLatency(4);
      const bool rateChanged = driverRate != C().asioSetSampleRate() && driverRate > 1000;
      const bool sizeChanged = compare && preferred != C().asioLatency(0);
      if (rateChanged || sizeChanged) {
        st.asioWarningShown = true;
        char text[160];
        std::snprintf(text, sizeof text, "Warning !\n\nASIO settings changed to %d Hz / %d Samples!",
                      driverRate, preferred);
        if (C().messageBoxText) C().messageBoxText(text);
      }
    }
    if (p && !run && C().dspLoadApplies && C().dspLoadApplies(p) && C().takeDspTime) {
      const int load = static_cast<int>(static_cast<double>(C().takeDspTime()) * 1e-6 * 100.0);
      int peak = std::min(std::max(load, st.dspPeak), 200);
      st.dspPeak = peak;
      char text[96];
      char suffix[48] = "";
      if (peak < 200)
        std::snprintf(suffix, sizeof suffix, "  [%d %% Max] %s", peak, peak < 10 ? "  " : "");
      std::snprintf(text, sizeof text, "DSP: %d %%%s%s", load, load < 10 ? "  " : "", suffix);
      if (st.dspPeakHoldStamp < 0) {
        if (peak >= 100)
          st.dspPeakHoldStamp = now;
        else
          st.dspPeak = 0;
      } else if (now - st.dspPeakHoldStamp > kDspPeakHoldMs) {
        st.dspPeak = 0;
        st.dspPeakHoldStamp = -1;
      }
      const bool menuQuiet =
          st.menuSelectTime > now || now - st.menuSelectTime > kMenuSelectQuietMs;
      if (menuQuiet) paneText(frame, 0, text);
    }
  }
  const bool midiOnly = C().midiOnlyRecording && C().midiOnlyRecording();
  if (recording() && !playing() && !midiOnly && C().updateDiskLoadDisplay)
    C().updateDiskLoadDisplay(static_cast<int>(now - st.oneSecondStamp));
  st.oneSecondStamp = now;
}

// 20. to 23.
void timecodeQueue(CMainFrame*, int64_t) {
  if (C().drainTimecodeQueue) C().drainTimecodeQueue();
}
void objectEditor(CMainFrame*, int64_t) {
  if (C().refreshObjectEditorState) C().refreshObjectEditorState();
}
void dialogsAndTrace(CMainFrame*, int64_t now) {
  if (C().refreshTimeStretchDialogPlayState) C().refreshTimeStretchDialogPlayState();
  if (C().flushSyncTrace) C().flushSyncTrace();
  if (C().refreshManagerPanels) C().refreshManagerPanels();
  if (C().advanceEffectRackCommandSequence) C().advanceEffectRackCommandSequence(now);
}
void masterRecording(CMainFrame*, int64_t now) {
  HeartbeatState& st = heartbeatState();
  if (now >= st.drainStamp && now - st.drainStamp <= kMasterDrainMs) return;
  if (C().drainMasterRecording) C().drainMasterRecording(1);
  st.drainStamp = now;
}

constexpr HeartbeatStep kSteps[] = {
    {"closing and monitoring", &closingAndMonitoring},
    {"play position and visualisation", &playPosition},
    {"input visualisation", &inputVisualisation},
    {"held navigation and wind", &heldNavigation},
    {"space stops background playback", &spaceInBackground},
    {"auto-scroll while dragging", &dragScroll},
    {"controller hold", &controllerHold},
    {"held cursor keys", &cursorKeys},
    {"transport blink", &transportBlink},
    {"MIDI controller transfer", &midiControllers},
    {"timed MIDI-only record start", &timedMidiStart},
    {"record clock", &recordClock},
    {"input meters", &inputMeters},
    {"synchronisation", &synchronisation},
    {"plug-in editors", &pluginEditors},
    {"autosave", &autoSave},
    {"status-bar blinking and warnings", &blinking},
    {"held status texts", &heldTexts},
    {"once a second", &oncePerSecond},
    {"timecode queue", &timecodeQueue},
    {"object editor", &objectEditor},
    {"dialogs, sync trace, manager panels, effect rack", &dialogsAndTrace},
    {"master recording", &masterRecording},
};
static_assert(sizeof kSteps / sizeof kSteps[0] == 23);

// --- autosave -------------------------------------------------------------

std::string withSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder;
}

bool makeFolder(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  return fs::is_directory(folder, ec);
}

// Saves the project under its current name and folder with the given
// flags; 1 on success.
int saveAs(ProjektInfo* p, unsigned saveFlags) {
  return C().saveProject ? C().saveProject(p, saveFlags) : 0;
}

}  // namespace

HeartbeatState& heartbeatState() {
  static HeartbeatState state;
  return state;
}

const HeartbeatStep* HeartbeatSteps(int* count) {
  if (count) *count = static_cast<int>(sizeof kSteps / sizeof kSteps[0]);
  return kSteps;
}

void RunHeartbeat(CMainFrame* frame) {
  const int64_t now = static_cast<int64_t>(plat::GetTickCount());
  for (const HeartbeatStep& step : kSteps) step.run(frame, now);
}

void CMainFrame::OnTimer(plat::UINT id) {
  if (C().flushDeferredMessages) C().flushDeferredMessages(0);
  if (id == kHeartbeatTimer) {
    if (C().dispatchFrameMessages) C().dispatchFrameMessages();
    RunHeartbeat(this);
    return;
  }
  if (id == kNewsFeedTimer) {
    // The news feed starts with its window; the timer fires once.
    plat::KillTimer(hwnd(), kNewsFeedTimer);
  }
}

int AutoSaveBackupCounter(const ProjektInfo* project) {
  auto& m = heartbeatState().backupCounters;
  auto it = m.find(project);
  return it == m.end() ? 0 : it->second;
}

void SetAutoSaveBackupCounter(const ProjektInfo* project, int counter) {
  heartbeatState().backupCounters[project] = counter;
}

bool UsesUnsavedMemoryWave(ProjektInfo* vip) {
  if (!vip) return false;
  for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t))
    for (ListNode* o = ListFirst(&reinterpret_cast<SampleInfo*>(t)->si_Objects); o;
         o = ListNext(o)) {
      auto* e = reinterpret_cast<PlayListEntry*>(o);
      if (e->ple_Kind != kEntryObject || !e->ple_Project || !e->ple_Sample) continue;
      if ((e->ple_Sample->si_Flags & kSiRam) && !e->ple_Project->pi_HasFileName) return true;
    }
  return false;
}

bool AutoSaveProject(CMainFrame* frame, ProjektInfo* p) {
  // 1.
  if (!p || p->pi_Changes == 0 || !(p->pi_Options & kPiOptionAutoSave)) return false;
  // 2. A wave project that lives only in memory is saved by the user.
  if (UsesUnsavedMemoryWave(p)) {
    paneText(frame, 2, "No AutoSave");
    paneText(frame, 0, "No AutoSave - Save RAM Projects manually !");
    return false;
  }
  // 3. The wave-mode view is saved beside its wave project's file.
  if (p->pi_State & kPiStateWaveMode) {
    if (p->pi_Changes == kAutoSavedMarker) return false;
    paneText(frame, 2, "AutoSave");
    if (C().saveWaveModeVip && C().saveWaveModeVip(p)) {
      p->pi_Changes = kAutoSavedMarker;
      return true;
    }
    paneText(frame, 2, "AutoSave failed");
    return false;
  }
  const bool continued = C().continuedAfterFault && C().continuedAfterFault();
  int ok = 0;
  if ((p->pi_Options & kPiOptionAutoSaveOriginal) && !continued) {
    // 4. Into the project file itself, its previous state first copied
    // into the "Backup" folder when asked.
    if (static_cast<uint32_t>(MainSettings.Flags9) & kFlags9BackupFolder) {
      const std::string current = GetProjectFilePath(p, 0);
      const std::string backup = withSlash(p->pi_Path) + "Backup/";
      std::error_code ec;
      if (!current.empty() && fs::exists(current, ec) && makeFolder(backup)) {
        const std::string target = (backup + fs::path(current).filename().string()).substr(0, 259);
        if (!CopyFileChecked(current.c_str(), target.c_str(), 0))
          plat::log(plat::LogLevel::Warning, "autosave: cannot copy %s to %s", current.c_str(),
                    target.c_str());
      }
    }
    paneText(frame, 2, "AutoSave VIP");
    ok = saveAs(p, 0);
  } else {
    // 5. A backup file (also for a project-file autosave after a fault
    // the program went on from: the project in memory may be damaged).
    if (p->pi_Changes == kAutoSavedMarker) return false;
    char keptName[kPathBytes], keptFolder[kPathBytes];
    std::memcpy(keptName, p->pi_Name, sizeof keptName);
    std::memcpy(keptFolder, p->pi_Path, sizeof keptFolder);
    const std::string base = fs::path(fileNamePartOf(p->pi_Name)).stem().string();
    std::string folder = withSlash(p->pi_Path);
    if (static_cast<uint32_t>(MainSettings.Flags9) & kFlags9BackupFolder) {
      folder += "Backup/";
      makeFolder(folder);
    }
    char name[kPathBytes];
    int counter = AutoSaveBackupCounter(p);
    const bool numbered = (p->pi_Options & kPiOptionAutoSaveNumbered) != 0;
    if (numbered) {
      if (counter >= kAutoSaveBackups) {
        counter = kAutoSaveBackups - 1;
        for (int i = 0; i < kAutoSaveBackups - 1; ++i) {
          char from[kPathBytes * 2], to[kPathBytes * 2];
          std::snprintf(from, sizeof from, "%s%s_BAK%d.VIP", folder.c_str(), base.c_str(), i + 1);
          std::snprintf(to, sizeof to, "%s%s_BAK%d.VIP", folder.c_str(), base.c_str(), i);
          MoveFileAskOverwrite(from, to, 0, 1);
        }
      }
      char text[64];
      std::snprintf(text, sizeof text, "AutoSave Backup %d", counter + 1);
      paneText(frame, 2, text);
      std::snprintf(name, sizeof name, "%s_BAK%d.VIP", base.c_str(), counter);
    } else {
      paneText(frame, 2, "AutoSave Backup");
      std::snprintf(name, sizeof name, "%s_BAK.VIP", base.c_str());
    }
    const int32_t keptSaved = p->pi_HasFileName;
    const int32_t keptChanges = p->pi_Changes;
    std::snprintf(p->pi_Name, kPathBytes, "%s", name);
    // The prepared folder, then path id 41, "HDDirectory" and
    // "RamDirectory". Every try keeps the project's lock where it is.
    const std::string tries[] = {folder, withSlash(GetPathByIdStatic(41, p)),
                                 withSlash(MainSettings.HDDirectory),
                                 withSlash(MainSettings.RamDirectory)};
    for (const std::string& f : tries) {
      if (f.empty() || f.size() >= kPathBytes) continue;
      std::snprintf(p->pi_Path, kPathBytes, "%s", f.c_str());
      ok = saveAs(p, kSaveFlagKeepLock);
      if (ok) break;
      plat::log(plat::LogLevel::Warning, "autosave: the folder %s refused %s", f.c_str(), name);
    }
    std::memcpy(p->pi_Name, keptName, sizeof keptName);
    std::memcpy(p->pi_Path, keptFolder, sizeof keptFolder);
    p->pi_HasFileName = keptSaved;
    // A failed pass keeps the marker, so the next pass tries again.
    p->pi_Changes = ok ? kAutoSavedMarker : keptChanges;
    if (ok && numbered) SetAutoSaveBackupCounter(p, counter + 1);
  }
  // 6.
  if (ok) {
    if (C().updateProjectTitle) C().updateProjectTitle(p);
  } else {
    paneText(frame, 2, "AutoSave failed");
  }
  return ok != 0;
}

void AutoSaveVirtualProjects(CMainFrame* frame, int64_t now) {
  HeartbeatState& st = heartbeatState();
  if (C().crashGuardNesting && C().crashGuardNesting() >= 1) return;
  if (playing() || recording() || !SysBase) return;
  if (now - st.autoSaveStamp <= static_cast<int64_t>(MainSettings.AutoSaveTime) * 60000) return;
  st.autoSaveStamp = now;
  // Counters of projects that are gone go with them.
  for (auto it = st.backupCounters.begin(); it != st.backupCounters.end();)
    it = IsVIPProject(it->first) ? std::next(it) : st.backupCounters.erase(it);
  for (ListNode* n = ListFirst(&SysBase->sb_PLProjekts); n;) {
    ListNode* next = ListNext(n);
    AutoSaveProject(frame, reinterpret_cast<ProjektInfo*>(n));
    n = next;
  }
}
