#include "engine/ObjectEffects.h"

#include <cstring>

#include "AudioEffects/AudioEffChain.h"
#include "AudioEffects/ChannelRecords.h"
#include "AudioEffects/ChannelSettings.h"
#include "AudioEffects/EffectBlockProcessing.h"
#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/StripDsp.h"
#include "DSP/EqSectionDesign.h"
#include "DSP/Dither.h"
#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "engine/ObjectRender.h"
#include "engine/OutputConversion.h"
#include "engine/PlayUnit.h"
#include "engine/StretchFeed.h"

namespace {

constexpr uint32_t kSiSynth = 0x8000;
constexpr unsigned kEffectTailOption = 0x400;  // the first entry asks for a tail
constexpr unsigned kEffectResetRequest = 0x10000;

bool mix16() { return MixFormat.load(std::memory_order_relaxed) == kMixFormat16; }

// An active member of the tail family inside the effect (a chain is
// searched, a plain effect asked itself).
bool holdsActiveTailEffect(IAudioEffect* effect) {
  if (!effect) return false;
  if (effect->GetKind() != 2)
    return IsEffectTypeInFamily(effect->GetType(0), kEffectFamilyTail) && effect->IsActive();
  // Flags 0x10 match by family, 0x20 active members only (a search with
  // these flags never creates a member).
  CChainReadLock lock(effect);
  return effect->ChainFindByType(kEffectFamilyTail, 0x30) != nullptr;
}

// Per-thread request records of the object reads, one per nesting depth, so
// that an effect's fill source stays valid between its blocks.
thread_local ObjectStretchRequest t_requests[kMaxArrangementNesting];
thread_local AudioFillSource t_sources[kMaxArrangementNesting];

// The object's equalizer record when it is switched on, its sections
// designed when they ask for it.
ObjectFxState* activeObjectEq(const ProjektInfo* project, PlayListEntry* o) {
  auto* fx = static_cast<ObjectFxState*>(o->ple_Equalizer);
  if (!fx || !(o->ple_Options & kPleOptionEqOn)) return nullptr;
  RedesignEqIfAsked(fx, ProjectSampleRate(project));
  return fx;
}

DynamicsSettings* objectDynamics(PlayListEntry* o, uint32_t on) {
  auto* d = static_cast<DynamicsSettings*>(o->ple_Dynamics);
  return d && (d->w[kDynFlags].u & on) ? d : nullptr;
}

}  // namespace

int ObjectEchoActive(const PlayListEntry* o) {
  const auto* block = o ? static_cast<const ObjectEchoBlock*>(o->ple_Echo) : nullptr;
  return block && block->settings.feedback != 0 && (block->settings.flags & kEchoActive) ? 1 : 0;
}

void RunObjectSectionsFloat(const ProjektInfo* project, PlayListEntry* o, float* buffer,
                            int frames) {
  if (!o || !buffer || frames <= 0 || ObjectEffectsBypassed(o)) return;
  if (ObjectFxState* fx = activeObjectEq(project, o))
    RunObjectEqualizerFloat(fx, buffer, frames, 2, 2);
  if (DynamicsSettings* d = objectDynamics(o, kDynDynamicsOn); d && DynamicsActive(d, 0)) {
    DynamicsStereoFloat(d, buffer, frames);
    StripClips().running = 0;  // an object's clips are not its track's
  }
  if (DynamicsSettings* d = objectDynamics(o, kDynDistortionOn); d && DistortionActive(d))
    DistortionFloat(d, buffer, frames, 2);
  if (ObjectEchoActive(o)) {
    auto* block = static_cast<ObjectEchoBlock*>(o->ple_Echo);
    EchoFloat(&block->settings, buffer, frames, 2, &block->state, 0);
  }
}

void RunObjectSections16(const ProjektInfo* project, PlayListEntry* o, short* buffer,
                         int frames) {
  if (!o || !buffer || frames <= 0 || ObjectEffectsBypassed(o)) return;
  if (ObjectFxState* fx = activeObjectEq(project, o))
    RunObjectEqualizerInt16(fx, buffer, frames, 2, 2);
  if (DynamicsSettings* d = objectDynamics(o, kDynDynamicsOn); d && DynamicsActive(d, 0)) {
    DynamicsStereoInt16(d, buffer, frames);
    StripClips().running = 0;
  }
  if (DynamicsSettings* d = objectDynamics(o, kDynDistortionOn); d && DistortionActive(d))
    DistortionInt16(d, buffer, frames, 2);
  if (ObjectEchoActive(o)) {
    auto* block = static_cast<ObjectEchoBlock*>(o->ple_Echo);
    EchoInt16(&block->settings, buffer, frames, 2, &block->state, 0);
  }
}

IAudioEffect* GetObjectEffect(const PlayListEntry* o, int index) {
  if (!o || !o->ple_EffectChain || index < 0 || index >= o->ple_EffectCount) return nullptr;
  return static_cast<IAudioEffect* const*>(o->ple_EffectChain)[index];
}

int ObjectEffectsBypassed(const PlayListEntry* o) {
  return o && (o->ple_Options & kPleOptionEffectsBypassed) ? 1 : 0;
}

int ObjectHasPlugins(const PlayListEntry* o) {
  return o && o->ple_Plugins && !ObjectEffectsBypassed(o) ? 1 : 0;
}

