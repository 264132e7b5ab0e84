#include "AudioEffects/EffectChainSetup.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "AudioEffects/AudioEffChain.h"
#include "AudioEffects/AudioEffect.h"
#include "AudioEffects/ChannelSettings.h"
#include "AudioEffects/DefaultEffectTypes.h"
#include "AudioEffects/EffectChainChecks.h"
#include "AudioEffects/EffectChainRelease.h"
#include "AudioEffects/EffectLibrary.h"
#include "AudioEffects/EffectCopies.h"
#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/EffectModules.h"
#include "AudioEffects/EffectPlayStart.h"
#include "core/AccessLocks.h"
#include "core/ProjectRecords.h"

const int kMasterDefaultTypes[kMasterDefaultCount] = {101, 203, 363, 242, 102, 235, 84,  241, 24,
                                                      46,  238, 237, 302, 305, 236, 304, 190, 149};
const int kObjectDefaultTypes[kObjectDefaultCount] = {150, 15, 203, 363, 101, 84, 235, 24, 46};
const char kMasterCodeString[19] = {'N', '#', ' ', '"', 'T', '[', '$', 'O', 'M', 'S',
                                    'P', 'Q', '%', 'L', 2,   'F', 4,   'G', '&'};

namespace {

std::vector<IAudioEffect*> membersOf(IAudioEffect* chain) {
  if (!chain || chain->GetKind() < 2) return {};
  return ChainMembers(chain);
}

IAudioEffect** allocSlots(IAudioEffect*** chains, int32_t* count) {
  if (!*chains) {
    *chains = static_cast<IAudioEffect**>(std::calloc(1, sizeof(IAudioEffect*)));
    *count = *chains ? 1 : 0;
  }
  return *chains;
}

IAudioEffect* bareChain(EffectCreateInfo* info) { return CreateAudioEffect(1, info, 0, nullptr); }

// The codes a top-level member answers to: its own, or for a compound those
// of its primary members.
std::vector<int> codesOf(IAudioEffect* m) {
  std::vector<int> codes;
  const int type = m->GetType(0);
  if (m->GetKind() == 3 && CompoundTypeOf(type) == 0) {
    for (IAudioEffect* inner : membersOf(m)) {
      const int t = inner->GetType(0);
      if (IsSecondaryRestorationType(t)) continue;
      if (int c = ModuleCodeOfEffectType(t)) codes.push_back(c);
    }
    if (codes.empty())
      if (int c = ModuleCodeOfEffectType(type)) codes.push_back(c);
    return codes;
  }
  if (IsSecondaryRestorationType(type)) return codes;
  if (int c = ModuleCodeOfEffectType(type)) codes.push_back(c);
  return codes;
}

// Moves a member behind `after` (to the front with none).
bool moveMember(IAudioEffect* chain, IAudioEffect* m, IAudioEffect* after) {
  std::vector<IAudioEffect*> list = membersOf(chain);
  if (!after) {
    if (!list.empty() && list.front() == m) return true;
  } else {
    for (size_t i = 0; i + 1 < list.size(); ++i)
      if (list[i] == after && list[i + 1] == m) return true;
  }
  m->Duplicate(0);
  if (chain->ChainRemove(m, true) < 0) {
    m->Release(false);
    return false;
  }
  return (after ? chain->ChainInsert(m, after, true, nullptr, 0)
                : chain->ChainInsert(m, nullptr, false, nullptr, 0)) >= 0;
}

void prepareChain(IAudioEffect* chain) {
  for (IAudioEffect* m : membersOf(chain))
    if (m->GetKind() != 4) m->Command(8, 0, 0, 0, 0, 0, 0);
}

}  // namespace

const int* TrackDefaultTypes(int rackType) {
  if (rackType < 2 || rackType > 6) rackType = 3;
  return DefaultEffectTypes[rackType - 2];
}

IAudioEffect* FindEffectInChain(IAudioEffect* chain, int type, bool byFamily) {
  if (!chain || type == 0) return nullptr;
  const int family = EffectFamily(type);
  for (IAudioEffect* m : membersOf(chain)) {
    const int t = m->GetType(0);
    if (byFamily ? EffectFamily(t) == family : t == type) return m;
    const int k = m->GetKind();
    if ((k == 3 || k == 4) || (k == 2 && t == 150))
      if (IAudioEffect* inner = FindEffectInChain(m, type, byFamily)) return inner;
  }
  return nullptr;
}

