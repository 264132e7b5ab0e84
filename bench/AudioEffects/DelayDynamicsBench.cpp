// The compressor, the recirculating echo and the reflection network, each
// over 64 stereo float blocks of 256 frames (one instance per block, as 64
// tracks would run them). Counters: ratio_vs_copy is the effect's time over
// a plain copy loop of the same blocks in the same run; allocs_per_block
// counts heap allocations and effect_heap_growth the effect-heap bytes
// gained in the timed loop, after the first block has sized the rings
// (both must be 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "AudioEffects/AudioEffect.h"
#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/EffectMemory.h"
#include "bench/AudioEffects/AllocationCount.h"
#include "core/Memory.h"

namespace {

constexpr int kBlocks = 64;
constexpr int kFrames = 256;

void BM_Effect64Blocks(benchmark::State& state, int type) {
  std::vector<CAudioEffect*> effects;
  std::vector<std::vector<float>> blocks(kBlocks);
  for (int b = 0; b < kBlocks; ++b) {
    auto* effect = dynamic_cast<CAudioEffect*>(
        CreateAudioEffect(static_cast<unsigned>(type), nullptr, 0, nullptr));
    if (effect == nullptr) {
      state.SkipWithError("the factory made no effect");
      return;
    }
    effect->SetPowerOn(true, 0, false);
    effect->SetProperty(11, 7);  // float stereo
    effects.push_back(effect);
    blocks[b].resize(kFrames * 2);
    for (int i = 0; i < kFrames * 2; ++i)
      blocks[b][i] = 0.6f * float((i * 37 + b * 11) % 101 - 50) / 50.0f;
  }
  std::vector<float> work(kFrames * 2), sink(kFrames * 2);
  // The first block allocates the rings.
  for (int b = 0; b < kBlocks; ++b) {
    std::memcpy(work.data(), blocks[b].data(), work.size() * 4);
    effects[b]->ProcessFloat(work.data(), static_cast<int>(work.size() * 4), nullptr);
  }
  double effectTime = 0, copyTime = 0;
  long processed = 0;
  benchalloc::gAllocations = 0;
  const int64_t heapBefore = MemTypeBytes(kEffectMemType);
  for (auto _ : state) {
    benchalloc::gCounting = true;
    const auto t0 = std::chrono::steady_clock::now();
    for (int b = 0; b < kBlocks; ++b) {
      std::memcpy(work.data(), blocks[b].data(), work.size() * 4);
      effects[b]->ProcessFloat(work.data(), static_cast<int>(work.size() * 4), nullptr);
      benchmark::DoNotOptimize(work.data());
    }
    const auto t1 = std::chrono::steady_clock::now();
    for (int b = 0; b < kBlocks; ++b) {
      std::memcpy(work.data(), blocks[b].data(), work.size() * 4);
      for (int i = 0; i < kFrames * 2; ++i) sink[i] = work[i];
      benchmark::DoNotOptimize(sink.data());
    }
    const auto t2 = std::chrono::steady_clock::now();
    benchalloc::gCounting = false;
    effectTime += std::chrono::duration<double>(t1 - t0).count();
    copyTime += std::chrono::duration<double>(t2 - t1).count();
    processed += kBlocks;
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["ratio_vs_copy"] = copyTime > 0 ? effectTime / copyTime : 0.0;
  state.counters["allocs_per_block"] =
      processed > 0 ? double(benchalloc::gAllocations.load()) / double(processed) : 0.0;
  state.counters["effect_heap_growth"] = double(MemTypeBytes(kEffectMemType) - heapBefore);
  for (CAudioEffect* effect : effects) effect->Release(false);
}

}  // namespace

BENCHMARK_CAPTURE(BM_Effect64Blocks, Compressor, 85)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Effect64Blocks, Echo, 50)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Effect64Blocks, ReflectionNetwork, 55)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
