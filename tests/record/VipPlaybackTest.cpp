// A virtual project played on the null device through the output units and
// the arrangement renderer gives, sample for sample, what the offline
// bounce of the same project gives when both round without dither.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "DSP/Dither.h"
#include "NewStyleMixer/model/MixerChannel.h"
#include "VST/VstPluginList.h"
#include "engine/DiskCache.h"
#include "engine/EngineServices.h"
#include "engine/OutputConversion.h"
#include "engine/TrackRender.h"
#include "engine/VipRender.h"
#include "MIDI/MidiEvents.h"
#include "MIDI/MidiPlayback.h"
#include "MIDI/MidiPortTables.h"
#include "MIDI/MidiTrackState.h"
#include "engine/MidiPlaybackLink.h"
#include "platform/midi/MidiPorts.h"
#include "record/Bouncing.h"
#include "tests/engine/ObjectRenderFixture.h"
#include "tests/engine/PlaybackFixture.h"
#include "tests/kit/AudioThreadFixture.h"

using namespace enginetest;

namespace {

constexpr int kFrames = 512;  // one null-device period per unit buffer

int Collect(void* user, const float* frames, int count) {
  auto* out = static_cast<std::vector<float>*>(user);
  out->insert(out->end(), frames, frames + 2 * count);
  return 1;
}

class VipPlayback : public PlaybackTest {
 protected:
  void SetUp() override {
    PlaybackTest::SetUp();
    MainSettings.StudioBuffer = kFrames;
    MainSettings.BufferNumber = 4;
    MixFormat = kMixFormatFloat;
    DitherMode = kDitherNone;
    InstallVipRenderer();
  }
  void TearDown() override {
    StopPlayback(0x3);
    CloseAllAudioOutUnits();
    if (arrangement) {
      for (SampleInfo* t : arrangement->tracks) FreeMixerChannel(t);
      FreeMasterSection(arrangement->vip);
    }
    for (PlayUnit& u : PlayUnits) u.project = nullptr;
    SetPlayProject(nullptr);
    arrangement.reset();
    for (ProjektInfo* p : sources) DeleteProjekt(p);
    EndDiskCachePlay(nullptr, 1);
    FreeCacheMemory();
    StopDiskCacheThread();
    diskCacheSettings() = DiskCacheSettings{};
    DitherMode = kDitherTriangular;
    PlaybackTest::TearDown();
    // The playback thread reads the services until the system base is freed.
    engineServices() = EngineServices{};
  }

  ProjektInfo* source(int frames, int a, int b) {
    std::vector<int16_t> v;
    for (int i = 0; i < frames; ++i) {
      v.push_back(static_cast<int16_t>(a * (1 + i % 89)));
      v.push_back(static_cast<int16_t>(b * (1 + i % 89)));
    }
    char name[32];
    std::snprintf(name, sizeof name, "src%zu.wav", sources.size());
    ProjektInfo* p = RamWaveProject(dir.path().c_str(), name, v, 2);
    if (p) p->pi_SampleRate = 48000;
    sources.push_back(p);
    return p;
  }
  MixerChannel* channel(int track) { return GetMixerChannel(arrangement->tracks.at(track), 1); }

  std::unique_ptr<objrendertest::TestArrangement> arrangement;
  std::vector<ProjektInfo*> sources;
};

}  // namespace

