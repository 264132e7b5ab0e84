// Doubling and halving the number of samples of a whole wave project while
// keeping its duration: doubling interpolates linearly and doubles the
// sample rate, halving averages neighbouring pairs and halves it. The
// project's length, range, markers and stored ranges scale with it.
//
// A cancel midway copies the undo data back, so the project keeps its
// length, rate, positions and samples. Main thread.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

constexpr uint32_t kTextInUseNoLonger = 21258;   // doubling a project a VIP uses
constexpr uint32_t kTextInUseNoShorter = 21257;  // halving it

// 1 when the samples were doubled (halved), else 0.
int DoubleSampleCount(ProjektInfo* project);
int HalveSampleCount(ProjektInfo* project);

// One channel's rewrite over `frames` frames from frame 0; 0 when cancelled.
int DoubleChannelSamples(SampleInfo* channel, int64_t frames, int part, int parts);
int HalveChannelSamples(SampleInfo* channel, int64_t frames, int part, int parts);
