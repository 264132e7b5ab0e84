// A small lap timer over the high-resolution counter, embedded by several
// library classes. Not synchronised: each owner uses its own.
#pragma once

#include <cstdint>

class CQVHighPerformanceTimer {
 public:
  CQVHighPerformanceTimer();
  virtual ~CQVHighPerformanceTimer() = default;

  // Seconds since the start or the last lap; the lap starts again now.
  double Lap();
  void Restart();
  // False when the system has no high-resolution counter; Lap then gives 0.
  bool IsAvailable() const { return secondsPerTick_ > 0.0; }

 private:
  int64_t start_ = 0;
  double secondsPerTick_ = 0.0;
};
