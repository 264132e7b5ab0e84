// The heap allocation counter of the effect benchmarks: ChainBench.cpp
// replaces the global operator new of the benchmark program and counts
// every allocation while gCounting is set.
#pragma once

#include <atomic>

namespace benchalloc {
extern std::atomic<bool> gCounting;
extern std::atomic<long> gAllocations;
}  // namespace benchalloc
