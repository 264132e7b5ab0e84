// The stretch factor of an object and the reset of what an object carries
// beside its source (its curves), as the MIDI consolidation uses them.
// Least forms: the object keeps its place in the arrangement; the source
// range follows the factor.
//
// Main thread.
#pragma once

#include "core/ProjectRecords.h"

// The object plays its source at `factor` (source samples per arrangement
// sample): start and end stay, the source range becomes start + (end -
// start) x factor long. A factor at or below 0 is refused.
void SetObjectStretchFactor(ProjektInfo* project, PlayListEntry* object, double factor);
// The object's automation curves are removed.
void ResetObjectEffectsAndCurves(ProjektInfo* project, PlayListEntry* object);
