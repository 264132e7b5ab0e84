#include "record/InputUnits.h"
#include "record/PunchRecording.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/Memory.h"
#include "core/MainThread.h"
#include "core/Requesters.h"
#include "core/Settings.h"
#include "core/SettingsSwitches.h"
#include "core/ShellHooks.h"
#include "core/Texts.h"
#include "core/ProjectRecords.h"
#include "engine/ASIO/AsioHost.h"
#include "engine/AsioPlayback.h"
#include "engine/OutputDevices.h"
#include "engine/PlaySpeed.h"
#include "engine/TrackPeakMeters.h"
#include "platform/audio/AudioDeviceList.h"
#include "platform/base/Thread.h"
#include "platform/base/Time.h"
#include "core/DeferredMessages.h"
#include "record/InputDeviceTables.h"
#include "record/MultiChannelInput.h"
#include "record/InputMonitoring.h"
#include "record/RecordBuffers.h"
#include "record/RecordDataPath.h"
#include "record/RecordState.h"
#include "record/WaveInDevices.h"

namespace {

constexpr int kHeaderMemType = 14;
constexpr int kDataMemType = 13;
constexpr int kSlack = 1000;
constexpr uint32_t kFlags2Int32Input = 0x100;
constexpr uint32_t kFlags2No24BitInput = 0x200;
constexpr uint32_t kFlags4Asio = 0x20000;
constexpr uint32_t kFlagsPlaySpeedCompensation = 0x400000;
constexpr uint32_t kFlagsLiveInput = 0x8;
constexpr uint32_t kFlags3SilenceStop = 0x80000;
constexpr uint32_t kSampleBeingWritten = 8;
constexpr uint32_t kPunchMonitorOnly = 0x200000;
constexpr uint32_t kPunchWriteWhileMonitor = 0x4000;
constexpr int kIniNoZlmForPlaybackWhileRecording = 4;

// Sizes of what OpenAIU allocated, so every free states its size.
struct UnitAllocation {
  unsigned data = 0, peak = 0, peak2 = 0, rate = 0, conv = 0, split = 0;
};
UnitAllocation g_alloc[kMaxRecordUnits];

UnitAllocation& allocationOf(const InputDeviceEntry* unit) {
  for (int i = 0; i < kMaxRecordUnits; ++i)
    if (GetRecordUnit(i) == unit) return g_alloc[i];
  static UnitAllocation other;  // a unit outside the table (tests)
  return other;
}

void status(const char* text) { PostStatusText(text); }

void freeBlock(uint8_t*& p, unsigned size, int type) {
  if (p) MyGlobalFreeMemPtr(p, size, type);
  p = nullptr;
}

uint8_t* allocBlock(unsigned size) {
  return static_cast<uint8_t*>(MyGlobalAllocMemPtr(size, kDataMemType));
}

std::string inputName(int input) {
  char name[256] = "";
  GetInputDeviceName(input, name, sizeof name, 0);
  return name;
}

void showDeviceError(uint32_t id, const char* fallback, const std::string& name, const char* why) {
  char text[1024];
  std::snprintf(text, sizeof text, LoadTextById(id, fallback), name.c_str(), why ? why : "");
  MessageBoxText(text, kMbOk | kMbIconError);
}

const char* driverErrorText(plat::MMRESULT r) {
  switch (r) {
    case plat::MMSYSERR_BADDEVICEID:
      return "Die angegebene Geraete-ID ist ausserhalb des zulaessigen Bereichs.";
    case plat::MMSYSERR_ALLOCATED:
      return "Das Geraet ist bereits belegt.";
    case plat::MMSYSERR_NOMEM:
      return "Nicht genug Speicher.";
    case plat::WAVERR_BADFORMAT:
      return "Das Format wird nicht unterstuetzt.";
    default:
      return "Unbekannter Fehler.";
  }
}

plat::WaveFormat pcmFormat(int channels, int rate, int bytes) {
  return plat::WaveFormat::pcm(static_cast<uint32_t>(rate), static_cast<uint16_t>(channels),
                               static_cast<uint16_t>(bytes * 8));
}

bool queryFormat(InputDeviceEntry* unit, int channels, int rate, int bytes) {
  const plat::WaveFormat f = pcmFormat(channels, rate, bytes);
  return QueryRecordFormat(unit, unit->deviceIndex, &f) == plat::MMSYSERR_NOERROR;
}

void freeUnitBuffers(InputDeviceEntry* unit) {
  UnitAllocation& a = allocationOf(unit);
  for (int i = 0; i < kMaxRecorderBuffers; ++i) {
    if (unit->headers[i]) {
      unit->headers[i]->~WaveHeader();
      MyGlobalFreeMemPtr(unit->headers[i], sizeof(plat::WAVEHDR), kHeaderMemType);
      unit->headers[i] = nullptr;
    }
    if (unit->bufferRecords[i]) {
      MyGlobalFreeMemPtr(unit->bufferRecords[i], sizeof(RecordBufferRecord), kHeaderMemType);
      unit->bufferRecords[i] = nullptr;
    }
    freeBlock(unit->data[i], a.data, kDataMemType);
  }
  for (uint8_t*& c : unit->ru_Copy) freeBlock(c, a.data, kDataMemType);
  freeBlock(unit->ru_PeakBuf, a.peak, kDataMemType);
  freeBlock(unit->ru_PeakBuf2, a.peak2, kDataMemType);
  for (uint8_t*& r : unit->ru_RateBuf) freeBlock(r, a.rate, kDataMemType);
  for (uint8_t*& c : unit->ru_Conv) freeBlock(c, a.conv, kDataMemType);
  for (uint8_t*& s : unit->ru_SplitBuf) freeBlock(s, a.split, kDataMemType);
  a = UnitAllocation{};
}

// The device and every buffer go; the unit returns to its empty form.
void closeAfterFailure(InputDeviceEntry* unit) {
  if (unit->deviceHandle) {
    DLLwaveInReset(unit);
    DLLwaveInClose(unit);
    unit->deviceHandle = nullptr;
  }
  freeUnitBuffers(unit);
  SetUnitState(unit, 0);
  unit->ru_Queued = 0;
}

bool allocateBuffers(InputDeviceEntry* unit, bool liveInput) {
  UnitAllocation& a = allocationOf(unit);
  a.data = static_cast<unsigned>(unit->bufferBytes + kSlack);
  for (int i = 0; i < unit->bufferCount; ++i) {
    if (!unit->headers[i]) {
      void* h = MyGlobalAllocMemPtr(sizeof(plat::WAVEHDR), kHeaderMemType);
      if (!h) return false;
      unit->headers[i] = new (h) plat::WAVEHDR{};
    }
    if (!unit->bufferRecords[i]) {
      void* r = MyGlobalAllocMemPtr(sizeof(RecordBufferRecord), kHeaderMemType);
      if (!r) return false;
      unit->bufferRecords[i] = new (r) RecordBufferRecord{};
    }
    RecordBufferRecord* rec = unit->bufferRecords[i];
    rec->sizeTag = kRecordBufferRecordTag;
    rec->header = unit->headers[i];
    rec->unit = unit;
    rec->index = static_cast<int16_t>(i);
    unit->headers[i]->dwUser = reinterpret_cast<plat::DWORD_PTR>(rec);
    if (!(unit->data[i] = allocBlock(a.data))) return false;
    if (liveInput && !(unit->ru_Copy[i] = allocBlock(a.data))) return false;
  }
  unit->ru_ConvBytes = unit->bufferBytes * 4;
  a.conv = static_cast<unsigned>(unit->ru_ConvBytes + kSlack);
  if (unit->ru_Targets <= 1) {
    unit->ru_PeakCount = (unit->bufferBytes * 2 / 128) * 2;
    unit->ru_SplitLen = unit->bufferBytes;
    a.peak = static_cast<unsigned>(2 * unit->ru_PeakCount + kSlack);
    // Float peaks are four bytes: room for them too.
    a.peak *= 2;
    a.rate = static_cast<unsigned>(unit->bufferBytes * 2 + kSlack);
    if (!(unit->ru_PeakBuf = allocBlock(a.peak)) || !(unit->ru_RateBuf[0] = allocBlock(a.rate)) ||
        !(unit->ru_RateBuf[1] = allocBlock(a.rate)) || !(unit->ru_Conv[0] = allocBlock(a.conv)))
      return false;
  } else {
    unit->ru_SplitLen = unit->bufferBytes / 2;
    a.split = static_cast<unsigned>(unit->ru_SplitLen * 2 + kSlack);
    unit->ru_PeakCount = (unit->ru_SplitLen / 128) * 2;
    a.peak = static_cast<unsigned>(unit->ru_SplitLen / 128 * 4 * 2 + kSlack);
    a.peak2 = static_cast<unsigned>(unit->ru_PeakCount * 2 * 2 + kSlack);
    a.rate = static_cast<unsigned>(unit->ru_SplitLen * 4 + kSlack);
    if (!(unit->ru_SplitBuf[0] = allocBlock(a.split)) ||
        !(unit->ru_SplitBuf[1] = allocBlock(a.split)) || !(unit->ru_PeakBuf = allocBlock(a.peak)) ||
        !(unit->ru_PeakBuf2 = allocBlock(a.peak2)) || !(unit->ru_RateBuf[0] = allocBlock(a.rate)) ||
        !(unit->ru_RateBuf[1] = allocBlock(a.rate)) || !(unit->ru_Conv[0] = allocBlock(a.conv)) ||
        !(unit->ru_Conv[1] = allocBlock(a.conv)))
      return false;
  }
  return true;
}

// Asks a unit's targets whether this buffer is written (the punch logic).
bool targetWrites(InputDeviceEntry* unit, int k, int otherOff, int64_t frames) {
  if (!unit->ru_TargetOn[k]) return false;
  if (auto punch = recordEngineHooks().updatePunchState)
    // Target 1 is the first asked when target 0 is not in use.
    return punch(unit, k, otherOff, frames, k == 0 || !unit->ru_TargetOn[0] ? 1 : 0) != 0;
  return true;
}

}  // namespace

