// A track's effect chain removed from its channel while the null device
// plays the arrangement: the engine keeps rendering, the chain leaves the
// strip at once and is freed only when playback stops (AddressSanitizer
// sees every access of the renderer).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "AudioEffects/AudioEffChain.h"
#include "AudioEffects/ChannelStrip.h"
#include "AudioEffects/EffectChainRelease.h"
#include "AudioEffects/EffectPlayStart.h"
#include "NewStyleMixer/model/MixerChannel.h"
#include "DSP/Dither.h"
#include "core/ProjectLifecycle.h"
#include "engine/TrackRender.h"
#include "engine/VipRender.h"
#include "tests/AudioEffects/ChainTestSupport.h"
#include "tests/engine/PlaybackFixture.h"

using namespace enginetest;
using chaintest::ScriptedEffect;

namespace {

class TrackChainRemoval : public PlaybackTest {
 protected:
  bool manualClock() const override { return false; }
  void SetUp() override {
    PlaybackTest::SetUp();
    InstallVipRenderer();
    InstallMixerModelHooks();
  }
  void TearDown() override {
    StopPlayback(0x3);
    CloseAllAudioOutUnits();
    for (PlayUnit& u : PlayUnits) u.project = nullptr;
    SetPlayProject(nullptr);
    // Frees the track and master records, and closes the source it used.
    if (vip) DeleteProjekt(vip);
    PlaybackTest::TearDown();
  }
  ProjektInfo* vip = nullptr;
};

}  // namespace

TEST_F(TrackChainRemoval, AChainRemovedWhileTheDevicePlaysIsFreedOnlyOnceTheEngineStops) {
  const int frames = 44100;
  ProjektInfo* source = StereoProject(frames, 44100, false);
  ASSERT_TRUE(source);
  NewProjektParams w;
  w.np_Kind = kProjektKindVip;
  w.np_Tracks = 1;
  w.np_Length = frames;
  w.np_Name = "removal";
  w.np_Folder = dir.path().c_str();
  vip = GlobalNewProjekt(&w);
  ASSERT_TRUE(vip);
  vip->pi_SampleRate = 44100;
  vip->pi_RangeInfo.ri_Left = 0;
  vip->pi_RangeInfo.ri_Right = frames;
  vip->pi_PlayMode &= ~0x8u;  // loop the range: playback runs until stopped
  auto* track = reinterpret_cast<SampleInfo*>(ListFirst(&vip->pi_Samples));
  ASSERT_TRUE(track);
  auto* object = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
  ASSERT_TRUE(object);
  object->ple_StartZeit = 0;
  object->ple_EndZeit = frames;
  object->ple_SourceStart = 0;
  object->ple_SourceEnd = frames;
  object->ple_Volume = 0xFFFF;
  object->ple_Project = source;
  object->ple_Sample = Channel(source, 0);
  LockSample(object->ple_Sample);  // the object's use, given back when it goes
  ListAddTail(&track->si_Objects, &object->ple_Node, &track->si_ObjectCount, -2);

  MixerChannel* channel = GetMixerChannel(track, 1);
  ASSERT_TRUE(channel);
  bool deleted = false;
  auto* member = new ScriptedEffect(81, 0.5f);
  member->deleted = &deleted;
  auto* chain = new CAudioEffChain(0, 3);
  chain->ChainAdd(member);
  auto** entries = static_cast<IAudioEffect**>(std::calloc(1, sizeof(IAudioEffect*)));
  ASSERT_TRUE(entries);
  entries[0] = chain;
  channel->effectChain = entries;
  channel->effectCount = 1;

  ResetUnstartedStripEntries();
  ASSERT_EQ(PreLoadPlay(vip, 1.0, 1), 1);
  // Started once by the play start, on this thread, with the unit's block.
  ASSERT_TRUE(chain->GetStateFlags() & EFFECT_GLOBAL_PLAYING);
  EXPECT_EQ(chain->GetFormat()->blockBytes % PlayUnits[0].framesPerBuffer, 0);
  EXPECT_EQ(chain->GetFormat()->blockBytes / PlayUnits[0].framesPerBuffer,
            MixFormat.load() == kMixFormat16 ? 4 : 8);
  StartPlayback(vip, 0);
  ASSERT_TRUE(RunMainUntil([&] { return member->blocks.load() >= 4; }, 10000));
  EXPECT_EQ(UnstartedStripEntries(), 0);

  ReleaseTrackAudioFX(track);
  EXPECT_EQ(channel->effectChain, nullptr);
  EXPECT_FALSE(deleted);  // the engine may still hold it
  const int processed = member->blocks.load();
  // The device plays on without the chain.
  const int64_t counter = std::atomic_ref<int64_t>(PlayUnits[0].outputCounter).load();
  ASSERT_TRUE(RunMainUntil(
      [&] { return std::atomic_ref<int64_t>(PlayUnits[0].outputCounter).load() > counter + 4; },
      10000));
  EXPECT_EQ(PlaybackRunning.load(), 1);
  EXPECT_FALSE(deleted);
  EXPECT_LE(member->blocks.load(), processed + 1);  // at most the block it was in
  StopPlayback(0x3);
  CloseAllAudioOutUnits();
  DispatchFrameMessages();
  EXPECT_TRUE(deleted);  // collected once the engine stopped
  EXPECT_EQ(RetiredChainCount(), 0);
}

