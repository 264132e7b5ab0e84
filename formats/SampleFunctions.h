// Small sample kernels shared by the readers, writers and overviews: peaks
// and extremes of 16-, packed 24- and 32-bit data, interleaving with byte
// swap, 8-bit to 16-bit widening, and the stream-buffer question of the
// playback set-up.
//
// Samples are little-endian; packed 24-bit values take three bytes; the 24-
// and 32-bit variants look only at the upper 16 bits of each value. The
// peak functions answer a 64-bit word: the peak in its low and the maximum
// in its high 32 bits. The plain two-channel interleave of 32-bit values is
// engine/DeviceFormats.h's Interleave32.
//
// Any thread; the kernels never allocate.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

// peak = max(max, -min), 32767 when min is -32768; *max and *min receive
// the extremes (either may be null).
int64_t PeakInt16(const int16_t* samples, int n, int* max, short* min);
void MinMaxInt16Stereo(const int16_t* samples, int n, int* maxL, int* minL, int* maxR, int* minR);
int64_t PeakPacked24(const uint8_t* bytes, int n);
void MinMaxPacked24Stereo(const uint8_t* bytes, int n, int* maxL, int* minL, int* maxR, int* minR);
int64_t PeakInt32(const int32_t* samples, int n);
void MinMaxInt32Stereo(const int32_t* samples, int n, int* maxL, int* minL, int* maxR, int* minR);

// n interleaved output values (n / 2 frames), each byte-swapped.
void InterleaveSwap16(int16_t* out, const int16_t* left, const int16_t* right, int n);

// value << (16 - width of the sample); the unsigned form subtracts 128 first.
void SignedInt8ToInt16(const SampleInfo* sample, const int8_t* in, int16_t* out, int n);
void UnsignedInt8ToInt16(const SampleInfo* sample, const uint8_t* in, int16_t* out, int n);
void WidenInt16ByWidth(const SampleInfo* sample, const int16_t* in, int16_t* out, int n);

// A wave project: 1 unless its first sample is a RAM sample; a VIP: 1 when
// an object's source sample is a file sample or only a RAM sample; else 0.
int ProjectNeedsStreamBuffer(ProjektInfo* project);
