// Inverting and doubling the amplitude of a 10-minute stereo 16-bit wave
// project (in RAM, undo copy included) against sox doing the same to the
// same file ("sox -D in out vol -1" and "vol 2") in the same run: counter
// ratio_vs_sox is our time over sox's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DSP/RangeCommandFrame.h"
#include "DSP/RangeCommands.h"
#include "core/Lists.h"
#include "core/ProjectLifecycle.h"
#include "core/SampleCursor.h"
#include "core/SystemBase.h"
#include "dialogs/model/WaveUndoCopies.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Fixture {
  fs::path folder;
  fs::path input;
  ProjektInfo* project = nullptr;
};

// The samples of a 16-bit PCM WAVE file.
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

Fixture* fixture() {
  static Fixture* f = [] {
    auto* x = new Fixture;
    char pattern[] = "/tmp/corvadyne-bench-XXXXXX";
    if (!mkdtemp(pattern)) return x;
    x->folder = pattern;
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(fixture()->folder, ignored);
    });
    x->input = x->folder / "in.wav";
    const std::string make = "sox -n -r 44100 -b 16 -c 2 '" + x->input.string() +
                             "' synth 600 sine 440 sine 660 vol 0.5";
    if (std::system(make.c_str()) != 0 || !StartupDefaults()) return x;
    const std::vector<int16_t> samples = readPcm16(x->input);
    NewProjektParams r;
    r.np_Kind = kProjektKindWave;
    r.np_Length = static_cast<int64_t>(samples.size() / 2);
    r.np_SampleFlags = kStorageRam | kSiStereo;
    r.np_Name = "Bench";
    r.np_Folder = x->folder.c_str();
    x->project = GlobalNewProjekt(&r);
    if (!x->project) return x;
    auto* s = reinterpret_cast<SampleInfo*>(ListFirst(&x->project->pi_Samples));
    VPointer* c = CreateSamplePointer(s, 0, kVpRead | kVpWrite, __FILE__, __LINE__, 0);
    for (int16_t v : samples) PutNextSample(c, v);
    FreeVPointer(c, __FILE__, __LINE__);
    return x;
  }();
  return f;
}

template <typename Ours>
void againstSox(benchmark::State& state, const char* volume, Ours ours) {
  Fixture* f = fixture();
  if (!f->project) {
    state.SkipWithError("no sox or no project");
    return;
  }
  const std::string reference = "sox -V1 -D '" + f->input.string() + "' '" +
                                (f->folder / "out.wav").string() + "' vol " + volume;
  double oursSeconds = 0, soxSeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    ours(f->project);
    auto t1 = Clock::now();
    if (std::system(reference.c_str()) != 0) state.SkipWithError("sox failed");
    auto t2 = Clock::now();
    oursSeconds += std::chrono::duration<double>(t1 - t0).count();
    soxSeconds += std::chrono::duration<double>(t2 - t1).count();
    DiscardWaveUndoCopies(f->project);
  }
  state.counters["ratio_vs_sox"] = soxSeconds > 0 ? oursSeconds / soxSeconds : 0;
}

void BM_InvertTenMinutesStereo(benchmark::State& state) {
  againstSox(state, "-1", [](ProjektInfo* p) { InvertPhaseCommand(p, kInvertBoth); });
}
BENCHMARK(BM_InvertTenMinutesStereo)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_DoubleAmplitudeTenMinutesStereo(benchmark::State& state) {
  againstSox(state, "2", [](ProjektInfo* p) { ScaleAmplitudeCommand(p, 1); });
}
BENCHMARK(BM_DoubleAmplitudeTenMinutesStereo)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
