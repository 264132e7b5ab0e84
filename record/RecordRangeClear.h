// Making room for a recorded or imported range: the objects of a run of
// tracks are cut out of the span the new material will occupy, so a new
// take does not overlap them. Objects that reach into the span keep their
// parts outside it.
//
// Main thread. Splitting and removing go through the object editing
// services (core/WaveProjectServices.h); without them nothing is cut.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

// The span is [position, position + sourceEnd - sourceStart) on `count`
// tracks from `firstTrack`. flag: reserved (0).
void ClearRecordRangeOnTracks(ProjektInfo* vip, int firstTrack, int count, int64_t position,
                              int64_t sourceStart, int64_t sourceEnd, int flag);
