#include "record/PunchRecording.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/ProjectLifecycle.h"
#include "core/ProjectNotifications.h"
#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "core/UndoCopies.h"
#include "platform/base/Time.h"
#include "record/LiveTakeObjects.h"
#include "record/PunchMarkers.h"
#include "record/RecordStart.h"
#include "record/RecordState.h"
#include "record/InputUnits.h"
#include "record/RecordUnit.h"
#include "record/TakeNames.h"

namespace {

constexpr uint32_t kFlagsVipRecordMode = 0x4;
constexpr uint32_t kFlagsLiveInput = 0x8;
constexpr uint32_t kFlags3LiveTakesOff = 0x10000000;  // objects not updated while recording

std::vector<PunchTake> g_takes[kMaxRecordUnits][2];

std::vector<PunchTake>* takesOf(const InputDeviceEntry* unit, int k) {
  for (int i = 0; i < kMaxRecordUnits; ++i)
    if (GetRecordUnit(i) == unit) return &g_takes[i][k & 1];
  return nullptr;
}

ProjektInfo* recordedProject(const InputDeviceEntry* unit) {
  return unit->project ? unit->project : RecordingProject;
}

// The arrangement the unit records into; null for a recording without one
// (its takes have no punches and no live objects).
ProjektInfo* unitProject(InputDeviceEntry* unit) {
  ProjektInfo* p = recordedProject(unit);
  return p && p->pi_Kind == kProjektKindVip ? p : nullptr;
}

// Whether another unit of the project still runs a take it punched into at
// least as often as this one (its punch-out is still to come).
bool otherTakeRunning(InputDeviceEntry* unit) {
  for (int i = 0; i < GetInputUnitLimit(); ++i) {
    InputDeviceEntry* u = GetRecordUnit(i);
    // Other units' project words may name a project closed since: they are
    // compared, never read.
    if (u == unit || recordedProject(u) != recordedProject(unit)) continue;
    if (u->ru_PunchInCount < unit->ru_PunchInCount) continue;
    for (int k = 0; k < 2; ++k)
      if (u->ru_TargetOn[k] && u->ru_Punch[k].state == kPunchTakeRunning) return true;
  }
  return false;
}

}  // namespace

void NotifyPunchFinished(InputDeviceEntry* unit, int) {
  ProjektInfo* project = unit ? unitProject(unit) : nullptr;
  if (!project) return;
  CreateUndoProjekt(project, 578, 0, 0, nullptr);  // "Erzeuge Punch In/Out  Objekt"
  BroadcastProjectEvent(project, 25, 0);
}

void GetRecordRange(ProjektInfo* project, InputDeviceEntry* unit) {
  if (!project || !unit) return;
  const int64_t left = project->pi_RangeInfo.ri_Left, right = project->pi_RangeInfo.ri_Right;
  if (right > left) {
    unit->ru_RangeLeft = left;
    unit->ru_RangeRight = right;
  } else {
    const int rate = project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100;
    unit->ru_RangeLeft = left > 0 ? left : 0;
    unit->ru_RangeRight = project->pi_Length + rate;
  }
}

void GetPunchWindow(ProjektInfo* project, InputDeviceEntry* unit, int64_t* punchIn,
                    int64_t* punchOut) {
  if (!project || !unit) return;
  GetRecordRange(project, unit);
  int64_t in = RecordPunchIn.load(), out = RecordPunchOut.load();
  // In punch marker mode the markers "PI" and "PO" are the window (the
  // crossfade margins are 0: object crossfades are not set up here).
  if (static_cast<uint32_t>(MainSettings.Flags8) & kFlags8PunchMode) {
    const MarkerListEntry* punchInMarker = FindMarkerOfType(project, kMarkerPunchIn);
    const MarkerListEntry* punchOutMarker = FindMarkerOfType(project, kMarkerPunchOut);
    in = punchInMarker ? punchInMarker->mle_Start : -1;
    out = punchOutMarker ? punchOutMarker->mle_Start : -1;
    if (punchInMarker) unit->ru_RecStart = in;
  }
  if (punchIn) *punchIn = in;
  if (punchOut) *punchOut = out;
}

int IsTargetTrackArmed(InputDeviceEntry* unit, int k) {
  ProjektInfo* project = unit ? unitProject(unit) : nullptr;
  if (!project || k < 0 || k > 1) return 0;
  const SampleInfo* track = GetVipTrack(project, unit->ru_TargetTrack[k]);
  return track && (track->si_TrackFlags & kTrackRecordArmed) ? 1 : 0;
}