int GetInputUnitLimit() { return kMaxRecordUnits; }

int GetInputDeviceTotal() {
  const int n = static_cast<int>(plat::waveInGetNumDevs()) + GetVirtualWaveInCount();
  return n > kMaxRecordUnits ? kMaxRecordUnits : n;
}

int OpenAIU(InputDeviceEntry* unit, int rate, int bits, uint32_t recordFlags, int targets,
            int input, WindowHandle owner, int framesPerBuffer, int bufferCount, int showErrors,
            int noHighBits) {
  (void)bits;  // the callers pass 16: wider formats come from the negotiation
  if (!unit || rate <= 0 || framesPerBuffer <= 0 || bufferCount <= 0) return 0;
  const bool monitoring = (recordFlags & kOpenForMonitoring) != 0;
  if (!unit->overflowList.tailPred) InitRecordBufferState(unit);
  const uint32_t flags = static_cast<uint32_t>(MainSettings.Flags);
  // 1. Rate factors.
  RecordRateRatio =
      (flags & kFlagsPlaySpeedCompensation) && GetPlaySpeed(0) > 0 ? 1.0 / GetPlaySpeed(0) : 1.0;
  RecordSpeedFactor = 1.0;
  RecordRateFactor = 1.0;
  if (!(flags & kFlagsPlaySpeedCompensation)) SetPlaySpeed(1.0);
  // 4. An open unit is refused unless it shares another unit's handle.
  if (unit->deviceHandle && !(unit->flags & kRuGroupOpened2)) {
    status("OpenAIU: Unit is open");
    return 0;
  }
  // 5. Reset.
  ClearUnitFlags(unit, 0x40FFu);
  unit->ru_CarryFrames = 0;
  unit->ru_LeadIn = 0;
  unit->ru_RatePhase = 0;
  unit->ru_RatePrev[0] = unit->ru_RatePrev[1] = 0;
  unit->rate = rate;
  unit->bitsPerSample = 16;
  unit->bytesPerSample = 2;
  unit->deviceIndex = MapInputDeviceIndex(input);
  unit->ru_Targets = targets < 1 ? 1 : targets > 2 ? 2 : targets;
  unit->ru_TargetCount = unit->ru_Targets;
  unit->ru_Flags = recordFlags & ~kOpenForMonitoring;
  if (RecordEncoder) unit->ru_Flags |= kRuDirectCompressed;
  if (MainSettings.SyncFlags & 0x4000) {
    SetInputRateCorrection(unit, 1.0);
    SetUnitFlags(unit, 0x1);
  } else {
    ClearUnitFlags(unit, 0x5u);
  }
  // 6. Channels.
  unit->channels = (unit->ru_Targets > 1 || (unit->ru_Flags & kRuStereo)) ? 2 : 1;
  unit->ru_Format = kRuFormat16;
  if (!monitoring) status("16 Bit Recording");
  const bool queries = MainSettings.NoWaveFormatQuery == 0;
  // 7. Wider formats.
  if ((RecordSampleFormat & 0x6) && !noHighBits && queries) {
    const uint32_t flags2 = static_cast<uint32_t>(MainSettings.Flags2);
    const bool asio = (static_cast<uint32_t>(MainSettings.Flags4) & kFlags4Asio) != 0;
    if ((flags2 & kFlags2Int32Input) || asio) {
      if (queryFormat(unit, unit->channels, rate, 4)) {
        unit->ru_Format = kRuFormat32;
        unit->bitsPerSample = 32;
        unit->bytesPerSample = 4;
        if (!monitoring) status("32 Bit Recording");
      }
    } else if (!(flags2 & kFlags2No24BitInput)) {
      if (queryFormat(unit, unit->channels, rate, 3)) {
        unit->ru_Format = kRuFormat24;
        unit->bitsPerSample = 24;
        unit->bytesPerSample = 3;
        if (!monitoring) status("24 Bit Recording");
      }
    }
  }
  // 8. The other words.
  unit->ru_TakeFrom[0] = unit->ru_TakeFrom[1] = -1;
  unit->callbackWindow = owner;
  unit->errorCount.store(0);
  unit->overrunMarkerCounter = 1;
  unit->bufferCount = bufferCount >= 10 ? 9 : bufferCount;
  // 9. The final format; monitoring tries the other common rate.
  if (queries && !queryFormat(unit, unit->channels, unit->rate, unit->bytesPerSample)) {
    bool ok = false;
    if (monitoring) {
      const int other = unit->rate == 44100 ? 48000 : 44100;
      if (queryFormat(unit, unit->channels, other, unit->bytesPerSample)) {
        unit->rate = other;
        ok = true;
      }
    }
    if (!ok) {
      if (showErrors)
        showDeviceError(
            21333,
            "Das Waveform-Device '%s' kann dieses Format nicht aufzeichnen!\n"
            "Grund:\n%s",
            inputName(input),
            IsAsioMode() ? "Wrong bit resolution!" : driverErrorText(plat::WAVERR_BADFORMAT));
      closeAfterFailure(unit);
      return 0;
    }
  }
  // 10. The device.
  plat::HWAVEIN handle = nullptr;
  plat::WaveFormat format = pcmFormat(unit->channels, unit->rate, unit->bytesPerSample);
  plat::MMRESULT r = DLLwaveInOpen(unit, &handle, unit->deviceIndex, &format, 0, 0);
  if (r != plat::MMSYSERR_NOERROR && monitoring) {
    const int other = unit->rate == 44100 ? 48000 : 44100;
    format = pcmFormat(unit->channels, other, unit->bytesPerSample);
    r = DLLwaveInOpen(unit, &handle, unit->deviceIndex, &format, 0, 0);
    if (r == plat::MMSYSERR_NOERROR) unit->rate = other;
  }
  if (r != plat::MMSYSERR_NOERROR) {
    if (showErrors)
      showDeviceError(21231,
                      "Das Waveform-Device '%s' kann nicht f\xC3\xBCr die Aufnahme ge\xC3\xB6"
                      "ffnet werden!\nGrund:\n%s",
                      inputName(input), driverErrorText(r));
    closeAfterFailure(unit);
    return 0;
  }
  // 11.-13. Buffers.
  unit->bufferBytes = unit->bitsPerSample / 8 * unit->channels * framesPerBuffer;
  if (!allocateBuffers(unit, (MainSettings.Flags & kFlagsLiveInput) != 0)) {
    closeAfterFailure(unit);
    return 0;
  }
  unit->ru_CopyPos = unit->ru_CopyReadPos = 0;
  unit->ru_NextBufferNo = 1;
  // 14.
  if (unit->project) ResetLevelMeters(unit->project, 1, framesPerBuffer, 1);
  SetUnitState(unit, kInputUnitOpened);
  return 1;
}

