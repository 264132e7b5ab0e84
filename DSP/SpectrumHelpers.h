// Helpers of the spectral effects and their dialogs: complex spectra turned
// into magnitudes once (a sentinel in the last element marks a converted
// buffer), the magnitude spectrum of a spectral effect's processed output,
// gain curves given at arbitrary frequencies interpolated onto the bins of a
// transform, clipping a line to a rectangle for the curve editors, and the
// small services: the open sample of a file, the play command, the current
// sample rate.
//
// Main thread (the dialogs), except the magnitude routines, which may run on
// any thread; ProcessedSpectrumMagnitudes and ResampleGainCurve allocate work
// buffers (memory type 26).
#pragma once

#include <cstdint>

struct ProjektInfo;

// The last element of a buffer of magnitudes.
constexpr float kMagnitudeSentinel = 4026531840.0f;

// Nothing for a null buffer, count <= 0 or a buffer already marked. With
// complexInput the count / 2 pairs become their magnitudes (scaled) in the
// first count / 2 elements; otherwise the values are scaled (when scale is
// not 1) and, with rootOfAbs, become sqrt(|value|). The last element then
// holds the sentinel.
void ToMagnitudeOnce(float* buffer, int count, float scale, int unused, bool complexInput,
                     bool rootOfAbs);
// Complex input with the scale 40 / ((2048 / N) x 2^27).
void ScaledMagnitudeOnce(float* spectrum, int n);

// The magnitudes of a processed spectrum of bins complex values (2 x bins a
// power of two): mode 1 weights each bin by floor + depth x max(0, 1 -
// threshold / sqrt(noise power)), mode 2 divides it by threshold x
// gainCurve[i]; the result is transformed back, scaled by 20, windowed
// (raised cosine) and transformed forward; bins magnitudes go to
// magnitudesOut. *status is 0, or the transform's status (nothing written).
void ProcessedSpectrumMagnitudes(int bins, const float* spectrum, int unused1, float* magnitudesOut,
                                 int* status, int unused2, int mode, const float* noisePower,
                                 const float* gainCurve, float threshold, float floor, float depth);

// n values for the bins of a transform at sampleRate (bin i at sampleRate x
// i / (2n)), through the points: a point within sampleRate / (4n) gives its
// gain, else between the nearest points below and above in dB (both gains
// above 0) or linearly; beyond the last point its gain, before the first
// the first's; no points: 1.
void InterpolateGainCurve(float* values, int n, const double* frequencies, const double* gains,
                          int points, int sampleRate);
// A curve of curvePoints gains at curveRate x i / (2 x curvePoints) onto n
// values at sampleRate.
void ResampleGainCurve(float* values, int n, int sampleRate, const float* curve, int curvePoints,
                       int curveRate);

struct DspRect {
  int32_t left, top, right, bottom;
};
struct DspPoint {
  int32_t x, y;
};

// The visible part of the segment (passed left to right) in the rectangle;
// 1 when there is one, else 0. The rounded end points are written first.
int ClipLineToRect(const DspRect* rect, float x1, float y1, float x2, float y2, DspPoint* start,
                   DspPoint* end);

// The open project of a sound file, or null when name and path are both
// null or none is open.
ProjektInfo* FindOpenSampleByPath(const char* name, const char* path, unsigned flags);
// The play command (stops when playing, else starts).
void TogglePlaybackOf(ProjektInfo* project, int a, int b);
// The sample rate of the project being played or the active project, else
// 44100.
int GetCurrentSampleRate();
