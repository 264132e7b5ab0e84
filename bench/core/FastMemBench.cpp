// FastMemMove and FastMemZero against the C library's memcpy and memset,
// from the non-temporal threshold (256 KiB) to 64 MiB.
//
// Each side runs in its own loop on its own buffers (allocated and touched
// alike), so neither inherits the other's cache state: per iteration the
// FastMem side runs kRepeats times, then the reference kRepeats times. The
// second argument picks warm runs (0: the buffers stay in whatever cache
// holds them) or cold runs (1: a sweep over a buffer larger than the last
// level cache precedes every call, outside the timing). The reported time is
// FastMem's; the counter ratio_vs_memcpy (ratio_vs_memset) is FastMem's time
// over the reference's in the same run: below 1 is faster.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/FastMem.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRepeats = 4;

// Pushes every buffer of the benchmark out of the caches.
void evictCaches() {
  static std::vector<uint8_t> sweep(96u << 20, 1);
  uint8_t* p = sweep.data();
  for (size_t i = 0; i < sweep.size(); i += 64) p[i] = static_cast<uint8_t>(p[i] + 1);
  benchmark::ClobberMemory();
}

template <class Call>
double timeLoop(bool cold, Call call) {
  double seconds = 0.0;
  for (int r = 0; r < kRepeats; ++r) {
    if (cold) evictCaches();
    const auto t0 = Clock::now();
    call();
    benchmark::ClobberMemory();
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  return seconds;
}

template <class Fast, class Reference>
void compare(benchmark::State& state, const char* counter, Fast fast, Reference reference) {
  const bool cold = state.range(1) != 0;
  double fastSeconds = 0.0;
  double referenceSeconds = 0.0;
  for (auto _ : state) {
    const double f = timeLoop(cold, fast);
    referenceSeconds += timeLoop(cold, reference);
    fastSeconds += f;
    state.SetIterationTime(f);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRepeats * state.range(0));
  state.counters[counter] = referenceSeconds > 0.0 ? fastSeconds / referenceSeconds : 0.0;
}

void BM_FastMemMove(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> fastSrc(n, 0x5A), fastDst(n, 0);
  std::vector<uint8_t> refSrc(n, 0x5A), refDst(n, 0);
  compare(
      state, "ratio_vs_memcpy", [&] { FastMemMove(fastDst.data(), fastSrc.data(), n); },
      [&] { std::memcpy(refDst.data(), refSrc.data(), n); });
}

void BM_FastMemZero(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> fastBuf(n, 0x5A), refBuf(n, 0x5A);
  compare(
      state, "ratio_vs_memset", [&] { FastMemZero(fastBuf.data(), n); },
      [&] { std::memset(refBuf.data(), 0, n); });
}

}  // namespace

// Cold runs spend most of their time on the sweeps: a fixed, small count.
BENCHMARK(BM_FastMemMove)
    ->ArgsProduct({benchmark::CreateRange(256 << 10, 64 << 20, 4), {0}})
    ->UseManualTime();
BENCHMARK(BM_FastMemMove)
    ->ArgsProduct({benchmark::CreateRange(256 << 10, 64 << 20, 4), {1}})
    ->Iterations(8)
    ->UseManualTime();
BENCHMARK(BM_FastMemZero)
    ->ArgsProduct({benchmark::CreateRange(256 << 10, 64 << 20, 4), {0}})
    ->UseManualTime();
BENCHMARK(BM_FastMemZero)
    ->ArgsProduct({benchmark::CreateRange(256 << 10, 64 << 20, 4), {1}})
    ->Iterations(8)
    ->UseManualTime();
