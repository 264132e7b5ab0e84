// Point operations on a single automation curve, shared by the track and the
// object curves: the sorted insert that keeps at most two points (a step) at
// one position, shifting, and trimming a curve to a stretch.
//
// Main thread. Points come from the point pool under list lock 0; every
// change clears the curve's cached playback state (flags 0x1000 and 0x2000)
// and its cached point, so the renderer, which reads the curves while they
// are edited, never follows a point that left the curve.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

// Inserts behind every point at or before pos. When two or more points
// already stand at pos the last of them is overwritten instead. Returns the
// point, or null for a null curve or when the pool is exhausted.
RubberListEntry* InsertRubberPointSorted(RubberCurve* curve, int64_t pos, float value, int flags,
                                         double second);

// Adds shift to the position and the second position of every point.
void ShiftCurvePoints(RubberCurve* curve, int64_t shift);

// Puts points with the curve's values (linear between points, the end
// values outside) at from and to where none stands, and removes the points
// outside [from, to]. Nonzero when the curve changed; a curve without points
// and a stretch with to < from are left alone (0).
int TrimCurveToRange(RubberCurve* curve, int64_t from, int64_t to);
