// The synth plug-in probe of the file kind detection: whether a ".syn" file
// is a synth plug-in library that exports the synth entry point.
//
// No synth plug-in host is wired into this probe yet: it answers 0 (not a
// synth plug-in), so such files go on through the other tests.
//
// Main thread.
#pragma once

#include "core/ProjectRecords.h"

// 1 when the file is a synth plug-in (the file facts are then filled with
// SetCheckFileInfoForSynth); 0 otherwise.
int ProbeSynthPlugin(HMMIO file, const char* path);
