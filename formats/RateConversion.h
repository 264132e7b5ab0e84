// The single global rate converter that the CD extraction writer uses:
// interleaved stereo frames from one rate to another, 16-bit (dithered on
// the way back) or float. Only one user may hold it at a time.
//
// quality: 0x10000 filter length 32, 0x20000 64, 0x40000 256, 0x80000
// 1024; of several bits the highest counts; none gives 64.
//
// The thread that set it up uses it.
#pragma once

#include <cstdint>

int InitRateConverter(int fromRate, int toRate, unsigned maxSamples, unsigned quality);
// frames stereo frames in; the bytes written to out (16-bit frames).
int ConvertRateInt16(const short* in, void* out, int frames, int step, int ditherA, int ditherB);
// frames stereo frames in; the bytes written to out (float frames).
int ConvertRateFloat(const float* in, void* out, int frames, int step);
// What the filter still holds, as floats or 16-bit; bytes written.
int DrainRateConverter(void* out, int capacityFrames, bool asFloat);
void FreeRateConverter();
int RateConverterFilterLength(unsigned quality);
