// Counters that the audio engine shares with the DSP primitives: the two
// clip counters that the saturating 16-bit routines raise (the engine reads
// and resets them for its clip indicators) and the playback kernel's
// smoothed load, which the display throttles read.
//
// Any thread; plain atomics, relaxed order (they are statistics).
#pragma once

#include <atomic>
#include <cstdint>

// ClipCounters[0] counts clamped left values, ClipCounters[1] right ones.
extern std::atomic<int32_t> ClipCounters[2];

// The playback kernel's load in percent, averaged with each new measurement;
// -1 before the first (engine/PlaybackThread.cpp writes it).
extern std::atomic<float> PlaybackLoad;
