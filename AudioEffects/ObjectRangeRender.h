// Renders a range through an object's effect chains into a wave project:
// the destructive tempo, pitch and resample processing hands over a
// temporary object that covers the range and carries the chains. The
// object's source is read block by block, every chain processes the block
// in place with the offline format, and the result goes into each track of
// the wave project in its own sample width: a mono track takes the mean of
// the two channels of float output (or the left value of 16-bit output),
// float output is scaled by 32768 for integer tracks and 16-bit output by
// 2^-15 for float tracks.
//
// Main thread, with the progress display pumping messages; a cancel there
// ends the render with what was written kept.
#pragma once

#include <cstdint>

struct EffectCreateInfo;
struct PlayListEntry;
struct ProjektInfo;
struct RangeInfo;
struct SampleInfo;

inline constexpr int kOfflineBlockFrames = 4096;

// Fills (allocating when *record is null) the offline format of an object:
// processed in place, the sample rate (from the argument, else the object's
// project, else 44100), block bytes for the engine block size, not playing.
// The caller owns an allocated record (delete).
EffectCreateInfo* InitOfflineFormat(EffectCreateInfo** record, int sampleRate,
                                    PlayListEntry* object);

// With `whole` the whole wave project, else the range clipped to its end; a
// factor above 0 that is not 1 scales the length (clipped again). 1 when
// every track was rendered, 0 for a missing project or object.
int RenderObjectRange(ProjektInfo* wave, const RangeInfo* range, PlayListEntry* object, int whole,
                      double factor);

// One track from `first` to `end` (frames of the track); 1 when it ran.
int RenderObjectChannel(ProjektInfo* wave, SampleInfo* track, PlayListEntry* object,
                        int64_t first, int64_t end);

// One block of `frames` frames from the object's source at `sourceFrame`
// through its chains into `buffer` (interleaved stereo, float or 16-bit as
// `floatOutput` says). The frames made, or -1 without a source or chain.
int RenderObjectBlock(PlayListEntry* object, int64_t sourceFrame, void* buffer, int frames,
                      bool floatOutput);
