// The metronome's per-block scheduler with the audio click against a plain
// copy of the block (and the allocations it makes on the audio thread,
// which must be 0), and the MIDI bounce of 4 tracks of 5 minutes of dense
// MIDI against reading the same events once. Each benchmark times both
// forms in the same run; ratio_* is the first's time over the second's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "MIDI/Metronome.h"
#include "MIDI/MidiBounce.h"
#include "MIDI/MidiEvents.h"
#include "MIDI/MidiPlayback.h"
#include "MIDI/MidiPortTables.h"
#include "MIDI/MidiSourceProjects.h"
#include "arranger/model/ObjectSplit.h"
#include "core/Memory.h"
#include "core/ProjectLifecycle.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "core/WaveProjectInsert.h"

int64_t MidiBenchAllocations();  // MidiPlaybackBench.cpp counts them

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 44100;
constexpr int kBlock = 256;

float* syntheticClick(int frames, double hz) {
  auto* p = static_cast<float*>(MyGlobalAllocMemPtr(static_cast<unsigned>(frames) * 8u, 13));
  for (int i = 0; i < frames; ++i) {
    const float v =
        static_cast<float>(std::sin(2 * M_PI * hz * i / kRate) * std::exp(-6.0 * i / frames));
    p[2 * i] = p[2 * i + 1] = v;
  }
  return p;
}

void BM_MetronomeBlockAgainstCopy(benchmark::State& state) {
  ProjektInfo* vip = AllocProjektRecord();
  vip->pi_Kind = kProjektKindVip;
  vip->pi_SampleRate = kRate;
  vip->pi_Tempo = 120.0;
  const ProgramSettings saved = MainSettings;
  MainSettings.Flags2 |= static_cast<int32_t>(kFlags2ClickPlaying);
  MainSettings.Flags6 &= ~static_cast<int32_t>(kFlags6MidiMetronome);
  MetronomeState& m = metronomeState();
  m = MetronomeState{};
  m.sounds[0] = syntheticClick(2646, 1760);
  m.sounds[1] = syntheticClick(2646, 880);
  m.soundFrames[0] = m.soundFrames[1] = 2646;
  constexpr int kBlocks = 4000;  // 23 s of output, 46 clicks
  std::vector<float> block(2 * kBlock, 0.0f), from(2 * kBlock, 0.25f);
  double metronome = 0, copy = 0;
  int64_t allocations = 0;
  for (auto _ : state) {
    ResetClickState();
    const int64_t before = MidiBenchAllocations();
    const auto t0 = Clock::now();
    for (int b = 0; b < kBlocks; ++b)
      MetronomeBlock(vip, nullptr, block.data(), kBlock, int64_t{b} * kBlock, 0);
    const auto t1 = Clock::now();
    allocations += MidiBenchAllocations() - before;
    for (int b = 0; b < kBlocks; ++b) {
      std::memcpy(block.data(), from.data(), block.size() * sizeof(float));
      benchmark::DoNotOptimize(block.data());
    }
    const auto t2 = Clock::now();
    metronome += std::chrono::duration<double>(t1 - t0).count();
    copy += std::chrono::duration<double>(t2 - t1).count();
  }
  FreeClickWaves();
  m = MetronomeState{};
  MainSettings = saved;
  FreeProjektRecord(vip);
  state.counters["ratio_metronome_vs_copy"] = metronome / copy;
  state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(BM_MetronomeBlockAgainstCopy)->Iterations(5)->Unit(benchmark::kMillisecond);

// Four tracks of five minutes, 16 notes a second on each (with their
// note-offs and a controller every quarter second).
void BM_BounceMidiRangeAgainstOneRead(benchmark::State& state) {
  if (!StartupDefaults()) {
    state.SkipWithError("no start-up defaults");
    return;
  }
  InstallWaveProjectServices();
  NewProjektParams r;
  r.np_Kind = kProjektKindVip;
  r.np_Tracks = 4;
  r.np_Name = "Bench.VIP";
  r.np_Folder = "/tmp";
  ProjektInfo* vip = GlobalNewProjekt(&r);
  if (!vip) {
    state.SkipWithError("no arrangement");
    FreeSystemBase();
    return;
  }
  constexpr int64_t kLength = int64_t{300} * kRate;
  std::vector<ProjektInfo*> sources;
  for (int t = 0; t < 4; ++t) {
    ProjektInfo* src = CreateMidiSourceProject(vip, static_cast<int32_t>(kLength), "Dense");
    SetMidiSourceFlag(src);
    const int notes = 300 * 16;
    MidiEventArray& a = src->midiEvents;
    a.Resize(2 * notes + 300 * 4, 0);
    int k = 0;
    for (int i = 0; i < notes; ++i) {
      const double at = i / 16.0;
      MidiEvent on{}, off{};
      on.message = 0x90u | uint32_t(t) | uint32_t(48 + i % 36) << 8 | 100u << 16;
      on.time = at;
      off.message = 0x80u | uint32_t(t) | uint32_t(48 + i % 36) << 8;
      off.time = at + 0.05;
      SetMidiEventClock(&on, on.time);
      SetMidiEventClock(&off, off.time);
      // In time order: the note, its controller, its note-off (before the next note).
      a.events[k++] = on;
      if (i % 4 == 0) {
        MidiEvent cc{};
        cc.message = 0xB0u | uint32_t(t) | 7u << 8 | uint32_t(i % 128) << 16;
        cc.time = at + 0.01;
        SetMidiEventClock(&cc, cc.time);
        a.events[k++] = cc;
      }
      a.events[k++] = off;
    }
    a.count = k;
    src->pi_RangeInfo.ri_Left = 0;
    src->pi_RangeInfo.ri_Right = kLength;
    SysBase->sb_CurrentProjekt = src;
    InsertWaveProjectObject(vip, 0, t, 0, 0, 0, "Dense", 0, nullptr, 1, 0, 0);
    SysBase->sb_CurrentProjekt = nullptr;
    sources.push_back(src);
  }
  double bounce = 0, read = 0;
  int64_t bounced = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    ProjektInfo* result = BounceMidiRange(vip, -1, 0, static_cast<int>(kLength));
    const auto t1 = Clock::now();
    uint64_t sum = 0;
    for (ProjektInfo* s : sources)
      for (int i = 0; i < s->midiEvents.count; ++i)
        sum +=
            s->midiEvents.events[i].message + static_cast<uint64_t>(s->midiEvents.events[i].time);
    benchmark::DoNotOptimize(sum);
    const auto t2 = Clock::now();
    bounce += std::chrono::duration<double>(t1 - t0).count();
    read += std::chrono::duration<double>(t2 - t1).count();
    if (result) {
      bounced = result->midiEvents.count;
      RemoveArrangementMidiSource(vip, result);
      DeleteProjekt(result);
    }
  }
  state.counters["ratio_bounce_vs_read"] = bounce / read;
  state.counters["events"] = static_cast<double>(bounced);
  DeleteProjekt(vip);
  FreeSystemBase();
}
BENCHMARK(BM_BounceMidiRangeAgainstOneRead)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
