// MIDI playback's block path: the job core with 2500 events in one block
// against a plain copy of the same events into a job buffer (ratio, and
// the allocations it makes, which must be 0); and the playback timing at
// the loopback input (arrival against arrangement time, mean and maximum)
// against the 1 ms periodic timer's own jitter in the same run (ratios).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "MIDI/MidiEvents.h"
#include "MIDI/MidiPlayback.h"
#include "MIDI/MidiPortTables.h"
#include "core/ProjectRecords.h"
#include "platform/base/PeriodicTimer.h"
#include "platform/midi/MidiEngine.h"
#include "platform/midi/MidiIn.h"
#include "platform/midi/MidiPorts.h"

namespace {
std::atomic<int64_t> g_allocations{0};
}  // namespace

// The allocations counted so far, for the other benchmarks of this executable.
int64_t MidiBenchAllocations();
int64_t MidiBenchAllocations() { return g_allocations.load(std::memory_order_relaxed); }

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
constexpr int kRate = 44100;
constexpr int kEvents = 2500;

std::atomic<int64_t> g_sent{0};
int countJob(int count, int, const plat::MidiEngineEvent*, int) {
  g_sent.fetch_add(count, std::memory_order_relaxed);
  return 0;
}

struct Arrangement {
  ProjektInfo* vip = AllocProjektRecord();
  ProjektInfo* source = AllocProjektRecord();
  SampleInfo* track = AllocSampleRecord();
  PlayListEntry* object = nullptr;
  Arrangement(int events, double spacing) {
    vip->pi_Kind = kProjektKindVip;
    vip->pi_SampleRate = kRate;
    vip->pi_Tempo = 120.0;
    vip->pi_Length = int64_t{kRate} * 600;
    int32_t count = 0;
    ListAddTail(&vip->pi_Samples, &track->si_Node, &count, -2);
    source->pi_Kind = kProjektKindWave;
    source->pi_SampleRate = kRate;
    SetMidiSourceFlag(source);
    source->midiEvents.Resize(events, 0);
    for (int i = 0; i < events; ++i) {
      MidiEvent& e = source->midiEvents.events[i];
      e = MidiEvent{};
      e.time = 0.05 + i * spacing;
      e.message = (i % 2 ? 0x80u : 0x90u) | uint32_t(60 + i % 24) << 8 | (i % 2 ? 0u : 100u << 16);
      SetMidiEventClock(&e, e.time);
    }
    object = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
    object->ple_StartZeit = 0;
    object->ple_EndZeit = object->ple_SourceEnd = int64_t{kRate} * 60;
    object->ple_Project = source;
    ListAddTail(&track->si_Objects, &object->ple_Node, &track->si_ObjectCount, -2);
    track->si_MidiOutDevice = 0;
  }
  ~Arrangement() {
    object->ple_Project = nullptr;
    FreePlayList(&track->si_Objects, &track->si_ObjectCount, 0);
    ListRemove(&track->si_Node, nullptr, -2);
    FreeSampleRecord(track);
    FreeProjektRecord(source);
    FreeProjektRecord(vip);
  }
};