int ObjectHasEffectTail(PlayListEntry* o, ObjectRenderContext* context, int askAgain) {
  if (!o) return 0;
  const bool asked = !context || !context->project ||
                     !(context->project->pi_OutputMode & kPiOutputModeChildProject);
  if (askAgain && asked) {
    bool tail = false;
    for (int i = 0; i < o->ple_EffectCount && !tail; ++i)
      tail = holdsActiveTailEffect(GetObjectEffect(o, i));
    if (tail)
      o->ple_State |= kPleStateEffectTail;
    else
      o->ple_State &= ~kPleStateEffectTail;
  }
  if (o->ple_State & kPleStateEffectTail) return 1;
  // Effects beyond the time-stretch effect, or plug-ins, may ring on.
  if (!ObjectEffectsBypassed(o) && (o->ple_EffectCount > 1 || o->ple_Plugins)) return 1;
  IAudioEffect* first = GetObjectEffect(o, 0);
  return first && (first->GetOptions() & kEffectTailOption) ? 1 : 0;
}

int ObjectTailFrames(const PlayListEntry* o, const ObjectRenderContext* context) {
  if (!o || !context || !context->project || context->playSpeed < 0) return 0;
  const int rate = context->project->pi_SampleRate > 0 ? context->project->pi_SampleRate : 44100;
  const int ms = MainSettings.MilliSecondsAfterObject;
  return ms > 0 ? static_cast<int>(static_cast<int64_t>(ms) * rate / 1000) : 0;
}

int GetObjectEffectLatency(PlayListEntry* o) {
  if (!o || (o->ple_Flags & kPleFlagNoProcessing) || ObjectEffectsBypassed(o)) return 0;
  int latency = 0;
  for (int i = 0; i < o->ple_EffectCount; ++i) {
    IAudioEffect* e = GetObjectEffect(o, i);
    const int l = e && e->IsActive() ? e->GetLatency(false, false) : 0;
    if (l > 0) latency += l;
  }
  return latency;  // plug-ins: no host, no latency
}

void StopObjectEffectsPlay(PlayListEntry* o) {
  for (int i = 0; o && i < o->ple_EffectCount; ++i)
    if (IAudioEffect* e = GetObjectEffect(o, i))
      if (e->GetStateFlags() & EFFECT_LOCAL_PLAYING) e->LocalPlayStop();
}

int GetObjectStretchSampleKinds(const PlayListEntry* o, int* sourceKind, int* outputKind) {
  if (!o) return -2;
  const bool is16 = mix16();
  int source = 6;
  if (!is16) {
    const SampleInfo* s = o->ple_Sample;
    const bool floatSource = s && s->si_SampleBytes == 4;
    const bool nested = o->ple_Project && o->ple_Project->pi_Kind == kProjektKindVip;
    // A synth source's instrument delivers float; no instruments exist here.
    const bool synth = s && (s->si_Flags & kSiSynth);
    if (floatSource || IsObjectStretched(o) || GetObjectStretchEngineFlag(o) == 0 || nested ||
        synth)
      source = 7;
  }
  if (sourceKind) *sourceKind = source;
  if (outputKind) *outputKind = is16 ? 6 : 7;
  return 0;
}

int ReadObjectThroughEffect(PlayUnit* unit, ObjectRenderContext* context, PlayListEntry* o,
                            SampleInfo* track, float* buffer, int frames, int64_t position,
                            int dstFrame, int readSource) {
  IAudioEffect* effect = GetObjectEffect(o, 0);
  if (!effect || !context || !context->project || frames <= 0) return 0;
  int sourceKind = 6, outputKind = 6;
  GetObjectStretchSampleKinds(o, &sourceKind, &outputKind);
  const int frameBytes = outputKind == 7 ? 8 : 4;
  void* dst = reinterpret_cast<uint8_t*>(buffer) + static_cast<size_t>(dstFrame) * frameBytes;
  const int depth = context->depth >= 0 && context->depth < kMaxArrangementNesting
                        ? context->depth
                        : kMaxArrangementNesting - 1;

  ObjectStretchRequest& request = t_requests[depth];
  request = ObjectStretchRequest{};
  request.unit = unit;
  request.context = context;
  request.object = o;
  request.track = track;
  request.forward = context->playSpeed >= 0 ? 1 : 0;
  request.readSource = readSource;
  AudioFillSource& source = t_sources[depth];
  source = AudioFillSource{};
  source.kind = kFillSourceTrack;
  source.data = &request;
  source.size = static_cast<int32_t>(sizeof request);

  // The effect's stop (main thread) holds its processing lock: a block
  // that meets it is silent and counted, so a stop never overlaps one.
  if (!effect->LockProcessing(0)) {
    ClearMixBuffer(buffer, frames, dstFrame, 0);
    objectRenderStatus().effectsLocked.fetch_add(1, std::memory_order_relaxed);
    return 1;
  }
  // The play start (PrepareObjectEffects, on the main thread) starts the
  // object's effects; one it did not start, or that refused to, is never
  // started here (the start allocates): the object is silent and counted.
  if (!(effect->GetStateFlags() & EFFECT_GLOBAL_PLAYING)) {
    effect->UnlockProcessing();
    ClearMixBuffer(buffer, frames, dstFrame, 0);
    objectRenderStatus().effectsNotRun.fetch_add(1, std::memory_order_relaxed);
    return 1;
  }
  int current = sourceKind;
  if (effect->GetProperty(4, &current) >= 0 && current != sourceKind)
    effect->SetStateFlags(kEffectResetRequest);

  const int64_t sourcePosition = position + o->ple_SourceStart - o->ple_StartZeit;
  const int r = effect->ProcessWithSource(dst, frames * frameBytes, &source, sourcePosition,
                                          sourceKind, outputKind, &StretchSourceCallback);
  effect->UnlockProcessing();
  if (request.failed) return 0;
  if (r < 0) {
    ClearMixBuffer(buffer, frames, dstFrame, 0);
    objectRenderStatus().effectsNotRun.fetch_add(1, std::memory_order_relaxed);
  }
  return 1;
}