int PreloadAIU(InputDeviceEntry* unit, int mode) {
  if (!unit) return 0;
  unit->ru_LevelMax.store(0, std::memory_order_relaxed);
  unit->ru_LevelMin.store(2147483647, std::memory_order_relaxed);
  unit->ru_LevelHold[0].store(0, std::memory_order_relaxed);
  unit->ru_LevelHold[1].store(0, std::memory_order_relaxed);
  unit->ru_Silence = -1;
  unit->ru_Queued = 0;
  ResetRecordBuffers(unit);
  unit->ru_NextBufferNo = 1;
  for (int i = 0; i < unit->bufferCount; ++i) {
    plat::WAVEHDR* header = unit->headers[i];
    RecordBufferRecord* rec = unit->bufferRecords[i];
    if (!header || !rec || !unit->data[i]) {
      StopAIU(unit);
      CloseAIU(unit);
      return 0;
    }
    header->dwUser = reinterpret_cast<plat::DWORD_PTR>(rec);
    rec->handle = unit->deviceHandle;
    rec->data = unit->data[i];
    rec->index = static_cast<int16_t>(i);
    header->lpData = reinterpret_cast<char*>(unit->data[i]);
    if (!AddRecordBuffer(header, unit->bufferBytes, mode)) {
      StopAIU(unit);
      CloseAIU(unit);
      return 0;
    }
    SetUnitState(unit, kRecordUnitPrepared);
  }
  return 1;
}

