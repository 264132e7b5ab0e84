#include "AudioEffects/EffectPlayStart.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_set>
#include <vector>

#include "AudioEffects/AudioEffect.h"
#include "AudioEffects/ChannelSettings.h"
#include "AudioEffects/EffectChainChecks.h"
#include "AudioEffects/EffectChainRelease.h"
#include "AudioEffects/EffectHostServices.h"
#include "AudioEffects/ObjectEcho.h"
#include "AudioEffects/StripDsp.h"
#include "AudioEffects/IAudioEffect.h"
#include "DSP/DynamicsSetup.h"
#include "DSP/EchoSetup.h"
#include "core/EngineHooks.h"
#include "core/ProjectRecords.h"
#include "core/SettingsSwitches.h"
#include "core/SystemBase.h"

namespace {

int g_bufferFrames = 1024;
int g_liveFrames = 0;
int g_liveMode = 0;
bool g_monitoringOnly = false;
bool g_int16 = false;

struct Retired {
  IAudioEffect* chain;
  bool release;
};
std::mutex g_retiredLock;
std::vector<Retired> g_retired;

ObjectKindsFunction g_objectKinds = nullptr;
TrackPlayResetFunction g_trackPlayReset = nullptr;
EffectPlayPluginHooks g_pluginHooks;

// A track has live input while the engine monitors its input.
bool trackHasLiveInput(ProjektInfo* project, SampleInfo* track) {
  auto monitors = effectHostServices().trackMonitorsInput;
  return monitors && monitors(project, track);
}

template <typename Visit>
void forEachObject(ProjektInfo* project, Visit visit) {
  if (!project) return;
  for (ListNode* n = project->pi_Samples.head; n && n->succ; n = n->succ) {
    auto* track = reinterpret_cast<SampleInfo*>(n);
    for (ListNode* o = track->si_Objects.head; o && o->succ; o = o->succ) {
      auto* object = reinterpret_cast<PlayListEntry*>(o);
      if (object->ple_Kind == kEntryObject) visit(track, object);
    }
  }
}

// Every effect of an object's effect array: the entries and, inside chains
// and compounds, their members.
template <typename Visit>
void forEachObjectEffect(PlayListEntry* object, Visit visit) {
  if (!object || !object->ple_EffectChain) return;
  auto** entries = static_cast<IAudioEffect**>(object->ple_EffectChain);
  std::vector<IAudioEffect*> pending;
  for (int i = 0; i < object->ple_EffectCount; ++i)
    if (entries[i]) pending.push_back(entries[i]);
  while (!pending.empty()) {
    IAudioEffect* e = pending.back();
    pending.pop_back();
    visit(e);
    const int kind = e->GetKind();
    if (kind != 2 && kind != 3) continue;
    for (int i = 0; i < e->ChainGetCount(); ++i)
      if (IAudioEffect* m = e->ChainGetAt(i)) pending.push_back(m);
  }
}

// The effects the object's virtual effects wrap that are not among the
// object's own effects (those start and stop with the object's chains).
std::vector<IAudioEffect*> outsideWrappedEffects(PlayListEntry* object) {
  std::unordered_set<IAudioEffect*> own;
  std::vector<IAudioEffect*> faces;
  forEachObjectEffect(object, [&](IAudioEffect* e) {
    own.insert(e);
    if (e->GetKind() == 1) faces.push_back(e);
  });
  std::vector<IAudioEffect*> wrapped;
  for (IAudioEffect* face : faces) {
    IAudioEffect* w = face->GetPlayInstance(false);
    if (w && w != face && !own.count(w) &&
        std::find(wrapped.begin(), wrapped.end(), w) == wrapped.end())
      wrapped.push_back(w);
  }
  return wrapped;
}

int objectKinds(PlayListEntry* object, int* in, int* out) {
  if (g_objectKinds) return g_objectKinds(object, in, out);
  return GetObjectFormatKinds(object, in, out);
}

int frameFactor() { return g_int16 ? 4 : 8; }
uint8_t formatKind() { return g_int16 ? 6 : 7; }

bool isChain(IAudioEffect* e) { return e && e->GetKind() == 2; }

void stopEntry(IAudioEffect* e) {
  const unsigned f = e->GetStateFlags();
  if (f & EFFECT_LOCAL_PLAYING) e->LocalPlayStop();
  if (f & EFFECT_GLOBAL_PLAYING) e->GlobalPlayStop();
}

bool stopMembers(IAudioEffect* chain) {
  bool stopped = false;
  for (int i = 0; i < chain->ChainGetCount(); ++i) {
    IAudioEffect* m = chain->ChainGetAt(i);
    if (!m) continue;
    const unsigned f = m->GetStateFlags();
    if (f & EFFECT_LOCAL_PLAYING) {
      m->LocalPlayStop();
      stopped = true;
    }
    if (f & EFFECT_GLOBAL_PLAYING) {
      m->GlobalPlayStop();
      stopped = true;
    }
  }
  return stopped;
}

// A last value that matches no value: the first block of a run sends its own.
constexpr int32_t kNoLastValue = -131072;
// A track curve's playback state bits (bits 20 to 25), cleared at a play start.
constexpr uint32_t kCurvePlaybackBits = 0x03F00000;

void forgetCurveValues(ListHead* curves, uint32_t clearFlags) {
  for (ListNode* n = curves->head; n && n->succ; n = n->succ) {
    auto* c = reinterpret_cast<RubberCurve*>(n);
    c->rc_PlaybackWord = kNoLastValue;
    c->rc_Flags &= ~clearFlags;
  }
}

constexpr int kMasterResamplerType = 149;

bool heavyType(int type) {
  return type == 194 || type == 203 || type == 239 || type == 353 || type == 363;
}

}  // namespace

