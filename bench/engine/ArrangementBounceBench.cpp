// Offline render of a 32-track arrangement (one 16-bit stereo 48 kHz WAV
// file per track, five minutes each, read from disk) through the
// device-less bounce unit: tracks, channel strips with volume and pan, the
// float mix. The reference in the same run is `sox -m` mixing the same 32
// files into one file.
//
// Counters: x_realtime is the audio bounced per second of work;
// ratio_vs_sox is the bounce's time over sox's. The files are made in a
// temporary folder and removed afterwards. CORVADYNE_BENCH_SECONDS shortens
// the tracks (default 300).
#include <benchmark/benchmark.h>

#include <chrono>

#include "DSP/Dither.h"
#include "bench/engine/BounceArrangementKit.h"
#include "engine/BounceUnit.h"
#include "engine/RenderCore.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_BounceArrangement(benchmark::State& state) {
  bouncekit::Arrangement a(state, "corvadyne-bounce-bench-");
  if (!a.ready) return;
  MixFormat = kMixFormatFloat;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    bool ok = PrepareBounceUnit(a.vip, 0, 0) == 1;
    PlayUnit* u = &PlayUnits[0];
    if (ok) {
      SyncUnitRegion(u, nullptr);
      u->readPosition = u->unitPosition = u->loopStart;
      double energy = 0;
      for (int64_t done = 0; ok && done < a.frames; done += u->framesPerBuffer) {
        SyncUnitRegion(u, nullptr);
        ok = RenderUnitBuffer(u, 0, -1, 0, 1) == 1;
        energy += static_cast<double>(u->mixBuffer[0]) * u->mixBuffer[0];
      }
      benchmark::DoNotOptimize(energy);
      if (ok && energy == 0) {
        state.SkipWithError("the bounce is silent");
        ok = false;
      }
    }
    ReleaseBounceUnit(a.vip);
    const auto t1 = Clock::now();
    const double sox = a.soxMixSeconds();
    if (!ok) {
      if (!state.error_occurred()) state.SkipWithError("bounce failed");
      break;
    }
    a.report(state, std::chrono::duration<double>(t1 - t0).count(), sox);
  }
}

}  // namespace

BENCHMARK(BM_BounceArrangement)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
