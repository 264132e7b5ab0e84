// Device-format helpers of the render core: frame reversers, the converters
// between the mix and the device sample kinds (16-bit, packed 24-bit, 32-bit
// integer, float), interleavers, channel extraction and the buffer peak.
//
// Counts are samples unless a name says frames. Called on the rendering
// threads (playback, ASIO, bounce). Never block, never allocate.
#pragma once

#include <cstdint>

// Device sample kinds.
constexpr int kSampleKind16 = 0;
constexpr int kSampleKind24 = 4;
constexpr int kSampleKind32 = 5;
constexpr int kSampleKindFloat = 16;

// Reverse the order of frames in place; the middle frame of an odd count stays.
void ReverseSamples16(void* buf, int samples);
void ReverseFrames16Stereo(void* buf, int samples);
void ReverseFrames8Byte(void* buf, int samples);
void ReverseFrames24Stereo(void* buf, int samples);
void ReverseSamples24(void* buf, int samples);
void ReverseFrames32Stereo(void* buf, int samples);
void ReverseSamples32(void* buf, int samples);

// Float (full scale 1.0) into packed 24-bit, low byte first, clipped;
// dithered from the noise table unless noDither > 0 or DitherMode is 1.
void FloatTo24Dithered(unsigned char* dst, const float* src, int count, int noDither);
// Float into 32-bit integers: 30 bits rounded and clipped, shifted left by one.
void FloatTo32Dithered(int32_t* dst, const float* src, int count, int noDither);
void Pcm16To24(unsigned char* dst, const short* src, int count);
void Pcm16To32(int32_t* dst, const short* src, int count);
void Interleave24(const unsigned char* a, const unsigned char* b, unsigned char* dst, int frames);
void Interleave32(const int32_t* a, const int32_t* b, int32_t* dst, int frames);
void Pcm16ToPcm8(unsigned char* dst, const short* src, int count);

// Mode 1 left, 2 right, 3 (L+R)/2, 6 L+R, 7 (L-R)/2 into a mono buffer; the
// same plus 65536 into both channels of a stereo buffer; others do nothing.
void ExtractChannels16(const short* src, short* dst, int frames, int mode);
void ExtractChannelsFloat(const float* src, float* dst, int frames, int mode);

// Peaks in 16-bit scale of float or 16/24/32-bit integer data (mono: one
// value for both sides); other bit depths leave 0.
void MeasureBufferPeak(const void* buffer, int frames, int bits, int isFloat, int channels,
                       int* left, int* right);
