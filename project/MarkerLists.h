// Marker list operations of the project model: deleting a single marker and
// merging a new marker with an equal one at the same position, so that
// markers read again from a file, a project file or a copy are not doubled.
//
// A marker's flag word carries, for now, both its source bits (0x100 read
// from a sample file's cue list, 0x200 named by the file's label, 0x80000
// set by automatic detection) and its kind and tempo bits; the merge rules
// compare the latter, which are the bits outside the source bits.
//
// InstallMarkerHooks hands MergeDuplicateMarker to the wave metadata reader
// of core (core/WaveMetadata.h); the program calls it once at start-up.
//
// Main thread (or the thread that owns the project while it is loaded).
#pragma once

#include "core/ProjectRecords.h"

constexpr uint32_t kMarkerSourceBits = 0x100 | 0x200 | 0x80000;

// Unlinks `marker` from marker list `list` (0 or 1) when that list has a
// count and frees it; clears the project's current entry when it is this
// marker. The free's result; 0 for a null marker.
int DeleteMarker(ProjektInfo* project, MarkerListEntry* marker, int list);

// Looks at the markers at exactly `marker`'s position, first those before it
// in the list, then those after it, and deletes a redundant one: a plain
// neighbour read from the cue list with an empty or equal name when
// `marker` was not read from it; otherwise `marker` itself when a
// neighbour of equal kind has an equal or empty name (the neighbour takes
// over a name it lacks) or when both names are digits only and both came
// from the cue list. 1 when a marker was deleted, else 0.
int MergeDuplicateMarker(ProjektInfo* project, MarkerListEntry* marker, int list);

void InstallMarkerHooks();
