// The tracks of a virtual project that take objects: every track but the
// master track, bus tracks and folder tracks.
//
// Main thread.
#pragma once

#include "core/ProjectRecords.h"

// The number of the project's tracks that take objects (0 for null).
int CountObjectTracks(ProjektInfo* project);
// 1 when the track takes audio objects.
int TrackTakesObjects(const SampleInfo* track);
