// Per-sample steps of the equalizer primitives, with which a filter is run
// over a test impulse to measure its response (AddFilterResponse,
// DSP/SpectralShaping.h): a biquad in direct form II and first-order high
// and low shelves. Each keeps its state in a small record that the first
// sample clears. Pure arithmetic: any thread, never allocates.
#pragma once

struct BiquadStepCoefficients {
  float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};
struct BiquadStepState {
  float w1 = 0, w2 = 0;
};

// The first-order shelves: k the allpass coefficient, h0 = gain - 1.
struct ShelfStepCoefficients {
  float k = 0, h0 = 0;
};
struct ShelfStepState {
  float x1 = 0, y1 = 0;
};

// w[n] = x[n] - a1 w[n-1] - a2 w[n-2]; y[n] = b0 w[n] + b1 w[n-1] + b2 w[n-2].
float BiquadStep(const BiquadStepCoefficients& c, BiquadStepState& s, float x, bool first);
// y[n] = (1 + h0 (1 - k) / 2) x[n] + (k + (k - 1) h0 / 2) x[n-1] - k y[n-1]:
// gain 1 at 0 Hz, 1 + h0 at the Nyquist frequency. An output below 1e-34 in
// magnitude is kept as 0 for the next step.
float HighShelfStep(const ShelfStepCoefficients& c, ShelfStepState& s, float x, bool first);
// y[n] = (1 + (1 + k) h0 / 2) x[n] + (k + (1 + k) h0 / 2) x[n-1] - k y[n-1]:
// gain 1 + h0 at 0 Hz, 1 at the Nyquist frequency; the same flush to 0.
float LowShelfStep(const ShelfStepCoefficients& c, ShelfStepState& s, float x, bool first);
