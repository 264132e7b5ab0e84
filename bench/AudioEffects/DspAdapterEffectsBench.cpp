// The effects over the legacy DSP adapters. Presets: the 26 presets of the
// multiband dynamics applied in turn through the loading protocol, and
// matching the current settings against them, each over a plain copy of
// the same preset values into the parameters (ratio_vs_copy). Blocks: 64
// stereo float blocks of 256 frames through each effect type, after a
// warm-up block; allocs_per_block counts heap allocations in the timed
// loop (must be 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/MultibandDynAdv.h"
#include "bench/AudioEffects/AllocationCount.h"

namespace {

// The time of a plain copy of every preset's columns into the parameters.
double CopyPresets(CMultibandDynAdv* m, int rounds) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r)
    for (int p = 0; p < m->GetPresetCount(0); ++p) {
      AudioEffectPreset* preset = m->GetPreset(p, 0);
      for (int i = 0; i < preset->count; ++i)
        m->CAudioEffect::SetParameterValue(preset->ids[static_cast<size_t>(i)],
                                           preset->values[static_cast<size_t>(i)], false, false);
    }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_MultibandPresets(benchmark::State& state, bool match) {
  auto* m = dynamic_cast<CMultibandDynAdv*>(CreateAudioEffect(238, nullptr, 0, nullptr));
  if (m == nullptr) {
    state.SkipWithError("the factory made no multiband dynamics");
    return;
  }
  const int presets = m->GetPresetCount(0);
  double effectTime = 0, copyTime = 0;
  int found = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int p = 0; p < presets; ++p) {
      if (!match) {
        m->ApplyPreset(p, 0, 0);
      } else {
        int position = -1;
        if (m->FindMatchingPreset(&position, 0)) ++found;
      }
    }
    const auto t1 = std::chrono::steady_clock::now();
    const double t = std::chrono::duration<double>(t1 - t0).count();
    effectTime += t;
    copyTime += CopyPresets(m, 1);
    state.SetIterationTime(t);
  }
  benchmark::DoNotOptimize(found);
  state.counters["ratio_vs_copy"] = copyTime > 0 ? effectTime / copyTime : 0.0;
  m->Release(false);
}

constexpr int kBlocks = 64;
constexpr int kFrames = 256;

void BM_AdapterBlocks(benchmark::State& state, int type) {
  std::vector<CAudioEffect*> effects;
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
  }
  std::vector<float> block(kFrames * 2);
  for (int i = 0; i < kFrames * 2; ++i) block[i] = 0.6f * float(i % 101 - 50) / 50.0f;
  std::vector<float> work(block.size());
  const int bytes = static_cast<int>(work.size() * 4);
  // The first block creates each effect's adapter.
  for (CAudioEffect* e : effects) e->ProcessFloat(work.data(), bytes, nullptr);
  long processed = 0;
  int failures = 0;
  benchalloc::gAllocations = 0;
  for (auto _ : state) {
    benchalloc::gCounting = true;
    for (CAudioEffect* e : effects) {
      std::memcpy(work.data(), block.data(), work.size() * 4);
      if (e->ProcessFloat(work.data(), bytes, nullptr) < 0) ++failures;
      benchmark::DoNotOptimize(work.data());
    }
    benchalloc::gCounting = false;
    processed += kBlocks;
  }
  if (failures) state.SkipWithError("a block failed");
  state.counters["allocs_per_block"] =
      processed > 0 ? double(benchalloc::gAllocations.load()) / double(processed) : 0.0;
  for (CAudioEffect* e : effects) e->Release(false);
}

}  // namespace

BENCHMARK_CAPTURE(BM_MultibandPresets, Apply, false)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MultibandPresets, Match, true)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AdapterBlocks, MultibandDynamics, 238)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AdapterBlocks, TrackDynamics, 237)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AdapterBlocks, OldDynamics, 236)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AdapterBlocks, MultibandEnhancer, 235)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AdapterBlocks, ValveAmplifier, 241)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AdapterBlocks, Vocoder, 242)->Unit(benchmark::kMicrosecond);
