#include "AudioEffects/EffectOwners.h"

#include <cstdio>

#include "AudioEffects/AudioEffChain.h"
#include "AudioEffects/EffectChainChecks.h"
#include "core/Lists.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"

namespace {

constexpr unsigned kOptionHidesMembers = 0x20000;

bool ArrayHolds(IAudioEffect** chains, int count, IAudioEffect* effect, unsigned flags) {
  for (int i = 0; chains && i < count; ++i)
    if (chains[i] && ChainContainsEffect(chains[i], effect, flags)) return true;
  return false;
}

}  // namespace

bool ChainContainsEffect(IAudioEffect* chain, IAudioEffect* effect, unsigned searchFlags) {
  if (!chain || !effect) return false;
  if (chain == effect) return true;
  if (chain->GetKind() < 2) return false;
  unsigned flags = searchFlags;
  if (chain->TestOptions(kOptionHidesMembers) && effect->GetKind() != 4) flags |= 0x100;
  const int type = effect->GetType(0);
  IAudioEffect* found = chain->ChainFindByType(type, static_cast<int>(flags));
  if (!(flags & 0x100)) return found == effect;
  for (; found; found = chain->ChainFindNextByType(type, static_cast<int>(flags)))
    if (found == effect) return true;
  return false;
}

PlayListEntry* FindObjectOfEffect(IAudioEffect* effect, ProjektInfo* project, unsigned searchFlags,
                                  char* nameOut, int size) {
  ProjektInfo* in = project ? project : GetMixerProject();
  if (!in || !effect) return nullptr;
  for (ListNode* t = ListFirst(&in->pi_Samples); t; t = ListNext(t)) {
    auto* track = reinterpret_cast<SampleInfo*>(t);
    for (ListNode* o = ListFirst(&track->si_Objects); o; o = ListNext(o)) {
      auto* object = reinterpret_cast<PlayListEntry*>(o);
      int count = 0;
      IAudioEffect** chains = GetObjectChainArray(object, &count);
      if (!ArrayHolds(chains, count, effect, searchFlags)) continue;
      if (nameOut && size > 0)
        std::snprintf(nameOut, static_cast<size_t>(size), "\"%s\"",
                      object->ple_Name ? object->ple_Name : "");
      return object;
    }
  }
  return nullptr;
}

SampleInfo* FindTrackOfEffect(IAudioEffect* effect, ProjektInfo* project) {
  ProjektInfo* in = project ? project : GetMixerProject();
  if (!in || !effect) return nullptr;
  for (ListNode* t = ListFirst(&in->pi_Samples); t; t = ListNext(t)) {
    auto* track = reinterpret_cast<SampleInfo*>(t);
    int count = 0;
    IAudioEffect** chains = GetTrackChainArray(track, &count);
    if (ArrayHolds(chains, count, effect, 8)) return track;
  }
  return nullptr;
}

bool ObjectHasEffectSource(const PlayListEntry* object) {
  return object && object->ple_Sample && (object->ple_Sample->si_Flags & kEffectSourceFlags);
}

IAudioEffect* GetObjectChain(PlayListEntry* object, int index) {
  if (!ObjectHasEffectSource(object)) return nullptr;
  int count = 0;
  IAudioEffect** chains = GetObjectChainArray(object, &count);
  const int at = index < 0 ? 0 : index;
  return chains && at < count ? chains[at] : nullptr;
}

void RequestObjectChainRestart(PlayListEntry* object) {
  IAudioEffect* chain = GetObjectChain(object, 0);
  if (chain && (chain->GetStateFlags() & EFFECT_LOCAL_PLAYING))
    chain->SetStateFlags(kChainRestartMark);
}

bool TakeObjectChainRestart(PlayListEntry* object) {
  IAudioEffect* chain = GetObjectChain(object, 0);
  if (!chain || chain->GetKind() != 2 || !(chain->GetStateFlags() & kChainRestartMark))
    return false;
  chain->ClearStateFlags(kChainRestartMark);
  const unsigned both = EFFECT_GLOBAL_PLAYING | EFFECT_LOCAL_PLAYING;
  if ((chain->GetStateFlags() & both) != both) return false;
  return chain->LocalPlayStop() >= 0;
}