void SetEffectEngineFormat(int bufferFrames, bool int16Engine) {
  g_bufferFrames = bufferFrames > 0 ? bufferFrames : 1024;
  g_int16 = int16Engine;
}

void InitEffectCreateInfo(EffectCreateInfo* info) {
  if (!info) return;
  *info = EffectCreateInfo{};
  info->modeBits = 0;
  info->blockBytes = -1;
  info->minBlockBytes = -1;
  info->sampleRate = 0;
  info->layoutCode = -1;
}

void FillEffectCreateInfoForMaster(EffectCreateInfo* info, ProjektInfo* project) {
  if (!info) return;
  InitEffectCreateInfo(info);
  info->modeBits = 0x10;
  info->blockBytes = g_bufferFrames * frameFactor();
  info->minBlockBytes = g_bufferFrames >= 500 ? 200 * frameFactor() : 0;
  info->sampleRate = project && project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100;
  info->channels = 1;
  info->channelMode = formatKind();
  info->layoutCode = kEffectOwnerMaster;
}

void FillEffectCreateInfoForTrack(EffectCreateInfo* info, ProjektInfo* project, SampleInfo* track,
                                  bool liveInput) {
  if (!info) return;
  InitEffectCreateInfo(info);
  info->modeBits = 0x80;
  info->blockBytes =
      (liveInput && g_liveFrames > 0 ? g_liveFrames : g_bufferFrames) * frameFactor();
  info->minBlockBytes = liveInput ? info->blockBytes : -1;
  info->sampleRate = project && project->pi_SampleRate > 0 ? project->pi_SampleRate : 0;
  info->channels = 1;
  info->layoutByte = liveInput ? 1 : 0;
  info->channelMode = formatKind();
  info->layoutCode = kEffectOwnerTrack;
  const ChannelSettings* cs = GetTrackChannelSettings(track, 0);
  info->splitFlag = cs && (cs->flags & kStripMasterTrack) ? 1 : 0;
  // Running while the engine runs (a render set is prepared) or the track
  // has live input; then a record made off the audio threads has its
  // off-thread byte, so that the effects size their fill buffers at their
  // start on this thread rather than on their first block.
  info->running = liveInput || EffectEngineBusy() ? 1 : 0;
  info->fillBufferFlag = info->running && AudioThreadKindOfCaller() == 0 ? 1 : 0;
}

