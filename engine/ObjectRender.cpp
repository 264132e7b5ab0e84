#include "engine/ObjectRender.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "DSP/Dither.h"
#include "core/AccessLocks.h"
#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "core/SettingsSwitches.h"
#include "core/SpinLock.h"
#include "engine/EngineServices.h"
#include "engine/GainStages.h"
#include "engine/MixBuffer.h"
#include "engine/ObjectEffects.h"
#include "engine/ObjectGain.h"
#include "engine/ObjectSource.h"
#include "engine/OutputConversion.h"
#include "engine/StretchFeed.h"

namespace {

constexpr uint32_t kSiStub = 0x8;
constexpr uint32_t kFlagsMonitorInputs = 0x8;
constexpr uint32_t kPiOptionChildFirstOff = 0x1000;
constexpr uint32_t kPiOptionChildSecondOff = 0x800;
constexpr int kSettingSilenceRelease = 151;  // "SilenceDetectionReleaseLength"

std::atomic<const ObjectRenderServices*> gServices{nullptr};
std::atomic<ObjectReaderUpdate> gReaderUpdate{nullptr};

int silenceReleaseFrames() {
  const int frames = GetIniValue(kSettingSilenceRelease);
  return frames > 0 ? frames : kSilenceReleaseFrames;
}

bool mix16() { return MixFormat.load(std::memory_order_relaxed) == kMixFormat16; }

// Zeroes one channel of frames stereo frames from frame `from`.
void zeroChannel(float* buffer, int from, int frames, int channel) {
  if (mix16()) {
    short* b = reinterpret_cast<short*>(buffer) + 2 * from + channel;
    for (int f = 0; f < frames; ++f) b[2 * f] = 0;
  } else {
    float* b = buffer + 2 * from + channel;
    for (int f = 0; f < frames; ++f) b[2 * f] = 0;
  }
}

void invertChannel(float* buffer, int from, int frames, int channel) {
  if (mix16()) {
    short* b = reinterpret_cast<short*>(buffer) + 2 * from + channel;
    for (int f = 0; f < frames; ++f) b[2 * f] = b[2 * f] == -32768 ? 32767 : -b[2 * f];
  } else {
    InvertPolarityStride2(buffer + 2 * from + channel, 2 * frames);
  }
}

// A frame's two values become one (their mean), packed at the area's start.
void foldToMonoInPlace(float* buffer, int from, int frames) {
  if (mix16()) {
    short* b = reinterpret_cast<short*>(buffer) + 2 * from;
    for (int f = 0; f < frames; ++f) b[f] = static_cast<short>((b[2 * f] + b[2 * f + 1]) / 2);
  } else {
    float* b = buffer + 2 * from;
    for (int f = 0; f < frames; ++f) b[f] = 0.5f * (b[2 * f] + b[2 * f + 1]);
  }
}

// Mixes the object's frames [from, from + n) of the scratch buffer (block
// frames) into the track buffer at dstFrame + from.
void mixSegment(SampleInfo* track, float* scratch, float* trackBuffer, int from, int n,
                int dstFrame, unsigned flags, int* filledFrames) {
  int overwrite = (flags & kRenderOverwrite) ? 1 : 0;
  if (filledFrames) {
    int& filled = *filledFrames;
    if (from > filled) {
      ClearMixBuffer(trackBuffer, from - filled, dstFrame + filled, 0);
      filled = from;
    }
    if (from == filled) {
      overwrite = 1;
    } else {
      if (from + n > filled) ClearMixBuffer(trackBuffer, from + n - filled, dstFrame + filled, 0);
      overwrite = 0;
    }
    filled = std::max(filled, from + n);
  }
  if (track->si_Channels == 1) {
    foldToMonoInPlace(scratch, from, n);
    const int pan = (track->si_Flags & kSiFlagsMonoFirst) ? -0x8000 : 0x7FFF;
    MixObjectMono(scratch, 2 * from, trackBuffer, 2 * (dstFrame + from), n, pan, 0, overwrite);
  } else {
    MixObjectStereo(scratch, 2 * from, trackBuffer, 2 * (dstFrame + from), 2 * n, 0, 0, overwrite,
                    0);
  }
}

PlayListEntry* nextObject(PlayListEntry* object) {
  for (ListNode* n = ListNext(&object->ple_Node); n; n = ListNext(n)) {
    auto* o = reinterpret_cast<PlayListEntry*>(n);
    if (o->ple_Kind == kEntryObject) return o;
  }
  return nullptr;
}

// Converts frames stereo frames of an input buffer of a sample kind into
// the mix format at frame `at` of dst.
void inputToMix(const void* input, int kind, float* dst, int at, int frames) {
  const int count = 2 * frames;
  if (mix16()) {
    short* d = reinterpret_cast<short*>(dst) + 2 * at;
    if (kind == 0) {
      std::memcpy(d, input, sizeof(short) * static_cast<size_t>(count));
    } else if (kind == 4) {
      const auto* p = static_cast<const uint8_t*>(input);
      for (int i = 0; i < count; ++i) d[i] = static_cast<short>(p[3 * i + 1] | (p[3 * i + 2] << 8));
    } else {
      const auto* p = static_cast<const int32_t*>(input);
      for (int i = 0; i < count; ++i) d[i] = static_cast<short>(p[i] >> 16);
    }
    return;
  }
  float* d = dst + 2 * at;
  if (kind == 0) {
    Convert16ToFloat(d, static_cast<const short*>(input), count);
  } else if (kind == 4) {
    const auto* p = static_cast<const uint8_t*>(input);
    for (int i = 0; i < count; ++i) {
      const int32_t v =
          static_cast<int32_t>((p[3 * i] << 8) | (p[3 * i + 1] << 16) | (p[3 * i + 2] << 24)) >> 8;
      d[i] = static_cast<float>(v / 8388608.0);
    }
  } else {
    const auto* p = static_cast<const int32_t*>(input);
    for (int i = 0; i < count; ++i) d[i] = static_cast<float>(p[i] / 2147483648.0);
  }
}

// The monitored input of a record-armed track in place of its objects.
void renderMonitoredInput(SampleInfo* track, float* trackBuffer, int frames, int dstFrame,
                          int* filledFrames) {
  const ObjectRenderServices* s = gServices.load(std::memory_order_acquire);
  int kind = 0, available = 0;
  const void* input =
      s && s->trackInputBuffer ? s->trackInputBuffer(track, &kind, &available) : nullptr;
  if (!input || (kind != 0 && kind != 4 && kind != 5) || available < frames) {
    ClearMixBuffer(trackBuffer, frames, dstFrame, 0);
    objectRenderStatus().inputSilenced.fetch_add(1, std::memory_order_relaxed);
  } else {
    inputToMix(input, kind, trackBuffer, dstFrame, frames);
  }
  if (filledFrames) *filledFrames = std::max(*filledFrames, frames);
}

// 1 when the object renders with its source laid out whole (an edge of the
// selected object is being dragged, or the project shows whole sources of
// objects with the mode's state bit), 0 normally, -1 when a whole-source
// mode leaves the object out.
int wholeSourceMode(const ProjektInfo* project, const PlayListEntry* o) {
  const ObjectRenderServices* s = gServices.load(std::memory_order_acquire);
  if (s && s->objectEdgeDragActive && (o->ple_Flags & kPleFlagSelected) &&
      s->objectEdgeDragActive())
    return 1;
  const uint32_t mode = project->pi_OutputMode;
  const bool first = (mode & kPiModeWholeSource1) != 0, second = (mode & kPiModeWholeSource2) != 0;
  if (!first && !second) return 0;
  if ((first && (o->ple_State & kPleStateWholeSource1)) ||
      (second && (o->ple_State & kPleStateWholeSource2)))
    return 1;
  return -1;
}

// Lays the object's source out whole for one render and restores the
// object's fields afterwards.
class WholeSourceLayout {
 public:
  WholeSourceLayout(PlayListEntry* o, const ProjektInfo* project, int whole)
      : o_(whole > 0 ? o : nullptr) {
    if (!o_) return;
    saved_[0] = o->ple_StartZeit;
    saved_[1] = o->ple_SourceStart;
    saved_[2] = o->ple_SourceEnd;
    saved_[3] = o->ple_EndZeit;
    saved_[4] = o->ple_AudibleEnd;
    fades_[0] = o->ple_FadeIn;
    fades_[1] = o->ple_FadeOut;
    const double factor = o->ple_RateFactor > 0.0f ? o->ple_RateFactor : 1.0;
    const int64_t length = o->ple_Project ? std::llround(o->ple_Project->pi_Length / factor) : 0;
    const int64_t origin = o->ple_StartZeit - o->ple_SourceStart;
    int64_t end = origin + length;
    if (end > project->pi_Length || (o->ple_Flags & kPleFlagLoop)) end = project->pi_Length;
    o->ple_StartZeit = std::max<int64_t>(origin, 0);
    o->ple_SourceStart = origin < 0 ? -origin : 0;
    o->ple_SourceEnd = length;
    o->ple_EndZeit = o->ple_AudibleEnd = std::max(end, o->ple_StartZeit);
    o->ple_FadeIn = o->ple_FadeOut = 0;
  }
  ~WholeSourceLayout() {
    if (!o_) return;
    o_->ple_StartZeit = saved_[0];
    o_->ple_SourceStart = saved_[1];
    o_->ple_SourceEnd = saved_[2];
    o_->ple_EndZeit = saved_[3];
    o_->ple_AudibleEnd = saved_[4];
    o_->ple_FadeIn = fades_[0];
    o_->ple_FadeOut = fades_[1];
  }
  WholeSourceLayout(const WholeSourceLayout&) = delete;
  WholeSourceLayout& operator=(const WholeSourceLayout&) = delete;

