// The records of an effect's block processing: the fill source a caller
// hands in, the fill context that the fill callback receives, the ratio
// record of one processing call, and the fill context helpers. The
// processing itself (ProcessBlock, Process, the fill path, ProcessFromFill)
// is implemented on CAudioEffect in EffectBlockProcessing.cpp.
//
// ProcessBlock and everything it calls run on the playback or driver thread:
// they take no effect lock and allocate nothing once the effect's fill
// buffer is sized (EnsureFillBuffer at play start). The fill context belongs
// to its effect; SetFillFunction and ClearFillFunction change it under the
// effect lock from the play transitions.
#pragma once

#include <cstdint>

#include "AudioEffects/IAudioEffect.h"
#include "core/Lists.h"

struct MarkerListEntry;
struct RubberCurve;

// Kinds of fill sources: 0..3 the arrangement's renderers, 4 a track of a
// project, 5 another effect.
inline constexpr int kFillSourceTrack = 4;
inline constexpr int kFillSourceEffect = 5;

struct AudioFillSource {
  int32_t kind = 0;
  void* data = nullptr;
  int32_t size = 0;
  int32_t owned = 0;  // 1: the descriptor and its data belong to the holder
  void (*freeCallback)(void* data) = nullptr;
};

// Consumption ratio of one processing call: an effect that consumed input at
// another ratio, or sets the flag, makes the block discard buffered input.
struct AudioRatioRecord {
  float ratio = 1.0f;
  uint8_t flag = 0;
};

// The caller's record of a push call (ProcessFromFill): how many bytes of
// lead-in the caller allows to be silenced while a refill is pending.
struct AudioProcessRequest {
  int32_t allowance = 0;
};

inline constexpr uint32_t kFillContextEnded = 0x1;
inline constexpr uint32_t kFillContextFlag2 = 0x2;
inline constexpr uint32_t kFillContextPassMarkers = 0x4;

struct AudioFillContext {
  AudioFillSource* source = nullptr;  // owned copy for a kind-5 source
  int32_t configuredMode = 0;
  AudioFillCallback callback = nullptr;
  int32_t stretchMode = 0;
  float stretchValues[3] = {0.0f, 1.0f, 0.0f};
  ListHead markers{};  // MarkerListEntry, positions in sample frames
  int32_t markerCount = 0;
  ListHead curves{};  // automation curve copies (RubberCurve)
  int32_t curveCount = 0;
  ListHead markerCopies{};  // position markers (entries of kind 3)
  int32_t markerCopyCount = 0;
  int32_t markerWord = 0;
  int32_t markerId = -1;  // 0: "C" markers are collected
  int32_t preWindow = 0;
  int32_t postWindow = 0;
  double blockStart = 0.0;
  double blockEnd = 0.0;
  double objectStart = -1.0;
  double objectEnd = -1.0;
  int32_t pending = 0;
  double origin = 0.0;
  double rateInverse = 0.0;
  double thirdValue = 0.0;
  void* target = nullptr;
  int32_t targetBytes = 0;
  void* secondPointer = nullptr;
  void* stretchStates[2] = {nullptr, nullptr};
  int32_t engineWord = 0;
  int32_t counters[2] = {0, 0};
  int32_t is16Bit = 1;
  int32_t isFloat = 0;
  int64_t startPosition = -1;
  uint32_t flags = 0;
  int32_t passThrough = 0;  // belongs to the members of a chain; the chain only copies it
  char endTag[10] = "<<END>>";
  // The work buffer InitFillContext gives a context with stretch mode 1.
  void* workBuffer = nullptr;
  int32_t workBytes = 0;
};

// The data record of a kind-5 fill source: the effect that serves the input
// and the effect that asks for it. Every kind-5 source uses this layout
// (SetFillFromEffect and a chain's linked mode alike).
struct EffectSourceRecord {
  IAudioEffect* server = nullptr;
  IAudioEffect* requester = nullptr;
};

// The fill callback of kind-5 sources: asks the serving effect to fill the
// context (ServeFill). -3 without context or source, -16 for another kind,
// -7 without record or serving effect. Runs inside the requester's block
// processing: never blocks, never allocates.
int EffectSourceFillCallback(AudioFillContext* context, void* buffer, int bytes);

// Services of the time-stretch engine that the fill context uses. Installed
// by the engine side; unset, no stretch state exists to release and the
// work buffer is sized for 4096 frames.
struct FillContextServices {
  void (*releaseStretchState)(AudioFillContext* context) = nullptr;
  int (*getMaxBlockSize)() = nullptr;        // frames of the largest processing block
  int (*stretchChannelSetting)() = nullptr;  // 2: stereo
};
void SetFillContextServices(const FillContextServices* services);  // null: none

// 1, or 0 when the work buffer could not be had (the context is then cleared).
int InitFillContext(AudioFillContext* context, bool allocate);
void ClearFillContext(AudioFillContext* context);
void ResetFillContext(AudioFillContext* context);
// A new owned copy of the descriptor and its data, or null.
AudioFillSource* CopyFillSource(const AudioFillSource* source);
void FreeFillSource(AudioFillContext* context);

// Appends a marker to the context's list with both positions set to
// `position` and the name ("Beat" when null); (a, b) not (-1, -1) set the
// second position: b >= 0 gives a, (-2, -1) gives -2 and flag 0x40000000.
MarkerListEntry* AddDspMarker(AudioFillContext* context, int64_t position, const char* name, int a,
                              int b);
// The marker owner of CopyMarkersTo is a fill context.
inline TAEMarkerOwner* AsMarkerOwner(AudioFillContext* context) {
  return reinterpret_cast<TAEMarkerOwner*>(context);
}
inline AudioFillContext* AsFillContext(TAEMarkerOwner* owner) {
  return reinterpret_cast<AudioFillContext*>(owner);
}

// Kind of a marker entry by its name ("Beat", "Data end", "Loop end", "Bar",
// "Quar", any other name: named), 0 for none.
uint32_t GetMarkerKind(const MarkerListEntry* entry);
