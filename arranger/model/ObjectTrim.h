// Moving the ends of an arrangement object over its source: its length
// changed at the end, its start moved, its fades set. The object plays
// [ple_SourceStart, ple_SourceEnd) of its source from ple_StartZeit, in the
// object's units (the source's samples divided by ple_RateFactor), so its
// length in the arrangement equals its source span. Fades never exceed the
// object.
//
// Main thread.
#pragma once

#include <cstdint>

struct PlayListEntry;

struct ObjectLengthChange {
  PlayListEntry* object = nullptr;
  int64_t delta = 0;  // samples added at the end (negative: removed)
};
// The object's end and its source end move by delta; at least one sample
// stays. 1 when the object changed.
int RecalcObjectSourceRange(const ObjectLengthChange& change, unsigned flags);

struct ObjectStartChange {
  PlayListEntry* object = nullptr;
  int64_t delta = 0;  // positive: later, negative: earlier
};
// The object's start and its source start move by delta, neither before
// 0 nor to or past the object's end. 1 when the object changed.
int TrimObjectStart(const ObjectStartChange& change);

// Sets the fade-in and fade-out lengths (negative: 0); together they are
// held to the object's length, the fade-in first.
void SetObjectFades(PlayListEntry* object, int64_t fadeIn, int64_t fadeOut);