TEST_F(VipPlayback, AMultiTrackProjectPlaysAsItsBounce) {
  const int64_t total = 12 * kFrames;
  arrangement = std::make_unique<objrendertest::TestArrangement>(3, total);
  ProjektInfo* vip = arrangement->vip;
  vip->pi_SampleRate = 48000;
  vip->pi_Mode = 3;
  vip->pi_RangeInfo.ri_Left = 0;
  vip->pi_RangeInfo.ri_Right = total;
  vip->pi_PlayMode = kPlayReverseStops;  // play once
  for (int i = 0; i < 3; ++i) arrangement->tracks[i]->si_TrackIndex = i;
  ProjektInfo* s0 = source(static_cast<int>(total), 150, 110);
  ProjektInfo* s1 = source(static_cast<int>(total), -80, 50);
  ASSERT_TRUE(s0 && s1);
  // Track 0: a faded object, track volume and pan; track 1: a 96-frame
  // plug-in that the other tracks wait for; track 2: an aux bus fed by a
  // send of track 1.
  PlayListEntry* o0 = arrangement->add(0, 300, 5000, s0, Channel(s0, 0), 40);
  o0->ple_FadeIn = 200;
  o0->ple_FadeOut = 300;
  channel(0)->volume = 20000;
  channel(0)->pan = -4000;
  arrangement->add(1, 0, 5800, s1, Channel(s1, 0));
  channel(1)->flags |= kStripPluginsOn;
  AddVstPlugin(&channel(1)->prePlugins, 96, kVstPluginOn);
  SetAuxSend(channel(1), 0, AuxSend{2, 0, 0.4f});
  channel(2)->typeWord = kChannelAuxBus;
  channel(2)->volume = 28000;

  std::vector<float> bounce;
  ASSERT_EQ(BouncingIntern(vip, 0, total, &Collect, &bounce), 1);
  ASSERT_EQ(bounce.size(), static_cast<size_t>(2 * total));
  std::vector<int16_t> expected(bounce.size());
  int silence = 0;
  ConvertFloatTo16Dithered(expected.data(), bounce.data(), static_cast<int>(bounce.size()), 0, 0,
                           &silence, 1);

  capture.samples.clear();
  ASSERT_EQ(PreLoadPlay(vip, 1.0, 1), 1);
  ASSERT_NE(FindVipRenderSet(vip), nullptr);
  EXPECT_EQ(FindVipRenderSet(vip)->pluginLatency, 96);
  ASSERT_NE(PlayUnits[0].mixBuffer, nullptr);
  StartPlayback(vip, 0);
  for (int b = 0; b < 40 && PlaybackRunning.load(); ++b) {
    const int64_t before = std::atomic_ref<int64_t>(PlayUnits[0].outputCounter).load();
    plat::NullDeviceClock::step(1);
    RunMainUntil(
        [&] {
          return std::atomic_ref<int64_t>(PlayUnits[0].outputCounter).load() > before ||
                 !PlaybackRunning.load();
        },
        3000);
  }
  ASSERT_TRUE(RunMainUntil([] { return PlaybackRunning.load() == 0; }));
  const std::vector<int16_t> out = capture.snapshot();
  ASSERT_GE(out.size(), expected.size());
  // A run starts with a 3 ms fade-in from silence; from there the device
  // plays the bounce exactly.
  const size_t fade = 2 * 48000 * 3 / 1000;
  int nonZero = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    if (i < fade)
      ASSERT_LE(std::abs(out[i]), std::abs(expected[i])) << "frame " << i / 2;
    else
      ASSERT_EQ(out[i], expected[i]) << "frame " << i / 2 << " channel " << i % 2;
    nonZero += expected[i] != 0;
  }
  EXPECT_GT(nonZero, static_cast<int>(expected.size()) / 2);

  // Closing the unit frees its renderer buffers and the project's set.
  EXPECT_EQ(CloseAllAudioOutUnits(), 1);
  EXPECT_EQ(PlayUnits[0].mixBuffer, nullptr);
  EXPECT_EQ(FindVipRenderSet(vip), nullptr);
}

// The play request prefills the disk cache from the run's start for the
// tracks that read files; the stop ends the cache's run.
TEST_F(VipPlayback, APlayRequestPrefillsTheDiskCacheAndTheStopEndsItsRun) {
  const int64_t total = 48000;
  arrangement = std::make_unique<objrendertest::TestArrangement>(2, total);
  ProjektInfo* vip = arrangement->vip;
  vip->pi_SampleRate = 48000;
  vip->pi_Mode = 2;
  vip->pi_RangeInfo.ri_Left = 6000;
  vip->pi_RangeInfo.ri_Right = 30000;
  vip->pi_PlayMode = kPlayReverseStops;
  diskCacheSettings().cachingTime = 1;
  diskCacheSettings().preloadingTime = 100;
  for (int t = 0; t < 2; ++t) {
    testkit::WavSpec spec;
    spec.sampleRate = 48000;
    spec.frames = static_cast<uint64_t>(total);
    spec.frequency = 300.0 * (t + 1);
    const std::string name = "f" + std::to_string(t) + ".wav";
    testkit::writeWav(dir / name, spec);
    ProjektInfo* p = FileWaveProject(dir.path().c_str(), name.c_str(), total, 2, 16);
    ASSERT_TRUE(p);
    p->pi_SampleRate = 48000;
    sources.push_back(p);
    arrangement->add(t, 0, total, p, Channel(p, 0));
  }
  ASSERT_EQ(PreLoadPlay(vip, 1.0, 1 | 0x8000), 1);
  DiskCacheCounters c = GetDiskCacheCounters();
  EXPECT_TRUE(c.active);
  EXPECT_EQ(c.trackCount, 2);
  EXPECT_EQ(c.playPosition, 6000) << "from the range's left edge";
  EXPECT_GT(c.prefillLimit, 6000);
  for (SampleInfo* t : arrangement->tracks) EXPECT_GT(GetTrackCachedUntil(t), 6000);
  StartPlayback(vip, 0);
  StopPlayback(0x3);
  EXPECT_FALSE(GetDiskCacheCounters().active);

  // Without preloading the cache serves the run but reads nothing ahead.
  ASSERT_EQ(PreLoadPlay(vip, 1.0, 1 | 0x8000 | 0x10000), 1);
  c = GetDiskCacheCounters();
  EXPECT_TRUE(c.active);
  EXPECT_EQ(c.prefillLimit, 6000);
}

