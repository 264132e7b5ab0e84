#include "engine/PlayPositionFollow.h"

#include <algorithm>
#include <atomic>

#include "core/AccessLocks.h"
#include "core/Lists.h"
#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "engine/OutputUnits.h"
#include "engine/PlayPosition.h"
#include "engine/PlaybackControl.h"
#include "engine/PlaybackThread.h"
#include "engine/TrackPeakMeters.h"
#include "platform/base/Time.h"

namespace {
FollowServices gFollow;
std::atomic<uint32_t> gFollowPause{0};
std::atomic<bool> gFollowPauseSet{false};
int64_t gLastHeartbeat = -1;
}  // namespace

FollowServices& followServices() { return gFollow; }

int64_t GetClockPosition() {
  const double ms =
      EngineClock.ms.load() + static_cast<double>(plat::tickCountMs() - EngineClock.stamp.load());
  return static_cast<int64_t>(ms * EngineClock.rate.load() / 1000.0);
}

int64_t NewestQueuedStamp() {
  if (!SysBase) return -1;
  CListAccess guard(1, 6);
  if (!SysBase->sb_PeakPositionList.head || SysBase->sb_PeakPositionCount <= 0) return -1;
  auto* last = reinterpret_cast<PositionLogEntry*>(ListLast(&SysBase->sb_PeakPositionList));
  return last ? last->clock : -1;
}

namespace {
// Removes every entry stamped before `estimate` (with keepLast, all but the
// queue's last one); the newest position among them, or -1.
int64_t takeBefore(int64_t estimate, bool inclusive, bool keepLast = false) {
  if (!SysBase) return -1;
  CListAccess guard(1, 6);
  SystemBase* base = SysBase;
  if (!base->sb_PeakPositionList.head) return -1;
  int64_t position = -1;
  while (base->sb_PeakPositionCount > 0) {
    auto* first = reinterpret_cast<PositionLogEntry*>(ListFirst(&base->sb_PeakPositionList));
    if (!first || (inclusive ? first->clock > estimate : first->clock >= estimate)) break;
    position = first->position;
    // The heartbeat keeps the newest entry: it tells when the run is over.
    if (keepLast && base->sb_PeakPositionCount == 1) break;
    ListNode* n = ListRemHeadRaw(&base->sb_PeakPositionList, &base->sb_PeakPositionCount, -2);
    FreePeakPositionListEntry(n, kPositionLogPool);
  }
  return position;
}
}  // namespace

int64_t TakeDuePosition() {
  const int64_t estimate = GetClockPosition();
  const int64_t newest = NewestQueuedStamp();
  if (newest >= 0 && newest < estimate) return 0;
  const int64_t p = takeBefore(estimate, true);
  return p < 0 ? 0 : p;
}

void SetFollowPauseTime(int ms) {
  gFollowPause.store(ms < 0 ? plat::tickCountMs() : static_cast<uint32_t>(ms));
  gFollowPauseSet.store(true);
}

int IsFollowDue(ProjektInfo* project) {
  if (!project) return 0;
  if (gFollow.followLocked && gFollow.followLocked(project)) return 0;
  if (gFollowPauseSet.load() && plat::tickCountMs() - gFollowPause.load() < 2000) return 0;
  if (project->pi_OutputMode & 0x20000u) return 0;
  if (!(MainSettings.Flags & 0x1)) return 0;
  if ((MainSettings.Flags3 & 0x8000) || !ListFirst(&project->pi_Samples)) return 1;
  int64_t start = 0, width = 0;
  if (!gFollow.visibleArea || !gFollow.visibleArea(project, &start, &width)) return 0;
  return width >= project->pi_SampleRate ? 1 : 0;
}

int64_t FollowViewStart(bool pageMode, bool reverse, int64_t cursor, int64_t viewStart,
                        int64_t viewWidth, int64_t projectLength) {
  int64_t start = viewStart;
  if (pageMode) {
    const int64_t twelfth = viewWidth / 12;
    if (!reverse && cursor >= viewStart + viewWidth)
      start = cursor - twelfth;
    else if (reverse && cursor < viewStart + twelfth)
      start = cursor + twelfth - viewWidth;
  } else {
    start = cursor - viewWidth / 2;
  }
  start = std::min(start, projectLength - viewWidth);
  return std::max<int64_t>(start, 0);
}

void UpdatePlayCursor(PlayUnit* unit, unsigned flags) {
  if (!unit || !unit->project || !unit->clockMaster) return;
  ProjektInfo* p = unit->project;
  const int64_t oldCursor = unit->cursorPosition;
  const int64_t heard = std::atomic_ref<int64_t>(unit->heardPosition).load();
  if (IsFollowDue(p) && heard >= 0 && gFollow.visibleArea && gFollow.moveVisibleArea) {
    int64_t start = 0, width = 0;
    if (gFollow.visibleArea(p, &start, &width) && width > 0) {
      const int64_t next =
          FollowViewStart((MainSettings.Flags & 0x2) != 0, (p->pi_PlayMode & 0x10) != 0, heard,
                          start, width, p->pi_Length);
      if (next != start) gFollow.moveVisibleArea(p, next);
    }
  }
  if (gFollow.drawPlayCursor) gFollow.drawPlayCursor(p, oldCursor, heard, flags);
  unit->cursorPosition = heard;
}

void FollowPlayPositionPanels(PlayUnit*, int64_t) {}

void ClearCursorFollowPosition() { gLastHeartbeat = -1; }

void UpdatePlayPosition(PlayUnit* main) {
  if (!PlaybackRunning.load() || !main) return;
  const int64_t estimate = GetClockPosition();
  const int64_t newest = NewestQueuedStamp();
  // The newest entry stamps the start of the last logged stretch, which may
  // still be playing: the run is over one buffer later, or at once when the
  // device holds nothing more.
  const bool drained = std::atomic_ref<int32_t>(main->queuedBuffers).load() <= 0;
  if (newest >= 0 && estimate > newest && (drained || estimate > newest + main->framesPerBuffer)) {
    FinishPlaybackStop(GetPlayProject(), 0);
    PlayToggleState.store(0);
    return;
  }
  const int64_t position = takeBefore(estimate, false, true);
  if (position >= 0) {
    std::atomic_ref<int64_t>(main->heardPosition).store(position);
    UpdatePlayCursor(main, 0x10003);
    gLastHeartbeat = position;
  }
  DrainMeterQueues(main->project, static_cast<int>(plat::tickCountMs()), estimate);
}
