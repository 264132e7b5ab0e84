// The Remez design against the windowed-sinc design of the same length, in
// the same run: counter ratio_vs_windowed_sinc is the Remez time over the
// windowed sinc's. The spectral engine designs with Remez up to 100 taps
// and switches to the windowed sinc above, where this ratio grows with the
// square of the length.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "DSP/RemezDesign.h"
#include "DSP/WindowedSinc.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_RemezVsWindowedSinc(benchmark::State& state) {
  const int taps = static_cast<int>(state.range(0));
  std::vector<float> remez(taps), sinc(taps);
  double remezSeconds = 0, sincSeconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    DesignLowpassRemez(remez.data(), taps, 0.1f, 0.15f, 0, 500);
    const auto t1 = Clock::now();
    for (int i = 0; i < 16; ++i) DesignWindowedSincInPlace(sinc.data(), taps, 0.25f);
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(remez.data());
    benchmark::DoNotOptimize(sinc.data());
    remezSeconds += std::chrono::duration<double>(t1 - t0).count();
    sincSeconds += std::chrono::duration<double>(t2 - t1).count() / 16;
  }
  state.counters["ratio_vs_windowed_sinc"] = sincSeconds > 0 ? remezSeconds / sincSeconds : 0;
}
BENCHMARK(BM_RemezVsWindowedSinc)->Arg(31)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
