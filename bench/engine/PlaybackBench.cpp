// Real-time playback on the null device's clock thread at 48 kHz with
// 256-frame engine buffers (four of them): the done queue, the playback
// thread, the kernel and the device feeding, with a virtual project whose
// buffers mix N stereo float tracks (the benchmark installs that mix as the
// project's renderer: a stand-in for the arrangement renderer, summing
// pre-generated tracks the way a track render ends).
//
// BM_PlayTracks/N plays N tracks for one second. Counters: late_buffers is
// the engine's underrun count (a buffer returned with no other queued);
// dsp_load_percent is the load the engine itself reports (work time over
// buffer time); load_vs_one_track is that load over the load of one track
// measured in the same process.
// BM_MostTracksWithoutLateBuffer doubles and then bisects the track count
// and reports the largest count that played a second without a late buffer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "core/ProjectLifecycle.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "engine/EngineServices.h"
#include "engine/OutputDevices.h"
#include "engine/OutputUnits.h"
#include "engine/PlayPosition.h"
#include "engine/PlaybackControl.h"
#include "engine/PlaybackThread.h"
#include "platform/audio/AudioDeviceList.h"

namespace {

constexpr int kRate = 48000;
constexpr int kTrackFrames = kRate;  // one second, looped

struct Tracks {
  std::vector<std::vector<float>> data;  // interleaved stereo
  std::vector<float> mix;
  int count = 0;
} gTracks;

int mixTracks(PlayUnit* unit, int, int, int) {
  const int frames = unit->framesPerBuffer;
  float* mix = gTracks.mix.data();
  std::fill(mix, mix + 2 * frames, 0.0f);
  const int64_t at = unit->readPosition % kTrackFrames;
  for (int t = 0; t < gTracks.count; ++t) {
    const float* src = gTracks.data[t].data();
    for (int f = 0; f < frames; ++f) {
      const int64_t i = (at + f) % kTrackFrames;
      mix[2 * f] += src[2 * i];
      mix[2 * f + 1] += src[2 * i + 1];
    }
  }
  auto* out = reinterpret_cast<int16_t*>(unit->ringBuffers[unit->ringIndex]);
  const float gain = 32767.0f / static_cast<float>(std::max(1, gTracks.count));
  for (int i = 0; i < 2 * frames; ++i)
    out[i] = static_cast<int16_t>(std::clamp(mix[i] * gain, -32768.0f, 32767.0f));
  LogPlayPosition(unit, unit->readPosition, frames, 0);
  unit->readPosition += frames;
  unit->unitPosition = unit->readPosition;
  return 1;
}

struct Engine {
  ProjektInfo* project = nullptr;
  Engine() {
    plat::AudioDeviceDesc device;
    device.name = "Null Bench";
    device.outputChannels = 2;
    device.sampleRates = {kRate};
    device.nativeEncodings = {plat::SampleEncoding::Int16};
    plat::setNullDevices({device});
    plat::AudioDeviceList::setBackends(plat::AudioBackends::NullOnly);
    ResetMainSettings();
    MainSettings.StudioBuffer = 256;
    MainSettings.BufferNumber = 4;
    StartupDefaults();
    NumberOutputUnits();
    ClearOutputDeviceTables();
    StartPlaybackThread();
    engineServices().renderVipBuffer = &mixTracks;
    NewProjektParams w;
    w.np_Kind = kProjektKindVip;
    w.np_Tracks = 1;
    w.np_Length = int64_t{kRate} * 3600;
    w.np_SampleRate = kRate;
    w.np_Name = "bench";
    project = GlobalNewProjekt(&w);
    if (project) project->pi_SampleRate = kRate;
    gTracks.mix.assign(2 * 4096, 0.0f);
  }
  void setTracks(int n) {
    while (static_cast<int>(gTracks.data.size()) < n) {
      const int t = static_cast<int>(gTracks.data.size());
      std::vector<float> d(2 * kTrackFrames);
      for (int i = 0; i < kTrackFrames; ++i) {
        d[2 * i] = static_cast<float>(std::sin(i * 0.01 * (t + 1)));
        d[2 * i + 1] = static_cast<float>(std::cos(i * 0.013 * (t + 1)));
      }
      gTracks.data.push_back(std::move(d));
    }
    gTracks.count = n;
  }
  struct Result {
    int late = 0;
    double load = 0;
  };
  // Plays n tracks for `ms` of wall time.
  Result play(int n, int ms) {
    setTracks(n);
    Result r;
    if (!project || !StartProjectPlayback(project, 0)) return {1 << 20, 0};
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    PlayUnit& u = PlayUnits[0];
    r.late = u.underrunCount;
    r.load = u.dspLoad * 100.0;
    StopPlayback(0x3);
    CloseAllAudioOutUnits();
    DispatchFrameMessages();
    return r;
  }
};

Engine& engine() {
  static Engine e;
  return e;
}

double gOneTrackLoad = -1;

void BM_PlayTracks(benchmark::State& state) {
  Engine& e = engine();
  if (gOneTrackLoad < 0) gOneTrackLoad = std::max(e.play(1, 1000).load, 1e-3);
  Engine::Result r;
  for (auto _ : state) r = e.play(static_cast<int>(state.range(0)), 1000);
  state.counters["late_buffers"] = r.late;
  state.counters["dsp_load_percent"] = r.load;
  state.counters["load_vs_one_track"] = r.load / gOneTrackLoad;
}
BENCHMARK(BM_PlayTracks)
    ->Arg(1)
    ->Arg(16)
    ->Arg(64)
    ->Arg(256)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_MostTracksWithoutLateBuffer(benchmark::State& state) {
  Engine& e = engine();
  int best = 0;
  double bestLoad = 0;
  for (auto _ : state) {
    int lo = 0, hi = 1;
    Engine::Result r;
    while (hi <= 4096 && (r = e.play(hi, 1000)).late == 0) {
      lo = hi;
      bestLoad = r.load;
      hi *= 2;
    }
    while (hi - lo > std::max(1, lo / 16)) {
      const int mid = (lo + hi) / 2;
      r = e.play(mid, 1000);
      if (r.late == 0) {
        lo = mid;
        bestLoad = r.load;
      } else {
        hi = mid;
      }
    }
    best = lo;
  }
  state.counters["tracks"] = best;
  state.counters["dsp_load_percent"] = bestLoad;
}
BENCHMARK(BM_MostTracksWithoutLateBuffer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
