#include "AudioEffects/EffectChainRelease.h"

#include <cstdlib>

#include "AudioEffects/AudioEffect.h"
#include "AudioEffects/ChannelSettings.h"
#include "AudioEffects/ChannelStrip.h"
#include "AudioEffects/EffectPlayStart.h"
#include "AudioEffects/IAudioEffect.h"
#include "DSP/BeatMarkers.h"
#include "core/AccessLocks.h"
#include "core/ProjectRecords.h"

namespace {

bool (*g_busy)() = nullptr;

constexpr uint32_t kPleEffectsBuilt = 0x2000;

bool isMix16() {
  const StripEngineStages& s = GetStripEngineStages();
  return s.mix16 && s.mix16();
}

}  // namespace

void DropEffectChain(IAudioEffect* chain) {
  if (!chain) return;
  // A chain another record still holds (an undo copy shares the live
  // track's) only loses this reference: nothing of it is freed or stopped.
  if (chain->GetRefCount() > 1) {
    chain->Release(false);
    return;
  }
  if (EffectEngineBusy())
    RetireChain(chain, true);
  else
    chain->Release(false);
}

void SetEffectEngineBusyProbe(bool (*probe)()) { g_busy = probe; }
bool EffectEngineBusy() { return g_busy && g_busy(); }

void ReleaseEffectChains(IAudioEffect*** chains, int32_t* count) {
  if (!chains || !*chains) {
    if (count) *count = 0;
    return;
  }
  IAudioEffect** array = *chains;
  const int n = count ? *count : 0;
  {
    CPlayLock lock;
    *chains = nullptr;
    if (count) *count = 0;
  }
  for (int i = 0; i < n; ++i) DropEffectChain(array[i]);
  std::free(array);
}

void ReleaseMasterAudioFX(ProjektInfo* project) {
  MasterSection* m = ExistingMasterSection(project);
  if (m) ReleaseEffectChains(&m->effectChain, &m->effectCount);
}

void ReleaseTrackAudioFX(SampleInfo* track) { RemoveTrackEffectType(track, 0); }

void RemoveTrackEffectType(SampleInfo* track, int type) {
  ChannelSettings* cs = GetTrackChannelSettings(track, 0);
  if (!cs || !cs->effectChain) return;
  int kept = 0;
  for (int i = 0; i < cs->effectCount; ++i) {
    IAudioEffect* chain = cs->effectChain[i];
    if (!chain) continue;
    if (type) {
      for (IAudioEffect* m = chain->ChainFindByType(type, 0); m; m = chain->ChainFindByType(type, 0))
        if (chain->ChainRemove(m, true) < 0) break;
      if (chain->ChainGetCount() > 0) {
        ++kept;
        continue;
      }
    }
    {
      CPlayLock lock;
      cs->effectChain[i] = nullptr;
    }
    DropEffectChain(chain);
  }
  if (kept == 0) {
    IAudioEffect** array = cs->effectChain;
    {
      CPlayLock lock;
      cs->effectChain = nullptr;
      cs->effectCount = 0;
    }
    std::free(array);
  }
}

void ReleaseObjectAudioFX(PlayListEntry* object) {
  if (!object) return;
  auto** chains = reinterpret_cast<IAudioEffect***>(&object->ple_EffectChain);
  ReleaseEffectChains(chains, &object->ple_EffectCount);
  object->ple_Flags &= ~kPleEffectsBuilt;
}

int GetEngineFormatKind() { return isMix16() ? 6 : 7; }

int GetObjectInputFormatKind(PlayListEntry* object) {
  if (!object || isMix16()) return 6;
  const SampleInfo* s = object->ple_Sample;
  if (s && s->si_Bits == 32) return 7;
  if (object->ple_Flags & 0x20) return 7;
  IAudioEffect* first = object->ple_EffectChain && object->ple_EffectCount > 0
                            ? static_cast<IAudioEffect**>(object->ple_EffectChain)[0]
                            : nullptr;
  IAudioEffect* converter = first ? first->ChainFindByType(15, 0) : nullptr;
  if (!converter || !converter->IsPowerOn(0)) return 7;
  return 6;
}

int GetObjectFormatKinds(PlayListEntry* object, int* in, int* out) {
  int i = 6, o = 6;
  if (!isMix16()) {
    o = 7;
    i = GetObjectInputFormatKind(object);
    if (object && object->ple_Project && object->ple_Project->pi_Kind == 2) i = 7;
  }
  if (in) *in = i;
  if (out) *out = o;
  return (i && o) ? 0 : -4;
}

bool ChooseTempoPitchAlgorithm(IAudioEffect** chain, PlayListEntry* object, IAudioEffect*) {
  if (!chain || !*chain) return false;
  IAudioEffect* tempo = (*chain)->ChainFindByType(150, 0);
  if (!tempo || tempo->GetParameterValue(3, nullptr, 0, 0) != 0.0f) return false;
  const ProjektInfo* project = object ? object->ple_Project : nullptr;
  if (!project) {
    tempo->SetParameterValue(3, 1.0f, false, false, 0, 0);
    tempo->SetParameterValue(6, 0.0f, false, false, 0, 0);
    return true;
  }
  const bool beats = HasBeatMarkersInRange(project, 1, 2, 0, 0);
  int tracks = 0;
  for (const ListNode* n = project->pi_Samples.head; n && n->succ; n = n->succ) ++tracks;
  tempo->SetParameterValue(6, beats ? 1.0f : 0.0f, false, false, 0, 0);
  float algorithm = 1.0f;
  if (beats || tracks > 2) {
    const int kind = object->ple_Kind;
    algorithm = kind == 1 ? 2.0f : kind == 2 ? 1.0f : 3.0f;
    if (object->ple_Flags3 & 0x2000000) tempo->SetParameterValue(14, 1.0f, false, false, 0, 0);
  }
  tempo->SetParameterValue(3, algorithm, false, false, 0, 0);
  return true;
}
