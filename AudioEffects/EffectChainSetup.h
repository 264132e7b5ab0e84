// Set-up of the effect chains of the master, tracks and objects: the
// default type lists, the master chain of a new or loaded project with its
// order by module codes, track and object chains on demand, the conversion
// of restoration effects of older projects, and the rack orders.
//
// Main thread (project creation and loading, commands, mixer, editors).
// Chains are created through the effect factory; playback start and stop
// belong to EffectPlayStart.h, release to EffectChainRelease.h.
#pragma once

#include <cstdint>

class IAudioEffect;
struct ProjektInfo;
struct SampleInfo;
struct PlayListEntry;

constexpr int kMasterDefaultCount = 18;
extern const int kMasterDefaultTypes[kMasterDefaultCount];
constexpr int kObjectDefaultCount = 9;
extern const int kObjectDefaultTypes[kObjectDefaultCount];
// The 19 module codes the master chain is ordered by after loading.
extern const char kMasterCodeString[19];
// The track row of a rack type 2 to 6 (DefaultEffectTypes, five types).
const int* TrackDefaultTypes(int rackType = 3);

void InitMasterAudioFXChain(IAudioEffect*** chains, int32_t* count, ProjektInfo* project);
void InitMasterAudioFX(ProjektInfo* project);
void CompleteMasterChainTypes(IAudioEffect*** chains, int32_t* count, ProjektInfo* project);
void CompleteMasterAudioFX(ProjektInfo* project);
// Orders the first master chain by a string of `length` module codes. 1, or
// 0 without a master chain.
int ReorderChainByCodes(ProjektInfo* project, const char* codes, int length, int quiet);
int ReorderChainByCodes(IAudioEffect* chain, const char* codes, int length);
int IsMasterEffect(ProjektInfo* project, IAudioEffect* effect);

struct InitTrackFXArgs {
  ProjektInfo* project = nullptr;
  SampleInfo* track = nullptr;
  const int* types = nullptr;
  int count = 0;  // 0 a bare chain, -1 the track row
};
void InitTrackAudioFX(const InitTrackFXArgs& args);
bool HasTrackAudioFX(SampleInfo* track);

struct InitObjectFXArgs {
  ProjektInfo* project = nullptr;
  PlayListEntry* object = nullptr;
  const int* types = nullptr;
  int count = 0;  // 0 a bare chain, -1 the object list
  bool prepare = false;
};
void InitObjectAudioFX(const InitObjectFXArgs& args);

// -1 without object, 0 without chains, else the effects left in plain chains.
int PruneObjectAudioFX(PlayListEntry* object);
void DropEmptyObjectAudioFX(PlayListEntry* object, bool allow);

// Owner kinds of the conversion: 0 object, 3 track, 6 master.
int UpgradeRestorationEffects(IAudioEffect* chain, int ownerKind);
void FixEffectDefault(IAudioEffect* effect, int kind);
void SetChainOrderForRack(IAudioEffect* chain, int rackType);

// Every chain of a project (master, tracks, objects) and its master
// record, when the project is deleted.
void ReleaseProjectAudioFX(ProjektInfo* project);
// An object whose last reference goes (undo copies share objects): its
// effect chains (retired while the engine may run them) and its
// equalizer, dynamics and echo records. Installed as the sample store's
// releaseObjectEffects.
void ReleaseObjectEffectRecords(PlayListEntry* object);

// The effect found in a chain by exact type (inside compounds too) or by
// family; the caller holds no lock. Null when absent.
IAudioEffect* FindEffectInChain(IAudioEffect* chain, int type, bool byFamily);
// The master slot's array and count.
IAudioEffect** MasterChainArray(ProjektInfo* project, int32_t** count = nullptr);
IAudioEffect* FirstMasterChain(ProjektInfo* project);
