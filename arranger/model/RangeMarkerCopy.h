// Copies of a project's stored ranges, markers and track curves into
// another project (undo copies, range copies), and the clamp of the
// project's ranges to its end.
//
// An entry is copied when its start lies in [start, end); its positions
// are made relative to start. Copies are new entries with their own names,
// CD texts and extra texts. Curve points go to the track with the same
// identity pair in the other project, else to the track at the same place.
//
// User thread.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

// The stored ranges (pi_Ranges). 1 when done, 0 when an entry could not be
// made (the ones copied stay).
int CopyRangeEntriesInRange(ProjektInfo* src, ProjektInfo* dst, int64_t start, int64_t end);

// Both marker lists: a marker at p goes to (p - start) * factor + offset.
// No flags are defined yet.
int CopyCursorEntriesInRange(ProjektInfo* src, ProjektInfo* dst, int64_t start, int64_t end,
                             int64_t offset, unsigned flags, float factor);

// The points of every track curve of src in [start, end) replace the points
// in [0, end - start) of the same curve of dst's track, made when missing.
int CopyRubberBandsInRange(ProjektInfo* dst, ProjektInfo* src, int64_t start, int64_t end);

// The range and the stored ranges end at the project end at the latest.
void ClampRangesToProjectEnd(ProjektInfo* project);
