// Counts the heap allocations of the calling thread between Start and Stop
// (the counting operator new of tests/kit/CountedAllocations.h, replaced
// for the whole effect test program in AllocationCounter.cpp alone).
#pragma once

namespace effectrunner {

// False where the sanitizer keeps operator new to itself: the count then
// stays 0 and tests leave it out.
bool AllocationsCounted();
void StartCountingAllocations();
// The allocations since Start.
long StopCountingAllocations();

}  // namespace effectrunner
