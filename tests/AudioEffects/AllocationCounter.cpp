#include "tests/AudioEffects/AllocationCounter.h"

#include "tests/kit/CountedAllocations.h"

namespace effectrunner {

bool AllocationsCounted() { return kAllocationsCounted; }

void StartCountingAllocations() {
  g_countedAllocations = 0;
  t_countAllocations = true;
}

long StopCountingAllocations() {
  t_countAllocations = false;
  return g_countedAllocations.load();
}

}  // namespace effectrunner
