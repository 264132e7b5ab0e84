// Time: the millisecond tick count, the high-resolution counter, local time,
// 32-bit C times and a per-thread C-style random generator.
//
// All functions may be called from any thread and never block; the tick
// count and the counter never go backwards (steady clock).
#pragma once

#include <cstdint>

namespace plat {

// Milliseconds since an arbitrary start; wraps at 32 bits (about 49.7 days),
// so compare ticks by unsigned difference.
uint32_t tickCountMs();

// Counter ticks (nanoseconds) and ticks per second (1e9).
int64_t highResCounter();
int64_t highResFrequency();

struct LocalTime {
  int year = 0;
  int month = 0;      // 1-12
  int dayOfWeek = 0;  // 0 = Sunday
  int day = 0;        // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int milliseconds = 0;
};

LocalTime localTime();

// The C time as the system's files store it: the low 32 bits of time().
uint32_t cTime32();

// 0..32767 from a per-thread linear congruential generator, like C rand();
// each thread starts with seed 1, as C rand() does without srand().
int rand15();
void seedRand15(uint32_t seed);

}  // namespace plat
