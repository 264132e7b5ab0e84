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
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "AudioEffects/ChannelSettings.h"
#include "NewStyleMixer/model/MixerChannel.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/SampleCursor.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "engine/EngineServices.h"
#include "engine/ObjectRender.h"
#include "engine/OutputDevices.h"
#include "engine/OutputUnits.h"
#include "engine/PlayPosition.h"
#include "engine/PlaybackControl.h"
#include "engine/PlaybackThread.h"
#include "engine/TrackRender.h"
#include "engine/VipRender.h"
#include "platform/audio/AudioDeviceList.h"

namespace {

constexpr int kRate = 48000;
constexpr int kSourceFrames = kRate;  // one second, looped by every object
constexpr int64_t kProjectFrames = int64_t{kRate} * 3600;

struct Engine {
  ProjektInfo* wave = nullptr;
  SampleInfo* channel = nullptr;
  std::filesystem::path folder;
  std::string folderText;
  Engine() {
    plat::AudioDeviceDesc device;
    device.name = "Null Bench";
    device.outputChannels = 2;
    device.sampleRates = {kRate};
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
    folder = std::filesystem::temp_directory_path() /
             ("corvadyne-playback-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    folderText = folder.string();
  }

  // The one-second source every object plays (made afresh for each run:
  // the arrangement's teardown may take its source with it).
  bool makeSource() {
    NewProjektParams w;
    w.np_Kind = kProjektKindWave;
    w.np_Tracks = 1;
    w.np_Length = kSourceFrames;
    w.np_SampleRate = kRate;
    w.np_SampleFlags = kStorageRam | kSiStereo;
    w.np_Name = "source.wav";
    w.np_Folder = folderText.c_str();
    wave = GlobalNewProjekt(&w);
    if (!wave) return false;
    channel = reinterpret_cast<SampleInfo*>(ListFirst(&wave->pi_Samples));
    VPointer* vp = CreateShortPointer(channel, 0, kVpWrite, __FILE__, __LINE__, 0);
    for (int i = 0; i < kSourceFrames; ++i) {
      PutNextSample(vp, std::round(12000 * std::sin(i * 0.01)));
      PutNextSample(vp, std::round(12000 * std::cos(i * 0.013)));
    }
    FreeVPointer(vp, __FILE__, __LINE__);
    return true;
  }
  // The engine stays up to the end of the process (its records go with
  // it); only the folder is removed.
  ~Engine() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  // A virtual project of n tracks, each one object looping over the source
  // for the whole hour.
  ProjektInfo* arrangement(int n) {
    NewProjektParams w;
    w.np_Kind = kProjektKindVip;
    w.np_Tracks = 1;
    w.np_Length = kProjectFrames;
    w.np_SampleRate = kRate;
    w.np_Name = "bench";
    w.np_Folder = folderText.c_str();
    ProjektInfo* vip = GlobalNewProjekt(&w);
    if (!vip) return nullptr;
    vip->pi_SampleRate = kRate;
    // More tracks than a project is made with go in front of its first
    // (the master track stays last).
    int32_t count = 0;
    for (int t = 1; t < n; ++t) {
      SampleInfo* track = AllocSampleRecord();
      track->si_Channels = 2;
      track->si_Flags2 = 0x803000;
      ListAddHead(&vip->pi_Samples, &track->si_Node, &count, -2);
    }
    int t = 0;
    for (ListNode* node = ListFirst(&vip->pi_Samples); node && t < n; node = ListNext(node), ++t) {
      auto* track = reinterpret_cast<SampleInfo*>(node);
      auto* o = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
      o->ple_StartZeit = 0;
      o->ple_EndZeit = kProjectFrames;
      o->ple_SourceStart = (t * 1237) % kSourceFrames;
      o->ple_SourceEnd = kSourceFrames;
      o->ple_Flags |= kPleFlagLoop;
      o->ple_LoopStart = 0;
      o->ple_LoopEnd = kSourceFrames;
      o->ple_Volume = 20000 + (t * 977) % 40000;
      o->ple_Project = wave;
      o->ple_Sample = channel;
      ListAddTail(&track->si_Objects, &o->ple_Node, &track->si_ObjectCount, -2);
    }
    return vip;
  }
  void release(ProjektInfo* vip) {
    // The renderer's records of the project go before the project does.
    ReleaseVipRenderSet(vip);
    FreeMasterSection(vip);
    for (ListNode* node = ListFirst(&vip->pi_Samples); node; node = ListNext(node)) {
      auto* track = reinterpret_cast<SampleInfo*>(node);
      FreeMixerChannel(track);
      // The objects hold no use of their source (none was taken).
      for (ListNode* n = ListFirst(&track->si_Objects); n; n = ListNext(n))
        reinterpret_cast<PlayListEntry*>(n)->ple_Sample = nullptr;
      FreePlayList(&track->si_Objects, &track->si_ObjectCount, 0);
    }
    DeleteProjekt(vip);
    if (IsProjectLoaded(wave)) DeleteProjekt(wave);
    wave = nullptr;
    channel = nullptr;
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
    ProjektInfo* vip = makeSource() ? arrangement(n) : nullptr;
    if (!vip) return {1 << 20, 0, 0};
    if (!StartProjectPlayback(vip, 0)) {
      release(vip);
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
    release(vip);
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
