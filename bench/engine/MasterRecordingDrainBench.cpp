// Draining 100 master-recording blocks of 512 frames into a project against
// a memcpy of the same frames: the drain's cost over the copy it must make.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "core/NewProjectRequest.h"
#include "core/ProjectLifecycle.h"
#include "core/SystemBase.h"
#include "engine/MasterRecordingQueue.h"

namespace {

constexpr int kBlocks = 100, kFrames = 512, kRounds = 200;
std::vector<float> g_track;

int writeTrack(ProjektInfo*, SampleInfo*, const float* data, int frames, int64_t) {
  std::memcpy(g_track.data(), data, sizeof(float) * 2 * static_cast<size_t>(frames));
  return 1;
}

void BM_DrainAgainstMemcpy(benchmark::State& state) {
  if (!StartupDefaults()) {
    state.SkipWithError("no engine");
    return;
  }
  NewProjektParams r;
  r.np_Kind = kProjektKindVip;
  r.np_Tracks = 1;
  r.np_Name = "Bench.VIP";
  ProjektInfo* p = GlobalNewProjekt(&r);
  g_track.assign(2 * kMasterStagingFrames, 0.0f);
  masterRecordingServices().writeTrackFrames = &writeTrack;
  std::vector<float> block(2 * kFrames, 0.25f);
  std::vector<float> target(2 * kFrames * kBlocks);
  double drain = 0, copy = 0;
  for (auto _ : state) {
    drain = 0;
    copy = 0;
    for (int round = 0; round < kRounds; ++round) {
      for (int i = 0; i < kBlocks; ++i) MainMasterRecordingQueue().Push(p, block.data(), kFrames);
      auto t0 = std::chrono::steady_clock::now();
      DrainMasterRecording(0);
      drain += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      t0 = std::chrono::steady_clock::now();
      for (int i = 0; i < kBlocks; ++i)
        std::memcpy(target.data() + 2 * kFrames * i, block.data(), sizeof(float) * 2 * kFrames);
      benchmark::DoNotOptimize(target.data());
      copy += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
  }
  state.counters["drain_vs_memcpy"] = drain / copy;
  masterRecordingServices() = MasterRecordingServices{};
  DeleteProjekt(p);
  FreeSystemBase();
}
BENCHMARK(BM_DrainAgainstMemcpy)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
