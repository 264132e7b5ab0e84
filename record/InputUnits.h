// The audio input units of a recording: open in a negotiated format with
// all buffers allocated, preload (queue every buffer), start, process each
// returned buffer, stop and close. The record start opens one unit per used
// input; input monitoring opens them with 4096 frames and the monitoring
// flag.
//
// Main thread. The device layer (record/WaveInDevices.h) and the record
// thread fill the buffers; filled buffers come back as MM_WIM_DATA to the
// unit's owner window (record/WaveInData.h). All operations return 1 for
// success and 0 for failure unless said otherwise.
#pragma once

#include <cstdint>

#include "record/RecordUnit.h"

// OpenAIU's recordFlags bit for a unit opened for input monitoring.
constexpr uint32_t kOpenForMonitoring = 0x2000;
// The size limit of a take in frames (seven days at 44100 Hz).
constexpr int64_t kMaxTakeFrames = 26671680000LL;

// The unit table's size a project may use (at most 128) and the number of
// input devices the layer offers.
int GetInputUnitLimit();
int GetInputDeviceTotal();

int OpenAIU(InputDeviceEntry* unit, int rate, int bits, uint32_t recordFlags, int targets,
            int input, WindowHandle owner, int framesPerBuffer, int bufferCount, int showErrors,
            int noHighBits);
int PreloadAIU(InputDeviceEntry* unit, int mode);
int StartAIU(InputDeviceEntry* unit, int startFlag);
// 1 to go on, 0 to stop the recording.
int ProcessRecordBuffer(InputDeviceEntry* unit, RecordBufferRecord* record);
int AddRecordBuffer(plat::WAVEHDR* header, int bytes, int mode);
int StopAIU(InputDeviceEntry* unit);
// Waits (at most 2000 ms, pumping the wave-in messages) for the buffers,
// closes the device and frees every buffer.
int CloseAIU(InputDeviceEntry* unit);
int AreInputBuffersReturned(ProjektInfo* project);
int IsAnyInputUnitOpen();

// Test and diagnostics: the bytes OpenAIU allocated for the unit now.
int64_t InputUnitAllocatedBytes(const InputDeviceEntry* unit);
