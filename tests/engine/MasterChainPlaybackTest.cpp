// The master effect chain while the null device plays an arrangement: the
// play start binds the chain to the mix, the playback thread pulls every
// buffer through it, and the play stop stops it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "AudioEffects/AudioEffChain.h"
#include "AudioEffects/ChannelSettings.h"
#include "NewStyleMixer/model/MixerChannel.h"
#include "core/ProjectLifecycle.h"
#include "engine/VipRender.h"
#include "tests/AudioEffects/ChainTestSupport.h"
#include "tests/engine/PlaybackFixture.h"

using namespace enginetest;
using chaintest::ScriptedEffect;

namespace {

class MasterChainPlayback : public PlaybackTest {
 protected:
  bool manualClock() const override { return false; }
  void SetUp() override {
    PlaybackTest::SetUp();
    InstallVipRenderer();
    InstallMixerModelHooks();
    // The default play device of the options, which the engine plays
    // through and a new project's master outputs to.
    MainSettings.PlayDevice = kStereo;
  }
  void TearDown() override {
    StopPlayback(0x3);
    CloseAllAudioOutUnits();
    for (PlayUnit& u : PlayUnits) u.project = nullptr;
    SetPlayProject(nullptr);
    if (vip) DeleteProjekt(vip);
    PlaybackTest::TearDown();
  }
  ProjektInfo* vip = nullptr;
};

TEST_F(MasterChainPlayback, ThePlaybackThreadPullsEveryBufferThroughTheMasterChain) {
  const int frames = 44100;
  ProjektInfo* source = StereoProject(frames, 44100, false);
  ASSERT_TRUE(source);
  NewProjektParams w;
  w.np_Kind = kProjektKindVip;
  w.np_Tracks = 1;
  w.np_Length = frames;
  w.np_Name = "master";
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

  MasterSection* master = ExistingMasterSection(vip);
  ASSERT_NE(master, nullptr);
  EXPECT_EQ(master->output, kStereo);
  auto* member = new ScriptedEffect(81);
  auto* chain = new CAudioEffChain(0, 3);
  chain->ChainAdd(member);
  auto** entries = static_cast<IAudioEffect**>(std::calloc(1, sizeof(IAudioEffect*)));
  ASSERT_TRUE(entries);
  entries[0] = chain;
  master->effectChain = entries;
  master->effectCount = 1;

  ASSERT_EQ(PreLoadPlay(vip, 1.0, 1), 1);
  // Bound on this thread at the play start: playing, with the mix as input.
  const unsigned bound =
      EFFECT_GLOBAL_PLAYING | EFFECT_LOCAL_PLAYING | EFFECT_HAS_ASYNCH_FILL_FUNC;
  EXPECT_EQ(chain->GetStateFlags() & bound, bound);
  StartPlayback(vip, 0);
  ASSERT_TRUE(RunMainUntil([&] { return member->blocks.load() >= 4; }, 10000));
  EXPECT_EQ(PlaybackRunning.load(), 1);
  StopPlayback(0x3);
  CloseAllAudioOutUnits();
  DispatchFrameMessages();
  EXPECT_FALSE(chain->GetStateFlags() & (EFFECT_GLOBAL_PLAYING | EFFECT_LOCAL_PLAYING));
}

}  // namespace
