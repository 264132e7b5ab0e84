// Record buffers: the recorder's buffers of each input unit, filled by the
// record thread (from the device's six headers) or by the low-latency
// driver's buffer switch, with overflow buffers while the recorder has not
// handed a buffer back in time. A full buffer goes to the recorder as
// MM_WIM_DATA posted to the unit's callback window.
//
// Threads: IO_GetRecordFillBuffer and IO_ReturnRecordFillBuffer run on the
// record thread or on the buffer switch, both holding the device lock
// (DeviceLock of engine/DeviceLayer.h, the audio device section the switch
// enters); IO_AddRecordBuffer, IO_ReturnAllRecordBuffers, the resets and
// FreeOverflowBuffers on the main thread take the same lock for every change
// of a unit's slots and overflow list, so no overflow buffer is appended,
// walked or freed by two threads at once. The overflow path allocates (as
// the recorder falls behind, never in the common case).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/base/Sync.h"
#include "record/RecordUnit.h"

constexpr uint32_t MM_WIM_DATA = 0x3C0;
constexpr int kOverflowMemType = 13;

// An overflow buffer: header fields then buffer bytes of data.
struct RecordOverflowBuffer {
  ListNode node;
  int32_t reserved;
  int32_t used;
  int32_t sequence;
  uint8_t* data() { return reinterpret_cast<uint8_t*>(this + 1); }
};

// Bytes held in overflow buffers of all units (RecordOverflowMemSize).
extern std::atomic<int64_t> RecordOverflowMemSize;

uint8_t* IO_GetRecordFillBuffer(RecordUnit* unit, int* length);
void IO_ReturnRecordFillBuffer(RecordUnit* unit, const uint8_t* pointer, int bytes);
void IO_AddRecordBuffer(RecordUnit* unit, int index);
void IO_ReturnAllRecordBuffers(RecordUnit* unit);
void ResetRecordBuffers(RecordUnit* unit);
void InitRecordBufferState(RecordUnit* unit);
// Frees the overflow buffers of one unit (all units with null).
void FreeOverflowBuffers(RecordUnit* unit);

// The clock-master hand-over of the input position to the sync follower.
using RecordClockFollower = void (*)(RecordUnit* unit, int64_t position);
void SetRecordClockFollower(RecordClockFollower follower);
