// The mix format and the dither settings, and the dither noise table that the
// output converters (engine/OutputConversion.h) index.
//
// MixFormat, DitherMode and the dither depth are written by the dither
// settings on the main thread and read on every converter call by the audio
// threads, hence atomics. The noise table is rebuilt on the main thread and
// published by pointer: a converter takes the current table with
// AcquireDitherNoiseTable (lock-free, never blocks) and gives it back with
// ReleaseDitherNoiseTable; a rebuild swaps the new table in and frees the old
// one only once no converter holds it.
#pragma once

#include <atomic>

constexpr int kMixFormat16 = 1;
constexpr int kMixFormatFloat = 2;
constexpr int kDitherNone = 1;
constexpr int kDitherRectangular = 2;
constexpr int kDitherTriangular = 3;
constexpr int kDitherNoiseTableSize = 80000;

extern std::atomic<int> MixFormat;         // 1 16-bit mix, 2 float mix (default)
extern std::atomic<int> DitherMode;        // 1, 2, 3; "DitherFlags", default 3
extern std::atomic<float> DitherDepthBits;  // 0 to 16; "DitherBits", default 0.5

// Fills a new table for the current mode and depth and publishes it. Main
// thread. Waits until converters have let go of the table it replaces.
void BuildDitherNoiseTable();

// The current table (kDitherNoiseTableSize floats, never null: zeros until a
// table is built). Any thread; never blocks, never allocates. Every acquire
// is paired with a release on the same thread.
const float* AcquireDitherNoiseTable();
void ReleaseDitherNoiseTable();

// Uniform values 0..32767 from a generator of the calling thread's own.
// Never blocks, never allocates.
int DitherRand();
// Seeds the calling thread's generator (tests).
void SeedDitherRand(unsigned seed);
