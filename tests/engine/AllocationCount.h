// The heap allocation counter of engine_tests: the executable's operator
// new goes through tests/kit/CountedAllocations.h, included once, in
// AllocationCount.cpp. A thread switches counting on for itself while the
// code under test runs; the count is shared by all counting threads.
#pragma once

// Counting for the calling thread.
void CountAllocations(bool on);
// The allocations counted so far; Take also resets the count.
long CountedAllocations();
long TakeCountedAllocations();
// False where the counter cannot be installed (ThreadSanitizer): the count
// then stays 0.
bool AllocationsAreCounted();
