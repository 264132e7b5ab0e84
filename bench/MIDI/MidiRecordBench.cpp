// MIDI recording: the record step over 10,000 queued input entries (taken
// from the queue into a take of one track) against a plain copy of the
// same entries; and the live fetch of one block feeding an instrument
// against a plain walk over the block's entries, with the allocations the
// fetch makes (which must be 0). Each benchmark times both forms in the
// same run; ratio_* is the first's time over the second's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "MIDI/MidiInputQueues.h"
#include "MIDI/MidiPortTables.h"
#include "MIDI/MidiRecMulti.h"
#include "arranger/model/ObjectSplit.h"
#include "core/ProjectLifecycle.h"
#include "core/SystemBase.h"

int64_t MidiBenchAllocations();  // MidiPlaybackBench.cpp counts them

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kT0 = 100000;
constexpr int kEntries = 10000;

uint32_t entryMessage(int i) {
  return (i % 2 ? 0x80u : 0x90u) | uint32_t(36 + i % 48) << 8 | uint32_t(i % 2 ? 0 : 100) << 16;
}

int openOk(int, void*, uint32_t, void*) { return 0; }
int startOk(int, int, uint32_t) { return 0; }

void BM_RecordStepAgainstCopy(benchmark::State& state) {
  if (!StartupDefaults()) {
    state.SkipWithError("no start-up defaults");
    return;
  }
  InstallWaveProjectServices();
  ResetMidiPortTables();
  MidiRecordServices& s = midiRecordServices();
  s = MidiRecordServices{};
  s.openMidiInDevice = &openOk;
  s.startMidiInDevice = &startOk;
  double step = 0, copy = 0;
  std::vector<MidiInputEntry> plain(kEntries);
  for (auto _ : state) {
    NewProjektParams r;
    r.np_Kind = kProjektKindVip;
    r.np_Tracks = 1;
    r.np_Name = "Bench.VIP";
    r.np_Folder = "/tmp";
    ProjektInfo* vip = GlobalNewProjekt(&r);
    if (!vip) {
      state.SkipWithError("no arrangement");
      break;
    }
    vip->pi_RangeInfo.ri_Left = 0;
    vip->pi_RangeInfo.ri_Right = int64_t{600} * vip->pi_SampleRate;
    SampleInfo* t = GetVipTrack(vip, 0);
    t->si_MidiInDevice = 0;
    t->si_TrackFlags |= 0x10000000;
    PrepareMidiInputs(vip, kMidiInputsRecord);
    StartMidiInputs(vip, kMidiInputsRecord);
    PrepareMidiInputChunks(kEntries / kMidiInputChunkEntries + 2);
    MidiRecordState& rs = midiRecordState();
    rs.startTimeMs = rs.latencyReferenceMs = kT0;
    rs.state = kMidiRecRecording;
    for (int i = 0; i < kEntries; ++i)
      PushMidiInputEntry(0, entryMessage(i), kT0 + uint32_t(i) * 5);
    rs.referenceTimeMs = kT0 + kEntries * 5 + 1000;
    const auto t0 = Clock::now();
    ProcessMidiRecording(vip, 0);
    const auto t1 = Clock::now();
    for (int i = 0; i < kEntries; ++i)
      plain[size_t(i)] = {0, entryMessage(i), kT0 + uint32_t(i) * 5, 1};
    benchmark::DoNotOptimize(plain.data());
    const auto t2 = Clock::now();
    step += std::chrono::duration<double>(t1 - t0).count();
    copy += std::chrono::duration<double>(t2 - t1).count();
    FinishMidiRecording(vip, false);
    DeleteProjekt(vip);
  }
  EnableMidiInputQueue(false);
  ResetMidiInputQueues();
  s = MidiRecordServices{};
  FreeSystemBase();
  state.counters["ratio_step_vs_copy"] = copy > 0 ? step / copy : 0;
}
BENCHMARK(BM_RecordStepAgainstCopy)->Iterations(5)->Unit(benchmark::kMillisecond);

int g_delivered = 0;
void countDelivery(InstrumentLiveInput*, const MidiOutEvent* e, int offset) {
  g_delivered += static_cast<int>(e->message & 1) + offset;
}

// 64 entries a block, 4000 blocks; the fetch swaps the layer's buffer,
// feeds the instrument and hands the buffer back.
void BM_LiveFetchPerBlockAgainstWalk(benchmark::State& state) {
  midiRecordServices() = MidiRecordServices{};
  midiRecordServices().deliverInstrumentEvent = &countDelivery;
  ResetMidiInputQueues();
  PrepareMidiInputChunks(4);
  EnableMidiInputQueue(true);
  InstrumentLiveInput inst{};
  inst.bindingCount = 1;
  inst.bindings[0].inputPort = 0;
  inst.liveTimeMs = kT0;
  constexpr int kBlocks = 4000, kPerBlock = 64, kBlock = 256;
  std::vector<MidiInputEntry> walk(kPerBlock);
  double fetch = 0, plain = 0;
  int64_t allocations = 0;
  for (auto _ : state) {
    for (int b = 0; b < kBlocks; ++b) {
      for (int i = 0; i < kPerBlock; ++i)
        PushMidiInputEntry(0, entryMessage(i), kT0 + uint32_t(b) * 6 + uint32_t(i) / 16);
      const int64_t before = MidiBenchAllocations();
      const auto t0 = Clock::now();
      FetchLiveMidiInput(nullptr, &inst, kBlock,
                         kLiveFetchSwap | kLiveFetchFeed | kLiveFetchToRecord, int64_t{b} * kBlock);
      const auto t1 = Clock::now();
      allocations += MidiBenchAllocations() - before;
      for (int i = 0; i < kPerBlock; ++i) walk[size_t(i)] = {0, entryMessage(i), kT0, 1};
      for (const MidiInputEntry& e : walk) {
        MidiOutEvent ev{};
        ev.message = e.message;
        countDelivery(&inst, &ev, 0);
      }
      benchmark::DoNotOptimize(walk.data());
      const auto t2 = Clock::now();
      fetch += std::chrono::duration<double>(t1 - t0).count();
      plain += std::chrono::duration<double>(t2 - t1).count();
    }
  }
  EnableMidiInputQueue(false);
  ResetMidiInputQueues();
  midiRecordServices() = MidiRecordServices{};
  benchmark::DoNotOptimize(g_delivered);
  state.counters["ratio_fetch_vs_walk"] = plain > 0 ? fetch / plain : 0;
  state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(BM_LiveFetchPerBlockAgainstWalk)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
