#include "record/WaveInDevices.h"

#include <mutex>

#include "engine/ASIO/AsioHost.h"
#include "engine/AsioPlayback.h"
#include "engine/DeviceLayer.h"
#include "engine/MtcSync.h"
#include "engine/OutputDevices.h"
#include "platform/audio/AudioDeviceList.h"
#include "platform/base/Thread.h"
#include "record/MultiChannelInput.h"
#include "record/RecordBuffers.h"
#include "record/RecordThread.h"
#include "record/RecordUnit.h"

using namespace plat;

std::atomic<int64_t> AsioRecordStartPosition{0};

namespace {

constexpr uint32_t kCloseWaveIn = 2;

bool pseudo(const RecordUnit* unit) { return unit && unit->deviceHandle == kAsioPseudoInHandle; }

constexpr uint32_t kRuGroupBits = kRuGroupOpened | kRuGroupOpened2;

void setInUse(int device, bool inUse) {
  if (InputGroupEntry* e = GetWaveInGroupEntry(device)) {
    std::atomic_ref<int32_t> flags(e->groupFlags);
    if (inUse)
      flags.fetch_or(kGroupOpenThroughGroup);
    else
      flags.fetch_and(~kGroupOpenThroughGroup);
  }
}

// The group of a wave-in device: its leader's device number, -1 when none.
int groupLeader(int device) {
  const InputGroupEntry* e = GetWaveInGroupEntry(device);
  if (!e) return -1;
  if (e->groupFlags & kGroupLeader) return device;
  if ((e->groupFlags & kGroupVirtualPair) && GetWaveInGroupEntry(e->partnerIndex))
    return e->partnerIndex;
  return -1;
}

// A member of the group other than `unit` holding the device handle.
RecordUnit* openMember(int leader, const RecordUnit* unit) {
  const InputGroupEntry* lead = GetWaveInGroupEntry(leader);
  for (int k = 0; k <= lead->pairCount; ++k) {
    RecordUnit* u = GetRecordUnitOfDevice(k == 0 ? leader : lead->partnerIndex + k - 1);
    if (u && u != unit && u->deviceHandle && (u->flags & (kRuGroupBits | kRuGroupMaster))) return u;
  }
  return nullptr;
}

// A group member sharing another unit's device: the device is not its to drive.
bool sharesDevice(const RecordUnit* unit) {
  return (unit->flags & kRuGroupBits) && !unit->deviceHeaders;
}

WaveFormat groupFormat(const WaveFormat& format, int pairs) {
  return WaveFormat::extensible(format.nSamplesPerSec, static_cast<uint16_t>(2 * pairs + 2),
                                format.wBitsPerSample,
                                plat::stereoPairChannelMask(static_cast<unsigned>(pairs)));
}

void clearSyncRecordBits() {
  SyncStateWord.fetch_and(~(kSyncRunning | kSyncRecording | kSyncRecordChased));
}

}  // namespace

MMRESULT DLLwaveInOpen(RecordUnit* unit, HWAVEIN* out, int device, const WaveFormat* format,
                       uint32_t openFlags, int mmeOnly) {
  if (!format) return MMSYSERR_INVALPARAM;
  const bool query = (openFlags & WAVE_FORMAT_QUERY) != 0;
  if (IsAsioMode() && !mmeOnly) {
    if (!EnsureAsioOpen(1)) return static_cast<MMRESULT>(-1);
    AdaptRecordSampleRate(0, static_cast<int>(format->nSamplesPerSec), 0);
    if (!query && unit) {
      ResetRecordBuffers(unit);
      unit->deviceHandle = kAsioPseudoInHandle;
      if (out) *out = kAsioPseudoInHandle;
    }
    return MMSYSERR_NOERROR;
  }
  if (device < 0) return MMSYSERR_BADDEVICEID;
  std::unique_lock lock(DeviceLock());
  const int leader = groupLeader(device);
  const InputGroupEntry* lead = GetWaveInGroupEntry(leader);
  const bool virtualPair = leader >= 0 && leader != device;
  // A virtual pair is only reachable through its group; a leader opens as a
  // group when its unit carries a group bit.
  const bool asGroup = lead && lead->pairCount > 0 && lead->pairCount <= 3 &&
                       (virtualPair || (unit && (unit->flags & (kRuGroupBits | kRuGroupMaster))));
  const WaveFormat multi = asGroup ? groupFormat(*format, lead->pairCount) : *format;
  const UINT physical = static_cast<UINT>(asGroup ? leader : device);
  if (query) return waveInOpen(nullptr, physical, &multi, 0, 0, openFlags);
  if (!unit || !out) return MMSYSERR_INVALPARAM;
  ClearUnitFlags(unit, kRuGroupBits);
  setInUse(device, false);
  if (asGroup) {
    if (RecordUnit* holder = openMember(leader, unit)) {
      *out = unit->deviceHandle = holder->deviceHandle;
      unit->deviceIndex = device;
      SetUnitFlags(unit, kRuGroupBits);
      setInUse(device, true);
      lock.unlock();
      ResetRecordBuffers(unit);
      return MMSYSERR_NOERROR;
    }
  }
  const MMRESULT r =
      waveInOpen(out, physical, &multi, reinterpret_cast<DWORD_PTR>(&WaveInDeviceCallback),
                 reinterpret_cast<DWORD_PTR>(unit), openFlags | CALLBACK_FUNCTION);
  if (r != MMSYSERR_NOERROR) return r;
  unit->deviceHandle = *out;
  unit->deviceIndex = device;
  if (asGroup) {
    SetUnitFlags(unit, kRuGroupBits);
    setInUse(device, true);
    std::atomic_ref<int32_t>(GetWaveInGroupEntry(leader)->pairsOpened).store(lead->pairCount);
  }
  lock.unlock();
  if (!StartRecordThread() || !AllocDeviceRecordHeaders(unit, *out, &multi)) {
    FreeDeviceRecordHeaders(unit);
    DeviceStateWord.fetch_or(kCloseWaveIn);
    waveInClose(*out);
    unit->deviceHandle = nullptr;
    ClearUnitFlags(unit, kRuGroupBits);
    setInUse(device, false);
    *out = nullptr;
    return MMSYSERR_NOMEM;
  }
  ResetRecordBuffers(unit);
  return MMSYSERR_NOERROR;
}

