#include "engine/StripStages.h"

#include "AudioEffects/ChannelStrip.h"
#include "AudioEffects/EffectChainRelease.h"
#include "AudioEffects/EffectPlayStart.h"
#include "engine/ObjectEffects.h"
#include "AudioEffects/StripDsp.h"
#include "NewStyleMixer/model/MixerChannel.h"
#include "engine/BusDelay.h"
#include "engine/EngineServices.h"
#include "engine/ObjectGain.h"
#include "DSP/Dither.h"
#include "engine/TrackRender.h"

namespace {

// Called on the rendering thread with the strip's block of the track.
TrackRenderState* trackOf(TrackRenderContext* ctx) {
  return ctx ? static_cast<TrackRenderState*>(ctx->engineTrack) : nullptr;
}

void prepareModule(TrackRenderContext* ctx, TrackRenderState* t, ChannelSettings* cs, void* block,
                   int frames) {
  TrackMixModule& mm = t->mix;
  mm.project = ctx->project;
  mm.track = t->track;
  mm.buffer = static_cast<float*>(block);
  mm.frames = frames;
  mm.position = ctx->position;
  mm.volume = cs->volume;
  mm.pan = cs->pan;
}

void applyPan(TrackRenderContext* ctx, ChannelSettings* cs, void* block, int frames) {
  TrackRenderState* t = trackOf(ctx);
  if (!t) return;
  prepareModule(ctx, t, cs, block, frames);
  ApplyTrackPan(&t->mix, 0);
}

void applyLevel(TrackRenderContext* ctx, ChannelSettings* cs, void* block, int frames,
                int32_t value, int isGain) {
  TrackRenderState* t = trackOf(ctx);
  if (!t) return;
  if (!isGain) {
    prepareModule(ctx, t, cs, block, frames);
    t->mix.volume = value;
    ApplyTrackVolume(&t->mix, 0);
    return;
  }
  // The Gain module: a plain level, no curve and no ramp, by the strip's
  // own scaling kernels (16-bit: 16.16 fixed point with saturation).
  if (value == 32767) return;
  if (MixFormat.load(std::memory_order_relaxed) == kMixFormat16)
    ScaleInt16(static_cast<int16_t*>(block), frames * 2, value + 32768, 1);
  else
    ScaleFloat(static_cast<float*>(block), frames * 2,
               float(value + 32768) * 0.000015259021896696422f, 1);
}

void applyAuxSends(TrackRenderContext* ctx, ChannelSettings*, void* block, int frames, int pre) {
  TrackRenderState* t = trackOf(ctx);
  if (!t) return;
  SendRecord send;
  send.buffer = static_cast<float*>(block);
  send.frames = frames;
  send.position = ctx->position;
  ProcessAuxSends(ctx->project, t, t->index, &send, pre);
}

int mix16() { return MixFormat.load(std::memory_order_relaxed) == kMixFormat16 ? 1 : 0; }

}  // namespace

void InstallChannelStripStages() {
  StripEngineStages s;
  s.applyPan = &applyPan;
  s.applyLevel = &applyLevel;
  s.applyAuxSends = &applyAuxSends;
  s.mix16 = &mix16;
  SetStripEngineStages(s);
  SetEffectEngineBusyProbe(&AnyVipRenderSetPrepared);
  SetObjectPlayKindsHook(&GetObjectStretchSampleKinds);
  SetTrackPlayResetHook(&ResetTrackPlayState);
}

bool ChannelStripStagesInstalled() { return GetStripEngineStages().applyPan == &applyPan; }
