// Writing the events of a MIDI source project as a Standard MIDI File:
// format 0 (one track) or 1 (a first track "MetaTrack" and one track per
// source track), with an arrangement's markers, tempo map (ramps written as
// steps) and time signatures in the first track.
//
// Main thread.
#pragma once

#include "core/ProjectRecords.h"

constexpr unsigned kMidiExportFormat1 = 0x1;
constexpr unsigned kMidiExportTempoMap = 0x2;  // only with an arrangement

// path null: the file requester asks. 1 when the file was written; 0
// without a source, on a cancel, without an event array (the file then
// holds the header and the meta events) and when the file could not be
// opened or written (a message names the path; an existing file is left as
// it was).
int WriteMidiFile(const char* path, ProjektInfo* arrangement, ProjektInfo* source,
                  bool askOverwrite, unsigned flags, int interpolationPoints);
