// Placing a loaded sound file's wave project into a virtual project (VIP)
// as a new object: the track and position (the edit track's range start,
// the end of the material plus the CD pause in CD mode, a pending position
// of a multi-file import, the play position, the file's time stamp), the
// overlap test, the stretch to the VIP's tempo and the append mode.
//
// Main thread.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

// The position at which the next loaded file is placed; -1: none. Set by
// importers of several files, moved on in append mode.
extern int64_t PendingInsertPosition;

// insertFlags of InsertSampleIntoVip.
constexpr unsigned kPlaceCopyMarkers = 0x4;
constexpr unsigned kPlaceAtPlayPosition = 0x8;
constexpr unsigned kPlacePlain = 0x10;
constexpr unsigned kPlaceAtPending = 0x20;
constexpr unsigned kPlaceSearchFreeTrack = 0x80;
constexpr unsigned kPlaceSnapAndStretch = 0x800;

// What the placement needs of the views and the transport; unset, there is
// no time stamp, nothing plays, the grid does not move a position and no
// window is shown.
struct VipPlacementHooks {
  // The VIP position of the wave's time stamp (-1 without one); *outside is
  // set when it lies outside the VIP.
  int64_t (*mapPosByTimeStamp)(ProjektInfo* wave, ProjektInfo* vip, int* outside) = nullptr;
  bool (*isPlaying)(ProjektInfo* vip) = nullptr;
  int64_t (*playPosition)(ProjektInfo* vip) = nullptr;
  int64_t (*snapToGrid)(ProjektInfo* vip, int64_t position) = nullptr;
  void (*showProjectWindow)(ProjektInfo* wave) = nullptr;
  void (*setPlayCursor)(ProjektInfo* vip, int64_t position) = nullptr;
};
VipPlacementHooks& vipPlacementHooks();

// The new object, or null (nothing changed for the refusals: no wave
// project or an empty one, no VIP or one that takes no files).
PlayListEntry* InsertSampleIntoVip(ProjektInfo* wave, ProjektInfo* vip, int showWindow, int kind,
                                   unsigned insertFlags);