void FinishTake(InputDeviceEntry* unit, int k) {
  InputDeviceEntry::PunchTarget& p = unit->ru_Punch[k];
  // The live object gets the take's whole length.
  if (p.state == kPunchTakeRunning) UpdateLiveTakeObject(unit, k, 0, 1);
  p.flags &= ~kPunchRecord;
  p.state = kPunchTakeFinished;
  const int32_t objectId = unit->ru_TakeObjectId[k];
  unit->ru_TakeObjectId[k] = 0;
  std::vector<PunchTake>* takes = takesOf(unit, k);
  if (!takes || unit->ru_TakeTo[k] <= unit->ru_TakeFrom[k]) return;
  const int highest = GetHighestTakeNumber(unitProject(unit), 1);
  unit->ru_TakeNo = std::max(highest, unit->ru_TakeNo) + 1;
  takes->push_back(
      {unit->ru_TakeFrom[k], unit->ru_TakeTo[k], p.takeStart, unit->ru_TakeNo, objectId});
}

const std::vector<PunchTake>& GetPunchTakes(const InputDeviceEntry* unit, int k) {
  static const std::vector<PunchTake> none;
  const std::vector<PunchTake>* takes = takesOf(unit, k);
  return takes ? *takes : none;
}

void ResetPunchState(InputDeviceEntry* unit) {
  if (!unit) return;
  for (auto& p : unit->ru_Punch) p = InputDeviceEntry::PunchTarget{};
  for (int k = 0; k < 2; ++k) {
    unit->ru_TakeFrom[k] = unit->ru_TakeTo[k] = 0;
    if (std::vector<PunchTake>* takes = takesOf(unit, k)) takes->clear();
  }
  unit->ru_TakeNo = 0;
  unit->ru_BufferCounter = 0;
  unit->ru_PunchInCount = 0;
}

int KeepLiveInputCopy(InputDeviceEntry* unit, const uint8_t* data, int bytes) {
  if (!unit || !data || bytes <= 0 || !unitProject(unit)) return 0;
  const int slots = std::min({GetRecordBufferCount(), unit->bufferCount, 10});
  if (slots <= 0) return 0;
  // The playback reads the ring on its own thread: the position is
  // published after the copy it covers.
  std::atomic_ref<int32_t> position(unit->ru_CopyPos);
  int32_t at = position.load(std::memory_order_relaxed);
  if (at < 0 || at >= slots) at = 0;
  uint8_t* slot = unit->ru_Copy[at];
  if (!slot) return 0;
  std::memcpy(slot, data, static_cast<size_t>(std::min(bytes, unit->bufferBytes)));
  position.store(at + 1 >= slots ? 0 : at + 1, std::memory_order_release);
  return 1;
}

const uint8_t* NextLiveInputCopy(InputDeviceEntry* unit) {
  if (!unit) return nullptr;
  const int slots = std::min({GetRecordBufferCount(), unit->bufferCount, 10});
  const int32_t written =
      std::atomic_ref<int32_t>(unit->ru_CopyPos).load(std::memory_order_acquire);
  if (slots <= 0 || unit->ru_CopyReadPos == written) return nullptr;
  if (unit->ru_CopyReadPos < 0 || unit->ru_CopyReadPos >= slots) unit->ru_CopyReadPos = 0;
  unit->ru_LiveBuffer = unit->ru_Copy[unit->ru_CopyReadPos];
  if (++unit->ru_CopyReadPos >= slots) unit->ru_CopyReadPos = 0;
  return unit->ru_LiveBuffer;
}

