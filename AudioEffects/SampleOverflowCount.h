// The program-wide count of 16-bit samples that effect processing had to
// saturate instead of letting them wrap. Effects raise it from the audio
// threads; the per-object and per-track effect processing reads it. Any
// thread: never blocks.
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<int32_t> SampleOverflowCount;

// Saturates a 16-bit result, counting each saturation.
inline int16_t SaturateCounted16(int32_t value) {
  if (value > 32767 || value < -32768) {
    SampleOverflowCount.fetch_add(1, std::memory_order_relaxed);
    return value > 0 ? 32767 : -32768;
  }
  return static_cast<int16_t>(value);
}
