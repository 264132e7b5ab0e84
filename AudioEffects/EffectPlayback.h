// The play lifecycle of an effect, implemented on CAudioEffect in
// EffectPlayback.cpp.
//
// Global play is the effect's membership in a running playback or render
// job (GlobalPlayStart / GlobalPlayStop: stream format, DSP open, fill
// buffer sized); local play is its active processing of blocks
// (LocalPlayStart / LocalPlayStop: channel modes fixed, DSP started,
// counters reset). Changes that arrive while the effect plays are queued in
// two pending words and applied by the audio side, or at once inside the
// exclusive section, which waits (at most about a second) until no block is
// being processed. The latency model feeds the render engine's plug-in
// latency compensation.
//
// The play transitions run under the effect lock (ids 4 to 7) on a
// non-audio thread. OpenDsp, StartDsp, StopDsp and the latency getters are
// also called from the block processing and take no lock there.
#pragma once

#include <cstdint>

// The block record of a stream format (GetBlockInfo), also the latency
// query record.
struct AudioBlockInfo {
  uint8_t asyncMode = 0;
  int32_t minBlockFrames = -1;
  int32_t blockFrames = -1;
  int32_t layoutCode = -1;
  int32_t latencyFrames = -4;
  int32_t secondLatencyFrames = -4;
  uint8_t flag = 0;
};

// Return code of PrepareProcessing when the effect is prepared.
inline constexpr int kPrepared = 9;
// Answer of QueuePendingChanges / ApplyChangeNow when a change was queued.
inline constexpr int kChangeQueued = 11;
