// A 16-bit cursor walk over a stereo file against a plain pread loop over the
// same bytes. The argument is the file's length in seconds at 44.1 kHz
// (3600: one hour, about 635 MB; the file is made sparse in $TMPDIR and
// removed afterwards). The "ratio" counter is cursor time over pread time.
// BM_CursorWalkAgainstPread steps value by value (GetNextSample);
// BM_CursorBlockReadAgainstPread reads the same values in blocks of the
// pread loop's size (ReadNextSamples) and sums them the same way.
// Each side starts on a file the system's cache holds whole (an untimed
// read before it): the file is new in every run, and the side that read it
// first would otherwise pay the cache's fill alone.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/PageCache.h"
#include "core/SampleCursor.h"
#include "core/SampleStore.h"
#include "core/SystemBase.h"

namespace {

// The cursor's sum over the whole sample, value by value.
int64_t walkValues(SampleInfo* sample, std::vector<int16_t>&) {
  VPointer* vp = CreateShortPointer(sample, 0, kVpRead, __FILE__, __LINE__, 0);
  int64_t sum = 0;
  for (int64_t i = 0; i < sample->si_Size; ++i) sum += static_cast<int64_t>(GetNextSample(vp));
  FreeVPointer(vp, __FILE__, __LINE__);
  return sum;
}

// The same sum through block reads into the buffer the pread loop uses.
int64_t readBlocks(SampleInfo* sample, std::vector<int16_t>& buffer) {
  VPointer* vp = CreateShortPointer(sample, 0, kVpRead, __FILE__, __LINE__, 0);
  int64_t sum = 0;
  const int64_t size = sample->si_Size;
  for (int64_t at = 0; at < size;) {
    const int64_t want = std::min<int64_t>(static_cast<int64_t>(buffer.size()), size - at);
    const int64_t got = ReadNextSamples(vp, buffer.data(), want);
    if (got <= 0) break;
    for (int64_t k = 0; k < got; ++k) sum += buffer[static_cast<size_t>(k)];
    at += got;
  }
  FreeVPointer(vp, __FILE__, __LINE__);
  return sum;
}

// Sums the file's 16-bit values with pread in blocks of `buffer`'s size.
int64_t preadSum(const std::string& path, std::vector<int16_t>& buffer) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  int64_t sum = 0;
  for (int64_t at = 0;;) {
    const ssize_t got = ::pread(fd, buffer.data(), buffer.size() * 2, at);
    if (got <= 0) break;
    for (ssize_t k = 0; k < got / 2; ++k) sum += buffer[static_cast<size_t>(k)];
    at += got;
  }
  ::close(fd);
  return sum;
}

template <int64_t (*Walk)(SampleInfo*, std::vector<int16_t>&)>
void cursorAgainstPread(benchmark::State& state) {
  const int64_t frames = state.range(0) * 44100;
  const char* tmp = std::getenv("TMPDIR");
  const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/cursor_walk_bench.S0";
  if (!StartupDefaults()) {
    state.SkipWithError("no SystemBase");
    return;
  }
  SetPageLimit(15);
  SampleCreateParams request;
  request.np_Length = frames;
  request.np_Bits = 16;
  request.np_SampleFlags = kStorageNewFile | kSiStereo;
  SampleInfo* sample = CreateSample(nullptr, &request, const_cast<char*>(path.c_str()));
  if (!sample) {
    FreeSystemBase();
    state.SkipWithError("no sample file");
    return;
  }
  double cursorSeconds = 0, preadSeconds = 0;
  std::vector<int16_t> warm(131072);
  for (auto _ : state) {
    state.PauseTiming();
    benchmark::DoNotOptimize(preadSum(path, warm));
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    std::vector<int16_t> block(131072);
    const int64_t sum = Walk(sample, block);
    FreeAllPagesForSI(sample);
    benchmark::DoNotOptimize(sum);
    auto t1 = std::chrono::steady_clock::now();
    state.PauseTiming();
    benchmark::DoNotOptimize(preadSum(path, warm));
    state.ResumeTiming();
    auto t2 = std::chrono::steady_clock::now();
    std::vector<int16_t> buffer(131072);
    benchmark::DoNotOptimize(preadSum(path, buffer));
    auto t3 = std::chrono::steady_clock::now();
    cursorSeconds += std::chrono::duration<double>(t1 - t0).count();
    preadSeconds += std::chrono::duration<double>(t3 - t2).count();
  }
  state.counters["ratio"] = preadSeconds > 0 ? cursorSeconds / preadSeconds : 0;
  state.SetBytesProcessed(state.iterations() * sample->si_Size * 2 * 2);
  DeleteSample(nullptr, sample, 0);
  FreeSystemBase();
  std::error_code ec;
  std::filesystem::remove(path, ec);
}
void BM_CursorWalkAgainstPread(benchmark::State& state) { cursorAgainstPread<walkValues>(state); }
void BM_CursorBlockReadAgainstPread(benchmark::State& state) {
  cursorAgainstPread<readBlocks>(state);
}
BENCHMARK(BM_CursorWalkAgainstPread)->Arg(3600)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CursorBlockReadAgainstPread)->Arg(3600)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
