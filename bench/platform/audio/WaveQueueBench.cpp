// The wave-out callback's cost per period: draining queued headers into the
// stream buffer, against a plain memcpy of the same bytes. The ratio counter
// is the drain's time over the copy's; the drain is timed per call, so its
// figure includes two clock reads.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/audio/AudioBackend.h"
#include "platform/audio/WaveDevice.h"

namespace {

constexpr uint32_t kPeriod = 512;
constexpr uint32_t kFrameBytes = 4;  // 16-bit stereo

double copyNsPerPeriod() {
  std::vector<uint8_t> src(kPeriod * kFrameBytes, 1), dst(kPeriod * kFrameBytes);
  const int rounds = 200000;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    std::memcpy(dst.data(), src.data(), dst.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
         rounds;
}

void BM_WaveOutQueueDrain(benchmark::State& state) {
  plat::NullDeviceClock::setManual(true);  // no clock thread competes with the loop
  const auto headerFrames = static_cast<uint32_t>(state.range(0));
  std::unique_ptr<plat::WaveOutDevice> device;
  if (plat::WaveOutDevice::open(plat::nullDevices().front(), plat::WaveFormat::pcm(48000, 2, 16),
                                {}, device) != plat::MMSYSERR_NOERROR) {
    state.SkipWithError("cannot open the null device");
    return;
  }
  // A ring of headers that the loop writes back as they finish.
  std::vector<std::vector<char>> data(16, std::vector<char>(headerFrames * kFrameBytes, 1));
  std::vector<plat::WaveHeader> headers(16);
  for (size_t i = 0; i < headers.size(); ++i) {
    headers[i].lpData = data[i].data();
    headers[i].dwBufferLength = headerFrames * kFrameBytes;
    device->prepare(&headers[i]);
    device->write(&headers[i]);
  }
  std::vector<uint8_t> out(kPeriod * kFrameBytes);
  size_t next = 0;
  double drainNs = 0;
  for (auto _ : state) {
    // Only the callback is timed; the refill below stands for the client.
    const auto t0 = std::chrono::steady_clock::now();
    device->process(out.data(), kPeriod);
    benchmark::DoNotOptimize(out.data());
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
    state.SetIterationTime(took.count());
    drainNs += took.count() * 1e9;
    for (size_t n = 0; n < headers.size(); ++n) {
      plat::WaveHeader& h = headers[(next + n) % headers.size()];
      if (!(h.dwFlags & plat::WHDR_DONE)) break;
      device->write(&h);
    }
    next = device->framesPlayed() / headerFrames % headers.size();
  }
  device->reset();
  device->close();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPeriod * kFrameBytes);
  const double copyNs = copyNsPerPeriod();
  state.counters["memcpy_ns"] = copyNs;
  if (state.iterations() > 0) state.counters["ratio"] = drainNs / state.iterations() / copyNs;
  plat::NullDeviceClock::setManual(false);
}
BENCHMARK(BM_WaveOutQueueDrain)->UseManualTime()->Arg(128)->Arg(512)->Arg(4096);

void BM_PlainCopy(benchmark::State& state) {
  std::vector<uint8_t> src(kPeriod * kFrameBytes, 1), dst(kPeriod * kFrameBytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), dst.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPeriod * kFrameBytes);
}
BENCHMARK(BM_PlainCopy);

}  // namespace
