// The effect library's flat entry points and the side-chain registries of
// the projects.
//
// Code outside the library creates effects and chains and asks for type
// names through these functions; each passes its arguments unchanged to
// the framework function that does the work. They hold no lock of their own
// and may be called from the user-interface, playback and processing
// threads (creation allocates, so not from the driver callback).
#pragma once

#include <mutex>
#include <vector>

#include "AudioEffects/EffectFactory.h"

struct ProjektInfo;

// The side chains of one project: which track feeds which side-chain
// source. Every operation takes the registry's critical section.
class SideChainRegistry {
 public:
  explicit SideChainRegistry(ProjektInfo* project) : project_(project) {}

  // Registers `track` as a side-chain source; the id it is known by (the
  // same id again for a track already registered).
  int Register(int track);
  // Drops the source with this id; false when it was not registered.
  bool Unregister(int sourceId);
  // Whether a side chain of the registry takes the track as its source.
  bool IsSourceTrack(int track);
  // The track that feeds the source; -100 when the source is not registered
  // or the registry does not belong to the mixer's project.
  int TrackOf(int sourceId);
  ProjektInfo* GetProject() const { return project_; }

 private:
  struct Source {
    int id;
    int track;
  };
  ProjektInfo* project_;
  std::mutex lock_;
  std::vector<Source> sources_;
  int nextId_ = 1;
};

// The registry a project owns, created on first use; null for no project.
SideChainRegistry* GetSideChainRegistry(ProjektInfo* project);
// The project's registry if it has one, without creating it.
SideChainRegistry* FindSideChainRegistry(ProjektInfo* project);
// Frees the project's registry when the project goes away.
void FreeSideChainRegistry(ProjektInfo* project);

// A new chain (type 1) holding one new effect per non-zero type id, in list
// order, each created with the same format record, flags 0 and host; null
// for a null list, a count of 0 or below or when the chain itself cannot be
// created. Entries whose effect cannot be created are left out.
IAudioEffect* BuildEffectChain(int* typeIds, int count, EffectCreateInfo* format, IAudioHost* host);

// ---- Entry points ----

// The number of threads waiting for a lock held inside the effect library:
// the library never waits on such a lock, so this stays 0.
int GetEffectLockWaitCount();
IAudioEffect* CreateEffectChain(int* typeIds, int count, EffectCreateInfo* format,
                                IAudioHost* host);
// CreateAudioEffect and GetEffectTypeName are the factory's own
// (EffectFactory.h).
// The side-chain registry of the project the mixer shows; null when it
// shows none.
SideChainRegistry* GetMixerSideChains();
// Asks the registry of `project` when that is a virtual project, otherwise
// the mixer project's; false without a registry.
bool IsSideChainSourceTrack(ProjektInfo* project, int track);