bool EnsureEffectFormatKinds(const EffectFormatOwner& owner) {
  IAudioEffect* e = owner.effect;
  if (!e) return false;
  int in = 0, out = 0;
  e->GetProperty(4, &in);
  e->GetProperty(5, &out);
  if (in && out) return true;
  int kindIn = 0, kindOut = 0;
  EffectCreateInfo info;
  switch (owner.ownerKind) {
    case 2:
      objectKinds(owner.object, &kindIn, &kindOut);
      break;
    case 3:
      FillEffectCreateInfoForTrack(&info, owner.project, owner.track, false);
      kindIn = kindOut = info.channelMode;
      break;
    case 4:
    case 6:
      FillEffectCreateInfoForMaster(&info, owner.project);
      kindIn = kindOut = info.channelMode;
      break;
    default:
      break;
  }
  if (kindIn != 0) {
    e->SetProperty(4, kindIn);
    if (kindOut != 0) e->SetProperty(5, kindOut);
  }
  in = out = 0;
  e->GetProperty(4, &in);
  e->GetProperty(5, &out);
  return in && out;
}

EffectCreateInfo* MakeEffectCreateInfo(EffectCreateInfo** record, ProjektInfo* project,
                                       SampleInfo* track, PlayListEntry* object, void*) {
  if (!record) return nullptr;
  if (!*record) *record = new (std::nothrow) EffectCreateInfo{};
  EffectCreateInfo* info = *record;
  if (!info) return nullptr;
  if (object)
    FillEffectCreateInfoForObject(info, project, object);
  else if (track)
    FillEffectCreateInfoForTrack(info, project, track, false);
  else
    FillEffectCreateInfoForMaster(info, project);
  return info;
}

void FreeEffectCreateInfo(EffectCreateInfo* record) { delete record; }

void StartTrackChainEntry(IAudioEffect* chain, const EffectCreateInfo* info, unsigned flags,
                          int* heavyCount) {
  if (!isChain(chain) || !info) return;
  if (chain->GetStateFlags() & EFFECT_GLOBAL_PLAYING) {
    const EffectCreateInfo* stored = chain->GetFormat();
    if ((flags & 1) || !info->layoutByte || !stored || stored->blockBytes != info->blockBytes)
      stopEntry(chain);
  }
  const int kind = info->channelMode;
  if (chain->GetStateFlags() & EFFECT_GLOBAL_PLAYING) {
    // Still playing under the same format: only the off-thread byte of its
    // stored record follows the new record.
    chain->CopyFillBufferFlag(info);
  } else {
    if (kind) {
      chain->SetProperty(4, kind);
      chain->SetProperty(5, kind);
    }
    chain->GlobalPlayStart(info);
  }
  if (!(chain->GetStateFlags() & EFFECT_LOCAL_PLAYING) && kind) {
    chain->SetProperty(4, kind);
    chain->SetProperty(5, kind);
    chain->LocalPlayStart(0);
  }
  int in = 0, out = 0;
  chain->GetProperty(4, &in);
  chain->GetProperty(5, &out);
  const bool heavySetting = GetIniValue(121) > 1;
  for (int i = 0; i < chain->ChainGetCount(); ++i) {
    IAudioEffect* m = chain->ChainGetAt(i);
    if (!m) continue;
    if (m->GetStateFlags() & EFFECT_GLOBAL_PLAYING) {
      m->CopyFillBufferFlag(info);
    } else {
      m->SetProperty(4, in);
      m->SetProperty(5, out);
      m->GlobalPlayStart(info);
    }
    if (heavyCount && m->IsPowerOn(0)) {
      const int type = m->GetType(0);
      if ((heavyType(type) && heavySetting) || type == 240) ++*heavyCount;
    }
    if (m->GetStateFlags() & EFFECT_LOCAL_PLAYING) {
      // A member that plays on into a run without live input starts that
      // run from a flushed state (its next block resynchronises).
      if (!info->layoutByte && m->IsPowerOn(0)) m->SetStateFlags(EFFECT_FLUSH_REQUEST);
    } else if (in && out) {
      m->SetProperty(4, in);
      m->SetProperty(5, out);
      m->LocalPlayStart(0);
    }
  }
}