 private:
  PlayListEntry* o_;
  int64_t saved_[5] = {};
  int32_t fades_[2] = {};
};

}  // namespace

void SetObjectReaderUpdate(ObjectReaderUpdate update) {
  gReaderUpdate.store(update, std::memory_order_release);
}

ObjectReaderUpdate GetObjectReaderUpdate() { return gReaderUpdate.load(std::memory_order_acquire); }

void SetObjectRenderServices(const ObjectRenderServices* services) {
  gServices.store(services, std::memory_order_release);
}

const unsigned char kObjectStepsNone[] = {'H', 0};
const unsigned char kObjectStepsPanEffects[] = {'K', 0x04, 'E', 0x02, 'F', 'G', 'I', 0};

ObjectRenderStatus& objectRenderStatus() {
  static ObjectRenderStatus status;
  return status;
}

int64_t ObjectAudibleEnd(const PlayListEntry* o) {
  return o->ple_AudibleEnd > o->ple_StartZeit ? o->ple_AudibleEnd : o->ple_EndZeit;
}

int IsObjectStretched(const PlayListEntry* o) {
  return o && (o->ple_Options & (0x21000000u | 0x20u)) ? 1 : 0;
}

int GetObjectStretchEngineFlag(const PlayListEntry*) { return 0; }