int AddRecordBuffer(plat::WAVEHDR* header, int bytes, int mode) {
  if (!header) return 0;
  auto* rec = reinterpret_cast<RecordBufferRecord*>(header->dwUser);
  if (!rec || rec->sizeTag != kRecordBufferRecordTag || !rec->unit) return 0;
  InputDeviceEntry* unit = rec->unit;
  header->lpData = reinterpret_cast<char*>(rec->data);
  header->dwBufferLength = static_cast<plat::DWORD>(bytes);
  header->dwBytesRecorded = 0;
  header->dwFlags = 0;
  header->dwLoops = 0;
  rec->mode = mode;
  rec->header = header;
  if (DLLwaveInAddBuffer(unit, unit->deviceHandle, header) != plat::MMSYSERR_NOERROR) {
    MessageBoxText(LoadTextById(21386, "Failed to waveInAddBuffer from device !"), kMbOk);
    return 0;
  }
  ++unit->ru_Queued;
  return 1;
}

int StartAIU(InputDeviceEntry* unit, int startFlag) {
  if (!unit) return 0;
  if (unit->state != kRecordUnitPrepared) {
    status("StartAIU: Unit is not PreLoaded");
    return 0;
  }
  unit->ru_Clock[0] = unit->ru_Clock[1] = -unit->ru_Latency;
  WaveInHandlerTime = 0;
  const uint32_t flags = static_cast<uint32_t>(MainSettings.Flags);
  const int second = startFlag && (flags & 0x20C) ? 1 : 0;
  (void)second;
  // The device sees the start state before the first buffer arrives.
  SetUnitState(unit, kRecordUnitStarted);
  if (DLLwaveInStart(unit, startFlag) != plat::MMSYSERR_NOERROR) {
    SetUnitState(unit, kRecordUnitPrepared);
    return 0;
  }
  // A driver input pair: the buffer switch captures once recording is active.
  if (unit->deviceHandle == kAsioPseudoInHandle && !AsioRecordingActive.load())
    StartAsioRecording(unit, 0);
  StopRequested.store(0);
  OverloadStop.store(0);
  DiskFullStop.store(0);
  // Zero-latency monitoring: on for monitoring units, and for a recording
  // outside the VIP record and live input modes unless playback runs along
  // with "NoZLMMonitoringForPlaybackWhileRecording".
  const bool zlm = MonitoringUnitsHeld ||
                   (!(flags & 0x4) && !(flags & kFlagsLiveInput) &&
                    !((flags & 0x200) && GetIniValue(kIniNoZlmForPlaybackWhileRecording)));
  SetZeroLatencyMonitoring(zlm ? 1 : 0);
  return 1;
}

