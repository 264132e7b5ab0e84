// The mix buffer primitives: copying or adding a block of interleaved stereo
// with a gain in the mix format (DSP/Dither.h, MixFormat), placing mono
// signals into one or both channels, folding stereo into mono, inverting the
// phase; the small arithmetic helpers; silence tests; cleaning plug-in output
// of quiet NaNs and denormals.
//
// Called on the playback, ASIO and bounce threads. Never blocks, never
// allocates.
#pragma once

#include <atomic>
#include <cstdint>

// MixBuffer flags.
constexpr unsigned kMixCopy = 0x1;
constexpr unsigned kMixKeepDestination = 0x4;
constexpr unsigned kMixKeepSource = 0x8;
constexpr unsigned kMixMonoLeft = 0x10;
constexpr unsigned kMixMonoRight = 0x100;
constexpr unsigned kMixMonoBoth = 0x110;
constexpr unsigned kMixInvert = 0x40;
constexpr unsigned kMixSamples = 0x200;
constexpr unsigned kMixForceFloat = 0x400;
constexpr unsigned kMixStereoToMono = 0x800;

// 16-bit additions that overflowed and were saturated, process-wide.
extern std::atomic<uint32_t> Mix16ClipCount;

// Offsets and counts in frames (samples with kMixSamples). Nothing happens
// when destination equals source, when count <= 0 or a pointer is null. In
// the 16-bit format the buffers hold shorts; sampleOffset adds samples to the
// 16-bit destination only.
void MixBuffer(float* destination, const float* source, int offset, int count, int sampleOffset,
               unsigned mixFlags, float gain);

void AddStereo16Saturated(short* destination, const short* source, int samples,
                          int destinationStep);
void AddFloat(float* destination, const float* source, int count);
void AddScaled16Saturated(short* destination, const short* source, int frames, int gain15);
void AddScaledFloat(float* destination, const float* source, int count, float gain);

// 1 when a stereo block is silent in the mix format; other channel counts 0.
int IsMixBlockSilent(const void* buffer, int channels, int frames, int frameOffset);
// IsFloatSilentStrided is the IsBlockNearSilent of the DSP code: every value
// (stepping step + 1) below about 2^-31.
int IsFloatSilentStrided(const float* buffer, int count, int step);
int IsFloatBelow16BitStep(const float* buffer, int count, int step);
// The number of samples set to 0 (a clean start of 8 samples ends the scan).
int FlushDenormals(float* buffer, int count, int step);
