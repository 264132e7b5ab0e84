// Converters between the driver's per-channel buffers (any ASIOSampleType)
// and the engine's interleaved 16/24/32-bit integers and floats.
//
// Each converter answers 1 when the type and width pair is supported, else 0
// and leaves its output untouched. Those that take the driver pointer by
// reference move it on by the bytes consumed or produced (a zero-filled
// silent output too). Big-endian input is swapped into `scratch` (at least
// samples × 8 bytes) or, without scratch, in place in the driver buffer.
//
// Called on the driver thread for every channel of every buffer. Never
// blocks, never allocates; the dither noise comes from the published table.
#pragma once

#include <cstdint>

#include "engine/ASIO/AsioTypes.h"

// Bytes per sample of a type; 0 for unsupported ones (Float64 MSB, 128...).
int GetAsioSampleBytes(ASIOSampleType type);

// One input channel into a record buffer of width 16, 24 (packed) or 32;
// with interleave the destination steps by two samples.
int ConvertAsioInputToInt(ASIOSampleType type, const uint8_t*& driver, void* destination,
                          int samples, int width, int interleave, void* scratch);
// As above, averaging into the destination: destination / 2 + input / 2.
int MixAsioInputIntoInt(ASIOSampleType type, const uint8_t*& driver, void* destination, int samples,
                        int width, int interleave, void* scratch);
// Engine integers (width 16, 24 packed, 32; source stride in samples) into
// an output channel.
int ConvertIntToAsioOutput(ASIOSampleType type, uint8_t*& driver, const void* source, int samples,
                           int width, int stride);
// An input channel into floats; with stereo the destination steps by 2.
int ConvertAsioInputToFloat(ASIOSampleType type, const void* driver, float* destination,
                            int samples, int stereo, void* scratch);
// destination += gain × input; type 128 reads one channel of interleaved
// stereo floats.
int AddAsioInputToFloat(ASIOSampleType type, const void* driver, float* destination, int samples,
                        int stereo, float gain, void* scratch);
// Floats (source stride in floats) into an output channel with the dither
// settings; the dither noise is added to the source in place. A silent
// source gives exact zero bytes.
int ConvertFloatToAsioOutput(ASIOSampleType type, uint8_t*& driver, float* source, int samples,
                             int stride);
