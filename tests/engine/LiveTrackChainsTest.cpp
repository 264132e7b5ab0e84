// The driver's buffers made again with another buffer size: track chains
// that still play under the old format are stopped and take the track's
// format, while the same buffer size leaves them playing.
#include <gtest/gtest.h>

#include <cstdlib>

#include "AudioEffects/AudioEffChain.h"
#include "AudioEffects/EffectPlayStart.h"
#include "NewStyleMixer/model/MixerChannel.h"
#include "core/ProjectLifecycle.h"
#include "engine/LiveTrackChains.h"
#include "tests/AudioEffects/ChainTestSupport.h"
#include "tests/engine/PlaybackFixture.h"

using namespace enginetest;
using chaintest::ScriptedEffect;

namespace {

class LiveTrackChains : public PlaybackTest {
 protected:
  void SetUp() override {
    PlaybackTest::SetUp();
    InstallMixerModelHooks();
  }
  void TearDown() override {
    SetEffectEngineFormat(1024, false);
    SetEffectLiveBufferFrames(0);
    if (vip) DeleteProjekt(vip);
    PlaybackTest::TearDown();
  }
  ProjektInfo* vip = nullptr;
};

TEST_F(LiveTrackChains, ANewDriverBufferSizeRestartsThePlayingTrackChains) {
  NewProjektParams w;
  w.np_Kind = kProjektKindVip;
  w.np_Tracks = 1;
  w.np_Length = 1000;
  w.np_Name = "formats";
  w.np_Folder = dir.path().c_str();
  vip = GlobalNewProjekt(&w);
  ASSERT_TRUE(vip);
  auto* track = reinterpret_cast<SampleInfo*>(ListFirst(&vip->pi_Samples));
  MixerChannel* channel = GetMixerChannel(track, 1);
  ASSERT_TRUE(channel);
  auto* chain = new CAudioEffChain(0, 3);
  chain->ChainAdd(new ScriptedEffect(81));
  auto** entries = static_cast<IAudioEffect**>(std::calloc(1, sizeof(IAudioEffect*)));
  ASSERT_TRUE(entries);
  entries[0] = chain;
  channel->effectChain = entries;
  channel->effectCount = 1;

  // The driver's first buffers; then the chain plays with 256-frame blocks.
  StartLiveTrackChains(nullptr, 512);
  SetEffectEngineFormat(256, false);
  ASSERT_EQ(StartTrackEffects(vip, track, 0, nullptr), 1);
  ASSERT_TRUE(chain->GetStateFlags() & EFFECT_GLOBAL_PLAYING);

  // The same buffer size again: nothing changes.
  StartLiveTrackChains(nullptr, 512);
  EXPECT_TRUE(chain->GetStateFlags() & EFFECT_GLOBAL_PLAYING);
  EXPECT_EQ(chain->GetFormat()->blockBytes, 256 * 8);

  // Another buffer size (and meanwhile another engine block): the chain
  // stops and takes the track's format of now.
  SetEffectEngineFormat(128, false);
  StartLiveTrackChains(nullptr, 64);
  EXPECT_FALSE(chain->GetStateFlags() & (EFFECT_GLOBAL_PLAYING | EFFECT_LOCAL_PLAYING));
  EXPECT_EQ(chain->GetFormat()->blockBytes, 128 * 8);
  EXPECT_FALSE(chain->ChainGetAt(0)->GetStateFlags() & EFFECT_GLOBAL_PLAYING);
}

}  // namespace
