// Timing jitter of engine jobs: 2000 notes at 5 ms intervals through
// startMidiJob to the loopback input, arrival against due time, as a ratio
// against the lateness of the bare 1 ms periodic timer measured in the same
// run (what the engine's timer thread stands on): the deviation of its
// tick intervals from 1 ms.
//
// Counters: job_mean_us, job_max_us, timer_mean_us, timer_max_us, and the
// ratios mean_ratio and max_ratio. One iteration of about 12 s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/base/PeriodicTimer.h"
#include "platform/midi/MidiEngine.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kNotes = 2000;
constexpr uint32_t kIntervalMs = 5;
constexpr uint32_t kLeadMs = 50;

int64_t nowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
      .count();
}

struct ArrivalListener : plat::MidiInListener {
  std::vector<int64_t> arrivals = std::vector<int64_t>(kNotes);
  std::atomic<int> count{0};
  void midiShortMessage(uint32_t) override {
    const int i = count.load(std::memory_order_relaxed);
    if (i < kNotes) arrivals[static_cast<size_t>(i)] = nowUs();
    count.store(i + 1, std::memory_order_release);
  }
  void midiSysExBytes(const uint8_t*, size_t, bool) override {}
};

struct Lateness {
  double mean = 0, max = 0;
};

Lateness measureJobs() {
  plat::midiDevices().scan(static_cast<uint32_t>(plat::MidiBackend::Loopback));
  const int out = plat::findMidiOutDevice(plat::kLoopbackOutName);
  auto in = plat::midiDevices().openInput(
      static_cast<size_t>(plat::findMidiInDevice(plat::kLoopbackInName)));
  ArrivalListener listener;
  if (!in || !in->listen(&listener)) return {};
  plat::MidiEngine engine;
  engine.initDevice(out, 0);
  std::vector<plat::MidiEngineEvent> job;
  for (uint32_t i = 0; i < kNotes; ++i)
    job.push_back(plat::makeMidiEngineEvent(kLeadMs + i * kIntervalMs, 0x400090u | (i % 128) << 8));
  engine.resetSynch();
  const int64_t startUs = nowUs();
  const plat::MidiTimerParam param;
  engine.startTimer(&param);
  for (int first = 0; first < kNotes; first += 1024)
    engine.startJob(std::min(1024, kNotes - first), 0, job.data() + first, out);
  std::this_thread::sleep_for(std::chrono::milliseconds(kLeadMs + kNotes * kIntervalMs + 200));
  engine.stop();
  in->stopListening();
  Lateness l;
  const int arrived = std::min(listener.count.load(std::memory_order_acquire), kNotes);
  for (int i = 0; i < arrived; ++i) {
    const int64_t due = startUs + (int64_t{kLeadMs} + int64_t{i} * kIntervalMs) * 1000;
    const double late =
        static_cast<double>(std::max<int64_t>(0, listener.arrivals[static_cast<size_t>(i)] - due));
    l.mean += late;
    l.max = std::max(l.max, late);
  }
  if (arrived > 0) l.mean /= arrived;
  engine.closeDevice(out, 0);
  return l;
}

Lateness measureTimer() {
  std::vector<int64_t> ticks(kNotes);
  std::atomic<int> count{0};
  const uint32_t id = plat::startTimerEvent(1, [&] {
    const int i = count.load(std::memory_order_relaxed);
    if (i < kNotes) ticks[static_cast<size_t>(i)] = nowUs();
    count.store(i + 1, std::memory_order_release);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(kNotes + 200));
  plat::killTimerEvent(id);
  // The timer's jitter: how far each tick lands from 1 ms after the one
  // before (a late tick is not made up, so a fixed grid would drift).
  Lateness l;
  const int n = std::min(count.load(std::memory_order_acquire), kNotes) - 1;
  for (int i = 1; i <= n; ++i) {
    const double late = static_cast<double>(
        std::abs(ticks[static_cast<size_t>(i)] - ticks[static_cast<size_t>(i - 1)] - 1000));
    l.mean += late;
    l.max = std::max(l.max, late);
  }
  if (n > 0) l.mean /= n;
  return l;
}

void BM_MidiJobJitter(benchmark::State& state) {
  for (auto _ : state) {
    const Lateness jobs = measureJobs();
    const Lateness timer = measureTimer();
    state.counters["job_mean_us"] = jobs.mean;
    state.counters["job_max_us"] = jobs.max;
    state.counters["timer_mean_us"] = timer.mean;
    state.counters["timer_max_us"] = timer.max;
    state.counters["mean_ratio"] = timer.mean > 0 ? jobs.mean / timer.mean : 0;
    state.counters["max_ratio"] = timer.max > 0 ? jobs.max / timer.max : 0;
  }
}
BENCHMARK(BM_MidiJobJitter)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
