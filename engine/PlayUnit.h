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
#include <cstdio>

#include "platform/audio/WaveApi.h"

struct ProjektInfo;
struct UnitBlockRing;
struct PlayUnit;

// One per ring buffer of a unit with a device: the device header's user
// word points here, and the record points back to the header.
struct PlayBufferRecord {
  int32_t size;      // its own size in bytes
  void* queueEntry;  // the done-queue entry that carries it
  int32_t scratch;
  int64_t position;       // project position of the buffer's first frame
  int32_t lastBuffer;     // 1: the run's last buffer
  plat::HWAVEOUT device;  // the device handle
  uint8_t* data;
  PlayUnit* unit;
  int16_t ringIndex;
  int32_t state;  // 1 handed to the device, 2 returned
  plat::WAVEHDR* header;
};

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
constexpr uint32_t kUnitBounce = 0x2000;  // the bounce unit (offline, may wait for effects)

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

  // The unit's life on a device (engine/OutputUnits.h). Words the playback
  // thread and the main thread share are read and written through
  // std::atomic_ref.
  plat::HWAVEOUT deviceHandle;  // nonzero while the device is open
  void* notifyWindow;
  uint32_t
      flags;  // 0x1 sync, 0x8|0x40 opened through a group, 0x10 group buffers, 0x20 group
              // master; 0x200.. the renderer's kUnit... bits
  int64_t heardPosition;  // -1 when none
  PlayBufferRecord* bufferRecords[kMaxUnitBuffers];
  plat::WAVEHDR* waveHeaders[kMaxUnitBuffers];
  float* sharedRenderBuffer;  // one track's stereo render block
  int32_t sharedRenderBytes;
  int32_t sampleRate;
  int32_t trackCount;
  uint32_t projectFlags;
  int32_t queuedBuffers;
  int64_t cursorPosition;
  int64_t startPosition;
  int32_t lastReportedBuffers;
  int32_t maxBuffers;
  int32_t underrunCount;
  uint32_t loadStamp;
  int32_t bufferMs;
  int32_t loadSamples;
  double loadTimeMs;
  float dspLoad;
  std::FILE* sourceFile;  // file playback: the open file, null none
  int32_t sourceBytesLeft;
  int32_t sourceBytesPerSample;
  int32_t busIndex;  // the output as the caller named it
  int32_t prerollBuffers;
  ProjektInfo* mixRecordTarget;
  int32_t buffersWritten;  // multichannel group writes
  // Device-position wrap state of the device layer.
  uint32_t positionRaw;
  uint32_t positionOffset;
  // The device queue of the low-latency driver mode (engine/DeviceLayer.h):
  // fill offset per ring buffer (-1 free), a ring of buffer numbers (-1
  // empty) with its read and write index. The playback thread writes, the
  // driver's buffer switch reads; each side moves only its own index.
  int32_t asioRingFill[kMaxUnitBuffers];
  int32_t asioRingIndex[kMaxUnitBuffers];
  int32_t asioRingRead;
  int32_t asioRingWrite;
  // The arrangement renderer's fields (engine/VipRender.h,
  // engine/UnitBlockRing.h, engine/PluginLatency.h).
  int32_t lastRingIndex;
  int32_t minLatency;      // track alignment of the unit's tracks, frames
  int32_t latencyPreroll;  // plug-in latency still to pre-render, frames
  float* mixBuffer;        // stereo mix of the arrangement
  int32_t mixBufferBytes;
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
