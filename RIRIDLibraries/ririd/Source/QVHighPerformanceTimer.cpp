#include "RIRIDLibraries/ririd/Source/QVHighPerformanceTimer.h"

#include "platform/base/Time.h"

CQVHighPerformanceTimer::CQVHighPerformanceTimer() {
  const int64_t frequency = plat::highResFrequency();
  if (frequency > 0) {
    secondsPerTick_ = 1.0 / static_cast<double>(frequency);
    start_ = plat::highResCounter();
  }
}

double CQVHighPerformanceTimer::Lap() {
  if (!IsAvailable()) return 0.0;
  const int64_t now = plat::highResCounter();
  const double elapsed = static_cast<double>(now - start_) * secondsPerTick_;
  start_ = now;
  return elapsed;
}

void CQVHighPerformanceTimer::Restart() {
  if (IsAvailable()) start_ = plat::highResCounter();
}
