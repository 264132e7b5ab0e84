// The small block routines of the mixdown: peak search, splitting and
// joining of stereo blocks, float and 16-bit conversion, page flushing
// before a render, and clearing and moving frames inside an output unit's
// channel buffers.
//
// Used by the bounce engine, the channel-file bounce, the arrangement CD
// source and the engine's render paths. Every routine works on caller-owned
// buffers, allocates nothing and keeps no state, so any thread may call
// them (FlushProjectSamplePages only on the main thread: it writes pages).
//
// Peaks are in 16-bit units (32768 is full scale); floats are scaled by
// 32768, so a float peak can exceed 32768. Stereo blocks are interleaved
// left, right.
#pragma once

#include <cstdint>

struct PlayUnit;
struct ProjektInfo;

int PeakOfShortSamples(const int16_t* samples, int count, int peak);
int PeakOfFloatSamples(const float* samples, int count, int peak);
// valueCount interleaved values (valueCount / 2 frames); below 2 nothing is
// read and the peaks stay as given.
void StereoPeakOfShortSamples(const int16_t* samples, int valueCount, int* leftPeak,
                              int* rightPeak);
void StereoPeakOfFloatSamples(const float* samples, int valueCount, int* leftPeak, int* rightPeak);

// valueCount interleaved values become valueCount / 2 frames per channel.
void SplitStereoShort(const int16_t* in, int16_t* left, int16_t* right, int valueCount);
void SplitStereoFloat(const float* in, float* left, float* right, int frames);
void SplitStereoByte(const uint8_t* in, uint8_t* left, uint8_t* right, int frames);
void InterleaveStereo32(const uint32_t* left, const uint32_t* right, uint32_t* out, int frames);
// 16-bit frames to floats (x 1/32768).
void SplitShortStereoToFloat(const int16_t* in, float* left, float* right, int frames);
// Floats to 16-bit frames: x 32768, rounded to nearest, clipped to
// -32767 .. 32767.
void FloatPairToShortStereo(const float* left, const float* right, int16_t* out, int frames);

// Writes the pending pages of a wave project, or of every object sample of
// a virtual project, so that the disk cache reads current data. Main thread.
void FlushProjectSamplePages(ProjektInfo* project);

// Unit buffers. Sample counts and indexes are turned into bytes by the
// unit's sample width (format code 0: 2 bytes, 4: 3 bytes, 5 or 16: 4
// bytes); an unknown code does nothing.
void ClearUnitChannelBlock(const PlayUnit* unit, void* buffer, int samples, int start);
void CopyUnitChannelBlock(const PlayUnit* unit, void* buffer, int samples, int source, int target);
// Zero-fills `frames` frames at the fill position (renderedFrames) of every
// channel pair in [firstChannel, endChannel) and advances the fill position.
void ClearUnitFrames(PlayUnit* unit, int frames);
// Moves frames in every pair (wave project: counts scaled by the pair's
// track channels) or in the current output buffer (virtual project: stereo).
void MoveUnitFrames(PlayUnit* unit, int frames, int source, int target);
// Moves 16-bit values from the highest index down (safe towards higher
// indexes inside one buffer).
void ShiftUnitChannelBlock(int16_t* buffer, int values, int source, int target);
void ShiftUnitFrames(PlayUnit* unit, int frames, int source, int target);

// The buffer of channel pair `pair` of a unit (its staging buffer for the
// first two pairs of a wave project, the current ring buffer of a virtual
// project), or null.
uint8_t* UnitPairBuffer(const PlayUnit* unit, int pair);
