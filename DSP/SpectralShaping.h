// Helpers the spectral effects share: smoothing of magnitude spectra (fixed
// blocks, growing bands, a Hann window, attack and release over time),
// removal of isolated spectral islands, re-reading a curve at another rate,
// damping curves from shelving filters for the room simulation, and the
// time-domain helpers that sum or solo three component signals, scale a
// block by decibels and form the difference between an input and its
// processed version (the part a process removed).
//
// Spectra are magnitudes of N/2 bins for a transform of N points; time
// blocks are interleaved stereo floats unless said. Loops over whole blocks
// stop early when the keep-going flag (processingCancelState().goOn,
// core/Progress.h) turns 0. The smoothing by window and the filter response
// allocate work buffers (memory type 26), so they are for non-audio
// threads; the others neither allocate nor lock.
#pragma once

#include "DSP/EqStepFunctions.h"

constexpr int kSpectralShapingMemType = 26;

// ------------------------------------------------------------ time domain

// Multiplies 2 x frames values by 10^(dB / 20), the factor rounded to float.
void ApplyGainDb(int frames, float* buffer, float dB);

// Frames start ... end - 1. Nothing when bypass is 1. With soloMode 1 the
// frame of band soloBand (1 first, 2 second, 3 third) is copied and any
// other band writes nothing; otherwise out = first + third + second.
void SumOrSoloThreeBands(float* out, int ignored, const float* first, const float* second,
                         const float* third, int ignored1, int ignored2, int ignored3, int start,
                         int end, int bypass, int soloBand, int soloMode);

// out = (input - processed) x factor for the element indices start ... up to
// count (channels 1) or 2 x count (otherwise).
void ScaledDifference(int start, int count, const float* input, const float* processed, float* out,
                      int ignored, int channels, float factor);

// The latency-compensated difference: with n = end x channels (stereo
// doubled) and d = delay x channels, the n input values go into the ring of
// n floats from position d on (wrapping at n) and out[k] = ring[k] -
// processed[k]; across calls with the same n, out is the input delayed by d
// elements minus the processed block. Then out *= factor when factor is not
// 1. A delay that does not fit the ring (d >= n, or negative) writes
// nothing. Called with start 0.
void DelayedDifference(int start, int end, const float* input, const float* processed, float* out,
                       int delay, float* ring, int channels, float factor);

// -------------------------------------------------------------- spectra

// Islands of one or two bins in the mask (between bins at most 1e-5) whose
// level is below dBOffset + 90 dB (one bin) or dBOffset + 85 dB (two) are set
// to 1e-5 in out, for the bins from max(1, 2 trunc(N / 128)) to N/2 - 3; the
// bins below that and the last two are copied from the mask; all others keep
// their contents.
void SuppressIsolatedBins(const float* mask, float* out, const float* level, int N, int dBOffset);

// Averages of blocks of 2 x width values with straight lines between them
// (the first line starts at bin 10 with 0); bins 0 ... N / 128 are copied.
// Reads the N/2 bins of in; nothing for width below 1.
void SmoothSpectrumBlocks(const float* in, float* out, int ignored, int N, int width);
// The same with bands that start at width values and grow by 1.09 each.
void SmoothSpectrumLogBands(const float* in, float* out, int ignored, int N, int width);
// out[i] = the Hann-weighted mean (2 x halfWidth + 1 points) around in[i]
// for n values, the ends extended by their edge values. 1, or 0 when a
// buffer cannot be allocated, the window sums to 0 or less (halfWidth 0)
// or an argument is bad (out untouched then).
int SmoothSpectrumWindowed(const float* in, float* out, int n, int halfWidth);
// SmoothSpectrumWindowed over N/2 values, or over N/4 when element N/2 - 1
// holds the magnitude sentinel (DSP/SpectrumHelpers.h), which is then
// copied to out as well.
int SmoothMagnitudeSpectrum(const float* in, float* out, int N, int halfWidth);

// Per bin of N/2: rising input follows with r = rise / 102, falling with
// f = fall / 100 (state = state x c + in x (1 - c)); out = state. Rise 0
// follows at once; fall 100 never falls.
void SmoothRiseFall(const float* in, float* out, float* state, int N, float fall, float rise);

// Re-reads count values of a curve at the rate 1 / factor, linearly
// interpolated, writing min(trunc(factor x count), count) - start values
// from out[0]. Nothing for a factor of 0 or less or 1, or when start is not
// below that count. Never reads past in[count - 1].
void StretchSpectrum(int start, int count, const float* in, float* out, float factor);

// The coefficient record of AddFilterResponse: the type and the
// coefficients it designed.
struct FilterResponseCoefficients {
  int type = 0;
  BiquadStepCoefficients biquad;
  ShelfStepCoefficients shelf;
};

// Multiplies the normalised magnitude response of a filter into curve[0 ...
// L] (combine 1, the only mode), L = length, or 2 x maxLength when maxLength
// is below length / 2. Types: 1 Butterworth low-pass, 2 high-pass, 3
// first-order high shelf (gain 1 at 0 Hz, gainDb at the Nyquist
// frequency), 4 low shelf (gainDb at 0 Hz); other types do not filter. The
// response is measured from an impulse, transformed over 2L points and
// divided by the largest of its first L - 1 magnitudes. 0 on success; -8
// for a null curve, a combine other than 1, a sample rate or L below 1 or a
// 2L that is not a power of two; -2 without memory (the curve untouched).
int AddFilterResponse(float frequency, float gainDb, int ignored, int type, float* curve,
                      int length, int maxLength, int sampleRate, int combine,
                      FilterResponseCoefficients* record);

// A gain curve of N/2 + 1 values for the room simulation; first and second
// are damping amounts 0 ... 100 (first damps the high bins, second the low
// ones). Mode 0: shelves at 700 Hz (high, -(20 - first / 5) dB) and 4500 Hz
// (low, -(20 - second / 5) dB), each left out at 100; mode 1: power-law
// falls toward both ends. 0, or AddFilterResponse's status.
int MakeDampingCurve(float first, float second, float* curve, int N, int mode, int sampleRate,
                     FilterResponseCoefficients* firstState,
                     FilterResponseCoefficients* secondState);
