// The audio input unit and the recording's process-wide flags.
//
// An InputDeviceEntry is one audio input unit: the input units
// (InputUnits.h) own its buffers (at most nine) and hand them in; the record
// buffers (RecordBuffers.h) fill them from the device's own six headers or
// from the low-latency driver, with overflow buffers while the recorder lags.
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

constexpr int kInputUnitOpened = 256;
constexpr int kInputUnitStopped = 1024;
constexpr int32_t kRecordBufferRecordTag = 72;

// ru_Flags bits.
constexpr uint32_t kRuRecordToMemory = 0x1;
constexpr uint32_t kRuRecordToDisk = 0x2;
constexpr uint32_t kRuStereo = 0x80;
constexpr uint32_t kRuDirectCompressed = 0x20000000;

// ru_Format: the device data form.
constexpr int kRuFormat16 = 0;
constexpr int kRuFormat24 = 4;
constexpr int kRuFormat32 = 5;

struct InputDeviceEntry;

// One record per device buffer of a unit; the device header's user word
// points back to it. The size tag is always 72 (the record's size as the
// file formats and the handler know it), whatever the pointers' width here.
struct RecordBufferRecord {
  int32_t sizeTag = kRecordBufferRecordTag;
  plat::WAVEHDR* header = nullptr;
  int32_t mode = 0;  // 1 monitoring, 2 recording (AddRecordBuffer)
  plat::HWAVEIN handle = nullptr;
  uint8_t* data = nullptr;
  InputDeviceEntry* unit = nullptr;
  int16_t index = 0;
  int32_t sequence = 0;  // compared with ru_NextBufferNo
};

// One audio input unit: a wave-in device, a stereo pair of a multichannel
// device or a driver input pair; a table of 128 indexed by input number.
//
// The device side (handle, buffers, fill state, overflow list) keeps the
// names the device layer and the record thread use; beside each the unit's
// own name. The rest are the unit's words in its own names. The level
// words are written on the audio threads and read on the main thread:
// relaxed atomics, the hand-over of the held levels an exchange.
struct InputDeviceEntry {
  plat::HWAVEIN deviceHandle = nullptr;  // ru_Handle (1: a driver input pair)
  int deviceIndex = -1;                  // ru_Device
  int state = 0;                         // ru_State: 256, 512, 768, 1024
  uint32_t flags = 0;                    // ru_UnitFlags
  int clockMaster = 0;                   // ru_Lead
  int bitsPerSample = 16;                // ru_Bits
  int bytesPerSample = 2;                // ru_BytesPerSample
  int channels = 2;                      // ru_Channels
  int rate = 44100;                      // ru_Rate

  int bufferCount = 0;  // ru_BufCount, at most kMaxRecorderBuffers
  int bufferBytes = 0;  // ru_BufBytes
  RecordBufferRecord* bufferRecords[kMaxRecorderBuffers] = {};  // ru_BufRec
  plat::WAVEHDR* headers[kMaxRecorderBuffers] = {};             // ru_Hdr
  uint8_t* data[kMaxRecorderBuffers] = {};                      // ru_Data
  WindowHandle callbackWindow = nullptr;                        // ru_Owner

  // Fill state of the record thread and the buffer switch.
  int32_t fillOffsets[kRecordFillSlots] = {};
  int currentBuffer = -1;
  RecordOverflowBuffer* currentOverflow = nullptr;
  ListHead overflowList{};
  int32_t overflowCount = 0;
  int32_t sequenceCounter = 0;
  std::atomic<int32_t> errorCount{0};  // ru_Overflow
  // The driver's lost-buffer count when the switch last captured this unit.
  std::atomic<int32_t> lostBufferCount{0};
  int32_t overrunMarkerCounter = 1;  // ru_EventNo
  DeviceRecordHeaders* deviceHeaders = nullptr;
  int64_t recordPosition = 0;      // ru_PunchPos: the current record position
  ProjektInfo* project = nullptr;  // ru_Project

