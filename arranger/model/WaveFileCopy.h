// The render of a track's objects into a sample: the least form of the
// bounce with which wave mode writes an arrangement back into its sound
// file, and with which a track range becomes a new edit file.
//
// The objects of one track are mixed at their arrangement positions with
// their linear fades; the sum is clipped to the target's range. Objects that
// play at a rate factor other than 1, or sources or a target with more than
// one channel, are not rendered here: the render then fails and says so,
// rather than writing something else. Objects without a source are silence.
//
// Main thread (the cursors map pages of the source files).
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

// Writes end - start values into target from its position 0. 1 when every
// value was written; 0 (reported) when the range or an object cannot be
// rendered.
int RenderTrackObjects(ProjektInfo* vip, int track, int64_t start, int64_t end, SampleInfo* target);