int ProcessRecordBuffer(InputDeviceEntry* unit, RecordBufferRecord* record) {
  if (!unit || !record) return 0;
  // 2. A paused recording drops the buffer.
  if (RecordRunning.load() && RecordPaused.load()) return 1;
  // 3. The ratio.
  const uint32_t flags = static_cast<uint32_t>(MainSettings.Flags);
  const double speed = GetPlaySpeed(0);
  RecordRateRatio = std::min(
      ((flags & kFlagsPlaySpeedCompensation) && speed > 0 ? 1.0 / speed : RecordSpeedFactor) *
          RecordRateFactor,
      kMaxRecordRateRatio);
  // 4. Frames of the buffer.
  int64_t frames = unit->bufferBytes / std::max(1, unit->bytesPerSample);
  // Two targets split the two channels of the device: a buffer holds as
  // many frames per target as it holds stereo frames, so it halves once.
  if (unit->ru_Flags & kRuStereo || unit->channels == 2 || unit->ru_Targets > 1) frames /= 2;
  if (RecordRateNeedsAdaptation(RecordRateRatio))
    frames = static_cast<int64_t>(static_cast<double>(frames) / RecordRateRatio);
  // The live input's copy of the buffer for the playback of the armed
  // tracks.
  if ((flags & kFlagsLiveInput) && record->data)
    KeepLiveInputCopy(unit, record->data, unit->bufferBytes);
  // The count-in before the record start: its frames only move the record
  // position on; a buffer it ends in is recorded from the record start on.
  RecordBufferRecord trimmed;
  plat::WAVEHDR trimmedHeader{};
  if (unit->ru_LeadIn > 0) {
    if (unit->ru_LeadIn >= frames) {
      unit->ru_LeadIn -= frames;
      unit->recordPosition += frames;
      return 1;
    }
    const int64_t skip = unit->ru_LeadIn;
    unit->ru_LeadIn = 0;
    unit->recordPosition += skip;
    frames -= skip;
    const bool split =
        (unit->ru_Flags & kRuStereo) || unit->channels == 2 || unit->ru_Targets > 1;
    const int64_t frameBytes = int64_t{std::max(1, unit->bytesPerSample)} * (split ? 2 : 1);
    const int64_t deviceSkip = RecordRateNeedsAdaptation(RecordRateRatio)
                                   ? std::llround(static_cast<double>(skip) * RecordRateRatio)
                                   : skip;
    const int bytes =
        record->header ? static_cast<int>(record->header->dwBytesRecorded) : unit->bufferBytes;
    const int skipBytes = static_cast<int>(std::min<int64_t>(deviceSkip * frameBytes, bytes));
    trimmed = *record;
    // Only the recorded byte count of the header is read on.
    trimmedHeader.dwBytesRecorded = static_cast<decltype(trimmedHeader.dwBytesRecorded)>(
        bytes - skipBytes);
    trimmed.header = &trimmedHeader;
    if (trimmed.data) trimmed.data += skipBytes;
    record = &trimmed;
  }
  // 5. The punch decision per target.
  const bool write0 = targetWrites(unit, 0, !unit->ru_TargetOn[1], frames);
  const bool write1 = unit->ru_Targets > 1 && targetWrites(unit, 1, 1, frames);
  // 6.
  if (!write0 && !write1) {
    unit->recordPosition += frames;
    return 1;
  }
  // 7. The size limit.
  if (unit->ru_Total[0] > kMaxTakeFrames || unit->ru_Total[1] > kMaxTakeFrames) {
    shellHook().WriteLogEntry("Record Abort - 2GB Size", false, nullptr, nullptr);
    return 0;
  }
  // 8.
  const int last = unit->ru_TargetOn[1] ? 1 : 0;
  SampleInfo* written = unit->ru_SI[last];
  if (written) written->si_Flags |= kSampleBeingWritten;
  // 9.
  int result;
  if (unit->ru_Targets <= 1) {
    result = ProcessOneTargetBuffer(unit, record);
  } else {
    result = ProcessTwoTargetBuffer(unit, record, write0, write1);
  }
  // 10. The refresh-sizes request.
  if (sb_RecordState.load() & 0x200) {
    sb_RecordState.fetch_and(~0x200u);
    for (int k = 0; k < 2; ++k) {
      ProjektInfo* p = unit->ru_TargetProject[k];
      SampleInfo* s = unit->ru_SI[k];
      if (!unit->ru_TargetOn[k] || !p || !s || p->pi_Length >= unit->ru_Total[k]) continue;
      s->si_Size = unit->ru_WritePos[k];
      p->pi_Length = unit->ru_Total[k];
    }
  }
  // 11.
  if (written) written->si_Flags &= ~kSampleBeingWritten;
  // 12. The silence stop.
  if (result && (static_cast<uint32_t>(MainSettings.Flags3) & kFlags3SilenceStop) &&
      unit->ru_Silence > unit->rate * 30)
    result = 0;
  (void)kPunchMonitorOnly;
  (void)kPunchWriteWhileMonitor;
  return result;
}

