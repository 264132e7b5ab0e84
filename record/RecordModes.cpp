#include "record/RecordModes.h"

#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "engine/MtcSync.h"
#include "record/InputMonitoring.h"
#include "record/InputUnits.h"
#include "record/PunchMarkers.h"
#include "record/PunchRecording.h"
#include "record/RecordStart.h"
#include "record/RecordState.h"
#include "record/RecordUnit.h"

namespace {

constexpr uint32_t kFlagsVipRecordMode = 0x4;
constexpr uint32_t kFlagsLiveInput = 0x8;
constexpr uint32_t kFlagsRecordWithPlay = 0x200;
constexpr uint32_t kFlags8RecordWithoutPlay = 0x20;
constexpr uint32_t kFlags3Monitoring = 0x2;
constexpr uint32_t kRunFlagsMonitoring = 0x4;
constexpr uint32_t kPiNoRecordMode = 0x4000000;
constexpr uint32_t kPiNoVipRecordMode = 0x20000;
constexpr uint32_t kFlags5SyncSuspended = 0x4000;  // "Synchronisation aktiv" unchecked

uint32_t flags() { return static_cast<uint32_t>(MainSettings.Flags); }
uint32_t flags8() { return static_cast<uint32_t>(MainSettings.Flags8); }
void setFlags(uint32_t v) { MainSettings.Flags = static_cast<int32_t>(v); }
void setFlags8(uint32_t v) { MainSettings.Flags8 = static_cast<int32_t>(v); }

// The play position, or the range's left edge while nothing plays.
int64_t playPosition(ProjektInfo* project) {
  if (auto position = recordStartHooks().playPosition) return position(project);
  return project->pi_RangeInfo.ri_Left;
}

}  // namespace

void ApplyRecordModeFromFlags() {
  uint32_t f = flags() & ~0x204u;
  if (!(flags8() & kFlags8RecordWithoutPlay)) f |= kFlagsVipRecordMode;
  setFlags(f);
}

void SetVipRecordMode(ProjektInfo* project, int on) {
  if (on) {
    if (project && (project->pi_Flags & kPiNoVipRecordMode)) return;
    setFlags((flags() & ~kFlagsLiveInput) | kFlagsVipRecordMode);
    setFlags8((flags8() & ~kFlags8RecordWithoutPlay) | kFlags8PunchMode);
    if (static_cast<uint32_t>(MainSettings.Flags3) & kFlags3Monitoring) {
      RunFlags.fetch_or(kRunFlagsMonitoring);
      if (project && IsVIPProject(project))
        OpenInputMonitoringDevices(project, project->pi_SampleRate, 0);
    }
    return;
  }
  if (project && IsVIPProject(project) && (flags() & 0xC) && RecordRunning.load()) {
    sb_RecordState.store(0);
    RecordDialogOpen = 0;
    StopRecording(project, 1);
  }
  if (!(static_cast<uint32_t>(MainSettings.Flags3) & kFlags3Monitoring)) {
    RunFlags.fetch_and(~kRunFlagsMonitoring);
    if (project && IsVIPProject(project)) CloseInputMonitoringDevices(project, 0);
  }
  setFlags8(flags8() & ~0x60u);
  setFlags(flags() | kFlagsVipRecordMode);
}

void SetRecordWithoutPlayback(ProjektInfo* project) {
  setFlags(flags() & ~kFlagsLiveInput);
  if (flags() & kFlagsVipRecordMode) SetVipRecordMode(project, 0);
  setFlags8((flags8() & ~kFlags8PunchMode) | kFlags8RecordWithoutPlay);
  ApplyRecordModeFromFlags();
}

int IsVipInRecordMode(ProjektInfo* project) {
  return project && IsVIPProject(project) && !(project->pi_Flags & kPiNoRecordMode) &&
                 (flags() & (kFlagsVipRecordMode | kFlagsLiveInput))
             ? 1
             : 0;
}

void SetInputUnitFlags(uint32_t bits) {
  for (int i = 0; i < GetInputUnitLimit(); ++i) {
    InputDeviceEntry* u = GetRecordUnit(i);
    for (int k = 0; k < 2; ++k)
      if (u->ru_TargetOn[k]) u->ru_Punch[k].flags |= bits;
  }
}

void PrepareMidiPunchTakes(ProjektInfo*, int64_t) {}

