#include "engine/PlayPosition.h"

#include <algorithm>
#include <cmath>

#include "core/AccessLocks.h"
#include "core/ProjectNotifications.h"
#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "engine/EngineServices.h"
#include "engine/PlaySpeed.h"
#include "engine/PlayUnit.h"

std::atomic<int> PlayWholeProject{0};
std::atomic<int> DeferredRestartPending{0};
std::atomic<int> ForceRestartPending{0};

namespace {

constexpr uint32_t kPlayModeReverse = 0x10;
constexpr uint32_t kCycleRecording = 0x400000;
constexpr uint32_t kViewFollowCursor = 0x4;
constexpr int kTransportStarted = 6;

bool isReverse(const ProjektInfo* p) { return (p->pi_PlayMode & kPlayModeReverse) != 0; }

int64_t cursorOf(const RangeInfo* range) { return std::min(range->ri_Left, range->ri_Right); }

void computeRegion(ProjektInfo* p, RangeInfo* range, unsigned flags, int playMode, int64_t* start,
                   int64_t* end) {
  if (auto f = engineServices().computeRunRegion) {
    f(p, range->ri_Left, range->ri_Right, flags, start, end, playMode);
    return;
  }
  *start = std::min(range->ri_Left, range->ri_Right);
  *end = std::max(range->ri_Left, range->ri_Right);
}

uint32_t viewOptions() {
  auto f = engineServices().getViewOptions;
  return f ? f() : 0;
}

void setViewOptions(uint32_t value) {
  if (auto f = engineServices().setViewOptions) f(value);
}

void endRangeEdit(ProjektInfo* p) {
  if (auto f = engineServices().endRangeEdit) f(p, 0);
}

int startPlayback(ProjektInfo* p, unsigned flags) {
  auto f = engineServices().startProjectPlayback;
  return f ? f(p, flags) : 0;
}

void drawRange(ProjektInfo* p, RangeInfo* range, int mode) {
  if (auto f = engineServices().drawRangeOnTracks) f(p, range, mode);
}

}  // namespace

bool IsMultitrackRecordProject(ProjektInfo* p) {
  return p && p->pi_Kind == kProjektKindVip && (MainSettings.Flags & 0x4) &&
         !(p->pi_OutputMode & kPiOutputChildProject);
}

int64_t GetUnitPlayPosition(PlayUnit* unit) { return unit ? unit->unitPosition : 0; }

