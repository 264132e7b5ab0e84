// The arrangement the bounce benchmarks render: 32 tracks, each one 16-bit
// stereo 48 kHz WAV file read from disk (five minutes, or
// CORVADYNE_BENCH_SECONDS), with volume and pan set per track; and the
// reference in the same run, `sox -m` mixing the same 32 files into one.
// The files are made in a temporary folder of the benchmark's own and
// removed with the arrangement.
#pragma once

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "NewStyleMixer/model/MixerChannel.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "engine/PlayPosition.h"
#include "engine/PlayUnit.h"

namespace bouncekit {

constexpr int kRate = 48000;
constexpr int kTracks = 32;

inline bool writeWav(const std::filesystem::path& path, int64_t frames, int seed) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
  auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
  const uint32_t data = static_cast<uint32_t>(frames * 4);
  std::fwrite("RIFF", 1, 4, f);
  u32(36 + data);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);
  u16(2);
  u32(kRate);
  u32(kRate * 4);
  u16(4);
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(data);
  std::vector<int16_t> block(2 * 4096);
  uint32_t x = 0x9E3779B9u * static_cast<uint32_t>(seed + 1);
  for (int64_t at = 0; at < frames; at += 4096) {
    const int n = static_cast<int>(std::min<int64_t>(4096, frames - at));
    for (int i = 0; i < 2 * n; ++i) {
      x = x * 1664525u + 1013904223u;
      block[i] = static_cast<int16_t>((x >> 16) & 0x1FFF) - 0x1000;
    }
    std::fwrite(block.data(), 4, static_cast<size_t>(n), f);
  }
  return std::fclose(f) == 0;
}

inline int runProgram(const std::vector<std::string>& argv) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The arrangement with the system base it runs on. `ready` tells whether it
// was built; otherwise the state got its error.
class Arrangement {
 public:
  // `channel` may set more of each track's strip (track index given).
  Arrangement(benchmark::State& state, const char* folderPrefix,
              void (*channel)(MixerChannel*, int) = nullptr) {
    if (const char* s = std::getenv("CORVADYNE_BENCH_SECONDS")) seconds = std::max(1, std::atoi(s));
    frames = int64_t{kRate} * seconds;
    if (!StartupDefaults()) {
      state.SkipWithError("no SystemBase");
      return;
    }
    base_ = true;
    folder = std::filesystem::temp_directory_path() / (folderPrefix + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (int t = 0; t < kTracks; ++t) {
      names.push_back("track" + std::to_string(t) + ".wav");
      if (!writeWav(folder / names.back(), frames, t)) {
        state.SkipWithError("cannot write the track files");
        return;
      }
    }
    const std::string folderText = folder.string();
    for (const std::string& name : names) {
      NewProjektParams w;
      w.np_Kind = kProjektKindWave;
      w.np_Tracks = 1;
      w.np_Length = frames;
      w.np_Bits = 16;
      w.np_SampleRate = kRate;
      w.np_SampleFlags = kStorageExistingFile | kSiWaveFile | kSiStereo;
      w.np_Name = name.c_str();
      w.np_Folder = folderText.c_str();
      std::snprintf(w.np_SourceName, sizeof w.np_SourceName, "%s", name.c_str());
      waves.push_back(GlobalNewProjekt(&w));
      if (!waves.back()) {
        state.SkipWithError("cannot open a track file");
        return;
      }
    }
    vip = AllocProjektRecord();
    vip->pi_Kind = kProjektKindVip;
    vip->pi_Length = frames;
    vip->pi_SampleRate = kRate;
    vip->pi_RangeInfo.ri_Left = 0;
    vip->pi_RangeInfo.ri_Right = frames;
    vip->pi_PlayMode = kPlayReverseStops;
    int32_t count = 0;
    for (int t = 0; t < kTracks; ++t) {
      SampleInfo* track = AllocSampleRecord();
      track->si_Channels = 2;
      track->si_Flags2 = 0x803000;
      track->si_TrackIndex = t;
      ListAddTail(&vip->pi_Samples, &track->si_Node, &count, -2);
      auto* o = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
      o->ple_StartZeit = 0;
      o->ple_EndZeit = frames;
      o->ple_SourceEnd = frames;
      o->ple_Volume = 0xFFFF;
      o->ple_Project = waves[t];
      o->ple_Sample = reinterpret_cast<SampleInfo*>(ListFirst(&waves[t]->pi_Samples));
      ListAddTail(&track->si_Objects, &o->ple_Node, &track->si_ObjectCount, -2);
      MixerChannel* ch = GetMixerChannel(track, 1);
      ch->volume = 20000 + 300 * t;
      ch->pan = (t % 2 ? 1 : -1) * 100 * t;
      if (channel) channel(ch, t);
      tracks.push_back(track);
    }
    ready = true;
  }

  ~Arrangement() {
    for (SampleInfo* t : tracks) {
      FreeMixerChannel(t);
      for (ListNode* n = ListFirst(&t->si_Objects); n; n = ListNext(n))
        reinterpret_cast<PlayListEntry*>(n)->ple_Sample = nullptr;
      FreePlayList(&t->si_Objects, &t->si_ObjectCount, 0);
      ListRemove(&t->si_Node, nullptr, -2);
      FreeSampleRecord(t);
    }
    if (vip) {
      FreeMasterSection(vip);
      FreeProjektRecord(vip);
    }
    for (ProjektInfo* w : waves)
      if (w) DeleteProjekt(w);
    if (base_) FreeSystemBase();
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
  Arrangement(const Arrangement&) = delete;
  Arrangement& operator=(const Arrangement&) = delete;

  // Seconds `sox -m` takes for the same files, or -1 when it failed.
  double soxMixSeconds() const {
    std::vector<std::string> argv = {"sox", "-m"};
    for (const std::string& name : names) argv.push_back((folder / name).string());
    argv.push_back((folder / "mix.wav").string());
    const auto t0 = std::chrono::steady_clock::now();
    const int result = runProgram(argv);
    const auto t1 = std::chrono::steady_clock::now();
    return result == 0 ? std::chrono::duration<double>(t1 - t0).count() : -1.0;
  }

  // The counters of one run: the bounce's time against sox's.
  void report(benchmark::State& state, double bounceSeconds, double soxSeconds) const {
    state.SetIterationTime(bounceSeconds);
    state.counters["x_realtime"] = seconds / bounceSeconds;
    if (soxSeconds > 0) {
      state.counters["ratio_vs_sox"] = bounceSeconds / soxSeconds;
      state.counters["sox_x_realtime"] = seconds / soxSeconds;
    }
  }

  int seconds = 300;
  int64_t frames = 0;
  std::filesystem::path folder;
  std::vector<std::string> names;
  std::vector<ProjektInfo*> waves;
  ProjektInfo* vip = nullptr;
  std::vector<SampleInfo*> tracks;
  bool ready = false;

 private:
  bool base_ = false;
};

}  // namespace bouncekit