IAudioEffect** MasterChainArray(ProjektInfo* project, int32_t** count) {
  int32_t* c = nullptr;
  IAudioEffect*** slot = GetMasterEffectChainSlot(project, &c, 0);
  if (count) *count = c;
  return slot ? *slot : nullptr;
}

IAudioEffect* FirstMasterChain(ProjektInfo* project) {
  MasterSection* m = ExistingMasterSection(project);
  return m && m->effectChain && m->effectCount > 0 ? m->effectChain[0] : nullptr;
}

void InitMasterAudioFXChain(IAudioEffect*** chains, int32_t* count, ProjektInfo* project) {
  if (!chains || !count) return;
  EffectCreateInfo info;
  FillEffectCreateInfoForMaster(&info, project);
  if (!allocSlots(chains, count)) return;
  for (int i = 0; i < *count; ++i) {
    EffectCreateInfo copy = info;
    IAudioEffect* fresh =
        CreateChainFromTypes(kMasterDefaultTypes, kMasterDefaultCount, &copy, nullptr);
    IAudioEffect* old = nullptr;
    {
      CPlayLock lock;
      old = (*chains)[i];
      (*chains)[i] = fresh;
    }
    DropEffectChain(old);
  }
}

void InitMasterAudioFX(ProjektInfo* project) {
  int32_t* count = nullptr;
  IAudioEffect*** slot = GetMasterEffectChainSlot(project, &count, 0);
  if (slot && count) InitMasterAudioFXChain(slot, count, project);
}

void CompleteMasterChainTypes(IAudioEffect*** chains, int32_t* count, ProjektInfo* project) {
  if (!chains || !count) return;
  IAudioEffect* chain = *chains && *count > 0 ? (*chains)[0] : nullptr;
  if (!chain) {
    InitMasterAudioFXChain(chains, count, project);
    return;
  }
  for (int type : kMasterDefaultTypes) {
    bool present = false;
    for (IAudioEffect* m : membersOf(chain)) present = present || m->GetType(0) == type;
    if (present) continue;
    EffectCreateInfo info = *chain->GetFormat();
    IAudioEffect* effect =
        CreateAudioEffect(static_cast<unsigned>(type), &info, 0, chain->GetHost());
    if (effect) chain->ChainAdd(effect);
  }
}

void CompleteMasterAudioFX(ProjektInfo* project) {
  if (!ExistingMasterSection(project)) return;
  int32_t* count = nullptr;
  IAudioEffect*** slot = GetMasterEffectChainSlot(project, &count, 0);
  if (!slot || !count) return;
  CompleteMasterChainTypes(slot, count, project);
  ReorderChainByCodes(project, kMasterCodeString, sizeof kMasterCodeString, 1);
}

int ReorderChainByCodes(IAudioEffect* chain, const char* codes, int length) {
  if (!chain || !codes) return 0;
  CEffectLockHolder lock(chain, 0);
  IAudioEffect* previous = nullptr;
  std::vector<IAudioEffect*> moved;
  for (int i = 0; i < length; ++i) {
    const int code = static_cast<uint8_t>(codes[i]);
    for (IAudioEffect* m : membersOf(chain)) {
      bool match = false;
      for (int c : codesOf(m)) match = match || c == code;
      if (!match) continue;
      bool done = false;
      for (IAudioEffect* e : moved) done = done || e == m;
      if (done) break;  // a compound placed by an earlier code stays there
      if (moveMember(chain, m, previous)) {
        previous = m;
        moved.push_back(m);
      }
      break;
    }
  }
  return 1;
}

int ReorderChainByCodes(ProjektInfo* project, const char* codes, int length, int) {
  IAudioEffect* chain = FirstMasterChain(project);
  return chain ? ReorderChainByCodes(chain, codes, length) : 0;
}

