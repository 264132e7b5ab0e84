// What the main frame's heartbeat (app/Heartbeat.h) calls of the other
// subsystems: one table of entries, named as their owners name them. The
// program's start-up fills the entries whose code exists (InstallHeartbeat,
// app/HeartbeatWiring.cpp); an unset entry is skipped by the heartbeat and
// its row below names what it waits for (the program's hook table lists
// these rows). Queries that are unset answer "nothing": no unit, not
// running, no project.
//
// The table is a plain record so that tests can replace entries and put
// them back. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

struct ProjektInfo;
struct PlayUnit;
struct SampleInfo;

struct HeartbeatCallees {
  // Every timer message: the messages queued while direct posting was not
  // allowed (FlushDeferredMessages).
  void (*flushDeferredMessages)(int mode) = nullptr;
  // Then the messages the engine's threads queued for the frame (status
  // texts, boxes, the stop command, preview buffers: DispatchFrameMessages).
  int (*dispatchFrameMessages)() = nullptr;
  // State of other subsystems the steps read.
  bool (*playbackRunning)() = nullptr;
  bool (*recording)() = nullptr;
  ProjektInfo* (*activeProject)() = nullptr;  // GetActiveProject
  bool (*previewPlaying)() = nullptr;         // the preview flag of PlayPreviewSource
  int64_t (*localSecondsAfterMidnight)() = nullptr;  // GetLocalTime

