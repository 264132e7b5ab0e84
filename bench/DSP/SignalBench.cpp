// The DSP primitives against plain references in the same run.
//
// FftForwardN and FftInverseN (through the FFT cache, plans made with
// FFTW_ESTIMATE, any alignment) against an FFTW_MEASURE plan on an aligned
// buffer: counter ratio_vs_fftw_measure is our time over the reference's
// (both include the copy of a fresh block). ResampleBlockLinear on float
// stereo against a plain copy loop of the same frames: ratio_vs_copy.
// GetScratchBuffers, FirProcess and IirProcessInPlace report the growth of
// memory types 24 and 51 after warm-up (mem24_growth, mem51_growth), which
// stays 0: nothing is allocated while processing.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "DSP/FftByLength.h"
#include "DSP/SamplePrimitives.h"
#include "DSP/ScratchBuffers.h"
#include "DSP/SignalWrappers.h"
#include "core/Memory.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<float> block(size_t n) {
  std::vector<float> v(n);
  uint32_t x = 12345;
  for (float& f : v) {
    x = x * 1664525u + 1013904223u;
    f = static_cast<float>(x >> 8) / 16777216.0f - 0.5f;
  }
  return v;
}

// Times `ours` and `reference` in alternating batches of 16 calls.
template <typename Ours, typename Reference>
void compare(benchmark::State& state, const char* counter, Ours ours, Reference reference) {
  double oursSeconds = 0, referenceSeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < 16; ++i) ours();
    auto t1 = Clock::now();
    for (int i = 0; i < 16; ++i) reference();
    auto t2 = Clock::now();
    oursSeconds += std::chrono::duration<double>(t1 - t0).count();
    referenceSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters[counter] = referenceSeconds > 0 ? oursSeconds / referenceSeconds : 0;
}

void BM_FftForwardN(benchmark::State& state) {
  InitFftCache();
  const int n = static_cast<int>(state.range(0));
  const std::vector<float> input = block(static_cast<size_t>(n));
  std::vector<float> ours(static_cast<size_t>(n) + 2);
  FftForwardN(ours.data(), n);  // warm-up: an order from 16 plans on its first call
  float* aligned = fftwf_alloc_real(static_cast<size_t>(n) + 2);
  fftwf_plan plan =
      fftwf_plan_dft_r2c_1d(n, aligned, reinterpret_cast<fftwf_complex*>(aligned), FFTW_MEASURE);
  compare(
      state, "ratio_vs_fftw_measure",
      [&] {
        std::memcpy(ours.data(), input.data(), input.size() * sizeof(float));
        FftForwardN(ours.data(), n);
        benchmark::DoNotOptimize(ours.data());
      },
      [&] {
        std::memcpy(aligned, input.data(), input.size() * sizeof(float));
        fftwf_execute(plan);
        benchmark::DoNotOptimize(aligned);
      });
  fftwf_destroy_plan(plan);
  fftwf_free(aligned);
}
BENCHMARK(BM_FftForwardN)->Arg(256)->Arg(2048)->Arg(65536);

void BM_FftInverseN(benchmark::State& state) {
  InitFftCache();
  const int n = static_cast<int>(state.range(0));
  std::vector<float> spectrum = block(static_cast<size_t>(n));
  spectrum.resize(static_cast<size_t>(n) + 2);
  FftForwardN(spectrum.data(), n);
  std::vector<float> ours(spectrum.size());
  float* aligned = fftwf_alloc_real(static_cast<size_t>(n) + 2);
  fftwf_plan plan =
      fftwf_plan_dft_c2r_1d(n, reinterpret_cast<fftwf_complex*>(aligned), aligned, FFTW_MEASURE);
  const float scale = 1.0f / static_cast<float>(n);
  compare(
      state, "ratio_vs_fftw_measure",
      [&] {
        std::memcpy(ours.data(), spectrum.data(), spectrum.size() * sizeof(float));
        FftInverseN(ours.data(), n);
        benchmark::DoNotOptimize(ours.data());
      },
      [&] {
        std::memcpy(aligned, spectrum.data(), spectrum.size() * sizeof(float));
        fftwf_execute(plan);
        for (int i = 0; i < n; ++i) aligned[i] *= scale;  // ours is divided by N too
        benchmark::DoNotOptimize(aligned);
      });
  fftwf_destroy_plan(plan);
  fftwf_free(aligned);
}
BENCHMARK(BM_FftInverseN)->Arg(256)->Arg(2048)->Arg(65536);

