// The wave-out and wave-in functions under the names the engine calls, with
// their return codes, flags, messages and records, written from the public
// documentation of the platform's multimedia interface. They forward to
// plat::WaveOutDevice and plat::WaveInDevice (WaveDevice.h) on the devices of
// plat::AudioDeviceList.
//
// Handles are serial numbers that are never reused (and never 0 or 1), so a
// stale or made-up handle is refused with MMSYSERR_INVALHANDLE. All functions
// may be called from any thread except the device callbacks; none of them
// may be called from inside a WOM_/WIM_ callback other than the header flags
// being read.
//
// Callback threads: WOM_OPEN, WIM_OPEN, WOM_CLOSE and WIM_CLOSE are delivered
// on the thread that opens or closes the device; WOM_DONE and WIM_DATA on the
// open device's notification thread (normal priority, not real-time), one at
// a time, in the order the headers completed. A CALLBACK_EVENT open sets the
// event (a plat::Event*) for each of these messages instead.
//
// Not available here and reported as MMSYSERR_NOTSUPPORTED: pitch, playback
// rate and device volume. The capability records carry 0 as manufacturer
// and product id and no WAVECAPS_* support bits.
#pragma once

#include <cstdint>

#include "platform/audio/WaveFormat.h"
#include "platform/base/MmSystemCodes.h"

