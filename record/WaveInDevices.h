// The device layer's wave-in side: every wave-in call of the recorder goes
// through one function here, named after the platform call with the prefix
// DLL and taking the record unit first. In the low-latency driver mode no
// wave device is touched: opens check the driver's rate and give the unit
// the pseudo handle 1, the buffer switch fills the record buffers, and
// positions come from the driver's sample position.
//
// A virtual pair device (record/MultiChannelInput.h) opens its group: the
// first member opens the physical device with the multichannel format and
// owns its headers; later members share the handle. Closing the owner
// closes the device and detaches the other members.
//
// Threads: main thread (the recorder), except DLLwaveInGetPosition (any).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/audio/WaveApi.h"

struct InputDeviceEntry;
using RecordUnit = InputDeviceEntry;

inline plat::HWAVEIN const kAsioPseudoInHandle = reinterpret_cast<plat::HWAVEIN>(1);

// The driver position at which the recording started (samples).
extern std::atomic<int64_t> AsioRecordStartPosition;

// With WAVE_FORMAT_QUERY only asks the device. A real open starts the
// record thread, gives the device the unit's six headers and resets the
// unit's record buffers; a failure there closes the device again.
plat::MMRESULT DLLwaveInOpen(RecordUnit* unit, plat::HWAVEIN* out, int device,
                             const plat::WaveFormat* format, uint32_t openFlags, int mmeOnly);
plat::MMRESULT DLLwaveInClose(RecordUnit* unit);
plat::MMRESULT DLLwaveInStart(RecordUnit* unit, int startSync);
plat::MMRESULT DLLwaveInStop(RecordUnit* unit);
plat::MMRESULT DLLwaveInReset(RecordUnit* unit);
// The recorder's headers never reach the device: 0.
plat::MMRESULT DLLwaveInPrepareHeader(RecordUnit* unit, plat::WAVEHDR* header);
// Hands the recorder buffer whose data is the header's to IO_AddRecordBuffer;
// MMSYSERR_INVALPARAM when the header is none of the unit's buffers.
plat::MMRESULT DLLwaveInAddBuffer(RecordUnit* unit, plat::HWAVEIN handle, plat::WAVEHDR* header);
// Always answers in samples.
plat::MMRESULT DLLwaveInGetPosition(RecordUnit* unit, plat::HWAVEIN handle, plat::MMTIME* time);

// Whether the input takes the format: the device asked outside the driver
// mode; in it the driver must open (else the mode is left and -1 answered),
// then up to 16 bits are taken and wider formats only at the driver's
// sample width (else -1).
plat::MMRESULT QueryRecordFormat(RecordUnit* unit, int device, const plat::WaveFormat* format);

// As AdaptPlaybackSampleRate.
int AdaptRecordSampleRate(int reserved, int rate, int report);
// Driver mode: 0 when the driver cannot be opened (leaving the mode); else 1.
int CheckAsioForRecording();
// Driver mode only: the recording's start position (driver position plus
// one buffer) and, unless flags 0x100, the recording-active flag; under
// the device lock unless flags 0x200000 says the caller holds it.
void StartAsioRecording(void* object, unsigned flags);
