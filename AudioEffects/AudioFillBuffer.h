// AudioFillBuffer: the byte FIFO of one effect between the fill function that
// pulls input and the processing that consumes it, with the markers
// (TAEMarker) that travel with the audio.
//
// Every block handed out for writing or reading is one contiguous piece of
// memory. The data lies in one run from the first held byte: held bytes
// (read, not yet released), then readable bytes (committed, not yet read);
// the free room in front of the run is the gap, the room behind it the spare
// back room. When the back room runs short a write moves the run down to the
// storage start (one move per filling of the storage, never per block), and
// only when the run itself does not fit does the storage grow, by doubling.
//
// A buffer belongs to one effect and only that effect's processing uses it,
// so it takes no lock. Markers live in a fixed table inside the buffer, so
// neither markers nor reads and writes within the storage allocate: on the
// audio threads, only a growth of the storage does (the effect sizes the
// storage before it plays, EnsureFillBuffer).
#pragma once

#include <cstdint>

class IAudioHost;

inline constexpr uint32_t kTAEMarkerBeat = 1;
inline constexpr uint32_t kTAEMarkerDataEnd = 2;
inline constexpr uint32_t kTAEMarkerLoopEnd = 4;
inline constexpr uint32_t kTAEMarkerBar = 8;
inline constexpr uint32_t kTAEMarkerQuarter = 16;
inline constexpr uint32_t kTAEMarkerNamed = 32;

struct TAEMarker {
  uint32_t kind = 0;
  uint32_t reserved = 0;
  // Relative to the write block when given to AddMarkers, an absolute stream
  // position while stored, relative to the read block when returned.
  int64_t position = 0;
  int64_t sourcePosition = 0;
  int64_t secondPosition = 0;  // -2 for named markers
  char name[128] = {};
};

// Speed record of a release: a consumption factor and a flag.
struct AudioSpeedRecord {
  float factor = 1.0f;
  uint8_t flag = 0;
};

inline constexpr uint32_t kFillStatusValid = 0x1;
inline constexpr uint32_t kFillStatusRewound = 0x4;
inline constexpr uint32_t kFillStatusUnderrun = 0x8;

class AudioFillBuffer {
 public:
  // Markers the buffer holds at most; further markers are not taken.
  static constexpr int kMaxMarkers = 256;

  // With a capacity above 0 the storage is allocated at once.
  explicit AudioFillBuffer(int capacity = 0);
  ~AudioFillBuffer();
  AudioFillBuffer(const AudioFillBuffer&) = delete;
  AudioFillBuffer& operator=(const AudioFillBuffer&) = delete;

  // Only without storage and for a size above 0. 0, or -2 without memory.
  int Allocate(int size);
  // Creates the storage or grows it to at least `capacity`. 0 or -2.
  int Reserve(int capacity);
  // An empty run at the storage start. 0.
  int ResetPointers();
  void FreeStorage();
  // FreeStorage, counters, tracking and markers cleared.
  void Clear();
  // Drops all data, counters and markers; the storage stays for reuse.
  void Discard();

  // A contiguous block of at least `bytes` writable bytes, or null.
  uint8_t* GetWritePointer(int bytes, int minimum, IAudioHost* host = nullptr);
  // Bytes committed; 0 when `pointer` is not the write pointer.
  int CommitWrite(const uint8_t* pointer, int bytes);
  // 0; -3 for no data, -2 for no room or a short commit.
  int Push(const void* data, int bytes, int value, IAudioHost* host = nullptr);
  // A contiguous block of `bytes` readable bytes, or null (status bit 3 set
  // when too few are readable).
  uint8_t* ReadBlock(int bytes, IAudioHost* host = nullptr);
  // Makes the tail of the last read block readable again from `pointer`.
  // 0, -8, -4 without storage, -3 outside the last read block.
  int PutBack(const uint8_t* pointer, int bytes);
  // The first held byte when at least `bytes` are held, else null.
  uint8_t* GetHeldBlock(int bytes, IAudioHost* host = nullptr);
  // Releases held bytes (-1: all held), following the speed factor with a
  // fractional carry. Returns the bytes released.
  int Consume(int bytes, const AudioSpeedRecord* speed, int alignment);
  // Held bytes become readable again; returns their count.
  int RewindHeld();
  // Makes the buffer hold exactly `bytes`: the newest readable data last,
  // silence in front. Returns the zero bytes inserted, -1 without a block.
  int Refill(int bytes, IAudioHost* host = nullptr);

  int GetReadableBytes() const { return storage_ ? end_ - read_ : 0; }
  int GetHeldBytes() const { return storage_ ? read_ - head_ : 0; }
  int GetSize() const { return size_; }
  int GetCapacity() const { return capacity_; }
  int GetGap() const { return storage_ ? head_ : 0; }
  uint32_t GetStatus() const { return status_; }
  int64_t GetBytesWritten() const { return written_; }
  int64_t GetBytesRead() const { return bytesRead_; }
  int64_t GetReleaseStart() const { return releaseStart_; }
  int64_t GetReleaseEnd() const { return releaseEnd_; }
  double GetFractionalCarry() const { return carry_; }
  int GetLastPushedValue() const { return lastPushed_; }
  const uint8_t* GetStorage() const { return storage_; }

  void BeginTracking();
  void EndTracking();
  int GetTrackedBytes() const { return storage_ ? tracked_ : -1; }

  // Takes over the markers of the block just written at `writePointer`.
  // Returns the number taken.
  int AddMarkers(const uint8_t* writePointer, const TAEMarker* markers, int count);
  // The markers of the last read block (positions relative to it) into
  // `out` (up to max); returns how many belong to the block.
  int GetMarkersForRead(const uint8_t* block, TAEMarker* out, int max) const;
  int GetMarkerCount() const { return markerCount_; }
  const TAEMarker* GetMarker(int index) const {
    return index >= 0 && index < markerCount_ ? &markers_[index] : nullptr;
  }

 private:
  int Grow(int minimum);
  void Compact();
  void DropMarkersBefore(int64_t position);
  // Stream position of a storage offset.
  int64_t StreamPosition(int offset) const { return written_ - (end_ - offset); }

  uint8_t* storage_ = nullptr;
  int size_ = 0;
  int capacity_ = 0;
  // Offsets into the storage: first held byte (the gap in front of it),
  // next read, next write (the end of the data).
  int head_ = 0;
  int read_ = 0;
  int end_ = 0;
  int lastReadOffset_ = -1;
  int lastReadBytes_ = 0;
  int64_t written_ = 0;
  int64_t bytesRead_ = 0;
  int64_t releaseStart_ = 0;
  int64_t releaseEnd_ = 0;
  bool tracking_ = false;
  int tracked_ = -1;
  uint32_t status_ = kFillStatusValid;
  double carry_ = 0.0;
  int lastPushed_ = 0;
  int markerCount_ = 0;
  TAEMarker markers_[kMaxMarkers];
};
