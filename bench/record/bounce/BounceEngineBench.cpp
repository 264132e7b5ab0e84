// BouncingIntern of a 32-track arrangement (one 16-bit stereo 48 kHz WAV
// file per track, five minutes each, read from disk), every track's strip
// with its equalizer, echo, volume and pan active, written to disk as an HD
// wave project. The reference in the same run is `sox -m` mixing the same
// 32 files into one file.
//
// Counters: x_realtime is the audio bounced per second of work;
// ratio_vs_sox is the bounce's time over sox's. The files are made in a
// temporary folder and removed afterwards. CORVADYNE_BENCH_SECONDS shortens
// the tracks (default 300).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "AudioEffects/ChannelRecords.h"
#include "DSP/Dither.h"
#include "bench/engine/BounceArrangementKit.h"
#include "record/Bouncing.h"

namespace {

using Clock = std::chrono::steady_clock;

// Every track's equalizer and echo on, a little different per track.
void activeStrip(MixerChannel* ch, int t) {
  ch->flags &= ~kStripEqOff;
  ch->eq.outputGainDb = -1.0f;
  ch->eq.bands[1].gainDb = 3.0f;
  ch->echo.mode = 1;
  ch->echo.delayMs = 40.0f + t;
  ch->echo.feedback = 8000;
  ch->echo.flags |= kEchoActive;
}

void BM_BouncingIntern(benchmark::State& state) {
  bouncekit::Arrangement a(state, "corvadyne-bouncing-bench-", activeStrip);
  if (!a.ready) return;
  MixFormat = kMixFormatFloat;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const std::string target = (a.folder / "bounce.wav").string();
    ProjektInfo* result = BouncingIntern(a.vip, 1, 0, 1, 0, 0, target.c_str(), 1, nullptr, 0,
                                         nullptr, 0, 0, 0, -1, nullptr, nullptr);
    const bool ok = result != nullptr && result->pi_Length == a.frames;
    if (result) DeleteProjekt(result);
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

BENCHMARK(BM_BouncingIntern)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
