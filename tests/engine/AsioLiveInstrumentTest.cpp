// A live instrument that feeds a bus waits in the bus's live delay line for
// the bus's slower sources.
#include <gtest/gtest.h>

#include <memory>

#include "DSP/Dither.h"
#include "NewStyleMixer/model/MixerChannel.h"
#include "VST/VstPluginList.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "engine/ASIO/AsioInstruments.h"
#include "engine/ASIO/AsioLiveTracks.h"
#include "engine/BounceUnit.h"
#include "engine/EngineServices.h"
#include "engine/PlayUnit.h"
#include "engine/TrackRender.h"
#include "tests/engine/AsioTestSupport.h"
#include "tests/engine/ObjectRenderFixture.h"

using namespace asiotest;

namespace {

struct Synth {
  static inline float outputs[2][256];
};
MonitorProject g_synthView;
MonitorTrack g_synthTracks[2];
ProjektInfo* g_synthProject = nullptr;

class LiveInstrumentTest : public AsioHostTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    AsioHostTest::SetUp();
    MixFormat = kMixFormatFloat;
    savedStudio = MainSettings.StudioBuffer;
    MainSettings.StudioBuffer = 256;
    MainSettings.Flags4 =
        static_cast<int32_t>(kFlags4AsioMode | kFlags4EngineMonitoring | kFlags4PresizeMonitoring);
  }
  void TearDown() override {
    asioInstrumentHooks() = AsioInstrumentHooks{};
    FreeAsioLiveMemory();
    AsioHostTest::TearDown();
    if (arrangement) {
      ReleaseBounceUnit(arrangement->vip);
      for (SampleInfo* t : arrangement->tracks) FreeMixerChannel(t);
      FreeMasterSection(arrangement->vip);
      arrangement.reset();
    }
    MainSettings.StudioBuffer = savedStudio;
    engineServices() = EngineServices{};
    FreeSystemBase();
  }
  std::unique_ptr<objrendertest::TestArrangement> arrangement;
  int savedStudio = 0;
};

TEST_F(LiveInstrumentTest, AnInstrumentIntoABusIsDelayedToItsInputLatency) {
  arrangement = std::make_unique<objrendertest::TestArrangement>(2, 4000);
  ProjektInfo* vip = arrangement->vip;
  vip->pi_SampleRate = 48000;
  int index = 0;
  for (SampleInfo* t : arrangement->tracks) t->si_TrackIndex = index++;
  MixerChannel* source = GetMixerChannel(arrangement->tracks[0], 1);
  source->typeWord |= kChannelRoutedToBus;
  source->flags |= kStripPluginsOn;
  source->targetBus = 1;
  ASSERT_NE(AddVstPlugin(&source->prePlugins, 100, kVstPluginOn), nullptr);
  GetMixerChannel(arrangement->tracks[1], 1)->typeWord |= kChannelOutputBus;
  ASSERT_EQ(PrepareBounceUnit(vip, 0, 0), 1);
  VipRenderSet* set = FindVipRenderSet(vip);
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->tracks[1].latency[kLatInput], 100);

  auto& hooks = asioInstrumentHooks();
  hooks.count = [](ProjektInfo*) { return 1; };
  hooks.outputs = [](ProjektInfo*, int32_t) { return 2; };
  hooks.process = [](ProjektInfo*, int32_t, int32_t, int) { return true; };
  hooks.outputBuffer = [](ProjektInfo*, int32_t, int32_t n) -> const float* {
    return Synth::outputs[n];
  };
  hooks.latency = [](ProjektInfo*, int32_t) { return 0; };
  g_synthTracks[0] = MonitorTrack{};
  g_synthTracks[0].typeWord = kTypeToBusTrack;
  g_synthTracks[0].output = 1;
  g_synthTracks[1] = MonitorTrack{};
  g_synthTracks[1].typeWord = 0x2;
  g_synthTracks[1].instrumentOutputs[0] = 0;
  g_synthTracks[1].flags = kTrackInputMonitoring;
  g_synthView = MonitorProject{};
  g_synthView.tracks = g_synthTracks;
  g_synthView.trackCount = 2;
  g_synthView.instrumentOutputs = 2;
  g_synthProject = vip;
  asioHostHooks().mixerProject = [] { return g_synthProject; };
  SetMonitorProjectSource([](ProjektInfo*) { return &g_synthView; });
  ASSERT_EQ(OpenAsioDriver(0, 0, 0), 1);
  g_EngineRun.fetch_or(0x4);
  UpdateMonitoringMatrix(vip, 1);
  int32_t count = 0;
  ASSERT_NE(AsioMonitoringMatrix(&count), nullptr);
  const int32_t samples = g_AsioHost.bufferSize;
  ASSERT_EQ(samples, 256);
  PrepareLiveBusBuffers(vip, samples);
  ASSERT_TRUE(AsioLiveMemoryReady(2, g_AsioHost.outputBuffers, samples));

  auto ramp = [](int g) { return 0.001f * static_cast<float>(1 + g % 400); };
  AsioLiveTrackState state{};
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 256; ++i) {
      Synth::outputs[0][i] = ramp(256 * k + i);
      Synth::outputs[1][i] = -ramp(256 * k + i);
    }
    ResetAsioInstrumentsForSwitch(vip, 2, true);
    RenderLiveTrack(vip, g_synthView, 1, state, samples, 0, kLivePlaying | kLiveInputMode);
    const float* slice = g_AsioBusMix.mix + g_AsioBusMix.blockLength;
    for (int i = 0; i < 256; ++i) {
      const int g = 256 * k + i - 100;
      ASSERT_NEAR(slice[2 * i], g < 0 ? 0.0f : ramp(g), 1e-5f) << k << " " << i;
      ASSERT_NEAR(slice[2 * i + 1], g < 0 ? 0.0f : -ramp(g), 1e-5f) << k << " " << i;
    }
  }
}

}  // namespace
