#include "record/InputMonitoring.h"

#include <algorithm>
#include <cstring>

#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "core/SettingsSwitches.h"
#include "core/ShellHooks.h"
#include "engine/ASIO/AsioHost.h"
#include "engine/ASIO/AsioMonitoring.h"
#include "engine/EngineServices.h"
#include "engine/OutputDevices.h"
#include "engine/PlayUnit.h"
#include "engine/TrackPeakMeters.h"
#include "platform/base/Thread.h"
#include "platform/base/Time.h"
#include "record/InputUnits.h"
#include "record/RecordDataPath.h"
#include "record/RecordState.h"
#include "record/RecordUnit.h"

int MonitoringErrorCode = 0;
int MonitoringFailedDevice = -1;

namespace {

constexpr uint32_t kRunMonitoringOn = 0x4;
constexpr uint32_t kRunMonitoringFailed = 0x200;
constexpr uint32_t kRunRecordStart = 0x10000;
constexpr uint32_t kRunTrackFxMonitoring = 0x10000000;
constexpr uint32_t kFlags3MonitoringOn = 0x2;
constexpr uint32_t kFlags5TapeMonitoringOff = 0x10000;
constexpr uint32_t kFlags4TrackFx = 0x80000000u;
constexpr uint32_t kFlags4Asio = 0x20000;
constexpr uint32_t kFlags8AlwaysMonitor = 0x1000;
constexpr uint32_t kProjectSpecial = 0x4000000;
constexpr int kMaxTracks = 1024;
constexpr int kWaitPasses = 1000;

MonitoringHooks g_hooks;
uint32_t g_openTime = 0;
bool g_midiRouting = false;

// Per track: the unit side it listens to and the levels it shows.
struct TrackInput {
  int32_t left = 0, right = 0;
};
ProjektInfo* g_levelProject = nullptr;
TrackInput g_trackLevels[kMaxTracks];
// Per unit: the tracks on its left and right side (-1 none).
int32_t g_sideTrack[kMaxRecordUnits][2];
bool g_sidesInit = false;

uint32_t flagsWord(int32_t v) { return static_cast<uint32_t>(v); }
bool playing() {
  return g_hooks.playbackRuns ? g_hooks.playbackRuns() : PlaybackRunning.load() != 0;
}
bool engineBusy() {
  return g_hooks.engineBusy ? g_hooks.engineBusy() : (g_EngineState.load() & 0x1E) != 0;
}
bool vipRecordMode() { return (flagsWord(MainSettings.Flags) & 0x4) != 0; }
bool liveInput() { return GetLiveInputMode(nullptr, nullptr, 0) != 0; }

bool eligible(ProjektInfo* project) {
  return project && project->pi_Kind == kProjektKindVip && !(project->pi_Flags & kProjectSpecial);
}

void initSides() {
  if (g_sidesInit) return;
  for (auto& s : g_sideTrack) s[0] = s[1] = -1;
  g_sidesInit = true;
}

int armedTracks(MonitorProject* view) {
  int n = 0;
  if (!view) return 0;
  for (int t = 0; t < view->trackCount; ++t)
    if ((view->tracks[t].flags & kTrackArmed) && view->tracks[t].inputPair >= 0) ++n;
  return n;
}

// Waits while the engine is busy, one message per pass; false when it
// stayed busy through every pass.
bool waitForEngine(const char* logLine) {
  for (int pass = 0; pass < kWaitPasses; ++pass) {
    if (!engineBusy()) return true;
    if (pass == 0) shellHook().WriteLogEntry(logLine, true, nullptr, nullptr);
    if (g_hooks.dispatchOneMessage) g_hooks.dispatchOneMessage();
    plat::sleepMs(1);
  }
  return !engineBusy();
}

// Every unit stops before the first closes: a close waits for the buffers
// of all the project's units.
void stopAndCloseUnits(ProjektInfo* project) {
  for (int i = 0; i < GetInputUnitLimit(); ++i) {
    InputDeviceEntry* u = GetRecordUnit(i);
    if (u->project == project && u->deviceHandle) StopAIU(u);
  }
  for (int i = 0; i < GetInputUnitLimit(); ++i) {
    InputDeviceEntry* u = GetRecordUnit(i);
    if (u->project != project || !u->deviceHandle) continue;
    CloseAIU(u);
    u->project = nullptr;
  }
}

// The least form of the record start's unit opening for monitoring: one
// unit per input of an armed track, 4096 frames and 8 buffers, preloaded for
// monitoring and started.
bool openMonitoringUnits(ProjektInfo* project, int rate) {
  MonitorProject* view = GetMonitorProject(project);
  if (!view) return false;
  bool any = false;
  for (int t = 0; t < view->trackCount; ++t) {
    const MonitorTrack& track = view->tracks[t];
    if (!(track.flags & kTrackArmed) || track.inputPair < 0 ||
        track.inputPair >= GetInputUnitLimit())
      continue;
    InputDeviceEntry* u = GetRecordUnit(track.inputPair);
    if (u->deviceHandle) continue;  // two tracks on one input share its unit
    u->project = project;
    if (!OpenAIU(u, rate, 16, kRuStereo | kOpenForMonitoring, 1, track.inputPair,
                 shellHook().MainFrame(), kMonitoringBufferFrames, kMonitoringBufferCount, 0, 1) ||
        !PreloadAIU(u, 1) || !StartAIU(u, 0)) {
      MonitoringFailedDevice = track.inputPair;
      u->project = nullptr;
      return false;
    }
    any = true;
  }
  return any;
}

}  // namespace

