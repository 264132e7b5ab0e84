// The sample converters of the record data path, shared with the file
// helpers, the disk cache and the exporters: packed 24-bit and 32-bit
// integer samples to float and to 16 bits, and stereo frames to two float
// channels. `count` is always a byte count of the input.
//
// Pure functions over raw little-endian data; any thread. Never allocate.
// In-place use: the 16-bit results may overwrite their input (they are
// shorter and written forwards).
#pragma once

#include <cstdint>

// value x 2^-23 per sample; count / 3 samples.
void Pcm24ToFloat(const uint8_t* in, float* out, int count);
// value x 2^-31; count / 4 samples.
void Pcm32ToFloat(const uint8_t* in, float* out, int count);
// The upper 16 bits; count / 3 samples. A count of 0 does nothing.
void Pcm24ToPcm16(const uint8_t* in, int16_t* out, int count);
// value >> 16; count / 4 samples. A count of 0 does nothing.
void Pcm32ToPcm16(const uint8_t* in, int16_t* out, int count);
// The whole frames (count / 6) into left and right.
void Pcm24StereoToFloatPair(const uint8_t* in, float* left, float* right, int count);
// The whole frames (count / 8) into left and right.
void Pcm32StereoToFloatPair(const uint8_t* in, float* left, float* right, int count);
// 16-bit samples x 2^-15 (count bytes); walks backwards, so out may be the
// input's own memory.
void Pcm16ToFloat(const uint8_t* in, float* out, int count);
// Interleaved 16-bit stereo into two float channels.
void Pcm16StereoToFloatPair(const uint8_t* in, float* left, float* right, int count);
// Floats (count samples, 1.0 full scale) to packed 24-bit PCM, rounded to
// the nearest step and held at the range ends; 3 x count bytes of out.
void FloatToPcm24(const float* in, uint8_t* out, int count);
