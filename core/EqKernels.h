// Stereo equaliser kernels and the denormal flush of filter state.
//
// The real-time effect and surround paths keep an equaliser of four
// second-order allpass sections and, when SSE is allowed and a block has more
// than two frames, run it as two pairs (sections 1 and 2, then 3 and 4)
// through ProcessStereoEqPair. Each section is the allpass
//   A(z) = (a + b z^-1 + z^-2) / (1 + b z^-1 + a z^-2)
// in sum-and-difference form: u = g x, y = A u, out = p (u + y) + m (u - y).
// The effect code sets the coefficients; the kernels update only the history.
//
// Called on the playback thread: no locks, no allocation. A section's history
// belongs to one caller at a time.
#pragma once

#include <cstdint>

class CpuFeatures;

// One allpass section, 15 floats as the effect code stores them.
struct AllpassEqSection {
  float g;            // 0: input gain
  float carried1;     // 1: carried unchanged
  float a;            // 2: allpass coefficient a
  float b;            // 3: allpass coefficient b
  float p;            // 4: weight of the sum
  float m;            // 5: weight of the difference
  float leftIn[2];    // 6, 7: u[n-1], u[n-2] of the left channel
  float rightIn[2];   // 8, 9: the same, right
  float leftOut[2];   // 10, 11: y[n-1], y[n-2] of the left channel
  float rightOut[2];  // 12, 13: the same, right
  float carried14;    // 14: carried unchanged
};
static_assert(sizeof(AllpassEqSection) == 15 * sizeof(float));

// Sets to +0.0 every value whose four highest exponent bits are below 5, that
// is every value of magnitude below 2^-47 (denormals included). Infinities
// and NaNs are kept. Nothing for a null pointer or count <= 0.
void FlushDenormals(float* values, int count);

// Runs count interleaved stereo frames (stride floats apart; left at [0],
// right at [1]) in place through the first and then the second section,
// after flushing the eight history values of each section. Returns channels;
// does nothing when channels is not 2, when a pointer is null, count <= 0 or
// stride < 2.
int ProcessStereoEqPair(AllpassEqSection* first, AllpassEqSection* second, float* frames, int count,
                        int channels, int stride);

// The same on 16-bit samples (converted to float without scaling). The
// output of each section is clamped to [-32768, 32767]; the result is stored
// rounded to the nearest integer.
int ProcessStereoEqPair16(AllpassEqSection* first, AllpassEqSection* second, int16_t* frames,
                          int count, int channels, int stride);

// The same with the given feature object instead of the global one (tests).
int ProcessStereoEqPair(const CpuFeatures& features, AllpassEqSection* first,
                        AllpassEqSection* second, float* frames, int count, int channels,
                        int stride);
int ProcessStereoEqPair16(const CpuFeatures& features, AllpassEqSection* first,
                          AllpassEqSection* second, int16_t* frames, int count, int channels,
                          int stride);
