#include "record/AsioUnitTable.h"

#include <algorithm>
#include <cstdio>

#include "engine/ASIO/AsioUnits.h"
#include "core/Settings.h"
#include "engine/AsioPlayback.h"
#include "engine/MtcSync.h"
#include "engine/DeviceLayer.h"
#include "engine/OutputUnits.h"
#include "engine/PlayUnit.h"
#include "engine/PlaybackThread.h"
#include "record/RecordBuffers.h"
#include "record/RecordThread.h"
#include "record/RecordUnit.h"

namespace {

void followUnitClock(PlayUnit* unit, int32_t frames) {
  plat::MMTIME time{};
  time.wType = plat::TIME_SAMPLES;
  if (DLLwaveOutGetPosition(unit, &time) != 0) return;
  SyncFollowAudioClock(unit, time.u.sample, frames);
}

// One output unit as the switch sees it; remembers the pointer it handed
// out so the return can account it.
class OutputUnitView final : public AsioOutputUnit {
 public:
  PlayUnit* unit = nullptr;
  const uint8_t* taken = nullptr;

  int channels() const override { return unit->channels == 1 ? 1 : 2; }
  int sampleKind() const override { return unit->sampleKind; }
  bool isClockMaster() const override { return unit->clockMaster != 0; }
  const uint8_t* getPlayFillBuffer(int32_t& bytes) override {
    int length = unit->bufferBytes;  // all that is left of the buffer
    taken = IO_GetPlayFillBuffer(unit, &length);
    bytes = taken ? length : 0;
    return taken;
  }
  bool returnPlayFillBuffer(int32_t bytes) override {
    const bool freed = IO_ReturnPlayFillBuffer(unit, taken, bytes) != 0;
    taken = nullptr;
    return freed;
  }
  void countLostBuffer() override { lostBuffers.fetch_add(1, std::memory_order_relaxed); }
  void followSyncClock(int32_t frames) override { followUnitClock(unit, frames); }

  std::atomic<int32_t> lostBuffers{0};
};

class RecordUnitView final : public AsioRecordUnit {
 public:
  RecordUnit* unit = nullptr;
  const uint8_t* taken = nullptr;

  int channels() const override { return unit->channels == 1 ? 1 : 2; }
  int bitsPerSample() const override { return unit->bitsPerSample; }
  uint8_t* getRecordFillBuffer(int32_t& freeBytes) override {
    int length = 0;
    uint8_t* p = IO_GetRecordFillBuffer(unit, &length);
    taken = p;
    freeBytes = p ? length : 0;
    return p;
  }
  void returnRecordFillBuffer(int32_t bytes) override {
    if (taken) IO_ReturnRecordFillBuffer(unit, taken, bytes);
    taken = nullptr;
  }
  void updateInputMeters(const uint8_t* data, int32_t bytes) override {
    if (auto meter = recordThreadHooks().meterInput) meter(unit, data, bytes);
  }
  void setLostBufferCount(int32_t count) override {
    unit->lostBufferCount.store(count, std::memory_order_relaxed);
  }
};

class EngineUnitTable final : public AsioUnitTable {
 public:
  EngineUnitTable() {
    for (int i = 0; i < kPlayUnitCount; ++i) outputs_[i].unit = &PlayUnits[i];
    for (int i = 0; i < kMaxRecordUnits; ++i) records_[i].unit = GetRecordUnit(i);
  }

  AsioOutputUnit* startedOutputUnit(int pair) override {
    for (OutputUnitView& v : outputs_)
      if (v.unit->deviceIndex == pair && v.unit->deviceHandle == kAsioPseudoHandle &&
          std::atomic_ref<int32_t>(v.unit->state).load() == kUnitStarted)
        return &v;
    return nullptr;
  }
  AsioRecordUnit* startedRecordUnit(int pair) override {
    for (RecordUnitView& v : records_)
      if (v.unit && v.unit->deviceIndex == pair &&
          std::atomic_ref<int>(v.unit->state).load() == kRecordUnitStarted)
        return &v;
    return nullptr;
  }
  bool playbackRunning() const override { return AsioPlaybackRunning.load() != 0; }
  bool recordingActive() const override { return AsioRecordingActive.load() != 0; }
  bool recordingRuns() const override {
    return AsioRecordingActive.load() != 0 && RecordingRunning.load() != 0;
  }
  void wakePlayback() override { WakePlaybackThread(); }

  UnitBufferRecord* mainUnitBufferRecord(int index) override {
    PlayUnit* u = mainUnit();
    if (!u || index < 0 || index >= std::min(u->bufferCount, kMaxUnitBuffers)) return nullptr;
    return &u->unitBufferRecords[index];
  }
  int32_t mainUnitBufferFrames() const override {
    const PlayUnit* u = mainUnit();
    return u ? u->framesPerBuffer : 0;
  }
  int32_t mainUnitBufferCount() const override {
    const PlayUnit* u = mainUnit();
    return u ? u->bufferCount : 0;
  }
  void completeAsioPlayBuffer(int index) override {
    if (PlayUnit* u = mainUnit()) CompleteAsioPlayBuffer(u, index);
  }
  void followMainUnitSyncClock(int32_t frames) override {
    if (PlayUnit* u = mainUnit()) followUnitClock(u, frames);
  }
  // The first started unit in use gets the marker "E<n>" at its record
  // position (unless "Flags" bit 4 keeps lost buffers quiet).
  void markLostBufferInRecording() override {
    if (MainSettings.Flags & 4) return;
    auto add = recordThreadHooks().addOverrunMarker;
    for (RecordUnitView& v : records_) {
      RecordUnit* u = v.unit;
      if (!u || !u->project || std::atomic_ref<int>(u->state).load() != kRecordUnitStarted)
        continue;
      char name[24];
      std::snprintf(name, sizeof name, "E%ld", static_cast<long>(u->overrunMarkerCounter++));
      if (add) add(u, name, u->recordPosition);
      return;
    }
  }
  int32_t outputLostBuffers(int pair) const {
    for (const OutputUnitView& v : outputs_)
      if (v.unit->deviceIndex == pair) return v.lostBuffers.load();
    return 0;
  }

 private:
  static PlayUnit* mainUnit() {
    PlayUnit* u = GetMainAudioOutUnit(PlayProject.load());
    return u && std::atomic_ref<int32_t>(u->state).load() == kUnitStarted ? u : nullptr;
  }

  OutputUnitView outputs_[kPlayUnitCount];
  RecordUnitView records_[kMaxRecordUnits];
};

EngineUnitTable& engineUnitTable() {
  static EngineUnitTable table;
  return table;
}

}  // namespace

void InstallAsioUnitTable() { SetAsioUnitTable(&engineUnitTable()); }

int32_t AsioOutputUnitLostBuffers(int pair) { return engineUnitTable().outputLostBuffers(pair); }
