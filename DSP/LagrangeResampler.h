// Sample-rate conversion of mono or interleaved stereo float blocks with a
// freely changing speed ratio, for the bounce engine and the tempo
// analysis. Each channel is band-limited by an adaptive Butterworth
// low-pass when the ratio compresses the signal, raised to an oversampled
// rate by zero stuffing and an IIR anti-imaging cascade, read at the
// fractional positions the ratio asks for by 5-point Lagrange interpolation
// from a table of 4000 steps, and low-passed again when the ratio stretches
// the signal. A ratio change ramps the step toward the new value over the
// rest of the block instead of jumping.
//
// Threads: a StereoResampler is used by one thread at a time, but each one
// owns its work buffers, so two bounces may resample at once. The first
// InitOversampler builds the Lagrange table (once per process, thread-safe).
// Construction and ResampleBlock allocate (memory types 13 and 26): not for
// the audio threads.
#pragma once

#include <cstdint>

#include "DSP/SignalWrappers.h"

constexpr int kResamplerWorkMemType = 13;
constexpr int kResamplerBufferMemType = 26;
constexpr int kLagrangeSteps = 4000;

// 1 when every value (stepping stride + 1) is below about 2^-31 in
// magnitude (its exponent field below 96), else 0; 1 for count below 1.
// The engine's IsFloatSilentStrided (engine/MixBuffer.h) is the same test;
// it is here because the DSP tier sits below the engine.
int IsBlockNearSilent(const float* values, int count, int stride);

// The Lagrange weights of the nodes -2 ... 2 at t = index / 4000 (built on
// first use). Null for an index outside 0 ... 3999.
const float* LagrangeWeights(int index, float out[5]);

struct AdaptiveLowpass {
  uint8_t enabled = 0;
  float threshold = 0.0f;  // relative ratio change that triggers a new design
  int32_t sections = 0;    // identical biquad sections (4 when 0)
  float lastRatio = 0.0f;  // the ratio of the current design
  IirFilter filter;
  uint8_t active = 0;  // a real low-pass was designed once
  uint8_t skip = 0;    // the input is silent: no filtering
};

// 0, or the IIR layer's status (the filter then stays off).
int InitAdaptiveLowpass(AdaptiveLowpass* lp, int sections, float threshold);
// Redesigns when the ratio moved by more than the threshold (identity for r
// of 1 or less, else the Butterworth low-pass at pi / r) and filters the
// block in place once a low-pass was designed. Nothing while skip is set.
void RunAdaptiveLowpass(AdaptiveLowpass* lp, float* block, int n, float ratio);
void FreeAdaptiveLowpass(AdaptiveLowpass* lp);

struct Oversampler {
  int32_t factor = 0;         // F
  float ratio = 0.0f;         // 0 before the first block
  float step = 0.0f;          // oversampled values per output
  double base = 0.0;          // position reached at the last ratio change
  int32_t bufferLength = 0;   // F + 4
  float* stuffed = nullptr;   // F values (memory type 26)
  float* filtered = nullptr;  // 4 history values, then the F newest
  int64_t outputs = 0;        // since the last ratio change
  int64_t produced = -1;      // filtered values produced minus one
  int64_t pendingPosition = 0;
  int32_t pendingIndex = 0;
  uint8_t pending = 0;  // an output waits for input from the next block
  IirFilter filter;     // anti-imaging cascade (kind 0 when unset)
  // The ramp of a ratio change.
  uint8_t ramping = 0;
  float increment = 0.0f;
  float target = 0.0f;
};

// Builds the Lagrange table when needed, selects the anti-imaging cascade
// (factor 3 with sections 4 and kind 0, or factor 20 with sections 8 and
// kind 8; any other choice leaves the filter unset and passes the stuffed
// values through), allocates the buffers and resets the counters. 0; -8
// for a factor below 1 or a null record; -2 without memory; 1 when the
// cascade is unset.
int InitOversampler(int factor, int sections, int kind, Oversampler* o);
void FreeOversampler(Oversampler* o);

// Outputs produced (at most maxOutput) from inputCount values at `ratio`
// input values per output. An output that needs more input than the block
// has waits for the next call.
int ResampleMono(Oversampler* o, const float* input, int inputCount, float* output, int maxOutput,
                 float ratio);
// Both channels at the left one's positions.
int ResampleStereoPair(Oversampler* left, Oversampler* right, const float* inputLeft,
                       const float* inputRight, float* outputLeft, float* outputRight,
                       int inputCount, int maxOutput, float ratio);

class StereoResampler {
 public:
  // highQuality: factor 20 with the eight-section cascade, else factor 3
  // with the two-section one. steepInput: 8 input sections, else 4.
  StereoResampler(int highQuality, int steepInput);
  ~StereoResampler();
  StereoResampler(const StereoResampler&) = delete;
  StereoResampler& operator=(const StereoResampler&) = delete;

  // ratio is source frames per output frame. Returns the output frames
  // written to destination (at most maxOutput; more produced ones are
  // dropped), 0 for a ratio of 0.01 or less (or not finite, or above 10^6),
  // bad arguments or no memory.
  int ResampleBlock(const float* source, float* destination, int frames, int maxOutput, int mono,
                    float ratio);

  double one = 1.0;
  AdaptiveLowpass inputLeft, inputRight;
  AdaptiveLowpass outputLeft, outputRight;
  Oversampler left, right;

 private:
  bool GrowBuffers(int frames, float ratio);
  void MarkSilent(bool silent, bool mono);

  float* input_[2] = {nullptr, nullptr};
  float* output_[2] = {nullptr, nullptr};
  int inputCapacity_ = 0;   // floats per input buffer
  int outputCapacity_ = 0;  // floats per output buffer
  bool silentMarked_ = false;
};
