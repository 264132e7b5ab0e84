// The effect library's flat entry points and the side-chain registries of
// the projects.
//
// Code outside the library creates effects and chains and asks for type
// names through these functions; each passes its arguments unchanged to
// the framework function that does the work. They hold no lock of their own
// and may be called from the user-interface, playback and processing
// threads (creation allocates, so not from the driver callback).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/SideChainTrack.h"

struct ProjektInfo;

// The side chains of one project: a map from a side-chain number (0 or
// more) to the side chain (a CSCTrack naming its source track), owned by the
// registry. Every operation that walks or changes the map holds the
// registry's critical section; the render threads take it only for their
// lookups (GetSideChainTrack, TrackOf). Looking a number up never adds an
// entry. Adding, removing, loading, saving and cloning are main-thread work.
class SideChainRegistry {
 public:
  explicit SideChainRegistry(ProjektInfo* project) : project_(project) {}
  ~SideChainRegistry() { RemoveAll(); }
  SideChainRegistry(const SideChainRegistry&) = delete;
  SideChainRegistry& operator=(const SideChainRegistry&) = delete;

  // Destroys every side chain and empties the map.
  void RemoveAll();
  // Removes the entry of `previous` first, then takes the lowest free
  // number of 0..256 for a new side chain of `sourceTrack` and mutes the
  // source (MarkSourceTrack); -1 when every number is taken.
  int AddSideChain(int sourceTrack, int previous);
  // Removes and destroys the entry; its source is unmuted unless it was
  // -100. False when the number has no side chain.
  bool RemoveSideChain(int number);
  // The entry takes a new source; whether it now reports that source.
  bool SetSideChainTrack(int sourceTrack, int number);
  // The source of the number; -100 for a negative or unknown number or when
  // the registry's project is not the mixer's project.
  int GetSideChainTrack(int number);
  // Reads side chain `number` for a block (ISCTrack::ReadSideChain); only
  // for the mixer's project, false without entry.
  bool ReadSideChain(int number, const SideChainRenderContext* context, int ownerTrack,
                     float* output, int outputBytes, const SideChainBlock& block, unsigned flags);
  // Walks the entries (restart begins a new walk), writing each as its
  // saved entry (SideChainEntry); false at the end.
  bool NextEntry(SideChainEntry* entry, bool restart);
  // Stores a saved entry (with clearFirst after RemoveAll); refuses number
  // -1 or below, a number already present and a nonzero first word.
  bool LoadEntry(const SideChainEntry& entry, bool clearFirst);
  // A registry for `project` with a copy of every entry (the undo copy).
  SideChainRegistry* Clone(ProjektInfo* project);
  // RemoveAll, then copies every entry of `other`; whether any was copied.
  bool CopyFrom(SideChainRegistry& other);
  // Mutes (on) or unmutes the source track through the installed mute hook
  // (SetSideChainMuteHook); nothing for a track the project lacks.
  void MarkSourceTrack(int track, bool on);
  int EntryCount();

  // The vocoder's binding: the number of a side chain fed by `track`
  // (the same number again for a track already bound; otherwise the lowest
  // free number from 1, which leaves 0 to AddSideChain's first caller).
  int Register(int track);
  // Drops the side chain with this number; false when it was not registered.
  bool Unregister(int sourceId);
  // Whether a side chain of the registry takes the track as its source.
  bool IsSourceTrack(int track);
  // GetSideChainTrack.
  int TrackOf(int sourceId) { return GetSideChainTrack(sourceId); }
  ProjektInfo* GetProject() const { return project_; }

 private:
  int LowestFree(int from);
  void Store(int number, int sourceTrack);
  ProjektInfo* project_;
  std::recursive_mutex lock_;
  std::map<int, std::unique_ptr<ISideChain>> chains_;
  int cursor_ = -1;  // the last number NextEntry gave
};

// Mutes or unmutes a track of a project for its side chain (SetTrackMute of
// the arrangement with the side-chain flags); installed by the program.
using SideChainMuteHook = void (*)(ProjektInfo* project, int track, bool on);
void SetSideChainMuteHook(SideChainMuteHook hook);
SideChainMuteHook GetSideChainMuteHook();

// The registry a project owns, created on first use; null for no project.
SideChainRegistry* GetSideChainRegistry(ProjektInfo* project);
// The project's registry if it has one, without creating it.
SideChainRegistry* FindSideChainRegistry(ProjektInfo* project);
// Frees the project's registry when the project goes away.
void FreeSideChainRegistry(ProjektInfo* project);
// The side chains of an undo copy: `to` takes a copy of every entry of
// `from` (emptied when `from` has none). Installed with
// InstallSideChainUndoServices as the undo copies' clone and free entries.
void CloneSideChains(ProjektInfo* to, ProjektInfo* from);
void InstallSideChainUndoServices();
bool SideChainUndoServicesInstalled();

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