MMRESULT DLLwaveInClose(RecordUnit* unit) {
  if (!unit) return MMSYSERR_INVALPARAM;
  if (IsAsioMode() || pseudo(unit)) {
    AsioRecordingActive.store(0);
    if (pseudo(unit)) unit->deviceHandle = nullptr;
    return MMSYSERR_NOERROR;
  }
  if (!unit->deviceHandle) return MMSYSERR_INVALHANDLE;
  for (int i = 0; i < 20 && OutstandingRecordHeaders.load() > 0; ++i) plat::sleepMs(50);
  WaitRecordThreadIdle(1000);
  MMRESULT r = MMSYSERR_NOERROR;
  {
    std::lock_guard lock(DeviceLock());
    const bool member = (unit->flags & kRuGroupBits) && groupLeader(unit->deviceIndex) >= 0;
    if (member) setInUse(unit->deviceIndex, false);
    ClearUnitFlags(unit, kRuGroupBits | kRuGroupMaster);
    if (member && unit->deviceHeaders == nullptr) {
      // A member sharing the handle: the device stays open for the others.
      unit->deviceHandle = nullptr;
      return MMSYSERR_NOERROR;
    }
    if (member) {
      // The device's headers are this unit's: the group closes with it.
      const int leader = groupLeader(unit->deviceIndex);
      const InputGroupEntry* lead = GetWaveInGroupEntry(leader);
      for (int k = 0; k <= lead->pairCount; ++k) {
        const int d = k == 0 ? leader : lead->partnerIndex + k - 1;
        RecordUnit* u = GetRecordUnitOfDevice(d);
        if (u && u != unit && u->deviceHandle == unit->deviceHandle) {
          u->deviceHandle = nullptr;
          u->flags &= ~(kRuGroupBits | kRuGroupMaster);
          setInUse(d, false);
        }
      }
      std::atomic_ref<int32_t>(GetWaveInGroupEntry(leader)->pairsOpened).store(0);
    }
    DeviceStateWord.fetch_or(kCloseWaveIn);
    r = waveInClose(unit->deviceHandle);
  }
  if (r != MMSYSERR_NOERROR) return r;
  unit->deviceHandle = nullptr;
  FreeDeviceRecordHeaders(unit);
  EmptyRecordQueue();
  OutstandingRecordHeaders.store(0);
  return MMSYSERR_NOERROR;
}

MMRESULT DLLwaveInStart(RecordUnit* unit, int startSync) {
  if (!unit) return MMSYSERR_INVALPARAM;
  if (startSync && unit->clockMaster) StartSyncOutputs();
  if (IsAsioMode() || pseudo(unit)) return MMSYSERR_NOERROR;
  if (!unit->deviceHandle) return MMSYSERR_INVALHANDLE;
  ClearUnitFlags(unit, kRuStopped | kRuReset);
  if (unit->flags & kRuGroupBits) ChooseInputGroupMasters();
  if (sharesDevice(unit)) return MMSYSERR_NOERROR;
  std::lock_guard lock(DeviceLock());
  return waveInStart(unit->deviceHandle);
}

