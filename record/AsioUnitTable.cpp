#include "record/AsioUnitTable.h"

#include <algorithm>

#include "engine/ASIO/AsioUnits.h"
#include "engine/AsioPlayback.h"
#include "engine/DeviceLayer.h"
#include "engine/OutputUnits.h"
#include "engine/PlayUnit.h"
#include "engine/PlaybackThread.h"
#include "record/RecordBuffers.h"
#include "record/RecordUnit.h"

namespace {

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

 private:
  static PlayUnit* mainUnit() {
    PlayUnit* u = GetMainAudioOutUnit(PlayProject.load());
    return u && std::atomic_ref<int32_t>(u->state).load() == kUnitStarted ? u : nullptr;
  }

  OutputUnitView outputs_[kPlayUnitCount];
  RecordUnitView records_[kMaxRecordUnits];
};

}  // namespace

void InstallAsioUnitTable() {
  static EngineUnitTable table;
  SetAsioUnitTable(&table);
}
