// Raw sample data transfer: moves a sample's data block by block between an
// open file and the sample store (RAM blocks or disk pages), converting each
// block between the file layout and the storage form, plus the small
// conversion kernels (byte swaps, 8-bit sign flips, interleaving, 24-bit
// unpacking, float scaling).
//
// Storage forms: 8-bit samples are signed in RAM blocks and unsigned in disk
// pages; 16-bit values are little-endian; 32-bit samples are floats with full
// scale 1.0. Transfers walk the block list one step per block, move the
// progress bar and stop after the current block when the user aborts (the
// go-on flag of core/Progress.h). A short read never leaves old bytes in a
// block: the rest is cleared.
//
// 20-bit data in 3-byte containers are read left-justified, as the WAVE
// rule and the program's own 20-bit writer put them: a 20-bit file reads as
// the 24-bit values it holds.
//
// Main thread (or the worker that owns the sample).
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

// Transfer layouts of ReadSampleData and WriteSampleData.
constexpr int kLayoutAsStored = 0;
constexpr int kLayoutUnsigned8 = 1;
constexpr int kLayoutBigEndian16 = 2;
constexpr int kLayoutInt32 = 3;  // reading only

// Headerless layout kinds (the numbering of the file kinds).
constexpr int kRaw8Mono = 6;
constexpr int kRaw8TwoChannels = 7;
constexpr int kRaw16Stereo = 10;
constexpr int kRaw16Mono = 11;
constexpr int kRaw8SignedStereo = 12;
constexpr int kRaw8SignedMono = 13;
constexpr int kRaw16BigStereo = 14;
constexpr int kRaw16BigMono = 15;
constexpr int kRaw8UnsignedStereo = 16;
constexpr int kRaw8UnsignedMono = 17;
constexpr int kRawFloatStereo = 18;
constexpr int kRawFloatMono = 19;
constexpr int kRaw16BigStereo2 = 24;
constexpr int kRaw24Stereo = 27;
constexpr int kRaw24Mono = 28;
constexpr int kRaw20Stereo = 29;
constexpr int kRaw20Mono = 30;
constexpr int kRawInt32Stereo = 53;
constexpr int kRawInt32Mono = 54;
constexpr int kRaw24BigStereo = 55;
constexpr int kRaw24BigMono = 56;

// 1 when done; 0 when a page write failed or a buffer was missing. Reads
// the sample's whole length from the file's current position.
int ReadSampleData(ProjektInfo* project, SampleInfo* sample, HMMIO file, const char* path,
                   int layout);
// 1 when every block was written.
int WriteSampleData(ProjektInfo* project, SampleInfo* sample, HMMIO file, const char* path,
                    int layout);
// bits 24 or 20 (both left-justified in their 3 bytes). 1 when done.
int Read24BitSampleData(SampleInfo* sample, HMMIO file, const char* path, int bits,
                        int littleEndian);
// The readers' result for the kinds of the table; 0 (after a message) for
// any other kind.
int ImportRawSampleData(ProjektInfo* project, HMMIO file, int kind, const char* path);
// The writers' result for the kinds of the table; 0 (after the message
// "NOT YET IMPLEMENTED") for any other kind, nothing written.
int WriteRawSampleData(ProjektInfo* project, HMMIO file, int kind, const char* path);

void SwapBytes16(void* data, int bytes);
// 0 without change when bytes != count * size; sizes 2, 3, 4, 8 reversed
// (8: both halves exchanged and reversed), others unchanged; else 1.
int SwapByteOrder(void* data, int bytes, int count, int size);
// bytes / 3 whole values, each * 2^-23. Safe in place when the input lies
// at the end of the output.
void Packed24ToFloat(float* out, const unsigned char* in, int bytes, int littleEndian);
void Packed24LEToFloat(float* out, const unsigned char* in, int bytes);
void FlipSign8(void* data, int count);
void Interleave8(const char* left, const char* right, char* out, int count);
void Interleave8FlipSign(const char* left, const char* right, char* out, int count);
void ScaleBy16(float* data, int count);
void ScaleFloats(float* data, float factor, int count);