  // 1. Closing and monitoring.
  int (*outputUnitsIdleButOpen)() = nullptr;  // OutputUnitsIdleButOpen
  int (*closeAllAudioOutUnits)() = nullptr;   // CloseAllAudioOutUnits
  bool (*inputMonitoringRunning)() = nullptr;  // IsInputMonitoringRunning
  int (*anyInputDeviceBusy)() = nullptr;       // AnyInputDeviceBusy
  int (*openInputMonitoringDevices)(ProjektInfo* project, int rate, int flags) = nullptr;
  int (*anyOutputUnitPending)() = nullptr;                   // AnyOutputUnitPending
  int (*countArmedTracks)(ProjektInfo* project, int kind) = nullptr;  // CountArmedTracks
  // 2. Play position and visualisation.
  PlayUnit* (*mainAudioOutUnit)(ProjektInfo* project) = nullptr;  // GetMainAudioOutUnit
  void (*updatePlayPosition)(PlayUnit* unit) = nullptr;          // UpdatePlayPosition
  void (*feedPlaybackVisualisation)(PlayUnit* unit, ProjektInfo* project, int preview) = nullptr;
  void (*refreshEffectRackDisplay)() = nullptr;  // RefreshEffectRackDisplay
  void (*refreshOutputVisualisation)() = nullptr;  // VisuEngine::Refresh, output side
  // 3.
  void (*refreshInputVisualisation)() = nullptr;  // VisuEngine::Refresh, input side
  // 4. Each with now, for the mixer's project.
  ProjektInfo* (*mixerProject)() = nullptr;  // GetMixerProject
  void (*continueFastWind)(ProjektInfo* project, int64_t now) = nullptr;
  void (*repeatHeldNavigation)(ProjektInfo* project, int64_t now) = nullptr;
  void (*endFastWindAfterRelease)(ProjektInfo* project, int64_t now) = nullptr;
  void (*continueSmoothScrub)(ProjektInfo* project, int64_t now) = nullptr;
  // 5. Space in the background.
  bool (*appInForeground)() = nullptr;  // IsAppInForeground
  bool (*spaceDown)() = nullptr;        // the space bar of core/KeyState.h
  void (*stopPlayback)(unsigned flags) = nullptr;  // StopPlayback
  // 6. to 10.
  void (*autoScrollWhileDragging)() = nullptr;       // AutoScrollWhileDragging
  void (*expireControllerHold)() = nullptr;          // ExpireControllerHold
  void (*repeatHeldCursorKey)(ProjektInfo* project, int64_t now) = nullptr;
  void (*updateTransportBlink)(int64_t now) = nullptr;  // UpdateTransportBlink
  int (*midiRecordMode)() = nullptr;  // bit 0 MIDI tracks, bit 1 controllers into automation
  void (*transferMidiControllerRecording)(int64_t now) = nullptr;
  // 11. Timed start of a MIDI-only recording.
  bool (*midiOnlyRecording)() = nullptr;
  bool (*recordPaused)() = nullptr;
  bool (*recordTimerOn)() = nullptr;  // the record timer of the record dialog
  void (*setRecordPause)(int on) = nullptr;              // SetRecordPause
  ProjektInfo* (*recordingProject)() = nullptr;          // GetRecordingProject
  void (*startPlayback)(ProjektInfo* project, unsigned flags) = nullptr;  // StartPlayback
  bool (*midiInputsPrepared)() = nullptr;
  void (*startMidiRecording)(ProjektInfo* project, int mode) = nullptr;  // StartMidiRecording
  void (*updateMetronomeParameters)(ProjektInfo* project) = nullptr;  // (project, -1, -1, 0)
  void (*ensureMidiOutputRunning)(ProjektInfo* project) = nullptr;
  // 12. Record clock: monitoring devices open; the record time shown in the
  // record displays (milliseconds).
  bool (*monitoringOpen)() = nullptr;
  void (*showRecordTime)(int64_t ms) = nullptr;
  void (*showMidiInputActivity)() = nullptr;  // CollectMidiInputActivity, ShowMidiInputActivity
  // 13. to 15. The synchronisation state word (bit 2 chasing an external
  // timecode, bit 4 a sync stop pending) and the time of the last timecode.
  void (*updateInputPeakMeters)() = nullptr;  // UpdateInputPeakMeters
  int (*syncStateBits)() = nullptr;
  int64_t (*lastTimecodeTime)() = nullptr;
  void (*resetSyncState)() = nullptr;         // ResetSyncState
  void (*idlePluginEditors)(int64_t now) = nullptr;  // IdlePluginEditors
  // 16. Autosave.
  int (*crashGuardNesting)() = nullptr;     // the crash guard's nesting counter
  bool (*continuedAfterFault)() = nullptr;  // "Programm fortführen" was chosen
  int (*saveProject)(ProjektInfo* project, unsigned saveFlags) = nullptr;  // SaveProject
  int (*saveWaveModeVip)(ProjektInfo* project) = nullptr;                // SaveWaveModeVip
  void (*updateProjectTitle)(ProjektInfo* project) = nullptr;            // UpdateProjectTitle
  // 17.
  bool (*waitingForSecondProject)() = nullptr;  // a two-project operation waits
  // 19. Once a second.
  bool (*asioInUse)() = nullptr;
  int (*asioDriverSampleRate)() = nullptr;  // GetAsioDriverSampleRate
  int (*asioSetSampleRate)() = nullptr;     // GetAsioSetSampleRate
  int (*asioLatency)(int kind) = nullptr;   // GetAsioLatency: 4 preferred, 0 in use
  const char* (*audioDeviceName)() = nullptr;
  void (*messageBoxText)(const char* text) = nullptr;  // MessageBoxText
  // The DSP time the engine accumulated since the last call, taken and
  // reset (microseconds); the live-instrument condition of the DSP text.
  int64_t (*takeDspTime)() = nullptr;
  bool (*dspLoadApplies)(ProjektInfo* project) = nullptr;
  void (*updateDiskLoadDisplay)(int intervalMs) = nullptr;  // UpdateDiskLoadDisplay
  // 20. to 23.
  void (*drainTimecodeQueue)() = nullptr;  // the timecode ring into OnSyncTimecode
  // CMainFrame::OnSyncTimecode: one entry of the ring (32 bytes, its third
  // word the message code).
  void (*onSyncTimecode)(uint32_t code, const void* entry) = nullptr;
  void (*refreshObjectEditorState)() = nullptr;  // GetObjectEditor, RefreshObjectEditorState
  void (*refreshTimeStretchDialogPlayState)() = nullptr;
  bool (*flushSyncTrace)() = nullptr;  // FlushSyncTrace
  void (*refreshManagerPanels)() = nullptr;
  void (*advanceEffectRackCommandSequence)(int64_t now) = nullptr;
  int (*drainMasterRecording)(int keepRemainder) = nullptr;  // DrainMasterRecording
};

