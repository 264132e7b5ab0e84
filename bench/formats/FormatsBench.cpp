// Speed of the wave and raw writers, the raw reader and the overview
// builders, each as a ratio against a reference measured in the same run:
// sox writing (or reading) the same data (a ratio of at least 0.9 means we
// are no more than about 10 % slower), and a plain min/max loop over the
// same memory for the overviews.
//
// The data size defaults to 1 GiB; CORVADYNE_BENCH_BYTES sets another (for
// a quick look, e.g. 67108864). Files go to $TMPDIR.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "bench/formats/ToolRuns.h"
#include "core/Lists.h"
#include "core/ProgramState.h"
#include "core/ProjectLifecycle.h"
#include "core/SampleFileIO.h"
#include "core/SampleStore.h"
#include "core/SystemBase.h"
#include "formats/RawSampleData.h"
#include "formats/SubSamples.h"
#include "formats/WaveWriting.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int64_t benchBytes() {
  const char* e = std::getenv("CORVADYNE_BENCH_BYTES");
  const long long v = e ? std::atoll(e) : 0;
  return v > 0 ? v : (int64_t(1) << 30);
}

fs::path benchFolder() {
  const char* tmp = std::getenv("TMPDIR");
  fs::path p = fs::path(tmp && *tmp == '/' ? tmp : "/tmp") /
               ("corvadyne-formats-bench-" + std::to_string(getpid()));
  fs::create_directories(p);
  return p;
}

bool started() { return toolruns::StartedQuietly(); }

SampleInfo* track(ProjektInfo* p, int i) {
  ListNode* n = ListFirst(&p->pi_Samples);
  while (n && i-- > 0) n = ListNext(n);
  return reinterpret_cast<SampleInfo*>(n);
}

// A RAM wave project of `tracks` tracks filled with a deterministic pattern.
ProjektInfo* ramProject(const fs::path& folder, int tracks, int bits, int64_t bytesPerTrack) {
  static std::string folderText;
  folderText = folder.string() + "/";
  NewProjektParams w;
  w.np_Kind = kProjektKindWave;
  w.np_Tracks = tracks;
  w.np_Bits = bits;
  w.np_Length = bytesPerTrack / (bits / 8);
  w.np_SampleFlags = kStorageRam | kSiMono;
  w.np_Name = "bench";
  w.np_Folder = folderText.c_str();
  ProjektInfo* p = GlobalNewProjekt(&w);
  if (!p) return nullptr;
  uint32_t x = 12345;
  for (int t = 0; t < tracks; ++t)
    for (ListNode* n = ListFirst(&track(p, t)->si_BlockList); n; n = ListNext(n)) {
      auto* b = reinterpret_cast<BlockEntry*>(n);
      if (bits == 32) {
        auto* f = reinterpret_cast<float*>(b->be_Memory);
        for (int i = 0; i < b->be_MemBytes / 4; ++i)
          f[i] = float(int32_t(x = x * 1664525 + 1013904223)) / 4.3e9f;
      } else {
        for (int i = 0; i < b->be_MemBytes; ++i)
          b->be_Memory[i] = uint8_t((x = x * 1664525 + 1013904223) >> 24);
      }
    }
  return p;
}

double runSox(const std::vector<std::string>& args) { return toolruns::RunTool(args); }

// Interleaved copy of the two tracks, as sox's input.
void writeInterleavedRaw(ProjektInfo* p, const fs::path& out) {
  FILE* f = std::fopen(out.c_str(), "wb");
  ListNode* l = ListFirst(&track(p, 0)->si_BlockList);
  ListNode* r = ListFirst(&track(p, 1)->si_BlockList);
  std::vector<int16_t> buf;
  for (; l && r; l = ListNext(l), r = ListNext(r)) {
    auto* a = reinterpret_cast<BlockEntry*>(l);
    auto* b = reinterpret_cast<BlockEntry*>(r);
    const int n = a->be_MemBytes / 2;
    buf.resize(static_cast<size_t>(2 * n));
    for (int i = 0; i < n; ++i) {
      buf[2 * i] = reinterpret_cast<int16_t*>(a->be_Memory)[i];
      buf[2 * i + 1] = reinterpret_cast<int16_t*>(b->be_Memory)[i];
    }
    std::fwrite(buf.data(), 2, buf.size(), f);
  }
  std::fclose(f);
}

