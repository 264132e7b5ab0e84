// Live track rendering inside the buffer switch: one track's live pass
// (RenderLiveTrack) takes the track's input from the driver's input buffers
// into its slice of the bus mix buffer, fades it in and out when monitoring
// starts or stops, mixes the track's play data in the live input mode, hands
// the slice to the channel strip (when one is installed) and routes it: into
// an output bus (SendTrackToBus) in the live input mode, else it publishes
// the slice for the monitoring matrix.
//
// Driver thread, under the device lock, inside the switch. Never allocates
// except in AsioLiveMemoryReady when a size grew (and PresizeAsioLiveMemory
// on the main thread before the start makes even that unnecessary).
#pragma once

#include <cstdint>

#include "engine/ASIO/AsioMonitoring.h"

struct ProjektInfo;

// The bus mix record: the memory of the live path (memory type 50).
struct AsioBusMix {
  int32_t blockLength;  // 2 × buffer size floats
  float* mix;           // (outputs + tracks) blocks
  int32_t mixCapacity;  // floats
  float** trackSlices;  // per track: its slice when published in this switch
  float* trackInputs;   // per track: what other tracks sent to its bus input
  int32_t trackCount;
  // The output buses: per output pair a queue of busFrames stereo frames
  // that the live tracks write and the switch reads at the play speed.
  float* busBlocks;
  int32_t busCount;   // output pairs
  int32_t busFrames;  // capacity per pair
  int32_t* busFill;   // frames queued per pair
  int32_t* busBase;   // where the current render pass writes
  float* busLast;     // per pair the last frame read (the stretch's start)
  float* scratch;     // 4 × buffer size floats
  int32_t scratchCapacity;
};
extern AsioBusMix g_AsioBusMix;

// Live-state bits of a track.
constexpr uint32_t kLiveInputMonitored = 0x2;
constexpr uint32_t kLiveObjectsMuted = 0x4;
// RenderLiveTracks flags.
constexpr uint32_t kLivePlaying = 0x1;
constexpr uint32_t kLiveStartFade = 0x2;
constexpr uint32_t kLiveStopFade = 0x4;
constexpr uint32_t kLiveInputMode = 0x8;

// Per-track state the live pass keeps (parallel to MonitorProject tracks).
struct AsioLiveTrackState {
  uint32_t liveState;
  // The track's play data of the current buffer (live input mode): stereo
  // or mono floats, sample count, channel kind 4 = mono.
  const float* playData;
  int32_t playSamples;
  int32_t playKind;
};

// What a live pass needs beyond the track description; unset entries: no
// channel strip, the monitoring rules of the record layer's defaults.
struct AsioLiveHooks {
  // TrackMonitorsInput(track, mode): 1 when the track monitors its input.
  int (*trackMonitorsInput)(ProjektInfo* project, int32_t track, int mode) = nullptr;
  // The channel strip on the slice (interleaved stereo floats).
  void (*processTrackChain)(ProjektInfo* project, int32_t track, float* slice,
                            int32_t frames) = nullptr;
  // Optional per-track state array (tracks of the monitored project).
  AsioLiveTrackState* (*trackStates)(ProjektInfo* project) = nullptr;
};
AsioLiveHooks& asioLiveHooks();

// 1 when the live pass monitors the track's input (monitoring on for the
// project and TrackMonitorsInput(track, mode)); the arrangement renderer
// then leaves the track's objects to it.
int LiveTrackMonitorsInput(ProjektInfo* project, int32_t track, int mode);

// Grows the bus mix record for the tracks and output buffers; false when
// memory is missing (the switch then runs without bus records).
bool AsioLiveMemoryReady(int32_t tracks, int32_t outputBuffers, int32_t bufferSize);
// Main thread, before the start: sizes everything for the monitored
// project (at least 64 tracks).
void PresizeAsioLiveMemory(ProjektInfo* project);
// Main thread: sizes the live delay lines of the project's render set (bus
// buffer 1 of every track) for the project latency and two buffers.
void PrepareLiveBusBuffers(ProjektInfo* project, int32_t bufferSize);
void FreeAsioLiveMemory();
// Whether the last AsioLiveMemoryReady succeeded in this switch.
bool AsioHaveBusRecords();

// The input-peak pair of the live-input track: per side the loudest level
// in dB since the transport last reset it, and its position (-1 unknown).
struct AsioInputPeaks {
  float levelDb[2];
  int64_t position[2];
};
extern AsioInputPeaks g_AsioInputPeaks;
void ResetAsioInputPeaks();
// 20 × log10((peak + 0.1) / 32767) for a peak on the 16-bit scale.
float InputPeakLevelDb(float peak);
// A side whose clip mark is set counts as peak 33000; a louder level
// replaces the side's value, with the position when it is not negative.
void UpdateInputPeakPair(const float peak[2], const bool clip[2], int64_t position);

// Frames of a 3 ms fade at `rate`, cut to the buffer.
int32_t LiveFadeFrames(int32_t rate, int32_t samples);

void RenderLiveTracks(ProjektInfo* project, MonitorProject& view, int32_t samples, int32_t index,
                      uint32_t flags);
void RenderLiveTrack(ProjektInfo* project, MonitorProject& view, int32_t trackIndex,
                     AsioLiveTrackState& state, int32_t samples, int32_t index, uint32_t flags);
// Adds a slice into output bus `outputIndex` at the current render pass
// (mode 1: the left side into both sides).
void SendTrackToBus(const float* slice, int32_t samples, int32_t outputIndex, int mode, float gain);
// Reads output bus `outputIndex` into the stereo mix of `samples` frames at
// speed exponent n (0 one buffer, 1 every second of two buffers, -k
// samples / 2^k frames stretched linearly by 2^k, crossfaded from the raw
// frames when the previous exponent was 0); the frames read leave the
// queue. With discard the frames are dropped, not mixed.
void ReadOutputBus(int32_t outputIndex, float* mix, int32_t samples, int32_t exponent, bool discard,
                   int32_t previousExponent = 1);
