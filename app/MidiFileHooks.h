// The MIDI file services that the program installs at start-up: the lookup
// of a file that is already loaded (formats/SampleLookup.h) and the cut of
// existing objects out of an imported span (record/RecordRangeClear.h).
#pragma once

void InstallMidiFileHooks();
