// Range and position services of the arrangement that the destructive
// commands use: the object under a position of a track, setting a
// project's range, copying elements between channels, giving channels back
// their old size, and scaling the stored positions of a project when its
// samples are doubled or halved.
//
// Main thread (the callers run modally on it).
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

// The last object of the track with start - 10 <= position < end, or null.
PlayListEntry* FindTrackObjectAt(ProjektInfo* project, SampleInfo* track, int64_t position);
// FindTrackObjectAt on the track with that index (null for no such track).
PlayListEntry* FindVipObjectAt(ProjektInfo* project, int track, int64_t position);

// Copies `next` into the project's current range (ends in order, clamped
// to [0, length]); `current` is the record the caller read (usually
// &project->pi_RangeInfo). Mode 5 is the only mode the callers use; the
// range drawing belongs to the arranger's window.
void SetProjectRange(ProjektInfo* project, RangeInfo* current, const RangeInfo* next,
                     unsigned mode);

// Copies count elements from element fromElement of `from` to element
// toElement of `to` (same width: the stored values; else through the
// 16-bit scale), then rebuilds the destination's overview. The count copied
// (less when a channel is too short or a cursor cannot be opened).
int64_t CopySampleRange(SampleInfo* from, SampleInfo* to, int64_t fromElement, int64_t toElement,
                        int64_t count, uint32_t progressTextId, int flags);

// Every channel back to frames x its interleave count elements.
void RestoreChannelSizes(ProjektInfo* project, int64_t frames);

// Edit types of ApplyTimeEditToPositions.
constexpr unsigned kTimeEditHalve = 4;
constexpr unsigned kTimeEditDouble = 5;

// Applies a time edit to the project's stored positions. Types 4 and 5 scale
// the markers of both lists and the stored ranges (start and end) by factor;
// other types are left to the object editing that owns them (nothing
// happens). Curves and MIDI data are not scaled here.
void ApplyTimeEditToPositions(ProjektInfo* project, int64_t position, int64_t length,
                              unsigned editType, double factor, int withCurves, unsigned flags);
