// The MIDI source projects that belong to an arrangement (its midiSources):
// membership, joining and leaving. A source that joins is marked owned by
// the arrangement (kPiStateOwnedByVip). Nothing here frees a source.
//
// Main thread.
#pragma once

#include "core/ProjectRecords.h"

// 1 when the source is in the arrangement's midiSources.
int IsArrangementMidiSource(const ProjektInfo* arrangement, const ProjektInfo* source);
// Appends it; false when memory is short or it is listed already.
bool AddArrangementMidiSource(ProjektInfo* arrangement, ProjektInfo* source);
// Takes it off the list.
void RemoveArrangementMidiSource(ProjektInfo* arrangement, ProjektInfo* source);
