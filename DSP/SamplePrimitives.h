// Sample primitives shared by the engine: peaks, the 16-bit mono fold and
// interleave.
//
// Any thread. Never block, never allocate.
#pragma once

// The largest absolute 16-bit value; -32768 counts as 32767.
int PeakAbs16(const short* buf, int count);
// The largest absolute sample value; 0 for count 0.
float PeakAbsFloat(const float* buf, int count);
// Each 16-bit stereo frame becomes (left >> 1) + (right >> 1) on both channels.
void FoldToMono16(short* buffer, int samples);
// Two 16-bit mono buffers into 16-bit stereo frames (samples per buffer).
void InterleaveMono16(const short* a, const short* b, short* dst, int samples);

// Folds stereo frames to mono in place, (left + right) / 2 on both channels,
// for packed 24-bit, 32-bit integer and float frames.
void FoldToMono24(unsigned char* buffer, int frames);
void FoldToMono32(int* buffer, int frames);
void FoldToMonoFloat(float* buffer, int frames);

// Linear-interpolation resampler with a 16.16 phase carried in *phase.
// Writes `samples` samples (samples / channels frames) of kind sampleKind
// (0 16-bit, 4 packed 24-bit, 5 32-bit integer, 16 float) from src, stepping
// factor source frames per output frame (factor in 1/65536 units). Reads at
// most srcFrames source frames (the neighbour of the last one holds it).
// Returns the source frames consumed; *phase keeps the fraction left over.
int ResampleLinear(int* phase, int sampleKind, void* dst, const void* src, int samples,
                   int srcFrames, double factor, int channels);