int IsObjectSilenced(const PlayListEntry* o, const SampleInfo*) {
  if (!o) return 1;
  if ((o->ple_Flags & kPleFlagFirstOff) && (o->ple_Flags & kPleFlagSecondOff)) return 1;
  return (o->ple_State & (kPleStateMuted | kPleStateMutedToo)) ? 1 : 0;
}

template <typename T>
static void runSteps(const unsigned char* steps, T* buffer, int frames, PlayListEntry* object) {
  if (!steps || !buffer || !object || frames <= 0) return;
  // The steps run under the play lock (re-entrant; the renderer may hold it).
  CPlayLock lock(0);
  for (const unsigned char* s = steps; *s && *s != 200; ++s) {
    if ((*s == 'K' || *s == 'F') && !lock.IsHeld()) lock.Lock();
    if (*s == 'K') {
      if constexpr (sizeof(T) == 2)
        ApplyObjectPan16(buffer, frames, object);
      else
        ApplyObjectPanFloat(buffer, frames, object);
    } else if (*s == 'F' && ObjectHasPlugins(object)) {
      std::memset(buffer, 0, sizeof(T) * 2 * static_cast<size_t>(frames));
      objectRenderStatus().effectsNotRun.fetch_add(1, std::memory_order_relaxed);
    }
  }
}

void RunObjectSteps16(const unsigned char* steps, short* buffer, int frames,
                      PlayListEntry* object) {
  runSteps(steps, buffer, frames, object);
}

void RunObjectStepsFloat(const unsigned char* steps, float* buffer, int frames,
                         PlayListEntry* object) {
  runSteps(steps, buffer, frames, object);
}

