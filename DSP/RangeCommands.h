// The small destructive operations on the marked range of a wave project:
// doubling and halving the amplitude, inverting the phase, the first
// difference, reversing a range, averaging one channel into another, mixing
// a clip into a track and adding an offset to a channel.
//
// Every operation rewrites samples in place through sample cursors
// (core/SampleCursor.h) in the channel's own width: 8-bit and 16-bit values
// are clamped to the channel's range, floats are not. Counts and positions
// are 64-bit throughout. Main thread (AddOffsetToTrack also on a worker).
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

class ProgressReporter;

// direction 1 doubles, -1 halves. A VIP in object-wave-edit mode scales the
// gains of the objects of its first track inside the range instead.
void ScaleAmplitudeCommand(ProjektInfo* project, int direction);

// Channel selection of InvertPhaseCommand.
constexpr int kInvertLeft = 1;
constexpr int kInvertRight = 2;
constexpr int kInvertBoth = 3;
void InvertPhaseCommand(ProjektInfo* project, int channels);

// Each element becomes itself minus its predecessor in the same channel
// (the first of the range has itself as predecessor, so it becomes 0). 8-bit
// channels stay as they are. Needs a marked range.
void DifferenceCommand(ProjektInfo* project);

// Reverses [start, start + length) frames of every channel, keeping left on
// the left; for the effect driver, which resets the flags it sets.
void ReverseProjectRange(ProjektInfo* project, int64_t start, int64_t length);

// destination = (destination + source) / 2 over count elements from the
// position (integer widths shift right, floats go through the dithered
// store).
void AverageTrackIntoTrack(SampleInfo* source, SampleInfo* destination, int64_t position,
                           int64_t count);

// destination += clip over count elements, clipped to the destination.
void MixClipIntoTrack(SampleInfo* clip, SampleInfo* destination, int64_t clipPosition,
                      int64_t destinationPosition, int64_t count);

// Adds offset (16-bit scale) to count elements from the start element,
// stepping by stride (1 or 2). `progress` (may be null) advances every 4096
// elements. Stops when the keep-going flag turns 0.
void AddOffsetToTrack(SampleInfo* channel, int64_t startElement, int64_t count, float offset,
                      int part, int parts, int stride, ProgressReporter* progress);
