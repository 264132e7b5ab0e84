// The sample primitives that the engine runs on every buffer: linear
// interpolation rate conversion with a 16.16 phase for 16-bit, packed 24-bit,
// 32-bit integer and float samples (mono and interleaved stereo), phase
// inversion, stereo-to-mono summing, interleaving, gain ramps, balance
// panning and mixing into stereo buses, and the peaks of a block.
//
// Called on the playback, ASIO, record and bounce threads and by file
// import. Never block, never allocate, never lock; all work on caller-owned
// buffers. The saturating 16-bit routines count every clamped value in the
// clip counters of DSP/EngineCounters.h (left or right by the side that
// clamped).
//
// Interleaved stereo is left, right, left, right. 24-bit samples are packed
// in 3 bytes, little endian, sign-extended when read.
#pragma once

#include <cstdint>

// ------------------------------------------------------------------ peaks

// The largest absolute 16-bit value; -32768 counts as 32767.
int PeakAbs16(const short* buf, int count);
// The largest absolute sample value; 0 for count 0.
float PeakAbsFloat(const float* buf, int count);

// ------------------------------------------------------ linear resampling

// One stream's resampler, carried from block to block by its owner. The
// phase is the fractional position (0 ... 0xFFFF) of the last output between
// the previous and the next source frame; previous* are the last consumed
// source samples (the integer pair for 16, 24 and 32 bits, the float pair
// for float).
struct LinearResampleState {
  const void* source = nullptr;  // next source frame not yet consumed
  void* destination = nullptr;   // next output position
  int32_t phase = 0;
  int32_t previousLeft = 0;
  int32_t previousRight = 0;
  float previousLeftFloat = 0.0f;
  float previousRightFloat = 0.0f;
};

// The kernels: step = trunc(ratio x 65536) source frames per output frame.
// Each writes count / 2 output frames, except the 16-bit mono kernel, which
// writes count samples. Differences are taken in 32 bits (64 for 32-bit
// samples), so the 16-bit midpoint of -30000 and 30000 is 0. The caller
// provides count / 2 x ratio + 1 source frames and at least one output.
void ResampleLinear16Stereo(LinearResampleState* state, int count, int step);
void ResampleLinear16Mono(LinearResampleState* state, int count, int step);
void ResampleLinear24Stereo(LinearResampleState* state, int count, int step);
void ResampleLinear24Mono(LinearResampleState* state, int count, int step);
void ResampleLinear32Stereo(LinearResampleState* state, int count, int step);
void ResampleLinear32Mono(LinearResampleState* state, int count, int step);
void ResampleLinearFloatStereo(LinearResampleState* state, int count, int step);
void ResampleLinearFloatMono(LinearResampleState* state, int count, int step);

// The sample format codes of the engine's resampler.
constexpr int kResampleFormat16 = 0;
constexpr int kResampleFormat24 = 4;
constexpr int kResampleFormat32 = 5;
constexpr int kResampleFormatFloat = 16;

// The engine's resampler: a format code and one state for 16-bit, one for
// the other widths.
struct ResampleEngineState {
  int32_t formatCode = kResampleFormat16;
  LinearResampleState state16;
  LinearResampleState state;
};

// count / 2 output frames from source into destination. Returns the source
// frames consumed (the source pointer's advance over the frame size). Codes
// 4, 5 and 16 with other than 1 or 2 channels do nothing and return 0; an
// unknown code does nothing and returns count. Null pointers, count <= 0 or
// channels < 1 return 0.
int ResampleBlockLinear(ResampleEngineState* engine, void* destination, const void* source,
                        int count, double ratio, int channels);

// The recording path's resamplers, each with a state of its own (record
// thread only). count <= 0 returns 0.
int ResampleRecorded16(void* destination, const void* source, int count, double ratio,
                       int channels);
int ResampleRecorded24Stereo(void* destination, const void* source, int count, double ratio,
                             int channels);
int ResampleRecorded32Stereo(void* destination, const void* source, int count, double ratio,
                             int channels);
// Forgets the recording states (a new take).
void ResetRecordedResamplers();

// ------------------------------------------------------- sample primitives

// count 16-bit values negated in 16 bits (-32768 stays -32768).
void InvertPhase16(short* buffer, int count);
void InvertPhaseLeft16(short* buffer, int frames);
// For count / 2 frames both sides become (left >> 1) + (right >> 1).
void MixStereoToMono16(short* buffer, int count);
// count / 2 frames from one value of each source.
void InterleaveMonoPair16(const short* left, const short* right, short* dst, int count);
void DeinterleaveStereo16(const short* src, short* left, short* right, int count);

// Stereo frames folded to mono in place, (left + right) / 2 on both sides,
// for packed 24-bit, 32-bit integer and float frames.
void FoldToMono24(unsigned char* buffer, int frames);
void FoldToMono32(int* buffer, int frames);
void FoldToMonoFloat(float* buffer, int frames);

// Gain ramps: levels in 2.14 (16384 unity), factor in 16.16; the gain runs
// from trunc(factor x start x 2^-14) on the first value toward
// trunc(factor x end x 2^-14) in count steps, exactly on the line in 32.32.
// ApplyGainRamp16 clamps; while the gain rises or stays each clamped value
// counts in both clip counters.
void ApplyGainRamp16(short* buffer, int count, int startLevel, int endLevel, int factor);
void BuildGainRamp(int32_t* table, int count, int startLevel, int endLevel, int factor);
void ApplyGainRamp32(int32_t* buffer, int count, int startLevel, int endLevel, int factor);
// (value x gain) >> 16, clamped; a clamped value counts right when it stands
// at bit 1 of its address set, else left.
void ApplyGain16(short* buffer, int count, int gain);

// ------------------------------------------------------- panning and mixing

// Balance b from -32768 to 32767 (0 centre): b > 0 attenuates the left side
// to (32768 - b) / 32768, b < 0 the right to (b + 32768) / 32768. Gains in
// 1.15. 16-bit sources are shifted right by `shift` (0 ... 15) first.
// Replacing stores, otherwise the result is added; every 16-bit add
// saturates into the clip counter of its side.
void PanMixStereo16(const short* src, short* dst, int count, int balance, int shift, int replace);
// The left (right) side ramped linearly from start to end gain (1.15) over
// the frames, the other side at full level.
void PanRampLeft16(const short* src, short* dst, int frames, int startGain, int endGain, int shift,
                   int replace);
void PanRampRight16(const short* src, short* dst, int frames, int startGain, int endGain, int shift,
                    int replace);
// When src and dst are the same buffer only the attenuated side is scaled.
void PanMixStereoFloat(const float* src, float* dst, int count, int balance, int unused,
                       int replace);
// count / 2 mono samples into stereo frames; b = 32767 feeds only the right
// side and b = -32768 only the left, leaving the other untouched.
void PanMonoToStereo16(const short* src, short* dst, int count, int balance, int shift,
                       int replace);
void PanRampMonoLeft16(const short* src, short* dst, int frames, int startGain, int endGain,
                       int shift, int replace);
void PanRampMonoRight16(const short* src, short* dst, int frames, int startGain, int endGain,
                        int shift, int replace);
// Always adds.
void PanMonoToStereoFloat(const float* src, float* dst, int count, int balance);