MonitoringHooks& monitoringHooks() { return g_hooks; }

void OpenInputMonitoringDevices(ProjektInfo* project, int rate, int switchDirect) {
  if (!eligible(project) || (RunFlags.load() & kRunRecordStart) || !shellHook().MainFrame()) return;
  g_midiRouting = true;
  ResetLevelMeters(project, 1, kMonitoringBufferFrames, 0);
  g_openTime = plat::tickCountMs();
  UpdateMonitoringMatrix(project, 1);
  if (armedTracks(GetMonitorProject(project)) == 0) return;
  if (MonitoringOpen || RecordRunning.load() || playing()) {
    if (switchDirect && RecordRunning.load() && !IsAsioMode()) SetAsioDirectMonitoring(1, 0);
    MonitoringUnitsHeld = 0;
    return;
  }
  MonitoringUnitsHeld = 1;
  // Units are never opened while the engine is busy: the open fails and the
  // next one tries again.
  bool ok = waitForEngine("Must wait for opening Input Monitoring Devices");
  MonitoringFailedDevice = -1;
  if (ok) {
    stopAndCloseUnits(project);
    AssignMonitorTracks(project);
    ok = openMonitoringUnits(project, rate);
  }
  if (ok) {
    MonitoringOpen = 1;
    RunFlags.fetch_and(~kRunMonitoringFailed);
    MonitoringErrorCode = 0;
    return;
  }
  stopAndCloseUnits(project);
  RunFlags.fetch_or(kRunMonitoringFailed);
  MonitoringErrorCode = kMonitoringOpenError;
  ResetLevelMeters(project, 1, 0, 0);
  MonitoringUnitsHeld = 0;
}

void CloseInputMonitoringDevices(ProjektInfo* project, int switchDirect) {
  if (!eligible(project)) return;
  RunFlags.fetch_and(~kRunMonitoringFailed);
  if (MonitoringUnitsHeld) {
    // Nor closed while it is busy.
    if (!waitForEngine("Must wait for closing Input Monitoring Devices")) {
      RunFlags.fetch_or(kRunMonitoringFailed);
      MonitoringErrorCode = kMonitoringOpenError;
      return;
    }
    MonitoringUnitsHeld = 0;
    MonitoringOpen = 0;
    stopAndCloseUnits(project);
    g_midiRouting = false;
    UpdateMonitoringMatrix(project, 3);
  }
  (void)switchDirect;  // direct monitoring is never switched on here
  MonitoringOpen = 0;
  ResetLevelMeters(project, 1, 0, 0);
}

