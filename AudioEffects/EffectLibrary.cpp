#include "AudioEffects/EffectLibrary.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <new>

#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/UndoServices.h"

namespace {

constexpr int kChainType = 1;
constexpr int kVirtualProjectKind = 2;
constexpr int kUnsetOwnerKind = -1;

// Read by the core access locks as one of the wait counters of the named
// locks; nothing in the library raises it.
std::atomic<int> g_effectLockWaits{0};

std::mutex g_registriesLock;
std::map<ProjektInfo*, std::unique_ptr<SideChainRegistry>>& Registries() {
  static std::map<ProjektInfo*, std::unique_ptr<SideChainRegistry>> registries;
  return registries;
}

}  // namespace

SideChainRegistry* GetSideChainRegistry(ProjektInfo* project) {
  if (project == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(g_registriesLock);
  std::unique_ptr<SideChainRegistry>& slot = Registries()[project];
  if (!slot) slot.reset(new (std::nothrow) SideChainRegistry(project));
  return slot.get();
}

SideChainRegistry* FindSideChainRegistry(ProjektInfo* project) {
  if (project == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(g_registriesLock);
  const auto it = Registries().find(project);
  return it == Registries().end() ? nullptr : it->second.get();
}

void FreeSideChainRegistry(ProjektInfo* project) {
  std::lock_guard<std::mutex> hold(g_registriesLock);
  Registries().erase(project);
}

void CloneSideChains(ProjektInfo* to, ProjektInfo* from) {
  if (!to || to == from) return;
  SideChainRegistry* source = FindSideChainRegistry(from);
  SideChainRegistry* target = source ? GetSideChainRegistry(to) : FindSideChainRegistry(to);
  if (!target) return;
  if (source)
    target->CopyFrom(*source);
  else
    target->RemoveAll();
}

void InstallSideChainUndoServices() {
  undoServices().cloneSideChains = &CloneSideChains;
  undoServices().freeSideChains = &FreeSideChainRegistry;
}

bool SideChainUndoServicesInstalled() {
  return undoServices().cloneSideChains == &CloneSideChains &&
         undoServices().freeSideChains == &FreeSideChainRegistry;
}

IAudioEffect* BuildEffectChain(int* typeIds, int count, EffectCreateInfo* format,
                               IAudioHost* host) {
  if (typeIds == nullptr || count <= 0) return nullptr;
  IAudioEffect* chain = CreateAudioEffect(kChainType, format, 0, host);
  if (chain == nullptr) return nullptr;
  EffectCreateInfo* own = chain->GetFormat();
  if (own && own->layoutCode == kUnsetOwnerKind && format && format->layoutCode != kUnsetOwnerKind)
    chain->SetFormat(format);
  for (int i = 0; i < count; ++i) {
    if (typeIds[i] == 0) continue;
    IAudioEffect* effect = CreateAudioEffect(static_cast<unsigned>(typeIds[i]), format, 0, host);
    if (effect) chain->ChainAdd(effect);
  }
  return chain;
}

int GetEffectLockWaitCount() { return g_effectLockWaits.load(std::memory_order_relaxed); }

IAudioEffect* CreateEffectChain(int* typeIds, int count, EffectCreateInfo* format,
                                IAudioHost* host) {
  return BuildEffectChain(typeIds, count, format, host);
}

SideChainRegistry* GetMixerSideChains() { return GetSideChainRegistry(GetMixerProject()); }

bool IsSideChainSourceTrack(ProjektInfo* project, int track) {
  ProjektInfo* owner =
      project && project->pi_Kind == kVirtualProjectKind ? project : GetMixerProject();
  SideChainRegistry* registry = FindSideChainRegistry(owner);
  return registry != nullptr && registry->IsSourceTrack(track);
}