int StopAIU(InputDeviceEntry* unit) {
  if (!unit) return 0;
  SetZeroLatencyMonitoring(0);
  if (unit->deviceHandle) {
    DLLwaveInStop(unit);
    DLLwaveInReset(unit);
  }
  if (unit->project) ResetLevelMeters(unit->project, 0, 0, 1);
  // The record thread and the device thread read both while they run.
  SetUnitState(unit, kInputUnitStopped);
  ClearUnitFlags(unit, 0x30u);
  return 1;
}

int CloseAIU(InputDeviceEntry* unit) {
  if (!unit) return 0;
  if (unit->deviceHandle) DLLwaveInReset(unit);
  const uint32_t start = plat::tickCountMs();
  while (unit->deviceHandle && !AreInputBuffersReturned(unit->project) &&
         plat::tickCountMs() - start <= 2000) {
    FlushDeferredMessages(1);
    shellHook().PumpWaitMessages(ShellHook::kPumpWaveInput);
    plat::sleepMs(1);
  }
  if (unit->deviceHandle) {
    RecordRunning.store(0);
    const plat::MMRESULT r = DLLwaveInClose(unit);
    if (r != plat::MMSYSERR_NOERROR) {
      char text[512];
      std::snprintf(text, sizeof text,
                    LoadTextById(21360,
                                 "Das Waveform-Device f\xC3\xBCr die Aufnahme  kann nicht "
                                 "geschlossen werden!\nGrund:\n%s"),
                    driverErrorText(r));
      MessageBoxText(text, kMbOk | kMbIconError);
      return 0;
    }
    unit->deviceHandle = nullptr;
  }
  unit->ru_Queued = 0;
  freeUnitBuffers(unit);
  SetUnitState(unit, 0);
  return 1;
}

int AreInputBuffersReturned(ProjektInfo* project) {
  const int limit = GetInputUnitLimit();
  for (int i = 0; i < limit; ++i) {
    const InputDeviceEntry* u = GetRecordUnit(i);
    if (project && u->project != project) continue;
    if (u->ru_Queued > 0 && u->deviceHandle) return 0;
  }
  return 1;
}

int IsAnyInputUnitOpen() {
  const int n = GetInputDeviceTotal();
  for (int i = 0; i < n; ++i)
    if (GetRecordUnit(i)->deviceHandle) return 1;
  return 0;
}

int64_t InputUnitAllocatedBytes(const InputDeviceEntry* unit) {
  const UnitAllocation& a = allocationOf(unit);
  int64_t total = 0;
  for (int i = 0; i < kMaxRecorderBuffers; ++i)
    if (unit->data[i]) total += a.data;
  return total;
}
