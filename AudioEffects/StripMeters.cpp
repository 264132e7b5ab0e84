#include "AudioEffects/StripMeters.h"

#include <atomic>

#include "DSP/LevelMeters.h"

namespace {

struct Slot {
  std::atomic<bool> taken{false};
  LevelMeterRecord record;
};
Slot g_slots[kStripMeterSlots];

Slot* slotOf(uint32_t handle) {
  if (handle == 0 || handle > uint32_t(kStripMeterSlots)) return nullptr;
  Slot& s = g_slots[handle - 1];
  return s.taken.load(std::memory_order_acquire) ? &s : nullptr;
}

}  // namespace

uint32_t AcquireStripMeter() {
  for (int i = 0; i < kStripMeterSlots; ++i) {
    bool expected = false;
    if (g_slots[i].taken.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
      g_slots[i].record = LevelMeterRecord{};
      return uint32_t(i + 1);
    }
  }
  return 0;
}

void ReleaseStripMeter(uint32_t handle) {
  if (Slot* s = slotOf(handle)) s->taken.store(false, std::memory_order_release);
}

LevelMeterRecord* StripMeterRecord(uint32_t handle) {
  Slot* s = slotOf(handle);
  return s ? &s->record : nullptr;
}

float StripMeterLevel(uint32_t handle) {
  Slot* s = slotOf(handle);
  return s ? s->record.level : -100.0f;
}

void MeterStripBlockFloat(uint32_t handle, const float* samples, int count) {
  Slot* s = slotOf(handle);
  if (!s || !samples || count <= 0) return;
  float dB = 0.0f;
  ComputeLevelDb(nullptr, &s->record, samples, count, kLevelStoreOnly, &dB);
}

void MeterStripBlockInt16(uint32_t handle, const int16_t* samples, int count) {
  Slot* s = slotOf(handle);
  if (!s || !samples || count <= 0) return;
  float dB = 0.0f;
  PeakLevelDb16(nullptr, &s->record, samples, count, kLevelStoreOnly, &dB);
}
