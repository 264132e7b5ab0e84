// The built-in parametric filter, four-band equalizer, vintage reverb and
// analyzer over 64 stereo float blocks of 256 frames, one effect instance
// per block stream, as a rack of 64 tracks runs them. Counters:
// ratio_vs_copy is the effect's time over a plain copy loop of the same
// blocks in the same run; allocs_per_block counts heap allocations after
// the first (warm-up) block, which must stay 0; for the analyzer
// spectra_per_2048_frames counts its FFT frames (1 per 2048 frames of a
// stream, not one per block).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "AudioEffects/Analyzer.h"
#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/ParamEQ.h"
#include "AudioEffects/ParametricEQ.h"
#include "AudioEffects/Reverb.h"
#include "DSP/SignalWrappers.h"
#include "bench/AudioEffects/AllocationCount.h"

namespace {

constexpr int kStreams = 64;
constexpr int kFrames = 256;

// Switches the effect on and sets it to something that processes.
void SetUp(CAudioEffect* e, int type) {
  e->SetPowerOn(true, 0, false);
  e->SetProperty(4, 7);
  e->SetProperty(5, 7);
  switch (type) {
    case 121:
      e->SetParameterValue(CParametricEQ::kDamping, 9.0f, true, true);
      break;
    case 102:
      for (int id : {10, 20, 30, 40}) e->SetParameterValue(id, 4.0f, true, true);
      break;
    case 22:
      e->SetParameterValue(CReverb::kMode, 0, true, true);
      e->SetParameterValue(CReverb::kReverbTime, 2000, true, true);
      break;
    default:
      break;
  }
}

void BM_BuiltinEffect(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  InitFftCache();  // as the program's start-up does
  std::vector<CAudioEffect*> effects;
  std::vector<std::vector<float>> blocks(kStreams);
  for (int s = 0; s < kStreams; ++s) {
    effects.push_back(dynamic_cast<CAudioEffect*>(
        CreateAudioEffect(static_cast<unsigned>(type), nullptr, 0, nullptr)));
    if (effects.back() == nullptr) {
      state.SkipWithError("the factory made no effect");
      return;
    }
    SetUp(effects.back(), type);
    blocks[s].resize(kFrames * 2);
    for (int i = 0; i < kFrames * 2; ++i)
      blocks[s][i] = 0.3f * float((i * 37 + s) % 101) / 101.0f - 0.15f;
  }
  std::vector<float> work(kFrames * 2), sink(kFrames * 2);
  // The warm-up block: the delay memory and the FFT plans exist after it.
  for (int s = 0; s < kStreams; ++s) {
    std::memcpy(work.data(), blocks[s].data(), work.size() * 4);
    effects[s]->ProcessFloat(work.data(), kFrames * 8, nullptr);
  }
  double effect = 0, copy = 0;
  long processed = 0, frames = kFrames;
  benchalloc::gAllocations = 0;
  for (auto _ : state) {
    benchalloc::gCounting = true;
    const auto t0 = std::chrono::steady_clock::now();
    for (int s = 0; s < kStreams; ++s) {
      std::memcpy(work.data(), blocks[s].data(), work.size() * 4);
      effects[s]->ProcessFloat(work.data(), kFrames * 8, nullptr);
      benchmark::DoNotOptimize(work.data());
    }
    const auto t1 = std::chrono::steady_clock::now();
    for (int s = 0; s < kStreams; ++s) {
      std::memcpy(work.data(), blocks[s].data(), work.size() * 4);
      for (int i = 0; i < kFrames * 2; ++i) sink[i] = work[i];
      benchmark::DoNotOptimize(sink.data());
    }
    const auto t2 = std::chrono::steady_clock::now();
    benchalloc::gCounting = false;
    effect += std::chrono::duration<double>(t1 - t0).count();
    copy += std::chrono::duration<double>(t2 - t1).count();
    processed += kStreams;
    frames += kFrames;
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["ratio_vs_copy"] = copy > 0 ? effect / copy : 0.0;
  state.counters["allocs_per_block"] =
      processed > 0 ? double(benchalloc::gAllocations.load()) / double(processed) : 0.0;
  if (auto* analyzer = dynamic_cast<CAnalyzer*>(effects[0]))
    state.counters["spectra_per_2048_frames"] =
        double(analyzer->GetSpectrumCount()) / (double(frames) / CAnalyzer::kFrame);
  for (CAudioEffect* e : effects) e->Release(false);
}

}  // namespace

// 121 the parametric filter, 102 the four-band equalizer, 22 the reverb
// (vintage network), 190 the analyzer.
BENCHMARK(BM_BuiltinEffect)
    ->Arg(121)
    ->Arg(102)
    ->Arg(22)
    ->Arg(190)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
