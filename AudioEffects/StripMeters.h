// The level meters of the strip modules' editors. An editor takes a slot
// (main thread), puts its handle into the module's record (the meter
// handles of ObjectFxState: input, output) and reads the slot's level on
// its timer; the strip measures each block into it on the audio thread.
// The slots live as long as the process, so a block that measures while an
// editor lets go of its slot never touches freed memory.
#pragma once

#include <cstdint>

struct LevelMeterRecord;

constexpr int kStripMeterSlots = 32;

// A free slot's handle (1..kStripMeterSlots, its level reset to -100 dB),
// or 0 when every slot is taken. Main thread.
uint32_t AcquireStripMeter();
void ReleaseStripMeter(uint32_t handle);
// The slot's record, or null for 0, an unknown or a free handle.
LevelMeterRecord* StripMeterRecord(uint32_t handle);
// The last level measured into the slot in dB (-100 without one).
float StripMeterLevel(uint32_t handle);

// Audio threads: the block's peak in dB into the slot (nothing for a handle
// without a taken slot). count samples; float full scale 1.0.
void MeterStripBlockFloat(uint32_t handle, const float* samples, int count);
void MeterStripBlockInt16(uint32_t handle, const int16_t* samples, int count);
