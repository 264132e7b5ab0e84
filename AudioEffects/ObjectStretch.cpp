#include "AudioEffects/ObjectStretch.h"

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>

#include "AudioEffects/EffectBlockProcessing.h"
#include "AudioEffects/EffectFactory.h"
#include "core/AccessLocks.h"
#include "core/ProjectRecords.h"

namespace {

std::atomic<const ObjectStretchServices*> gServices{nullptr};

const ObjectStretchServices* Services() { return gServices.load(); }

constexpr uint32_t kPleSelectedBit = 0x1;
constexpr uint32_t kSourceKindBits = 0x3;         // si_Flags: RAM or disk sample
constexpr uint32_t kChildProjectBit = 0x4000000;  // pi_OutputMode
constexpr unsigned kTempoFactorFlags = 0x4001;
constexpr unsigned kReadEffect = 0x100;
constexpr unsigned kFlagMarked = 4;
constexpr unsigned kFlagHighQuality = 16;

// The object-effect operations through the services; without them the
// object has no tempo/pitch effect.
float GetObjectPitchShift(PlayListEntry* object, unsigned flags) {
  const ObjectStretchServices* s = Services();
  return s && s->getObjectPitchShift ? s->getObjectPitchShift(object, flags) : 0.0f;
}
void SetObjectPitchShift(PlayListEntry* object, float semitones, unsigned flags, int value) {
  const ObjectStretchServices* s = Services();
  if (s && s->setObjectPitchShift) s->setObjectPitchShift(object, semitones, flags, value);
}
float GetObjectTempoFactor(PlayListEntry* object, unsigned kind, int value) {
  const ObjectStretchServices* s = Services();
  return s && s->getObjectTempoFactor ? s->getObjectTempoFactor(object, kind, value) : 1.0f;
}
void SetObjectTempoFactor(PlayListEntry* object, float factor, unsigned flags) {
  const ObjectStretchServices* s = Services();
  if (s && s->setObjectTempoFactor) s->setObjectTempoFactor(object, factor, flags);
}
int GetObjectStretchMode(PlayListEntry* object, unsigned flags) {
  const ObjectStretchServices* s = Services();
  return s && s->getObjectStretchMode ? s->getObjectStretchMode(object, flags) : 0;
}
void SetObjectStretchMode(PlayListEntry* object, int mode, unsigned flags) {
  const ObjectStretchServices* s = Services();
  if (s && s->setObjectStretchMode) s->setObjectStretchMode(object, mode, flags);
}
bool TestObjectTempoPitchFlag(PlayListEntry* object, unsigned flag) {
  const ObjectStretchServices* s = Services();
  return s && s->testObjectTempoPitchFlag && s->testObjectTempoPitchFlag(object, flag, 0);
}
void SetObjectTempoPitchOptions(PlayListEntry* object, int options, int optionByte,
                                unsigned flags) {
  const ObjectStretchServices* s = Services();
  if (s && s->setObjectTempoPitchOptions)
    s->setObjectTempoPitchOptions(object, options, optionByte, flags, nullptr);
}
float GetObjectTempoPitchValue(PlayListEntry* object, int which) {
  const ObjectStretchServices* s = Services();
  return s && s->getObjectTempoPitchValue ? s->getObjectTempoPitchValue(object, which) : 0.0f;
}
void ReleaseEmptyObjectEffects(PlayListEntry* object, int release) {
  const ObjectStretchServices* s = Services();
  if (s && s->releaseEmptyObjectEffects) s->releaseEmptyObjectEffects(object, release);
}
bool TransportRunning() {
  const ObjectStretchServices* s = Services();
  return s && s->transportRunning && s->transportRunning();
}

bool Differs(float value, float from) { return std::fabs(value - from) >= 1e-6f; }

PlayListEntry* AsObject(ListNode* node) {
  auto* entry = reinterpret_cast<PlayListEntry*>(node);
  return entry->ple_Kind == kEntryObject ? entry : nullptr;
}

template <typename Visit>
void ForEachObject(ProjektInfo* project, Visit visit) {
  for (ListNode* t = ListFirst(&project->pi_Samples); t; t = ListNext(t)) {
    auto* track = reinterpret_cast<SampleInfo*>(t);
    for (ListNode* n = ListFirst(&track->si_Objects); n; n = ListNext(n)) {
      if (PlayListEntry* object = AsObject(n)) visit(track, object);
    }
  }
}

bool NameIs(const MarkerListEntry* marker, const char* wanted) {
  const char* name = marker->mle_Name ? marker->mle_Name : marker->mle_ShortName;
  for (;; ++name, ++wanted) {
    const int a = std::tolower(static_cast<unsigned char>(*name));
    const int b = std::tolower(static_cast<unsigned char>(*wanted));
    if (a != b) return false;
    if (a == 0) return true;
  }
}

// The first "Data end" marker of the context: its position (an offset from
// the block) and its second position (an absolute position).
bool FindEndMarkers(AudioFillContext* context, int64_t* offset, int64_t* absolute) {
  for (ListNode* n = ListFirst(&context->markers); n; n = ListNext(n)) {
    const auto* marker = reinterpret_cast<const MarkerListEntry*>(n);
    if (!NameIs(marker, "Data end")) continue;
    *offset = marker->mle_Start;
    *absolute = marker->mle_End;
    return true;
  }
  return false;
}

void SetStretchEnd(AudioFillContext* context, int64_t end, float rate) {
  if (end < 0 || !(std::fabs(rate) >= 1e-6f)) return;
  const ObjectStretchServices* s = Services();
  if (s && s->setStretchEnd) s->setStretchEnd(context, end, rate);
}

void FreeContextMarkers(AudioFillContext* context) {
  while (ListNode* node = ListRemHeadRaw(&context->markers, &context->markerCount, -2))
    FreeMarkerListEntry(reinterpret_cast<MarkerListEntry*>(node));
}

// Makes sure the reading effect holds n bytes of input and hands the
// context's target its share of them.
void BufferStretchInput(AudioFillContext* context, CAudioEffect* reader) {
  FreeContextMarkers(context);
  const bool hasTarget = context->target != nullptr && context->targetBytes > 0;
  const int n =
      hasTarget || (context->flags & kFillContextEnded) ? context->targetBytes : context->workBytes;
  if (n <= 0) return;
  void* target = context->target;
  const int targetBytes = context->targetBytes;
  uint8_t* block = reader->GetInputBlock(n, false, nullptr);
  context->target = target;
  context->targetBytes = targetBytes;
  if (block == nullptr) return;
  int copied = 0;
  if (target != nullptr && targetBytes > 0) {
    copied = targetBytes < n ? targetBytes : n;
    std::memcpy(target, block, static_cast<size_t>(copied));
  }
  if (n > copied) reader->PutBackInput(block + copied, n - copied);
}

}  // namespace

