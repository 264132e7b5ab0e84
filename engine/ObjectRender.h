// The object renderer: renders the objects (PlayListEntry) of one track of a
// virtual project into the track's stereo buffer for one block. For each
// object the part inside the block is read once (engine/ObjectSource.h, or
// through the object's time-stretch effect, engine/ObjectEffects.h), given
// the object's channel handling and pan step, then its fade-in, body and
// fade-out gains (engine/ObjectGain.h), and mixed into the track buffer; an
// object whose effects ring on gets its effect tail after its end.
//
// Buffers are interleaved stereo in the mix format (DSP/Dither.h); the
// scratch buffer holds at least frames stereo frames. Positions are 64-bit
// project samples. Sources play sample for sample: an object that needs a
// real time stretch (engine/StretchFeed.h) renders silence and is counted
// in ObjectRenderStatus, as are plug-in objects (no plug-in hosts) and
// record-armed tracks whose input no input unit delivers. The track's
// input and the overlap computation come through ObjectRenderServices.
//
// Called on the playback, ASIO and bounce threads. Never allocates; the
// per-object spin lock is tried once and a busy object is skipped for the
// block. Nested arrangements render to a bounded depth (kMaxArrangementNesting)
// and never into a project that is already being rendered further up.
#pragma once

#include <atomic>
#include <cstdint>

struct PlayListEntry;
struct PlayUnit;
struct ProjektInfo;
struct SampleInfo;

constexpr int kMaxArrangementNesting = 8;

// The render context of one arrangement render: the project, the play
// speed (negative backwards) and the chain of projects rendered above it.
struct ObjectRenderContext {
  ProjektInfo* project = nullptr;
  double playSpeed = 1.0;
  int depth = 0;  // 0 for the top-level arrangement
  ProjektInfo* outer[kMaxArrangementNesting] = {};
};

// What the renderer could not do, process-wide (any thread reads).
struct ObjectRenderStatus {
  std::atomic<uint32_t> lockSkips{0};        // objects skipped, spin lock busy
  std::atomic<uint32_t> stretchSilenced{0};  // blocks of objects needing a stretch
  std::atomic<uint32_t> effectsNotRun{0};    // blocks of objects with effects or plug-ins
  std::atomic<uint32_t> effectsLocked{0};    // object effect blocks met during a stop
  std::atomic<uint32_t> synthSilenced{0};    // blocks of synth objects (no instrument)
  std::atomic<uint32_t> nestingRefused{0};   // nested renders refused (cycle or depth)
  std::atomic<uint32_t> inputSilenced{0};    // blocks of monitored tracks without input
};
ObjectRenderStatus& objectRenderStatus();

// What the renderer needs of recording and the arranger; installed at
// start-up. Unset, a monitored track has no input (silence, counted) and
// the objects' overlaps stay as the arranger last computed them.
struct ObjectRenderServices {
  // Render thread. The current buffer of the track's input unit: stereo
  // frames of its sample kind (0 16-bit, 4 packed 24-bit, 5 32-bit), at
  // least *frames of them; null when the track has none.
  const void* (*trackInputBuffer)(SampleInfo* track, int* sampleKind, int* frames) = nullptr;
  // Render thread. Recomputes the crossfade flags and ple_AudibleEnd of the
  // track's objects.
  void (*computeTrackObjectOverlaps)(SampleInfo* track) = nullptr;
  // Any thread. 1 while the arranger drags an object edge.
  int (*objectEdgeDragActive)() = nullptr;
};
void SetObjectRenderServices(const ObjectRenderServices* services);  // null: none

// UpdateObjectReaders of the audio file formats (formats/ImportReaders.h),
// called for every object a rendered block touches with the block's range,
// before the object is read: an object that plays a compressed wave file
// while another object plays it too gets a reader of its own. Installed at
// start-up; unset, all objects share their source's reader.
using ObjectReaderUpdate = void (*)(ProjektInfo* project, PlayListEntry* object,
                                    int64_t blockStart, int64_t blockEnd);
void SetObjectReaderUpdate(ObjectReaderUpdate update);  // null: none
ObjectReaderUpdate GetObjectReaderUpdate();

// RenderObject / RenderTrackObjects flags.
constexpr unsigned kRenderOverwrite = 0x1;
constexpr unsigned kRenderAskTail = 0x2;
constexpr unsigned kRenderRecorded = 0x10000;