int UpdatePunchState(InputDeviceEntry* unit, int64_t frames, int k, int first, int otherOff) {
  if (!unit || k < 0 || k > 1) return 0;
  InputDeviceEntry::PunchTarget& p = unit->ru_Punch[k];
  // 1.
  p.flags &= ~kPunchBusy;
  // 2. Live input mode passes the inputs through (the copy ring is filled
  // by the buffer processing); a take is written only in record state 32.
  if ((static_cast<uint32_t>(MainSettings.Flags) & kFlagsLiveInput) && unitProject(unit) &&
      sb_RecordState.load() != 32)
    return 1;
  // 3. Outside the VIP record mode the whole recording is one take.
  ProjektInfo* project = unitProject(unit);
  if (!project || !(static_cast<uint32_t>(MainSettings.Flags) & kFlagsVipRecordMode)) return 0;
  // 4.
  if (first) ++unit->ru_BufferCounter;
  // 5. The punch window: the edit range and the global punch range.
  int64_t in = -1, out = -1;
  GetPunchWindow(project, unit, &in, &out);
  const int64_t L = unit->ru_RangeLeft, R = unit->ru_RangeRight;
  const bool markerMode = (static_cast<uint32_t>(MainSettings.Flags8) & kFlags8PunchMode) != 0;
  const MarkerListEntry* punchInMarker =
      markerMode ? FindMarkerOfType(project, kMarkerPunchIn) : nullptr;
  p.punchIn = in;
  p.punchOut = out;
  // 6. The one-shot punches.
  bool forceIn = false, forceOut = false;
  if (p.flags & kPunchForceIn) {
    p.flags &= ~kPunchForceIn;
    forceIn = true;
  } else if (p.flags & kPunchForceOut) {
    p.flags &= ~kPunchForceOut;
    forceOut = true;
  }
  int64_t cur = unit->recordPosition;
  const auto done = [&](int result) {
    p.flags &= ~kPunchBufferMarks;
    return result;
  };
  const bool rangeSet = project->pi_RangeInfo.ri_Right > project->pi_RangeInfo.ri_Left;
  // 7. Punch marker mode without a punch-in marker: nothing is written; the
  // position wraps at the range end as in loop recording.
  if (markerMode && !punchInMarker && p.state != kPunchTakeRunning && !forceIn) {
    if (cur <= R && R < cur + frames && rangeSet && otherOff) unit->recordPosition = L + (cur - R);
    return done(1);
  }
  // 9.
  if (out < 0) out = R;
  if ((rangeSet || markerMode) && L > in && out >= L) in = L;
  // 10. The range end ends a running take; over an edit range the record
  // position then wraps to its start for the next pass (loop recording),
  // once per buffer, with the unit's last target.
  bool endedAtRange = false;
  if (cur <= R && R < cur + frames) {
    if (p.state == kPunchTakeRunning) {
      endedAtRange = true;
      unit->ru_TakeTo[k] = unit->ru_TakeFrom[k] + (out - p.takeStart);
      FinishTake(unit, k);
      if (!otherTakeRunning(unit)) NotifyPunchFinished(unit, 40);
    }
    // Every target decides on the wrapped position, so both targets of a
    // unit start the next pass in this buffer.
    if (rangeSet) {
      cur = L + (cur - R);
      if (otherOff) unit->recordPosition = cur;
    }
  }
  // 8. Armed by the record toggle, waiting for its punch-in: nothing is
  // written.
  if ((sb_RecordState.load() & 0x1) && p.state != kPunchTakeRunning && !forceIn) return done(1);
  // A requested punch takes the requested position when it lies in this
  // buffer, else the buffer's start.
  if (forceIn && !(in >= cur && in < cur + frames)) in = cur;
  if (forceOut) {
    out = RecordPunchOut.load();
    if (!(out >= cur && out < cur + frames)) out = cur;
  }
  // 11. Outside the window nothing is written; inside it the buffer is,
  // whether or not a take runs (the take range says which part is a take).
  // A take that ended at the range end still had this buffer's frames up
  // to it written.
  if (!forceIn && !forceOut && !endedAtRange && (cur + frames <= in || cur >= out)) return done(1);
  // 12. The punch-in: the take starts at its frame inside this buffer.
  bool running = p.state == kPunchTakeRunning;
  if (!running && (forceIn || (in >= cur && in < cur + frames)) && IsTargetTrackArmed(unit, k)) {
    unit->ru_TakeFrom[k] = unit->ru_Total[k] + (in - cur);
    unit->ru_TakeTo[k] = unit->ru_Total[k];
    p.state = kPunchTakeRunning;
    p.flags |= kPunchRecord;
    p.takeStart = in;
    if (first) {
      ++unit->ru_PunchInCount;
      // The first punch-in of the recording: an undo step "Aufnahme" of the
      // arrangement before its take objects, marked so that discarded takes
      // can drop the steps that follow it.
      if (!(RecordSampleFormat & kRecordUndoMarked) &&
          CreateUndoProjekt(project, 563, 0, 0, nullptr))
        MarkUndoPosition(project);
    }
    running = true;
  }
  if (!running) return done(0);
  // 13.
  unit->ru_TakeTo[k] += frames;
  // 14. The punch-out inside this buffer.
  if (forceOut || (out >= cur && out < cur + frames)) {
    unit->ru_TakeTo[k] = unit->ru_TakeFrom[k] + (out - p.takeStart);
    FinishTake(unit, k);
    if (!otherTakeRunning(unit)) NotifyPunchFinished(unit, 96);
  } else if (!(static_cast<uint32_t>(MainSettings.Flags3) & kFlags3LiveTakesOff)) {
    // 15. The live object, at most every 300 ms (or when the clock ran
    // backwards).
    const uint32_t now = plat::tickCountMs();
    if (p.liveUpdateTick == 0 || now - p.liveUpdateTick >= 300 || now < p.liveUpdateTick) {
      UpdateLiveTakeObject(unit, k, 0, 0);
      p.liveUpdateTick = now ? now : 1;
    }
  }
  // 17.
  return done(0);
}

void InstallPunchRecordingHooks() {
  recordEngineHooks().updatePunchState = [](InputDeviceEntry* unit, int k, int otherOff,
                                            int64_t frames, int first) {
    return UpdatePunchState(unit, frames, k, first, otherOff) ? 0 : 1;
  };
}
