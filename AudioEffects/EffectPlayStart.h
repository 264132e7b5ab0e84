// Effect play start and stop of a project's master and track chains: the
// format records (EffectCreateInfo, AudioEffects/IAudioEffect.h: buffer
// bytes = blockBytes, extra bytes = minBlockBytes, active = channels, live
// input = layoutByte, format kind = channelMode, owner kind = layoutCode,
// master track = splitFlag), the start and stop of every chain entry, and
// the chains retired while an audio thread may still run them.
//
// Main thread, called by the engine's play preparation and stop (and the
// bounce unit) under the play lock. An entry is never started twice: every
// start is guarded by its playing flags. Entries are never started on an
// audio thread (the strip lets an unstarted entry pass its block).
#pragma once

#include <cstdint>

class IAudioEffect;
struct EffectCreateInfo;
struct ProjektInfo;
struct SampleInfo;

constexpr int kEffectOwnerMaster = 0;
constexpr int kEffectOwnerTrack = 3;
constexpr int kEffectOwnerObject = 4;

// frames of one engine buffer and whether the engine mixes in 16 bits, as
// the play preparation sets them (defaults: 1024 frames, floating point).
void SetEffectEngineFormat(int bufferFrames, bool int16Engine);

void InitEffectCreateInfo(EffectCreateInfo* info);
void FillEffectCreateInfoForMaster(EffectCreateInfo* info, ProjektInfo* project);
void FillEffectCreateInfoForTrack(EffectCreateInfo* info, ProjektInfo* project, SampleInfo* track,
                                  bool liveInput);

// One track chain entry (flag 1: restart it whatever its record says).
// heavyCount (may be null) counts the heavy members: types 194, 203, 239,
// 353 and 363 switched on while setting 121 is above 1, and 240 switched on.
void StartTrackChainEntry(IAudioEffect* chain, const EffectCreateInfo* info, unsigned flags,
                          int* heavyCount);
// Stops a chain (its own stop, then every member still playing) once it
// holds the chain's processing lock, so that no block runs it meanwhile.
// With flag 1 it tries for the lock at most 1000 times 10 ms; a chain still
// held by an audio thread then is retired instead (kept and stopped by
// CollectRetiredChains once the engine is idle). Flag 0 waits for the
// block to end. True when a member was playing.
bool StopChain(IAudioEffect* chain, unsigned flags);
// Holds one reference of a chain that left its slot while an audio thread
// may still run it; release: drop that reference when it is collected.
void RetireChain(IAudioEffect* chain, bool release);
// Engine idle: stops and releases what was retired. The count collected.
int CollectRetiredChains();
int RetiredChainCount();

void StartMasterEffects(ProjektInfo* project);
int StartTrackEffects(ProjektInfo* project, SampleInfo* track, unsigned flags, int* heavyCount);
bool StopTrackEffects(ProjektInfo* project, SampleInfo* track, unsigned flags);
void PrepareProjectEffects(ProjektInfo* project, unsigned flags);
void StopProjectEffects(ProjektInfo* project);
