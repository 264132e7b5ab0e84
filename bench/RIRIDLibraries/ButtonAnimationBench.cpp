// The animation work of one timer tick, each against a plain reference in
// the same process (the counter ratio_to_reference is the time of one run
// over one reference run):
//  - the star of the star animation (radius 15) against memcpy of the bytes
//    it covers;
//  - a fade-mix frame of a 120 x 24 button picture against memcpy of its
//    bytes;
//  - a manager tick of 100 running animations against 100 plain property
//    writes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "bench/RIRIDLibraries/RatioToReference.h"
#include "RIRIDLibraries/ririd/Source/AnimationManager.h"
#include "RIRIDLibraries/ririd/Source/CGUIAnimation.h"
#include "RIRIDLibraries/ririd/Source/CGuiSternPrimitive.h"
#include "platform/ui/gdi/Dib.h"

namespace {

using benchratio::secondsPerRun;

using Clock = std::chrono::steady_clock;

template <class F>
void measure(benchmark::State& state, double reference, F&& f) {
  const auto start = Clock::now();
  for (auto _ : state) f();
  const double per = std::chrono::duration<double>(Clock::now() - start).count() /
                     static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.counters["ratio_to_reference"] = reference > 0 ? per / reference : 0;
}

void BM_StarRadius15(benchmark::State& state) {
  const int w = 64, h = 40, stride = static_cast<int>(plat::dibStride(24, w));
  std::vector<uint8_t> picture(static_cast<size_t>(stride) * h, 60), copy(picture.size());
  const size_t covered = 30 * 30 * 3;
  CGuiSternPrimitive star;
  float phase = 0;
  const double ref = secondsPerRun(
      [&] {
        std::memcpy(copy.data(), picture.data(), covered);
        benchmark::DoNotOptimize(copy.data());
      },
      2000);
  measure(state, ref, [&] {
    phase = phase > 1.0f ? 0.0f : phase + 0.0942f;
    star.Render(picture.data(), w, h, 32, 20, 15, 6, phase, 1);
    benchmark::DoNotOptimize(picture.data());
  });
}
BENCHMARK(BM_StarRadius15);

void BM_FadeMix120x24(benchmark::State& state) {
  const int w = 120, h = 24;
  const size_t bytes = static_cast<size_t>(plat::dibStride(24, w)) * h;
  std::vector<uint8_t> displayed(bytes, 90), saved(bytes, 200), copy(bytes);
  CGuiFadeMix mix;
  mix.level = 140;
  const double ref = secondsPerRun(
      [&] {
        std::memcpy(copy.data(), displayed.data(), bytes);
        benchmark::DoNotOptimize(copy.data());
      },
      2000);
  measure(state, ref, [&] {
    mix.Apply(displayed.data(), saved.data(), w, h, 24);
    benchmark::DoNotOptimize(displayed.data());
  });
}
BENCHMARK(BM_FadeMix120x24);

// A plain owner of one animated value.
struct Dial {
  Dial() : Value(&self, &Dial::Get, &Dial::Set) {}
  short Get() const { return value; }
  void Set(short v) { value = v; }
  Dial* self = this;
  short value = 0;
  conceptual::Property<Dial, short> Value;
};

void BM_ManagerTickOf100(benchmark::State& state) {
  std::vector<Dial> dials(100);
  qvlibs::animation::AnimationManager manager;
  for (Dial& d : dials) {
    auto* a = new qvlibs::animation::AnimationBase<short, Dial>(&d.Value);
    a->SetTo(1000);
    a->SetDuration(3000);
    a->SetCyclingBehavior(qvlibs::animation::CB_REVERSE);  // runs until stopped
    manager.Add(qvlibs::animation::AnimationPtr(a), false);
  }
  const QVTimerTick tick{30, 0, 30};
  manager.Tick(&tick);
  const double ref = secondsPerRun(
      [&] {
        for (Dial& d : dials) d.Value.Set(static_cast<short>(d.Value.Get() + 1));
        benchmark::DoNotOptimize(dials.data());
      },
      2000);
  measure(state, ref, [&] { manager.Tick(&tick); });
  state.counters["running"] = static_cast<double>(manager.GetRunningCount());
}
BENCHMARK(BM_ManagerTickOf100);

}  // namespace
