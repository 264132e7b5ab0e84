// Reading and writing a sample file through the sample file I/O against cp
// of the same file. The argument is the file size in bytes (1 GiB here; add
// another Arg for a different size); the counters give our time over cp's.
// The file goes to $TMPDIR (default /tmp) and is removed afterwards.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/ProjectRecords.h"
#include "core/SampleFileIO.h"
#include "core/WaveHeader.h"
#include "platform/base/FileSystem.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

bool runCp(const std::string& from, const std::string& to) {
  std::vector<char*> argv = {const_cast<char*>("cp"), const_cast<char*>(from.c_str()),
                             const_cast<char*>(to.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

SampleInfo* makeSample(const std::string& path) {
  SampleInfo* s = AllocSampleRecord();
  s->si_Extension = AllocSampleExtension();
  std::snprintf(s->si_Extension->se_Path, kPathBytes, "%s", path.c_str());
  s->si_Bits = 16;
  s->si_SampleBytes = s->si_FileBytes = 2;
  s->si_Channels = 2;
  s->si_SampleRate = 48000;
  s->si_Flags = kSiDisk | kSiWaveFile | kSiStereo;
  return s;
}

void BM_SampleFileAgainstCp(benchmark::State& state) {
  const int64_t size = state.range(0);
  const std::string folder = plat::tempFolder().string();
  const std::string path = folder + "/corvadyne-bench-" + std::to_string(getpid()) + ".wav";
  const std::string copy = path + ".cp";
  constexpr int kBlock = 1 << 20;
  std::vector<uint8_t> block(kBlock, 0x5A);
  double writeTime = 0, readTime = 0, cpTime = 0;
  for (auto _ : state) {
    SampleInfo* s = makeSample(path);
    if (!OpenSampleFile(s, 1) || !CreateWaveHeader(s, s->si_Extension->se_Mmio, path.c_str())) {
      state.SkipWithError("cannot create the sample file");
      FreeSampleRecord(s);
      break;
    }
    auto start = Clock::now();
    for (int64_t at = 0; at < size; at += kBlock) {
      const int n = static_cast<int>(size - at < kBlock ? size - at : kBlock);
      if (WriteSampleFile(s, block.data(), at, n, 0) != n) {
        state.SkipWithError("write failed");
        break;
      }
    }
    s->si_Size = size / 2;
    SaveWaveHeader(s, nullptr, -1);
    writeTime += seconds(start);
    start = Clock::now();
    for (int64_t at = 0; at < size; at += kBlock) {
      const int n = static_cast<int>(size - at < kBlock ? size - at : kBlock);
      benchmark::DoNotOptimize(ReadSampleFile(s, block.data(), at, n));
    }
    readTime += seconds(start);
    FreeSampleRecord(s);
    start = Clock::now();
    if (!runCp(path, copy)) state.SkipWithError("cp failed");
    cpTime += seconds(start);
    std::filesystem::remove(copy);
    std::filesystem::remove(path);
  }
  state.SetBytesProcessed(state.iterations() * size * 2);
  if (cpTime > 0) {
    state.counters["write_over_cp"] = writeTime / cpTime;
    state.counters["read_over_cp"] = readTime / cpTime;
  }
}

BENCHMARK(BM_SampleFileAgainstCp)
    ->Arg(int64_t{1} << 30)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
