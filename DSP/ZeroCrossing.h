// Moving the ends of the marked range to zero crossings of the audio, so
// that cuts at the range ends do not click. A wave project is searched in
// its first channel (the left elements of an interleaved sample); a VIP in
// the source of the object under the moved end, and the range moves by the
// distance found there, in project positions. Main thread.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

// Snap types: bit 0 moves the start, bit 1 searches the previous crossing.
constexpr int kSnapEndNext = 0;
constexpr int kSnapStartNext = 1;
constexpr int kSnapEndPrev = 2;
constexpr int kSnapStartPrev = 3;

void SnapRangeToZeroCrossings(ProjektInfo* project, int type, int centreView);
// Both ends inwards (command 33078): start to the next, end to the previous.
void SnapRangeInwards(ProjektInfo* project);
// Moves *start or *end (frames) to the first sample after the sign change.
void SnapToZeroCrossing(SampleInfo* channel, int type, int64_t* start, int64_t* end);
// Element positions; see the .cpp for the exact positions returned.
int64_t FindNextZeroCrossing(SampleInfo* channel, int64_t element);
int64_t FindPrevZeroCrossing(SampleInfo* channel, int64_t element);
PlayListEntry* FindObjectAtRangeEdge(ProjektInfo* vip, int type);
