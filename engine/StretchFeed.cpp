#include "engine/StretchFeed.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "AudioEffects/EffectAutomation.h"
#include "AudioEffects/EffectBlockProcessing.h"
#include "core/ProjectRecords.h"
#include "core/SettingsSwitches.h"
#include "engine/GainStages.h"
#include "engine/ObjectEffects.h"
#include "engine/ObjectRender.h"
#include "engine/ObjectSource.h"
#include "engine/OutputConversion.h"
#include "engine/PlayUnit.h"

namespace {

std::atomic<const StretchFeedServices*> gServices{nullptr};

constexpr int kSettingDisableElastic = 109;  // "DisableElasticAudioAdaptions"
constexpr int kRequestStereo16 = 6;
constexpr int kRequestStereoFloat = 7;

float tempoFactor(PlayListEntry* object, unsigned kind) {
  const StretchFeedServices* s = gServices.load();
  return s && s->getObjectTempoFactor ? s->getObjectTempoFactor(object, kind) : 1.0f;
}

bool differsFromOne(double v) { return std::fabs(v - 1.0) >= 1e-6; }

// The object's stretch factor for its unstretched positions (not above 0:
// none).
double unstretchFactor(const PlayListEntry* o) {
  return o->ple_RateFactor > 0.0f ? static_cast<double>(o->ple_RateFactor) : 1.0;
}

int64_t unstretched(const PlayListEntry* o, int64_t position) {
  return std::llround(static_cast<double>(position) * unstretchFactor(o));
}

void clearFrames(void* dst, int from, int frames, int bytesPerFrame) {
  if (frames > 0)
    std::memset(static_cast<uint8_t*>(dst) + static_cast<size_t>(from) * bytesPerFrame, 0,
                static_cast<size_t>(frames) * bytesPerFrame);
}

void addMarkerPair(AudioFillContext* context, int64_t offset, const char* name, int a = -1,
                   int b = -1) {
  AddDspMarker(context, offset, name, a, b);
  AddDspMarker(context, offset, "Beat", -1, -1);
}

// The markers that tell the stretch engine about the source at set-up.
void addSetupMarkers(AudioFillContext* context, PlayListEntry* o) {
  char name[64];
  const ProjektInfo* sp = o->ple_Project;
  if (sp && std::fabs(sp->pi_Tempo) >= 0.000001) {
    std::snprintf(name, sizeof name, "%s_%s_%g", "BPM", "W", sp->pi_Tempo);
    AddDspMarker(context, 0, name, -2, -1);
  }
  if (sp) {
    std::snprintf(name, sizeof name, "%s_%s_%d", "LEN", "F", static_cast<int>(sp->pi_Length));
    AddDspMarker(context, 0, name, -2, -1);
  }
  const int64_t length = unstretched(o, o->ple_SourceEnd) - unstretched(o, o->ple_SourceStart);
  std::snprintf(name, sizeof name, "%s_%s_%d", "LEN", "O", static_cast<int>(length));
  AddDspMarker(context, 0, name, -2, -1);
}

}  // namespace

void SetStretchFeedServices(const StretchFeedServices* services) { gServices.store(services); }

float GetObjectStretchRatio(PlayListEntry* object, float* pitch) {
  if (pitch) *pitch = 1.0f;
  if (!object) return 1.0f;
  if (pitch) *pitch = tempoFactor(object, 0x400);
  if (object->ple_State & kPleStateStretchByFactor) return object->ple_RateFactor;
  return tempoFactor(object, 0x100);
}

void ComputeObjectStretch(PlayListEntry* object, int64_t position, double* outputPosition,
                          double* ratio) {
  double t = 1.0;
  if (object) {
    t = (object->ple_State & kPleStateStretchByFactor) ? object->ple_RateFactor
                                                       : tempoFactor(object, 0x100);
  }
  if (ratio) *ratio = t;
  if (outputPosition) *outputPosition = t * static_cast<double>(position);
}

int IsElasticAdaptionActive(const PlayListEntry* object, unsigned kinds) {
  if (!object || !GetObjectEffect(object, 0) || !(object->ple_Options & kPleOptionElastic))
    return 0;
  return (static_cast<unsigned>(GetIniValue(kSettingDisableElastic)) & kinds) ? 0 : 1;
}

int ObjectNeedsStretch(PlayListEntry* object) {
  if (!object) return 0;
  if (IsObjectStretched(object)) return 1;
  if (differsFromOne(unstretchFactor(object))) return 1;
  float pitch = 1.0f;
  const float ratio = GetObjectStretchRatio(object, &pitch);
  return differsFromOne(ratio > 0.0f ? ratio : 1.0) || differsFromOne(pitch) ? 1 : 0;
}

int RenderStretchedObject(PlayListEntry*, float* buffer, int frames, int dstFrame) {
  if (frames > 0 && buffer) ClearMixBuffer(buffer, frames, dstFrame, 0);
  objectRenderStatus().stretchSilenced.fetch_add(1, std::memory_order_relaxed);
  return 1;
}

int StretchSourceCallback(AudioFillContext* context, void*, int) {
  if (!context) return 0;
  if (context->configuredMode != kRequestStereo16 && context->configuredMode != kRequestStereoFloat)
    return -1;
  if (!context->source || context->source->kind != kFillSourceTrack || !context->source->data)
    return 0;
  const int result = SupplyStretchSource(context);
  context->flags |= kFillContextEnded;  // called
  return result;
}

