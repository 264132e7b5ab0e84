// The arrangement the real-time playback benchmarks play: a virtual project
// of N stereo tracks rendered by the arrangement renderer, each track one
// object looping over a one-second 16-bit 48 kHz RAM source for an hour, at
// its own source offset and volume. The source is made afresh for each run
// (the arrangement's teardown may take it with it) in a temporary folder of
// the benchmark's own, removed with the kit.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include "AudioEffects/ChannelSettings.h"
#include "NewStyleMixer/model/MixerChannel.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/SampleCursor.h"
#include "engine/ObjectRender.h"
#include "engine/TrackRender.h"

namespace playkit {

constexpr int kRate = 48000;
constexpr int kSourceFrames = kRate;  // one second, looped by every object
constexpr int64_t kProjectFrames = int64_t{kRate} * 3600;

class PlaybackArrangement {
 public:
  explicit PlaybackArrangement(const std::string& name)
      : folder_(std::filesystem::temp_directory_path() /
                ("corvadyne-" + name + "-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(folder_);
    folderText_ = folder_.string();
  }
  // The engine stays up to the end of the process (its records go with
  // it); only the folder is removed.
  ~PlaybackArrangement() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  PlaybackArrangement(const PlaybackArrangement&) = delete;
  PlaybackArrangement& operator=(const PlaybackArrangement&) = delete;

  // The source and a virtual project of n tracks over it; null when either
  // cannot be made.
  ProjektInfo* make(int n) { return makeSource() ? arrangement(n) : nullptr; }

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
    if (IsProjectLoaded(wave_)) DeleteProjekt(wave_);
    wave_ = nullptr;
    channel_ = nullptr;
  }

 private:
  bool makeSource() {
    NewProjektParams w;
    w.np_Kind = kProjektKindWave;
    w.np_Tracks = 1;
    w.np_Length = kSourceFrames;
    w.np_SampleRate = kRate;
    w.np_SampleFlags = kStorageRam | kSiStereo;
    w.np_Name = "source.wav";
    w.np_Folder = folderText_.c_str();
    wave_ = GlobalNewProjekt(&w);
    if (!wave_) return false;
    channel_ = reinterpret_cast<SampleInfo*>(ListFirst(&wave_->pi_Samples));
    VPointer* vp = CreateShortPointer(channel_, 0, kVpWrite, __FILE__, __LINE__, 0);
    for (int i = 0; i < kSourceFrames; ++i) {
      PutNextSample(vp, std::round(12000 * std::sin(i * 0.01)));
      PutNextSample(vp, std::round(12000 * std::cos(i * 0.013)));
    }
    FreeVPointer(vp, __FILE__, __LINE__);
    return true;
  }

  ProjektInfo* arrangement(int n) {
    NewProjektParams w;
    w.np_Kind = kProjektKindVip;
    w.np_Tracks = 1;
    w.np_Length = kProjectFrames;
    w.np_SampleRate = kRate;
    w.np_Name = "bench";
    w.np_Folder = folderText_.c_str();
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
      o->ple_Project = wave_;
      o->ple_Sample = channel_;
      ListAddTail(&track->si_Objects, &o->ple_Node, &track->si_ObjectCount, -2);
    }
    return vip;
  }

  std::filesystem::path folder_;
  std::string folderText_;
  ProjektInfo* wave_ = nullptr;
  SampleInfo* channel_ = nullptr;
};

}  // namespace playkit
