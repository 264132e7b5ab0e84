// The main frame's heartbeat: timer 5173 runs every 30 ms on the main
// thread and does, in a fixed order, the periodic work of the user
// interface (the 23 steps of HeartbeatSteps: closing idle output units and
// monitoring, the play cursor, held keys, the space bar in the background,
// the timed MIDI-only record start, the record clock, autosave, status-bar
// blinking and expiry, the once-a-second displays and checks, the timecode
// and master-recording drains). Timer 35177 starts the news feed once.
//
// Every step reads "now" once per tick from the window layer's clock and
// throttles itself by its own stamp, so a tick with nothing due only tests
// flags. What a step calls of other subsystems goes through the callee
// table of app/HeartbeatCallees.h; unset entries are skipped.
//
// Autosave (step 16) treats every open virtual project with autosave on
// and changes: the project file itself, one backup "<name>_BAK.VIP" or ten
// rotated backups "<name>_BAK0.VIP" to "_BAK9.VIP", optionally in a
// "Backup" sub-folder, falling back to other folders when one refuses. A
// backup leaves the project's name, folder and saved flag as they were and
// marks the project with kAutoSavedMarker, so it is not saved again until
// it changes; its title keeps " *". A failed pass keeps the marker, so the
// next pass tries again. After the user went on from a fault the project
// file itself is never written by autosave, only backups.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>

class CMainFrame;
struct ProjektInfo;
struct SampleInfo;

// The modified marker of a project the autosave has backed up.
constexpr int32_t kAutoSavedMarker = 1234567;
// The project's autosave options (pi_Options): on; into the project file
// itself; ten numbered backups (else one).
constexpr uint32_t kPiOptionAutoSave = 0x1000, kPiOptionAutoSaveOriginal = 0x2000,
                   kPiOptionAutoSaveNumbered = 0x10000;
// Flags9 bit 10: backups go into the "Backup" sub-folder.
constexpr uint32_t kFlags9BackupFolder = 0x400;
constexpr int kAutoSaveBackups = 10;

// Intervals of the steps (milliseconds).
constexpr int64_t kMonitoringRetryMs = 5000, kRecordClockMs = 100, kBlinkShownMs = 1500,
                  kBlinkHiddenMs = 300, kHeldTextMs = 2000, kOneSecondMs = 1000,
                  kMasterDrainMs = 500, kSyncTimeoutMs = 500, kDspPeakHoldMs = 10000,
                  kMenuSelectQuietMs = 2000;
constexpr int kTimedRecordWindowSeconds = 60;

// The stamps and flags the heartbeat keeps for the whole run.
struct HeartbeatState {
  int64_t monitoringRetryStamp = 0;
  bool monitoringRetry = false;  // the retry bit (ModeFlags bit 9)
  bool autoMonitoring = false;   // automatic input monitoring (ModeFlags bit 2)
  int64_t recordTimeStamp = 0;
  int64_t recordClockMs = 0;     // the record clock of a MIDI-only recording
  int64_t midiRecordStartTime = 0;
  int64_t midiControllerStamp = 0;
  int64_t autoSaveStamp = 0;
  int64_t blinkStamp = 0;
  int blinkPhase = 0;
  int64_t oneSecondStamp = 0;
  int64_t drainStamp = 0;
  int64_t dspPeakHoldStamp = -1;  // -1: no hold runs
  int dspPeak = 0;
  // Space stops background playback only once it was seen released; the
  // start of playback clears this, the view's Space key-up sets it.
  int spaceStopArmed = 0;
  bool playbackWasRunning = false;
  bool asioWarningShown = false;  // once per run (ModeFlags bit 0)
  int midiDeviceWarningCount = 0;
  // Setting "AsioPeriodicBufferSizeCheck": positive compares the buffer
  // sizes, 0 does not, negative compares unless the device is "ASIO FW-".
  int asioPeriodicBufferSizeCheck = -1;
  int64_t menuSelectTime = INT64_MIN / 2;  // the frame's last menu highlight
  // The number of the next numbered backup of each project (0 to 9, 10
  // after the tenth).
  std::map<const ProjektInfo*, int> backupCounters;
};
HeartbeatState& heartbeatState();

// One step of timer 5173, in order; each with now.
struct HeartbeatStep {
  const char* name;
  void (*run)(CMainFrame* frame, int64_t now);
};
// The 23 steps.
const HeartbeatStep* HeartbeatSteps(int* count);
// One tick of timer 5173 (what CMainFrame::OnTimer runs for it).
void RunHeartbeat(CMainFrame* frame);

// Step 16 on its own: the pass over the virtual projects when it is due.
void AutoSaveVirtualProjects(CMainFrame* frame, int64_t now);
// One project of the pass (autosave steps 1 to 6); true when it was saved.
bool AutoSaveProject(CMainFrame* frame, ProjektInfo* project);
// True when an object of the project takes its audio from a wave project in
// memory that was never saved under its name.
bool UsesUnsavedMemoryWave(ProjektInfo* vip);
int AutoSaveBackupCounter(const ProjektInfo* project);
void SetAutoSaveBackupCounter(const ProjektInfo* project, int counter);