void SetObjectStretchServices(const ObjectStretchServices* services) { gServices.store(services); }
const ObjectStretchServices* GetObjectStretchServices() { return gServices.load(); }

AudioFillContext* GetGlobalFillContext() {
  static AudioFillContext* context = [] {
    static AudioFillContext record;
    InitFillContext(&record, false);
    return &record;
  }();
  return context;
}

bool IsRateFactorActive(float factor) { return factor > 0.0f && Differs(factor, 1.0f); }

void ApplyObjectTimeStretch(PlayListEntry* object, ProjektInfo* project, int force) {
  (void)project;
  if (object == nullptr || (object->ple_Options & kPleStretchLeftAlone)) return;
  CPlayLock lock;
  const uint32_t options = object->ple_Flags2;
  const bool resample = (options & kStretchResample) != 0;
  float factor = object->ple_RateFactor;
  if (!(factor > 0.0f)) factor = 1.0f;  // also NaN
  const float low = resample ? 0.1f : 0.25f;
  const float high = resample ? 10.0f : 4.0f;
  if (factor < low) factor = low;
  if (factor > high) factor = high;
  object->ple_RateFactor = factor;
  SetObjectTempoFactor(object, factor, kTempoFactorFlags);
  if (!TransportRunning()) SetObjectStretchMode(object, 0, 0);

  const float pitch = GetObjectPitchShift(object, kReadEffect);
  const float tempo = GetObjectTempoFactor(object, kReadEffect, 0);
  const bool pitchChanged = Differs(pitch, 0.0f);
  const bool marked = TestObjectTempoPitchFlag(object, kFlagMarked);
  const bool changed = force != 0 || Differs(tempo, 1.0f);

  int mode;
  if (resample) {
    if (!changed && !marked) return;
    const bool variant = (options & kStretchResampleVariant) != 0;
    if (variant || marked) {
      SetObjectStretchMode(object, 0x80, 1);
      SetObjectTempoPitchOptions(object, 0x10, variant && marked ? 1 : 0, 1);
      return;
    }
    mode = 0x1;
  } else if (options & kStretchMonophone) {
    if (!changed && !pitchChanged && !marked) {
      const float value = GetObjectTempoPitchValue(object, 0);
      if (value >= -0.001f && value <= 0.001f) return;
    }
    mode = 0x10;
  } else {
    if (!changed && !pitchChanged && !marked) return;
    static constexpr struct {
      uint32_t bit;
      int mode;
    } kOrder[] = {{0x10, 0x4},        {0x20000, 0x20},     {0x200000, 0x200},
                  {0x1000000, 0x400}, {0x10000000, 0x800}, {0x20000000, 0x1000}};
    mode = 0x8;
    for (const auto& o : kOrder) {
      if (options & o.bit) {
        mode = o.mode;
        break;
      }
    }
  }
  SetObjectStretchMode(object, mode, 1);
}

