#include "record/WaveInDevices.h"

#include <mutex>

#include "engine/ASIO/AsioHost.h"
#include "engine/AsioPlayback.h"
#include "engine/DeviceLayer.h"
#include "engine/MtcSync.h"
#include "engine/OutputDevices.h"
#include "platform/base/Thread.h"
#include "record/RecordBuffers.h"
#include "record/RecordThread.h"
#include "record/RecordUnit.h"

using namespace plat;

std::atomic<int64_t> AsioRecordStartPosition{0};

namespace {

constexpr uint32_t kCloseWaveIn = 2;

bool pseudo(const RecordUnit* unit) { return unit && unit->deviceHandle == kAsioPseudoInHandle; }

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
  if (query) return waveInOpen(nullptr, static_cast<UINT>(device), format, 0, 0, openFlags);
  if (!unit || !out) return MMSYSERR_INVALPARAM;
  unit->flags &= ~(kRuGroupOpened | kRuGroupOpened2);
  const MMRESULT r = waveInOpen(out, static_cast<UINT>(device), format,
                                reinterpret_cast<DWORD_PTR>(&WaveInDeviceCallback),
                                reinterpret_cast<DWORD_PTR>(unit), openFlags | CALLBACK_FUNCTION);
  if (r != MMSYSERR_NOERROR) return r;
  unit->deviceHandle = *out;
  unit->deviceIndex = device;
  lock.unlock();
  if (!StartRecordThread() || !AllocDeviceRecordHeaders(unit, *out, format)) {
    FreeDeviceRecordHeaders(unit);
    DeviceStateWord.fetch_or(kCloseWaveIn);
    waveInClose(*out);
    unit->deviceHandle = nullptr;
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
  MMRESULT r;
  {
    std::lock_guard lock(DeviceLock());
    unit->flags &= ~(kRuGroupOpened | kRuGroupOpened2 | kRuGroupMaster);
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
  unit->flags &= ~(kRuStopped | kRuReset);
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
  unit->flags |= kRuStopped;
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
  unit->flags |= kRuReset;
  MMRESULT r;
  {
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
