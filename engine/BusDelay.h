// Bus delay lines and aux sends. Every track of a virtual project has two
// bus buffers (0 the normal render, 1 the live-input path): delay lines
// into which its sources (tracks routed to it, aux sends, instruments, its
// own rendered objects) are mixed at the offset that aligns each source
// with the bus's input latency (engine/PluginLatency.h). When the bus is
// rendered it reads the block at the front and drops it.
//
// Storage is allocated when a render is prepared (main thread, memory type
// 52). The write, read, consume and send operations run on the rendering
// thread only and never allocate: a write that does not fit is refused.
#pragma once

#include <cstdint>

struct ProjektInfo;
struct TrackRenderState;

struct BusBuffer {
  float* storage = nullptr;  // owned, memory type 52
  int32_t capacity = 0;      // bytes of storage
  int32_t filled = 0;        // frames from cursor on that hold data
  uint32_t flags = 0;        // 0x2 ring mode; 0x4, 0x8 per-block marks
  float* cursor = nullptr;   // first valid frame
  int32_t frameBytes = 0;    // 4 or 8; 0 reads as 8
};

constexpr uint32_t kBusRingMode = 0x2;
constexpr uint32_t kBusBlockMarks = 0x4 | 0x8;
// WriteBusBuffer / SendToBus mix flags.
constexpr unsigned kBusMixPrepare = 0x20000;
constexpr unsigned kBusMixConsume = 0x40000;

// Frames of a buffer's frame size (0 taken as 8).
int BusFrameBytes(const BusBuffer* buffer);
// Set when a write met a buffer without a frame size.
extern int BusFrameSizeMissing;

// Main thread. A capacity smaller than the request frees the storage and
// takes the request + 1000 bytes rounded up to 8; filled = 0.
void EnsureBusBufferCapacity(BusBuffer* buffer, int bytes);
// Main thread. 1 data already held, 2 storage (now) allocated and the
// buffer reset, 0 no storage (allocation failed: capacity 0).
int PrepareBusBuffer(BusBuffer* buffer, int bytes);
int PrepareTrackBusBuffer(TrackRenderState* track, int bytes, int index);
void FreeBusStorage(BusBuffer* buffer);

// Rendering thread. An empty buffer with storage starts at its storage.
void ResetEmptyBusBuffer(BusBuffer* buffer);

struct BusWriteExtra {
  int extraFrames = 0;
  float gain = 1.0f;
};

// Mixes frames stereo frames of source (from frame sourceOffset) into the
// delay line at [delay, delay + frames): added where frames are held,
// copied beyond, a gap before delay cleared. 1 written, 0 not (no storage,
// or it does not fit).
int WriteBusBuffer(BusBuffer* buffer, int delay, const float* source, int sourceOffset, int frames,
                   unsigned mixFlags, const BusWriteExtra* extra);
// Mixes up to frames frames from offset frames after cursor into
// destination; with kBusMixConsume they are dropped afterwards. The frames
// mixed.
int ReadBusBuffer(float* destination, BusBuffer* buffer, int frames, unsigned mixFlags,
                  const float* gain, int offset);
void ConsumeBusBuffer(BusBuffer* buffer, int frames);
void ConsumeTrackBusBuffer(ProjektInfo* project, TrackRenderState* track, int frames, int index);

// What the channel strip hands to the bus writes.
struct SendRecord {
  const float* buffer = nullptr;
  int sourceOffset = 0;
  int extraOffset = 0;
  int frames = 0;
  int64_t position = 0;
  uint32_t options = 0;  // 0x4 skip sends on the live path
  int busIndex = 0;
  uint32_t mergeFlags = 0;
  TrackRenderState* target = nullptr;  // names the target directly
};

// Writes one track's block into a bus: target -2 the track's own delay
// line, else the track with that index. 1 written, 0 not.
int SendToBus(ProjektInfo* project, TrackRenderState* track, int target, const float* source,
              int offset, int frames, const SendRecord* record);
// Writes the block into every aux bus a pre-fader (pre 1) or post-fader
// (pre 0) send of the track feeds.
void ProcessAuxSends(ProjektInfo* project, TrackRenderState* track, int trackIndex,
                     const SendRecord* record, int pre);