void StartInputMonitoring(ProjektInfo* project) {
  if (!eligible(project) || !shellHook().MainFrame()) return;
  UpdateMonitoringMatrix(project, 1);
  if (!(RunFlags.load() & kRunMonitoringOn) || playing() || RecordRunning.load()) return;
  if (armedTracks(GetMonitorProject(project)) == 0) {
    CloseInputMonitoringDevices(project, 0);
    return;
  }
  g_midiRouting = true;
  MonitoringOpen = 0;
  MonitoringUnitsHeld = 1;
  MonitoringFailedDevice = -1;
  stopAndCloseUnits(project);
  AssignMonitorTracks(project);
  const int rate = project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100;
  if (openMonitoringUnits(project, rate)) {
    MonitoringOpen = 1;
    RunFlags.fetch_and(~kRunMonitoringFailed);
    return;
  }
  stopAndCloseUnits(project);
  RunFlags.fetch_or(kRunMonitoringFailed);
}

int AreMonitoringDevicesOpen() { return MonitoringUnitsHeld && MonitoringOpen ? 1 : 0; }

void AssignMonitorTracks(ProjektInfo* project) {
  initSides();
  for (auto& s : g_sideTrack) s[0] = s[1] = -1;
  if (g_levelProject != project) {
    for (TrackInput& t : g_trackLevels) t = TrackInput{};
    g_levelProject = project;
  }
  MonitorProject* view = GetMonitorProject(project);
  if (!view) return;
  for (int t = 0; t < view->trackCount && t < kMaxTracks; ++t) {
    const MonitorTrack& track = view->tracks[t];
    if (!(track.flags & kTrackArmed) || track.inputPair < 0 || track.inputPair >= kMaxRecordUnits)
      continue;
    g_trackLevels[t] = TrackInput{};
    g_sideTrack[track.inputPair][track.inputKind == 2 ? 1 : 0] = t;
  }
}

void UpdateInputLevels(InputDeviceEntry* unit, int left, int right) {
  if (!unit || !IsRecordUnit(unit)) return;
  initSides();
  ProjektInfo* project = unit->project;
  if (!project || project->pi_Kind != kProjektKindVip || liveInput()) return;
  MonitorProject* view = GetMonitorProject(project);
  const int index = static_cast<int>(unit - GetRecordUnit(0));
  const int lt = g_sideTrack[index][0], rt = g_sideTrack[index][1];
  if (lt >= 0 && lt < kMaxTracks) {
    const int kind = view && lt < view->trackCount ? view->tracks[lt].inputKind : 0;
    TrackInput& in = g_trackLevels[lt];
    if (kind == 8) {
      in.left = in.right = std::max(left, right);  // mix: the louder channel on both
    } else if (kind == 1) {
      in.left = left;
      in.right = 0;
    } else {
      in.left = left;
      in.right = right;
    }
  }
  if (rt >= 0 && rt < kMaxTracks) {
    g_trackLevels[rt].left = 0;
    g_trackLevels[rt].right = right;
  }
  UpdateInputMeters(project, 1);
}

void GetTrackInputLevels(ProjektInfo* project, int track, int* left, int* right) {
  int l = 0, r = 0;
  if (project && project == g_levelProject && track >= 0 && track < kMaxTracks) {
    l = g_trackLevels[track].left;
    r = g_trackLevels[track].right;
  }
  if (left) *left = l;
  if (right) *right = r;
}

int IsRecordingNow(int requireMultitrack) {
  if (!playing() || !RecordRunning.load()) return 0;
  const uint32_t flags = flagsWord(MainSettings.Flags);
  const uint32_t state = sb_RecordState.load();
  if (flags & 0x8) return (state & 0x20) ? 1 : 0;
  if (!vipRecordMode()) return (flags & 0x208) ? 1 : 0;
  if (state & 0x88) return 1;
  return requireMultitrack && IsMultitrackRecordMode() ? 1 : 0;
}

int IsProjectRecordingNow(ProjektInfo* project) {
  return IsRecordingNow(1) && project && project == GetPlayOrActiveProject() ? 1 : 0;
}

