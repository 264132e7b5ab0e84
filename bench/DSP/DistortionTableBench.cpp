// BuildDistortionTable against a plain loop of 32768 multiplies into a
// table of the same size: the ratio shows what the knee's square roots cost.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "DSP/DistortionTable.h"

namespace {

void BM_PlainMultiplyLoop(benchmark::State& state) {
  std::vector<int16_t> table(kDistortionTableEntries);
  float gain = 0.75f;
  for (auto _ : state) {
    for (int i = 0; i < kDistortionTableEntries; ++i)
      table[i] = static_cast<int16_t>(static_cast<float>(i) * gain);
    benchmark::DoNotOptimize(table.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainMultiplyLoop);

void BM_BuildDistortionTable(benchmark::State& state) {
  DistortionParams params;
  params.drive = static_cast<int>(state.range(0));
  params.level = -6;
  for (auto _ : state) {
    BuildDistortionTable(&params);
    benchmark::DoNotOptimize(params.table);
    benchmark::ClobberMemory();
  }
  ReleaseDistortionTable(params.table);
}
BENCHMARK(BM_BuildDistortionTable)->Arg(60)->Arg(-60);

}  // namespace
