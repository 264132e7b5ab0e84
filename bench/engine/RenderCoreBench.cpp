// RenderUnitBuffer of a stereo 16-bit wave project (in memory, arg 0, or on
// a disk file, arg 1) into float device buffers of 256 frames, the way the
// playback thread asks for them, with the position log on.
//
// Counters: x_realtime is the audio rendered per second of work (44100 Hz);
// ratio_vs_copy is the render's time over that of a plain loop converting
// the same 16-bit frames to float in the same run (the bound any render of
// this data has); allocs_per_buffer counts operator new and the engine's
// typed heap during the measured buffers (after a warm-up that fills the
// position log's pool) and must stay 0.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/AccessLocks.h"
#include "core/Memory.h"
#include "core/PageCache.h"
#include "core/ProjectLifecycle.h"
#include "core/SampleCursor.h"
#include "core/SystemBase.h"
#include "engine/DeviceFormats.h"
#include "engine/PlayPosition.h"
#include "engine/PlayUnit.h"
#include "engine/RenderCore.h"

namespace {
std::atomic<int64_t> g_allocations{0};
}  // namespace

// Every allocation through operator new is counted; the replacements pair
// malloc with free, which GCC cannot see through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFrames = 256;
constexpr int kRate = 44100;
constexpr int64_t kProjectFrames = kRate * 10;

void* countingHeap(size_t bytes) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(bytes);
}

SampleInfo* firstChannel(ProjektInfo* p) {
  return reinterpret_cast<SampleInfo*>(ListFirst(&p->pi_Samples));
}

void BM_RenderWaveToFloat(benchmark::State& state) {
  const bool onDisk = state.range(0) != 0;
  if (!StartupDefaults()) {
    state.SkipWithError("no SystemBase");
    return;
  }
  const auto folder = std::filesystem::temp_directory_path() /
                      ("corvadyne-render-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string folderText = folder.string();
  NewProjektParams w;
  w.np_Kind = kProjektKindWave;
  w.np_Tracks = 1;
  w.np_Length = kProjectFrames;
  w.np_SampleFlags = (onDisk ? kStorageNewFile : kStorageRam) | kSiStereo;
  w.np_Name = "bench.wav";
  w.np_Folder = folderText.c_str();
  ProjektInfo* p = GlobalNewProjekt(&w);
  if (!p) {
    state.SkipWithError("no project");
    FreeSystemBase();
    return;
  }
  std::vector<int16_t> source(static_cast<size_t>(kProjectFrames) * 2);
  {
    VPointer* vp = CreateShortPointer(firstChannel(p), 0, kVpWrite, __FILE__, __LINE__, 0);
    for (size_t i = 0; i < source.size(); ++i) {
      source[i] = static_cast<int16_t>((i * 7919) & 0x7FFF);
      PutNextSample(vp, source[i]);
    }
    FreeVPointer(vp, __FILE__, __LINE__);
    if (onDisk) WriteAllPagesForProject(p);
  }

  PlayUnit u{};
  u.clockMaster = 1;
  u.project = p;
  u.sampleKind = kSampleKindFloat;
  u.bytesPerSample = 4;
  u.bitsPerSample = 32;
  u.channels = 2;
  u.framesPerBuffer = u.framesToRender = kFrames;
  u.bufferBytes = 2 * 4 * kFrames;
  u.bufferCount = 4;
  u.ringIndex = 3;
  u.endChannel = p->pi_Mode;
  u.playMode = 1;
  std::vector<std::vector<uint8_t>> ring(4, std::vector<uint8_t>(2 * u.bufferBytes + 1000));
  for (int i = 0; i < 4; ++i) u.ringBuffers[i] = ring[i].data();
  std::vector<uint8_t> scratch(4 * u.bufferBytes + 1000), staging(kFrames * 16 + 1000);
  u.speedScratch = scratch.data();
  u.channelBuffers[0] = staging.data();
  u.channelBufferBytes[0] = kFrames * 16;
  SyncUnitRegion(&u, nullptr);

  std::vector<float> copy(kFrames * 2);
  int64_t copyFrame = 0;
  auto reference = [&] {
    if (copyFrame + kFrames > kProjectFrames) copyFrame = 0;
    const int16_t* s = source.data() + copyFrame * 2;
    for (int i = 0; i < kFrames * 2; ++i) copy[i] = s[i] * (1.0f / 32768.0f);
    copyFrame += kFrames;
    benchmark::DoNotOptimize(copy.data());
  };

  for (int i = 0; i < 400; ++i) RenderUnitBuffer(&u, 1, -1, 0, 0);  // fills the log's pool
  SetHeapAllocForTesting(&countingHeap);
  const int64_t allocationsBefore = g_allocations.load();
  double renderSeconds = 0, copySeconds = 0;
  int failures = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    failures += RenderUnitBuffer(&u, 1, -1, 0, 0) != 1;
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    reference();
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    const double r = std::chrono::duration<double>(t1 - t0).count();
    renderSeconds += r;
    copySeconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(r);
  }
  const int64_t allocations = g_allocations.load() - allocationsBefore;
  SetHeapAllocForTesting(nullptr);
  const double buffers = static_cast<double>(state.iterations());
  state.counters["x_realtime"] =
      renderSeconds > 0 ? buffers * kFrames / kRate / renderSeconds : 0.0;
  state.counters["ratio_vs_copy"] = copySeconds > 0 ? renderSeconds / copySeconds : 0.0;
  state.counters["allocs_per_buffer"] = buffers > 0 ? allocations / buffers : 0.0;
  if (failures) state.SkipWithError("a render failed");

  {
    CListAccess guard(1, 6);
    while (ListNode* n =
               ListRemHeadRaw(&SysBase->sb_PeakPositionList, &SysBase->sb_PeakPositionCount, -2))
      FreePeakPositionListEntry(n, kPositionLogPool);
  }
  DeleteProjekt(p);
  FreeSystemBase();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace

BENCHMARK(BM_RenderWaveToFloat)->Arg(0)->Arg(1)->UseManualTime();
