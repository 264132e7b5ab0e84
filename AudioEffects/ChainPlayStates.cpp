#include "AudioEffects/ChainPlayStates.h"

#include <cstdlib>
#include <functional>
#include <map>

#include "AudioEffects/AudioEffect.h"
#include "AudioEffects/EffectChainChecks.h"
#include "AudioEffects/EffectChainSetup.h"
#include "core/AccessLocks.h"
#include "core/Lists.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/Settings.h"

namespace {

// "Flags4" bit of engine monitoring (the driver's input monitoring).
constexpr uint32_t kEngineMonitoringFlag = 0x40000;

using Visit = std::function<void(IAudioEffect*)>;

void EachIn(IAudioEffect** chains, int count, const Visit& visit) {
  for (int i = 0; chains && i < count; ++i)
    if (chains[i]) visit(chains[i]);
}

void EachMasterChain(ProjektInfo* project, const Visit& visit) {
  int count = 0;
  IAudioEffect** chains = GetMasterChainArray(project, &count);
  EachIn(chains, count, visit);
}

bool ObjectSourceIsSample(const PlayListEntry* object) {
  return object->ple_Sample && (object->ple_Sample->si_Flags & 0x3);
}

void EachObjectChain(ProjektInfo* project, const Visit& visit) {
  for (ListNode* t = ListFirst(&project->pi_Samples); t; t = ListNext(t))
    for (ListNode* o = ListFirst(&reinterpret_cast<SampleInfo*>(t)->si_Objects); o;
         o = ListNext(o)) {
      auto* object = reinterpret_cast<PlayListEntry*>(o);
      if (!ObjectSourceIsSample(object)) continue;
      int count = 0;
      IAudioEffect** chains = GetObjectChainArray(object, &count);
      EachIn(chains, count, visit);
    }
}

void EachChain(ProjektInfo* project, const Visit& visit) {
  if (!project) return;
  EachMasterChain(project, visit);
  for (ListNode* t = ListFirst(&project->pi_Samples); t; t = ListNext(t)) {
    auto* track = reinterpret_cast<SampleInfo*>(t);
    if (track->si_TrackKind & kTrackKindMaster) continue;
    int count = 0;
    IAudioEffect** chains = GetTrackChainArray(track, &count);
    EachIn(chains, count, visit);
  }
  EachObjectChain(project, visit);
}

void StopLocal(IAudioEffect* chain) {
  if (chain->GetStateFlags() & EFFECT_LOCAL_PLAYING) chain->LocalPlayStop();
}

// The own on switch of every chain switched off for scrubbing, until the
// switches are given back. Main thread.
std::map<IAudioEffect*, bool>& SavedSwitches() {
  static std::map<IAudioEffect*, bool> saved;
  return saved;
}

}  // namespace

void SwitchAllChainsOff(ProjektInfo* project) {
  // The chain's own switch; its members keep theirs.
  EachChain(project, [](IAudioEffect* chain) {
    SavedSwitches().emplace(chain, chain->IsPowerOn(0));
    chain->SetPowerOn(false, 1, false);
  });
}

void RestoreAllChainSwitches(ProjektInfo* project) {
  // Only chains the project still holds get their switch back.
  EachChain(project, [](IAudioEffect* chain) {
    auto it = SavedSwitches().find(chain);
    if (it != SavedSwitches().end()) chain->SetPowerOn(it->second, 1, false);
  });
  SavedSwitches().clear();
}


void SwitchEffectOff(IAudioEffect* effect) {
  if (!effect) return;
  effect->Reset();
  effect->SetPowerOn(false, 0, false);
}

void StopLocalChains(ProjektInfo* project) {
  if (!project) return;
  if (!(static_cast<uint32_t>(MainSettings.Flags4) & kEngineMonitoringFlag))
    EachMasterChain(project, StopLocal);
  StopObjectsLocalChains(project);
}

void StopObjectsLocalChains(ProjektInfo* project) {
  if (!project) return;
  CListAccess lock(1, 0);  // the object lists
  EachObjectChain(project, StopLocal);
}

void StopObjectLocalChains(PlayListEntry* object) {
  if (!object) return;
  int count = 0;
  IAudioEffect** chains = GetObjectChainArray(object, &count);
  EachIn(chains, count, StopLocal);
}

IAudioEffect** CloneEffectChains(IAudioEffect** chains, int count, unsigned flags) {
  if (!chains || count <= 0) return nullptr;
  CPlayLock lock;
  auto** copies = static_cast<IAudioEffect**>(std::calloc(static_cast<size_t>(count),
                                                          sizeof(IAudioEffect*)));
  if (!copies) return nullptr;
  for (int i = 0; i < count; ++i) {
    if (!chains[i]) continue;
    copies[i] = chains[i]->Duplicate(flags);
    if (copies[i]) continue;
    for (int j = 0; j < i; ++j)
      if (copies[j]) copies[j]->Release(false);
    std::free(copies);
    return nullptr;
  }
  return copies;
}
