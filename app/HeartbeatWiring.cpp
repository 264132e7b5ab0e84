#include "app/HeartbeatWiring.h"

#include <ctime>

#include "app/CorMDIChildWnd.h"
#include "app/CrashGuard.h"
#include "app/MainFrame.h"
#include "app/HeartbeatCallees.h"
#include "core/DeferredMessages.h"
#include "core/KeyState.h"
#include "core/ProjectLifecycle.h"
#include "core/Requesters.h"
#include "core/SettingsIni.h"
#include "core/SyncTrace.h"
#include "core/SystemQueries.h"
#include "core/WaveMode.h"
#include "engine/MasterRecordingQueue.h"
#include "engine/OutputUnits.h"
#include "engine/PlayPositionFollow.h"
#include "engine/PlayUnit.h"
#include "engine/PlaybackControl.h"
#include "engine/PlaybackThread.h"
#include "engine/TimecodeRing.h"
#include "platform/base/Log.h"
#include "MIDI/Metronome.h"
#include "project/ProjectOpenSave.h"
#include "record/InputDeviceTables.h"
#include "record/RecordCacheWriter.h"
#include "record/RecordStart.h"
#include "record/RecordState.h"
#include "app/Heartbeat.h"

void InstallHeartbeat() {
  HeartbeatCallees& c = heartbeatCallees();
  c.flushDeferredMessages = &FlushDeferredMessages;
  c.dispatchFrameMessages = &DispatchFrameMessages;
  c.playbackRunning = [] { return PlaybackRunning.load() != 0; };
  c.recording = [] { return RecordRunning.load() != 0; };
  // The active project; while no window activation has named one, the
  // project of the frame's active project window.
  c.activeProject = []() -> ProjektInfo* {
    if (ProjektInfo* p = GetActiveProject()) return p;
    CMainFrame* frame = GetMainFrame();
    auto* child = frame ? dynamic_cast<CCorMDIChildWnd*>(frame->mdiGetActive()) : nullptr;
    ProjektInfo* p = child && IsLiveProjectFrame(child) ? child->project() : nullptr;
    return p && (IsVIPProject(p) || IsProjectLoaded(p)) ? p : nullptr;
  };
  c.previewPlaying = [] { return PreviewWithoutCursor.load() != 0; };
  c.localSecondsAfterMidnight = []() -> int64_t {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  };
  c.closeAllAudioOutUnits = &CloseAllAudioOutUnits;
  c.mainAudioOutUnit = [](ProjektInfo* p) { return GetMainAudioOutUnit(p); };
  c.updatePlayPosition = &UpdatePlayPosition;
  c.mixerProject = &GetMixerProject;
  c.appInForeground = [] { return IsAppInForeground() != 0; };
  // The layer's key state: known only while our windows get keys.
  c.spaceDown = [] { return IsKeyDown(kVkSpace); };
  c.stopPlayback = &StopPlayback;
  c.midiOnlyRecording = [] { return MidiOnlyRecording != 0; };
  c.recordPaused = [] { return RecordPaused.load() != 0; };
  c.setRecordPause = &SetRecordPause;
  c.recordingProject = &GetRecordingProject;
  c.startPlayback = &StartPlayback;
  c.updateMetronomeParameters = [](ProjektInfo* p) { UpdateMetronomeParameters(p, -1, -1); };
  c.ensureMidiOutputRunning = [](ProjektInfo* p) { EnsureMidiOutputRunning(p); };
  c.monitoringOpen = [] { return MonitoringOpen != 0; };
  c.crashGuardNesting = &CrashGuardNesting;
  c.continuedAfterFault = &ContinuedAfterFault;
  // An autosave is quiet and offers no follow-up (no bounce back, no
  // track bounce, no recent-file entry).
  c.saveProject = [](ProjektInfo* p, unsigned flags) { return SaveProject(p, 0, 0, 1, flags); };
  c.saveWaveModeVip = &SaveWaveModeVipFile;
  c.updateProjectTitle = [](ProjektInfo* p) {
    if (auto f = projectOpenSaveHooks().updateProjectTitle) f(p);
  };
  c.messageBoxText = [](const char* text) { MessageBoxText(text, 0); };
  c.updateDiskLoadDisplay = [](int ms) { UpdateDiskLoadDisplay(ms); };
  c.flushSyncTrace = &FlushSyncTrace;
  c.drainMasterRecording = &DrainMasterRecording;
  // The timecode ring, oldest entry first; without a handler an entry is
  // skipped with a log line.
  c.drainTimecodeQueue = [] {
    int skipped = 0;
    MainTimecodeRing().Drain(
        [](uint32_t code, const TimecodeEntry& entry, void* user) {
          if (auto f = heartbeatCallees().onSyncTimecode)
            f(code, &entry);
          else
            ++*static_cast<int*>(user);
        },
        &skipped);
    if (skipped) plat::log(plat::LogLevel::Info, "timecode: %d entries skipped (no handler)", skipped);
  };
  heartbeatState().asioPeriodicBufferSizeCheck =
      static_cast<int>(GetIniLong("Factors", "AsioPeriodicBufferSizeCheck", -1));
}

bool HeartbeatInstalled() {
  for (const HeartbeatCalleeRow& row : HeartbeatCalleeRows())
    if (!row.waitingFor && !row.set()) return false;
  return true;
}
