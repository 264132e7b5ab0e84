// The per-display view records of a project's tracks (each track keeps one
// TrackView for each of the project's three displays): which display is
// the current one, and the reset of the visible spans when a project gets
// its window. The arranger's windows lay them out; these calls only keep
// the records in step.
//
// Main thread.
#pragma once

#include <cstdint>

struct ProjektInfo;

// TrackView::flags bit 0: the view of the project's current display.
constexpr uint32_t kTrackViewCurrentDisplay = 0x1;

// Sets the bit on every track's view of the current display and clears it
// on the others.
void MarkCurrentDisplayOnTracks(ProjektInfo* project);
// Every display of every track shows the whole project again (0 .. length
// - 1); keepZoom non-zero leaves the spans as they are.
void ResetProjectView(ProjektInfo* project, int keepZoom);
