// A copy of a wave project at another sample rate: ResampleProject reads
// the source through sample cursors, converts with libswresample and writes
// a new disk wave project (one sample, the source's channels interleaved)
// into the given folder. The source stays as it was.
//
// Main thread.
#pragma once

#include <cstdint>

struct ProjektInfo;

// name: the new data file's name (".wav"); length: the source frames to
// convert (0 or more than the project: all); quality 0..4 chooses the filter
// length (32, 64, 128, 256, 1024); widthFlag 16 writes 16 bits, 0 keeps the
// source's width. The copy holds trunc(length x rate / source rate) frames.
// Null when the source is not a wave project, the rates are not positive or
// the copy cannot be written (nothing left behind).
ProjektInfo* ResampleProject(ProjektInfo* project, const char* name, const char* folder, int,
                             int64_t length, int rate, int quality, int widthFlag, int);
