// The track renderer: one track of a virtual project for one block of the
// arrangement renderer (engine/VipRender.h). It renders the track's objects
// (engine/ObjectRender.h) into the track buffer, adds what other tracks
// sent into the track's bus buffer (engine/BusDelay.h), runs the channel
// strip (plug-ins, volume, pan, aux sends), meters the block, puts a silent
// track to sleep, and sums the block into the unit's mix with the latency
// alignment of engine/PluginLatency.h, into another unit's block ring, or
// into the bus track it is routed to.
//
// The per-track render state (latency records, bus buffers, capture
// records, silence and meter state) lives in a VipRenderSet made for the
// project when a render is prepared (PrepareVipRenderSet, main thread, all
// memory allocated there). RenderTrack and the helpers run on the
// rendering thread: they never allocate and never block (the play lock is
// re-entrant and held by the renderer already).
#pragma once

#include <cstdint>

#include "AudioEffects/ChannelRecords.h"
#include "AudioEffects/EffectBlockProcessing.h"
#include "engine/BusDelay.h"
#include "engine/ObjectGain.h"

struct MasterSection;
struct MixerChannel;
struct ObjectRenderContext;
struct PlayUnit;
struct ProjektInfo;
struct SampleInfo;
struct VipRenderContext;

// The 13 fields of a track's latency record.
constexpr int kLatencyFields = 13;
constexpr int kLatSkipped = 0;
constexpr int kLatInput = 1;
constexpr int kLatStage0 = 2;  // 2, 3, 4: before, between and after the send modules
constexpr int kLatPlugin = 5;
constexpr int kLatMinInput = 6;
constexpr int kLatAtVolume = 7;
constexpr int kLatAtPan = 8;
constexpr int kLatAtPluginsPre = 10;
constexpr int kLatAtPluginsPost = 11;
constexpr int kLatAtEq = 12;

constexpr int kMeterSlots = 10;
constexpr int kCaptureRecords = 10;
constexpr int32_t kMeterClipped = 33000;
constexpr int32_t kMeterNoHold = -131072;

// si_TrackFlags: a live track whose latency is rendered ahead instead of
// compensated.
constexpr uint32_t kTrackRenderedAhead = 0x80000000u;

// TrackRenderState::state
constexpr uint32_t kTrackSleeping = 0x2;
constexpr uint32_t kTrackChainBypassed = 0x200;
constexpr uint32_t kTrackRoutingSuspended = 0x8000;
constexpr uint32_t kTrackFeedsSoloInstrument = 0x10000;
constexpr uint32_t kTrackBlockMuted = 0x20000;
constexpr uint32_t kTrackBlockBits = 0x80000 | 0x100000 | 0x400000;
constexpr uint32_t kTrackLiveMonitored = 0x400000;

struct TrackMeterRecord {
  int32_t left[kMeterSlots] = {};
  int32_t right[kMeterSlots] = {};
  int32_t holds[4] = {kMeterNoHold, kMeterNoHold, kMeterNoHold, kMeterNoHold};
  float floatHold = -131072.0f;
  uint32_t flags = 0;  // 0x1, 0x2, 0x4 hold locks; 0x60000 overload; 0x10000
};

struct TrackRenderState {
  SampleInfo* track = nullptr;
  MixerChannel* channel = nullptr;
  int32_t index = 0;
  int32_t latency[kLatencyFields] = {};
  int32_t liveLatency[kLatencyFields] = {};
  BusBuffer bus[2];
  BusBuffer capture[kCaptureRecords];
  uint32_t state = 0;
  int32_t silenceCounter = 0;  // 0 not counting, -1 woken, > 0 silent frames + 1
  int32_t releaseLength = 32000;
  int32_t pendingPreroll = 0;
  int32_t instrumentOutput = 0;  // 0x40 of the type word: an instrument output arrived
  TrackMeterRecord meter;
  TrackMixModule mix;  // the volume and pan stages' state
  bool clip[2] = {};   // this block's clip marks (left, right)
  // The crossfading equalizer's previous settings (invalid until the first
  // block).
  ObjectFxState eqSnapshot = {{}, {}, kNoSnapshotGain, {}};
};

// Everything the renderer keeps for one project between preparation and
// release.
struct VipRenderSet {
  ProjektInfo* project = nullptr;
  int32_t trackCount = 0;
  TrackRenderState* tracks = nullptr;
  MasterSection* master = nullptr;
  int32_t pluginLatency = 0;  // frames: the project's plug-in latency
  int32_t masterLatency = 0;
  int32_t masterTrack = -1;
  bool prepared = false;        // the values may be used
  bool effectsStarted = false;  // StartVipRenderSetEffects ran for this play run
  // The master chain's fill source while it pulls the mix (kind 0, naming
  // the project, as the wrapper effects read it); lives with the set, so
  // that the chain's pointer to it stays valid (BindMasterChainPull).
  AudioFillSource masterPullSource;
  char statusText[96] = {};
  uint32_t statusTime = 0;
};