// A deleted project frees its track and master records, with the chains
// they hold (the hook InstallMixerModelHooks installs).
TEST_F(TrackChainRemoval, DeletingTheProjectFreesItsTrackAndMasterRecords) {
  NewProjektParams w;
  w.np_Kind = kProjektKindVip;
  w.np_Tracks = 1;
  w.np_Length = 1000;
  w.np_Name = "records";
  w.np_Folder = dir.path().c_str();
  ProjektInfo* p = GlobalNewProjekt(&w);
  ASSERT_TRUE(p);
  bool trackGone = false, masterGone = false;
  auto chainOf = [](bool* gone) {
    auto* member = new ScriptedEffect(81);
    member->deleted = gone;
    auto* chain = new CAudioEffChain(0, 3);
    chain->ChainAdd(member);
    auto** entries = static_cast<IAudioEffect**>(std::calloc(1, sizeof(IAudioEffect*)));
    entries[0] = chain;
    return entries;
  };
  MixerChannel* channel =
      GetMixerChannel(reinterpret_cast<SampleInfo*>(ListFirst(&p->pi_Samples)), 1);
  ASSERT_TRUE(channel);
  channel->effectChain = chainOf(&trackGone);
  channel->effectCount = 1;
  MasterSection* master = GetMasterSection(p, 0, 0);
  ASSERT_TRUE(master);
  master->effectChain = chainOf(&masterGone);
  master->effectCount = 1;
  DeleteProjekt(p);
  EXPECT_TRUE(trackGone);
  EXPECT_TRUE(masterGone);
}

// A start that fails after the arrangement was prepared (here the output
// unit refuses the empty project) releases it again: no render set stays
// prepared with the track's chain started, and the engine is not left busy
// (which would keep removed chains aside for good).
TEST_F(TrackChainRemoval, AFailedStartReleasesThePreparedArrangement) {
  NewProjektParams w;
  w.np_Kind = kProjektKindVip;
  w.np_Tracks = 1;
  w.np_Length = 44100;
  w.np_Name = "failed start";
  w.np_Folder = dir.path().c_str();
  vip = GlobalNewProjekt(&w);
  ASSERT_TRUE(vip);
  vip->pi_SampleRate = 44100;
  auto* track = reinterpret_cast<SampleInfo*>(ListFirst(&vip->pi_Samples));
  ASSERT_TRUE(track);
  MixerChannel* channel = GetMixerChannel(track, 1);
  ASSERT_TRUE(channel);
  auto* chain = new CAudioEffChain(0, 3);
  chain->ChainAdd(new ScriptedEffect(81, 0.5f));
  auto** entries = static_cast<IAudioEffect**>(std::calloc(1, sizeof(IAudioEffect*)));
  ASSERT_TRUE(entries);
  entries[0] = chain;
  channel->effectChain = entries;
  channel->effectCount = 1;
  vip->pi_Length = 0;

  EXPECT_EQ(PreLoadPlay(vip, 1.0, 1), 0);
  EXPECT_EQ(FindVipRenderSet(vip), nullptr);
  EXPECT_FALSE(AnyVipRenderSetPrepared());
  EXPECT_FALSE(chain->GetStateFlags() & EFFECT_GLOBAL_PLAYING);
  EXPECT_FALSE(EffectEngineBusy());
}
