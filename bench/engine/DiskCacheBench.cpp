// Read-ahead of the hard-disk cache for 64 tracks (one 16-bit stereo WAV
// file of 10 s each, one object per track), against reading the same files
// once with `dd iflag=direct` in the same run: like the cache, dd then reads
// past the page cache, from storage.
//
// Counters: MBps is the cache's fill rate (planning, aligned reads and page
// commits, all tracks); ratio_vs_dd is the cache's time over dd's for the
// same bytes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/SystemBase.h"
#include "engine/DiskCache.h"
#include "tests/engine/ObjectRenderFixture.h"
#include "tests/engine/PlayUnitFixture.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kTracks = 64;
constexpr int64_t kFrames = 441000;

void writeWav16(const fs::path& path, int seed) {
  std::vector<int16_t> values(kFrames * 2);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int16_t>(i * 13 + seed);
  const uint32_t data = static_cast<uint32_t>(values.size() * 2);
  std::ofstream o(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { o.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { o.write(reinterpret_cast<const char*>(&v), 2); };
  o.write("RIFF", 4);
  u32(36 + data);
  o.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(2);
  u32(44100);
  u32(176400);
  u16(4);
  u16(16);
  o.write("data", 4);
  u32(data);
  o.write(reinterpret_cast<const char*>(values.data()), data);
}

void BM_DiskCacheReadAhead64Tracks(benchmark::State& state) {
  char tmpl[] = "/tmp/corva_dcb_XXXXXX";
  const fs::path dir = ::mkdtemp(tmpl);
  StartupDefaults();
  auto arrangement = std::make_unique<objrendertest::TestArrangement>(kTracks, kFrames);
  std::string files;
  for (int t = 0; t < kTracks; ++t) {
    const std::string name = "t" + std::to_string(t) + ".wav";
    writeWav16(dir / name, t);
    files += " '" + (dir / name).string() + "'";  // mkdtemp's names need no escaping
    ProjektInfo* p = enginetest::FileWaveProject(dir.c_str(), name.c_str(), kFrames, 2, 16);
    arrangement->add(t, 0, kFrames, p, enginetest::Channel(p, 0));
  }
  diskCacheSettings().cachingTime = 12;
  diskCacheSettings().preloadingTime = 100;
  diskCacheHooks().playbackRunning = [] { return 0; };
  std::string dd = "for f in";
  dd += files;
  dd += "; do dd if=\"$f\" of=/dev/null bs=1M iflag=direct status=none || exit 1; done";
  double cacheSeconds = 0.0, ddSeconds = 0.0;
  int64_t bytes = 0;
  for (auto _ : state) {
    FreeCacheMemory();
    const auto t0 = Clock::now();
    PrefillDiskCache(arrangement->vip, 0, 0, 0);
    while (RunDiskCacheRound(arrangement->vip, 0)) {
    }
    const auto t1 = Clock::now();
    if (std::system(dd.c_str()) != 0) state.SkipWithError("dd iflag=direct failed");
    const auto t2 = Clock::now();
    EndDiskCachePlay(arrangement->vip, 1);
    cacheSeconds += std::chrono::duration<double>(t1 - t0).count();
    ddSeconds += std::chrono::duration<double>(t2 - t1).count();
    bytes += kTracks * kFrames * 4;
  }
  state.counters["MBps"] = bytes / 1048576.0 / cacheSeconds;
  state.counters["ratio_vs_dd"] = cacheSeconds / ddSeconds;
  FreeCacheMemory();
  StopDiskCacheThread();
  arrangement.reset();
  FreeSystemBase();
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_DiskCacheReadAhead64Tracks)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
