// Building blocks with which the granular time-stretch and pitch-shift
// engine lays grains of interleaved stereo audio end to end: overlap-add of
// one grain with linear or raised-cosine fades (float and 16-bit), the lag
// at which two pieces of the signal match best (FFT cross-correlation with
// a preference for small lags) and how alike they are, a heuristic that
// moves a splice point off quiet stretches and transients, one frame of a
// phase vocoder, and two numeric helpers.
//
// FindGrainAlignment allocates its buffers (memory type 35) when it is
// given a source; the others neither allocate nor lock. The caller's
// thread; the FFTs go through the lock-free cache (DSP/FftByLength.h).
#pragma once

#include <cstdint>

constexpr int kGrainMemType = 35;

// x of 2147483647 or more gives 2147483647, -2147483648 or less gives
// -2147483648. Mode 0 rounds down (x + 1e-6, or x - 0.999999 for negative x,
// truncated), 1 rounds up (x + 0.999999, or x - 1e-6), any other mode half
// away from zero; truncation is toward zero. NaN gives 0.
int RoundToInt(double x, double mode);

// 2^(-semitones / 12) as 1 / (2^(1/12))^semitones: the period ratio of a
// shift; exactly 2.0 for -12 and 0.5 for +12.
double SemitonesToPeriodRatio(double semitones);

// Overlap-adds one grain of grainFrames stereo frames from the source (read
// from frame sourceOffset + extraOffset) into the target (from frame
// targetOffset): a fade-in of fadeIn frames added, the middle copied over
// the target, a fade-out of fadeOut frames added. Shape 0 is linear (v / u),
// shape 1 a raised cosine; other shapes write nothing and do not advance.
// When the fades do not fit the grain the whole grain is copied. Nothing
// when bypass is 1. Reading stops at the end of the source; the target must
// hold the grain. The 16-bit variant saturates at -32768 and 32767.
void OverlapAddGrainFloat(const float* source, int sourceFrames, float* target, int ignored,
                          int bypass, int sourceOffset, int grainFrames, float fadeIn,
                          int fadeInShape, float fadeOut, int fadeOutShape, int targetOffset,
                          int extraOffset);
void OverlapAddGrain16(const int16_t* source, int sourceFrames, int16_t* target, int ignored,
                       int bypass, int sourceOffset, int grainFrames, float fadeIn, int fadeInShape,
                       float fadeOut, int fadeOutShape, int targetOffset, int extraOffset);

// The lag (frames, divided by divisor, truncated) at which the piece at
// position2 best matches the one at position1: with a source (float or
// 16-bit interleaved stereo; first and second null) the mono sums of segment
// frames from each position; without one, the caller's signals first and
// second (fftSize + 2 floats each, transformed in place). fftSize is a power
// of two; lags are searched within +-segment / 2 with a triangular
// preference for small lags. 0 for a negative position, a position closer
// than 1024 frames to the end of the source, or bad arguments. With
// dissimilarity: 4e - 2 of the aligned pieces, 0 for identical pieces,
// about 0.83 for unrelated ones of equal power.
int FindGrainAlignment(const float* floatSource, const int16_t* shortSource, float* first,
                       float* second, int sourceFrames, int reserved, int position1,
                       int copyLength1, int position2, int copyLength2, int fftSize, int bins,
                       int segment, double divisor, double* dissimilarity);

// Splice adjustments from windows of 100 stereo frames: region 1 is the
// first frames1 frames of the block, region 2 the end2 - start2 frames after
// it (10 windows each at most). attackOffset is 100 x the first window of
// region 2 with an attack (else 0); spliceShift moves the splice back from
// a drop, a change of noisiness or a quiet end of region 1. Both 0 with
// skip.
void FindSpliceAdjustments(int ignored, const float* block, int frames1, int start2, int end2,
                           int skip, int* spliceShift, int* attackOffset);

// One phase-vocoder frame: analysis (fftSize + 2 floats) is transformed in
// place and turned into magnitudes and scaled phase advances (lastPhase
// keeps the phases, analysisBins + 1 values); these are copied into
// synthesis, whose bins 0 ... synthesisBins are rebuilt from phaseSum
// (accumulated) times pitchFactor; then scaled by gain unless gainSwitch is
// 1 and transformed back over fftSize points. synthesis holds max(fftSize,
// outputSize) + 2 floats. With reset, phaseScale is 1 / pitchFactor. 0, or
// -8 for bad arguments (nothing written).
int PhaseVocoderFrame(float* analysis, float* synthesis, int fftSize, int analysisBins,
                      int outputSize, int synthesisBins, int ignored, float* phaseSum,
                      float* lastPhase, double phaseScale, double pitchFactor, float gain,
                      float gainSwitch, int ignored2, double wrapLimit, double wrapStep, int reset);
