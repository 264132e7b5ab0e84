#include "engine/DeviceLayer.h"

#include "engine/AudioThreadKind.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/ProjectRecords.h"
#include "core/Requesters.h"
#include "core/Texts.h"
#include "core/Settings.h"
#include "engine/AsioPlayback.h"
#include "engine/OutputDevices.h"
#include "engine/OutputUnits.h"
#include "engine/PlayUnit.h"
#include "engine/PlaybackThread.h"
#include "platform/audio/AudioDeviceList.h"
#include "platform/base/Log.h"

using namespace plat;

std::atomic<uint32_t> DeviceStateWord{0};
std::atomic<int> OutputBlockAlign{4};

namespace {
AsioDeviceServices gAsio;
std::atomic<int64_t> gAsioPlayStart{0};
}  // namespace

AsioDeviceServices& asioDeviceServices() { return gAsio; }

plat::CriticalSection& DeviceLock() { return AudioDeviceSection; }

namespace {

constexpr uint32_t kUnitGroupBits = 0x40 | 0x08;
// The physical device's unit keeps the handle a virtual pair opened.
constexpr uint32_t kUnitHoldsGroupHandle = 0x4000;

bool groupMaster(const PlayUnit* u) { return u && (u->flags & 0x20); }

bool deviceIsPhysicalOrMaster(const PlayUnit* u) {
  const OutputDeviceEntry* e = GetWaveOutEntry(u->deviceIndex);
  return !e || !(e->groupFlags & kGroupVirtualPair) || groupMaster(u);
}

MMRESULT openPlatform(PlayUnit* unit, HWAVEOUT* out, int device, const plat::WaveFormat& format,
                      uint32_t flags) {
  if (flags & WAVE_FORMAT_QUERY)
    return waveOutOpen(nullptr, static_cast<UINT>(device), &format, 0, 0, flags);
  return waveOutOpen(out, static_cast<UINT>(device), &format,
                     reinterpret_cast<DWORD_PTR>(&WaveOutDeviceCallback),
                     reinterpret_cast<DWORD_PTR>(unit), flags | CALLBACK_FUNCTION);
}

// Opens physical device `leader` for the group with n extra pairs.
MMRESULT openGroup(PlayUnit* unit, HWAVEOUT* out, int leader, const plat::WaveFormat& caller,
                   uint32_t flags) {
  OutputDeviceEntry* entry = GetWaveOutEntry(leader);
  int n = entry->pairCount;
  if (n == 3) {
    PlayUnit* third = GetUnitOfDevice(entry->partnerIndex + 2);
    ProjektInfo* project = unit ? unit->project : nullptr;
    if (!third || !IsUnitUsedByProject(project, entry->partnerIndex + 2, 0)) n = 2;
  }
  const uint16_t channels = static_cast<uint16_t>(2 * n + 2);
  const plat::WaveFormat format = plat::WaveFormat::extensible(
      caller.nSamplesPerSec, channels, caller.wBitsPerSample, stereoPairChannelMask(n));
  PlayUnit* physical = GetUnitOfDevice(leader);
  const MMRESULT r = openPlatform(physical ? physical : unit, out, leader, format, flags);
  if (r == MMSYSERR_NOERROR && !(flags & WAVE_FORMAT_QUERY)) {
    // The handle lives in the physical device's unit; that unit counts as
    // opened through the group only when it opened it itself.
    if (physical) physical->deviceHandle = *out;
    if (physical && physical == unit) physical->flags |= kUnitGroupBits;
    if (physical && physical != unit) physical->flags |= kUnitHoldsGroupHandle;
    entry->pairsOpened = n;
  }
  return r;
}

}  // namespace

bool IsVirtualPairFollower(const PlayUnit* unit) { return unit && !deviceIsPhysicalOrMaster(unit); }

