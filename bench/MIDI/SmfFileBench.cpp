// Reading and writing a Standard MIDI File of 128 tracks and 500,000 events
// with the stream layer, against midicsv reading and csvmidi writing the
// same file in the same run. ratio_* is our time over the tool's.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "MIDI/Midi1.h"
#include "MIDI/SmfStream.h"

extern char** environ;

namespace {

constexpr int kTracks = 128;
constexpr int kEventsPerTrack = 500000 / kTracks;
using Clock = std::chrono::steady_clock;

// A folder of its own, removed at exit.
struct WorkFolder {
  std::filesystem::path path;
  WorkFolder() {
    char pattern[] = "/tmp/corvadyne-smf-bench-XXXXXX";
    if (const char* made = mkdtemp(pattern)) path = made;
  }
  ~WorkFolder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

std::filesystem::path workFolder() {
  static WorkFolder folder;
  return folder.path.empty() ? std::filesystem::path("/tmp") : folder.path;
}

// Runs a program with its output to a file (or /dev/null); its exit code.
int run(const std::vector<std::string>& argv, const std::string& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool writeFile(const std::string& path) {
  SmfFile* f = nullptr;
  int format = 1;
  if (SmfOpen(&f, path.c_str(), &format, 'w') < 0) return false;
  SmfSetDivision(f, 480);
  std::vector<SmfEvent> events(kEventsPerTrack);
  for (int t = 0; t < kTracks; ++t) {
    for (int i = 0; i < kEventsPerTrack; ++i)
      events[size_t(i)] = SmfEvent{i % 7, uint8_t((i & 1 ? 0x80 : 0x90) | (t & 15)),
                                   uint8_t(36 + i % 60), uint8_t(i & 1 ? 0 : 100), 0};
    SmfWriteTrackEvents(f, t, events.data(), kEventsPerTrack, nullptr);
  }
  return SmfClose(&f) == 0;
}

int64_t readFile(const std::string& path) {
  SmfFile* f = nullptr;
  int format = 0;
  const int tracks = SmfOpen(&f, path.c_str(), &format, 'r');
  if (tracks < 0) return -1;
  std::vector<SmfEvent> events(4096);
  int64_t total = 0;
  for (int t = 0; t < tracks; ++t)
    for (;;) {
      const int n = SmfReadTrackEvents(f, t, events.data(), int(events.size()), nullptr);
      total += n;
      if (n < int(events.size())) break;
    }
  SmfClose(&f);
  return total;
}

void BM_SmfReadAgainstMidicsv(benchmark::State& state) {
  const std::string mid = (workFolder() / "big.mid").string();
  if (!writeFile(mid)) {
    state.SkipWithError("cannot write the file");
    return;
  }
  double ours = 0, tool = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(readFile(mid));
    const auto t1 = Clock::now();
    if (run({"midicsv", mid}, "/dev/null") != 0) {
      state.SkipWithError("midicsv failed");
      return;
    }
    const auto t2 = Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    tool += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio_read_vs_midicsv"] = ours / tool;
}
BENCHMARK(BM_SmfReadAgainstMidicsv)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_SmfWriteAgainstCsvmidi(benchmark::State& state) {
  const std::string mid = (workFolder() / "source.mid").string();
  const std::string csv = (workFolder() / "source.csv").string();
  const std::string out = (workFolder() / "out.mid").string();
  if (!writeFile(mid) || run({"midicsv", mid}, csv) != 0) {
    state.SkipWithError("cannot make the CSV");
    return;
  }
  double ours = 0, tool = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(writeFile(out));
    const auto t1 = Clock::now();
    if (run({"csvmidi", csv, out}, "/dev/null") != 0) {
      state.SkipWithError("csvmidi failed");
      return;
    }
    const auto t2 = Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    tool += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio_write_vs_csvmidi"] = ours / tool;
}
BENCHMARK(BM_SmfWriteAgainstCsvmidi)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
