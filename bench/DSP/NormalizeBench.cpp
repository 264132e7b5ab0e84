// The peak search of a one-hour stereo 16-bit project through its overview
// against reading every sample of it (counters: ratio_vs_full_read, the
// reads of both), and normalizing a 10-minute stereo project against
// "sox -D in out gain -n" on the same file in the same run (ratio_vs_sox:
// our time over sox's).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DSP/NormalizeLevels.h"
#include "core/Lists.h"
#include "core/ProjectLifecycle.h"
#include "core/SampleCursor.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "dialogs/model/WaveUndoCopies.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Made once, removed at exit (the path outlives the static destructors).
fs::path benchFolder() {
  static const fs::path* folder = [] {
    char pattern[] = "/tmp/corvadyne-bench-XXXXXX";
    auto* p = new fs::path(mkdtemp(pattern) ? fs::path(pattern) : fs::path());
    std::atexit([] {
      std::error_code ignored;
      if (!benchFolder().empty()) fs::remove_all(benchFolder(), ignored);
    });
    return p;
  }();
  return *folder;
}

std::vector<int16_t> readPcm16(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> out;
  size_t at = 12;
  while (at + 8 <= s.size()) {
    uint32_t size;
    std::memcpy(&size, s.data() + at + 4, 4);
    if (s.compare(at, 4, "data") == 0) {
      out.resize(std::min<size_t>(size, s.size() - at - 8) / 2);
      std::memcpy(out.data(), s.data() + at + 8, out.size() * 2);
      break;
    }
    at += 8 + size + (size & 1);
  }
  return out;
}

// A stereo RAM project of `frames` frames, written with its overview kept.
template <typename Value>
ProjektInfo* makeStereo(int64_t frames, Value value) {
  if (!SysBase && !StartupDefaults()) return nullptr;
  NewProjektParams r;
  r.np_Kind = kProjektKindWave;
  r.np_Length = frames;
  r.np_SampleFlags = kStorageRam | kSiStereo;
  r.np_Name = "Bench";
  const std::string folder = benchFolder().string();
  r.np_Folder = folder.c_str();
  ProjektInfo* p = GlobalNewProjekt(&r);
  if (!p) return nullptr;
  auto* s = reinterpret_cast<SampleInfo*>(ListFirst(&p->pi_Samples));
  VPointer* c = CreateSamplePointer(s, 0, kVpRead | kVpWrite | kVpOverview, __FILE__, __LINE__, 0);
  for (int64_t i = 0; i < 2 * frames; ++i) PutNextSample(c, value(i));
  FreeVPointer(c, __FILE__, __LINE__);
  return p;
}

void BM_PeakOfOneHourStereoThroughTheOverview(benchmark::State& state) {
  static ProjektInfo* p = makeStereo(int64_t{44100} * 3600, [](int64_t i) {
    return static_cast<double>((i * 7919) % 20000 - 10000);
  });
  if (!p) {
    state.SkipWithError("no project");
    return;
  }
  double fast = 0, full = 0;
  int64_t fastReads = 0, fullReads = 0;
  for (auto _ : state) {
    PeakSearchReads() = 0;
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(PeakOfProjectRange(p, 0, p->pi_Length, 0));
    auto t1 = Clock::now();
    fastReads = PeakSearchReads().exchange(0);
    // The no-measure path reads every element of the channel.
    p->pi_Flags2 |= kPiFlags2NoMeasure;
    auto* s = reinterpret_cast<SampleInfo*>(ListFirst(&p->pi_Samples));
    benchmark::DoNotOptimize(MeasureChannelPeak(p, s, 0, p->pi_Length, 0, 0));
    auto t2 = Clock::now();
    p->pi_Flags2 &= ~kPiFlags2NoMeasure;
    fullReads = PeakSearchReads().exchange(0);
    fast += std::chrono::duration<double>(t1 - t0).count();
    full += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio_vs_full_read"] = full > 0 ? fast / full : 0;
  state.counters["overview_reads"] = static_cast<double>(fastReads);
  state.counters["full_reads"] = static_cast<double>(fullReads);
}
BENCHMARK(BM_PeakOfOneHourStereoThroughTheOverview)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_NormalizeTenMinutesStereoAgainstSox(benchmark::State& state) {
  const fs::path input = benchFolder() / "norm.wav";
  const std::string make =
      "sox -n -r 44100 -b 16 -c 2 '" + input.string() + "' synth 600 sine 440 sine 660 vol 0.25";
  if (std::system(make.c_str()) != 0) {
    state.SkipWithError("no sox");
    return;
  }
  const std::vector<int16_t> samples = readPcm16(input);
  ProjektInfo* p = makeStereo(static_cast<int64_t>(samples.size() / 2),
                              [&](int64_t i) { return static_cast<double>(samples[i]); });
  if (!p) {
    state.SkipWithError("no project");
    return;
  }
  MainSettings.NormFaktor = 100.0f;
  const std::string reference =
      "sox -V1 -D '" + input.string() + "' '" + (benchFolder() / "out.wav").string() + "' gain -n";
  double ours = 0, sox = 0;
  for (auto _ : state) {
    p->pi_RangeInfo.ri_Left = 0;
    p->pi_RangeInfo.ri_Right = p->pi_Length;
    auto t0 = Clock::now();
    NormalizeRange(p, static_cast<float>(PeakOfProjectRange(p, 0, p->pi_Length, 0)), 0);
    auto t1 = Clock::now();
    if (std::system(reference.c_str()) != 0) state.SkipWithError("sox failed");
    auto t2 = Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    sox += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio_vs_sox"] = sox > 0 ? ours / sox : 0;
  DiscardWaveUndoCopies(p);  // each run kept its undo copy
  DeleteProjekt(p);
}
BENCHMARK(BM_NormalizeTenMinutesStereoAgainstSox)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
