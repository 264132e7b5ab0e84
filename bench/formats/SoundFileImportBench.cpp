// Speed of loading a sound file: LoadSoundFile of a 10-minute 24-bit stereo
// wave file (opened through the wave reader, its length taken and its
// overview built) as a ratio against sox reading the same file to nowhere
// (`sox x.wav -n`) in the same run; at least 0.9 is the aim.
//
// The file goes to $TMPDIR; CORVADYNE_BENCH_SECONDS sets another length.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/formats/ToolRuns.h"
#include "core/ProgramState.h"
#include "core/ProjectLifecycle.h"
#include "core/SystemBase.h"
#include "formats/ImportReaders.h"
#include "formats/OverviewFreshness.h"
#include "formats/SoundFileImport.h"
#include "formats/SubSamples.h"
#include "formats/WaveReader.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int benchSeconds() {
  const char* e = std::getenv("CORVADYNE_BENCH_SECONDS");
  const int v = e ? std::atoi(e) : 0;
  return v > 0 ? v : 600;
}

double run(const std::vector<std::string>& args) { return toolruns::RunTool(args); }

int noQueue(ProjektInfo*, SampleInfo*) { return 1; }

void BM_LoadSoundFile24BitAgainstSox(benchmark::State& state) {
  SetProgramStateBits(kStateQuiet);
  if (!StartupDefaults()) {
    state.SkipWithError("no start-up defaults");
    return;
  }
  RegisterWaveReader();
  InstallImportReaderHooks();
  SetPeakQueueForTesting(&noQueue);
  const char* tmp = std::getenv("TMPDIR");
  const fs::path dir = fs::path(tmp && *tmp == '/' ? tmp : "/tmp") /
                       ("corvadyne-load-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path wav = dir / "long.wav";
  run({"sox", "-n", "-r", "44100", "-b", "24", "-c", "2", "-t", "wavpcm", wav.string(), "synth",
       std::to_string(benchSeconds()), "sine", "440", "sine", "550"});
  double oursSec = 0, soxSec = 0;
  for (auto _ : state) {
    char path[kPathBytes];
    std::snprintf(path, sizeof path, "%s", wav.c_str());
    const auto t0 = Clock::now();
    ProjektInfo* p =
        LoadSoundFile(path, 0, kLoadHdAndSoundFiles, 0, nullptr, nullptr, nullptr, 0, 0, 0);
    if (p) BuildProjectSubSamples(p, 0, p->pi_Length);
    oursSec += std::chrono::duration<double>(Clock::now() - t0).count();
    if (!p) {
      state.SkipWithError("not loaded");
      break;
    }
    DeleteProjekt(p);
    soxSec += run({"sox", wav.string(), "-n"});
  }
  state.counters["ratio_vs_sox"] = oursSec > 0 ? soxSec / oursSec : 0;
  SetPeakQueueForTesting(nullptr);
  FreeSystemBase();
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_LoadSoundFile24BitAgainstSox)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
