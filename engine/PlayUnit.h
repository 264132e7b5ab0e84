// The output unit record PlayUnit and the engine-wide play state.
//
// An output unit is everything the engine keeps for one stream of sound to
// one output device: device format, the ring of device buffers, the project
// that feeds it, the play region and positions, and the renderers' scratch.
// The record holds the fields the renderers, the play-context table and the
// position log use so far; it grows with the output units' open, preload,
// start and stop. Fields keep the order of the unit's field table.
//
// A unit is opened, started, stopped and closed on the main thread; one
// rendering thread at a time (playback, ASIO or bounce) fills it. The
// globals are plain words shared across threads, hence atomics.
#pragma once

#include <atomic>
#include <cstdint>

struct ProjektInfo;
struct UnitBlockRing;

constexpr int kMaxUnitBuffers = 10;
constexpr int kPlayUnitCount = 128;

// One record per ring buffer: the project positions and the output counter
// of the buffer's render.
struct UnitBufferRecord {
  int64_t startPosition;
  int64_t endPosition;
  int64_t outputCounter;
  uint32_t flags;  // 2 ended before, 4 ended inside, 8 reverse, 0x10 positions invalid
};
constexpr uint32_t kBufferRecordInvalid = 0x10;

// stateBits
constexpr uint32_t kUnitStateDirectionApplied = 0x2;
constexpr uint32_t kUnitStateResetEffects = 0x4;
constexpr uint32_t kUnitStateJump = 0x10;

// playFlags
constexpr uint32_t kPlayReverseStops = 0x8;
constexpr uint32_t kPlayRegionChanged = 0x40;
constexpr uint32_t kPlayFromStart = 0x100;
constexpr uint32_t kPlayRestart = 0x800;
constexpr uint32_t kPlayOnceMask = 0x615F788;

// The arrangement renderer's look-ahead buffer.
struct VipFloatWork {
  float* data;
  int32_t capacity;  // bytes
  int32_t frames;    // frames left
  int32_t offset;    // read offset in frames
  int64_t position;  // project position of the next frame held
};

// flags
constexpr uint32_t kUnitRegionWrapped = 0x200;
constexpr uint32_t kUnitRegionReread = 0x400;
constexpr uint32_t kUnitRestarted = 0x800;
constexpr uint32_t kUnitMasterPulls = 0x1000;

struct PlayUnit {
  int32_t deviceIndex;  // -1: no device (bouncing through the engine)
  int32_t state;        // 0 closed, 256 opened, 512 preloaded, 768 started, ...
  int32_t clockMaster;
  uint8_t* ringBuffers[kMaxUnitBuffers];  // device format, 2 x bufferBytes + 1000 each
  int32_t bufferBytes;                    // channels x bytesPerSample x framesPerBuffer
  uint8_t* speedScratch;                  // 4 x bufferBytes + 1000
  uint8_t* channelBuffers[2];             // staging, device format, + 1000 bytes
  int32_t channelBufferBytes[2];
  int32_t bufferCount;
  int32_t framesPerBuffer;
  int32_t framesToRender;
  int32_t bitsPerSample;
  int32_t bytesPerSample;
  int32_t channels;
  ProjektInfo* project;
  int32_t firstChannel;
  int32_t endChannel;
  int64_t unitPosition;
  int64_t readPosition;
  int32_t countdown;
  int64_t loopStart;
  int64_t loopEnd;
  int32_t renderedFrames;
  int32_t ringIndex;
  int32_t playMode;
  uint32_t stateBits;
  int32_t unitIndex;
  int32_t speedFraction16;  // resampler phase of kind 0
  int32_t speedFraction;    // of kinds 4, 5 and 16
  int32_t endState;         // 0 playing, 1 source exhausted, 2..4 see the playback thread
  int32_t sampleKind;       // 0 16-bit, 4 packed 24-bit, 5 32-bit integer, 16 float
  int64_t outputCounter;
  uint32_t playFlags;
  int32_t deviceDitherState[2];
  int32_t ditherSilenceState;  // silence state of the 16-bit mix conversion
  int32_t bufferRecordIndex;
  UnitBufferRecord unitBufferRecords[kMaxUnitBuffers];
  // The arrangement renderer's fields (engine/VipRender.h,
  // engine/UnitBlockRing.h, engine/PluginLatency.h).
  uint32_t flags;
  int32_t busIndex;  // the output as the caller named it
  int64_t startPosition;
  int32_t lastRingIndex;
  int32_t minLatency;      // track alignment of the unit's tracks, frames
  int32_t latencyPreroll;  // plug-in latency still to pre-render, frames
  float* mixBuffer;        // stereo mix of the arrangement
  int32_t mixBufferBytes;
  float* sharedRenderBuffer;  // one track's stereo render block
  int32_t sharedRenderBytes;
  ProjektInfo* mixRecordTarget;
  VipFloatWork floatWork;
  UnitBlockRing* blockRing;
  void* tempoPitchEffect;
};

// The unit table, one per output device; unit 0 is the main unit.
extern PlayUnit PlayUnits[kPlayUnitCount];

extern std::atomic<int> PlaybackRunning;
extern std::atomic<int> RecordingRunning;
// 1 from the start of a play preparation until playback starts or fails.
extern std::atomic<int> PlaybackStartPending;
// Set when a play-once region ended inside a buffer.
extern std::atomic<int> PlaybackEndReached;

// The project being played. Any thread reads it; the main thread sets it.
extern std::atomic<ProjektInfo*> PlayProject;
ProjektInfo* GetPlayProject();
// Returns the previous play project.
ProjektInfo* SetPlayProject(ProjektInfo* project);