bool StretchModeToSettings(int mode, int* resampleFlag, int* algorithmIndex, int* resampleVariant) {
  for (const StretchModeRow& row : kStretchModes) {
    if (row.mode != mode) continue;
    if (resampleFlag) *resampleFlag = row.resampleFlag;
    if (algorithmIndex) *algorithmIndex = row.algorithmIndex;
    if (resampleVariant) *resampleVariant = row.resampleVariant;
    return true;
  }
  return false;
}

bool StretchModeFromSettings(int kind, int algorithmIndex, int resampleVariant, int* mode) {
  for (const StretchModeRow& row : kStretchModes) {
    const bool match = kind == 1 ? row.resampleFlag == 1 && row.resampleVariant == resampleVariant
                                 : row.algorithmIndex == algorithmIndex;
    if (!match) continue;
    if (mode) *mode = row.mode;
    return true;
  }
  return false;
}

int StretchModeFromOptions(const PlayListEntry* object) {
  if (object == nullptr) return 0;
  const uint32_t options = object->ple_Flags2;
  if ((options & kStretchOptionMask) == 0) return 0x8;
  const bool variant = (options & kStretchResampleVariant) != 0;
  int mode = 0;
  for (const StretchModeRow& row : kStretchModes) {
    if (row.optionBits == 0 || (options & row.optionBits) != row.optionBits) continue;
    if (row.resampleFlag == 1 && variant != (row.resampleVariant != 0)) continue;
    mode = row.mode;
  }
  return mode;
}

unsigned StretchModeToOptionBit(int mode) {
  switch (mode) {
    case 0x4:
      return 0x10;
    case 0x10:
      return 0x10000;
    case 0x20:
      return 0x20000;
    case 0x80:
      return 0x20;
    case 0x200:
      return 0x200000;
    case 0x400:
      return 0x1000000;
    case 0x800:
      return 0x10000000;
    case 0x1000:
      return 0x20000000;
    default:
      return 0;
  }
}

bool SyncObjectStretchOptions(PlayListEntry* object, unsigned flags) {
  if (object == nullptr) return false;
  const int mode = GetObjectStretchMode(object, flags);
  if (mode == 0) return true;
  uint32_t options = object->ple_Flags2 & ~kStretchOptionMask;
  if (mode & 0x101) {
    options = (options | kStretchResample) & ~kStretchResampleVariant;
  } else {
    const unsigned bit = StretchModeToOptionBit(mode);
    if (bit == kStretchResample) {
      const bool easyOnly = TestObjectTempoPitchFlag(object, kFlagMarked) &&
                            !TestObjectTempoPitchFlag(object, kFlagHighQuality);
      if (easyOnly)
        options &= ~kStretchResampleVariant;
      else
        options |= kStretchResampleVariant;
    }
    options |= bit;
  }
  object->ple_Flags2 = options;
  return true;
}

