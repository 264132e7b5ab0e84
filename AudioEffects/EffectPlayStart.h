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
struct PlayListEntry;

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

// The owner an effect's format kinds (properties 4 and 5: 6 stereo 16-bit,
// 7 stereo floating point) come from: owner kind 2 an object (its chain's
// kinds), 3 a track (the track record's format byte), 4 and 6 the master
// (the master record's format byte).
struct EffectFormatOwner {
  IAudioEffect* effect = nullptr;
  int ownerKind = 0;
  ProjektInfo* project = nullptr;
  SampleInfo* track = nullptr;
  PlayListEntry* object = nullptr;
};
// True when the effect has both kinds. Otherwise takes them from the owner:
// the input kind is set when it is not 0, the output kind then too when it
// is not 0; the answer says whether both are set now.
bool EnsureEffectFormatKinds(const EffectFormatOwner& owner);

// The record for an effect's owner: an object when one is given, else a
// track when one is given, else the master. With *record null a record is
// allocated (the caller frees it with FreeEffectCreateInfo); null when it
// cannot be, and then *record stays null.
EffectCreateInfo* MakeEffectCreateInfo(EffectCreateInfo** record, ProjektInfo* project,
                                       SampleInfo* track, PlayListEntry* object, void* reserved);
void FreeEffectCreateInfo(EffectCreateInfo* record);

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

// The kinds an object's effects are read with (engine/ObjectEffects.h
// GetObjectStretchSampleKinds), installed by the engine; unset, the
// object's chain kinds (GetObjectFormatKinds) are used.
using ObjectKindsFunction = int (*)(const PlayListEntry* object, int* in, int* out);
void SetObjectPlayKindsHook(ObjectKindsFunction kinds);
ObjectKindsFunction GetObjectPlayKindsHook();

// The object record: blocks of the engine buffer in the output kind, no
// extra bytes, the project's rate, owner kind object.
void FillEffectCreateInfoForObject(EffectCreateInfo* info, ProjektInfo* project,
                                   PlayListEntry* object);
// Starts one entry of an object's effect array (never twice). Index 0 first
// chooses the tempo/pitch algorithm. The GlobalPlayStart result, or 0 when
// it was already playing.
int StartObjectEffect(IAudioEffect* entry, const EffectCreateInfo* info, int index,
                      PlayListEntry* object);
// Play start of one object: its equalizer sections cleared, its dynamics
// run-time reset, its echo block's buffers made again, then every entry of
// its effect array started with the object's kinds. The count started.
int PrepareObjectEffects(ProjektInfo* project, PlayListEntry* object);
// Stops every entry of the object's effect array (local, then global).
void StopObjectEffects(PlayListEntry* object);

// The objects' virtual effects (faces of a wrapped effect, kind 1): an
// object's effects that wrap an effect outside the object's own chains
// have that effect started with the object's record at the play start
// (the faces of a compound inside the object start with its chain), and
// stopped at the play stop. The count started or stopped.
int StartObjectVirtualEffects(ProjektInfo* project);
int StopObjectVirtualEffects(ProjektInfo* project);

// The end of the objects' local play when playback jumps (a loop wrap or a
// restart). StopObjectLocalPlay: every object of the track whose source is
// loaded (its flags have kSiRam or kSiDisk) and that has effects gets
// every locally playing entry stopped locally (the next block starts it
// again from where it is read) and its extension record's play word
// zeroed. StopTracksObjectsLocalPlay: that for every track without objects,
// and for every track while setting 135 ("MultiCPUExtension1010") lacks
// bit 3; then the track's MIDI record's first two last values are
// forgotten. Called on the rendering thread by the engine between blocks of
// a run: stops only; entries a stop on the main thread holds are left.
int StopObjectLocalPlay(ProjektInfo* project, SampleInfo* track);
void StopTracksObjectsLocalPlay(ProjektInfo* project);

// The engine's run-time words of a track that a play start resets for a
// track without live input (one whose input the engine does not monitor):
// the sleeping bit of its play flags and its silence counter. The engine
// keeps both with the track's render state (engine/TrackRender.h) and
// installs the reset; unset, no such state exists to reset.
using TrackPlayResetFunction = void (*)(ProjektInfo* project, SampleInfo* track);
void SetTrackPlayResetHook(TrackPlayResetFunction reset);
TrackPlayResetFunction GetTrackPlayResetHook();

// Frames of the driver's buffer for tracks with live input (0: the engine
// buffer). Set when the driver's buffers are made.
void SetEffectLiveBufferFrames(int frames);
// The live input mode of the next play start (0 none, 1 monitoring
// through the engine, 2 live input) and whether only the monitoring is
// about to start (the engine stopped, no record pass): in mode 1 then the
// track chains are told of the monitoring instead of being started. Set by
// the engine before PrepareProjectEffects.
void SetEffectLiveInputMode(int mode, bool monitoringOnly);

// Format changes. RestartChainFormat: a playing chain is stopped (local,
// then global, under its processing lock), then the chain and every member
// take the record. SetChainFormat: the same without stopping, for what is
// not playing. RefreshTrackEffectFormats: every track chain of every open
// virtual project restarts with its track record.
void RestartChainFormat(IAudioEffect* chain, const EffectCreateInfo* info);
void SetChainFormat(IAudioEffect* chain, const EffectCreateInfo* info);
void RefreshTrackEffectFormats();
// A track's chains and members that are not playing take the track's
// record (nothing is stopped). The count of chains.
int SetTrackEffectsFormat(ProjektInfo* project, SampleInfo* track);

// Option 0x400000 of an effect: it follows the input monitoring.
constexpr unsigned kEffectFollowsMonitoring = 0x400000;
// Every member with that option gets (a, b); the count notified.
int NotifyChainMonitoring(IAudioEffect* chain, int a, int b);
int NotifyTrackChainsMonitoring(ProjektInfo* project, SampleInfo* track, int on);

void StartMasterEffects(ProjektInfo* project);
int StartTrackEffects(ProjektInfo* project, SampleInfo* track, unsigned flags, int* heavyCount);
bool StopTrackEffects(ProjektInfo* project, SampleInfo* track, unsigned flags);
// What the play start and stop need of the plug-in host: the software
// instruments' messages (kInstrumentPlayMessage at the start, a project
// without instruments ignores it; kInstrumentStopMessage at the stop) and
// the stop of the plug-ins of every track and object. Unset (no plug-in
// host): nothing is sent or stopped.
constexpr int kInstrumentPlayMessage = 8;
constexpr int kInstrumentStopMessage = 10;
struct EffectPlayPluginHooks {
  void (*instrumentMessage)(ProjektInfo* project, int message) = nullptr;
  void (*stopProjectPlugins)(ProjektInfo* project) = nullptr;
};
void SetEffectPlayPluginHooks(const EffectPlayPluginHooks& hooks);
const EffectPlayPluginHooks& GetEffectPlayPluginHooks();

// Play start (and after a project is read, with kPrepareEffectsStateOnly:
// only the run-time state of the tracks and the master is reset, nothing
// is started). Flag 0x40000 without 0x100000 starts the master chain also
// with live input. Main thread, under the play lock.
constexpr unsigned kPrepareEffectsStateOnly = 0x2000;
void PrepareProjectEffects(ProjektInfo* project, unsigned flags);
// Play stop: the object chains, and without live input (the mode of the
// last play start) the master and track chains, which then are collected
// with the retired ones; with live input those keep playing for the
// driver's monitoring.
void StopProjectEffects(ProjektInfo* project);
