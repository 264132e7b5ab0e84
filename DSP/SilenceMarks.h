// Silence marking: finds the silent stretches inside the marked range of a
// wave project and marks each with a marker "S" where it begins and "E"
// where the sound returns. Nothing is cut.
//
// A block of 1000 elements is quiet when its peak magnitude (16-bit scale)
// lies below the threshold and loud when above; a silence longer than the
// minimum that ends in a loud block gets its pair, one still open at the
// range end gets none. Main thread.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

constexpr int kSilenceThreshold = 1000;
constexpr int kSilenceBlock = 1000;
constexpr int kSilenceMinimum = 5000;

void MarkSilenceCommand(ProjektInfo* project);

// One channel, element positions; markers go to frames (element / interleave).
// The number of marker pairs set.
int MarkSilenceInChannel(ProjektInfo* project, SampleInfo* channel, int64_t startElement,
                         int64_t endElement, int part, int parts, int threshold, int minimumLength);