void BM_ResampleBlockLinearFloatStereo(benchmark::State& state) {
  constexpr int kFrames = 4096;
  const std::vector<float> src = block(2 * (kFrames + 2));
  std::vector<float> dst(2 * kFrames), copy(2 * kFrames);
  compare(
      state, "ratio_vs_copy",
      [&] {
        ResampleEngineState engine;
        engine.formatCode = kResampleFormatFloat;
        benchmark::DoNotOptimize(
            ResampleBlockLinear(&engine, dst.data(), src.data(), 2 * kFrames, 1.0, 2));
      },
      [&] {
        for (int i = 0; i < 2 * kFrames; ++i)
          copy[static_cast<size_t>(i)] = src[static_cast<size_t>(i)];
        benchmark::DoNotOptimize(copy.data());
      });
  state.SetItemsProcessed(state.iterations() * 16 * kFrames);
}
BENCHMARK(BM_ResampleBlockLinearFloatStereo);

void reportGrowth(benchmark::State& state, int64_t mem24, int64_t mem51) {
  state.counters["mem24_growth"] = static_cast<double>(MemTypeBytes(24) - mem24);
  state.counters["mem51_growth"] = static_cast<double>(MemTypeBytes(51) - mem51);
}

void BM_GetScratchBuffers(benchmark::State& state) {
  float* out[8];
  GetScratchBuffers(out, 1024, 0, 0, 8, 0);  // warm-up
  const int64_t mem24 = MemTypeBytes(24), mem51 = MemTypeBytes(51);
  for (auto _ : state) {
    GetScratchBuffers(out, 1024, 1, 0, 8, 0);
    benchmark::DoNotOptimize(out[7]);
  }
  reportGrowth(state, mem24, mem51);
}
BENCHMARK(BM_GetScratchBuffers);

void BM_FirProcess(benchmark::State& state) {
  const std::vector<float> taps = block(64);
  const std::vector<float> input = block(512);
  std::vector<float> output(512);
  FirFilterSet set;
  PrepareFirTaps(&set, taps.data(), 64, nullptr, 1);
  PrepareFirTaps(&set, taps.data(), 64, nullptr, 1);
  FirProcess(&set, input.data(), output.data(), 512, 0, 1);  // warm-up: the swap
  const int64_t mem24 = MemTypeBytes(24), mem51 = MemTypeBytes(51);
  for (auto _ : state) {
    FirProcess(&set, input.data(), output.data(), 512, 0, 1);
    benchmark::DoNotOptimize(output.data());
  }
  reportGrowth(state, mem24, mem51);
  state.SetItemsProcessed(state.iterations() * 512);
  FreeFirFilterSet(&set);
}
BENCHMARK(BM_FirProcess);

void BM_IirProcessInPlace(benchmark::State& state) {
  const float biquads[12] = {0.2f, 0.4f, 0.2f, 1.0f, -0.5f, 0.3f,
                             0.3f, 0.1f, 0.3f, 1.0f, -0.2f, 0.1f};
  std::vector<float> buffer = block(512);
  IirFilter filter;
  InitIirBiquads(&filter, 2, biquads);
  IirProcessInPlace(&filter, buffer.data(), 512);
  const int64_t mem24 = MemTypeBytes(24), mem51 = MemTypeBytes(51);
  for (auto _ : state) {
    IirProcessInPlace(&filter, buffer.data(), 512);
    benchmark::DoNotOptimize(buffer.data());
  }
  reportGrowth(state, mem24, mem51);
  state.SetItemsProcessed(state.iterations() * 512);
  FreeIirFilter(&filter);
}
BENCHMARK(BM_IirProcessInPlace);

}  // namespace