// MIDI objects of the arrangement play in step with the device's clock: the
// renderer hands each block's notes to the MIDI engine with their times
// from the play start; a bounce sends none, and the stop ends MIDI.
namespace {
std::vector<std::pair<uint32_t, uint32_t>> g_midiJobs;  // ms, message
int captureMidiJob(int count, int, const plat::MidiEngineEvent* events, int) {
  TESTKIT_FIXTURE_ON_AUDIO_THREAD();
  for (int i = 0; i < count; ++i)
    g_midiJobs.emplace_back(plat::midiEventTimeMs(events[i]), events[i].message);
  return 0;
}
}  // namespace

TEST_F(VipPlayback, MidiObjectsPlayTheirNotesAtTheirTimesFromThePlayStart) {
  InstallMidiPlaybackServices();
  plat::midiDevices().scan(static_cast<uint32_t>(plat::MidiBackend::Loopback));
  SetMidiDeviceNameSource(nullptr);
  ScanMidiDevicesAtStart();
  SetMidiJobStarterForTesting(captureMidiJob);
  SetMidiStopSleepForTesting([](int) {});
  g_midiJobs.clear();
  const int64_t total = 40 * kFrames;
  arrangement = std::make_unique<objrendertest::TestArrangement>(1, total);
  ProjektInfo* vip = arrangement->vip;
  vip->pi_SampleRate = 48000;
  vip->pi_Mode = 1;
  vip->pi_RangeInfo.ri_Left = 2000;
  vip->pi_RangeInfo.ri_Right = total;
  vip->pi_PlayMode = kPlayReverseStops;
  SampleInfo* track = arrangement->tracks[0];
  track->si_MidiOutDevice = 0;
  ProjektInfo* midi = AllocProjektRecord();
  midi->pi_Kind = kProjektKindWave;
  midi->pi_SampleRate = 48000;
  SetMidiSourceFlag(midi);
  ASSERT_TRUE(midi->midiEvents.Resize(2, 0));
  // Source times from the object's start at 1000: arrangement 6800 and 10400.
  const double times[2] = {5800 / 48000.0, 9400 / 48000.0};
  for (int i = 0; i < 2; ++i) {
    MidiEvent& e = midi->midiEvents.events[i];
    e = MidiEvent{};
    e.time = times[i];
    e.message = 0x90u | uint32_t(60 + i) << 8 | 100u << 16;
    SetMidiEventClock(&e, e.time);
  }
  auto* o = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
  o->ple_StartZeit = 1000;
  o->ple_EndZeit = o->ple_SourceEnd = total;
  o->ple_Project = midi;
  ListAddTail(&track->si_Objects, &o->ple_Node, &track->si_ObjectCount, -2);

  std::vector<float> bounce;
  ASSERT_EQ(BouncingIntern(vip, 0, total, &Collect, &bounce), 1);
  EXPECT_TRUE(g_midiJobs.empty());  // an audio bounce plays no MIDI

  ASSERT_EQ(PreLoadPlay(vip, 1.0, 1), 1);
  EXPECT_TRUE(midiPlayState().midiRunning);
  StartPlayback(vip, 0);
  for (int b = 0; b < 40 && PlaybackRunning.load(); ++b) {
    const int64_t before = std::atomic_ref<int64_t>(PlayUnits[0].outputCounter).load();
    plat::NullDeviceClock::step(1);
    RunMainUntil(
        [&] {
          return std::atomic_ref<int64_t>(PlayUnits[0].outputCounter).load() > before ||
                 !PlaybackRunning.load();
        },
        3000);
  }
  ASSERT_TRUE(RunMainUntil([] { return PlaybackRunning.load() == 0; }));
  StopPlayback(0x3);
  EXPECT_FALSE(midiPlayState().midiRunning);
  std::vector<std::pair<uint32_t, uint32_t>> notes;
  for (const auto& j : g_midiJobs)
    if ((j.second & 0xF0) == 0x90) notes.push_back(j);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].second, 0x90u | 60u << 8 | 100u << 16);
  EXPECT_NEAR(notes[0].first, (6800 - 2000) / 48.0, 1.0);
  EXPECT_NEAR(notes[1].first, (10400 - 2000) / 48.0, 1.0);
  SetMidiJobStarterForTesting(nullptr);
  SetMidiStopSleepForTesting(nullptr);
  midiPlaybackServices() = MidiPlaybackServices{};
  midiPlayClock() = MidiPlayClock{};
  o->ple_Project = nullptr;
  FreeProjektRecord(midi);
}
