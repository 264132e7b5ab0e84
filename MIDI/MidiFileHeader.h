// The MIDI file test of the file kind detection.
//
// Any thread; the handle is used by one thread at a time.
#pragma once

#include "core/ProjectRecords.h"

// 1 when the first four bytes read at the handle's position are "MThd", or
// "RIFF" followed (after the size) by the form type "RMID"; 0 otherwise,
// also on a short read. The handle's position moves on.
int IsMidiFileHeader(HMMIO file, const char* path);