void BM_JobCoreAgainstPlainCopy(benchmark::State& state) {
  Arrangement a(kEvents, 0.0003);  // 2500 events within 0.8 s
  SetMidiOutputDeviceCountForTesting(1);
  SetMidiJobStarterForTesting(countJob);
  OpenMidiOutputForPlayback(a.vip, 0, true, 1);  // the port status table, no device
  MarkObjectForResend(a.object);
  GetMidiTrackState(a.track, true);
  a.track->si_Midi.portOpen = 1;
  std::vector<MidiOutEvent> copy(1024);
  double core = 0, plain = 0;
  int64_t allocations = 0;
  for (auto _ : state) {
    SetMidiWindowStart(nullptr, 0);
    a.track->si_Midi.chasePosition = 0;
    const int64_t before = g_allocations.load();
    const auto t0 = Clock::now();
    PlayMidiObjectBlock(a.vip, nullptr, a.object, a.track, kRate, nullptr);
    const auto t1 = Clock::now();
    allocations += g_allocations.load() - before;
    // The same events copied into a job buffer and sent as they are.
    const MidiEvent* events = a.source->midiEvents.events;
    for (int done = 0; done < kEvents;) {
      const int n = std::min(kEvents - done, 1024);
      for (int i = 0; i < n; ++i) {
        static_cast<plat::MidiEngineEvent&>(copy[size_t(i)]) = events[done + i];
      }
      SendMidiOutJob(n, 0, copy.data(), 0, nullptr);
      done += n;
    }
    const auto t2 = Clock::now();
    core += std::chrono::duration<double>(t1 - t0).count();
    plain += std::chrono::duration<double>(t2 - t1).count();
  }
  SetMidiJobStarterForTesting(nullptr);
  SetMidiOutputDeviceCountForTesting(-1);
  state.counters["ratio_core_vs_copy"] = core / plain;
  state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(BM_JobCoreAgainstPlainCopy)->Iterations(20)->Unit(benchmark::kMillisecond);

struct Arrivals {
  std::mutex mutex;
  std::vector<std::pair<int, Clock::time_point>> notes;
};

void onInput(plat::HMIDIIN, uint32_t message, uintptr_t instance, uintptr_t param1, uintptr_t) {
  if (message != plat::MIM_DATA || (param1 & 0xF0) != 0x90 || !((param1 >> 16) & 0x7F)) return;
  auto* a = reinterpret_cast<Arrivals*>(instance);
  std::lock_guard lock(a->mutex);
  a->notes.emplace_back(static_cast<int>((param1 >> 8) & 0x7F), Clock::now());
}

void BM_PlaybackJitterAgainstTimerJitter(benchmark::State& state) {
  SetMidiDeviceNameSource(nullptr);
  plat::midiDevices().scan(static_cast<uint32_t>(plat::MidiBackend::Loopback));
  ScanMidiDevicesAtStart();
  SetMidiStopSleepForTesting([](int) {});
  double playMean = 0, playMax = 0, timerMean = 0, timerMax = 0;
  for (auto _ : state) {
    // 40 note-ons 10 ms apart (keys 40..79).
    Arrangement a(0, 0);
    a.source->midiEvents.Resize(40, 0);
    for (int i = 0; i < 40; ++i) {
      MidiEvent& e = a.source->midiEvents.events[i];
      e = MidiEvent{};
      e.time = 0.05 + 0.01 * i;
      e.message = 0x90u | uint32_t(40 + i) << 8 | 100u << 16;
      SetMidiEventClock(&e, e.time);
    }
    Arrivals arrivals;
    plat::HMIDIIN in = nullptr;
    plat::midiInOpen(&in, static_cast<uint32_t>(plat::findMidiInDevice(plat::kLoopbackInName)),
                     &onInput, reinterpret_cast<uintptr_t>(&arrivals), plat::CALLBACK_FUNCTION);
    plat::midiInStart(in);
    // The timer's own jitter over the same stretch.
    std::vector<Clock::time_point> ticks;
    ticks.reserve(1000);
    std::mutex tickMutex;
    const uint32_t timer = plat::startTimerEvent(1, [&] {
      std::lock_guard lock(tickMutex);
      if (ticks.size() < 500) ticks.push_back(Clock::now());
    });
    a.vip->pi_RangeInfo.ri_Left = 0;
    PrepareMidiPlayback(a.vip, 0);
    StartMidiClock(a.vip);
    const auto started = Clock::now();
    for (int b = 0; b < 200; ++b) {
      PlayMidiObjectBlock(a.vip, nullptr, a.object, a.track, 256, nullptr);
      AdvanceMidiWindow(a.vip, 256);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(550));
    plat::killTimerEvent(timer);
    StopMidiPlayback(a.vip);
    plat::midiInReset(in);
    plat::midiInClose(in);
    plat::closeMidiDevice(0, 0);
    std::lock_guard lock(arrivals.mutex);
    double sum = 0, worst = 0;
    for (const auto& [key, when] : arrivals.notes) {
      const double due = 50.0 + 10.0 * (key - 40);
      const double e =
          std::fabs(std::chrono::duration<double, std::milli>(when - started).count() - due);
      sum += e;
      worst = std::max(worst, e);
    }
    if (!arrivals.notes.empty()) playMean += sum / arrivals.notes.size();
    playMax = std::max(playMax, worst);
    std::lock_guard tickLock(tickMutex);
    double tsum = 0, tworst = 0;
    for (size_t i = 1; i < ticks.size(); ++i) {
      const double e = std::fabs(
          std::chrono::duration<double, std::milli>(ticks[i] - ticks[i - 1]).count() - 1.0);
      tsum += e;
      tworst = std::max(tworst, e);
    }
    if (ticks.size() > 1) timerMean += tsum / (ticks.size() - 1);
    timerMax = std::max(timerMax, tworst);
  }
  SetMidiStopSleepForTesting(nullptr);
  const double n = static_cast<double>(state.iterations());
  state.counters["play_mean_ms"] = playMean / n;
  state.counters["play_max_ms"] = playMax;
  state.counters["ratio_mean_vs_timer"] = timerMean > 0 ? playMean / timerMean : 0;
  state.counters["ratio_max_vs_timer"] = timerMax > 0 ? playMax / timerMax : 0;
}
BENCHMARK(BM_PlaybackJitterAgainstTimerJitter)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
