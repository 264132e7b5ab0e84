#include "record/WaveInData.h"

#include "record/RecordStart.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "core/FailureReport.h"
#include "core/KeyState.h"
#include "core/MainThread.h"
#include "core/Requesters.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "platform/base/RealTime.h"
#include "platform/base/Time.h"
#include "record/InputMonitoring.h"
#include "record/InputUnits.h"
#include "record/RecordStart.h"
#include "record/RecordState.h"
#include "record/RecordThread.h"
#include "record/RecordUnit.h"

namespace {

constexpr uint32_t kFlags9NoEscapeStop = 0x800;

std::atomic<void (*)(InputDeviceEntry*, int, int)> g_levelSink{&UpdateInputLevels};

bool isUnit(const InputDeviceEntry* unit) { return IsRecordUnit(unit); }

// The record stop for a unit's project: the dialog's stop command, the
// multitrack window's end, or the record stop.
void stopRecordingOf(InputDeviceEntry* unit) {
  const RecordEngineHooks& h = recordEngineHooks();
  if (h.recordDialogOpen && h.recordDialogOpen() && h.dialogStopRecordCommand)
    h.dialogStopRecordCommand();
  else if (h.multitrackWindowOpen && h.multitrackWindowOpen() && h.multitrackEnd)
    h.multitrackEnd();
  else if (h.stopRecording)
    h.stopRecording(unit->project, 1);
  else
    StopInputUnitsOfProject(unit->project);
}

inline int32_t upper16Of24(const uint8_t* p) {
  const int32_t v = p[0] | p[1] << 8 | p[2] << 16;
  return ((v ^ 0x800000) - 0x800000) >> 8;
}
inline int32_t upper16Of32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v >> 16;
}

void raiseHold(std::atomic<int32_t>& hold, int32_t peak) {
  int32_t old = hold.load(std::memory_order_relaxed);
  while (peak > old && !hold.compare_exchange_weak(old, peak, std::memory_order_relaxed)) {
  }
}

}  // namespace

void SetHeldLevelsSink(void (*sink)(InputDeviceEntry*, int, int)) {
  g_levelSink.store(sink ? sink : &UpdateInputLevels);
}

int OnWaveInData(plat::HWAVEIN handle, plat::WAVEHDR* header) {
  if (!handle || !header) return 0;
  auto* rec = reinterpret_cast<RecordBufferRecord*>(header->dwUser);
  if (!rec) {
    ReportInternalFailure("No WaveInstance while WimData", "RECORD", 4288, nullptr);
    return 1;
  }
  if (rec->sizeTag != kRecordBufferRecordTag) return 0;
  InputDeviceEntry* unit = rec->unit;
  if (!unit) return 1;
  if (!isUnit(unit)) return 0;
  // Order: the buffer the unit expects next, when it is done, goes first.
  for (int i = 0; i < unit->bufferCount && i < kMaxRecorderBuffers; ++i) {
    RecordBufferRecord* r = unit->bufferRecords[i];
    if (r && r->header && r->sequence == unit->ru_NextBufferNo &&
        (r->header->dwFlags & plat::WHDR_DONE)) {
      rec = r;
      header = r->header;
    }
  }
  ++unit->ru_NextBufferNo;
  --unit->ru_Queued;
  if (unit->state == kInputUnitStopped) {
    const int recorded = static_cast<int>(header->dwBytesRecorded);
    if (recorded <= 0) return 1;
    if (recorded < unit->bufferBytes)
      std::memset(rec->data + recorded, 0, static_cast<size_t>(unit->bufferBytes - recorded));
  }
  if (unit->ru_Format == kRuFormat16 || unit->ru_Format == kRuFormat24 ||
      unit->ru_Format == kRuFormat32)
    HandleRecordBuffer(rec, header);
  return 1;
}

