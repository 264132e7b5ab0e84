// The play cursor, the play region of an output unit and the position log.
//
// The play cursor is the project's range collapsed to one position. Before
// every render the unit's play region and read position are brought in line
// with the range, the play flags, the play direction and scrubbing
// (SyncUnitRegion). The position log records which project position becomes
// audible at which output clock value, so that the cursor display can show
// what is heard; it is the peak-position list of SystemBase under list lock
// 6, at most kPositionLogLimit entries.
//
// SyncUnitRegion and LogPlayPosition run on the rendering thread (playback,
// ASIO or bounce); they take list lock 6 and the play-context section only.
// Cursor moves, relocation and deferred restarts run on the main thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/Lists.h"

struct PlayUnit;
struct ProjektInfo;

constexpr int kPositionLogLimit = 2000;
constexpr int kPositionLogPool = 0;

// One entry of the position log (a 32-byte peak-position pool element).
struct PositionLogEntry {
  ListNode node;
  int64_t clock;     // output clock at which the position becomes audible
  int64_t position;  // project position
};
static_assert(sizeof(PositionLogEntry) == 32);

// Play the whole project regardless of the range.
extern std::atomic<int> PlayWholeProject;
// Set by a deferred relocation, consumed by DoPendingRelocation.
extern std::atomic<int> DeferredRestartPending;
// Makes the next SyncUnitRegion restart at the region start (end in reverse).
extern std::atomic<int> ForceRestartPending;

// The unit's unitPosition; 0 for no unit. Any thread.
int64_t GetUnitPlayPosition(PlayUnit* unit);

// 1 when the unit's play region is not empty; *changed (when given) is set
// to 1 when the unit was relocated. Rendering thread.
int SyncUnitRegion(PlayUnit* unit, char* changed);

// Logs a rendered stretch of `frames` project frames from `position` for
// the clock master with a device: up to 16 entries, fewer at slow speeds.
// Rendering thread; takes list lock 6.
void LogPlayPosition(PlayUnit* unit, int64_t position, int frames, int clockOffset);
// Appends (output clock + clockOffset, position); when the log is full the
// oldest entry goes first. 1 when appended without dropping, else 0.
int AppendPositionLogEntry(int64_t position, int clockOffset);

// Restarts playback after the cursor moved (deferred: at the button
// release). Main thread.
void RelocatePlayback(ProjektInfo* project, int deferred);
void DoPendingRelocation();

// Flags: 1 relocate playback, 2 refresh the range text (8 passed on), 0x10
// scroll track's display to the position, 0x20 leave range and screen alone.
// 0 for no project or a position beyond the project length. Main thread.
int SetPlayCursor(ProjektInfo* project, int64_t position, unsigned flags, int track);
// The smaller end of the range; 0 for no project.
int64_t GetPlayCursor(ProjektInfo* project);

// The engine's multitrack record mode for a virtual project.
bool IsMultitrackRecordProject(ProjektInfo* project);
