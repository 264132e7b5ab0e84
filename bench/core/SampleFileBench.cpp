// Writing and reading a sample file through the sample file I/O against
// plain pwrite and pread loops over the same bytes in the same blocks. The
// argument is the file size in bytes (1 GiB here; add another Arg for a
// different size). write_over_pwrite is our write's time over a pwrite loop
// writing as many bytes to a second file; read_over_pread is our read's time
// over a pread loop reading our file. Before each read the file's pages are
// written back and dropped from the page cache (outside the timing), so both
// reads start cold. The files go to $TMPDIR (default /tmp) and are removed
// afterwards.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// Writes the file's pages back and drops them from the page cache.
void dropCache(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

bool pwriteLoop(const std::string& path, const std::vector<uint8_t>& block, int64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  for (int64_t at = 0; at < size && ok;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(size - at, block.size()));
    const ssize_t put = ::pwrite(fd, block.data(), n, at);
    ok = put > 0;
    at += put;
  }
  return ::close(fd) == 0 && ok;
}

bool preadLoop(const std::string& path, std::vector<uint8_t>& block, int64_t size) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  int64_t at = 0;
  while (at < size) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(size - at, block.size()));
    const ssize_t got = ::pread(fd, block.data(), n, at);
    if (got <= 0) break;
    benchmark::DoNotOptimize(block.data());
    at += got;
  }
  ::close(fd);
  return at == size;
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

void BM_SampleFileAgainstPlainIo(benchmark::State& state) {
  const int64_t size = state.range(0);
  const std::string folder = plat::tempFolder().string();
  const std::string path = folder + "/corvadyne-bench-" + std::to_string(getpid()) + ".wav";
  const std::string plain = path + ".plain";
  constexpr int kBlock = 1 << 20;
  std::vector<uint8_t> block(kBlock, 0x5A);
  double writeTime = 0, readTime = 0, pwriteTime = 0, preadTime = 0;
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
    if (!pwriteLoop(plain, block, size)) state.SkipWithError("pwrite failed");
    pwriteTime += seconds(start);
    dropCache(path);
    dropCache(plain);
    start = Clock::now();
    if (!preadLoop(path, block, size)) state.SkipWithError("pread failed");
    preadTime += seconds(start);
    dropCache(path);
    start = Clock::now();
    for (int64_t at = 0; at < size; at += kBlock) {
      const int n = static_cast<int>(size - at < kBlock ? size - at : kBlock);
      benchmark::DoNotOptimize(ReadSampleFile(s, block.data(), at, n));
    }
    readTime += seconds(start);
    FreeSampleRecord(s);
    std::filesystem::remove(plain);
    std::filesystem::remove(path);
  }
  state.SetBytesProcessed(state.iterations() * size * 2);
  if (pwriteTime > 0) state.counters["write_over_pwrite"] = writeTime / pwriteTime;
  if (preadTime > 0) state.counters["read_over_pread"] = readTime / preadTime;
}

BENCHMARK(BM_SampleFileAgainstPlainIo)
    ->Arg(int64_t{1} << 30)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
