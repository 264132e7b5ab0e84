// The destructive effect driver against outside references in the same run:
// - the reverse command (code 27, with its undo copy) over ten minutes of
//   stereo 16-bit against `sox in.wav out.wav reverse` of the same samples
//   (ratio_vs_sox: our time over sox's);
// - the "_FX" copy path of a VIP object (code 21: the object's range copied
//   into a new copy file and the object replaced) over one minute of stereo
//   16-bit on disk against a plain copy of its source file (ratio_vs_copy).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DSP/DestructiveEffect.h"
#include "DSP/EffectProcessingHooks.h"
#include "DSP/RangeCommandHooks.h"
#include "app/DestructiveEffectWiring.h"
#include "app/EffectProcessingWiring.h"
#include "app/RangeCommandWiring.h"
#include "arranger/model/ObjectPositions.h"
#include "arranger/model/TrackObjectCopy.h"
#include "core/Lists.h"
#include "core/ProjectFileNames.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectNotifications.h"
#include "core/SampleCursor.h"
#include "core/SystemBase.h"
#include "core/WaveProjectInsert.h"
#include "dialogs/model/WaveUndoCopies.h"

namespace {

using Clock = std::chrono::steady_clock;

std::filesystem::path tempFolder() {
  char pattern[] = "/tmp/corvadyne-fx-bench-XXXXXX";
  const char* made = mkdtemp(pattern);
  return made ? std::filesystem::path(made) : std::filesystem::path();
}

int16_t sampleAt(int64_t i) { return static_cast<int16_t>(12000 * std::sin(0.013 * double(i))); }

void writeStereoWav(const std::filesystem::path& path, int64_t frames) {
  std::ofstream f(path, std::ios::binary);
  const uint32_t data = static_cast<uint32_t>(frames * 4);
  auto put32 = [&](uint32_t x) { f.write(reinterpret_cast<const char*>(&x), 4); };
  auto put16 = [&](uint16_t x) { f.write(reinterpret_cast<const char*>(&x), 2); };
  f.write("RIFF", 4);
  put32(36 + data);
  f.write("WAVEfmt ", 8);
  put32(16);
  put16(1);
  put16(2);
  put32(44100);
  put32(44100 * 4);
  put16(4);
  put16(16);
  f.write("data", 4);
  put32(data);
  std::vector<int16_t> block;
  for (int64_t i = 0; i < frames; i += 65536) {
    block.clear();
    for (int64_t j = i; j < std::min(frames, i + 65536); ++j) {
      block.push_back(sampleAt(j));
      block.push_back(sampleAt(j + 7));
    }
    f.write(reinterpret_cast<const char*>(block.data()),
            static_cast<std::streamsize>(block.size() * 2));
  }
}

ProjektInfo* stereoProject(const std::string& folder, const char* name, int64_t frames, bool disk) {
  NewProjektParams r;
  r.np_Kind = kProjektKindWave;
  r.np_Length = frames;
  r.np_SampleFlags = (disk ? kSiDisk | kSiWaveFile : kStorageRam) | kSiStereo;
  r.np_Name = name;
  r.np_Folder = folder.c_str();
  ProjektInfo* p = GlobalNewProjekt(&r);
  if (!p) return nullptr;
  auto* s = reinterpret_cast<SampleInfo*>(ListFirst(&p->pi_Samples));
  VPointer* c = CreateSamplePointer(s, 0, kVpRead | kVpWrite, __FILE__, __LINE__, 0);
  for (int64_t i = 0; c && i < frames; ++i) {
    PutNextSample(c, sampleAt(i));
    PutNextSample(c, sampleAt(i + 7));
  }
  if (c) FreeVPointer(c, __FILE__, __LINE__);
  return p;
}

bool soxAvailable() { return std::system("sox --version > /dev/null 2>&1") == 0; }

void BM_ReverseCommandAgainstSox(benchmark::State& state) {
  if (!soxAvailable()) {
    state.SkipWithError("sox is not installed");
    return;
  }
  if (!SysBase && !StartupDefaults()) {
    state.SkipWithError("no system base");
    return;
  }
  InstallEffectProcessingHooks();
  const std::filesystem::path folder = tempFolder();
  constexpr int64_t kFrames = int64_t{44100} * 600;
  writeStereoWav(folder / "in.wav", kFrames);
  ProjektInfo* p = stereoProject(folder.string() + "/", "Bench", kFrames, false);
  if (!p) {
    state.SkipWithError("no project");
    return;
  }
  const std::string command =
      "sox '" + (folder / "in.wav").string() + "' '" + (folder / "out.wav").string() + "' reverse";
  double ours = 0, reference = 0;
  for (auto _ : state) {
    p->pi_RangeInfo.ri_Left = p->pi_RangeInfo.ri_Right = 0;
    auto t0 = Clock::now();
    const int done = ProcessDestructiveEffect(p, 27, 0, 0, 0, nullptr);
    auto t1 = Clock::now();
    const int rc = std::system(command.c_str());
    auto t2 = Clock::now();
    if (done != 1 || rc != 0) state.SkipWithError("a reverse failed");
    ours += std::chrono::duration<double>(t1 - t0).count();
    reference += std::chrono::duration<double>(t2 - t1).count();
    DiscardWaveUndoCopies(p);
  }
  state.counters["ratio_vs_sox"] = reference > 0 ? ours / reference : 0;
  DeleteProjekt(p);
  effectProcessingHooks() = EffectProcessingHooks{};
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_ReverseCommandAgainstSox)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FxCopyOfAnObjectAgainstAFileCopy(benchmark::State& state) {
  if (!SysBase && !StartupDefaults()) {
    state.SkipWithError("no system base");
    return;
  }
  InstallEffectProcessingHooks();
  InstallRangeCommandHooks();
  InstallArrangerModelServices();
  InstallDestructiveEffectHooks();
  const std::filesystem::path folder = tempFolder();
  const std::string f = folder.string() + "/";
  constexpr int64_t kFrames = int64_t{44100} * 60;
  ProjektInfo* wave = stereoProject(f, "Take.wav", kFrames, true);
  NewProjektParams r;
  r.np_Kind = kProjektKindVip;
  r.np_Tracks = 2;
  r.np_Name = "Arr";
  r.np_Folder = f.c_str();
  ProjektInfo* vip = wave ? GlobalNewProjekt(&r) : nullptr;
  if (!vip) {
    state.SkipWithError("no project");
    return;
  }
  FlushAllProjectPages();
  char path[kPathBytes];
  std::snprintf(path, sizeof path, "%s", GetProjectFilePath(wave, 0));
  double ours = 0, reference = 0;
  int round = 0;
  for (auto _ : state) {
    SysBase->sb_CurrentProjekt = wave;
    wave->pi_RangeInfo.ri_Left = 0;
    wave->pi_RangeInfo.ri_Right = kFrames;
    PlayListEntry* o = InsertWaveProjectObject(vip, 0, 0, 0, 0, 0, "Take", 0, nullptr, 1, 0,
                                               kInsertNoDefaultFades);
    if (!o) {
      state.SkipWithError("no object");
      break;
    }
    o->ple_Flags |= kPleSelected;
    auto t0 = Clock::now();
    const int done = ProcessDestructiveEffect(vip, 21, 1, 0, 0, nullptr);
    FlushAllProjectPages();
    auto t1 = Clock::now();
    std::error_code ec;
    std::filesystem::copy_file(path, folder / ("plain" + std::to_string(round++) + ".wav"), ec);
    auto t2 = Clock::now();
    if (done != 1 || ec) state.SkipWithError("a copy failed");
    ours += std::chrono::duration<double>(t1 - t0).count();
    reference += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio_vs_copy"] = reference > 0 ? ours / reference : 0;
  while (ListFirst(&SysBase->sb_PLProjekts))
    DeleteProjekt(reinterpret_cast<ProjektInfo*>(ListFirst(&SysBase->sb_PLProjekts)));
  while (ListFirst(&SysBase->sb_Projekts))
    DeleteProjekt(reinterpret_cast<ProjektInfo*>(ListFirst(&SysBase->sb_Projekts)));
  destructiveEffectHooks() = DestructiveEffectHooks{};
  rangeCommandHooks() = RangeCommandHooks{};
  effectProcessingHooks() = EffectProcessingHooks{};
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_FxCopyOfAnObjectAgainstAFileCopy)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