int ReadObjectBlock(PlayUnit* unit, ObjectRenderContext* context, PlayListEntry* o,
                    SampleInfo* track, float* buffer, int frames, int64_t position, int dstFrame,
                    int64_t, int readSource) {
  if (!context || !context->project || !o || !buffer) return 0;
  if (frames <= 0) return 1;
  if (ObjectNeedsStretch(o)) return RenderStretchedObject(o, buffer, frames, dstFrame);
  SampleInfo* source = o->ple_Sample;
  if (!source) return 0;
  const bool is16 = mix16();
  const int channels = source->si_Channels >= 2 ? 2 : 1;
  const int base = 2 * dstFrame;

  if (GetObjectEffect(o, 0)) {
    if (!ReadObjectThroughEffect(unit, context, o, track, buffer, frames, position, dstFrame,
                                 readSource))
      return 0;
  } else if (!readSource) {
    ClearMixBuffer(buffer, frames, dstFrame, 0);
  } else {
    const int64_t sourcePos = position + o->ple_SourceStart - o->ple_StartZeit;
    const int64_t loopLength = o->ple_LoopEnd - o->ple_LoopStart;
    if (!(o->ple_Flags & kPleFlagLoop) || loopLength <= 0) {
      int n = frames;
      if (sourcePos + frames > o->ple_SourceEnd) {
        ClearMixBuffer(buffer, frames, dstFrame, 0);
        n = static_cast<int>(std::clamp<int64_t>(o->ple_SourceEnd - sourcePos, 0, frames));
      }
      if (n > 0 && !ReadObjectSource(unit, context, o, track, n * channels, source, buffer,
                                     sourcePos * channels, base, 0))
        return 0;
    } else {
      int64_t at = o->ple_LoopStart +
                   ((sourcePos - o->ple_LoopStart) % loopLength + loopLength) % loopLength;
      for (int done = 0; done < frames;) {
        const int n = static_cast<int>(std::min<int64_t>(frames - done, o->ple_LoopEnd - at));
        if (!ReadObjectSource(unit, context, o, track, n * channels, source, buffer, at * channels,
                              base + done * channels, 0))
          return 0;
        done += n;
        at = o->ple_LoopStart;
      }
    }
    if (channels == 1) {
      if (is16)
        MonoToStereo16(reinterpret_cast<short*>(buffer) + base, frames);
      else
        MonoToStereoFloat(buffer, dstFrame, frames);
    }
  }

  if (o->ple_State & kPleStateSilent) {
    if (!IsMixBlockSilent(buffer, 2, frames, dstFrame)) {
      o->ple_State &= ~kPleStateSilent;
      o->ple_SilentFrames = 0;
    } else if (!is16) {
      ClearMixBuffer(buffer, frames, dstFrame, 0);
    }
  }
  if ((o->ple_Flags & kPleFlagNoProcessing) || (o->ple_State & kPleStateSilent)) return 1;

  const bool bothOff = (o->ple_Flags & kPleFlagFirstOff) && (o->ple_Flags & kPleFlagSecondOff);
  if ((o->ple_State & kPleStateMutedToo) || bothOff) {
    ClearMixBuffer(buffer, frames, dstFrame, 0);
  } else {
    if (o->ple_Flags & kPleFlagFirstOff) zeroChannel(buffer, dstFrame, frames, 0);
    if (o->ple_Flags & kPleFlagSecondOff) zeroChannel(buffer, dstFrame, frames, 1);
    // A child project rendered for playback silences channels by its options.
    const ProjektInfo* vip = context->project;
    if ((vip->pi_OutputMode & kPiOutputModeChildProject) &&
        OfflineRenderOptions.load(std::memory_order_relaxed) < 0) {
      if (vip->pi_Options & kPiOptionChildFirstOff) zeroChannel(buffer, dstFrame, frames, 0);
      if (vip->pi_Options & kPiOptionChildSecondOff) zeroChannel(buffer, dstFrame, frames, 1);
    }
    if (is16) {
      RunObjectSections16(vip, o, reinterpret_cast<short*>(buffer) + base, frames);
      RunObjectSteps16(kObjectStepsPanEffects, reinterpret_cast<short*>(buffer) + base, frames, o);
    } else {
      FlushDenormals(buffer + base, 2 * frames, 1);
      RunObjectSectionsFloat(vip, o, buffer + base, frames);
      RunObjectStepsFloat(kObjectStepsPanEffects, buffer + base, frames, o);
    }
    if (o->ple_Flags & kPleFlagInvertFirst) invertChannel(buffer, dstFrame, frames, 0);
    if (o->ple_Flags & kPleFlagInvertSecond) invertChannel(buffer, dstFrame, frames, 1);
  }

  // Silence detection: a long silent stretch pauses the processing.
  if (IsMixBlockSilent(buffer, 2, frames, dstFrame)) {
    o->ple_SilentFrames += frames;
    if (o->ple_SilentFrames > silenceReleaseFrames()) o->ple_State |= kPleStateSilent;
  } else {
    o->ple_SilentFrames = 0;
  }
  return 1;
}