MMRESULT DLLwaveOutOpen(PlayUnit* unit, HWAVEOUT* out, int device, const plat::WaveFormat* format,
                        uint32_t openFlags, int mmeOnly) {
  if (!format) return MMSYSERR_INVALPARAM;
  if (IsAsioMode() && !mmeOnly) {
    if (!gAsio.ensureOpen || !gAsio.ensureOpen()) return static_cast<MMRESULT>(-1);
    const int rate = gAsio.sampleRate ? gAsio.sampleRate() : 0;
    if (rate != static_cast<int>(format->nSamplesPerSec) && gAsio.setSampleRate)
      gAsio.setSampleRate(static_cast<int>(format->nSamplesPerSec));
    if (!(openFlags & WAVE_FORMAT_QUERY)) {
      if (out) *out = kAsioPseudoHandle;
      ResetAsioPlayQueue(unit);
    }
    return MMSYSERR_NOERROR;
  }
  std::lock_guard lock(DeviceLock());
  const bool query = (openFlags & WAVE_FORMAT_QUERY) != 0;
  if (!query) OutputBlockAlign.store(format->nBlockAlign);
  OutputDeviceEntry* entry = GetWaveOutEntry(device);
  if (unit) {
    unit->positionRaw = unit->positionOffset = 0;
    unit->flags &= ~kUnitGroupBits;
    if (entry) std::atomic_ref<int32_t>(entry->groupFlags).fetch_and(~kGroupOpenThroughGroup);
  }
  HWAVEOUT local = nullptr;
  if (!out) out = &local;
  if (entry && unit && (entry->groupFlags & kGroupVirtualPair)) {
    const int leader = entry->partnerIndex;
    PlayUnit* physical = GetUnitOfDevice(leader);
    if (physical && physical != unit && physical->deviceHandle && !query) {
      *out = physical->deviceHandle;
      unit->flags |= kUnitGroupBits;
      std::atomic_ref<int32_t>(entry->groupFlags).fetch_or(kGroupOpenThroughGroup);
      return MMSYSERR_NOERROR;
    }
    const MMRESULT r = openGroup(unit, out, leader, *format, openFlags);
    if (r == MMSYSERR_NOERROR && !query) {
      unit->flags |= kUnitGroupBits;
      std::atomic_ref<int32_t>(entry->groupFlags).fetch_or(kGroupOpenThroughGroup);
    }
    return r;
  }
  if (entry && unit && (entry->groupFlags & kGroupLeader)) {
    if (unit->deviceHandle && (unit->flags & 0x40) && !query) {
      *out = unit->deviceHandle;
      unit->flags |= kUnitGroupBits;
      std::atomic_ref<int32_t>(entry->groupFlags).fetch_or(kGroupOpenThroughGroup);
      return MMSYSERR_NOERROR;
    }
    ProjektInfo* project = unit->project;
    if (project && project->pi_Kind == kProjektKindVip && MultiUnitMode.load()) {
      for (int k = 0; k < entry->pairCount; ++k)
        if (IsUnitUsedByProject(project, entry->partnerIndex + k, 0)) {
          const MMRESULT r = openGroup(unit, out, device, *format, openFlags);
          if (r == MMSYSERR_NOERROR && !query)
            std::atomic_ref<int32_t>(entry->groupFlags).fetch_or(kGroupOpenThroughGroup);
          return r;
        }
    }
  }
  if (static_cast<uint32_t>(MainSettings.Flags4) & 0x4000u) {
    const plat::WaveFormat ext =
        plat::WaveFormat::extensible(format->nSamplesPerSec, format->nChannels,
                                     format->wBitsPerSample, format->nChannels == 1 ? 4u : 3u);
    if (openPlatform(unit, out, device, ext, openFlags) == MMSYSERR_NOERROR)
      return MMSYSERR_NOERROR;
  }
  return openPlatform(unit, out, device, *format, openFlags);
}

