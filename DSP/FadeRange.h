// Fade in and fade out: the range of every channel is multiplied by a gain
// curve from the start level to the end level, a parabola whose slope at the
// start is (1 + shape/100) times the mean slope (shape 0: a straight line).
//
// Levels are fixed point with 2^27 for 100 %, so 100 % is exactly a gain of
// 1.0 and a fade from 100 to 100 leaves every sample as it was. The channel
// locks of the project are honoured for every sample width.
//
// Main thread (the effect preview calls FadeTrackRange on its own project).
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

// The fade parameters the dialog's curve sets and FadeTrackRange reads.
struct FadeParameters {
  int32_t startLevel = 1 << 27;
  int32_t endLevel = 1 << 27;
  int16_t shape = 0;
};
FadeParameters& CurrentFadeParameters();

// Level of a percent (0..200): percent x 2^27 / 100, exact at 0, 50, 100
// and 200.
int32_t FadeLevelFromPercent(int percent);
// Sets the fade parameters from the dialog's values (the shape is negated
// when the end percent is below the start percent).
void SetFadeParameters(int startPercent, int endPercent, int characteristic);

void FadeRangeCommand(ProjektInfo* project);

// Fades the elements [startElement, endElement) of one channel with the
// current parameters, leaving the left or right element of each frame alone
// when the channel's processing flags say so; rebuilds its overview.
void FadeTrackRange(SampleInfo* channel, int64_t startElement, int64_t endElement, int part,
                    int parts);
