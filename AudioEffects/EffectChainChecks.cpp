#include "AudioEffects/EffectChainChecks.h"

#include "AudioEffects/ChannelSettings.h"
#include "AudioEffects/IAudioEffect.h"
#include "core/ProjectRecords.h"

namespace {

const int kObjectOrder[9] = {150, 15, 203, 363, 101, 84, 235, 24, 46};
const int kFurtherObjectTypes[8] = {201, 362, 242, 101, 84, 235, 24, 46};
const int kTrackTypes[5] = {101, 84, 241, 24, 46};
const int kMasterTypes[18] = {101, 203, 363, 242, 102, 235, 84, 241, 24,
                              46,  238, 237, 302, 305, 236, 304, 190, 149};

template <size_t N>
bool inList(const int (&list)[N], int type) {
  for (int t : list)
    if (t == type) return true;
  return false;
}

IAudioEffect* memberOfType(IAudioEffect* chain, int type) {
  for (int i = 0; i < chain->ChainGetCount(); ++i) {
    IAudioEffect* m = chain->ChainGetAt(i);
    if (m && m->GetType(0) == type) return m;
  }
  return nullptr;
}

int countNull(IAudioEffect** array, int count) {
  int n = 0;
  for (int i = 0; array && i < count; ++i)
    if (!array[i]) ++n;
  return n;
}

}  // namespace

int EffectCompoundType(int type) {
  if (type >= 200 && type <= 202) return 203;
  if (type >= 350 && type <= 352) return 353;
  if (type >= 360 && type <= 362) return 363;
  return type;
}

bool EnsureStretchCompanion(IAudioEffect* chain) {
  if (!chain) return true;
  IAudioEffect* container = memberOfType(chain, 150);
  if (!container) container = memberOfType(chain, 156);
  IAudioEffect* companion = memberOfType(chain, 15);
  if (container) {
    if (companion) return true;
    int slot = -1;
    if (chain->ChainInsertNew(15, container, true, &slot, 0) < 0) return false;
    chain->ChainLock();
    IAudioEffect* next = nullptr;
    for (int i = 0; i + 1 < chain->ChainGetCount(); ++i)
      if (chain->ChainGetAt(i) == container) {
        next = chain->ChainGetAt(i + 1);
        break;
      }
    chain->ChainUnlock();
    return next && next->GetType(0) == 15;
  }
  if (companion) {
    chain->ChainRemove(companion, true);
    return memberOfType(chain, 15) == nullptr;
  }
  return true;
}

bool ChainFollowsOrder(IAudioEffect* chain, const int* types, int count) {
  if (!chain || !types) return true;
  chain->ChainLock();
  int previous = -1;
  bool ordered = true;
  for (int i = 0; i < chain->ChainGetCount() && ordered; ++i) {
    IAudioEffect* m = chain->ChainGetAt(i);
    if (!m) continue;
    const int type = EffectCompoundType(m->GetType(0));
    int at = -1;
    for (int k = 0; k < count; ++k)
      if (types[k] == type) {
        at = k;
        break;
      }
    if (at < 0) continue;
    if (at <= previous) ordered = false;
    previous = at;
  }
  chain->ChainUnlock();
  return ordered;
}

IAudioEffect** GetMasterChainArray(ProjektInfo* project, int* count) {
  if (count) *count = 0;
  if (!project || project->pi_Kind != 2) return nullptr;
  MasterSection* m = ExistingMasterSection(project);
  if (!m || !m->effectChain || m->effectCount <= 0 || !m->effectChain[0]) return nullptr;
  if (count) *count = m->effectCount;
  return m->effectChain;
}

IAudioEffect** GetTrackChainArray(SampleInfo* track, int* count) {
  if (count) *count = 0;
  ChannelSettings* cs = GetTrackChannelSettings(track, 0);
  if (!cs || !cs->effectChain || cs->effectCount <= 0) return nullptr;
  if (count) *count = cs->effectCount;
  return cs->effectChain;
}

IAudioEffect** GetObjectChainArray(PlayListEntry* object, int* count) {
  if (count) *count = 0;
  if (!object || !object->ple_EffectChain || object->ple_EffectCount <= 0) return nullptr;
  if (count) *count = object->ple_EffectCount;
  return static_cast<IAudioEffect**>(object->ple_EffectChain);
}

IAudioEffect** GetSharedChainArray(int, int* count) {
  if (count) *count = 0;
  return nullptr;
}

int CountEmptyMasterSlots(ProjektInfo* project) {
  int n = 0;
  IAudioEffect** a = GetMasterChainArray(project, &n);
  return countNull(a, n);
}

int CountEmptyTrackSlots(SampleInfo* track) {
  int n = 0;
  IAudioEffect** a = GetTrackChainArray(track, &n);
  return countNull(a, n);
}

int CountEmptySharedSlots(int key) {
  int n = 0;
  IAudioEffect** a = GetSharedChainArray(key, &n);
  return countNull(a, n);
}

int CountUnorderedObjectChains(PlayListEntry* object, bool reorder) {
  int n = 0;
  IAudioEffect** a = GetObjectChainArray(object, &n);
  int unordered = 0;
  for (int i = 0; a && i < n; ++i) {
    if (!a[i] || ChainFollowsOrder(a[i], kObjectOrder, 9)) continue;
    ++unordered;
    if (reorder) {
      int order[9];
      for (int k = 0; k < 9; ++k) order[k] = kObjectOrder[k];
      a[i]->ChainSetTypeOrder(order, 9);
      a[i]->ChainSortByTypeOrder(false, nullptr);
      a[i]->ChainSetTypeOrder(nullptr, 0);
    }
  }
  return unordered;
}

int CountChainProblems(ProjektInfo* project, SampleInfo* track, PlayListEntry* object, int key,
                       bool reorder, int) {
  int n = 0;
  if (project) n += CountEmptyMasterSlots(project);
  if (track) n += CountEmptyTrackSlots(track);
  if (object) n += CountUnorderedObjectChains(object, reorder);
  if (key >= 0) n += CountEmptySharedSlots(key);
  return n;
}

bool IsTypeAllowedForOwner(int type, int ownerKind) {
  const int compound = EffectCompoundType(type);
  switch (ownerKind) {
    case kOwnerKindObject:
      return inList(kObjectOrder, compound) || inList(kFurtherObjectTypes, compound);
    case kOwnerKindTrack: return inList(kTrackTypes, type);
    case kOwnerKindMaster: return inList(kMasterTypes, compound);
    default: return false;
  }
}