void ShiftSelectedObjectsPitch(ProjektInfo* project, float semitones) {
  if (project == nullptr || project->pi_Kind != kProjektKindVip) return;
  if (ListFirst(&project->pi_Samples) == nullptr) return;
  const ObjectStretchServices* s = Services();
  bool any = false;
  ForEachObject(project, [&](SampleInfo* track, PlayListEntry* object) {
    if (!(object->ple_Flags & kPleSelectedBit) || (object->ple_Flags2 & kStretchResample)) return;
    SetObjectPitchShift(object, GetObjectPitchShift(object, 0) + semitones, 1, 0);
    ApplyObjectTimeStretch(object, nullptr, 0);
    if (!any && project->pi_CurrentDisplay >= 0 && s && s->showPitchTooltip)
      s->showPitchTooltip(project, track, object, project->pi_CurrentDisplay);
    if (s && s->flagTrackRedraw) s->flagTrackRedraw(project, track);
    any = true;
  });
  if (any && s && s->redrawFlaggedTracks) s->redrawFlaggedTracks(project, 0, 1);
}

bool ShiftPitchByRangeEndCommand(ProjektInfo* project, int command, unsigned mouseMode) {
  if (command != kCmdRangeEndLeft && command != kCmdRangeEndRight) return false;
  if (!(mouseMode & kMouseModePitch) || project == nullptr) return false;
  if (project->pi_Kind != kProjektKindVip) return false;
  bool selected = false;
  ForEachObject(project, [&](SampleInfo*, PlayListEntry* object) {
    if (object->ple_Flags & kPleSelectedBit) selected = true;
  });
  if (!selected) return false;
  ShiftSelectedObjectsPitch(project, command == kCmdRangeEndLeft ? -0.01f : 0.01f);
  return true;
}

void PrepareObjectStretchPlay(ProjektInfo* project) {
  if (project == nullptr) return;
  ForEachObject(project, [&](SampleInfo*, PlayListEntry* object) {
    if (object->ple_Sample && (object->ple_Sample->si_Flags & kSourceKindBits))
      ApplyObjectTimeStretch(object, project, 0);
  });
  AudioFillContext* global = GetGlobalFillContext();
  global->flags &= ~kFillContextEnded;
  FlushFillContext(global);
}

void EndObjectStretchPlay(ProjektInfo* project) {
  if (project == nullptr) return;
  if (project->pi_Kind == kProjektKindVip && !(project->pi_OutputMode & kChildProjectBit)) {
    ForEachObject(project,
                  [](SampleInfo*, PlayListEntry* object) { ReleaseEmptyObjectEffects(object, 1); });
  }
  AudioFillContext* global = GetGlobalFillContext();
  FlushFillContext(global);
  ClearFillContext(global);
}

void FlushFillContext(AudioFillContext* context) {
  if (context == nullptr || context->stretchMode == 0 || context->stretchMode == 0x1) return;
  const ObjectStretchServices* s = Services();
  if (s && s->flushStretchState) s->flushStretchState(context);
}

int FetchStretchInput(AudioFillContext* context, int64_t position, float rate) {
  if (context == nullptr) return 0;
  const AudioFillSource* source = context->source;
  if (source && source->kind == kFillSourceEffect && source->data &&
      source->size >= static_cast<int32_t>(sizeof(EffectSourceRecord))) {
    const auto* record = static_cast<const EffectSourceRecord*>(source->data);
    if (auto* reader = dynamic_cast<CTempoPitchEff*>(record->requester))
      BufferStretchInput(context, reader);
  }
  if (position < 0) return 0;
  int64_t offset = 0;
  int64_t absolute = -1;
  if (!FindEndMarkers(context, &offset, &absolute) || offset <= 0) return 0;
  SetStretchEnd(context, absolute >= 0 ? absolute : position + offset, rate);
  return 0;
}