MMRESULT DLLwaveOutClose(PlayUnit* unit) {
  if (!unit) return MMSYSERR_INVALHANDLE;
  if (IsAsioMode() || unit->deviceHandle == kAsioPseudoHandle) return MMSYSERR_NOERROR;
  std::lock_guard lock(DeviceLock());
  OutputDeviceEntry* entry = GetWaveOutEntry(unit->deviceIndex);
  if (entry) std::atomic_ref<int32_t>(entry->groupFlags).fetch_and(~kGroupOpenThroughGroup);
  if (entry && (entry->groupFlags & kGroupVirtualPair)) {
    MMRESULT r = MMSYSERR_NOERROR;
    if (groupMaster(unit)) {
      PlayUnit* physical = GetUnitOfDevice(entry->partnerIndex);
      const bool held = physical && physical != unit && (physical->flags & kUnitHoldsGroupHandle);
      const bool closedAlready = physical && physical != unit && !physical->deviceHandle;
      if (!closedAlready) {
        DeviceStateWord.fetch_or(4);
        r = waveOutClose(held ? physical->deviceHandle : unit->deviceHandle);
      }
      if (physical && physical != unit) {
        physical->flags &= ~(kUnitGroupBits | kUnitHoldsGroupHandle);
        if (r == MMSYSERR_NOERROR) physical->deviceHandle = nullptr;
      }
    }
    unit->flags &= ~kUnitGroupBits;
    return r;
  }
  if (unit->flags & kUnitHoldsGroupHandle) {
    // A virtual pair's group master closes the group's device.
    unit->flags &= ~kUnitHoldsGroupHandle;
    return MMSYSERR_NOERROR;
  }
  unit->flags &= ~kUnitGroupBits;
  DeviceStateWord.fetch_or(4);
  return waveOutClose(unit->deviceHandle);
}

MMRESULT DLLwaveOutPrepareHeader(PlayUnit* unit, HWAVEOUT handle, WAVEHDR* header) {
  if (IsAsioMode()) {
    if (header) header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
  }
  if ((unit && IsVirtualPairFollower(unit)) || handle == kAsioPseudoHandle) return MMSYSERR_NOERROR;
  std::lock_guard lock(DeviceLock());
  return waveOutPrepareHeader(handle, header, sizeof(WAVEHDR));
}

MMRESULT DLLwaveOutUnprepareHeader(PlayUnit* unit, HWAVEOUT handle, WAVEHDR* header) {
  if (IsAsioMode()) {
    if (header) header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
  }
  if ((unit && IsVirtualPairFollower(unit)) || handle == kAsioPseudoHandle) return MMSYSERR_NOERROR;
  std::lock_guard lock(DeviceLock());
  return waveOutUnprepareHeader(handle, header, sizeof(WAVEHDR));
}

MMRESULT DLLwaveOutWrite(PlayUnit* unit, HWAVEOUT* handle, WAVEHDR* header) {
  if (IsAsioMode()) {
    if (!unit || !header) return static_cast<MMRESULT>(-1);
    for (int i = 0; i < unit->bufferCount && i < kMaxUnitBuffers; ++i)
      if (unit->ringBuffers[i] && reinterpret_cast<char*>(unit->ringBuffers[i]) == header->lpData) {
        IO_AddPlayBuffer(unit, i);
        return MMSYSERR_NOERROR;
      }
    return static_cast<MMRESULT>(-1);
  }
  if (!handle) return MMSYSERR_INVALHANDLE;
  std::lock_guard lock(DeviceLock());
  return waveOutWrite(*handle, header, sizeof(WAVEHDR));
}

MMRESULT DLLwaveOutReset(PlayUnit* unit) {
  if (IsAsioMode() || (unit && unit->deviceHandle == kAsioPseudoHandle)) {
    AsioStopHandshake(unit);
    FlushAsioPlayQueue(unit);
    return MMSYSERR_NOERROR;
  }
  if (!unit || !unit->deviceHandle || !deviceIsPhysicalOrMaster(unit)) return MMSYSERR_NOERROR;
  std::lock_guard lock(DeviceLock());
  const MMRESULT r = waveOutReset(unit->deviceHandle);
  unit->positionRaw = unit->positionOffset = 0;
  return r;
}

