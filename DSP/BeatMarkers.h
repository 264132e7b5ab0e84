// The beat markers of a project as the effect play start asks for them:
// markers named "Beat" in the project's marker lists (the tempo detection
// that sets them is not part of this build, so only markers a file or the
// user brought are found).
//
// Main thread; reads the marker lists without changing them.
#pragma once

#include <cstdint>

struct ProjektInfo;

// The number of markers named "Beat" of list listType (0 or 1; any other
// value: both) whose start lies in [start, end]; start = end = 0 means the
// whole project.
int CollectBeatMarkersInRange(const ProjektInfo* project, int listType, int64_t start,
                              int64_t end);
// True when at least count such markers lie in the range (whole project
// when start = end = 0).
bool HasBeatMarkersInRange(const ProjektInfo* project, int count, int listType, int64_t start = 0,
                           int64_t end = 0);