int ReadObjectWithLatency(PlayUnit* unit, ObjectRenderContext* context, PlayListEntry* object,
                          SampleInfo* track, float* buffer, int frames, int64_t position,
                          int dstFrame, int64_t blockStart, int readSource) {
  const int latency = GetObjectEffectLatency(object);
  if (!ReadObjectBlock(unit, context, object, track, buffer, frames, position + latency, dstFrame,
                       blockStart, readSource))
    return 0;
  if (context && context->project && (context->project->pi_Flags & 0x1)) return 1;
  // A latency that grew while the block was read: the block moves by the
  // growth and its end is read again.
  const int grown = GetObjectEffectLatency(object) - latency;
  if (grown <= 0) return 1;
  object->ple_State &= ~kPleStateSilent;
  object->ple_SilentFrames = 0;
  if (grown > frames) return 0;
  const size_t width = mix16() ? sizeof(short) : sizeof(float);
  auto* base = reinterpret_cast<uint8_t*>(buffer) + 2 * width * static_cast<size_t>(dstFrame);
  std::memmove(base, base + 2 * width * static_cast<size_t>(grown),
               2 * width * static_cast<size_t>(frames - grown));
  return ReadObjectBlock(unit, context, object, track, buffer, grown,
                         position + latency + grown + (frames - grown), dstFrame + frames - grown,
                         blockStart, readSource);
}

int RenderObject(PlayUnit* unit, ObjectRenderContext* context, PlayListEntry* o, SampleInfo* track,
                 float* scratch, float* trackBuffer, int frames, int dstFrame, int64_t blockStart,
                 unsigned flags, int* filledFrames) {
  if (!context || !context->project || !o || !track || !scratch || !trackBuffer) return 0;
  SampleInfo* source = o->ple_Sample;
  if (!source || (source->si_Flags & kSiStub) || frames <= 0) return 1;
  if ((o->ple_State & kPleStateRecording) && !(flags & kRenderRecorded) &&
      IsVipRecording(context->project))
    return 1;

  const int tailLength = ObjectHasEffectTail(o, context, (flags & kRenderAskTail) ? 1 : 0)
                             ? ObjectTailFrames(o, context)
                             : 0;
  const int64_t start = o->ple_StartZeit;
  const int64_t audibleEnd = ObjectAudibleEnd(o);
  int64_t objectEnd = audibleEnd;
  if (PlayListEntry* next = nextObject(o))
    if (!(next->ple_Flags & kPleFlagOverlapsPrevious) && next->ple_StartZeit < objectEnd)
      objectEnd = std::max(start, next->ple_StartZeit);
  const int64_t tailEnd = objectEnd + tailLength;
  const int64_t blockEnd = blockStart + frames;
  if (blockEnd <= start || blockStart >= tailEnd) return 1;
  if (ObjectReaderUpdate update = gReaderUpdate.load(std::memory_order_acquire))
    update(context->project, o, blockStart, blockEnd);

  const int64_t from = std::max(start, blockStart);
  const int64_t to = std::min(objectEnd, blockEnd);
  if (from < to &&
      !ReadObjectWithLatency(unit, context, o, track, scratch, static_cast<int>(to - from), from,
                             static_cast<int>(from - blockStart), blockStart, 1))
    return 0;

  const int64_t fadeIn = std::max(0, o->ple_FadeIn);
  const int64_t fadeOut = std::max(0, o->ple_FadeOut);
  const bool fades = (track->si_Flags2 & kSiFlags2Fades) != 0;
  const int64_t fadeInEnd = start + fadeIn;
  // The fade-out runs on fade tracks only; elsewhere the body (with the
  // object's volume) reaches the audible end. A fade-out that would start
  // inside the fade-in starts at the fade-in's end.
  const int64_t fadeOutOrigin = audibleEnd - fadeOut;
  const bool fadeOutOn = fadeOut > 0 && fades;
  const int64_t bodyEnd = fadeOutOn ? std::max(fadeOutOrigin, fadeInEnd) : audibleEnd;

  auto segment = [&](int64_t s, int64_t e, auto&& apply) {
    s = std::max(s, from);
    e = std::min(e, to);
    if (s < e) apply(s, e, 2 * static_cast<int>(s - blockStart), 2 * static_cast<int>(e - s));
  };
  const float volume = static_cast<float>(o->ple_Volume);

  segment(start, fadeInEnd, [&](int64_t s, int64_t e, int first, int values) {
    ApplyObjectVolumeCurve(scratch, first, s - start, e - start, track, o, 2);
    if (o->ple_State & kPleStateFadeInOff)
      ApplyGain(scratch, first, values, volume);
    else if (!ApplyObjectFadeCurve(scratch, first, s - start, e - start, fadeIn, o, kCurveFadeIn,
                                   2))
      FadeIn(scratch, first, o, track, static_cast<int>(2 * fadeIn),
             2 * static_cast<int>(s - start), values, 2);
  });
  segment(fadeInEnd, bodyEnd, [&](int64_t s, int64_t e, int first, int values) {
    ApplyObjectVolumeCurve(scratch, first, s - start, e - start, track, o, 2);
    ApplyGain(scratch, first, values, volume);
  });
  if (fadeOutOn) {
    segment(bodyEnd, audibleEnd, [&](int64_t s, int64_t e, int first, int values) {
      ApplyObjectVolumeCurve(scratch, first, s - start, e - start, track, o, 2);
      if (o->ple_State & kPleStateFadeOutOff)
        ApplyGain(scratch, first, values, volume);
      else if (!ApplyObjectFadeCurve(scratch, first, s - fadeOutOrigin, e - fadeOutOrigin, fadeOut,
                                     o, kCurveFadeOut, 2))
        FadeOut(scratch, first, o, track, static_cast<int>(2 * fadeOut),
                2 * static_cast<int>(s - fadeOutOrigin), values, 2);
    });
  }

  if (from < to)
    mixSegment(track, scratch, trackBuffer, static_cast<int>(from - blockStart),
               static_cast<int>(to - from), dstFrame, flags, filledFrames);

  // The effect tail: the effects' output for silence after the audible end.
  if (tailLength > 0 && (fadeOut == 0 || !fades)) {
    const int64_t ts = std::max(audibleEnd, blockStart);
    const int64_t te = std::min({audibleEnd + tailLength, tailEnd, blockEnd});
    if (ts < te) {
      const int at = static_cast<int>(ts - blockStart), n = static_cast<int>(te - ts);
      if (!ReadObjectWithLatency(unit, context, o, track, scratch, n, ts, at, blockStart, 0))
        return 0;
      ApplyObjectVolumeCurve(scratch, 2 * at, ts - start, te - start, track, o, 2);
      ApplyGain(scratch, 2 * at, 2 * n, volume);
      mixSegment(track, scratch, trackBuffer, at, n, dstFrame, flags, filledFrames);
    }
  }
  if (tailLength > 0 && tailEnd <= blockEnd) StopObjectEffectsPlay(o);
  return 1;
}

