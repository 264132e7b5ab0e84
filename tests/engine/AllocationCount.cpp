#include "tests/engine/AllocationCount.h"

#include "tests/kit/CountedAllocations.h"

void CountAllocations(bool on) { t_countAllocations = on; }
long CountedAllocations() { return g_countedAllocations.load(); }
long TakeCountedAllocations() { return g_countedAllocations.exchange(0); }
bool AllocationsAreCounted() { return kAllocationsCounted; }
