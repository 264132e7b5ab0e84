// The effect range processor running the graphic equalizer (a framework
// effect, code 200) over ten minutes of stereo float into another project
// with the right channel locked, against running the same equalizer over
// the same samples held in memory, in the same run (ratio_vs_memory: our
// time over the in-memory time, i.e. the cost of the sample cursors, the
// channel restore and the bookkeeping around the engine). The equalizer's
// type has no crossfade bit, so no crossfade window is part of it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "AudioEffects/AudioEffChain.h"
#include "AudioEffects/AudioEffect.h"
#include "DSP/EffectProcessingHooks.h"
#include "DSP/EffectRangeProcessor.h"
#include "app/EffectProcessingWiring.h"
#include "core/Lists.h"
#include "core/ProjectLifecycle.h"
#include "core/SampleCursor.h"
#include "core/SystemBase.h"
#include "engine/ObjectEffectRender.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int64_t kFrames = int64_t{44100} * 600;

ProjektInfo* stereoFloat(const char* name, bool fill) {
  NewProjektParams r;
  r.np_Kind = kProjektKindWave;
  r.np_Length = kFrames;
  r.np_Bits = 32;
  r.np_FileKind = 3;
  r.np_SampleFlags = kStorageRam | kSiStereo;
  r.np_Name = name;
  r.np_Folder = "/tmp";
  ProjektInfo* p = GlobalNewProjekt(&r);
  if (!p || !fill) return p;
  auto* s = reinterpret_cast<SampleInfo*>(ListFirst(&p->pi_Samples));
  VPointer* c = CreateSamplePointer(s, 0, kVpRead | kVpWrite, __FILE__, __LINE__, 0);
  for (int64_t i = 0; c && i < 2 * kFrames; ++i)
    PutNextSample(c, 0.3 * std::sin(0.01 * static_cast<double>(i)));
  if (c) FreeVPointer(c, __FILE__, __LINE__);
  return p;
}

// A chain with the graphic equalizer on its "Phone" preset.
IAudioEffect* phoneChain() {
  int type = 101;
  IAudioEffect* chain = effectProcessingHooks().createEffectChain(&type, 1, 44100);
  if (!chain) return nullptr;
  auto* eq = dynamic_cast<CAudioEffect*>(ChainMembers(chain).front());
  if (!eq) return chain;
  eq->SetPowerOn(true, 0, false);
  eq->ApplyPreset(6, 0, 0);
  return chain;
}

void BM_GraphicEqualizerRangeAgainstMemory(benchmark::State& state) {
  if (!SysBase && !StartupDefaults()) {
    state.SkipWithError("no system base");
    return;
  }
  InstallEffectProcessingHooks();
  ProjektInfo* src = stereoFloat("BenchIn", true);
  ProjektInfo* dst = stereoFloat("BenchOut", false);
  if (!src || !dst) {
    state.SkipWithError("no project");
    return;
  }
  std::vector<float> memory(static_cast<size_t>(2 * kFrames));
  for (size_t i = 0; i < memory.size(); ++i)
    memory[i] = static_cast<float>(0.3 * std::sin(0.01 * static_cast<double>(i)));
  double ours = 0, reference = 0;
  for (auto _ : state) {
    IAudioEffect* a = phoneChain();
    IAudioEffect* b = phoneChain();
    double factor = 1.0;
    auto t0 = Clock::now();
    ProcessEffectRange(dst, src, nullptr, nullptr, 200, 101, 0, kFrames, 0, 0, 1, &factor,
                       kModeCopyFile, 2, a, 0);
    auto t1 = Clock::now();
    auto* eq = dynamic_cast<CAudioEffect*>(ChainMembers(b).front());
    eq->SetProperty(11, 7);
    for (int64_t f = 0; f < kFrames; f += kObjectEffectRenderFrames) {
      const int64_t n = std::min<int64_t>(kObjectEffectRenderFrames, kFrames - f);
      eq->ProcessFloat(memory.data() + 2 * f, static_cast<int>(n * 8), nullptr);
    }
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(memory.data());
    ours += std::chrono::duration<double>(t1 - t0).count();
    reference += std::chrono::duration<double>(t2 - t1).count();
    a->Release(false);
    b->Release(false);
  }
  state.counters["ratio_vs_memory"] = reference > 0 ? ours / reference : 0;
  DeleteProjekt(src);
  DeleteProjekt(dst);
  effectProcessingHooks() = EffectProcessingHooks{};
}
BENCHMARK(BM_GraphicEqualizerRangeAgainstMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