MMRESULT DLLwaveOutRestart(PlayUnit* unit) {
  if (IsAsioMode() || (unit && unit->deviceHandle == kAsioPseudoHandle)) {
    if (gAsio.samplePosition)
      gAsioPlayStart.store(gAsio.samplePosition() +
                           (gAsio.bufferFrames ? gAsio.bufferFrames() : 0));
    return MMSYSERR_NOERROR;
  }
  if (!unit || !unit->deviceHandle || !deviceIsPhysicalOrMaster(unit)) return MMSYSERR_NOERROR;
  std::lock_guard lock(DeviceLock());
  return waveOutRestart(unit->deviceHandle);
}

MMRESULT DLLwaveOutPause(PlayUnit* unit) {
  if (IsAsioMode() || (unit && unit->deviceHandle == kAsioPseudoHandle)) {
    AsioPlaybackRunning.store(0);
    return MMSYSERR_NOERROR;
  }
  if (!unit || !unit->deviceHandle || !deviceIsPhysicalOrMaster(unit)) return MMSYSERR_NOERROR;
  std::lock_guard lock(DeviceLock());
  return waveOutPause(unit->deviceHandle);
}

MMRESULT DLLwaveOutSetPitch(PlayUnit* unit, uint32_t pitch) {
  if (IsAsioMode() || (unit && unit->deviceHandle == kAsioPseudoHandle)) return MMSYSERR_NOERROR;
  if (!unit || !unit->deviceHandle || !deviceIsPhysicalOrMaster(unit)) return MMSYSERR_NOERROR;
  std::lock_guard lock(DeviceLock());
  return waveOutSetPitch(unit->deviceHandle, pitch);
}

MMRESULT DLLwaveOutGetPosition(PlayUnit* unit, MMTIME* time) {
  if (!unit || !time) return MMSYSERR_INVALPARAM;
  if (IsAsioMode() || unit->deviceHandle == kAsioPseudoHandle) {
    const int64_t now = gAsio.samplePosition ? gAsio.samplePosition() : 0;
    time->wType = TIME_SAMPLES;
    time->u.sample = static_cast<DWORD>(std::max<int64_t>(0, now - gAsioPlayStart.load()));
    return MMSYSERR_NOERROR;
  }
  std::lock_guard lock(DeviceLock());
  MMTIME t;
  t.wType = TIME_SAMPLES;
  const MMRESULT r = waveOutGetPosition(unit->deviceHandle, &t, sizeof t);
  if (r != MMSYSERR_NOERROR) return r;
  uint32_t raw = t.wType == TIME_BYTES ? t.u.cb / 4 : t.u.sample;
  // A driver whose counter restarts keeps the reported position growing.
  if (unit->positionRaw > raw && unit->positionRaw - raw > 44100)
    unit->positionOffset += unit->positionRaw - raw;
  unit->positionRaw = raw;
  time->wType = TIME_SAMPLES;
  time->u.sample = raw + unit->positionOffset;
  return MMSYSERR_NOERROR;
}

unsigned DLLwaveOutGetNumDevs() { return std::min(waveOutGetNumDevs(), 128u); }
unsigned DLLwaveInGetNumDevs() { return std::min(waveInGetNumDevs(), 128u); }