// ple_Flags
constexpr uint32_t kPleFlagSelected = 0x1;
constexpr uint32_t kPleFlagLoop = 0x40;
constexpr uint32_t kPleFlagSecondOff = 0x80;
constexpr uint32_t kPleFlagOverlapsPrevious = 0x100;
constexpr uint32_t kPleFlagNoProcessing = 0x20000;
constexpr uint32_t kPleFlagInvertFirst = 0x80000;
constexpr uint32_t kPleFlagInvertSecond = 0x100000;
constexpr uint32_t kPleFlagFirstOff = 0x200000;
// ple_Options
constexpr uint32_t kPleOptionEffectsBypassed = 0x100;
constexpr uint32_t kPleOptionReverse = 0x40000;
// ple_State
constexpr uint32_t kPleStateRecording = 0x20;
constexpr uint32_t kPleStateMuted = 0x100;
constexpr uint32_t kPleStateSilent = 0x200;
constexpr uint32_t kPleStateMutedToo = 0x4000;
constexpr uint32_t kPleStateFadeOutOff = 0x8000;
constexpr uint32_t kPleStateFadeInOff = 0x10000;
constexpr uint32_t kPleStateStretchByFactor = 0x8000000;
// pi_OutputMode: the whole-source display modes, each for the objects with
// its ple_State bit.
constexpr uint32_t kPiModeWholeSource1 = 0x60000;
constexpr uint32_t kPiModeWholeSource2 = 0x180000;
constexpr uint32_t kPleStateWholeSource1 = 0x1;
constexpr uint32_t kPleStateWholeSource2 = 0x2;
// Track words: si_State 0x20000 not rendered; si_Flags2 0x1000 fade flag,
// 0x100 record-armed for monitoring; si_Flags 0x800 mono track on the first channel.
constexpr uint32_t kSiStateNotRendered = 0x20000;
constexpr uint32_t kSiFlags2Fades = 0x1000;
constexpr uint32_t kSiFlags2MonitorInput = 0x100;
constexpr uint32_t kSiFlagsMonoFirst = 0x800;

// Frames of silence after which an object's processing pauses.
constexpr int kSilenceReleaseFrames = 32000;

// The render end of an object: ple_AudibleEnd, or ple_EndZeit while the
// overlap computation has not set it.
int64_t ObjectAudibleEnd(const PlayListEntry* object);

// 1 on success, 0 when a read failed (the caller stops the buffer).
// filledFrames (may be null) counts the frames of the track buffer from
// dstFrame that hold data already; without it flag 1 overwrites.
int RenderTrackObjects(PlayUnit* unit, ObjectRenderContext* context, SampleInfo* track,
                       float* scratch, float* trackBuffer, int64_t blockStart, int frames,
                       int dstFrame, unsigned flags, int* filledFrames);
int RenderObject(PlayUnit* unit, ObjectRenderContext* context, PlayListEntry* object,
                 SampleInfo* track, float* scratch, float* trackBuffer, int frames, int dstFrame,
                 int64_t blockStart, unsigned flags, int* filledFrames);
// Reads frames stereo frames of the object at project position `position`
// into buffer at frame dstFrame; readSource 0 gives the processing's
// output for silence.
int ReadObjectWithLatency(PlayUnit* unit, ObjectRenderContext* context, PlayListEntry* object,
                          SampleInfo* track, float* buffer, int frames, int64_t position,
                          int dstFrame, int64_t blockStart, int readSource);
int ReadObjectBlock(PlayUnit* unit, ObjectRenderContext* context, PlayListEntry* object,
                    SampleInfo* track, float* buffer, int frames, int64_t position, int dstFrame,
                    int64_t blockStart, int readSource);

// The step strings: 'K' the pan step, 'F' the plug-ins (no plug-in hosts in
// this build: a plug-in object's block is silence, counted), 0 or 200 ends;
// others ignored.
extern const unsigned char kObjectStepsNone[];
extern const unsigned char kObjectStepsPanEffects[];
void RunObjectSteps16(const unsigned char* steps, short* buffer, int frames, PlayListEntry* object);
void RunObjectStepsFloat(const unsigned char* steps, float* buffer, int frames,
                         PlayListEntry* object);

int IsObjectStretched(const PlayListEntry* object);
// The stretch engine flag of the object's time-stretch effect (0: none).
int GetObjectStretchEngineFlag(const PlayListEntry* object);
int IsObjectSilenced(const PlayListEntry* object, const SampleInfo* track);