int GetMonitoringState(int type) {
  if (!(flagsWord(MainSettings.Flags3) & kFlags3MonitoringOn) ||
      (flagsWord(MainSettings.Flags5) & kFlags5TapeMonitoringOff))
    return 0;
  const bool recording = RecordRunning.load() != 0;
  if (playing() && !recording) return 0;
  if (!playing() && !recording) return 1;
  if (vipRecordMode()) {
    const uint32_t state = sb_RecordState.load();
    if (state & 0x100) return 2;
    if (state & 0x40) return 1;
    if ((type == 2 || type == 3) && (state & 0x3800)) return 1;
    if (type == 0 && (state & 0x800)) return 1;
    return 0;
  }
  const uint32_t flags = flagsWord(MainSettings.Flags);
  return !liveInput() && ((flags & 0x200) || !playing() ||
                          (flagsWord(MainSettings.Flags4) & kFlags4TrackFx) ||
                          (flagsWord(MainSettings.Flags8) & kFlags8AlwaysMonitor))
             ? 1
             : 0;
}

int TrackMonitorsInput(const MonitorTrack* track, int mode) {
  const bool trackFx = (flagsWord(MainSettings.Flags4) & kFlags4TrackFx) != 0;
  const bool on = (flagsWord(MainSettings.Flags3) & kFlags3MonitoringOn) != 0;
  if (!((mode >= 2 || (RunFlags.load() & kRunTrackFxMonitoring)) && trackFx && !liveInput() && on))
    return 0;
  if (!track) return 1;
  if (g_EngineRun.load() & 0x80000000u) return 0;  // the engine's suspend flag
  const bool always = (track->flags & kTrackInputMonitoring) != 0;
  const bool armed = (track->flags & kTrackArmed) != 0;
  if (mode < 2) {
    if (always) return 1;
    if (!armed) return 0;
  } else {
    if (always) return 1;
    if (!armed) return 0;
  }
  if (!GetMonitoringState(mode)) return 0;
  if (mode == 2 || (mode > 2 && (flagsWord(MainSettings.Flags8) & kFlags8AlwaysMonitor)) ||
      (mode < 0 && !playing()) || mode == 0)
    return 1;
  if (vipRecordMode()) return 1;
  if ((flagsWord(MainSettings.Flags) & 0x200) &&
      (RecordRunning.load() || (RunFlags.load() & kRunRecordStart)))
    return 1;
  return 0;
}

int IsAsioDirectMonitorInRecordMode() {
  return vipRecordMode() && IsAsioMode() && GetIniValue(100) != 0 ? 1 : 0;
}

int IsInputMonitoringOff() {
  const bool suspended = (g_EngineRun.load() & 0x80000000u) != 0;
  const bool on = (RunFlags.load() & kRunMonitoringOn) != 0;
  return !suspended && (on || liveInput()) ? 0 : 1;
}

int GetRecordLatencyOffset(ProjektInfo* project, int track) {
  (void)track;
  int offset = MainSettings.RecordWhilePlayOffset;
  const bool slaved = (MainSettings.SyncFlags & 0x3) != 0;
  if (IsAsioMode() && !slaved) offset += GetAsioLatency(3);
  if (project && GetLiveInputMode(project, nullptr, 0)) offset += GetProjectPluginLatency(project);
  return offset;
}

int SetInputRateCorrection(InputDeviceEntry* unit, double factor) {
  (void)unit;
  (void)factor;
  return 0;
}

int SetAsioDirectMonitoring(int on, int force) {
  (void)on;
  (void)force;
  return 0;
}

int SetZeroLatencyMonitoring(int on) {
  (void)on;
  return 0;
}

namespace {
bool g_monitoringOffInstalled = false;
// The engine switches the input units' own monitoring off.
void inputUnitMonitoringOff() {
  SetAsioDirectMonitoring(0, 1);
  SetZeroLatencyMonitoring(0);
}
}  // namespace

void InstallInputMonitoringHooks() {
  SetInputUnitMonitoringOff(&inputUnitMonitoringOff);
  g_monitoringOffInstalled = true;
  meterServices().trackInputLevels = &GetTrackInputLevels;
}

bool InputUnitMonitoringOffInstalled() { return g_monitoringOffInstalled; }
