// Timed-event throughput of the MIDI job scheduler against a plain vector
// push and pop of the same records: the ratio of the two is the price of
// ordering events by time under the scheduler's lock.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/midi/MidiJobScheduler.h"

namespace {

struct CountingSink : plat::MidiEventSink {
  uint64_t sum = 0;
  void playScheduled(uint8_t, const plat::MidiEngineEvent& event) override { sum += event.message; }
};

std::vector<plat::MidiEngineEvent> makeJob(size_t count) {
  std::vector<plat::MidiEngineEvent> job;
  for (size_t i = 0; i < count; ++i) {
    // Times out of order within a job, as merged tracks give them.
    job.push_back(plat::makeMidiEngineEvent(static_cast<uint32_t>((i * 7919) % 4000),
                                            0x400090 | static_cast<uint32_t>(i & 0x7F) << 8));
  }
  return job;
}

void BM_SchedulerTimedEvents(benchmark::State& state) {
  const auto job = makeJob(static_cast<size_t>(state.range(0)));
  CountingSink sink;
  plat::MidiJobScheduler scheduler(sink, job.size());
  for (auto _ : state) {
    scheduler.addJob(0, job.data(), job.size(), 0);
    for (uint32_t ms = 0; ms < 4000; ms += 1) scheduler.playDue(ms);
    benchmark::DoNotOptimize(sink.sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SchedulerTimedEvents)->Arg(1024)->Arg(16384);

void BM_VectorPushPop(benchmark::State& state) {
  const auto job = makeJob(static_cast<size_t>(state.range(0)));
  CountingSink sink;
  std::vector<plat::MidiEngineEvent> queue;
  queue.reserve(job.size());
  for (auto _ : state) {
    for (const auto& event : job) queue.push_back(event);
    while (!queue.empty()) {
      sink.playScheduled(0, queue.back());
      queue.pop_back();
    }
    benchmark::DoNotOptimize(sink.sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VectorPushPop)->Arg(1024)->Arg(16384);

}  // namespace