int IsMasterEffect(ProjektInfo* project, IAudioEffect* effect) {
  IAudioEffect* chain = FirstMasterChain(project);
  if (!chain || !effect) return 0;
  if (chain == effect) return 1;
  return FindEffectInChain(chain, effect->GetType(0), false) == effect ? 1 : 0;
}

void InitTrackAudioFX(const InitTrackFXArgs& a) {
  if (!a.track) return;
  if (!a.types) {
    ReleaseTrackAudioFX(a.track);
    if (a.count != 0 && a.count != -1) return;
  }
  ChannelSettings* cs = GetTrackChannelSettings(a.track, 1);
  if (!cs || !allocSlots(&cs->effectChain, &cs->effectCount)) return;
  const bool wasEmpty = cs->effectChain[0] == nullptr;
  EffectCreateInfo info;
  FillEffectCreateInfoForTrack(&info, a.project, a.track, false);
  IAudioEffect* created = nullptr;
  if (a.types && a.count > 0) {
    created = CreateChainFromTypes(a.types, a.count, &info, nullptr);
  } else if (!a.types && a.count == -1) {
    created =
        CreateChainFromTypes(TrackDefaultTypes(3), DefaultEffectTypesPerGroup, &info, nullptr);
  } else if (!a.types && a.count == 0) {
    created = bareChain(&info);
  }
  if (!created) return;
  if (wasEmpty && info.blockBytes > 0) {
    if (info.layoutByte)
      StartTrackChainEntry(created, &info, 0, nullptr);
    else if (created->GetFormat()->channelMode == 0)
      created->SetFormat(&info);
  }
  IAudioEffect* old = nullptr;
  {
    CPlayLock lock;
    old = cs->effectChain[0];
    cs->effectChain[0] = created;
  }
  DropEffectChain(old);
}

bool HasTrackAudioFX(SampleInfo* track) {
  const ChannelSettings* cs = GetTrackChannelSettings(track, 0);
  return cs && cs->effectChain && cs->effectCount > 0;
}

void InitObjectAudioFX(const InitObjectFXArgs& a) {
  if (!a.project || a.project->pi_Kind != 2 || !a.object) return;
  EffectCreateInfo info;
  FillEffectCreateInfoForObject(&info, a.project, a.object);
  if (info.sampleRate < 1) info.sampleRate = 44100;
  auto** chains = reinterpret_cast<IAudioEffect***>(&a.object->ple_EffectChain);
  if (!allocSlots(chains, &a.object->ple_EffectCount)) return;
  const int* types = a.types;
  int count = a.count;
  for (int i = 0; i < a.object->ple_EffectCount; ++i) {
    if ((*chains)[i]) {
      IAudioEffect* old = nullptr;
      {
        CPlayLock lock;
        old = (*chains)[i];
        (*chains)[i] = nullptr;
      }
      DropEffectChain(old);
    }
    EffectCreateInfo copy = info;
    IAudioEffect* chain = nullptr;
    if (count == -1) {
      types = kObjectDefaultTypes;
      count = kObjectDefaultCount;
      chain = CreateChainFromTypes(types, count, &copy, nullptr);
    } else if (count != 0 && types) {
      chain = CreateChainFromTypes(types, count, &copy, nullptr);
      if (chain) EnsureStretchCompanion(chain);
    } else if (count == 0) {
      chain = bareChain(&copy);
    }
    if (!chain) continue;
    int in = 0, out = 0;
    if (GetObjectFormatKinds(a.object, &in, &out) == 0) {
      chain->SetProperty(4, in);
      chain->SetProperty(5, out);
    }
    if (EffectEngineBusy()) StartObjectEffect(chain, &info, i, a.object);
    if (a.prepare) prepareChain(chain);
    CPlayLock lock;
    (*chains)[i] = chain;
  }
}

void ReleaseProjectAudioFX(ProjektInfo* project) {
  if (!project) return;
  for (ListNode* n = project->pi_Samples.head; n && n->succ; n = n->succ) {
    auto* track = reinterpret_cast<SampleInfo*>(n);
    ReleaseTrackAudioFX(track);
    for (ListNode* o = track->si_Objects.head; o && o->succ; o = o->succ) {
      auto* object = reinterpret_cast<PlayListEntry*>(o);
      ReleaseObjectAudioFX(object);
      if (object->ple_Kind == kEntryObject) ReleaseObjectStripRecords(object);
    }
  }
  ReleaseMasterAudioFX(project);
  // The master record goes with its project (the mixer's release then
  // finds nothing left to free).
  FreeMasterSection(project);
  FreeSideChainRegistry(project);
}