  // Working buffers (allocated at open, 1000 bytes of slack each).
  uint8_t* ru_SplitBuf[2] = {};
  int32_t ru_SplitLen = 0;
  uint8_t* ru_PeakBuf = nullptr;
  uint8_t* ru_PeakBuf2 = nullptr;
  int32_t ru_PeakCount = 0;
  uint8_t* ru_RateBuf[2] = {};
  int32_t ru_CarryFrames = 0;
  uint8_t ru_Carry[24] = {};
  // The resampler's phase and last consumed frame between buffers.
  int32_t ru_RatePhase = 0;
  int32_t ru_RatePrev[2] = {};
  uint8_t* ru_Conv[2] = {};
  int32_t ru_ConvBytes = 0;
  uint8_t* ru_Copy[10] = {};
  int32_t ru_CopyPos = 0;
  int32_t ru_CopyReadPos = 0;
  uint8_t* ru_LiveBuffer = nullptr;

  int32_t ru_Targets = 1;
  int32_t ru_TargetCount = 1;
  uint32_t ru_Flags = 0;
  int32_t ru_Format = kRuFormat16;
  int32_t ru_Queued = 0;
  int32_t ru_NextBufferNo = 1;
  int32_t ru_Latency = 0;
  int32_t ru_TakeNo = 0;
  int64_t ru_RecStart = 0;
  // The frames of the count-in still to come before the record start: the
  // input runs from the count-in's start on, but what comes in before the
  // record start only moves the record position on.
  int64_t ru_LeadIn = 0;

  // Per take target.
  SampleInfo* ru_SI[2] = {};
  SampleInfo* ru_PeakSI[2] = {};
  ProjektInfo* ru_TargetProject[2] = {};
  int32_t ru_TargetOn[2] = {};
  int32_t ru_TargetTrack[2] = {-1, -1};
  char ru_TakePath[2][260] = {};
  int64_t ru_StartSize[2] = {};
  int64_t ru_WritePos[2] = {};
  int64_t ru_StartLen[2] = {};
  int64_t ru_Total[2] = {};
  int64_t ru_FilePos[2] = {};
  int32_t ru_PeakPos[2] = {};
  int64_t ru_TakeFrom[2] = {}, ru_TakeTo[2] = {};
  // The punch state of each target (ru_Punch): the punch flags, the punch
  // window of the current buffer (-1: none), the state (1 idle after open,
  // 2 take running, 4 take finished) and the project position the take
  // punched in at.
  struct PunchTarget {
    uint32_t flags = 0;
    int64_t punchIn = -1;
    int64_t punchOut = -1;
    int32_t state = 1;
    int64_t takeStart = -1;
    uint32_t liveUpdateTick = 0;  // timeGetTime of the last live object update
  };
  PunchTarget ru_Punch[2];
  // The edit range left and right of the punch window (R: the project end
  // plus one second when the range is empty), the buffers seen and the
  // punch-ins counted on the first target.
  int64_t ru_RangeLeft = 0, ru_RangeRight = 0;
  int32_t ru_BufferCounter = 0, ru_PunchInCount = 0;
  int32_t ru_TakeObjectId[2] = {};
  ProjektInfo* ru_VideoProject = nullptr;

  // Levels on the 16-bit scale (0..32767).
  std::atomic<int32_t> ru_LevelMax{0};
  std::atomic<int32_t> ru_LevelMin{2147483647};
  std::atomic<int32_t> ru_Level[2] = {};
  std::atomic<int32_t> ru_LevelHold[2] = {};
  int32_t ru_Silence = -1;
  int32_t ru_PeakRest = 0;
  int64_t ru_Clock[2] = {};
};

// The device layer's name for the unit.
using RecordUnit = InputDeviceEntry;

// A unit's state and flag words are changed on the main thread while the
// device threads and the record thread read them: read and changed as
// atomic words.
inline int UnitState(const RecordUnit* unit) {
  return std::atomic_ref<int>(const_cast<int&>(unit->state)).load(std::memory_order_acquire);
}
inline void SetUnitState(RecordUnit* unit, int state) {
  std::atomic_ref<int>(unit->state).store(state, std::memory_order_release);
}
inline uint32_t UnitFlags(const RecordUnit* unit) {
  return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(unit->flags))
      .load(std::memory_order_acquire);
}
inline void SetUnitFlags(RecordUnit* unit, uint32_t bits) {
  std::atomic_ref<uint32_t>(unit->flags).fetch_or(bits, std::memory_order_acq_rel);
}
inline void ClearUnitFlags(RecordUnit* unit, uint32_t bits) {
  std::atomic_ref<uint32_t>(unit->flags).fetch_and(~bits, std::memory_order_acq_rel);
}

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

// The input units: the one table of 128.
RecordUnit* GetRecordUnit(int index);
bool IsRecordUnit(const RecordUnit* unit);
