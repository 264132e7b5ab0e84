// Low-pass FIR design by a windowed sinc, for filters too long for the Remez
// design (DSP/RemezDesign.h): the spectral engine above 100 taps and the
// polyphase resampler. Beside it, four readers of a magnitude curve (a
// smoothed spectrum, say): its half-power edges, the centre of its peak
// plateau and where a second curve rises above it.
//
// Cutoffs are normalised to the Nyquist frequency (fc 1.0 = rate / 2).
// DesignWindowedSinc allocates its window (memory type 26); everything else
// neither allocates nor locks. Any thread.
#pragma once

constexpr int kWindowedSincMemType = 26;
// The floats past the taps that DesignWindowedSinc clears for its callers
// (they keep the delay line of the filter behind the taps).
constexpr int kWindowedSincClearExtra = 20000;

// w[i] = 0.5 - 0.46 cos(2 pi i / (N - 1)), 0.04 at the ends and 0.96 in the
// middle; N = 1 gives the middle value 0.96. Nothing for a null buffer or N
// below 1.
void MakeFirWindow(float* w, int N);

// sin(x) / x in extended precision; 1 for |x| below 1e-50.
long double Sinc(float x);

// The N taps of the windowed sinc at cutoff fc (0 < fc <= 1): tap i =
// sinc((i - N / 2) fc pi) w[i] / (2 fc), then scaled so the taps sum to
// 0.9999 (a DC gain just below one). For even N the centre lies half a
// sample right of the middle. First clears min(N + 20000, capacity) floats
// of `taps`, a buffer of `capacity` floats. 0 on success; -8 for a null
// buffer, N below 1, a capacity below N or fc outside (0, 1] (the buffer
// untouched); -2 when the window cannot be allocated (the cleared part
// stays cleared).
int DesignWindowedSinc(float* taps, int N, float fc, int capacity);
// The same on exactly N floats, without clearing, with the window built in
// the taps buffer itself. 0, or -8 as above.
int DesignWindowedSincInPlace(float* taps, int N, float fc);
// DesignWindowedSincInPlace with fc = (lower + upper) / 2.
int DesignWindowedSincBand(float* taps, int N, float lower, float upper, int ignored);

// m is the largest of floor and the count curve values.
// The first index whose value reaches 0.707 m; count when none does or m is
// 0 or less.
float FirstHalfPowerIndex(const float* curve, int count, float floor);
// The interpolated position of the last fall through 0.707 m: i is the last
// index (count - 1 down to 1) whose ratio reaches 0.707 (0 when none does),
// and the result is i + (0.707 - a) / (b - a) with a and b the ratios at i
// and i + 1. Only the count values are read: when i is the last index the
// result is i, and equal ratios (a = b) give i as well. 0 when m is 0 or
// less or count below 1.
float LastHalfPowerPosition(const float* curve, int count, float floor);
// The middle (s + e) / 2 of the plateau around the first maximum m: s the
// first index below the peak whose ratio reaches 0.9 (the peak when none),
// e the first index from s on whose ratio is no longer above 0.9 (count
// when none). A single peak of width 1 gives its index + 0.5. 0 when m is 0
// or less or count below 1.
float PeakPlateauCentre(const float* curve, int count);
// From a's first maximum, the interpolated position where b rises above a:
// i advances while a[i] >= b[i], and the result is where the straight lines
// through (i - 1, a[i - 1]), (i, a[i]) and through the same points of b
// cross. Equal slopes there give i; when b never rises above a the result
// is count; when it is above a at once (i = 0) the result is 0.
float CurveCrossing(const float* a, const float* b, int count);