void ReleaseObjectEffectRecords(PlayListEntry* object) {
  if (!object || object->ple_Kind != kEntryObject) return;
  ReleaseObjectAudioFX(object);
  ReleaseObjectStripRecords(object);
}

int PruneObjectAudioFX(PlayListEntry* object) {
  if (!object) return -1;
  auto** chains = static_cast<IAudioEffect**>(object->ple_EffectChain);
  if (!chains || object->ple_EffectCount < 1) return 0;
  const auto& hook = GetEffectEditorHook();
  const bool rackOpen = hook.rackOpenForObjects && hook.rackOpenForObjects();
  int left = 0;
  for (int i = 0; i < object->ple_EffectCount; ++i) {
    IAudioEffect* c = chains[i];
    if (!c || c->GetKind() != 2) continue;
    if (!rackOpen) c->ChainRemoveIdle(0);
    left += c->ChainGetCount();
  }
  return left;
}

void DropEmptyObjectAudioFX(PlayListEntry* object, bool allow) {
  if (!object || (object->ple_Flags & 0x4000000u)) return;
  if (PruneObjectAudioFX(object) == 0 && allow) ReleaseObjectAudioFX(object);
}

int UpgradeRestorationEffects(IAudioEffect* chain, int ownerKind) {
  if (!chain) return 0;
  struct Group {
    int oldType, newType;
    int others[2];
  };
  static const Group kGroups[] = {
      {200, 350, {360, 0}}, {201, 201, {351, 361}}, {202, 362, {352, 0}}};
  int converted = 0;
  for (const Group& g : kGroups) {
    if (g.oldType == g.newType || !IsTypeAllowedForOwner(g.newType, ownerKind)) continue;
    IAudioEffect* old = FindEffectInChain(chain, g.oldType, false);
    if (!old) continue;
    IAudioEffect* fresh = FindEffectInChain(chain, g.newType, false);
    if (!fresh) {
      fresh = AddEffectToChain(chain, g.newType, ownerKind, 0);
      if (!fresh) continue;
      fresh->SetPowerOn(false, 0, false);
    }
    if (old->TestOptions(0x80)) {
      if (fresh->TestOptions(0x80)) fresh->ClearOptions(0x80);
    } else if (fresh->IsPowerOn(0)) {
      old->SetOptions(0x80);
      fresh->ClearOptions(0x80);
    } else {
      fresh->CopySettingsFrom(old, 0x40);
      fresh->SetPowerOn(old->IsPowerOn(0), 0, false);
      fresh->ClearOptions(0x80);
      old->SetPowerOn(false, 0, false);
      old->SetOptions(0x80);
      ++converted;
    }
  }
  CEffectLockHolder lock(chain, 0);
  for (const Group& g : kGroups) {
    for (int t : {g.oldType, g.others[0], g.others[1]}) {
      if (t == 0 || t == g.newType) continue;
      IAudioEffect* e = FindEffectInChain(chain, t, false);
      if (e && !e->TestOptions(0x80) && e->GetKind() != 4) e->SetOptions(0x80);
    }
  }
  return converted;
}

void FixEffectDefault(IAudioEffect* effect, int kind) {
  if (!effect || kind != -1 || effect->GetType(0) != 240) return;
  if (effect->GetParameterValue(1016, nullptr, 0, 0) < -0.5f)
    effect->SetParameterValue(1016, 0.0f, true, false, 0, 0);
}

void SetChainOrderForRack(IAudioEffect* chain, int rackType) {
  if (!chain || chain->GetKind() != 2 || rackType != 7) return;
  int types[4] = {102, 235, 238, 190};
  if (chain->ChainSetTypeOrder(types, 4) >= 0) chain->ChainSortByTypeOrder(false, nullptr);
}