MMRESULT DLLwaveOutGetDevCaps(int device, WAVEOUTCAPS* caps) {
  if (!caps || device < 0) return MMSYSERR_INVALPARAM;
  const OutputDeviceEntry* entry = GetWaveOutEntry(device);
  const int physical = static_cast<int>(DLLwaveOutGetNumDevs());
  if (device >= physical) {
    if (!entry || !(entry->groupFlags & kGroupVirtualPair)) return MMSYSERR_BADDEVICEID;
    const int leader = entry->partnerIndex;
    const OutputDeviceEntry* lead = GetWaveOutEntry(leader);
    if (!lead) return MMSYSERR_BADDEVICEID;
    if (MMRESULT r = waveOutGetDevCaps(static_cast<UINT>(leader), caps, sizeof *caps)) return r;
    const unsigned pair = static_cast<unsigned>(device - lead->partnerIndex + 1);
    const std::string name = stereoPairName(caps->szPname, pair);
    std::snprintf(caps->szPname, sizeof caps->szPname, "%s", name.c_str());
    return MMSYSERR_NOERROR;
  }
  return waveOutGetDevCaps(static_cast<UINT>(device), caps, sizeof *caps);
}

namespace {
std::atomic<int (*)(int, int*, int*)> gVirtualInputPair{nullptr};
}  // namespace

void SetVirtualInputPairLookup(int (*lookup)(int device, int* leader, int* pair)) {
  gVirtualInputPair.store(lookup);
}

MMRESULT DLLwaveInGetDevCaps(int device, WAVEINCAPS* caps) {
  if (!caps || device < 0) return MMSYSERR_INVALPARAM;
  if (device >= static_cast<int>(DLLwaveInGetNumDevs())) {
    int leader = -1, pair = 0;
    auto lookup = gVirtualInputPair.load();
    if (!lookup || !lookup(device, &leader, &pair) || leader < 0 || pair < 1)
      return MMSYSERR_BADDEVICEID;
    if (MMRESULT r = waveInGetDevCaps(static_cast<UINT>(leader), caps, sizeof *caps)) return r;
    const std::string name = stereoPairName(caps->szPname, static_cast<unsigned>(pair));
    std::snprintf(caps->szPname, sizeof caps->szPname, "%s", name.c_str());
    return MMSYSERR_NOERROR;
  }
  return waveInGetDevCaps(static_cast<UINT>(device), caps, sizeof *caps);
}

int AdaptPlaybackSampleRate(int, int rate, int report) {
  if (!IsAsioMode()) return rate;
  if (!gAsio.ensureOpen || !gAsio.ensureOpen()) return 0;
  int now = gAsio.sampleRate ? gAsio.sampleRate() : rate;
  if (now != rate && gAsio.setSampleRate) now = gAsio.setSampleRate(rate);
  if (now != rate && report) {
    const std::string text = FormatTextArgs(
        LoadTextById(1136,
                     "Die Samplerate %d Hz konnte nicht gesetzt werden.\n\nIhre Audiokarte ist "
                     "möglicherweise auf eine externe Quelle synchronisiert."),
        {std::to_string(rate)});
    MessageBoxText(text.c_str(), kMbOk | kMbIconError);
  }
  return now;
}