MMRESULT DLLwaveInStop(RecordUnit* unit) {
  if (!unit) return MMSYSERR_INVALPARAM;
  clearSyncRecordBits();
  if (IsAsioMode() || pseudo(unit)) {
    IO_ReturnAllRecordBuffers(unit);
    return MMSYSERR_NOERROR;
  }
  if (!unit->deviceHandle) return MMSYSERR_INVALHANDLE;
  SetUnitFlags(unit, kRuStopped);
  if (sharesDevice(unit)) return MMSYSERR_NOERROR;
  std::lock_guard lock(DeviceLock());
  return waveInStop(unit->deviceHandle);
}

MMRESULT DLLwaveInReset(RecordUnit* unit) {
  if (!unit) return MMSYSERR_INVALPARAM;
  clearSyncRecordBits();
  if (IsAsioMode() || pseudo(unit)) {
    AsioRecordingActive.store(0);
    return MMSYSERR_NOERROR;
  }
  if (!unit->deviceHandle) return MMSYSERR_INVALHANDLE;
  SetUnitFlags(unit, kRuReset);
  MMRESULT r = MMSYSERR_NOERROR;
  if (!sharesDevice(unit)) {
    std::lock_guard lock(DeviceLock());
    r = waveInReset(unit->deviceHandle);
  }
  WaitRecordThreadIdle(1000);
  IO_ReturnAllRecordBuffers(unit);
  EmptyRecordQueue();
  return r;
}

MMRESULT DLLwaveInPrepareHeader(RecordUnit*, WAVEHDR*) { return MMSYSERR_NOERROR; }

MMRESULT DLLwaveInAddBuffer(RecordUnit* unit, HWAVEIN, WAVEHDR* header) {
  if (!unit || !header) return MMSYSERR_INVALPARAM;
  for (int i = 0; i < unit->bufferCount && i < kMaxRecorderBuffers; ++i)
    if (unit->data[i] && reinterpret_cast<char*>(unit->data[i]) == header->lpData) {
      IO_AddRecordBuffer(unit, i);
      return MMSYSERR_NOERROR;
    }
  return MMSYSERR_INVALPARAM;
}

MMRESULT DLLwaveInGetPosition(RecordUnit* unit, HWAVEIN handle, MMTIME* time) {
  if (!time) return MMSYSERR_INVALPARAM;
  if (IsAsioMode() || pseudo(unit)) {
    time->wType = TIME_SAMPLES;
    time->u.sample = static_cast<DWORD>(GetAsioSamplePosition64() - AsioRecordStartPosition.load());
    return MMSYSERR_NOERROR;
  }
  MMTIME t;
  t.wType = TIME_SAMPLES;
  const MMRESULT r = waveInGetPosition(handle ? handle
                                       : unit ? unit->deviceHandle
                                              : nullptr,
                                       &t, sizeof t);
  if (r != MMSYSERR_NOERROR) return r;
  time->wType = TIME_SAMPLES;
  time->u.sample = t.wType == TIME_BYTES ? t.u.cb / 4 : t.u.sample;
  return MMSYSERR_NOERROR;
}

MMRESULT QueryRecordFormat(RecordUnit* unit, int device, const WaveFormat* format) {
  if (!format) return MMSYSERR_INVALPARAM;
  if (!IsAsioMode()) return DLLwaveInOpen(unit, nullptr, device, format, WAVE_FORMAT_QUERY, 1);
  if (!EnsureAsioOpen(1)) return static_cast<MMRESULT>(-1);
  if (format->wBitsPerSample <= 16) return MMSYSERR_NOERROR;
  return format->wBitsPerSample == GetAsioInputBits() ? MMSYSERR_NOERROR
                                                      : static_cast<MMRESULT>(-1);
}

int AdaptRecordSampleRate(int reserved, int rate, int report) {
  return AdaptPlaybackSampleRate(reserved, rate, report);
}

int CheckAsioForRecording() {
  if (!IsAsioMode()) return 1;
  return EnsureAsioOpen(1) ? 1 : 0;
}

void StartAsioRecording(void*, unsigned flags) {
  if (!IsAsioMode()) return;
  std::unique_lock lock(DeviceLock(), std::defer_lock);
  if (!(flags & 0x200000)) lock.lock();
  AsioRecordStartPosition.store(GetAsioSamplePosition64() + g_AsioHost.bufferSize);
  g_AsioLostBuffers = 0;
  if (!(flags & 0x100)) AsioRecordingActive.store(1);
}