int SupplyStretchSource(AudioFillContext* context) {
  auto* request = static_cast<ObjectStretchRequest*>(context->source->data);
  PlayListEntry* o = request->object;
  if (!o || !request->context) return 0;
  const int kind = context->configuredMode;
  const int bytesPerFrame = kind == kRequestStereo16 ? 4 : 8;
  auto* dst = static_cast<uint8_t*>(context->target);
  int frames = context->targetBytes / bytesPerFrame;
  SampleInfo* source = o->ple_Sample;
  const int channels = source && source->si_Channels < 2 ? 1 : 2;
  const int sign = request->forward ? 1 : -1;

  while (ListNode* n = ListRemHeadRaw(&context->markers, &context->markerCount, -2))
    FreeMarkerListEntry(reinterpret_cast<MarkerListEntry*>(n));

  if (!(context->flags & kFillContextFlag2) && dst) {
    context->counters[0] = 0;  // no beat markers in the sources yet
    double t = 1.0, output = 0.0;
    float pitch = 1.0f;
    const float fixed = GetObjectStretchRatio(o, &pitch);
    ProjektInfo* project = request->context->project;
    if (project && (project->pi_Options & kPiOptionFixedStretchRatio))
      t = fixed;
    else
      ComputeObjectStretch(o, context->startPosition, &output, &t);
    const double start = output > 0.0 ? output : t * static_cast<double>(context->startPosition);
    context->startPosition = std::llround(start);
    SetFillContextTiming(context, start, std::fabs(t) < 0.000001 ? 1.0 : 1.0 / t, pitch);
    addSetupMarkers(context, o);
    context->flags |= kFillContextFlag2;
  }
  if (!dst || frames <= 0) return 1;

  const int64_t dataStart = unstretched(o, o->ple_SourceStart);
  const int64_t dataEnd = unstretched(o, o->ple_SourceEnd);
  const int64_t loopStart = unstretched(o, o->ple_LoopStart);
  const int64_t loopEnd = unstretched(o, o->ple_LoopEnd);
  const bool loop = (o->ple_Flags & kPleFlagLoop) && loopEnd > loopStart;
  int64_t cur = context->startPosition;

  const int requested = frames;
  bool cut = false;
  if (!loop && cur + frames > dataEnd) {
    frames = static_cast<int>(std::max<int64_t>(dataEnd - cur, -1));
    cut = true;
    // Nothing remains: past the data end, or at it once it was announced
    // (the positions then move on instead of repeating the data end).
    if (frames < 0 || (frames == 0 && context->counters[1] > 0)) {
      clearFrames(dst, 0, requested, bytesPerFrame);
      context->startPosition = cur + sign * static_cast<int64_t>(requested);
      return 1;
    }
  }
  SetFillContextRange(context, o, cur, frames);

  // Reads `part` frames of the source at unstretched position `at` into
  // frame `offset` of the destination as stereo frames.
  auto read = [&](int64_t at, int part, int offset) {
    if (part <= 0) return true;
    if (!request->readSource || !source) {
      clearFrames(dst, offset, part, bytesPerFrame);
      return true;
    }
    int skip = 0;
    if (at < dataStart) {  // before the object's source: silence
      skip = static_cast<int>(std::min<int64_t>(dataStart - at, part));
      clearFrames(dst, offset, skip, bytesPerFrame);
    }
    if (skip < part &&
        !ReadObjectSource(request->unit, request->context, o, request->track,
                          (part - skip) * channels, source, dst, (at + skip) * channels,
                          2 * (offset + skip), kind == kRequestStereo16 ? 1 : 0)) {
      request->failed = 1;
      return false;
    }
    if (channels == 1) {
      if (kind == kRequestStereo16)
        MonoToStereo16(reinterpret_cast<short*>(dst) + 2 * (offset + skip), part - skip);
      else
        MonoToStereoFloat(reinterpret_cast<float*>(dst), offset + skip, part - skip);
    }
    return true;
  };

  const int runLimit =
      request->unit && request->unit->framesToRender > 0 ? request->unit->framesToRender : frames;
  bool endMarked = false;
  for (int done = 0; done < frames;) {
    const int run = std::min(frames - done, runLimit);
    if (loop) {
      const int64_t length = loopEnd - loopStart;
      for (int k = 0; k < run;) {
        const int64_t at = loopStart + ((cur - loopStart) % length + length) % length;
        const int part = static_cast<int>(std::min<int64_t>(run - k, loopEnd - at));
        if (!read(at, part, done + k)) return 0;
        k += part;
        cur += part;
        if (k < run) addMarkerPair(context, done + k, "Loop end");
      }
    } else {
      if (!read(cur, run, done)) return 0;
      cur += run;
      if (cur >= dataEnd && !endMarked) {
        addMarkerPair(context, done + run, "Data end", static_cast<int>(dataEnd), 0);
        ++context->counters[1];
        endMarked = true;
      }
    }
    done += run;
  }
  if (!request->forward) cur = context->startPosition - frames;

  if (cut) {
    clearFrames(dst, frames, requested - frames, bytesPerFrame);
    if (!endMarked) {
      addMarkerPair(context, frames, "Data end", static_cast<int>(dataEnd), 0);
      ++context->counters[1];
    }
  } else if (context->postWindow > 0) {
    // Announce what lies in the look-ahead.
    const int64_t ahead = context->postWindow;
    if (loop) {
      const int64_t length = loopEnd - loopStart;
      const int64_t at = loopStart + ((cur - loopStart) % length + length) % length;
      for (int64_t d = loopEnd - at; d <= ahead; d += length)
        addMarkerPair(context, frames + d, "Loop end");
    } else if (context->counters[1] == 0 && dataEnd - cur <= ahead) {
      addMarkerPair(context, frames + (dataEnd - cur), "Data end", static_cast<int>(dataEnd), 0);
      ++context->counters[1];
    }
  }
  context->startPosition = cur;
  return 1;
}
