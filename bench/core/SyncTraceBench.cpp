// The synchronisation trace from four threads at once, each line with 8 data
// bytes, against the same formatting into a buffer of each thread's own (no
// lock, no shared buffer). The "ratio" counter is trace time over local
// time: what the trace lock and the shared buffer cost the driver threads.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "core/SyncTrace.h"

namespace {

constexpr int kThreads = 4;
constexpr int kLinesPerThread = 1000;  // 4 x 1000 lines of 57 bytes stay below the limit
const uint8_t kBytes[8] = {0x90, 0x3c, 0x7f, 0x80, 0x3c, 0x00, 0xf8, 0xfa};

void localFormat(char* out, size_t size, size_t* fill) {
  char line[1024 + 40];
  int n = std::snprintf(line, 1025, "%08u %s", 12345u, "MTC quarter frame");
  size_t len = static_cast<size_t>(n);
  line[len++] = ' ';
  line[len++] = '-';
  for (uint8_t b : kBytes) len += static_cast<size_t>(std::snprintf(line + len, 4, " %02x", b));
  line[len++] = '\r';
  line[len++] = '\n';
  if (*fill + len < size) {
    for (size_t i = 0; i < len; ++i) out[*fill + i] = line[i];
    *fill += len;
  }
}

template <typename F>
double runThreads(F body) {
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(body);
  for (std::thread& t : threads) t.join();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_SyncTraceAgainstLocalFormatting(benchmark::State& state) {
  SetSyncTraceLogPath("/dev/null");
  FlushSyncTrace();
  double traceSeconds = 0, localSeconds = 0;
  // Each thread's own buffer, made before the clock runs.
  std::vector<std::vector<char>> own(kThreads, std::vector<char>(kSyncTraceBytes / kThreads));
  for (auto _ : state) {
    traceSeconds += runThreads([] {
      for (int i = 0; i < kLinesPerThread; ++i) AddSyncTrace("MTC quarter frame", kBytes, 8);
    });
    state.PauseTiming();
    FlushSyncTrace();
    state.ResumeTiming();
    localSeconds += runThreads([&own] {
      static std::atomic<int> which{0};
      std::vector<char>& mine = own[static_cast<size_t>(which.fetch_add(1) % kThreads)];
      size_t fill = 0;
      for (int i = 0; i < kLinesPerThread; ++i) localFormat(mine.data(), mine.size(), &fill);
      benchmark::DoNotOptimize(mine.data());
    });
  }
  SetSyncTraceLogPath({});
  state.counters["ratio"] = localSeconds > 0 ? traceSeconds / localSeconds : 0;
  state.SetItemsProcessed(state.iterations() * kThreads * kLinesPerThread);
}
BENCHMARK(BM_SyncTraceAgainstLocalFormatting)->Unit(benchmark::kMicrosecond);

}  // namespace
