#include "platform/base/Time.h"

#include <chrono>
#include <ctime>

namespace plat {
namespace {

thread_local uint32_t randState = 1;

}  // namespace

uint32_t tickCountMs() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

int64_t highResCounter() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
}

int64_t highResFrequency() { return 1'000'000'000; }

LocalTime localTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm parts{};
  localtime_r(&now.tv_sec, &parts);
  LocalTime t;
  t.year = parts.tm_year + 1900;
  t.month = parts.tm_mon + 1;
  t.dayOfWeek = parts.tm_wday;
  t.day = parts.tm_mday;
  t.hour = parts.tm_hour;
  t.minute = parts.tm_min;
  t.second = parts.tm_sec;
  t.milliseconds = static_cast<int>(now.tv_nsec / 1'000'000);
  return t;
}

uint32_t cTime32() { return static_cast<uint32_t>(std::time(nullptr)); }

int rand15() {
  randState = randState * 214013u + 2531011u;
  return static_cast<int>((randState >> 16) & 0x7FFF);
}

void seedRand15(uint32_t seed) { randState = seed; }

}  // namespace plat
