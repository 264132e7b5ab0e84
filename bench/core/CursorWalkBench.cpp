// A 16-bit cursor walk over a stereo file against a plain pread loop over the
// same bytes. The argument is the file's length in seconds at 44.1 kHz
// (3600: one hour, about 635 MB; the file is made sparse in $TMPDIR and
// removed afterwards). The "ratio" counter is cursor time over pread time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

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

void BM_CursorWalkAgainstPread(benchmark::State& state) {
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
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    VPointer* vp = CreateShortPointer(sample, 0, kVpRead, __FILE__, __LINE__, 0);
    int64_t sum = 0;
    for (int64_t i = 0; i < sample->si_Size; ++i) sum += static_cast<int64_t>(GetNextSample(vp));
    FreeVPointer(vp, __FILE__, __LINE__);
    FreeAllPagesForSI(sample);
    benchmark::DoNotOptimize(sum);
    auto t1 = std::chrono::steady_clock::now();
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<int16_t> buffer(131072);
    int64_t sum2 = 0;
    for (int64_t at = 0;;) {
      const ssize_t got = ::pread(fd, buffer.data(), buffer.size() * 2, at);
      if (got <= 0) break;
      for (ssize_t k = 0; k < got / 2; ++k) sum2 += buffer[static_cast<size_t>(k)];
      at += got;
    }
    ::close(fd);
    benchmark::DoNotOptimize(sum2);
    auto t2 = std::chrono::steady_clock::now();
    cursorSeconds += std::chrono::duration<double>(t1 - t0).count();
    preadSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio"] = preadSeconds > 0 ? cursorSeconds / preadSeconds : 0;
  state.SetBytesProcessed(state.iterations() * sample->si_Size * 2 * 2);
  DeleteSample(nullptr, sample, 0);
  FreeSystemBase();
  std::error_code ec;
  std::filesystem::remove(path, ec);
}
BENCHMARK(BM_CursorWalkAgainstPread)->Arg(3600)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