void HandleRecordBuffer(RecordBufferRecord* rec, plat::WAVEHDR* header) {
  const uint32_t start = plat::tickCountMs();
  InputDeviceEntry* unit = rec ? rec->unit : nullptr;
  auto finish = [&] { WaveInHandlerTime += static_cast<int32_t>(plat::tickCountMs() - start); };
  // 2. Only record buffers of a running recording; monitoring requeues.
  if (!RecordRunning.load() || !(rec->mode & 0x2)) {
    if (MonitoringOpen && unit && unit->state == kRecordUnitStarted)
      AddRecordBuffer(header, unit->bufferBytes, 1);
    finish();
    return;
  }
  if (!unit) {
    ReportInternalFailure("No RU while WimData", "RECORD", 4040, nullptr);
    finish();
    return;
  }
  // 4. Stop by the user.
  const bool escape = !(static_cast<uint32_t>(MainSettings.Flags9) & kFlags9NoEscapeStop) &&
                      AppForegroundFlag() && (AsyncKeyState(kVkEscape) & 0x8000);
  if (StopRequested.load() || escape) {
    StopRequested.store(0);
    stopRecordingOf(unit);
    RecordRunning.store(0);
    return;
  }
  // 5. The data.
  if (!ProcessRecordBuffer(unit, rec)) {
    stopRecordingOf(unit);
    if (unit->ru_Total[0] > kMaxTakeFrames || unit->ru_Total[1] > kMaxTakeFrames)
      MessageBoxText(LoadTextById(623,
                                  "Die Gr\xC3\xB6\xC3\x9F"
                                  "e eines Wave Files darf 2 Gigabyte nicht \xC3\xBC"
                                  "berschreiten. Die Verarbeitung wird daher abgebrochen. Bitte "
                                  "verteilen Sie die Audiodaten auf mehrere kleinere Dateien!"),
                     kMbOk);
    RecordRunning.store(0);
    return;
  }
  // 6. Requeue while started or while the record thread holds overflow data.
  if (unit->state == kRecordUnitStarted || unit->overflowCount != 0)
    AddRecordBuffer(header, unit->bufferBytes, 2);
  if (!RecordRunning.load()) return;
  // 8.-9. Counting.
  const int64_t frames = static_cast<int64_t>(unit->bufferBytes) * 8 /
                         std::max(1, unit->channels * unit->bitsPerSample);
  const bool vipRecording = (sb_RecordState.load() & 0x6) != 0;
  bool counts = !RecordPaused.load();
  if (counts && vipRecording && !(sb_RecordState.load() & 0x8)) {
    sb_RecordState.fetch_and(~0x80u);
    counts = false;
  }
  const RecordEngineHooks& h = recordEngineHooks();
  if (counts) {
    unit->ru_Clock[0] += frames;
    unit->ru_Clock[1] += frames;
    if (unit->clockMaster) {
      const double ratio = RecordRateRatio > 0 ? RecordRateRatio : 1.0;
      if (h.recordDialogOpen && h.recordDialogOpen()) {
        const int rate = unit->rate > 0 ? unit->rate : 44100;
        if (!MidiOnlyRecording && h.dialogRecordTime)
          h.dialogRecordTime(static_cast<double>(unit->ru_Clock[0]) / ratio * 1000.0 / rate);
      } else if (h.multitrackWindowOpen && h.multitrackWindowOpen()) {
        if (!MidiOnlyRecording && h.multitrackElapsed)
          h.multitrackElapsed(static_cast<int64_t>(unit->ru_Clock[0] / ratio));
      } else if (h.updatePositionDisplays) {
        h.updatePositionDisplays(unit->project);
      }
      // The MIDI recording's step runs with the clock master's buffers.
      RefreshMidiRecordTimer(unit->project, 0);
      const bool full = (unit->ru_TargetOn[0] && unit->ru_Total[0] >= kMaxTakeFrames) ||
                        (unit->ru_TargetOn[1] && unit->ru_Total[1] >= kMaxTakeFrames);
      const bool windowOpen = (h.recordDialogOpen && h.recordDialogOpen()) ||
                              (h.multitrackWindowOpen && h.multitrackWindowOpen());
      const double elapsedMs = static_cast<double>(unit->ru_Clock[0]) / ratio * 1000.0 /
                               (unit->rate > 0 ? unit->rate : 44100);
      const bool lengthReached = !windowOpen && unit->project && (RunFlags.load() & 0x40000) &&
                                 elapsedMs >= MainSettings.RecordLengthTime;
      if (full || lengthReached) stopRecordingOf(unit);
    }
  } else if (vipRecording && (sb_RecordState.load() & 0x12) && h.recordTimeText) {
    h.recordTimeText("Wait for PunchIn");
  }
  // 11. The load display.
  if (unit->clockMaster && RecordRateRatio != 1.0) {
    char text[256];
    std::snprintf(text, sizeof text, "Resampling DSP: %d %%", RecordCpuLoad);
    PostStatusText(text);
  }
  finish();
}

