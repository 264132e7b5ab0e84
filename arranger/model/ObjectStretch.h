// The stretch factor of an object and the reset of what an object carries
// beside its source (its effect chain with the tempo/pitch effect that holds
// its pitch and tempo data, and its curves), as the MIDI consolidation uses
// them. Least forms: the object keeps its place in the arrangement; the
// source range follows the factor.
//
// The effect chains belong to a higher tier: their release is installed
// (SetObjectEffectsRelease, by the engine's MIDI playback services). Unset,
// the reset leaves the effect chain alone.
//
// Main thread.
#pragma once

#include "core/ProjectRecords.h"

// The object plays its source at `factor` (source samples per arrangement
// sample): start and end stay, the source range becomes start + (end -
// start) x factor long. A factor at or below 0 is refused.
void SetObjectStretchFactor(ProjektInfo* project, PlayListEntry* object, double factor);
// The object's effect chain is released and its automation curves are removed.
void ResetObjectEffectsAndCurves(ProjektInfo* project, PlayListEntry* object);

void SetObjectEffectsRelease(void (*release)(PlayListEntry* object));
bool ObjectEffectsReleaseInstalled();