void WaveOutDeviceCallback(HWAVEOUT handle, UINT msg, DWORD_PTR, DWORD_PTR param1, DWORD_PTR) {
  switch (msg) {
    case WOM_DONE:
      WomDone_Corva35Callback(handle, reinterpret_cast<WAVEHDR*>(param1), 0);
      break;
    case WOM_CLOSE:
      DeviceStateWord.fetch_and(~4u);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// The device queue of the low-latency driver mode.

void ResetAsioPlayQueue(PlayUnit* unit) {
  if (!unit) return;
  for (int i = 0; i < kMaxUnitBuffers; ++i) {
    std::atomic_ref<int32_t>(unit->asioRingFill[i]).store(-1);
    std::atomic_ref<int32_t>(unit->asioRingIndex[i]).store(-1);
  }
  std::atomic_ref<int32_t>(unit->asioRingRead).store(0);
  std::atomic_ref<int32_t>(unit->asioRingWrite).store(0);
}

void IO_AddPlayBuffer(PlayUnit* unit, int index) {
  if (!unit || index < 0 || index >= kMaxUnitBuffers) return;
  if (WAVEHDR* h = unit->waveHeaders[index]) {
    std::atomic_ref<DWORD> flags(h->dwFlags);
    flags.store((flags.load() | WHDR_INQUEUE) & ~WHDR_DONE);
  }
  std::atomic_ref<int32_t>(unit->asioRingFill[index]).store(0);
  std::atomic_ref<int32_t> write(unit->asioRingWrite);
  const int w = write.load();
  std::atomic_ref<int32_t>(unit->asioRingIndex[w]).store(index, std::memory_order_release);
  write.store(w >= kMaxUnitBuffers - 1 ? 0 : w + 1);
}

uint8_t* IO_GetPlayFillBuffer(PlayUnit* unit, int* length) {
  if (!unit || !length) return nullptr;
  const int r = std::atomic_ref<int32_t>(unit->asioRingRead).load();
  const int index =
      std::atomic_ref<int32_t>(unit->asioRingIndex[r]).load(std::memory_order_acquire);
  if (index < 0 || index >= unit->bufferCount || !unit->ringBuffers[index]) return nullptr;
  const int fill = std::atomic_ref<int32_t>(unit->asioRingFill[index]).load();
  if (fill < 0 || fill >= unit->bufferBytes) return nullptr;
  *length = std::min(*length, unit->bufferBytes - fill);
  return unit->ringBuffers[index] + fill;
}

void CompleteAsioPlayBuffer(PlayUnit* unit, int index) {
  if (!unit || index < 0 || index >= kMaxUnitBuffers) return;
  WAVEHDR* h = unit->waveHeaders[index];
  if (!h) return;
  std::atomic_ref<DWORD> flags(h->dwFlags);
  flags.store((flags.load() | WHDR_DONE) & ~WHDR_INQUEUE);
  WomDone_Corva35Callback(unit->deviceHandle, h, 1);
}

int IO_ReturnPlayFillBuffer(PlayUnit* unit, const uint8_t* pointer, int bytes) {
  if (!unit) return 0;
  std::atomic_ref<int32_t> read(unit->asioRingRead);
  const int r = read.load();
  const int index =
      std::atomic_ref<int32_t>(unit->asioRingIndex[r]).load(std::memory_order_acquire);
  if (index < 0 || index >= unit->bufferCount || !unit->ringBuffers[index]) return 0;
  const uint8_t* base = unit->ringBuffers[index];
  std::atomic_ref<int32_t> fill(unit->asioRingFill[index]);
  const bool inside = pointer >= base && pointer < base + unit->bufferBytes;
  const int now = fill.load() + (inside ? bytes : 0);
  if (now < unit->bufferBytes) {
    fill.store(now);
    return 0;
  }
  fill.store(-1);
  std::atomic_ref<int32_t>(unit->asioRingIndex[r]).store(-1);
  read.store(r >= kMaxUnitBuffers - 1 ? 0 : r + 1);
  CompleteAsioPlayBuffer(unit, index);
  return 1;
}

void FlushAsioPlayQueue(PlayUnit* unit) {
  if (!unit) return;
  std::lock_guard lock(DeviceLock());
  for (int i = 0; i < kMaxUnitBuffers; ++i) {
    std::atomic_ref<int32_t> fill(unit->asioRingFill[i]);
    if (fill.load() < 0) continue;
    fill.store(-1);
    if (WAVEHDR* h = unit->waveHeaders[i]) {
      std::atomic_ref<DWORD> flags(h->dwFlags);
      flags.store((flags.load() | WHDR_DONE) & ~WHDR_INQUEUE);
      WomDone_Corva35Callback(unit->deviceHandle, h, 0);
    }
  }
  for (int i = 0; i < kMaxUnitBuffers; ++i)
    std::atomic_ref<int32_t>(unit->asioRingIndex[i]).store(-1);
  std::atomic_ref<int32_t>(unit->asioRingRead).store(0);
  std::atomic_ref<int32_t>(unit->asioRingWrite).store(0);
}

bool VirtualInputPairLookupInstalled() { return gVirtualInputPair.load() != nullptr; }