void MeasureInputLevels(InputDeviceEntry* unit, const uint8_t* data,
                        int bytes) CORVADYNE_NONBLOCKING {
  if (!unit || !data || bytes <= 0) return;
  const int channels = unit->channels == 1 ? 1 : 2;
  int peak[2] = {0, 0};
  auto scan = [&](int sampleBytes, auto read) {
    const int samples = bytes / sampleBytes;
    int mx[2] = {-32768, -32768}, mn[2] = {32767, 32767};
    for (int i = 0; i < samples; ++i) {
      const int c = channels == 2 ? (i & 1) : 0;
      const int v = read(data + i * sampleBytes);
      if (v > mx[c]) mx[c] = v;
      if (v < mn[c]) mn[c] = v;
    }
    for (int c = 0; c < channels; ++c) {
      if (samples == 0) break;
      const int low = mn[c] == -32768 ? -32767 : mn[c];
      peak[c] = std::max(mx[c], -low);
      if (peak[c] < 0) peak[c] = 0;
    }
    if (channels == 1) peak[1] = peak[0];
  };
  switch (unit->bitsPerSample) {
    case 16:
      scan(2, [](const uint8_t* p) {
        int16_t v;
        std::memcpy(&v, p, 2);
        return static_cast<int>(v);
      });
      break;
    case 24:
      scan(3, [](const uint8_t* p) { return static_cast<int>(upper16Of24(p)); });
      break;
    case 32:
      scan(4, [](const uint8_t* p) { return static_cast<int>(upper16Of32(p)); });
      break;
    default:
      break;  // other formats leave both peaks 0
  }
  const int high = std::max(peak[0], peak[1]), low = std::min(peak[0], peak[1]);
  if (high > unit->ru_LevelMax.load(std::memory_order_relaxed))
    unit->ru_LevelMax.store(high, std::memory_order_relaxed);
  if (low < unit->ru_LevelMin.load(std::memory_order_relaxed))
    unit->ru_LevelMin.store(low, std::memory_order_relaxed);
  for (int c = 0; c < 2; ++c) {
    unit->ru_Level[c].store(peak[c], std::memory_order_relaxed);
    raiseHold(unit->ru_LevelHold[c], peak[c]);
  }
}

void TakeHeldLevels() {
  auto sink = g_levelSink.load();
  for (int i = 0; i < kMaxRecordUnits; ++i) {
    InputDeviceEntry* unit = GetRecordUnit(i);
    if (!unit->deviceHandle || unit->state != kRecordUnitStarted) continue;
    const int left = unit->ru_LevelHold[0].exchange(0);
    const int right = unit->ru_LevelHold[1].exchange(0);
    if (sink) sink(unit, left, right);
  }
}

void ShowRecordErrors(InputDeviceEntry* unit) {
  if (!unit || RecordPaused.load()) return;
  char text[128];
  std::snprintf(text, sizeof text, LoadTextById(1602, "%ld Record Errors!"),
                static_cast<long>(unit->errorCount.load()));
  if (auto caption = recordEngineHooks().recordCaption) caption(text);
}

void InstallInputLevelHooks() {
  recordThreadHooks().meterInput = &MeasureInputLevels;
  InstallInputMonitoringHooks();
}
