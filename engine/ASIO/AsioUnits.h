// What the buffer switch needs of the engine's output and record units: the
// one call point through which it drains the output units' device buffers
// and fills the record units' buffers. The unit table (output units and
// wave-device layer) implements it and installs it with SetAsioUnitTable.
//
// Every member is called on the driver thread inside the buffer switch,
// while it holds the device lock (AudioDeviceSection), and must neither
// block nor allocate. Each ring side moves only its own
// index: the switch reads device buffers, the playback thread refills them.
#pragma once

#include <cstdint>

struct UnitBufferRecord;

class AsioOutputUnit {
 public:
  virtual ~AsioOutputUnit() = default;
  virtual int channels() const = 0;    // 1 or 2
  virtual int sampleKind() const = 0;  // 16 float, 0 16-bit
  virtual bool isClockMaster() const = 0;
  // The unread part of the current device buffer (IO_GetPlayFillBuffer);
  // null when the ring holds nothing to play.
  virtual const uint8_t* getPlayFillBuffer(int32_t& bytes) = 0;
  // Gives back the bytes taken (IO_ReturnPlayFillBuffer); true when a device
  // buffer was used up and is free for the playback thread again.
  virtual bool returnPlayFillBuffer(int32_t bytes) = 0;
  // One lost buffer while this unit was the clock master.
  virtual void countLostBuffer() {}
  // The clock master freed a device buffer while synchronisation runs: the
  // sync clock follows the unit's position (SyncFollowAudioClock).
  virtual void followSyncClock(int32_t frames) { (void)frames; }
};

class AsioRecordUnit {
 public:
  virtual ~AsioRecordUnit() = default;
  virtual int channels() const = 0;       // 1 or 2
  virtual int bitsPerSample() const = 0;  // 16, 24 or 32
  // The free part of the current record buffer (IO_GetRecordFillBuffer);
  // null when there is no buffer to fill.
  virtual uint8_t* getRecordFillBuffer(int32_t& freeBytes) = 0;
  virtual void returnRecordFillBuffer(int32_t bytes) = 0;
  virtual void updateInputMeters(const uint8_t* data, int32_t bytes) {
    (void)data;
    (void)bytes;
  }
  // The lost-buffer count when this buffer was captured.
  virtual void setLostBufferCount(int32_t count) { (void)count; }
};

class AsioUnitTable {
 public:
  virtual ~AsioUnitTable() = default;
  // The first started output unit (state 768) on device pair `pair`.
  virtual AsioOutputUnit* startedOutputUnit(int pair) = 0;
  // The first started record unit on input device pair `pair`.
  virtual AsioRecordUnit* startedRecordUnit(int pair) = 0;
  // The wave layer's playback-running and recording-active flags.
  virtual bool playbackRunning() const = 0;
  virtual bool recordingActive() const = 0;
  // A recording runs and is not paused.
  virtual bool recordingRuns() const { return recordingActive(); }
  // A device buffer became free: wake the playback thread to refill it.
  virtual void wakePlayback() {}
  // Live input mode: the main output unit's record of ring buffer `index`
  // (null when there is none), the frames of one ring buffer, the ring's
  // buffer count ("BufferNumber"), and the completion of a buffer the
  // switch has played through (CompleteAsioPlayBuffer), which wakes the
  // playback thread to render it again.
  virtual UnitBufferRecord* mainUnitBufferRecord(int index) {
    (void)index;
    return nullptr;
  }
  virtual int32_t mainUnitBufferFrames() const { return 0; }
  virtual int32_t mainUnitBufferCount() const { return 0; }
  virtual void completeAsioPlayBuffer(int index) { (void)index; }
  // After such a completion while synchronisation runs: the sync clock
  // follows the main unit's position (SyncFollowAudioClock).
  virtual void followMainUnitSyncClock(int32_t frames) { (void)frames; }
  // A lost buffer while recording: mark it in the recorded project ("E%ld"
  // with the unit's marker number, flag 0x40) and count the marker on.
  virtual void markLostBufferInRecording() {}
};

// The installed table; null: no units (every output pair plays silence).
// Swapped under the device section, so a running switch finishes with the
// table it started with; a table stays alive as long as the driver is open.
void SetAsioUnitTable(AsioUnitTable* table);
AsioUnitTable* GetAsioUnitTable();
