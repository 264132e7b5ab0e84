// The channel strip over 64 tracks of 256-frame stereo float blocks, with
// the equalizer (two bands), the compressor and the echo on, as the render
// engine runs it for every block. Counters: ratio_vs_copy is the strip's
// time over a plain copy loop of the same blocks in the same run;
// allocs_per_block counts heap allocations in the timed loop (must be 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "AudioEffects/ChannelSettings.h"
#include "AudioEffects/ChannelStrip.h"
#include "DSP/DynamicsSetup.h"
#include "DSP/EchoSetup.h"
#include "DSP/EqSectionDesign.h"
#include "bench/AudioEffects/AllocationCount.h"
#include "core/ProjectRecords.h"

namespace {

constexpr int kTracks = 64;
constexpr int kFrames = 256;

struct StripSet {
  ProjektInfo project{};
  SampleInfo tracks[kTracks]{};
  ChannelSettings channels[kTracks];
  ObjectFxState snapshots[kTracks];
  TrackRenderContext ctx[kTracks];
  std::vector<float> blocks[kTracks];
  MasterSection* master = nullptr;

  StripSet() {
    project.pi_Kind = 2;
    project.pi_SampleRate = 44100;
    master = GetMasterSection(&project, 0, 0);
    InitChannelSettings(master);
    for (int t = 0; t < kTracks; ++t) {
      ChannelSettings& cs = channels[t];
      InitChannelSettings(&cs);
      cs.flags &= ~kStripEqOff;
      cs.eq.bands[0].gainDb = 3.0f;
      cs.eq.bands[1].gainDb = -2.0f;
      DesignEqSections(cs.eq.bands, cs.eq.sections, 4, 44100, nullptr, 0);
      cs.dynamics.w[kDynRatio].f = 3.0f;
      cs.dynamics.w[kDynThresholdDb].f = -12.0f;
      cs.dynamics.w[kDynFlags].u |= kDynDynamicsOn;
      InitDynamicsState(&cs.dynamics, 0, 44100, 0);
      cs.echo.flags |= kEchoActive;
      SetupEcho(&project, &cs.echo, &cs.echoState, 0.3f, 0);
      snapshots[t].outputGainDb = kNoSnapshotGain;
      ctx[t].channel = &cs;
      ctx[t].master = master;
      ctx[t].eqSnapshot = &snapshots[t];
      ctx[t].pass = 1;
      blocks[t].resize(kFrames * 2);
      for (int i = 0; i < kFrames * 2; ++i) blocks[t][i] = 0.3f * float((i * 37 + t) % 101) / 101.0f;
    }
  }
  ~StripSet() {
    for (ChannelSettings& cs : channels) ReleaseChannelSettingsRecord(&cs);
    for (SampleInfo& t : tracks) FreeTrackMidiData(&t);
    FreeMasterSection(&project);
  }
};

void BM_ChannelStrip64Tracks(benchmark::State& state) {
  StripSet set;
  std::vector<float> work(kFrames * 2);
  std::vector<float> sink(kFrames * 2);
  // One warm-up block: the scratch pool grows on first use.
  for (int t = 0; t < kTracks; ++t) {
    std::memcpy(work.data(), set.blocks[t].data(), work.size() * 4);
    ProcessTrackModulesFloat(&set.project, &set.tracks[t], 0, 2, work.data(), kFrames, &set.ctx[t], 0);
  }
  double strip = 0, copy = 0;
  long blocks = 0;
  benchalloc::gAllocations = 0;
  for (auto _ : state) {
    benchalloc::gCounting = true;
    const auto t0 = std::chrono::steady_clock::now();
    for (int t = 0; t < kTracks; ++t) {
      std::memcpy(work.data(), set.blocks[t].data(), work.size() * 4);
      ProcessTrackModulesFloat(&set.project, &set.tracks[t], 0, 2, work.data(), kFrames,
                               &set.ctx[t], 0);
      benchmark::DoNotOptimize(work.data());
    }
    const auto t1 = std::chrono::steady_clock::now();
    for (int t = 0; t < kTracks; ++t) {
      std::memcpy(work.data(), set.blocks[t].data(), work.size() * 4);
      for (int i = 0; i < kFrames * 2; ++i) sink[i] = work[i];
      benchmark::DoNotOptimize(sink.data());
    }
    const auto t2 = std::chrono::steady_clock::now();
    benchalloc::gCounting = false;
    strip += std::chrono::duration<double>(t1 - t0).count();
    copy += std::chrono::duration<double>(t2 - t1).count();
    blocks += kTracks;
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["ratio_vs_copy"] = copy > 0 ? strip / copy : 0.0;
  state.counters["allocs_per_block"] =
      blocks > 0 ? double(benchalloc::gAllocations.load()) / double(blocks) : 0.0;
}

}  // namespace

BENCHMARK(BM_ChannelStrip64Tracks)->UseManualTime()->Unit(benchmark::kMicrosecond);
