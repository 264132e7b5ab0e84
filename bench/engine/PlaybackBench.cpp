// Real-time playback on the null device's clock thread at 48 kHz with
// engine buffers of the argument's frames (four of them): the done queue,
// the playback thread, the kernel and the device feeding, with a virtual
// project of N stereo tracks rendered by the arrangement renderer (each
// track one object looping over a one-second 16-bit RAM source, at its own
// offset and volume). The buffer size is set after the start-up values, and
// the null device's periods follow it.
//
// BM_PlayTracks/frames/N plays N tracks for one second. Counters:
// unit_frames is the size of the unit's buffers as the engine made them;
// late_buffers is the engine's underrun count (a buffer returned with no
// other queued); dsp_load_percent is the load the engine itself reports
// (work time over buffer time); load_vs_one_track is that load over the
// load of one track measured in the same process.
// BM_MostTracksWithoutLateBuffer/frames doubles and then bisects the track
// count and reports the largest count that played a second without a late
// buffer and with a load below 100 %.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "bench/engine/PlaybackArrangementKit.h"
#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "engine/OutputDevices.h"
#include "engine/OutputUnits.h"
#include "engine/PlayUnit.h"
#include "engine/PlaybackControl.h"
#include "engine/PlaybackThread.h"
#include "engine/VipRender.h"
#include "platform/audio/AudioDeviceList.h"

namespace {

struct Engine {
  playkit::PlaybackArrangement kit{"playback-bench"};
  Engine() {
    plat::AudioDeviceDesc device;
    device.name = "Null Bench";
    device.outputChannels = 2;
    device.sampleRates = {playkit::kRate};
    device.nativeEncodings = {plat::SampleEncoding::Int16};
    plat::setNullDevices({device});
    plat::AudioDeviceList::setBackends(plat::AudioBackends::NullOnly);
    ResetMainSettings();
    StartupDefaults();
    MainSettings.BufferNumber = 4;
    NumberOutputUnits();
    ClearOutputDeviceTables();
    StartPlaybackThread();
    InstallVipRenderer();
  }

  struct Result {
    int late = 0;
    double load = 0;
    int unitFrames = 0;
  };
  // Plays n tracks for `ms` of wall time with buffers of `frames` frames.
  Result play(int frames, int n, int ms) {
    MainSettings.StudioBuffer = frames;
    Result r;
    ProjektInfo* vip = kit.make(n);
    if (!vip) return {1 << 20, 0, 0};
    if (!StartProjectPlayback(vip, 0)) {
      kit.release(vip);
      return {1 << 20, 0, 0};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    PlayUnit& u = PlayUnits[0];
    r.late = u.underrunCount;
    r.load = u.dspLoad * 100.0;
    r.unitFrames = u.framesPerBuffer;
    StopPlayback(0x3);
    CloseAllAudioOutUnits();
    DispatchFrameMessages();
    kit.release(vip);
    return r;
  }
};

Engine& engine() {
  static Engine e;
  return e;
}

double gOneTrackLoad[2] = {-1, -1};

double& oneTrackLoad(int frames) { return gOneTrackLoad[frames == 64 ? 1 : 0]; }

void BM_PlayTracks(benchmark::State& state) {
  Engine& e = engine();
  const int frames = static_cast<int>(state.range(0));
  double& one = oneTrackLoad(frames);
  if (one < 0) one = std::max(e.play(frames, 1, 1000).load, 1e-3);
  Engine::Result r;
  for (auto _ : state) r = e.play(frames, static_cast<int>(state.range(1)), 1000);
  state.counters["unit_frames"] = r.unitFrames;
  state.counters["late_buffers"] = r.late;
  state.counters["dsp_load_percent"] = r.load;
  state.counters["load_vs_one_track"] = r.load / one;
}
BENCHMARK(BM_PlayTracks)
    ->ArgsProduct({{256}, {1, 16, 64, 256}})
    ->Args({64, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_MostTracksWithoutLateBuffer(benchmark::State& state) {
  Engine& e = engine();
  const int frames = static_cast<int>(state.range(0));
  int best = 0, unitFrames = 0;
  double bestLoad = 0;
  auto passes = [](const Engine::Result& r) { return r.late == 0 && r.load < 100.0; };
  for (auto _ : state) {
    int lo = 0, hi = 1;
    Engine::Result r;
    while (hi <= (1 << 16) && passes(r = e.play(frames, hi, 1000))) {
      lo = hi;
      bestLoad = r.load;
      unitFrames = r.unitFrames;
      hi *= 2;
    }
    while (hi - lo > std::max(1, lo / 16)) {
      const int mid = (lo + hi) / 2;
      r = e.play(frames, mid, 1000);
      if (passes(r)) {
        lo = mid;
        bestLoad = r.load;
        unitFrames = r.unitFrames;
      } else {
        hi = mid;
      }
    }
    best = lo;
  }
  state.counters["tracks"] = best;
  state.counters["unit_frames"] = unitFrames;
  state.counters["dsp_load_percent"] = bestLoad;
}
BENCHMARK(BM_MostTracksWithoutLateBuffer)
    ->Arg(256)
    ->Arg(64)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
