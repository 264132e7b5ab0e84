// The audio input unit and the recording's process-wide flags.
//
// A RecordUnit is the recorder's view of one wave-in device: the recorder
// owns its buffers (at most nine) and hands them in; the record buffers
// (RecordBuffers.h) fill them from the device's own six headers or from the
// low-latency driver, with overflow buffers while the recorder lags.
//
// The flags are plain atomics, written by the recorder (main thread) and by
// the record thread, the disk-cache thread and the buffer switch.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/Lists.h"
#include "platform/audio/WaveApi.h"

struct SampleInfo;
struct ProjektInfo;
struct DeviceRecordHeaders;
struct RecordOverflowBuffer;
using WindowHandle = void*;

constexpr int kMaxRecorderBuffers = 9;
constexpr int kRecordFillSlots = 10;
constexpr int kOverflowSlot = 10;
constexpr int kMaxRecordUnits = 128;

constexpr int kRecordUnitPrepared = 512;
constexpr int kRecordUnitStarted = 768;
constexpr uint32_t kRuStopped = 0x10;
constexpr uint32_t kRuReset = 0x20;
constexpr uint32_t kRuGroupOpened = 0x200;
constexpr uint32_t kRuGroupMaster = 0x800;
constexpr uint32_t kRuGroupOpened2 = 0x1000;

// The recorder's record of one of its buffers; the sequence number is the
// last field, as the recorder orders what it receives by it.
struct RecorderBufferRecord {
  void* owner = nullptr;
  int32_t bytes = 0;
  int32_t sequence = 0;
};

struct RecordUnit {
  plat::HWAVEIN deviceHandle = nullptr;
  int deviceIndex = -1;
  int state = 0;
  uint32_t flags = 0;
  int clockMaster = 0;
  int bitsPerSample = 16;
  int bytesPerSample = 2;
  int channels = 2;
  int rate = 44100;

  int bufferCount = 0;  // at most kMaxRecorderBuffers
  int bufferBytes = 0;
  RecorderBufferRecord* bufferRecords[kMaxRecorderBuffers] = {};
  plat::WAVEHDR* headers[kMaxRecorderBuffers] = {};
  uint8_t* data[kMaxRecorderBuffers] = {};
  WindowHandle callbackWindow = nullptr;

  int32_t fillOffsets[kRecordFillSlots] = {};
  int currentBuffer = -1;
  RecordOverflowBuffer* currentOverflow = nullptr;
  ListHead overflowList{};
  int32_t overflowCount = 0;
  int32_t sequenceCounter = 0;
  std::atomic<int32_t> errorCount{0};
  // The driver's lost-buffer count when the switch last captured this unit.
  std::atomic<int32_t> lostBufferCount{0};
  int32_t overrunMarkerCounter = 1;
  DeviceRecordHeaders* deviceHeaders = nullptr;
  int64_t recordPosition = 0;
  ProjektInfo* project = nullptr;
  SampleInfo* ru_SI = nullptr;
};

// The process-wide recording state. RecordingRunning is the engine's word
// (engine/PlayUnit.h), set while a recording runs through the engine.
extern std::atomic<int> RecordingRunning;
extern std::atomic<int> RecordAbortFlag;
extern std::atomic<int> RecordAbortFlag2;
extern std::atomic<int> RecordDiskFullFlag;
extern std::atomic<int> RecordWriteErrorFlag;

// The recorder's write-error handling: logs "Record Abort - Write Error in
// File: %s", raises the write-error and both abort flags, so the take ends
// with what was written so far. Any thread.
void ReportRecordWriteError(const char* path, int64_t length, int64_t written);

// Clears the abort, disk-full and write-error flags (record start).
void ClearRecordAbortFlags();

// The input units (the recorder's table).
RecordUnit* GetRecordUnit(int index);
bool IsRecordUnit(const RecordUnit* unit);
