// Real-time playback in the low-latency driver mode on a JACK server with
// the dummy backend (`jackd --no-realtime -d dummy -r 48000 -p 64`, started
// under a name of the benchmark's own and always stopped): the buffer switch
// drains the output unit, the playback thread refills it, and the arrangement
// renderer mixes N stereo 48 kHz tracks of the playback kit, each one object
// on its track's mixer channel as a new track makes it (no effect, no send).
// Without jackd, or when the server does not come up, the benchmarks skip.
//
// BM_DriverPlayTracks/N plays N tracks for two seconds after a quarter of a
// second of settling from the start (not counted). Counters:
// driver_frames is the period the driver opened at; lost_buffers the
// switch's lost-buffer count over the two seconds and late_buffers the
// unit's underruns; switch_share_percent the switch's mean processing time over the
// period, switch_peak_percent its largest.
// BM_DriverMostTracks doubles and then bisects the track count and reports
// the largest count that played two seconds without a lost buffer or an
// underrun, with its switch share; one_track_lost_buffers is the lost count
// of one track in the same run (the floor the machine's scheduling sets).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "DSP/Dither.h"
#include "bench/engine/PlaybackArrangementKit.h"
#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "engine/ASIO/AsioBufferSwitch.h"
#include "engine/ASIO/AsioHost.h"
#include "engine/AsioPlayback.h"
#include "engine/OutputDevices.h"
#include "engine/OutputUnits.h"
#include "engine/PlayUnit.h"
#include "engine/PlaybackControl.h"
#include "engine/PlaybackThread.h"
#include "engine/VipRender.h"
#include "platform/audio/AudioDeviceList.h"
#include "platform/audio/LowLatencyDriverList.h"
#include "record/AsioUnitTable.h"
#include "tests/platform/audio/JackTestServer.h"

namespace {

constexpr int kPeriod = 64;
constexpr int kSettleMs = 250;
constexpr int kPlayMs = 2000;

struct DriverEngine {
  testkit::JackTestServer server{"driver-bench", kPeriod};
  bool up = false;
  playkit::PlaybackArrangement kit{"driver-bench"};

  DriverEngine() {
    up = server.waitUntilUp();
    if (!up) return;
    plat::AudioDeviceDesc device;
    device.name = "Null Bench";
    device.outputChannels = 2;
    device.sampleRates = {playkit::kRate};
    device.nativeEncodings = {plat::SampleEncoding::Int16};
    plat::setNullDevices({device});
    plat::AudioDeviceList::setBackends(plat::AudioBackends::NullOnly);
    plat::setInstalledDriversSource({});  // the real drivers, JACK's among them
    ResetMainSettings();
    StartupDefaults();
    NumberOutputUnits();
    ClearOutputDeviceTables();
    StartPlaybackThread();
    InstallVipRenderer();
    MixFormat = kMixFormatFloat;
    InstallAsioDeviceServices();
    InstallAsioUnitTable();
    std::string name;
    for (auto& d : plat::installedDrivers())
      if (d.name.rfind("JACK: ", 0) == 0) {
        name = d.name;
        break;
      }
    up = !name.empty();
    std::snprintf(MainSettings.AsioDriverName, sizeof MainSettings.AsioDriverName, "%s",
                  name.c_str());
    MainSettings.Flags4 = static_cast<int32_t>(kFlags4AsioMode);
    MainSettings.BufferNumber = 4;
    MainSettings.StudioBuffer = kPeriod;
  }
  // The driver closes before the server goes.
  ~DriverEngine() {
    if (up) CloseAsio(1);
  }

  struct Result {
    bool played = false;
    int lost = 0;
    int late = 0;
    int driverFrames = 0;
    double share = 0;  // percent of the period, mean over the run
    double peak = 0;   // percent, the largest switch
  };
  Result play(int n) {
    Result r;
    ProjektInfo* vip = kit.make(n);
    if (!vip) return r;
    const int switchesBefore = AsioSwitchCount();
    if (!StartProjectPlayback(vip, 0)) {
      kit.release(vip);
      return r;
    }
    // The start resets the lost count; the measured window begins once the
    // start's own transients (the first fills, the driver's first periods)
    // are over.
    std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
    const int lostBefore = g_AsioLostBuffers.load();
    const int lateBefore = PlayUnits[0].underrunCount;
    const int64_t totalBefore = g_AsioTiming.processingTotalUs;
    g_AsioTiming.peakLoad = 0;
    const int switchesAtStart = AsioSwitchCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(kPlayMs));
    const int switches = AsioSwitchCount() - switchesAtStart;
    const double processingUs = static_cast<double>(g_AsioTiming.processingTotalUs - totalBefore);
    r.played = switchesAtStart > switchesBefore && switches > 0 && g_AsioRunning.load() == 1;
    r.lost = g_AsioLostBuffers.load() - lostBefore;
    r.late = PlayUnits[0].underrunCount - lateBefore;
    r.driverFrames = g_AsioHost.bufferSize;
    const double periodUs = g_AsioHost.bufferSize * 1e6 / playkit::kRate;
    r.share = switches > 0 && periodUs > 0 ? 100.0 * processingUs / (switches * periodUs) : 0;
    r.peak = g_AsioTiming.peakLoad;
    StopPlayback(0x3);
    CloseAllAudioOutUnits();
    DispatchFrameMessages();
    kit.release(vip);
    return r;
  }
};

DriverEngine& engine() {
  static DriverEngine e;
  return e;
}

void report(benchmark::State& state, const DriverEngine::Result& r) {
  state.counters["driver_frames"] = r.driverFrames;
  state.counters["lost_buffers"] = r.lost;
  state.counters["late_buffers"] = r.late;
  state.counters["switch_share_percent"] = r.share;
  state.counters["switch_peak_percent"] = r.peak;
}

void BM_DriverPlayTracks(benchmark::State& state) {
  DriverEngine& e = engine();
  if (!e.up) {
    state.SkipWithError("no JACK server could be started");
    return;
  }
  DriverEngine::Result r;
  for (auto _ : state) r = e.play(static_cast<int>(state.range(0)));
  if (!r.played) state.SkipWithError("the driver did not play");
  report(state, r);
}
BENCHMARK(BM_DriverPlayTracks)
    ->Arg(1)
    ->Arg(16)
    ->Arg(64)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_DriverMostTracks(benchmark::State& state) {
  DriverEngine& e = engine();
  if (!e.up) {
    state.SkipWithError("no JACK server could be started");
    return;
  }
  auto passes = [](const DriverEngine::Result& r) {
    return r.played && r.lost == 0 && r.late == 0;
  };
  int best = 0;
  DriverEngine::Result bestResult, one;
  for (auto _ : state) {
    one = e.play(1);
    int lo = 0, hi = 1;
    DriverEngine::Result r;
    while (hi <= (1 << 14) && passes(r = e.play(hi))) {
      lo = hi;
      bestResult = r;
      hi *= 2;
    }
    while (hi - lo > std::max(1, lo / 16)) {
      const int mid = (lo + hi) / 2;
      r = e.play(mid);
      if (passes(r)) {
        lo = mid;
        bestResult = r;
      } else {
        hi = mid;
      }
    }
    best = lo;
  }
  state.counters["tracks"] = best;
  state.counters["driver_frames"] = one.driverFrames;
  state.counters["switch_share_percent"] = bestResult.share;
  state.counters["switch_peak_percent"] = bestResult.peak;
  state.counters["one_track_lost_buffers"] = one.lost;
}
BENCHMARK(BM_DriverMostTracks)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
