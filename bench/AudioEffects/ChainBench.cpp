// A chain of eight pass-through effects over 512-frame stereo float blocks,
// walked as the playback thread walks it. Counters: heap allocations and
// effect-lock takes per block during the timed loop (both must be 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "AudioEffects/AudioEffChain.h"
#include "core/EngineHooks.h"

namespace {

std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
std::atomic<long> gLockTakes{0};

void* CountedAlloc(std::size_t size) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

void* CountedAllocAligned(std::size_t size, std::align_val_t align) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1);
  void* p = nullptr;
  const std::size_t a = static_cast<std::size_t>(align);
  if (posix_memalign(&p, a < sizeof(void*) ? sizeof(void*) : a, size ? size : 1) != 0)
    throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return CountedAlloc(size); }
void* operator new[](std::size_t size) { return CountedAlloc(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return CountedAlloc(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return CountedAlloc(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t align) {
  return CountedAllocAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return CountedAllocAligned(size, align);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

// Leaves the samples as they are; counts its effect-lock takes.
class PassThrough : public CAudioEffect {
 public:
  PassThrough() : CAudioEffect(0, 3) {}
  bool Lock(int id, int wait) override {
    gLockTakes.fetch_add(1, std::memory_order_relaxed);
    return CAudioEffect::Lock(id, wait);
  }
  int ProcessFromFill(void* buffer, int bytes, int, AudioFillSource*, AudioChannelBuffers*,
                      AudioProcessRequest*) override {
    processingCount_.fetch_add(1, std::memory_order_relaxed);
    benchmark::DoNotOptimize(buffer);
    benchmark::DoNotOptimize(bytes);
    processingCount_.fetch_sub(1, std::memory_order_relaxed);
    return 0;
  }
};

class CountingChain : public CAudioEffChain {
 public:
  CountingChain() : CAudioEffChain(0, 3) {}
  bool Lock(int id, int wait) override {
    gLockTakes.fetch_add(1, std::memory_order_relaxed);
    return CAudioEffChain::Lock(id, wait);
  }
};

int PlaybackThreadKind() { return 1; }

void BM_ChainOfEightPassThrough(benchmark::State& state) {
  auto* chain = new CountingChain;
  for (int i = 0; i < 8; ++i) chain->ChainAdd(new PassThrough);
  chain->GlobalPlayStart(nullptr);
  chain->LocalPlayStart(0);
  constexpr int kFrames = 512;
  alignas(16) static float block[kFrames * 2];
  SetAudioThreadKindHook(&PlaybackThreadKind);
  gAllocations.store(0);
  gLockTakes.store(0);
  gCounting.store(true);
  for (auto _ : state) {
    chain->ProcessFloat(block, static_cast<int>(sizeof block), nullptr);
    benchmark::ClobberMemory();
  }
  gCounting.store(false);
  const long allocations = gAllocations.load();
  const long locks = gLockTakes.load();
  SetAudioThreadKindHook(nullptr);
  const double blocks = static_cast<double>(state.iterations());
  state.counters["allocs_per_block"] = blocks > 0 ? allocations / blocks : 0.0;
  state.counters["locks_per_block"] = blocks > 0 ? locks / blocks : 0.0;
  state.SetItemsProcessed(state.iterations() * kFrames);
  if (allocations != 0 || locks != 0) state.SkipWithError("the block path allocated or locked");
  chain->GlobalPlayStop();
  chain->Release(false);
}
BENCHMARK(BM_ChainOfEightPassThrough);

}  // namespace
