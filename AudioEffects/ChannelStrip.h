// The channel strip dispatcher: for every block the render engine
// produces, a track's samples pass through the modules named by the module
// order of its ChannelSettings, one after the other. A floating-point and a
// 16-bit variant, the single-module processor of the master's wrapper
// effects, and the master's mono switch.
//
// The render engine's own stages (pan, level, aux sends) are reached
// through StripEngineStages, which the engine installs at start-up
// (InstallChannelStripStages, engine/StripStages.h); without them those
// modules do nothing.
//
// Called on the playback thread or on the ASIO buffer-switch thread. Never
// allocates: a mono block for the plug-ins and the equalizer's crossfade
// use the scratch pool (DSP/ScratchBuffers.h); effect entries that have not
// been started by the play start (EFFECT_GLOBAL_PLAYING) are not started
// here but pass their block and are counted (UnstartedStripEntries).
#pragma once

#include <cstdint>

#include "AudioEffects/ChannelRecords.h"

struct ProjektInfo;
struct SampleInfo;
struct EffectCreateInfo;

// TrackRenderContext::mode
// Direct render: the equalizer and the dynamics get their direct-render
// flags (kSectionDirectRender, kDynDirectRender); sends run only in pass 1.
constexpr uint32_t kTrackRenderDirect = 0x1;
// A bounce (off the audio threads): the inserts wait for an effect the main
// thread holds instead of passing its block.
constexpr uint32_t kTrackRenderBounce = 0x2;

// What the render engine hands the strip for one track and block.
struct TrackRenderContext {
  void* samples = nullptr;  // the block of the whole track buffer
  int frameOffset = 0;
  int frames = 0;
  int bypass = 0;    // non-zero: bypass all effects
  uint32_t mode = 0;  // kTrackRenderDirect, kTrackRenderBounce
  int pass = 0;
  // The engine's state of the track, for its stages.
  ProjektInfo* project = nullptr;
  void* engineTrack = nullptr;
  int64_t position = 0;
  ChannelSettings* channel = nullptr;   // the track's record
  MasterSection* master = nullptr;      // the project's; looked up when null
  ObjectFxState* eqSnapshot = nullptr;  // the crossfading equalizer's previous settings
  EffectCreateInfo* createInfo = nullptr;  // the track's format record (play start)
  int pluginFailures = 0;  // counted by the strip: plug-in lists that could not process
};

// The engine's stages, installed by the engine. Each gets the block to
// process in place (interleaved stereo in the mix format).
struct StripEngineStages {
  void (*applyPan)(TrackRenderContext* ctx, ChannelSettings* cs, void* block, int frames) = nullptr;
  // isGain 0: the Volume module, 1: the Gain module.
  void (*applyLevel)(TrackRenderContext* ctx, ChannelSettings* cs, void* block, int frames,
                     int32_t value, int isGain) = nullptr;
  void (*applyAuxSends)(TrackRenderContext* ctx, ChannelSettings* cs, void* block, int frames,
                        int pre) = nullptr;
  // 1 when the engine runs in 16-bit mode.
  int (*mix16)() = nullptr;
};
void SetStripEngineStages(const StripEngineStages& stages);
const StripEngineStages& GetStripEngineStages();

// The track-bounce-running flag and the skip-master-effects switch of the
// track bounce; plain words written on the main thread.
bool& TrackBounceRunning();
bool& SkipMasterEffects();

// The engine's option flags bit 6 (render the master track without a pass).
bool& StripRenderMasterTrackAlways();

// Effect entries of the FX Inserts module that came to the strip without
// having been started by the play start (they passed their block).
int UnstartedStripEntries();
void ResetUnstartedStripEntries();

void ProcessTrackModulesFloat(ProjektInfo* project, SampleInfo* track, int channelIndex,
                              short channels, float* samples, int frames, TrackRenderContext* ctx,
                              int singleModule);
void ProcessTrackModulesInt16(ProjektInfo* project, SampleInfo* track, short channelIndex,
                              short channels, short* samples, int frames, TrackRenderContext* ctx);
void ProcessMasterModule(int moduleId, void* samples, unsigned bytes, ProjektInfo* owner);
void MixMasterToMonoInt16(ProjektInfo* project, int16_t* samples, unsigned* unused, int frames);
void MixMasterToMonoFloat(ProjektInfo* project, float* samples, unsigned* unused, int frames);
