// Event timing through a tempo map with and without the tempo cursor hint,
// and the sorted insert of a bounce against a plain append. Each benchmark
// times both forms in the same run; ratio_* is the first's time over the
// second's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "MIDI/MidiEvents.h"
#include "MIDI/TempoMap.h"

namespace {

constexpr int kEvents = 100000;
using Clock = std::chrono::steady_clock;

struct Arrangement {
  Arrangement() {
    p->pi_Kind = kProjektKindVip;
    p->pi_SampleRate = 44100;
    p->pi_Tempo = 120.0;
    // A map with many changes: one tempo marker per second for ten minutes.
    for (int i = 1; i <= 600; ++i) InsertTempoMarker(p, int64_t{44100} * i, 0, 100.0 + (i % 40));
    TempoRecalcMap(p, 0, nullptr);
  }
  ~Arrangement() { FreeProjektRecord(p); }
  ProjektInfo* p = AllocProjektRecord();
};

void BM_SetMidiEventTimeWithHint(benchmark::State& state) {
  Arrangement a;
  std::vector<MidiEvent> events(kEvents);
  double with = 0, without = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    MarkerListEntry* hint = BaseTempo(a.p);
    for (int i = 0; i < kEvents; ++i)
      SetMidiEventTime(a.p, nullptr, &events[static_cast<size_t>(i)], i * 0.006, kMidiTimeBars,
                       &hint, nullptr);
    const auto t1 = Clock::now();
    for (int i = 0; i < kEvents; ++i)
      SetMidiEventTime(a.p, nullptr, &events[static_cast<size_t>(i)], i * 0.006, kMidiTimeBars,
                       nullptr, nullptr);
    const auto t2 = Clock::now();
    with += std::chrono::duration<double>(t1 - t0).count();
    without += std::chrono::duration<double>(t2 - t1).count();
    benchmark::DoNotOptimize(events.data());
  }
  state.counters["ratio_hint_vs_none"] = with / without;
}
BENCHMARK(BM_SetMidiEventTimeWithHint)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_InsertMidiEventSorted(benchmark::State& state) {
  double sorted = 0, append = 0;
  for (auto _ : state) {
    ProjektInfo* d = AllocProjektRecord();
    d->pi_SampleRate = 44100;
    BounceContext c{d, 0, 0, 0};
    MidiOutEvent out{};
    out.message = 0x403C90;
    const auto t0 = Clock::now();
    for (int i = 0; i < kEvents; ++i) InsertMidiEventSorted(&c, &out, i * 10.0, nullptr);
    const auto t1 = Clock::now();
    std::vector<MidiEvent> plain;
    for (int i = 0; i < kEvents; ++i) {
      MidiEvent e{};
      e.message = out.message;
      e.time = i * 10.0 / 44100;
      plain.push_back(e);
    }
    const auto t2 = Clock::now();
    sorted += std::chrono::duration<double>(t1 - t0).count();
    append += std::chrono::duration<double>(t2 - t1).count();
    benchmark::DoNotOptimize(plain.data());
    FreeProjektRecord(d);
  }
  state.counters["ratio_sorted_vs_append"] = sorted / append;
}
BENCHMARK(BM_InsertMidiEventSorted)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
