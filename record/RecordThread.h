// The record thread and the device's own wave-in headers.
//
// Every MME input unit gives its device six headers of 4096 frames. The
// wave-in callback only queues (unit, header) and wakes the record thread,
// which copies the data into the recorder's buffers (RecordBuffers.h) and
// gives the header back to the device.
//
// A queue overrun (32 entries waiting) loses that header's data, but never
// the header: it is handed back to the device by the record thread, so the
// device keeps all six headers however often it overruns.
//
// Threads: WaveInDeviceCallback on the device's notification thread (never
// blocks beyond the queue lock, never calls the device); the record thread
// at time-critical priority; the rest on the main thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/audio/WaveApi.h"
#include "record/MultiChannelInput.h"
#include "record/RecordUnit.h"

constexpr int kDeviceRecordHeaders = 6;
constexpr int kDeviceHeaderFrames = 4096;
constexpr int kRecordQueueEntries = 32;

struct DeviceRecordHeaders {
  plat::WAVEHDR headers[kDeviceRecordHeaders];
  uint32_t chunkBytes = 0;
  uint8_t* data = nullptr;  // six chunks
};

// Headers queued in wave-in devices now.
extern std::atomic<int32_t> OutstandingRecordHeaders;

// 1 on success, 0 when memory runs out or the device refuses a header.
int AllocDeviceRecordHeaders(RecordUnit* unit, plat::HWAVEIN handle,
                             const plat::WAVEFORMATEX* format);
void FreeDeviceRecordHeaders(RecordUnit* unit);

// 1 when the thread runs (or already ran).
int StartRecordThread();
// Tells the thread to quit and waits for it at most 1000 ms; a thread stuck
// longer (in a driver call) is logged and left to end by itself, never
// joined, so the program's exit does not hang on it.
void StopRecordThread();
// False after StopRecordThread and after the thread ended by an exception.
bool RecordThreadRunning();
// True when the thread is idle within `ms`.
bool WaitRecordThreadIdle(uint32_t ms);
void EmptyRecordQueue();

void WaveInDeviceCallback(plat::HWAVEIN handle, plat::UINT message, plat::DWORD_PTR instance,
                          plat::DWORD_PTR param1, plat::DWORD_PTR param2);

// What the record thread needs of the recorder beyond the buffers; unset
// entries do nothing. Called on the record thread or the callback thread.
struct RecordThreadHooks {
  // The input level meter (MeasureInputLevels, record/WaveInData.h).
  void (*meterInput)(RecordUnit* unit, const uint8_t* data, int bytes) = nullptr;
  // The split of a multichannel group's buffer (SplitMultiChannelInput).
  void (*splitGroupInput)(RecordUnit* unit, plat::WAVEHDR* header) = SplitMultiChannelInput;
  // An overrun marker "E%ld" at the unit's record position (NewCursorEntry).
  void (*addOverrunMarker)(RecordUnit* unit, const char* name, int64_t position) = nullptr;
};
RecordThreadHooks& recordThreadHooks();

// Counts for tests and diagnostics.
struct RecordThreadStats {
  std::atomic<int64_t> queueOverruns{0};
  std::atomic<int64_t> headersGivenBack{0};
  std::atomic<int64_t> bytesDropped{0};
};
RecordThreadStats& recordThreadStats();
