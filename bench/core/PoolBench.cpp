// Common-pool elements against the heap: one element taken and given back,
// and a batch of 64 taken then given back (the pool reuses warm elements,
// malloc its own bins). BM_PoolAgainstMalloc times both sides in turns
// within each iteration and reports "ratio", pool time over malloc time, so
// that the machine's load falls on both alike.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "core/Memory.h"

namespace {

constexpr int kPoolType = 10;  // cursor records: zero-filled elements
constexpr unsigned kElementBytes = 64;
constexpr int kBatch = 64;

void BM_PoolAllocFree(benchmark::State& state) {
  FreeElement(kPoolType, AllocElement(kPoolType, kElementBytes, __FILE__, __LINE__));
  for (auto _ : state) {
    void* element = AllocElement(kPoolType, kElementBytes, __FILE__, __LINE__);
    benchmark::DoNotOptimize(element);
    FreeElement(kPoolType, element);
  }
}
BENCHMARK(BM_PoolAllocFree);

void BM_MallocFree(benchmark::State& state) {
  for (auto _ : state) {
    void* element = std::malloc(kElementBytes);
    std::memset(element, 0, kElementBytes);  // pool elements come back zeroed
    benchmark::DoNotOptimize(element);
    std::free(element);
  }
}
BENCHMARK(BM_MallocFree);

void BM_PoolBatch(benchmark::State& state) {
  void* elements[kBatch];
  for (auto _ : state) {
    for (void*& e : elements) e = AllocElement(kPoolType, kElementBytes, __FILE__, __LINE__);
    benchmark::DoNotOptimize(elements);
    for (void* e : elements) FreeElement(kPoolType, e);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PoolBatch);

void BM_MallocBatch(benchmark::State& state) {
  void* elements[kBatch];
  for (auto _ : state) {
    for (void*& e : elements) {
      e = std::malloc(kElementBytes);
      std::memset(e, 0, kElementBytes);
    }
    benchmark::DoNotOptimize(elements);
    for (void* e : elements) std::free(e);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_MallocBatch);

void BM_PoolAgainstMalloc(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  constexpr int kRounds = 4096;
  FreeElement(kPoolType, AllocElement(kPoolType, kElementBytes, __FILE__, __LINE__));
  double poolSeconds = 0, mallocSeconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
      void* element = AllocElement(kPoolType, kElementBytes, __FILE__, __LINE__);
      benchmark::DoNotOptimize(element);
      FreeElement(kPoolType, element);
    }
    const auto t1 = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
      void* element = std::malloc(kElementBytes);
      std::memset(element, 0, kElementBytes);
      benchmark::DoNotOptimize(element);
      std::free(element);
    }
    const auto t2 = Clock::now();
    poolSeconds += std::chrono::duration<double>(t1 - t0).count();
    mallocSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio"] = mallocSeconds > 0 ? poolSeconds / mallocSeconds : 0;
  state.SetItemsProcessed(state.iterations() * kRounds);
}
BENCHMARK(BM_PoolAgainstMalloc);

void BM_TypedAllocFree(benchmark::State& state) {
  for (auto _ : state) {
    void* memory = MyGlobalAllocMemPtr(kElementBytes, kPoolType);
    benchmark::DoNotOptimize(memory);
    MyGlobalFreeMemPtr(memory, kElementBytes, kPoolType);
  }
}
BENCHMARK(BM_TypedAllocFree);

}  // namespace