int SyncUnitRegion(PlayUnit* unit, char* changed) {
  if (!unit || !unit->project) return 0;
  ProjektInfo* p = unit->project;
  const uint32_t flags = unit->playFlags & ~0x10u;
  RangeInfo* range = GetEditRange(p, static_cast<int>(flags));
  if (!range) return 0;
  const int64_t length = p->pi_Length;

  bool relocate = false;
  bool haveTarget = false;
  int64_t target = 0;
  if (GetUnitDirectionChanged(unit)) {
    unit->stateBits |= kUnitStateJump;
    const double speed = GetUnitPlaySpeed(unit);
    if (speed != 0) {
      target = unit->unitPosition;
      const int64_t scrub = GetScrubPosition();
      if (scrub >= 0) {
        target = scrub;
        for (UnitBufferRecord& r : unit->unitBufferRecords) r.flags |= kBufferRecordInvalid;
      }
      const bool emptyRange = range->ri_Left == range->ri_Right;
      if (speed > 0) {
        unit->readPosition = target;
        if (emptyRange) SetRangeClamped(p, target, target);
        p->pi_PlayMode &= ~kPlayModeReverse;
      } else {
        if (target > 0) {
          unit->readPosition = target;
          if (emptyRange) SetRangeClamped(p, target, target);
        } else if (emptyRange) {
          const int64_t start = cursorOf(range);
          SetRangeClamped(p, start, start);
        }
        p->pi_PlayMode |= kPlayModeReverse;
      }
      BroadcastTransportEvent(p, kTransportStarted);
      haveTarget = true;
    }
    unit->stateBits &= ~kUnitStateDirectionApplied;
    relocate = true;
  }

  const bool reverse = isReverse(p);
  const int64_t cursor = cursorOf(range);
  if (IsScrubbing()) {
    unit->loopStart = 0;
    unit->loopEnd = length;
  } else {
    int64_t start = 0, end = 0;
    computeRegion(p, range, (flags & 0x40) ? unit->playFlags : flags, unit->playMode, &start, &end);
    if (start != end) {
      unit->loopStart = start;
      unit->loopEnd = end;
    } else if (reverse) {
      unit->loopStart = 0;
      unit->loopEnd = cursor ? cursor : length;
    } else {
      unit->loopStart = cursor >= length ? 0 : cursor;
      unit->loopEnd = length;
    }
    if (PlayWholeProject.load()) {
      unit->loopStart = 0;
      unit->loopEnd = length;
    }
  }

  if (flags && !(flags & (0x40 | 0x800)) && GetLiveInputMode(p, nullptr, 0) != 1) {
    bool tail = true;
    if (flags == kCycleRecording) {
      const bool recording =
          IsMultitrackRecordProject(p) ? IsVipRecording(p) != 0 : RecordingRunning.load() != 0;
      tail = unit->loopEnd >= length && recording;
    }
    if (tail) unit->loopEnd += GetProjectPluginLatency(p);
  }

  if (unit->readPosition < unit->loopStart || unit->readPosition >= unit->loopEnd)
    unit->readPosition = reverse ? unit->loopEnd : unit->loopStart;

  int64_t regionLength = unit->loopEnd - unit->loopStart;
  if (regionLength <= 0) regionLength = 1;
  const int64_t played = unit->countdown % regionLength;
  if (!relocate) {
    int64_t expected;
    if (!reverse) {
      expected = unit->unitPosition + played;
      if (expected >= unit->loopEnd) expected -= regionLength;
    } else {
      expected = unit->unitPosition - played;
      if (expected < unit->loopStart) expected += regionLength;
    }
    relocate = unit->readPosition != expected;
  }
  if (ForceRestartPending.exchange(0)) {
    unit->readPosition = reverse ? unit->loopEnd : unit->loopStart;
    relocate = true;
  }
  if (relocate) {
    if (IsScrubbing()) unit->stateBits |= kUnitStateJump;
    unit->unitPosition = haveTarget ? target : unit->readPosition;
    unit->countdown = 0;
    if (changed) *changed = 1;
  }
  return unit->loopEnd > unit->loopStart ? 1 : 0;
}

int AppendPositionLogEntry(int64_t position, int clockOffset) {
  if (!SysBase) return 0;
  CListAccess guard(1, 6);
  SystemBase* base = SysBase;
  if (!base->sb_PeakPositionList.head)
    ListInitRaw(&base->sb_PeakPositionList, &base->sb_PeakPositionCount);
  int result = 1;
  PositionLogEntry* entry = nullptr;
  if (base->sb_PeakPositionCount >= kPositionLogLimit) {
    // The oldest entry makes room for the newest. Handing it back to the pool
    // would put it at the front of the free list, where the next take finds
    // it: so it is used again directly, without the pool's lock.
    entry = reinterpret_cast<PositionLogEntry*>(
        ListRemHeadRaw(&base->sb_PeakPositionList, &base->sb_PeakPositionCount, -2));
    result = 0;
  }
  if (!entry)
    entry = static_cast<PositionLogEntry*>(
        CreatePeakPositionListEntry(__FILE__, __LINE__, kPositionLogPool));
  if (!entry) return 0;
  entry->clock = base->sb_OutputClock + clockOffset;
  entry->position = position;
  ListAddTail(&base->sb_PeakPositionList, &entry->node, &base->sb_PeakPositionCount, -2);
  return result;
}