// The one table (an inline accessor, so every library that includes this
// header sees the same record).
inline HeartbeatCallees& heartbeatCallees() {
  static HeartbeatCallees callees;
  return callees;
}

// One row per entry: its name, whether it is set now, and what an unset
// entry waits for.
struct HeartbeatCalleeRow {
  const char* name;
  const char* waitingFor;  // null: InstallHeartbeat sets it
  bool (*set)();
};
#define HEARTBEAT_ROW(field, waiting) \
  HeartbeatCalleeRow { #field, waiting, [] { return heartbeatCallees().field != nullptr; } }
inline const std::vector<HeartbeatCalleeRow>& HeartbeatCalleeRows() {
  static const std::vector<HeartbeatCalleeRow> rows = {
      HEARTBEAT_ROW(flushDeferredMessages, nullptr),
      HEARTBEAT_ROW(dispatchFrameMessages, nullptr),
      HEARTBEAT_ROW(playbackRunning, nullptr),
      HEARTBEAT_ROW(recording, nullptr),
      HEARTBEAT_ROW(activeProject, nullptr),
      HEARTBEAT_ROW(previewPlaying, nullptr),
      HEARTBEAT_ROW(localSecondsAfterMidnight, nullptr),
      HEARTBEAT_ROW(outputUnitsIdleButOpen, "output units: the idle-but-open query"),
      HEARTBEAT_ROW(closeAllAudioOutUnits, nullptr),
      HEARTBEAT_ROW(inputMonitoringRunning, "recording subsystem: automatic input monitoring"),
      HEARTBEAT_ROW(anyInputDeviceBusy, "recording subsystem: automatic input monitoring"),
      HEARTBEAT_ROW(openInputMonitoringDevices, "recording subsystem: automatic input monitoring"),
      HEARTBEAT_ROW(anyOutputUnitPending, "output units: the pending-unit query"),
      HEARTBEAT_ROW(countArmedTracks, "recording subsystem: automatic input monitoring"),
      HEARTBEAT_ROW(mainAudioOutUnit, nullptr),
      HEARTBEAT_ROW(updatePlayPosition, nullptr),
      HEARTBEAT_ROW(feedPlaybackVisualisation, "the visualisation windows issue"),
      HEARTBEAT_ROW(refreshEffectRackDisplay, "effect rack"),
      HEARTBEAT_ROW(refreshOutputVisualisation, "the visualisation windows issue"),
      HEARTBEAT_ROW(refreshInputVisualisation, "the visualisation windows issue"),
      HEARTBEAT_ROW(mixerProject, nullptr),
      HEARTBEAT_ROW(continueFastWind, "transport toolbars: fast wind and scrub"),
      HEARTBEAT_ROW(repeatHeldNavigation, "mixer: held navigation"),
      HEARTBEAT_ROW(endFastWindAfterRelease, "transport toolbars: fast wind and scrub"),
      HEARTBEAT_ROW(continueSmoothScrub, "transport toolbars: fast wind and scrub"),
      HEARTBEAT_ROW(appInForeground, nullptr),
      HEARTBEAT_ROW(spaceDown, nullptr),
      HEARTBEAT_ROW(stopPlayback, nullptr),
      HEARTBEAT_ROW(autoScrollWhileDragging, "arranger windows: object drag"),
      HEARTBEAT_ROW(expireControllerHold, "transport: controller hold"),
      HEARTBEAT_ROW(repeatHeldCursorKey, "arranger windows: held cursor keys"),
      HEARTBEAT_ROW(updateTransportBlink, "transport toolbars"),
      HEARTBEAT_ROW(midiRecordMode, "MIDI recording"),
      HEARTBEAT_ROW(transferMidiControllerRecording, "MIDI recording"),
      HEARTBEAT_ROW(midiOnlyRecording, nullptr),
      HEARTBEAT_ROW(recordPaused, nullptr),
      HEARTBEAT_ROW(recordTimerOn, "record dialogs: the record timer"),
      HEARTBEAT_ROW(setRecordPause, nullptr),
      HEARTBEAT_ROW(recordingProject, nullptr),
      HEARTBEAT_ROW(startPlayback, nullptr),
      HEARTBEAT_ROW(midiInputsPrepared, "MIDI recording"),
      HEARTBEAT_ROW(startMidiRecording, "MIDI recording"),
      HEARTBEAT_ROW(updateMetronomeParameters, nullptr),
      HEARTBEAT_ROW(ensureMidiOutputRunning, nullptr),
      HEARTBEAT_ROW(monitoringOpen, nullptr),
      HEARTBEAT_ROW(showRecordTime, "record dialogs: the record time display"),
      HEARTBEAT_ROW(showMidiInputActivity, "MIDI recording: input activity on the tracks"),
      HEARTBEAT_ROW(updateInputPeakMeters, "recording subsystem: input peak meters"),
      HEARTBEAT_ROW(syncStateBits, "transport: synchronisation state"),
      HEARTBEAT_ROW(lastTimecodeTime, "transport: synchronisation state"),
      HEARTBEAT_ROW(resetSyncState, "transport: synchronisation state"),
      HEARTBEAT_ROW(idlePluginEditors, "VST plug-in host: editor idle"),
      HEARTBEAT_ROW(crashGuardNesting, nullptr),
      HEARTBEAT_ROW(continuedAfterFault, nullptr),
      HEARTBEAT_ROW(saveProject, nullptr),
      HEARTBEAT_ROW(saveWaveModeVip, nullptr),
      HEARTBEAT_ROW(updateProjectTitle, nullptr),
      HEARTBEAT_ROW(waitingForSecondProject, "document: two-project operations"),
      HEARTBEAT_ROW(asioInUse, "ASIO driver selection: the driver-in-use query"),
      HEARTBEAT_ROW(asioDriverSampleRate, "ASIO driver selection: the driver-in-use query"),
      HEARTBEAT_ROW(asioSetSampleRate, "ASIO driver selection: the driver-in-use query"),
      HEARTBEAT_ROW(asioLatency, "ASIO driver selection: the driver-in-use query"),
      HEARTBEAT_ROW(audioDeviceName, "ASIO driver selection: the driver-in-use query"),
      HEARTBEAT_ROW(messageBoxText, nullptr),
      HEARTBEAT_ROW(takeDspTime, "VST plug-in host: DSP time of live instruments"),
      HEARTBEAT_ROW(dspLoadApplies, "VST plug-in host: DSP time of live instruments"),
      HEARTBEAT_ROW(updateDiskLoadDisplay, nullptr),
      HEARTBEAT_ROW(drainTimecodeQueue, nullptr),
      HEARTBEAT_ROW(onSyncTimecode, "transport: CMainFrame::OnSyncTimecode"),
      HEARTBEAT_ROW(refreshObjectEditorState, "object editor window"),
      HEARTBEAT_ROW(refreshTimeStretchDialogPlayState, "time stretch dialog"),
      HEARTBEAT_ROW(flushSyncTrace, nullptr),
      HEARTBEAT_ROW(refreshManagerPanels, "manager windows: panel refresh"),
      HEARTBEAT_ROW(advanceEffectRackCommandSequence, "effect rack"),
      HEARTBEAT_ROW(drainMasterRecording, nullptr),
  };
  return rows;
}
#undef HEARTBEAT_ROW
