// What the offline effect processing (the range processor, the shared
// effect instances and the effect previews) needs of the tiers above it:
// the effect framework's chains, the object renderer, the playback control,
// the preview project of the file layers and a few views.
//
// The program's start-up installs them (app/EffectProcessingWiring.cpp).
// An unset entry answers as a program without that part: no chain is made
// (a framework effect is not available), nothing renders, plays or stops,
// no preview project exists, no view is drawn. Main thread.
#pragma once

#include <cstdint>

class IAudioEffect;
struct PlayListEntry;
struct ProjektInfo;
struct RangeInfo;
struct SampleInfo;

struct EffectProcessingHooks {
  // ---- Effect framework ----
  // CreateEffectChain with a format record for sampleRate: a chain holding
  // one new effect per type id; null when it cannot be made.
  IAudioEffect* (*createEffectChain)(const int* typeIds, int count, int sampleRate) = nullptr;
  // MapEffectReplacementType: the compound type that replaces a single
  // type, else 0.
  int (*mapEffectReplacementType)(int type) = nullptr;
  int (*isNoiseCompoundType)(int type) = nullptr;
  // GetType of an effect; 1 for a chain.
  int (*effectType)(IAudioEffect* effect) = nullptr;
  // The member of the chain whose type lies in the family of `type`
  // (GetEffectFamilyBase), or null.
  IAudioEffect* (*findFamilyMember)(IAudioEffect* chain, int type) = nullptr;
  // ResetEffectForOffline: resets the effect; mode -1 also clears
  // parameter 1016 of an effect of type 240 when it is below -0.5.
  void (*resetEffectForOffline)(IAudioEffect* effect, int mode) = nullptr;
  // SetupCompoundForType.
  void (*setupCompoundForType)(IAudioEffect* chain, int type) = nullptr;
  // Whether `effect` is `instance` or lies inside it.
  int (*effectIsOrContains)(IAudioEffect* instance, IAudioEffect* effect) = nullptr;
  // Whether a chain holds at least one effect.
  int (*chainHoldsEffect)(IAudioEffect* chain) = nullptr;
  void (*releaseEffect)(IAudioEffect* effect) = nullptr;
  // Releases the beat markers the time-stretch effect collected.
  void (*releaseBeatMarkers)() = nullptr;

  // ---- Engine ----
  // RenderObjectWithEffects: renders the object through the chain of its
  // effect slot into the destination from destinationPosition. 1 when it
  // ran (also after a cancel), 0 when it could not.
  int (*renderObjectWithEffects)(ProjektInfo* destination, PlayListEntry* object, int unused,
                                 int64_t destinationPosition, double lengthFactor) = nullptr;
  // PlayPreviewSource: the live preview on the main output unit.
  int (*playPreviewSource)(ProjektInfo* project, void* source, char mode, int channels, int rate,
                           int noStart) = nullptr;
  // Stops and closes the output units that play the project and drops
  // every hold the engine keeps on it, before the project is closed.
  void (*releaseProjectFromEngine)(ProjektInfo* project) = nullptr;
  // PreparePlayback (open and preload the units); 0 on failure.
  int (*preparePlayback)(ProjektInfo* project, double speed, unsigned flags) = nullptr;
  void (*startPlayback)(ProjektInfo* project, unsigned flags) = nullptr;
  int (*stopAudioOutUnits)(unsigned flags) = nullptr;
  // SetPlayProject: returns the previous played project.
  ProjektInfo* (*setPlayProject)(ProjektInfo* project) = nullptr;
  // LivePreviewState: 0 none, 1 a live preview plays, 2 the engine stopped it.
  int (*livePreviewState)() = nullptr;
  void (*setLivePreviewState)(int state) = nullptr;
  double (*getPlaySpeed)() = nullptr;
  void (*setPlaySpeed)(double speed) = nullptr;

  // ---- Files and the arrangement ----
  // GetPreviewProject: the open "Preview" project, null when there is none.
  ProjektInfo* (*findPreviewProject)() = nullptr;
  // CreatePreviewProject: a new "Preview" project like source with length
  // frames; an open one is closed first (21398 and null when that fails).
  ProjektInfo* (*createPreviewProject)(ProjektInfo* source, int64_t length) = nullptr;
  // FindSelectedObjectEx with flags 0.
  PlayListEntry* (*findSelectedObject)(ProjektInfo* vip, SampleInfo** track) = nullptr;

  // ---- Views ----
  // DrawRangeOnTracks: XOR-draws the range (null: the project's own).
  void (*drawRangeOnTracks)(ProjektInfo* project, RangeInfo* range) = nullptr;
  // Resets the analysis display of the FFT dialogs (codes 30, 32, 34).
  void (*resetFftDisplays)(int code) = nullptr;
  // Brings the project's window to the top.
  void (*bringToTop)(ProjektInfo* project) = nullptr;
};

EffectProcessingHooks& effectProcessingHooks();