int RenderTrackObjects(PlayUnit* unit, ObjectRenderContext* context, SampleInfo* track,
                       float* scratch, float* trackBuffer, int64_t blockStart, int frames,
                       int dstFrame, unsigned flags, int* filledFrames) {
  if (!context || !context->project) return 0;
  if (!track || (track->si_State & kSiStateNotRendered)) return 1;
  if ((static_cast<uint32_t>(MainSettings.Flags) & kFlagsMonitorInputs) &&
      (track->si_Flags2 & kSiFlags2MonitorInput)) {
    renderMonitoredInput(track, trackBuffer, frames, dstFrame, filledFrames);
    return 1;
  }
  if (const ObjectRenderServices* s = gServices.load(std::memory_order_acquire))
    if (s->computeTrackObjectOverlaps) s->computeTrackObjectOverlaps(track);
  int seen = 0;
  for (ListNode* n = ListFirst(&track->si_Objects); n && seen < track->si_ObjectCount;
       n = ListNext(n)) {
    auto* o = reinterpret_cast<PlayListEntry*>(n);
    if (o->ple_Kind != kEntryObject) continue;
    ++seen;
    if (!SpinLockEnter(&o->ple_UseLock, 0, 0)) {
      objectRenderStatus().lockSkips.fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    int result = 1;
    if (o->ple_Project && o->ple_Project != context->project && !IsObjectSilenced(o, track)) {
      const int whole = wholeSourceMode(context->project, o);
      if (whole >= 0) {
        WholeSourceLayout layout(o, context->project, whole);
        if (whole) {
          ClearMixBuffer(scratch, frames, 0, 0);
          ClearMixBuffer(trackBuffer, frames, dstFrame, 0);
        }
        result = RenderObject(unit, context, o, track, scratch, trackBuffer, frames, dstFrame,
                              blockStart, flags, filledFrames);
      }
    }
    SpinLockLeave(&o->ple_UseLock);
    if (!result) return 0;
  }
  return 1;
}
