// The object renderer on 32 stereo objects (one per track, RAM sources of
// a 48 kHz wave project, volume and fades) into one float buffer of 256
// frames per block, as the arrangement renderer asks for it.
//
// Counters: x_realtime is the audio rendered per second of work;
// ratio_vs_sum is the renderer's time over that of a plain loop summing the
// same 16-bit source frames with the objects' gains into a float buffer in
// the same run (the bound of any render of this data); allocs_per_buffer
// counts the engine's typed heap and, under AddressSanitizer, every malloc
// during the measured buffers, and must stay 0.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/Memory.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/SampleCursor.h"
#include "core/SystemBase.h"
#include "engine/ObjectRender.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocation hooks (its public interface).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*,
                                                                            size_t),
                                                         void (*freeHook)(const volatile void*));
#endif

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFrames = 256;
constexpr int kRate = 48000;
constexpr int kObjects = 32;
constexpr int64_t kSourceFrames = kRate * 4;

std::atomic<int64_t> g_objAllocations{0};
std::atomic<bool> g_counting{false};

void* countingHeap(size_t bytes) {
  if (g_counting.load(std::memory_order_relaxed))
    g_objAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(bytes);
}

#if defined(__SANITIZE_ADDRESS__)
void mallocHook(const volatile void*, size_t) {
  if (g_counting.load(std::memory_order_relaxed))
    g_objAllocations.fetch_add(1, std::memory_order_relaxed);
}
void freeHook(const volatile void*) {}
#endif

void BM_RenderObjectsToFloat(benchmark::State& state) {
  if (!StartupDefaults()) {
    state.SkipWithError("no SystemBase");
    return;
  }
  const auto folder = std::filesystem::temp_directory_path() /
                      ("corvadyne-objrender-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string folderText = folder.string();
  NewProjektParams w;
  w.np_Kind = kProjektKindWave;
  w.np_Tracks = 1;
  w.np_Length = kSourceFrames;
  w.np_SampleRate = kRate;
  w.np_SampleFlags = kStorageRam | kSiStereo;
  w.np_Name = "objects.wav";
  w.np_Folder = folderText.c_str();
  ProjektInfo* wave = GlobalNewProjekt(&w);
  if (!wave) {
    state.SkipWithError("no project");
    FreeSystemBase();
    return;
  }
  auto* channel = reinterpret_cast<SampleInfo*>(ListFirst(&wave->pi_Samples));
  std::vector<int16_t> source(static_cast<size_t>(kSourceFrames) * 2);
  {
    VPointer* vp = CreateShortPointer(channel, 0, kVpWrite, __FILE__, __LINE__, 0);
    for (size_t i = 0; i < source.size(); ++i) {
      source[i] = static_cast<int16_t>((i * 7919) & 0x3FFF);
      PutNextSample(vp, source[i]);
    }
    FreeVPointer(vp, __FILE__, __LINE__);
  }

  // The arrangement: each track one object over the whole source, starting
  // at its own source offset, with fades at both ends.
  ProjektInfo* vip = AllocProjektRecord();
  vip->pi_Kind = kProjektKindVip;
  vip->pi_Length = kSourceFrames;
  vip->pi_SampleRate = kRate;
  std::vector<SampleInfo*> tracks;
  std::vector<int64_t> offsets;
  int32_t trackCount = 0;
  for (int t = 0; t < kObjects; ++t) {
    SampleInfo* track = AllocSampleRecord();
    track->si_Channels = 2;
    track->si_Flags2 = 0x803000;
    ListAddTail(&vip->pi_Samples, &track->si_Node, &trackCount, -2);
    auto* o = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
    const int64_t offset = (t * 1237) % (kSourceFrames / 4);
    o->ple_StartZeit = 0;
    o->ple_EndZeit = kSourceFrames - offset;
    o->ple_SourceStart = offset;
    o->ple_SourceEnd = kSourceFrames;
    o->ple_Volume = 50000;
    o->ple_FadeIn = 1000;
    o->ple_FadeOut = 1000;
    o->ple_Project = wave;
    o->ple_Sample = channel;
    ListAddTail(&track->si_Objects, &o->ple_Node, &track->si_ObjectCount, -2);
    tracks.push_back(track);
    offsets.push_back(offset);
  }

  ObjectRenderContext context;
  context.project = vip;
  std::vector<float> scratch(2 * kFrames), mix(2 * kFrames), reference(2 * kFrames);
  const int64_t renderable = kSourceFrames - kSourceFrames / 4 - kFrames;
  int64_t position = 0;
  auto renderOnce = [&]() {
    int filled = 0;
    for (SampleInfo* track : tracks)
      if (!RenderTrackObjects(nullptr, &context, track, scratch.data(), mix.data(), position,
                              kFrames, 0, 0, &filled))
        return false;
    return true;
  };
  auto sumOnce = [&]() {
    std::fill(reference.begin(), reference.end(), 0.0f);
    const float gain = 50000.0f / 65535.0f / 32768.0f;
    for (int t = 0; t < kObjects; ++t) {
      const int16_t* src = source.data() + 2 * (position + offsets[t]);
      for (int i = 0; i < 2 * kFrames; ++i) reference[i] += src[i] * gain;
    }
    benchmark::DoNotOptimize(reference.data());
  };

  SetHeapAllocForTesting(&countingHeap);
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_install_malloc_and_free_hooks(&mallocHook, &freeHook);
#endif
  renderOnce();  // warm-up
  g_objAllocations = 0;
  double renderSeconds = 0, sumSeconds = 0;
  int64_t buffers = 0;
  for (auto _ : state) {
    g_counting = true;
    const auto t0 = Clock::now();
    const bool ok = renderOnce();
    const auto t1 = Clock::now();
    g_counting = false;
    sumOnce();
    const auto t2 = Clock::now();
    if (!ok) {
      state.SkipWithError("render failed");
      break;
    }
    benchmark::DoNotOptimize(mix.data());
    renderSeconds += std::chrono::duration<double>(t1 - t0).count();
    sumSeconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    ++buffers;
    position += kFrames;
    if (position >= renderable) position = 0;
  }
  SetHeapAllocForTesting(nullptr);
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_install_malloc_and_free_hooks(nullptr, nullptr);
#endif
  if (buffers > 0 && renderSeconds > 0) {
    state.counters["x_realtime"] = static_cast<double>(buffers) * kFrames / kRate / renderSeconds;
    state.counters["ratio_vs_sum"] = sumSeconds > 0 ? renderSeconds / sumSeconds : 0;
    state.counters["allocs_per_buffer"] = static_cast<double>(g_objAllocations) / buffers;
  }

  for (SampleInfo* t : tracks) {
    for (ListNode* n = ListFirst(&t->si_Objects); n; n = ListNext(n))
      reinterpret_cast<PlayListEntry*>(n)->ple_Sample = nullptr;
    FreePlayList(&t->si_Objects, &t->si_ObjectCount, 0);
    ListRemove(&t->si_Node, nullptr, -2);
    FreeSampleRecord(t);
  }
  FreeProjektRecord(vip);
  DeleteProjekt(wave);
  FreeSystemBase();
  std::filesystem::remove_all(folder);
}

}  // namespace

BENCHMARK(BM_RenderObjectsToFloat)->UseManualTime();