void LogPlayPosition(PlayUnit* unit, int64_t position, int frames, int clockOffset) {
  if (!unit || !unit->clockMaster || unit->deviceIndex < 0 || !SysBase) return;
  if (SysBase->sb_PositionLogOff || frames < 5) return;
  int entries = frames < 100 ? 1 : 16;
  const double speed = GetUnitPlaySpeed(unit);
  const double magnitude = std::fabs(speed);
  if (magnitude <= 0.2) entries /= 2;
  if (magnitude <= 0.1) entries /= 2;
  int64_t step = entries > 0 ? frames / std::max(entries, 1) : 0;
  bool single = magnitude <= 0.05 || IsScrubbing();
  if (entries < 1) {
    entries = 1;
    step = frames;
  }
  int64_t clockStep = speed != 0 ? static_cast<int64_t>(static_cast<double>(step) / speed) : 0;
  if (single) {
    entries = 1;
    step = 0;
    clockStep = 0;
  }
  CListAccess guard(1, 6);
  for (int i = 0; i < entries; ++i) {
    const int appended = AppendPositionLogEntry(position, clockOffset);
    if (speed > 0) {
      position += step;
      SysBase->sb_OutputClock += clockStep;
    } else {
      position -= step;
      SysBase->sb_OutputClock -= clockStep;
    }
    if (!appended) break;
  }
}

void RelocatePlayback(ProjektInfo* project, int deferred) {
  if (!project || project != GetPlayOrActiveProject()) return;
  endRangeEdit(project);
  if (!PlaybackRunning.load()) return;
  const uint32_t saved = viewOptions();
  setViewOptions(saved & ~kViewFollowCursor);
  const double speed = GetPlaySpeed(2);
  if (auto f = engineServices().resetAllAudioOutUnits) f(project);
  if (auto f = engineServices().stopPlayback) f(32);
  bool restart = true;
  if (project->pi_Kind == kProjektKindVip && (MainSettings.Flags & (0x4 | 0x8))) {
    auto mode = engineServices().recordModeWord;
    if (mode && (mode() & (0x8 | 0x20))) restart = false;
  }
  if (restart && std::fabs(speed) >= 0.5) {
    if (deferred)
      DeferredRestartPending.store(1);
    else
      startPlayback(project, 0x8000);
  }
  setViewOptions(saved);
}

void DoPendingRelocation() {
  if (!DeferredRestartPending.load()) return;
  const uint32_t saved = viewOptions();
  setViewOptions(saved & ~kViewFollowCursor);
  if (ProjektInfo* p = GetPlayOrActiveProject()) startPlayback(p, 0x8000);
  setViewOptions(saved);
  DeferredRestartPending.store(0);
}

int SetPlayCursor(ProjektInfo* project, int64_t position, unsigned flags, int track) {
  if (!project || position > project->pi_Length) return 0;
  if (PlaybackRunning.load()) {
    if (IsMultitrackRecordProject(project)) {
      if (IsVipRecording(project)) return 1;
    } else if (RecordingRunning.load()) {
      return project->pi_Kind == kProjektKindVip ? 1 : 0;
    }
  }
  if (position < 0) position = 0;
  RangeInfo* range = &project->pi_RangeInfo;
  const bool selection = range->ri_Left != range->ri_Right;
  if (selection) endRangeEdit(project);
  EngineServices& s = engineServices();
  if (flags & 0x10) {
    if (s.centerDisplayOnPosition)
      s.centerDisplayOnPosition(project, track < 0 ? project->pi_CurrentTrack : track, position);
    drawRange(project, range, 3);
  }
  if (!(flags & 0x20)) {
    drawRange(project, range, 0);
    SetRangeClamped(project, position, position);
    drawRange(project, range, 1);
  }
  if (flags & 2) {
    if (s.showRangeStatusText) s.showRangeStatusText(project, flags & 8);
    if (selection && s.redrawProjectDisplays) s.redrawProjectDisplays(project);
  }
  if (flags & 1) RelocatePlayback(project, 0);
  if (s.movePositionDisplays) return s.movePositionDisplays(project, position, flags & 8);
  NotifyPositionChanged(project, position, flags & 8);
  return 1;
}

int64_t GetPlayCursor(ProjektInfo* project) {
  return project ? cursorOf(&project->pi_RangeInfo) : 0;
}
