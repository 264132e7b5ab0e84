// The engine's device layer: every wave-out call of the engine goes through
// one function here, named after the platform call with the prefix DLL and
// taking the output unit first. The layer serialises the calls under the
// device lock, maps the virtual stereo-pair devices of multichannel cards
// onto one open multichannel device (engine/MultiChannelDevices.h) and keeps
// device positions monotonic.
//
// In the low-latency driver mode ("Flags4" bit 0x20000) no wave device is
// touched: opens check the driver's rate and give the unit the pseudo
// handle 1, writes queue the unit's buffers for the driver's buffer switch.
// The driver host installs AsioDeviceServices; without them the driver
// cannot be opened and the opens answer -1.
//
// Threads: opens, closes, pause, restart and reset come from the main
// thread; prepare, write and position from the playback thread too. The
// device callback (WaveOutDeviceCallback) runs on the device's notification
// thread and only hands finished headers to the playback thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/audio/WaveApi.h"
#include "platform/base/Sync.h"

struct PlayUnit;

// The device lock (re-entrant), around every device call of this layer. It
// is the audio device section (engine/AudioThreadKind.h) that the low-latency
// buffer switch holds while it fills and returns unit buffers, so the main
// thread's changes to units and record buffers and the switch exclude each
// other through one lock.
plat::CriticalSection& DeviceLock();

// The pseudo handle of a unit in the low-latency driver mode.
inline plat::HWAVEOUT const kAsioPseudoHandle = reinterpret_cast<plat::HWAVEOUT>(1);

struct AsioDeviceServices {
  // Opens the driver when needed (with its fallback); false when it cannot.
  bool (*ensureOpen)() = nullptr;
  int (*sampleRate)() = nullptr;
  // Asks the driver for a rate and answers the rate it runs at then.
  int (*setSampleRate)(int rate) = nullptr;
  // The driver's sample position (frames) and its buffer size.
  int64_t (*samplePosition)() = nullptr;
  int (*bufferFrames)() = nullptr;
};
AsioDeviceServices& asioDeviceServices();

// Close-pending bits: 2 wave in, 4 wave out, 8 MIDI in.
extern std::atomic<uint32_t> DeviceStateWord;
// Block align of the last wave-out open; 4 until the first.
extern std::atomic<int> OutputBlockAlign;

// Open flags beyond the platform's: the caller's flags are passed on, the
// layer adds its callback unless WAVE_FORMAT_QUERY is given. A null unit
// opens (or queries) without group handling.
plat::MMRESULT DLLwaveOutOpen(PlayUnit* unit, plat::HWAVEOUT* out, int device,
                              const plat::WaveFormat* format, uint32_t openFlags, int mmeOnly);
plat::MMRESULT DLLwaveOutClose(PlayUnit* unit);
plat::MMRESULT DLLwaveOutPrepareHeader(PlayUnit* unit, plat::HWAVEOUT handle,
                                       plat::WAVEHDR* header);
plat::MMRESULT DLLwaveOutUnprepareHeader(PlayUnit* unit, plat::HWAVEOUT handle,
                                         plat::WAVEHDR* header);
plat::MMRESULT DLLwaveOutWrite(PlayUnit* unit, plat::HWAVEOUT* handle, plat::WAVEHDR* header);
plat::MMRESULT DLLwaveOutReset(PlayUnit* unit);
plat::MMRESULT DLLwaveOutRestart(PlayUnit* unit);
plat::MMRESULT DLLwaveOutPause(PlayUnit* unit);
plat::MMRESULT DLLwaveOutSetPitch(PlayUnit* unit, uint32_t pitch);
// Always answers in samples; a driver answer in bytes counts 4 bytes a frame.
plat::MMRESULT DLLwaveOutGetPosition(PlayUnit* unit, plat::MMTIME* time);
unsigned DLLwaveOutGetNumDevs();
// Physical devices: the platform's caps; virtual pairs: their physical
// device's caps with " (%d+%d)" appended, cut to the caps' 32 characters.
plat::MMRESULT DLLwaveOutGetDevCaps(int device, plat::WAVEOUTCAPS* caps);
unsigned DLLwaveInGetNumDevs();
plat::MMRESULT DLLwaveInGetDevCaps(int device, plat::WAVEINCAPS* caps);
// Virtual input pairs live in the record side's group table: the lookup
// answers a virtual pair device's leader and pair number (1..3), or 0 when
// the device is no virtual pair. Installed at start-up; unset, devices past
// the physical ones do not exist.
void SetVirtualInputPairLookup(int (*lookup)(int device, int* leader, int* pair));
bool VirtualInputPairLookupInstalled();

// Outside the low-latency mode the rate is answered unchanged; in it the
// driver is asked for the rate and the rate it runs at is answered (0 when
// the driver cannot be opened; text 1136 when it refused and report is set).
int AdaptPlaybackSampleRate(int reserved, int rate, int report);

// The platform's callback for every unit's device (instance = the unit).
void WaveOutDeviceCallback(plat::HWAVEOUT handle, plat::UINT msg, plat::DWORD_PTR instance,
                           plat::DWORD_PTR param1, plat::DWORD_PTR param2);

// The device queue of the low-latency driver mode: DLLwaveOutWrite queues
// a unit's buffers here and the driver's buffer switch drains them.
// IO_AddPlayBuffer: playback thread. IO_GetPlayFillBuffer and
// IO_ReturnPlayFillBuffer: the buffer switch (never block, never allocate).
void ResetAsioPlayQueue(PlayUnit* unit);
void IO_AddPlayBuffer(PlayUnit* unit, int bufferIndex);
// The rest of the buffer at the read index and its length (in/out: the
// most wanted, cut to what is left); null when nothing is queued.
uint8_t* IO_GetPlayFillBuffer(PlayUnit* unit, int* length);
// Accounts `bytes` taken from `pointer`; 1 when the buffer became full and
// was handed back (WomDone_Corva35Callback), else 0.
int IO_ReturnPlayFillBuffer(PlayUnit* unit, const uint8_t* pointer, int bytes);
void CompleteAsioPlayBuffer(PlayUnit* unit, int bufferIndex);
// Hands back every queued buffer and empties the ring (under the device lock).
void FlushAsioPlayQueue(PlayUnit* unit);

// True for a unit whose device is a virtual pair device and that does not
// own the group's handle (its calls go through the group master).
bool IsVirtualPairFollower(const PlayUnit* unit);