void BM_WriteWaveFileAgainstSox(benchmark::State& state) {
  if (!started()) return state.SkipWithError("start-up failed");
  const fs::path dir = benchFolder();
  ProjektInfo* p = ramProject(dir, 2, 16, benchBytes() / 2);
  if (!p) return state.SkipWithError("no memory for the project");
  const fs::path raw = dir / "in.raw", ours = dir / "ours.wav", theirs = dir / "sox.wav";
  writeInterleavedRaw(p, raw);
  double oursSec = 0, soxSec = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(WriteWaveFileByPath(ours.c_str(), p));
    oursSec += std::chrono::duration<double>(Clock::now() - t0).count();
    soxSec += runSox({"sox", "-t", "raw", "-r", "44100", "-c", "2", "-e", "signed", "-b", "16",
                      raw.string(), theirs.string()});
  }
  state.counters["ratio_vs_sox"] = oursSec > 0 ? soxSec / oursSec : 0;
  state.SetBytesProcessed(int64_t(state.iterations()) * benchBytes());
  DeleteProjekt(p);
  fs::remove_all(dir);
}
BENCHMARK(BM_WriteWaveFileAgainstSox)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RawBigEndianExportAgainstSox(benchmark::State& state) {
  if (!started()) return state.SkipWithError("start-up failed");
  const fs::path dir = benchFolder();
  ProjektInfo* p = ramProject(dir, 2, 16, benchBytes() / 2);
  if (!p) return state.SkipWithError("no memory for the project");
  const fs::path raw = dir / "in.raw", ours = dir / "ours.DMP", theirs = dir / "sox.raw";
  writeInterleavedRaw(p, raw);
  double oursSec = 0, soxSec = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(ExportRawFile(ours.c_str(), p, kRaw16BigStereo));
    oursSec += std::chrono::duration<double>(Clock::now() - t0).count();
    soxSec += runSox({"sox", "-t", "raw", "-r", "44100", "-c", "2", "-e", "signed", "-b", "16",
                      "-L", raw.string(), "-t", "raw", "-B", theirs.string()});
  }
  state.counters["ratio_vs_sox"] = oursSec > 0 ? soxSec / oursSec : 0;
  state.SetBytesProcessed(int64_t(state.iterations()) * benchBytes());
  DeleteProjekt(p);
  fs::remove_all(dir);
}
BENCHMARK(BM_RawBigEndianExportAgainstSox)->Unit(benchmark::kMillisecond)->Iterations(2);

// The other way: a big-endian dump read into a RAM project, against sox
// reading the same file and converting it (to /dev/null).
void BM_RawBigEndianImportAgainstSox(benchmark::State& state) {
  if (!started()) return state.SkipWithError("start-up failed");
  const fs::path dir = benchFolder();
  ProjektInfo* p = ramProject(dir, 2, 16, benchBytes() / 2);
  if (!p) return state.SkipWithError("no memory for the project");
  const fs::path dump = dir / "in.DMP";
  if (!ExportRawFile(dump.c_str(), p, kRaw16BigStereo)) return state.SkipWithError("no dump");
  double oursSec = 0, soxSec = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    HMMIO f = MyMmioOpen(dump.c_str(), MMIO_READ, 0);
    benchmark::DoNotOptimize(ImportRawSampleData(p, f, kRaw16BigStereo, dump.c_str()));
    MyMmioClose(f);
    oursSec += std::chrono::duration<double>(Clock::now() - t0).count();
    soxSec += runSox({"sox", "-t", "raw", "-r", "44100", "-c", "2", "-e", "signed", "-b", "16",
                      "-B", dump.string(), "-t", "raw", "-L", "/dev/null"});
  }
  state.counters["ratio_vs_sox"] = oursSec > 0 ? soxSec / oursSec : 0;
  state.SetBytesProcessed(int64_t(state.iterations()) * benchBytes());
  DeleteProjekt(p);
  fs::remove_all(dir);
}
BENCHMARK(BM_RawBigEndianImportAgainstSox)->Unit(benchmark::kMillisecond)->Iterations(2);

// The reference: a plain min/max per 128 values over the same blocks.
template <typename T>
double plainMinMax(SampleInfo* s) {
  const auto t0 = Clock::now();
  double sink = 0;
  for (ListNode* n = ListFirst(&s->si_BlockList); n; n = ListNext(n)) {
    auto* b = reinterpret_cast<BlockEntry*>(n);
    const T* v = reinterpret_cast<const T*>(b->be_Memory);
    const int count = b->be_MemBytes / int(sizeof(T));
    for (int i = 0; i < count; i += 128) {
      T mx = 0, mn = 0;
      for (int j = i; j < std::min(count, i + 128); ++j) {
        mx = std::max(mx, v[j]);
        mn = std::min(mn, v[j]);
      }
      sink += double(mx) - double(mn);
    }
  }
  benchmark::DoNotOptimize(sink);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

template <typename T>
void BM_OverviewAgainstPlainLoop(benchmark::State& state) {
  if (!started()) return state.SkipWithError("start-up failed");
  const fs::path dir = benchFolder();
  const int bits = sizeof(T) == 2 ? 16 : 32;
  ProjektInfo* p = ramProject(dir, 1, bits, std::min<int64_t>(benchBytes(), int64_t(256) << 20));
  if (!p) return state.SkipWithError("no memory for the project");
  SampleInfo* s = track(p, 0);
  double oursSec = 0, plainSec = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    SetOverviewContinueFlag(1);
    BuildSubSample(s, 0, -1, 0, nullptr, 0);
    oursSec += std::chrono::duration<double>(Clock::now() - t0).count();
    plainSec += plainMinMax<T>(s);
  }
  state.counters["ratio_vs_plain"] = oursSec > 0 ? plainSec / oursSec : 0;
  DeleteProjekt(p);
  fs::remove_all(dir);
}
BENCHMARK_TEMPLATE(BM_OverviewAgainstPlainLoop, int16_t)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_TEMPLATE(BM_OverviewAgainstPlainLoop, float)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
