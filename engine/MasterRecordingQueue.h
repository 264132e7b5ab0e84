// The master-recording queue: rendered master output (stereo frames of two
// 32-bit floats) that the buffer-switch and playback paths record into a
// project, handed to the main thread. Producers on any number of audio
// threads take a block from a pool made at start (they never allocate,
// lock or wait: a full pool drops the block and counts it); one consumer
// (the main frame's heartbeat, or the engine's stop paths) takes the blocks
// in the order they were queued, so every producer's blocks stay in its
// order.
//
// DrainMasterRecording moves the queued blocks into their projects through
// a staging buffer of 4096 frames: each batch is appended at the end of the
// target project's first track (AppendMasterRecordingBlock). A block for a
// project that is no longer loaded is dropped unwritten. A drain that finds
// another drain running, or a producer still queuing the next block, stops
// and leaves the rest for the next call.
#pragma once

#include <atomic>
#include <cstdint>

struct ProjektInfo;
struct SampleInfo;

constexpr int kMasterBlockFrames = 1024;  // the most frames one block holds
constexpr int kMasterBlockPool = 256;     // blocks in the pool (a power of 2)
constexpr int kMasterStagingFrames = 4096;

struct MasterRecordingBlock {
  ProjektInfo* project = nullptr;
  int frames = 0;
  float data[2 * kMasterBlockFrames];
};

class MasterRecordingQueue {
 public:
  MasterRecordingQueue();
  // Any thread. Queues count frames for the project, in blocks of at most
  // kMasterBlockFrames; false when the pool ran out (the rest is dropped).
  bool Push(ProjektInfo* project, const float* frames, int count);
  // The consumer: the oldest queued block, or null when none is ready.
  MasterRecordingBlock* Pop();
  // The consumer gives a popped block back to the pool.
  void Release(MasterRecordingBlock* block);
  uint32_t Dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  // A bounded queue of block numbers for many producers and consumers
  // (per-cell sequence numbers; no locks).
  struct Ring {
    struct Cell {
      std::atomic<uint64_t> sequence;
      uint32_t value;
    };
    Cell cells[kMasterBlockPool];
    std::atomic<uint64_t> head{0}, tail{0};
    void init(bool full);
    bool push(uint32_t value);
    bool pop(uint32_t* value);
  };
  MasterRecordingBlock blocks_[kMasterBlockPool];
  Ring free_, ready_;
  std::atomic<uint32_t> dropped_{0};
};

// The program's queue.
MasterRecordingQueue& MainMasterRecordingQueue();

// What the drain needs of the recording subsystem; unset, a batch cannot be
// written (AppendMasterRecordingBlock answers 0).
struct MasterRecordingServices {
  // Writes frames (stereo floats) into the track at position; 1 on success.
  int (*writeTrackFrames)(ProjektInfo* project, SampleInfo* track, const float* data, int frames,
                          int64_t position) = nullptr;
};
MasterRecordingServices& masterRecordingServices();

// Writes frames at the end of the project's first track (at the running
// track length), sets the project length to the running length plus the
// frames and advances both; 0 when the project or the track is missing or
// the write fails. Main thread.
int AppendMasterRecordingBlock(ProjektInfo* project, SampleInfo* firstTrack, const float* data,
                               int frames, int64_t* runningLength, int64_t* runningTrackLength);
// Moves the queued blocks into their projects; with keepRemainder 0 also
// writes what is left in the staging buffer. Returns the result of the last
// write (0 when none). Main thread.
int DrainMasterRecording(int keepRemainder);
