// Range services of the arrangement used by the track freeze: a copy of a
// project's range as a new virtual project, cutting a stretch out of one
// track, and removing or copying a track's automation points in a stretch.
//
// Main thread.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

// A new virtual project (made for the range's length; a virtual project is
// never shorter than three minutes) holding copies of the objects
// of the range's tracks (ri_Top..ri_Bottom; the current track for a range
// without tracks) that meet [ri_Left, ri_Right), cut to the range and
// moved by -ri_Left, with the tracks' automation points of the range and
// their names, followed by its master track (a single copied track gives
// a project of two tracks). Modes 1 (a freeze) and 2 (a restore) copy
// alike here: this program hosts no instruments that mode 1 takes over.
// Null when the range is empty or no project can be made.
ProjektInfo* CopyRangeToNewProject(ProjektInfo* project, int mode);

// CutTrackRange flags.
constexpr unsigned kCutTrackNoShift = 4;  // the objects after the stretch stay where they are

// Splits the objects of the track at start and end and removes the parts
// inside [start, end); without kCutTrackNoShift the later objects move
// earlier by the stretch's length. 1 when anything was removed.
int CutTrackRange(ProjektInfo* project, SampleInfo* track, int64_t start, int64_t end,
                  unsigned flags);

// EditRubberBandPointsInRange flags.
constexpr unsigned kRubberEditRemove = 1;

// Removes the points of every automation curve of the track in
// [start, end) (flag kRubberEditRemove; other flags do nothing); a curve
// that plays another's points is left alone. The count of removed points.
int EditRubberBandPointsInRange(SampleInfo* track, int64_t start, int64_t end, unsigned flags);

// Copies the points of every curve of `from` in [start, end) into the same
// curve of `to` (made when missing) at `at` + (position - start). 1 when
// done, 0 when the point pool ran out.
int CopyTrackRubberBands(SampleInfo* to, SampleInfo* from, int64_t start, int64_t end, int64_t at);
