// The live pass of the driver mode with the arrangement renderer's track
// state: sleep detection, the channel strip and the meters.
#include <gtest/gtest.h>

#include <vector>

#include "core/Settings.h"
#include "engine/ASIO/AsioLiveTracks.h"
#include "engine/EngineServices.h"
#include "NewStyleMixer/model/MixerChannel.h"
#include "VST/VstPluginList.h"
#include "engine/TrackRender.h"
#include "tests/engine/ArrangementFixture.h"

namespace {

int g_chainCalls = 0;
void countChain(ProjektInfo*, int32_t, float*, int32_t) { ++g_chainCalls; }
int shown(ProjektInfo*, SampleInfo*) { return 1; }

class LiveRender : public arrtest::ArrangementTest {
 protected:
  void SetUp() override {
    ArrangementTest::SetUp();
    savedFlags8 = MainSettings.Flags8;
    asioLiveHooks() = AsioLiveHooks{};
    g_chainCalls = 0;
  }
  void TearDown() override {
    MainSettings.Flags8 = savedFlags8;
    asioLiveHooks() = AsioLiveHooks{};
    FreeAsioLiveMemory();
    ArrangementTest::TearDown();
  }
  // One live pass over play data of the given level.
  void pass(float level) {
    std::fill(play.begin(), play.end(), level);
    state.playData = play.data();
    state.playSamples = 256;
    state.playKind = 0;
    RenderLiveTrack(arrangement->vip, view, 0, state, 256, 0, kLivePlaying | kLiveInputMode);
  }
  int32_t savedFlags8 = 0;
  MonitorTrack track;
  MonitorProject view;
  AsioLiveTrackState state{};
  std::vector<float> play = std::vector<float>(512);
};

TEST_F(LiveRender, ASilentTrackSleepsSkipsItsStripAndWakesWithSound) {
  auto& a = make(1, 4000);
  ProjektInfo* src = source(4000, 10, 10);
  a.add(0, 0, 4000, src, enginetest::Channel(src, 0));
  prepare();
  VipRenderSet* set = FindVipRenderSet(a.vip);
  ASSERT_NE(set, nullptr);
  TrackRenderState& rs = set->tracks[0];
  rs.releaseLength = 256;
  const int bounce = BounceRenderFlags;
  BounceRenderFlags = 0;  // live, not a bounce
  engineServices().isTrackStripShown = &shown;
  MainSettings.Flags8 |= 0x400000;
  asioLiveHooks().processTrackChain = &countChain;
  view.tracks = &track;
  view.trackCount = 1;
  view.monitoringFlags = kProjectMonitoringOn;
  ASSERT_TRUE(AsioLiveMemoryReady(1, 2, 256));

  pass(0.0f);  // one release length of silence puts it to sleep
  EXPECT_EQ(g_chainCalls, 1);
  EXPECT_TRUE(rs.state & kTrackSleeping);
  pass(0.0f);
  EXPECT_EQ(g_chainCalls, 1) << "a sleeping track with a silent slice skips its strip";
  pass(0.5f);
  EXPECT_EQ(g_chainCalls, 2) << "sound wakes it in the same buffer";
  EXPECT_FALSE(rs.state & kTrackSleeping);
  EXPECT_EQ(rs.meter.left[0], static_cast<int>(0.5f * 32767.0f));
  EXPECT_EQ(rs.meter.right[0], static_cast<int>(0.5f * 32767.0f));
  pass(1.0f);
  EXPECT_EQ(rs.meter.left[0], kMeterClipped);

  // Without the plug-in sleep option the track never sleeps.
  MainSettings.Flags8 &= ~0x400000;
  for (int i = 0; i < 4; ++i) pass(0.0f);
  EXPECT_EQ(g_chainCalls, 7);
  EXPECT_FALSE(rs.state & kTrackSleeping);
  BounceRenderFlags = bounce;
}

// Without a hook the renderer's channel strip processes the slice: a track
// volume below unity scales it.
TEST_F(LiveRender, TheRenderersStripProcessesTheSlice) {
  auto& a = make(1, 4000);
  ProjektInfo* src = source(4000, 10, 10);
  a.add(0, 0, 4000, src, enginetest::Channel(src, 0));
  channel(0)->volume = -16384;
  prepare();
  view.tracks = &track;
  view.trackCount = 1;
  view.monitoringFlags = kProjectMonitoringOn;
  ASSERT_TRUE(AsioLiveMemoryReady(1, 2, 256));
  pass(0.5f);
  const float* slice = g_AsioBusMix.mix;
  EXPECT_LT(slice[2 * 200], 0.5f * 0.9f);
  EXPECT_GT(slice[2 * 200], 0.0f);
}

MonitorProject* g_monitorView = nullptr;

// A track whose input the live pass monitors is left to it by the
// arrangement renderer; with monitoring off it plays its objects again.
TEST_F(LiveRender, AMonitoredTrackIsHeardThroughTheLivePassNotItsObjects) {
  auto& a = make(2, 4000);
  ProjektInfo* s0 = source(4000, 90, 30);
  ProjektInfo* s1 = source(4000, -40, 70);
  a.add(0, 0, 4000, s0, enginetest::Channel(s0, 0));
  a.add(1, 0, 4000, s1, enginetest::Channel(s1, 0));
  PlayUnit* u = prepare();
  MonitorTrack tracks[2];
  tracks[0].flags = kTrackInputMonitoring;
  view.tracks = tracks;
  view.trackCount = 2;
  view.monitoringFlags = kProjectMonitoringOn;
  g_monitorView = &view;
  SetMonitorProjectSource([](ProjektInfo*) { return g_monitorView; });
  const std::vector<float> r0 = objectsOf(0, 1024), r1 = objectsOf(1, 1024);
  const std::vector<float> monitored = render(u, 2);
  view.monitoringFlags = 0;
  const std::vector<float> played = render(u, 2);
  SetMonitorProjectSource(nullptr);
  for (int i = 0; i < 1024; ++i) {
    ASSERT_EQ(monitored[i], r1[i]) << i;
    ASSERT_EQ(played[i], r0[1024 + i] + r1[1024 + i]) << i;
  }
}

AsioLiveTrackState g_busStates[3];
AsioLiveTrackState* busStates(ProjektInfo*) { return g_busStates; }

// Two sources of a bus, one behind a 100-frame plug-in: the live path
// aligns them in the bus's live delay line.
TEST_F(LiveRender, SourcesOfABusMeetAlignedByTheirLatencies) {
  auto& a = make(3, 4000);
  for (int i = 0; i < 2; ++i) {
    channel(i)->typeWord |= kChannelRoutedToBus;
    channel(i)->targetBus = 2;
  }
  channel(0)->flags |= kStripPluginsOn;
  ASSERT_NE(AddVstPlugin(&channel(0)->prePlugins, 100, kVstPluginOn), nullptr);
  channel(2)->typeWord |= kChannelOutputBus;
  prepare();
  VipRenderSet* set = FindVipRenderSet(a.vip);
  ASSERT_EQ(set->tracks[2].latency[kLatInput], 100);
  PrepareLiveBusBuffers(a.vip, 256);
  ASSERT_GE(set->tracks[2].bus[1].capacity, (100 + 512) * 8);

  MonitorTrack tracks[3];
  for (int i = 0; i < 2; ++i) {
    tracks[i].typeWord = kTypeToBusTrack;
    tracks[i].output = 2;
  }
  tracks[2].typeWord = 0x2;
  view.tracks = tracks;
  view.monitoringFlags = kProjectMonitoringOn;
  ASSERT_TRUE(AsioLiveMemoryReady(3, 2, 256));
  const uint32_t flags = kLivePlaying | kLiveInputMode;
  view.trackCount = 0;
  RenderLiveTracks(a.vip, view, 256, 0, flags);  // playing already: no start fade
  view.trackCount = 3;
  asioLiveHooks().trackStates = &busStates;

  auto ramp = [](int g) { return 0.001f * static_cast<float>(1 + g % 500); };
  std::vector<float> data[2] = {std::vector<float>(512), std::vector<float>(512)};
  for (int k = 0; k < 4; ++k) {
    for (int s = 0; s < 2; ++s) {
      for (int i = 0; i < 256; ++i) data[s][2 * i] = data[s][2 * i + 1] = ramp(256 * k + i);
      g_busStates[s] = AsioLiveTrackState{0, data[s].data(), 256, 0};
    }
    g_busStates[2] = AsioLiveTrackState{};
    RenderLiveTracks(a.vip, view, 256, 0, flags);
    const float* bus = g_AsioBusMix.mix + 2 * g_AsioBusMix.blockLength;
    for (int i = 0; i < 256; ++i) {
      const int g = 256 * k + i - 100;
      const float want = g < 0 ? 0.0f : 2 * ramp(g);
      ASSERT_NEAR(bus[2 * i], want, 1e-5f) << "switch " << k << " frame " << i;
    }
  }
  EXPECT_EQ(set->tracks[2].bus[1].filled, 100) << "the delayed source's carry";
}

}  // namespace
