// The play factor of an arrangement object, and the reset of what an object
// carries beside its source (its effect chain with the tempo/pitch effect
// that holds its pitch and tempo data, and its curves), as the import and the
// MIDI consolidation use them. Least forms: the object keeps its start.
//
// The effect chains belong to a higher tier: their release is installed
// (SetObjectEffectsRelease, by the engine's MIDI playback services). Unset,
// the reset leaves the effect chain alone.
//
// Main thread.
#pragma once

#include "core/ProjectRecords.h"

// ple_State: the object is stretched by its own factor (ple_RateFactor).
constexpr uint32_t kObjectStretchByFactor = 0x8000000;

// Gives the object the play factor (above 0): it plays its source `factor`
// times as fast, so it lasts source length / factor on the timeline; the
// VIP grows when the object ends behind it. 1 when set.
int SetObjectStretchFactor(ProjektInfo* vip, PlayListEntry* object, float factor, unsigned flags);
// The object's effect chain is released and its automation curves are removed.
void ResetObjectEffectsAndCurves(ProjektInfo* project, PlayListEntry* object);

void SetObjectEffectsRelease(void (*release)(PlayListEntry* object));
bool ObjectEffectsReleaseInstalled();
