// A chain of eight pass-through effects over 512-frame stereo float blocks,
// driven as the playback thread drives it: the in-place walk of the push
// entry, and the pull path in which each member pulls its input through the
// chain from the member before it. Counters: heap allocations and
// effect-lock takes per block during the timed loop (both must be 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "AudioEffects/AudioEffChain.h"
#include "bench/AudioEffects/AllocationCount.h"
#include "AudioEffects/EffectBlockProcessing.h"
#include "core/EngineHooks.h"

namespace benchalloc {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
}  // namespace benchalloc

namespace {

using benchalloc::gAllocations;
using benchalloc::gCounting;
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

// A DSP that leaves the samples as they are; counts its effect-lock takes.
class PassThrough : public CAudioEffect {
 public:
  PassThrough() : CAudioEffect(0, 3) {}
  bool Lock(int id, int wait) override {
    gLockTakes.fetch_add(1, std::memory_order_relaxed);
    return CAudioEffect::Lock(id, wait);
  }
  int ProcessFloat(void* buffer, int bytes, AudioChannelBuffers*) override {
    benchmark::DoNotOptimize(buffer);
    benchmark::DoNotOptimize(bytes);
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

constexpr int kFrames = 512;

// The chain's input: silence.
int FillSilence(AudioFillContext*, void* buffer, int bytes) {
  std::memset(buffer, 0, static_cast<std::size_t>(bytes));
  return 1;
}

// Starts the chain as the renderer does: the mix format, stereo float in
// and out, and (pull mode) the chain's fill function.
CountingChain* StartChain(unsigned mode, const AudioFillSource* source) {
  auto* chain = new CountingChain;
  for (int i = 0; i < 8; ++i) chain->ChainAdd(new PassThrough);
  EffectCreateInfo info;
  info.modeBits = mode;
  info.layoutCode = 0;
  info.blockBytes = kFrames * 8;
  info.minBlockBytes = 0;
  info.channels = 1;
  info.channelMode = 7;
  chain->GlobalPlayStart(&info);
  chain->SetProperty(4, 7);
  chain->SetProperty(5, 7);
  if (source) chain->SetFillFunction(source, 0, &FillSilence);
  chain->LocalPlayStart(0);
  return chain;
}

template <typename Block>
void RunCounted(benchmark::State& state, CountingChain* chain, Block block) {
  alignas(16) static float samples[kFrames * 2];
  SetAudioThreadKindHook(&PlaybackThreadKind);
  // The count starts with the first block after play start.
  gAllocations.store(0);
  gLockTakes.store(0);
  gCounting.store(true);
  int result = 0;
  for (auto _ : state) {
    const int r = block(samples);
    if (r < 0) result = r;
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
  if (result < 0)
    state.SkipWithError("the chain refused the block");
  else if (allocations != 0 || locks != 0)
    state.SkipWithError("the block path allocated or locked");
  chain->GlobalPlayStop();
  chain->Release(false);
}

// The push entry of the in-place mode: every member processes the block
// where it lies.
void BM_ChainOfEightPassThrough(benchmark::State& state) {
  CountingChain* chain = StartChain(0x20, nullptr);
  RunCounted(state, chain, [chain](float* samples) {
    const int r = chain->ProcessFromFill(samples, static_cast<int>(sizeof(float) * kFrames * 2), -1,
                                         nullptr, nullptr, nullptr);
    return r < 0 ? r : 0;
  });
}
BENCHMARK(BM_ChainOfEightPassThrough);

// The pull path: the last member asks the chain for its input, and so on
// back to the chain's own fill function.
void BM_PullChainOfEightPassThrough(benchmark::State& state) {
  static AudioFillSource mix;
  CountingChain* chain = StartChain(0x10, &mix);
  RunCounted(state, chain, [chain](float* samples) {
    return chain->ProcessBlock(samples, static_cast<unsigned>(sizeof(float) * kFrames * 2), nullptr,
                               nullptr);
  });
}
BENCHMARK(BM_PullChainOfEightPassThrough);

}  // namespace
