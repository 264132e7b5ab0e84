// Track insertion and the content end of a virtual project, for the code
// that places new material on fresh tracks (the MIDI import's split).
//
// Main thread.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

// Inserts `count` empty RAM tracks before track `index` (at the end, before
// the master track, when index lies beyond the last one). 1 when all were
// made, 0 otherwise (none stays inserted then).
int InsertVipTracksAt(ProjektInfo* vip, int index, int count);
// The end of the latest object of the VIP's tracks (0 without objects).
// flags 0x20: the master track is left out.
int64_t GetVipContentEnd(ProjektInfo* vip, unsigned flags);