namespace plat {

using UINT = unsigned;
using DWORD = std::uint32_t;
using DWORD_PTR = std::uint64_t;
using MMRESULT = UINT;

struct WaveOutHandleTag;
struct WaveInHandleTag;
using HWAVEOUT = WaveOutHandleTag*;
using HWAVEIN = WaveInHandleTag*;

using WAVEFORMATEX = WaveFormat;
using WAVEFORMATEXTENSIBLE = WaveFormat;

// Return codes (the general ones are in platform/base/MmSystemCodes.h).
constexpr MMRESULT WAVERR_BADFORMAT = 32, WAVERR_STILLPLAYING = 33, WAVERR_UNPREPARED = 34,
                   WAVERR_SYNC = 35;

// The device id that stands for the default device.
constexpr UINT WAVE_MAPPER = 0xFFFFFFFFu;

// Open flags (the callback kinds are in platform/base/MmSystemCodes.h).
constexpr DWORD WAVE_FORMAT_QUERY = 0x1, WAVE_ALLOWSYNC = 0x2, WAVE_MAPPED = 0x4,
                WAVE_FORMAT_DIRECT = 0x8,
                WAVE_FORMAT_DIRECT_QUERY = WAVE_FORMAT_QUERY | WAVE_FORMAT_DIRECT;

// Messages to the callback.
constexpr UINT WOM_OPEN = 0x3BB, WOM_CLOSE = 0x3BC, WOM_DONE = 0x3BD, WIM_OPEN = 0x3BE,
               WIM_CLOSE = 0x3BF, WIM_DATA = 0x3C0;

// Header flags.
constexpr DWORD WHDR_DONE = 0x01, WHDR_PREPARED = 0x02, WHDR_BEGINLOOP = 0x04, WHDR_ENDLOOP = 0x08,
                WHDR_INQUEUE = 0x10;

// Time formats.
constexpr UINT TIME_MS = 0x1, TIME_SAMPLES = 0x2, TIME_BYTES = 0x4, TIME_SMPTE = 0x8,
               TIME_MIDI = 0x10, TIME_TICKS = 0x20;

// Capability bits: standard formats (rate, mono/stereo, 8/16 bits) and support.
constexpr DWORD WAVE_FORMAT_1M08 = 0x1, WAVE_FORMAT_1S08 = 0x2, WAVE_FORMAT_1M16 = 0x4,
                WAVE_FORMAT_1S16 = 0x8, WAVE_FORMAT_2M08 = 0x10, WAVE_FORMAT_2S08 = 0x20,
                WAVE_FORMAT_2M16 = 0x40, WAVE_FORMAT_2S16 = 0x80, WAVE_FORMAT_4M08 = 0x100,
                WAVE_FORMAT_4S08 = 0x200, WAVE_FORMAT_4M16 = 0x400, WAVE_FORMAT_4S16 = 0x800,
                WAVE_FORMAT_48M08 = 0x1000, WAVE_FORMAT_48S08 = 0x2000, WAVE_FORMAT_48M16 = 0x4000,
                WAVE_FORMAT_48S16 = 0x8000, WAVE_FORMAT_96M08 = 0x10000,
                WAVE_FORMAT_96S08 = 0x20000, WAVE_FORMAT_96M16 = 0x40000,
                WAVE_FORMAT_96S16 = 0x80000;
constexpr DWORD WAVECAPS_PITCH = 0x1, WAVECAPS_PLAYBACKRATE = 0x2, WAVECAPS_VOLUME = 0x4,
                WAVECAPS_LRVOLUME = 0x8, WAVECAPS_SYNC = 0x10, WAVECAPS_SAMPLEACCURATE = 0x20;

constexpr unsigned MAXPNAMELEN = 32;

struct WaveHeader {
  char* lpData = nullptr;
  DWORD dwBufferLength = 0;
  DWORD dwBytesRecorded = 0;
  DWORD_PTR dwUser = 0;
  DWORD dwFlags = 0;  // WHDR_*; the device changes it from its own threads
  DWORD dwLoops = 0;
  WaveHeader* lpNext = nullptr;
  DWORD_PTR reserved = 0;
};
using WAVEHDR = WaveHeader;
using LPWAVEHDR = WaveHeader*;

struct MMTIME {
  UINT wType = TIME_SAMPLES;
  union {
    DWORD ms;
    DWORD sample;
    DWORD cb;
    DWORD ticks;
  } u{};
};

struct WAVEOUTCAPS {
  uint16_t wMid = 0;
  uint16_t wPid = 0;
  UINT vDriverVersion = 0;
  char szPname[MAXPNAMELEN] = {};
  DWORD dwFormats = 0;
  uint16_t wChannels = 0;
  uint16_t wReserved1 = 0;
  DWORD dwSupport = 0;
};

struct WAVEINCAPS {
  uint16_t wMid = 0;
  uint16_t wPid = 0;
  UINT vDriverVersion = 0;
  char szPname[MAXPNAMELEN] = {};
  DWORD dwFormats = 0;
  uint16_t wChannels = 0;
  uint16_t wReserved1 = 0;
};

using WaveOutProc = void (*)(HWAVEOUT, UINT msg, DWORD_PTR instance, DWORD_PTR param1,
                             DWORD_PTR param2);
using WaveInProc = void (*)(HWAVEIN, UINT msg, DWORD_PTR instance, DWORD_PTR param1,
                            DWORD_PTR param2);

// Wave out. With WAVE_FORMAT_QUERY the format is only checked and phwo may be
// null; WAVE_FORMAT_DIRECT also refuses formats the device would convert.
MMRESULT waveOutOpen(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                     DWORD_PTR dwInstance, DWORD fdwOpen);
// WAVERR_STILLPLAYING while headers are queued.
MMRESULT waveOutClose(HWAVEOUT hwo);
MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh);
MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh);
MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh);
MMRESULT waveOutPause(HWAVEOUT hwo);
MMRESULT waveOutRestart(HWAVEOUT hwo);
// Stops, returns every queued header done, position back to 0, not paused.
MMRESULT waveOutReset(HWAVEOUT hwo);
// Samples (frames) played since open or reset; TIME_BYTES and TIME_MS are
// answered in their unit, any other type in samples (wType says which).
MMRESULT waveOutGetPosition(HWAVEOUT hwo, MMTIME* pmmt, UINT cbmmt);
UINT waveOutGetNumDevs();
MMRESULT waveOutGetDevCaps(UINT uDeviceID, WAVEOUTCAPS* pwoc, UINT cbwoc);
MMRESULT waveOutGetVolume(HWAVEOUT hwo, DWORD* pdwVolume);
MMRESULT waveOutSetVolume(HWAVEOUT hwo, DWORD dwVolume);
MMRESULT waveOutGetPitch(HWAVEOUT hwo, DWORD* pdwPitch);
MMRESULT waveOutSetPitch(HWAVEOUT hwo, DWORD dwPitch);
MMRESULT waveOutGetPlaybackRate(HWAVEOUT hwo, DWORD* pdwRate);
// The text of a return code, cut to cchText bytes (terminated);
// MMSYSERR_BADERRNUM for a code without a text.
constexpr MMRESULT MMSYSERR_BADERRNUM = 9;
MMRESULT waveOutGetErrorText(MMRESULT mmrError, char* pszText, UINT cchText);
MMRESULT waveOutSetPlaybackRate(HWAVEOUT hwo, DWORD dwRate);

// Wave in. Recording starts with waveInStart; waveInStop returns the buffer
// being filled (when it holds data) and keeps the empty ones queued;
// waveInReset returns them all and sets the position back to 0.
MMRESULT waveInOpen(HWAVEIN* phwi, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                    DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT waveInClose(HWAVEIN hwi);
MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh);
MMRESULT waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh);
MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh);
MMRESULT waveInStart(HWAVEIN hwi);
MMRESULT waveInStop(HWAVEIN hwi);
MMRESULT waveInReset(HWAVEIN hwi);
MMRESULT waveInGetPosition(HWAVEIN hwi, MMTIME* pmmt, UINT cbmmt);
UINT waveInGetNumDevs();
MMRESULT waveInGetErrorText(MMRESULT mmrError, char* pszText, UINT cchText);
MMRESULT waveInGetDevCaps(UINT uDeviceID, WAVEINCAPS* pwic, UINT cbwic);

}  // namespace plat