bool StopChain(IAudioEffect* chain, unsigned flags) {
  if (!chain) return false;
  // The processing lock is held by an audio thread for the length of one
  // block: once it is ours no block runs the chain. With flag 1 the wait is
  // bounded (1000 x 10 ms); a chain still held then is retired instead of
  // stopped, since stopping would pull its buffers from under the block.
  bool locked = false;
  if (flags & 1) {
    for (int i = 0; i < 1000 && !(locked = chain->LockProcessing(0)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!locked) {
      RetireChain(chain, false);
      return false;
    }
  } else {
    locked = chain->LockProcessing(1);
  }
  bool memberPlaying = false;
  for (int i = 0; i < chain->ChainGetCount(); ++i)
    if (IAudioEffect* m = chain->ChainGetAt(i))
      memberPlaying =
          memberPlaying || (m->GetStateFlags() & (EFFECT_LOCAL_PLAYING | EFFECT_GLOBAL_PLAYING));
  // The chain's own stop first (it frees what it made at its start), then
  // whatever member it left playing.
  stopEntry(chain);
  chain->ClearStateFlags(EFFECT_LOCAL_PLAYING | EFFECT_GLOBAL_PLAYING);
  chain->SetProperty(4, 0);
  chain->SetProperty(5, 0);
  stopMembers(chain);
  if (locked) chain->UnlockProcessing();
  return memberPlaying;
}

void RetireChain(IAudioEffect* chain, bool release) {
  if (!chain) return;
  std::lock_guard<std::mutex> g(g_retiredLock);
  g_retired.push_back(Retired{chain, release});
}

int RetiredChainCount() {
  std::lock_guard<std::mutex> g(g_retiredLock);
  return int(g_retired.size());
}

int CollectRetiredChains() {
  std::vector<Retired> list;
  {
    std::lock_guard<std::mutex> g(g_retiredLock);
    list.swap(g_retired);
  }
  for (const Retired& r : list) {
    stopEntry(r.chain);
    stopMembers(r.chain);
    if (r.release) r.chain->Release(false);
  }
  return int(list.size());
}

void SetObjectPlayKindsHook(ObjectKindsFunction kinds) { g_objectKinds = kinds; }
ObjectKindsFunction GetObjectPlayKindsHook() { return g_objectKinds; }

void FillEffectCreateInfoForObject(EffectCreateInfo* info, ProjektInfo* project,
                                   PlayListEntry* object) {
  if (!info) return;
  InitEffectCreateInfo(info);
  int in = 0, out = 0;
  objectKinds(object, &in, &out);
  info->modeBits = 0x10;
  info->blockBytes = g_bufferFrames * (out == 6 ? 4 : 8);
  info->minBlockBytes = 0;
  info->sampleRate = project && project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100;
  info->channels = 1;
  info->channelMode = uint8_t(out);
  info->layoutCode = 0;  // read through the object's fill source, not split
}

int StartObjectEffect(IAudioEffect* entry, const EffectCreateInfo* info, int index,
                      PlayListEntry* object) {
  if (!entry || !info) return -1;
  if (entry->GetStateFlags() & EFFECT_GLOBAL_PLAYING) return 0;
  if (index == 0) ChooseTempoPitchAlgorithm(&entry, object, nullptr);
  return entry->GlobalPlayStart(info);
}

int PrepareObjectEffects(ProjektInfo* project, PlayListEntry* object) {
  if (!object) return 0;
  // The effects' run-time words of the object's extension record, when it
  // has one (an object without one has no state there to forget).
  if (auto* ext = static_cast<ObjectExtData*>(GetObjectExtData(object, 0))) {
    for (int32_t& w : ext->effectRunWords) w = -1;
    ext->effectPlayWord = 0;
  }
  forgetCurveValues(&object->ple_Curves, 0);
  if (auto* eq = static_cast<ObjectFxState*>(object->ple_Equalizer)) {
    ClearFilterSections(eq->sections, kEqBands, 3);
    // The object strip designs them for this run's rate on its first block.
    SectionFlags(eq->sections[0]) |= kSectionRedesign;
  }
  if (object->ple_Dynamics)
    ResetDynamicsRuntime(static_cast<DynamicsSettings*>(object->ple_Dynamics));
  RestartObjectEcho(project, object);
  if (!object->ple_EffectChain || object->ple_EffectCount <= 0) return 0;
  EffectCreateInfo info;
  FillEffectCreateInfoForObject(&info, project, object);
  int in = 0, out = 0;
  const bool kinds = objectKinds(object, &in, &out) == 0;
  auto** entries = static_cast<IAudioEffect**>(object->ple_EffectChain);
  int started = 0;
  for (int i = 0; i < object->ple_EffectCount; ++i) {
    IAudioEffect* e = entries[i];
    if (!e) continue;
    if (kinds && !(e->GetStateFlags() & EFFECT_GLOBAL_PLAYING)) {
      e->SetProperty(4, in);
      e->SetProperty(5, out);
    }
    if (StartObjectEffect(e, &info, i, object) >= 0 && (e->GetStateFlags() & EFFECT_GLOBAL_PLAYING))
      ++started;
  }
  return started;
}

void StopObjectEffects(PlayListEntry* object) {
  if (!object || !object->ple_EffectChain) return;
  auto** entries = static_cast<IAudioEffect**>(object->ple_EffectChain);
  for (int i = 0; i < object->ple_EffectCount; ++i)
    if (IAudioEffect* e = entries[i]) {
      const bool locked = e->LockProcessing(1);
      stopEntry(e);
      if (locked) e->UnlockProcessing();
    }
}

int StartObjectVirtualEffects(ProjektInfo* project) {
  int started = 0;
  forEachObject(project, [&](SampleInfo*, PlayListEntry* object) {
    std::vector<IAudioEffect*> wrapped = outsideWrappedEffects(object);
    if (wrapped.empty()) return;
    EffectCreateInfo info;
    FillEffectCreateInfoForObject(&info, project, object);
    int in = 0, out = 0;
    const bool kinds = objectKinds(object, &in, &out) == 0;
    for (IAudioEffect* w : wrapped) {
      if (w->GetStateFlags() & EFFECT_GLOBAL_PLAYING) continue;
      if (kinds) {
        w->SetProperty(4, in);
        w->SetProperty(5, out);
      }
      if (w->GlobalPlayStart(&info) >= 0 && (w->GetStateFlags() & EFFECT_GLOBAL_PLAYING)) ++started;
    }
  });
  return started;
}

int StopObjectVirtualEffects(ProjektInfo* project) {
  int stopped = 0;
  forEachObject(project, [&](SampleInfo*, PlayListEntry* object) {
    for (IAudioEffect* w : outsideWrappedEffects(object)) {
      if (!(w->GetStateFlags() & (EFFECT_LOCAL_PLAYING | EFFECT_GLOBAL_PLAYING))) continue;
      const bool locked = w->LockProcessing(1);
      stopEntry(w);
      if (locked) w->UnlockProcessing();
      ++stopped;
    }
  });
  return stopped;
}

int StopObjectLocalPlay(ProjektInfo*, SampleInfo* track) {
  if (!track) return 0;
  int stopped = 0;
  for (ListNode* n = track->si_Objects.head; n && n->succ; n = n->succ) {
    auto* object = reinterpret_cast<PlayListEntry*>(n);
    if (object->ple_Kind != kEntryObject || !object->ple_EffectChain ||
        object->ple_EffectCount <= 0)
      continue;
    const SampleInfo* source = object->ple_Sample;
    if (!source || !(source->si_Flags & (kSiRam | kSiDisk))) continue;
    auto** entries = static_cast<IAudioEffect**>(object->ple_EffectChain);
    for (int i = 0; i < object->ple_EffectCount; ++i) {
      IAudioEffect* e = entries[i];
      if (!e || !(e->GetStateFlags() & EFFECT_LOCAL_PLAYING)) continue;
      // A stop on the main thread holds the entry: it is left to that stop.
      if (!e->LockProcessing(0)) continue;
      e->LocalPlayStop();
      e->UnlockProcessing();
      ++stopped;
    }
    if (auto* ext = static_cast<ObjectExtData*>(object->ple_Ext)) ext->effectPlayWord = 0;
  }
  return stopped;
}

void StopTracksObjectsLocalPlay(ProjektInfo* project) {
  if (!project) return;
  const bool everyTrack = !(GetIniValue(135) & 8);  // "MultiCPUExtension1010" bit 3
  for (ListNode* n = project->pi_Samples.head; n && n->succ; n = n->succ) {
    auto* track = reinterpret_cast<SampleInfo*>(n);
    if (track->si_ObjectCount == 0 || everyTrack) StopObjectLocalPlay(project, track);
    if (auto* midi = static_cast<TrackMidiData*>(GetTrackMidiData(track, 0)))
      midi->words[0] = midi->words[1] = kNoLastValue;
  }
}

void SetEffectPlayPluginHooks(const EffectPlayPluginHooks& hooks) { g_pluginHooks = hooks; }
const EffectPlayPluginHooks& GetEffectPlayPluginHooks() { return g_pluginHooks; }

void SetTrackPlayResetHook(TrackPlayResetFunction reset) { g_trackPlayReset = reset; }
TrackPlayResetFunction GetTrackPlayResetHook() { return g_trackPlayReset; }

void SetEffectLiveBufferFrames(int frames) { g_liveFrames = frames > 0 ? frames : 0; }

void SetEffectLiveInputMode(int mode, bool monitoringOnly) {
  g_liveMode = mode == 1 || mode == 2 ? mode : 0;
  g_monitoringOnly = monitoringOnly;
}

void RestartChainFormat(IAudioEffect* chain, const EffectCreateInfo* info) {
  if (!isChain(chain) || !info) return;
  if (chain->GetStateFlags() & EFFECT_GLOBAL_PLAYING) {
    const bool locked = chain->LockProcessing(1);
    stopEntry(chain);
    stopMembers(chain);
    if (locked) chain->UnlockProcessing();
  }
  SetChainFormat(chain, info);
}

void SetChainFormat(IAudioEffect* chain, const EffectCreateInfo* info) {
  if (!isChain(chain) || !info) return;
  if (!(chain->GetStateFlags() & EFFECT_GLOBAL_PLAYING)) chain->SetFormat(info);
  for (int i = 0; i < chain->ChainGetCount(); ++i)
    if (IAudioEffect* m = chain->ChainGetAt(i))
      if (!(m->GetStateFlags() & EFFECT_GLOBAL_PLAYING)) m->SetFormat(info);
}

void RefreshTrackEffectFormats() {
  if (!SysBase) return;
  for (ListNode* p = SysBase->sb_PLProjekts.head; p && p->succ; p = p->succ) {
    auto* project = reinterpret_cast<ProjektInfo*>(p);
    for (ListNode* n = project->pi_Samples.head; n && n->succ; n = n->succ) {
      auto* track = reinterpret_cast<SampleInfo*>(n);
      ChannelSettings* cs = GetTrackChannelSettings(track, 0);
      if (!cs || !cs->effectChain) continue;
      EffectCreateInfo info;
      FillEffectCreateInfoForTrack(&info, project, track, false);
      for (int i = 0; i < cs->effectCount; ++i) RestartChainFormat(cs->effectChain[i], &info);
    }
  }
}

int SetTrackEffectsFormat(ProjektInfo* project, SampleInfo* track) {
  ChannelSettings* cs = GetTrackChannelSettings(track, 0);
  if (!cs || !cs->effectChain || cs->effectCount <= 0) return 0;
  EffectCreateInfo info;
  FillEffectCreateInfoForTrack(&info, project, track, false);
  int chains = 0;
  for (int i = 0; i < cs->effectCount; ++i)
    if (isChain(cs->effectChain[i])) {
      SetChainFormat(cs->effectChain[i], &info);
      ++chains;
    }
  return chains;
}

int NotifyChainMonitoring(IAudioEffect* chain, int a, int b) {
  if (!chain) return 0;
  int notified = 0;
  for (int i = 0; i < chain->ChainGetCount(); ++i)
    if (IAudioEffect* m = chain->ChainGetAt(i))
      if (m->GetOptions() & kEffectFollowsMonitoring) {
        m->NotifyMonitoring(a, b);
        ++notified;
      }
  return notified;
}

int NotifyTrackChainsMonitoring(ProjektInfo*, SampleInfo* track, int on) {
  ChannelSettings* cs = GetTrackChannelSettings(track, 0);
  if (!cs || !cs->effectChain) return 0;
  int notified = 0;
  for (int i = 0; i < cs->effectCount; ++i)
    if (isChain(cs->effectChain[i])) notified += NotifyChainMonitoring(cs->effectChain[i], on, 0);
  return notified;
}

void StartMasterEffects(ProjektInfo* project) {
  int32_t* count = nullptr;
  IAudioEffect*** slot = GetMasterEffectChainSlot(project, &count, 0);
  if (!slot || !*slot || !count) return;
  EffectCreateInfo info;
  FillEffectCreateInfoForMaster(&info, project);
  // The master's tempo/pitch container (no object) gets its algorithm.
  ChooseTempoPitchAlgorithm(*slot, nullptr, nullptr);
  for (int i = 0; i < *count; ++i) {
    IAudioEffect* e = (*slot)[i];
    if (!isChain(e)) continue;
    if (e->GetStateFlags() & EFFECT_GLOBAL_PLAYING) stopEntry(e);
    e->SetProperty(4, info.channelMode);
    e->SetProperty(5, info.channelMode);
    e->GlobalPlayStart(&info);
    if (!(e->GetStateFlags() & EFFECT_LOCAL_PLAYING)) e->LocalPlayStart(0);
  }
}

int StartTrackEffects(ProjektInfo* project, SampleInfo* track, unsigned flags, int* heavyCount) {
  ChannelSettings* cs = GetTrackChannelSettings(track, 0);
  if (!cs || !cs->effectChain || cs->effectCount <= 0) return 0;
  EffectCreateInfo info;
  FillEffectCreateInfoForTrack(&info, project, track, (flags & 2) != 0);
  int started = 0;
  for (int i = 0; i < cs->effectCount; ++i)
    if (isChain(cs->effectChain[i])) {
      StartTrackChainEntry(cs->effectChain[i], &info, 0, heavyCount);
      ++started;
    }
  return started;
}

bool StopTrackEffects(ProjektInfo*, SampleInfo* track, unsigned flags) {
  ChannelSettings* cs = GetTrackChannelSettings(track, 0);
  if (!cs || !cs->effectChain) return false;
  bool stopped = false;
  for (int i = 0; i < cs->effectCount; ++i)
    if (isChain(cs->effectChain[i])) stopped = StopChain(cs->effectChain[i], flags) || stopped;
  return stopped;
}

void PrepareProjectEffects(ProjektInfo* project, unsigned flags) {
  if (!project) return;
  if (g_pluginHooks.instrumentMessage)
    g_pluginHooks.instrumentMessage(project, kInstrumentPlayMessage);
  for (ListNode* n = project->pi_Samples.head; n && n->succ; n = n->succ) {
    auto* track = reinterpret_cast<SampleInfo*>(n);
    // A track without live input starts awake, its silence not counted;
    // a live track goes on as the driver's monitoring left it.
    if (g_trackPlayReset && !trackHasLiveInput(project, track)) g_trackPlayReset(project, track);
    // The track's MIDI data record is made here, never by the strip on the
    // audio thread; its last values are forgotten, as are the curves'.
    if (auto* midi = static_cast<TrackMidiData*>(GetTrackMidiData(track, 1))) {
      for (int32_t& w : midi->words) w = kNoLastValue;
      midi->value = float(kNoLastValue);
    }
    forgetCurveValues(&track->si_Curves, kCurvePlaybackBits);
    ChannelSettings* cs = GetTrackChannelSettings(track, 0);
    if (!cs) continue;
    // The run-time words for the project's rate, then reset.
    InitDynamicsState(&cs->dynamics, 0, ProjectSampleRate(project), 0);
    ClearFilterSections(cs->eq.sections, kEqBands, 3);
    // The echo starts this run silent at the project's rate; its buffers
    // are kept when big enough.
    if ((cs->echo.flags & kEchoActive) && cs->echo.feedback != 0)
      StartEchoOrSwitchOff(project, &cs->echo, &cs->echoState,
                           float(cs->echo.feedback) * (1.0f / 32767.0f));
  }
  if (MasterSection* m = ExistingMasterSection(project)) {
    InitDynamicsState(&m->dynamics, 0, ProjectSampleRate(project), 0);
    ClearFilterSections(m->eq.sections, kEqBands, 3);
  }
  if (flags & kPrepareEffectsStateOnly) return;
  StartObjectVirtualEffects(project);
  // With live input the master chain is started with the driver, unless
  // the caller asks for it here; then the tracks start as without.
  int live = g_liveMode;
  if (!live || ((flags & 0x40000) && !(flags & 0x100000))) {
    StartMasterEffects(project);
    live = 0;
  }
  for (ListNode* n = project->pi_Samples.head; n && n->succ; n = n->succ) {
    auto* track = reinterpret_cast<SampleInfo*>(n);
    const ChannelSettings* cs = GetTrackChannelSettings(track, 0);
    if (live || !(cs && (cs->flags & kStripMasterTrack))) {
      if (live == 1 && g_monitoringOnly)
        NotifyTrackChainsMonitoring(project, track, 1);
      else
        StartTrackEffects(project, track, live == 2 ? 2 : 0, nullptr);
    }
    for (ListNode* o = track->si_Objects.head; o && o->succ; o = o->succ) {
      auto* object = reinterpret_cast<PlayListEntry*>(o);
      if (object->ple_Kind == kEntryObject) PrepareObjectEffects(project, object);
    }
  }
}

void StopProjectEffects(ProjektInfo* project) {
  if (!project) return;
  // A run with live input leaves the master and track chains playing: the
  // driver goes on monitoring through them after the transport stops (and
  // may still run a retired chain, so nothing is collected then).
  const bool live = g_liveMode != 0;
  if (g_pluginHooks.stopProjectPlugins) g_pluginHooks.stopProjectPlugins(project);
  if (g_pluginHooks.instrumentMessage)
    g_pluginHooks.instrumentMessage(project, kInstrumentStopMessage);
  StopObjectVirtualEffects(project);
  int32_t* count = nullptr;
  IAudioEffect*** slot = live ? nullptr : GetMasterEffectChainSlot(project, &count, 0);
  if (slot && *slot && count) {
    for (int i = 0; i < *count; ++i)
      if ((*slot)[i]) stopEntry((*slot)[i]);
    // The master's resampler is switched off until a play start asks for it.
    if (IAudioEffect* first = *count > 0 ? (*slot)[0] : nullptr; isChain(first)) {
      first->ChainLock();
      for (int i = 0; i < first->ChainGetCount(); ++i)
        if (IAudioEffect* m = first->ChainGetAt(i); m && m->GetType(0) == kMasterResamplerType) {
          m->SetPowerOn(false, 0, false);
          break;
        }
      first->ChainUnlock();
    }
  }
  for (ListNode* n = project->pi_Samples.head; n && n->succ; n = n->succ) {
    auto* track = reinterpret_cast<SampleInfo*>(n);
    if (!live) StopTrackEffects(project, track, 0);
    for (ListNode* o = track->si_Objects.head; o && o->succ; o = o->succ) {
      auto* object = reinterpret_cast<PlayListEntry*>(o);
      if (object->ple_Kind != kEntryObject) continue;
      StopObjectEffects(object);
      // A stopped chain gets its sample converter back in shape: present
      // exactly when a tempo/pitch container is.
      if (object->ple_EffectChain)
        for (int i = 0; i < object->ple_EffectCount; ++i)
          if (IAudioEffect* e = static_cast<IAudioEffect**>(object->ple_EffectChain)[i]; isChain(e))
            EnsureStretchCompanion(e);
    }
  }
  if (!live) CollectRetiredChains();  // the engine is idle now
}
