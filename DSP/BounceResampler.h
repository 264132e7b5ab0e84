// The bounce's sample-rate converter: one converter for interleaved stereo
// blocks, set up for a bounce and released after it (libswresample with the
// filter length the bounce flags choose). One bounce runs at a time, so the
// converter is a single object of the main thread.
//
// A block in gives what the converter can deliver so far: its output lags
// the input by the filter delay, so a bounce feeds some frames beyond the
// end of its range to get the last frames of the range out.
#pragma once

#include <cstdint>

// Filter length from the bounce flags: 0x10000 32, 0x20000 64, 0x40000
// 256, 0x80000 1024, the highest set bit winning; 64 when none is set.
int BounceResamplerFilterSize(unsigned bounceFlags);

// bufferValues: the capacity of the caller's output buffer in values
// (interleaved, two per frame). 1 when the converter is ready, 0 when the
// rates are not positive or the converter cannot be made.
int SetUpBounceResampler(int fromRate, int toRate, int bufferValues, unsigned bounceFlags);
// `values` interleaved stereo floats in; the bytes written to out (at most
// the set-up capacity). step: the 16.16 inverse ratio (kept for the
// callers' bookkeeping; the rates of the set-up decide). 0 without a
// converter.
int ResampleFloatBlock(const float* in, float* out, int values, int step);
// The same for 16-bit values: the values written x 2 (bytes). The dither
// arguments are the caller's dither states; the converter rounds to nearest.
int ResampleShortBlock(const int16_t* in, int16_t* out, int values, int step, int ditherA,
                       int ditherB);
void ReleaseBounceResampler();
// Whether a converter is set up (for tests and the bounce's checks).
bool BounceResamplerActive();