// Main thread. Makes (or remakes) the render set of a project: one state
// per track with its channel record, bus buffers of `busBytes` bytes and
// the plug-in lists prepared. Null when memory is missing.
VipRenderSet* PrepareVipRenderSet(ProjektInfo* project, int busBytes);
// Any thread: the set of the project, or null (a fixed table, no lock:
// sets change only while the project is not rendered).
VipRenderSet* FindVipRenderSet(const ProjektInfo* project);
// Releases the set; the project's effects are stopped when they were
// started.
void ReleaseVipRenderSet(ProjektInfo* project);
// Main thread, after the last PrepareVipRenderSet of a play start: starts
// the project's effect chains once (PrepareProjectEffects) for blocks of
// blockFrames frames. False without a prepared set.
bool StartVipRenderSetEffects(ProjektInfo* project, int blockFrames);
// Whether some project's render set is prepared (the engine may render it).
bool AnyVipRenderSetPrepared();
// A play start's reset of a track without live input in the project's
// render set: awake (kTrackSleeping cleared), its silence not counted.
// Main thread, under the play lock. Nothing without a prepared set.
void ResetTrackPlayState(ProjektInfo* project, SampleInfo* track);

// The block record that RenderVipTracks fills for all tracks of a block.
struct TrackBlockRecord {
  int reverse = 0;
  int outputUnits = 1;
  float gain = 1.0f;
  int refresh = 0;
  int instrumentFedTracks = 0;
  int liveMode = 0;
  int visualisedTrack = -1;
};

// TrackChainRecord::flags: the block is bounced (the strip may wait).
constexpr uint32_t kChainBounce = 0x2;

// What the channel strip processes.
struct TrackChainRecord {
  ProjektInfo* project = nullptr;
  TrackRenderState* track = nullptr;
  float* buffer = nullptr;
  int channels = 2;
  int offset = 0;
  int frames = 0;
  int64_t position = 0;
  int reverse = 0;
  int liveMode = 0;
  float gain = 1.0f;
  uint32_t flags = 1;  // bit 0: float offsets, kChainBounce
};

// 0 on a failed object render, else nonzero. mix is the unit's mix buffer,
// trackBuffer the shared render block, scratch the object scratch.
int RenderTrack(ProjektInfo* project, TrackRenderState* track, PlayUnit* unit,
                VipRenderContext* context, float* mix, float* trackBuffer, float* scratch,
                int64_t position, int frames, int offset, int meterSlot,
                const TrackBlockRecord* block);

// Runs a track block through its channel strip (AudioEffects/ChannelStrip.h)
// in the channel's module order. Mode -1 skips the strip. 0 when a plug-in
// could not process.
int ProcessTrackChain(ProjektInfo* project, int trackIndex, int channels, TrackRenderState* track,
                      TrackChainRecord* record, int mode);

// Renders the objects of track trackId (not `exclude`) into buffer for a
// side-chain input; the track stays out of this block's mix. 0/1.
int RenderSideChainTrack(PlayUnit* unit, ProjektInfo* project, TrackRenderState* exclude,
                         int trackId, float* buffer, float* scratch, int64_t position, int frames,
                         int offset);

// Software instruments of the project for the block. This build hosts no
// instruments: nothing to prepare (instrument-fed tracks stay silent).
void RenderTrackInstruments(PlayUnit* unit, PlayUnit* unitCopy, ProjektInfo* project,
                            int64_t position, int frames, int offset, int liveMode,
                            int allInstruments, int held);

void ClearTrackMeterMarks(ProjektInfo* project, TrackRenderState* track);
TrackMeterRecord* ResetTrackMeterHolds(ProjektInfo* project, TrackRenderState* track);
void ZeroFillTrackTail(float* buffer, int offset, int frames, int progress, int leadFrames,
                       int mono);
int MixBusInput(TrackRenderState* track, float* buffer, int offset, int frames, int progress,
                BusBuffer* busBuffer);
// *skipChain: a sleeping track whose block is silent skips its strip.
void DetectTrackSleep(ProjektInfo* project, TrackRenderState* track, float* buffer, int offset,
                      int frames, int progress, int mono, int* silentCounting, int* skipChain);
void CountTrackSilence(ProjektInfo* project, TrackRenderState* track, float* buffer, int offset,
                       int frames, int* silentCounting, int* silent);
void SetTrackClipMarks(TrackRenderState* track, TrackMeterRecord* meter, int meterSlot);
// Stores frames of source into the capture record at frame `at`, never
// beyond the record's buffer. Flags: 0x200 mono, 0x100000 reverse.
void CaptureTrackOutput(PlayUnit* unit, ProjektInfo* project, TrackRenderState* track,
                        BusBuffer* record, int at, const float* source, int sourceOffset,
                        int frames, uint32_t flags);

// The track's output delay: the unit's minLatency - the track's plug-in and
// input latency, clamped to [0, project latency].
int TrackOutputDelay(const PlayUnit* unit, const TrackRenderState* track, int projectLatency);
