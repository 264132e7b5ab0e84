// The noise-reduction compound's block (its adapter over the spectral
// engine's least form) and the tempo and pitch effect's block request (over
// the time-stretch engine's least form): 64 stereo float blocks of 256
// frames per iteration, after a warm-up block, each against a plain copy
// loop over the same blocks (ratio_vs_copy); allocs_per_block counts heap
// allocations in the timed loop (must be 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/NoiseCompound.h"
#include "AudioEffects/TempoPitch.h"
#include "bench/AudioEffects/AllocationCount.h"

namespace {

constexpr int kBlocks = 64;
constexpr int kFrames = 256;

// One block through the effect in place: the compound's DSP step or the
// tempo effect's block request.
int RunBlock(CAudioEffect* effect, float* work, int bytes) {
  if (auto* compound = dynamic_cast<CCompoundDenoisDehiss*>(effect))
    return compound->ProcessFloat(work, bytes, nullptr);
  return effect->Process(work, static_cast<unsigned>(bytes), nullptr, nullptr);
}

void BM_EngineBlocks(benchmark::State& state, int type) {
  EffectCreateInfo info;
  info.modeBits = 0x20;  // in place
  auto* effect = dynamic_cast<CAudioEffect*>(
      CreateAudioEffect(static_cast<unsigned>(type), &info, 0, nullptr));
  if (effect == nullptr) {
    state.SkipWithError("the factory made no effect");
    return;
  }
  effect->SetPowerOn(true, 0, false);
  effect->SetProperty(11, 7);  // float stereo
  effect->SetParameterValue(0, 1.25f, false, false);
  std::vector<float> blocks(static_cast<size_t>(kBlocks) * kFrames * 2);
  for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = 0.6f * float(int(i % 101) - 50) / 50.0f;
  std::vector<float> work(blocks.size());
  const int bytes = kFrames * 2 * 4;
  if (RunBlock(effect, work.data(), bytes) < 0) {  // the warm-up creates the adapter
    state.SkipWithError("the warm-up block failed");
    effect->Release(false);
    return;
  }
  double effectTime = 0, copyTime = 0;
  long processed = 0;
  int failures = 0;
  benchalloc::gAllocations = 0;
  for (auto _ : state) {
    benchalloc::gCounting = true;
    const auto t0 = std::chrono::steady_clock::now();
    for (int b = 0; b < kBlocks; ++b) {
      float* block = work.data() + static_cast<size_t>(b) * kFrames * 2;
      std::memcpy(block, blocks.data() + static_cast<size_t>(b) * kFrames * 2, size_t(bytes));
      if (RunBlock(effect, block, bytes) < 0) ++failures;
    }
    benchmark::DoNotOptimize(work.data());
    const auto t1 = std::chrono::steady_clock::now();
    benchalloc::gCounting = false;
    // The reference: the same blocks copied and summed in a plain loop.
    float sum = 0;
    for (int b = 0; b < kBlocks; ++b) {
      float* block = work.data() + static_cast<size_t>(b) * kFrames * 2;
      std::memcpy(block, blocks.data() + static_cast<size_t>(b) * kFrames * 2, size_t(bytes));
      for (int i = 0; i < kFrames * 2; ++i) sum += block[i];
    }
    benchmark::DoNotOptimize(sum);
    const auto t2 = std::chrono::steady_clock::now();
    effectTime += std::chrono::duration<double>(t1 - t0).count();
    copyTime += std::chrono::duration<double>(t2 - t1).count();
    processed += kBlocks;
  }
  if (failures) state.SkipWithError("a block failed");
  state.counters["ratio_vs_copy"] = copyTime > 0 ? effectTime / copyTime : 0.0;
  state.counters["allocs_per_block"] =
      processed > 0 ? double(benchalloc::gAllocations.load()) / double(processed) : 0.0;
  effect->Release(false);
}

}  // namespace

BENCHMARK_CAPTURE(BM_EngineBlocks, NoiseCompound, 353)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EngineBlocks, TempoPitch, 148)->Unit(benchmark::kMicrosecond);
