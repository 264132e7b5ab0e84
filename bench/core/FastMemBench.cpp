// FastMemMove and FastMemZero against the C library's memcpy and memset, from
// the non-temporal threshold (256 KiB) to 64 MiB. Each iteration runs both
// on the same buffers; the reported time is FastMem's, and the counter
// ratio_vs_memcpy (ratio_vs_memset) is FastMem's time over the reference's in
// the same run: below 1 is faster.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/FastMem.h"

namespace {

using Clock = std::chrono::steady_clock;

template <class Fast, class Reference>
void compare(benchmark::State& state, const char* counter, Fast fast, Reference reference) {
  double fastSeconds = 0.0;
  double referenceSeconds = 0.0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    fast();
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    reference();
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    const double f = std::chrono::duration<double>(t1 - t0).count();
    fastSeconds += f;
    referenceSeconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(f);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
  state.counters[counter] = referenceSeconds > 0.0 ? fastSeconds / referenceSeconds : 0.0;
}

void BM_FastMemMove(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> src(n, 0x5A);
  std::vector<uint8_t> dst(n, 0);
  compare(
      state, "ratio_vs_memcpy", [&] { FastMemMove(dst.data(), src.data(), n); },
      [&] { std::memcpy(dst.data(), src.data(), n); });
}

void BM_FastMemZero(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> buf(n, 0x5A);
  compare(
      state, "ratio_vs_memset", [&] { FastMemZero(buf.data(), n); },
      [&] { std::memset(buf.data(), 0, n); });
}

}  // namespace

BENCHMARK(BM_FastMemMove)->RangeMultiplier(4)->Range(256 << 10, 64 << 20)->UseManualTime();
BENCHMARK(BM_FastMemZero)->RangeMultiplier(4)->Range(256 << 10, 64 << 20)->UseManualTime();
