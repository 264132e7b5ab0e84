#include "app/EffectProcessingWiring.h"

#include "AudioEffects/AudioEffChain.h"
#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/EffectLibrary.h"
#include "AudioEffects/OfflineEffectSetup.h"
#include "DSP/EffectProcessingHooks.h"
#include "DSP/SharedEffects.h"
#include "engine/ObjectEffectRender.h"
#include "engine/PlaySpeed.h"
#include "engine/PlayUnit.h"
#include "engine/PlaybackControl.h"
#include "formats/SampleLookup.h"
#include "project/ProjectNotifications.h"

namespace {

IAudioEffect* createChain(const int* typeIds, int count, int sampleRate) {
  EffectCreateInfo format;
  format.sampleRate = sampleRate > 0 ? sampleRate : 44100;
  int ids[kSharedEffectTypeIds] = {};
  const int n = count < kSharedEffectTypeIds ? count : kSharedEffectTypeIds;
  for (int i = 0; i < n; ++i) ids[i] = typeIds[i];
  return CreateEffectChain(ids, n, &format, nullptr);
}

int isOrContains(IAudioEffect* instance, IAudioEffect* effect) {
  if (!instance || !effect) return 0;
  if (instance == effect) return 1;
  for (IAudioEffect* m : ChainMembers(instance))
    if (m != instance && isOrContains(m, effect)) return 1;
  return 0;
}

}  // namespace

void InstallEffectProcessingHooks() {
  EffectProcessingHooks& h = effectProcessingHooks();
  h.createEffectChain = &createChain;
  h.mapEffectReplacementType = &MapEffectReplacementType;
  h.isNoiseCompoundType = [](int type) { return IsNoiseCompoundType(type) ? 1 : 0; };
  h.effectType = [](IAudioEffect* e) { return e ? e->GetType(0) : 0; };
  h.findFamilyMember = &FindEffectFamilyMember;
  h.resetEffectForOffline = &ResetEffectForOffline;
  h.setupCompoundForType = &SetupCompoundForType;
  h.effectIsOrContains = &isOrContains;
  h.chainHoldsEffect = [](IAudioEffect* chain) {
    if (!chain) return 0;
    if (chain->GetType(0) != 1) return 1;
    return chain->ChainGetCount() > 0 ? 1 : 0;
  };
  h.releaseEffect = [](IAudioEffect* e) {
    ForgetOfflineSetup(e);
    if (e) e->Release(false);
  };
  h.renderObjectWithEffects = &RenderObjectWithEffects;
  h.playPreviewSource = &PlayPreviewSource;
  h.releaseProjectFromEngine = [](ProjektInfo* project) {
    bool held = GetPlayProject() == project;
    for (const PlayUnit& u : PlayUnits) held = held || u.project == project;
    if (!held) return;
    StopAudioOutUnits(0);
    for (PlayUnit& u : PlayUnits)
      if (u.project == project) u.project = nullptr;
    if (GetPlayProject() == project) SetPlayProject(nullptr);
  };
  h.preparePlayback = &PreLoadPlay;
  h.startPlayback = &StartPlayback;
  h.stopAudioOutUnits = &StopAudioOutUnits;
  h.setPlayProject = &SetPlayProject;
  h.livePreviewState = [] { return LivePreviewState.load(); };
  h.setLivePreviewState = [](int state) { LivePreviewState.store(state); };
  h.getPlaySpeed = [] { return GetPlaySpeed(0); };
  h.setPlaySpeed = &SetPlaySpeed;
  h.findPreviewProject = &GetPreviewProject;
  h.createPreviewProject = [](ProjektInfo* source, int64_t length) {
    return length < 0 || length > 0x7fffffff
               ? nullptr
               : CreatePreviewProject(source, static_cast<int>(length));
  };
  h.findSelectedObject = [](ProjektInfo* vip, SampleInfo** track) {
    return FindSelectedObjectEx(vip, track, 0);
  };
}

void ReleaseEffectProcessing() { ReleaseSharedEffectInstances(); }