void ToggleVipRecording(ProjektInfo* project, int rate, int, int64_t position, int markerDriven) {
  // 1.
  if (!project) return;
  if (rate <= 0) rate = project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100;
  setFlags((flags() & ~kFlagsRecordWithPlay) | kFlagsVipRecordMode);
  if (!IsVIPProject(project)) return;
  const bool markers = (flags8() & kFlags8PunchMode) != 0;
  MarkerListEntry* punchInMarker = FindMarkerOfType(project, kMarkerPunchIn);
  MarkerListEntry* punchOutMarker = FindMarkerOfType(project, kMarkerPunchOut);
  const uint32_t state = sb_RecordState.load();
  if (RecordRunning.load() && (state & kRecordStateArmed)) {
    // 2. Armed: the punch-in.
    if (markers) {
      DeletePunchMarkers(project, kPunchIn | kPunchOut);
      sb_RecordState.fetch_and(~kRecordStateArmed);
      const int64_t at = position >= 0 ? position : playPosition(project);
      if (!markerDriven || !punchInMarker) SetPunchMarker(project, kPunchIn, at);
      sb_RecordState.fetch_or(kRecordStatePunchInMarker);
      PrepareMidiPunchTakes(project, at);
      return;
    }
    // The recording stays marked as the toggle's, so that its punch-out
    // stops playback unless set otherwise.
    uint32_t s = (state & ~kRecordStateArmed) | kRecordStatePunching;
    if (position < 0) {
      position = playPosition(project);
      s |= kRecordStateAtPlayPosition;
    }
    sb_RecordState.store(s);
    RecordPunchIn = position;
    RecordPunchOut = -1;
    SetInputUnitFlags(kPunchForceIn);
    PrepareMidiPunchTakes(project, position);
    return;
  }
  if (RecordRunning.load()) {
    // 3. Running: the punch-out.
    if (state & kRecordStatePunchInMarker) {
      if (!markerDriven || !punchOutMarker)
        SetPunchMarker(project, kPunchOut, position >= 0 ? position : playPosition(project));
      sb_RecordState.store((state & ~kRecordStatePunchInMarker) | kRecordStateArmed);
      return;
    }
    if (markers) {
      if (markerDriven && !punchOutMarker)
        SetPunchMarker(project, kPunchOut, position >= 0 ? position : playPosition(project));
      return;
    }
    const bool atPlay = position < 0;
    RecordPunchOut = atPlay ? playPosition(project) : position;
    SetInputUnitFlags(kPunchForceOut);
    uint32_t s = state;
    if (!(flags8() & kFlags8PunchOutKeepsPlaying) && (s & kRecordStateByToggle))
      s |= kRecordStateStopAtPunchOut;
    s = (s & ~kRecordStatePunching) | kRecordStateArmed;
    if (atPlay) s &= ~kRecordStateAtPlayPosition;
    if ((s & kRecordStateStopAtPunchOut) && recordStartHooks().stopPlayback) {
      s &= ~kRecordStateStopAtPunchOut;
      recordStartHooks().stopPlayback(project, 17);
    } else {
      ClearObjectFlag20(project);
    }
    sb_RecordState.store(s);
    return;
  }
  // 4. Slaved to external sync: the recording waits for the sync.
  if ((SyncRunFlags.load() & 0x3) &&
      !(static_cast<uint32_t>(MainSettings.Flags5) & kFlags5SyncSuspended)) {
    sb_RecordState.store(kRecordStatePunchInMarker);
    if (StartRecording(project, rate, kStartNoRecordDisplay | kStartNeverPlayInstead) <= 0)
      sb_RecordState.store(0);
    return;
  }
  // 4. Nothing runs: a recording starts, armed for the punch-in.
  const RangeInfo& r = project->pi_RangeInfo;
  int64_t start = r.ri_Right > r.ri_Left ? r.ri_Left : std::max<int64_t>(0, r.ri_Left);
  if (position > 0) start = position;
  sb_RecordState.store(kRecordStateByToggle | kRecordStateArmed);
  PrepareMidiPunchTakes(project, start);
  if (markers && markerDriven && !punchInMarker) SetPunchMarker(project, kPunchIn, start);
  if (StartRecording(project, rate, kStartNoRecordDisplay | kStartNeverPlayInstead) <= 0) {
    sb_RecordState.store(0);
    return;
  }
  SetPunchFromRange(project, start);
  if (!markers) {
    RecordPunchIn = start;
    RecordPunchOut = -1;
  }
}
