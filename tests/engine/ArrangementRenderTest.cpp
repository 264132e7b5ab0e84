#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "AudioEffects/AudioEffChain.h"
#include "AudioEffects/EffectHostServices.h"
#include "AudioEffects/EffectPlayStart.h"
#include "VST/HostTimeInfo.h"
#include "core/Memory.h"
#include "core/SettingsSwitches.h"
#include "engine/BusDelay.h"
#include "engine/DeviceFormats.h"
#include "engine/MixBuffer.h"
#include "engine/PluginLatency.h"
#include "engine/StripStages.h"
#include "engine/UnitBlockRing.h"
#include "tests/AudioEffects/ChainTestSupport.h"
#include "tests/engine/ArrangementFixture.h"

using namespace arrtest;

namespace {

class Arrangement : public ArrangementTest {};

TEST_F(Arrangement, TracksOfDifferentPluginLatencyMeetSampleExactly) {
  auto& a = make(2, 4000);
  ProjektInfo* src = source(4000, 100, -50);
  a.add(0, 0, 3000, src, enginetest::Channel(src, 0));
  a.add(1, 0, 3000, src, enginetest::Channel(src, 0));
  MixerChannel* late = channel(1);
  late->flags |= kStripPluginsOn;
  ASSERT_NE(AddVstPlugin(&late->prePlugins, 100, kVstPluginOn), nullptr);
  PlayUnit* u = prepare();
  VipRenderSet* set = FindVipRenderSet(a.vip);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->pluginLatency, 100);
  EXPECT_EQ(u->minLatency, 100);
  EXPECT_EQ(TrackOutputDelay(u, &set->tracks[0], 100), 100);
  EXPECT_EQ(TrackOutputDelay(u, &set->tracks[1], 100), 0);

  const std::vector<float> ref = objectsOf(0, 3584);
  ASSERT_NE(ref[2 * 500], 0.0f);
  const std::vector<float> out = render(u, 14);
  for (size_t i = 0; i < ref.size(); ++i) ASSERT_EQ(out[i], 2 * ref[i]) << "value " << i;
}

// A live track rendered ahead keeps the others undelayed: its strip is
// pre-rolled with the frames its latency skips, in the first block.
TEST_F(Arrangement, ATrackRenderedAheadPreRollsItsStripAndDelaysNobody) {
  auto& a = make(2, 4000);
  ProjektInfo* src = source(4000, 100, -50);
  a.add(0, 0, 3000, src, enginetest::Channel(src, 0));
  a.add(1, 0, 3000, src, enginetest::Channel(src, 0));
  MixerChannel* live = channel(1);
  live->flags |= kStripPluginsOn;
  ASSERT_NE(AddVstPlugin(&live->prePlugins, 300, kVstPluginOn), nullptr);
  a.tracks[1]->si_TrackFlags |= kTrackRenderedAhead;
  PlayUnit* u = prepare();
  VipRenderSet* set = FindVipRenderSet(a.vip);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->pluginLatency, 0);
  EXPECT_EQ(set->tracks[1].latency[kLatSkipped], 300);
  EXPECT_EQ(set->tracks[1].pendingPreroll, 300);
  EXPECT_EQ(TrackOutputDelay(u, &set->tracks[1], 0), 0);

  const std::vector<float> ref = objectsOf(0, 3584);
  const std::vector<float> out = render(u, 14);
  EXPECT_EQ(set->tracks[1].pendingPreroll, 0);
  for (size_t i = 0; i < ref.size(); ++i) ASSERT_EQ(out[i], 2 * ref[i]) << "value " << i;
}

TEST_F(Arrangement, PreRollRunsInTheWorkedExampleChunks) {
  auto& a = make(1, 20000);
  ProjektInfo* src = source(20000, 10, 10);
  a.add(0, 0, 20000, src, enginetest::Channel(src, 0));
  channel(0)->flags |= kStripPluginsOn;
  AddVstPlugin(&channel(0)->prePlugins, 1000, kVstPluginOn);
  PlayUnit* u = prepare();
  EXPECT_EQ(u->latencyPreroll, 1000);
  SyncUnitRegion(u, nullptr);
  ASSERT_EQ(RenderUnitBuffer(u, 0, -1, 0, 1), 1);
  // One buffer record per pre-roll chunk, then the audible buffer.
  const int expected[] = {232, 256, 256, 256, 256};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(u->unitBufferRecords[i].endPosition - u->unitBufferRecords[i].startPosition,
              expected[i])
        << "record " << i;
  EXPECT_EQ(u->bufferRecordIndex, 5);
  EXPECT_EQ(u->latencyPreroll, 0);
  EXPECT_EQ(u->readPosition, 1000 + 256);
  EXPECT_EQ(GetHostTimeContext(-1)->blocks, 5u);
  EXPECT_STREQ(PluginLatencyStatusText(a.vip), "Plugin Latency 1000 smpl (20 ms)");
  // The first audible frame is the project's first frame.
  const std::vector<float> ref = objectsOf(0, 256);
  ASSERT_NE(ref[100], 0.0f);
  for (int i = 0; i < 512; ++i) ASSERT_EQ(u->mixBuffer[i], ref[i]) << i;
}

TEST_F(Arrangement, TheLookAheadServesShortRequestsWithTheSameAudio) {
  const auto ini = (dir / "corvadyne.ini").string();
  testkit::writeFile(ini, "[Setup]\nMultiCPUExtension1010=0\n");
  LoadIniSwitches(ini.c_str());
  LoadIniTypedSettings(ini.c_str());
  std::vector<float> outputs[2];
  for (int look : {0, 1}) {
    SetIniValue(135, look ? 4 : 0);  // "MultiCPUExtension1010" bit 2
    auto& a = make(1, 20000);
    ProjektInfo* src = source(20000, 10, 10);
    a.add(0, 0, 20000, src, enginetest::Channel(src, 0));
    channel(0)->flags |= kStripPluginsOn;
    AddVstPlugin(&channel(0)->prePlugins, 1000, kVstPluginOn);
    PlayUnit* u = prepare();
    outputs[look] = render(u, 3);
    // The 232-frame pre-roll chunk rendered a whole buffer ahead; the next
    // chunk took the rest of it.
    EXPECT_EQ(u->floatWork.offset, look ? 256 : 0);
    EXPECT_EQ(u->floatWork.frames, 0);
    ReleaseBounceUnit(a.vip);
    for (SampleInfo* t : a.tracks) FreeMixerChannel(t);
    FreeMasterSection(a.vip);
    arrangement.reset();
  }
  ResetIniSwitches();
  ASSERT_NE(outputs[0][100], 0.0f);
  EXPECT_EQ(outputs[0], outputs[1]);
}

TEST_F(Arrangement, LatencyStatusTextAndTrackStarts) {
  struct Case {
    int rate, latency;
    const char* text;
  } cases[] = {{48000, 1024, "Plugin Latency 1024 smpl (21 ms)"},
               {0, 1024, "Plugin Latency 1024 smpl (23 ms)"},
               {44100, 0, ""}};
  for (const Case& c : cases) {
    auto& a = make(1, 1000);
    a.vip->pi_SampleRate = c.rate;
    channel(0)->flags |= kStripPluginsOn;
    if (c.latency) AddVstPlugin(&channel(0)->prePlugins, c.latency, kVstPluginOn);
    ASSERT_NE(PrepareVipRenderSet(a.vip, 4096), nullptr);
    ComputePluginLatency(a.vip);
    EXPECT_STREQ(PluginLatencyStatusText(a.vip), c.text) << c.rate;
    ReleaseVipRenderSet(a.vip);
    FreeMixerChannel(a.tracks[0]);
    FreeMasterSection(a.vip);
    arrangement.reset();
  }

  // Offsets -100 and +50: the earliest start is -50.
  auto& a = make(2, 1000);
  channel(0)->latencyOffset = -100;
  channel(1)->latencyOffset = 50;
  VipRenderSet* set = PrepareVipRenderSet(a.vip, 4096);
  ASSERT_NE(set, nullptr);
  ComputePluginLatency(a.vip);
  EXPECT_EQ(set->tracks[0].latency[kLatInput], 150);
  EXPECT_EQ(set->tracks[1].latency[kLatInput], 0);
  EXPECT_EQ(set->pluginLatency, 150);

  // Compensation off: no latency, no text.
  a.vip->pi_Options |= kPiOptionNoLatencyCompensation;
  ComputePluginLatency(a.vip);
  EXPECT_EQ(set->pluginLatency, 0);
  EXPECT_STREQ(PluginLatencyStatusText(a.vip), "");
  ReleaseVipRenderSet(a.vip);
}

TEST_F(Arrangement, WildLatenciesAreBounded) {
  auto& a = make(3, 1000);
  ProjektInfo* src = source(1000, 10, 10);
  a.add(0, 0, 1000, src, enginetest::Channel(src, 0));
  channel(0)->latencyOffset = -2000000000;  // as a damaged project may hold
  channel(1)->latencyOffset = 2000000000;
  channel(2)->flags |= kStripPluginsOn;
  for (int i = 0; i < 3; ++i) AddVstPlugin(&channel(2)->prePlugins, 2000000000, kVstPluginOn);
  VipRenderSet* set = PrepareVipRenderSet(a.vip, 4096);
  ASSERT_NE(set, nullptr);
  ComputePluginLatency(a.vip);
  EXPECT_GE(set->pluginLatency, 0);
  EXPECT_LE(set->pluginLatency, kMaxLatencyFrames);
  for (int i = 0; i < 3; ++i) EXPECT_LE(set->tracks[i].latency[kLatInput], 2 * kMaxLatencyFrames);
  ReleaseVipRenderSet(a.vip);
}

TEST_F(Arrangement, QuietSendsDoNotRaiseTheirBusLatency) {
  for (float gain : {0.00002f, 0.5f}) {
    auto& a = make(2, 1000);
    MixerChannel* sender = channel(0);
    sender->flags |= kStripPluginsOn;
    AddVstPlugin(&sender->prePlugins, 64, kVstPluginOn);
    SetAuxSend(sender, 0, AuxSend{1, 0, gain});
    channel(1)->typeWord = kChannelAuxBus;
    VipRenderSet* set = PrepareVipRenderSet(a.vip, 4096);
    ASSERT_NE(set, nullptr);
    ComputePluginLatency(a.vip);
    EXPECT_EQ(set->tracks[1].latency[kLatMinInput], gain > 0.001f ? 64 : 0) << gain;
    ReleaseVipRenderSet(a.vip);
    for (SampleInfo* t : a.tracks) FreeMixerChannel(t);
    FreeMasterSection(a.vip);
    arrangement.reset();
  }
}

TEST_F(Arrangement, BusesAndSendsAlignWithTheirSources) {
  // 0 routed into output bus 2 (post plug-in of 300); 1 straight out with
  // its volume and a pre-fader send of 0.5 into aux bus 3.
  auto& a = make(4, 6000);
  ProjektInfo* s0 = source(6000, 120, 80);
  ProjektInfo* s1 = source(6000, -70, 90);
  a.add(0, 100, 3000, s0, enginetest::Channel(s0, 0));
  a.add(1, 0, 3500, s1, enginetest::Channel(s1, 0), 200);
  channel(0)->typeWord = kChannelRoutedToBus;
  channel(0)->targetBus = 2;
  MixerChannel* bus = channel(2);
  bus->typeWord = kChannelOutputBus;
  bus->flags |= kStripPluginsOn;
  AddVstPlugin(&bus->postPlugins, 300, kVstPluginOn);
  MixerChannel* direct = channel(1);
  direct->volume = 10000;
  direct->pan = 8000;
  SetAuxSend(direct, 0, AuxSend{3, kSendPreFader, 0.5f});
  channel(3)->typeWord = kChannelAuxBus;
  PlayUnit* u = prepare();
  VipRenderSet* set = FindVipRenderSet(a.vip);
  EXPECT_EQ(set->pluginLatency, 300);
  EXPECT_EQ(set->tracks[3].latency[kLatInput], 300);

  const int64_t total = 4096;
  const std::vector<float> r0 = objectsOf(0, total), r1 = objectsOf(1, total);
  ASSERT_NE(r0[2 * 200], 0.0f);
  ASSERT_NE(r1[2 * 200], 0.0f);
  const std::vector<float> out = render(u, 16);
  const double g = VolumeFactor(10000);
  for (int64_t f = 0; f < total; ++f) {
    const double l = r0[2 * f] + r1[2 * f] * g * BalanceLeft(8000) + 0.5 * r1[2 * f];
    const double r = r0[2 * f + 1] + r1[2 * f + 1] * g * BalanceRight(8000) + 0.5 * r1[2 * f + 1];
    ASSERT_NEAR(out[2 * f], l, 1e-6) << "frame " << f;
    ASSERT_NEAR(out[2 * f + 1], r, 1e-6) << "frame " << f;
  }
}

TEST_F(Arrangement, RoutesAndSendsOnlyGoToLaterTracks) {
  // Track 1 is routed to bus 0 (earlier): not summed anywhere. Track 2
  // sends to aux 0 (earlier, ignored) and to itself, which takes flag 0x8.
  auto& a = make(3, 2000);
  ProjektInfo* src = source(2000, 60, 60);
  a.add(1, 0, 2000, src, enginetest::Channel(src, 0));
  channel(0)->typeWord = kChannelOutputBus | kChannelAuxBus;
  channel(1)->typeWord = kChannelRoutedToBus;
  channel(1)->targetBus = 0;
  PlayUnit* u = prepare();
  const std::vector<float> out = render(u, 2);
  for (float v : out) ASSERT_EQ(v, 0.0f);
  ReleaseBounceUnit(a.vip);

  VipRenderSet* set = PrepareVipRenderSet(a.vip, 8192);
  ASSERT_NE(set, nullptr);
  channel(2)->typeWord = kChannelAuxBus;
  SetAuxSend(channel(2), 0, AuxSend{0, 0, 1.0f});
  SetAuxSend(channel(2), 1, AuxSend{2, 0, 1.0f});
  std::vector<float> block(2 * 64, 0.5f);
  SendRecord rec;
  rec.buffer = block.data();
  rec.frames = 64;
  ProcessAuxSends(a.vip, &set->tracks[2], 2, &rec, 0);
  EXPECT_EQ(set->tracks[0].bus[0].filled, 0);
  EXPECT_EQ(set->tracks[2].bus[0].filled, 0);
  channel(2)->auxSends->entries[1].flags = kSendToSelfOrPrevious;
  ProcessAuxSends(a.vip, &set->tracks[2], 2, &rec, 0);
  EXPECT_EQ(set->tracks[2].bus[0].filled, 64);
  EXPECT_EQ(set->tracks[0].bus[0].filled, 0);
  ReleaseVipRenderSet(a.vip);
}

TEST_F(Arrangement, SilentTracksSleepAndWakeInTheSameBlock) {
  auto& a = make(1, 50000);
  ProjektInfo* src = source(2000, 300, 300);
  a.add(0, 0, 1000, src, enginetest::Channel(src, 0));
  a.add(0, 40000, 41000, src, enginetest::Channel(src, 0));
  PlayUnit* u = prepare();
  TrackRenderState& t = FindVipRenderSet(a.vip)->tracks[0];
  int sleptAt = -1;
  std::vector<float> out;
  for (int b = 0; b < 170; ++b) {
    const std::vector<float> block = render(u, 1);
    if (sleptAt < 0 && (t.state & kTrackSleeping)) sleptAt = b * 256;
    out.insert(out.end(), block.begin(), block.end());
  }
  // Silent from frame 1000: asleep once 32000 silent frames were counted.
  EXPECT_GE(sleptAt, 1000 + 32000 - 256);
  EXPECT_LE(sleptAt, 1000 + 32000 + 256);
  EXPECT_FALSE(t.state & kTrackSleeping);
  const std::vector<float> ref = objectsOf(0, 170 * 256);
  for (int f = 39900; f < 41100; ++f) ASSERT_EQ(out[2 * f], ref[2 * f]) << "frame " << f;
  EXPECT_NE(out[2 * 40000], 0.0f);
}

TEST_F(Arrangement, AShortLoopRegionRepeatsInsideOneBuffer) {
  MainSettings.StudioBuffer = 512;
  auto& a = make(1, 1000);
  ProjektInfo* src = source(1000, 50, -50);
  a.add(0, 0, 1000, src, enginetest::Channel(src, 0));
  a.vip->pi_PlayMode = 0;  // loop
  a.vip->pi_RangeInfo.ri_Left = 100;
  a.vip->pi_RangeInfo.ri_Right = 200;
  PlayUnit* u = prepare();
  const std::vector<float> ref = objectsOf(0, 200);
  ASSERT_NE(ref[2 * 150], 0.0f);
  const std::vector<float> first = render(u, 1);
  EXPECT_EQ(u->readPosition, 100 + 412 % 100);
  EXPECT_TRUE(u->flags & kUnitRegionWrapped);
  const std::vector<float> second = render(u, 1);
  for (int j = 0; j < 512; ++j) {
    ASSERT_EQ(first[2 * j], ref[2 * (100 + j % 100)]) << j;
    ASSERT_EQ(second[2 * j + 1], ref[2 * (100 + (512 + j) % 100) + 1]) << j;
  }
}

// At each loop wrap the objects' effects stop their local play and start
// again from the region start with the next block read: the loop keeps
// sounding through them.
TEST_F(Arrangement, ALoopWrapRestartsTheObjectsEffectsAndTheyPlayOn) {
  const auto ini = (dir / "corvadyne.ini").string();
  testkit::writeFile(ini, "[Setup]\nMultiCPUExtension1010=0\n");
  LoadIniSwitches(ini.c_str());
  LoadIniTypedSettings(ini.c_str());
  ASSERT_EQ(GetIniValue(135) & 8, 0);  // every track's objects restart
  MainSettings.StudioBuffer = 512;
  auto& a = make(1, 1000);
  ProjektInfo* src = source(1000, 50, -50);
  PlayListEntry* o = a.add(0, 0, 1000, src, enginetest::Channel(src, 0));
  a.vip->pi_PlayMode = 0;  // loop
  a.vip->pi_RangeInfo.ri_Left = 100;
  a.vip->pi_RangeInfo.ri_Right = 400;
  const std::vector<float> ref = objectsOf(0, 400);
  chaintest::Log log;
  chaintest::Held chain(new CAudioEffChain(0, 3));
  chain->ChainAdd(new chaintest::ScriptedEffect(81, 0.5f, 0.0f, &log, "h"));
  IAudioEffect* effects[1] = {chain.effect};
  o->ple_EffectChain = effects;
  o->ple_EffectCount = 1;
  PlayUnit* u = prepare();  // the play start starts the object's chain
  ASSERT_TRUE(chain->GetStateFlags() & EFFECT_GLOBAL_PLAYING);
  auto* ext = static_cast<ObjectExtData*>(GetObjectExtData(o, 1));
  ASSERT_NE(ext, nullptr);
  ext->effectPlayWord = 7;
  auto lstops = [&] { return int(std::count(log.calls.begin(), log.calls.end(), "h:lstop")); };
  const std::vector<float> first = render(u, 1);  // 100 to 400, then 100 to 312
  EXPECT_TRUE(u->flags & kUnitRegionWrapped);
  EXPECT_EQ(lstops(), 1);
  EXPECT_EQ(ext->effectPlayWord, 0);
  const std::vector<float> second = render(u, 1);  // from 312: one more wrap
  EXPECT_EQ(lstops(), 2);
  EXPECT_TRUE(chain->GetStateFlags() & EFFECT_LOCAL_PLAYING);
  for (int j = 0; j < 512; ++j) {
    const int f = 100 + j % 300, g = 100 + (512 + j) % 300;
    ASSERT_FLOAT_EQ(first[2 * j], 0.5f * ref[2 * f]) << j;
    ASSERT_FLOAT_EQ(second[2 * j + 1], 0.5f * ref[2 * g + 1]) << j;
  }
  ReleaseBounceUnit(a.vip);
  o->ple_EffectChain = nullptr;
  o->ple_EffectCount = 0;
  ResetIniSwitches();
}

// A play start wakes a sleeping track of the prepared set and forgets its
// counted silence, unless the engine monitors the track's input.
TEST_F(Arrangement, APlayStartWakesASleepingTrackUnlessItsInputIsMonitored) {
  InstallChannelStripStages();
  auto& a = make(2, 1000);
  VipRenderSet* set = PrepareVipRenderSet(a.vip, 4096);
  ASSERT_NE(set, nullptr);
  static SampleInfo* monitored = nullptr;
  monitored = a.tracks[1];
  effectHostServices().trackMonitorsInput = [](ProjektInfo*, SampleInfo* t) {
    return t == monitored;
  };
  for (int i = 0; i < 2; ++i) {
    set->tracks[i].state = kTrackSleeping | kTrackChainBypassed;
    set->tracks[i].silenceCounter = 5000;
  }
  PrepareProjectEffects(a.vip, kPrepareEffectsStateOnly);
  EXPECT_EQ(set->tracks[0].state, kTrackChainBypassed);
  EXPECT_EQ(set->tracks[0].silenceCounter, 0);
  EXPECT_EQ(set->tracks[1].state, kTrackSleeping | kTrackChainBypassed);
  EXPECT_EQ(set->tracks[1].silenceCounter, 5000);
  effectHostServices().trackMonitorsInput = nullptr;
  ReleaseVipRenderSet(a.vip);
}

TEST_F(Arrangement, APlayOnceEndLeavesTheRestSilentAndReturnsToTheStart) {
  auto& a = make(1, 1000);
  ProjektInfo* src = source(1000, 50, 50);
  a.add(0, 0, 1000, src, enginetest::Channel(src, 0));
  a.vip->pi_RangeInfo.ri_Left = 0;
  a.vip->pi_RangeInfo.ri_Right = 300;
  PlayUnit* u = prepare();
  const std::vector<float> out = render(u, 2);
  EXPECT_NE(out[2 * 299], 0.0f);
  for (int j = 300; j < 512; ++j) ASSERT_EQ(out[2 * j], 0.0f) << j;
  EXPECT_EQ(u->endState, 1);
  EXPECT_EQ(u->unitPosition, u->loopStart);
}

TEST_F(Arrangement, ARestartPlaysTheRangeOnceFromItsStart) {
  MainSettings.StudioBuffer = 512;
  auto& a = make(1, 2000);
  ProjektInfo* src = source(2000, 40, 40);
  a.add(0, 0, 2000, src, enginetest::Channel(src, 0));
  a.vip->pi_RangeInfo.ri_Left = 0;
  a.vip->pi_RangeInfo.ri_Right = 300;
  a.vip->pi_PlayMode = kPlayRestart;
  PlayUnit* u = prepare();
  const std::vector<float> ref = objectsOf(0, 512);
  const std::vector<float> out = render(u, 1);
  for (int j = 0; j < 300; ++j) ASSERT_EQ(out[2 * j], ref[2 * j]) << j;
  for (int j = 300; j < 512; ++j) ASSERT_EQ(out[2 * j], ref[2 * (j - 300)]) << j;
  EXPECT_TRUE(u->flags & kUnitRestarted);
  EXPECT_EQ(u->playFlags, kPlayFromStart);
  EXPECT_EQ(u->unitPosition, 212);
  EXPECT_EQ(u->readPosition, 212);
}

TEST_F(Arrangement, ABlockDelayedPastItsEndGoesWholeIntoTheRing) {
  auto& a = make(2, 4000);
  ProjektInfo* src = source(4000, 100, 100);
  a.add(0, 0, 4000, src, enginetest::Channel(src, 0));
  channel(1)->flags |= kStripPluginsOn;
  AddVstPlugin(&channel(1)->prePlugins, 512, kVstPluginOn);
  PlayUnit* u = prepare();
  VipRenderSet* set = FindVipRenderSet(a.vip);
  ASSERT_EQ(u->minLatency, 512);
  VipRenderContext& c = vipRenderContext();
  c.project = a.vip;
  c.set = set;
  c.speed = 1.0;
  std::vector<float> mix(512, 0.0f);
  ASSERT_NE(u->blockRing, nullptr);
  EXPECT_EQ(RenderTrack(a.vip, &set->tracks[0], u, &c, mix.data(), u->sharedRenderBuffer,
                        reinterpret_cast<float*>(u->channelBuffers[0]), 0, 256, 0, -1, nullptr),
            1);
  for (float v : mix) ASSERT_EQ(v, 0.0f);
  const UnitBlockSlot& carry = u->blockRing->latency;
  EXPECT_EQ(carry.filled, 512);
  const std::vector<float> ref = objectsOf(0, 256);
  const auto* held = reinterpret_cast<const float*>(carry.data);
  for (int i = 0; i < 512; ++i) {
    ASSERT_EQ(held[i], 0.0f) << i;
    ASSERT_EQ(held[512 + i], ref[i]) << i;
  }
}

int LiveMode(ProjektInfo*, void*, int) { return 1; }

TEST_F(Arrangement, InLiveModeTracksGoIntoTheirCaptureRecordsNotTheMix) {
  auto& a = make(1, 2000);
  ProjektInfo* src = source(2000, 70, -70);
  a.add(0, 0, 2000, src, enginetest::Channel(src, 0));
  engineServices().getLiveInputMode = &LiveMode;
  VipRenderSet* set = PrepareVipRenderSet(a.vip, 256 * 8 + 1000);
  ASSERT_NE(set, nullptr);
  ComputePluginLatency(a.vip);
  TrackRenderState& t = set->tracks[0];
  ASSERT_NE(t.capture[3].storage, nullptr);
  PlayUnit unit{};
  unit.project = a.vip;
  unit.bufferRecordIndex = 3;
  unit.sharedRenderBytes = 256 * 8;
  std::vector<float> mix(512, 0.0f), track(512 + 250), scratch(512 + 250);
  VipRenderContext c;
  c.project = a.vip;
  c.set = set;
  TrackBlockRecord block;
  block.liveMode = 1;
  ASSERT_EQ(RenderTrack(a.vip, &t, &unit, &c, mix.data(), track.data(), scratch.data(), 0, 256, 0,
                        -1, &block),
            1);
  for (float v : mix) ASSERT_EQ(v, 0.0f);
  const std::vector<float> ref = objectsOf(0, 256);
  EXPECT_EQ(t.capture[3].filled, 256);
  for (int i = 0; i < 512; ++i) ASSERT_EQ(t.capture[3].storage[i], ref[i]) << i;
  ReleaseVipRenderSet(a.vip);
}

TEST_F(Arrangement, CapturedTrackOutputStaysInsideItsRecord) {
  BusBuffer record;
  ASSERT_EQ(PrepareBusBuffer(&record, 8), 2);  // 126 frames of room
  const int room = record.capacity / 8;
  std::vector<float> source(2 * 4096, 0.25f);
  PlayUnit unit{};
  unit.sharedRenderBytes = 4096 * 8;
  CaptureTrackOutput(&unit, nullptr, nullptr, &record, 50, source.data(), 0, 4096, 0);
  EXPECT_EQ(record.filled, room);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(record.storage[i], 0.0f);  // the gap before 50
  EXPECT_EQ(record.storage[2 * room - 1], 0.25f);
  CaptureTrackOutput(&unit, nullptr, nullptr, &record, room + 10, source.data(), 0, 16, 0);
  EXPECT_EQ(record.filled, room);
  FreeBusStorage(&record);
}

std::atomic<int> g_heapCalls{0};
void* countingHeap(size_t bytes) {
  g_heapCalls.fetch_add(1);
  return std::malloc(bytes);
}

TEST_F(Arrangement, RenderingBuffersTakesNoTypedMemory) {
  auto& a = make(3, 20000);
  ProjektInfo* src = source(20000, 30, 30);
  for (int t = 0; t < 2; ++t) a.add(t, 0, 20000, src, enginetest::Channel(src, 0));
  channel(0)->flags |= kStripPluginsOn;
  AddVstPlugin(&channel(0)->postPlugins, 200, kVstPluginOn);
  SetAuxSend(channel(1), 0, AuxSend{2, 0, 0.5f});
  channel(2)->typeWord = kChannelAuxBus;
  PlayUnit* u = prepare();
  render(u, 1);  // pools and logs warm up
  g_heapCalls = 0;
  SetHeapAllocForTesting(&countingHeap);
  render(u, 20);
  SetHeapAllocForTesting(nullptr);
  EXPECT_EQ(g_heapCalls.load(), 0);
}

TEST_F(Arrangement, TracksOfAnotherUnitGoIntoThatUnitsRing) {
  auto& a = make(2, 4000);
  ProjektInfo* src = source(4000, 80, 40);
  a.add(0, 0, 4000, src, enginetest::Channel(src, 0));
  a.add(1, 0, 4000, src, enginetest::Channel(src, 0), 500);
  channel(1)->outputDevice = 1;
  PlayUnit* u = prepare();
  a.vip->pi_OutputMode = 0;  // several outputs
  PlayUnit* other = &PlayUnits[1];
  ASSERT_EQ(AllocUnitBlockRing(other, 0, 256), 1);
  other->project = a.vip;
  other->state = 256;
  const std::vector<float> out = render(u, 2);
  const std::vector<float> r0 = objectsOf(0, 512), r1 = objectsOf(1, 512);
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(out[i], r0[i]) << i;
  std::vector<float> heard(512, -1.0f);
  int64_t at = 0;
  int frames = 256;
  EXPECT_EQ(ReadUnitBlocks(other, reinterpret_cast<uint8_t*>(heard.data()), &at, &frames), 1);
  EXPECT_EQ(at, 256);
  for (int i = 0; i < 512; ++i) ASSERT_EQ(heard[i], r1[i]) << i;
  FreeUnitBlockRing(other);
  *other = PlayUnit{};
}

// A track delayed into another unit's ring runs past each block's end: the
// overhang carries into the next blocks through slot and memory wraps.
TEST_F(Arrangement, DelayedFramesOfAnotherUnitCarryAcrossItsBlocks) {
  constexpr int kTotal = 40000, kBuffers = 150, kDelay = 300;
  auto& a = make(2, kTotal);
  ProjektInfo* src = source(kTotal, 70, 30);
  a.add(0, 0, kTotal, src, enginetest::Channel(src, 0));
  a.add(1, 0, kTotal, src, enginetest::Channel(src, 0));
  channel(0)->flags |= kStripPluginsOn;
  AddVstPlugin(&channel(0)->prePlugins, kDelay, kVstPluginOn);
  channel(1)->outputDevice = 1;
  PlayUnit* u = prepare();
  ASSERT_EQ(FindVipRenderSet(a.vip)->pluginLatency, kDelay);
  a.vip->pi_OutputMode = 0;
  PlayUnit* other = &PlayUnits[1];
  ASSERT_EQ(AllocUnitBlockRing(other, kDelay, 256), 1);
  other->project = a.vip;
  other->state = 256;
  other->minLatency = kDelay;
  std::vector<float> heard;
  std::vector<float> chunk(2 * 4096);
  for (int b = 0; b < kBuffers; ++b) {
    render(u, 1);
    int64_t at = 0;
    int frames = 4096;
    EXPECT_EQ(ReadUnitBlocks(other, reinterpret_cast<uint8_t*>(chunk.data()), &at, &frames), 0);
    heard.insert(heard.end(), chunk.begin(), chunk.begin() + 2 * (4096 - frames));
  }
  // The pre-roll's blocks and every buffer's block, each read once.
  ASSERT_EQ(heard.size(), 2u * (kDelay + kBuffers * 256));
  const std::vector<float> r1 = objectsOf(1, kTotal);
  for (size_t i = 0; i < heard.size(); ++i) {
    const float want = i < 2 * kDelay ? 0.0f : r1[i - 2 * kDelay];
    ASSERT_EQ(heard[i], want) << "frame " << i / 2;
  }
  FreeUnitBlockRing(other);
  *other = PlayUnit{};
}

TEST_F(Arrangement, TheSixteenBitMixSumsStraightIntoTheDeviceBuffer) {
  MixFormat = kMixFormat16;
  auto& a = make(2, 3000);
  ProjektInfo* src = source(3000, 100, -60);
  a.add(0, 0, 3000, src, enginetest::Channel(src, 0));
  a.add(1, 0, 3000, src, enginetest::Channel(src, 0));
  channel(1)->flags |= kStripPluginsOn;
  AddVstPlugin(&channel(1)->prePlugins, 64, kVstPluginOn);
  PlayUnit* u = prepare();
  // One track alone in the 16-bit mix, block by block.
  std::vector<int16_t> ref(2 * 1024);
  {
    ObjectRenderContext context;
    context.project = a.vip;
    std::vector<int16_t> scratch(2 * 256);
    for (int at = 0; at < 1024; at += 256) {
      int filled = 0;
      ASSERT_EQ(RenderTrackObjects(
                    nullptr, &context, a.tracks[0], reinterpret_cast<float*>(scratch.data()),
                    reinterpret_cast<float*>(ref.data() + 2 * at), at, 256, 0, 0, &filled),
                1);
    }
  }
  ASSERT_NE(ref[200], 0);
  std::vector<int16_t> out;
  for (int b = 0; b < 4; ++b) {
    SyncUnitRegion(u, nullptr);
    ASSERT_EQ(RenderUnitBuffer(u, 0, -1, 0, 0), 1);
    const auto* ring = reinterpret_cast<const int16_t*>(u->ringBuffers[u->ringIndex]);
    out.insert(out.end(), ring, ring + 512);
  }
  for (int i = 0; i < 2048; ++i) ASSERT_EQ(out[i], 2 * ref[i]) << i;
}

TEST_F(Arrangement, ReversePlayRendersTheRegionBackwards) {
  auto& a = make(1, 2000);
  ProjektInfo* src = source(2000, 50, 25);
  a.add(0, 0, 2000, src, enginetest::Channel(src, 0));
  a.vip->pi_PlayMode = kPiPlayModeReverse;  // loop backwards
  a.vip->pi_RangeInfo.ri_Left = 0;
  a.vip->pi_RangeInfo.ri_Right = 1024;
  PlayUnit* u = prepare();
  u->readPosition = u->unitPosition = u->loopEnd;
  const std::vector<float> ref = objectsOf(0, 1024);
  const std::vector<float> out = render(u, 1);
  for (int j = 0; j < 256; ++j) {
    ASSERT_EQ(out[2 * j], ref[2 * (1023 - j)]) << j;
    ASSERT_EQ(out[2 * j + 1], ref[2 * (1023 - j) + 1]) << j;
  }
  EXPECT_EQ(u->readPosition, 1024 - 256);
  EXPECT_TRUE(u->unitBufferRecords[0].flags & 8);
}

TEST_F(Arrangement, AlmostStoppedSpeedRendersSilenceButKeepsTheBufferRecord) {
  auto& a = make(1, 2000);
  ProjektInfo* src = source(2000, 50, 25);
  a.add(0, 0, 2000, src, enginetest::Channel(src, 0));
  PlayUnit* u = prepare();
  VipRenderContext& c = vipRenderContext();
  c = VipRenderContext{};
  c.project = a.vip;
  c.set = FindVipRenderSet(a.vip);
  c.speed = 0.0005;
  std::fill(u->mixBuffer, u->mixBuffer + 512, 3.0f);
  u->readPosition = 700;
  ASSERT_EQ(RenderVipBlock(&c, u, u->ringBuffers[0], u->mixBuffer, u->sharedRenderBuffer,
                           reinterpret_cast<float*>(u->channelBuffers[0]), 0, 256, -1, 1),
            1);
  for (int i = 0; i < 512; ++i) ASSERT_EQ(u->mixBuffer[i], 0.0f);
  EXPECT_EQ(u->unitBufferRecords[0].startPosition, 700);
  EXPECT_EQ(u->unitBufferRecords[0].endPosition, -1);
  EXPECT_EQ(u->bufferRecordIndex, 1);
  // Speeds other than 1 need a resample effect, which is missing: failure.
  c.speed = 1.5;
  EXPECT_EQ(RenderVipAtSpeed(u, &c, u->mixBuffer, u->sharedRenderBuffer,
                             reinterpret_cast<float*>(u->channelBuffers[0]), 0, 256, 0, -1),
            0);
}

TEST_F(Arrangement, PlaybackAppliesTheMasterOutputGainAndABounceDoesNot) {
  auto& a = make(1, 2000);
  ProjektInfo* src = source(2000, 100, 100);
  a.add(0, 0, 2000, src, enginetest::Channel(src, 0));
  PlayUnit* u = prepare();
  u->sampleKind = kSampleKindFloat;
  MasterOutputLevels().outputLevel = 0.5f;
  MasterOutputLevels().secondLevel = 0.5f;
  MasterOutputLevels().secondOn = 1;
  const std::vector<float> ref = objectsOf(0, 512);
  for (int offline : {1, 0}) {
    BounceRenderFlags = offline;
    SyncUnitRegion(u, nullptr);
    ASSERT_EQ(RenderUnitBuffer(u, 0, -1, 0, 0), 1);
    const auto* device = reinterpret_cast<const float*>(u->ringBuffers[u->ringIndex]);
    const int first = offline ? 0 : 512;
    for (int i = 0; i < 512; ++i)
      ASSERT_NEAR(device[i], ref[first + i] * (offline ? 1.0 : 0.25), 1e-6) << offline << " " << i;
  }
  MasterOutputLevels().outputLevel = 1.0f;
  MasterOutputLevels().secondLevel = 1.0f;
  MasterOutputLevels().secondOn = 0;
}

TEST_F(Arrangement, TheBounceUnitHasNoDeviceAndIsUndoneOnRelease) {
  MainSettings.BufferNumber = 14;  // read as 10
  auto& a = make(2, 2000);
  a.vip->pi_OutputMode = 0x10;
  struct Case {
    unsigned bounceFlags;
    int renderFlags;
  } cases[] = {{0, 1}, {0x100000, 0x41}, {0x80000, 3}};
  for (const Case& c : cases) {
    ASSERT_EQ(PrepareBounceUnit(a.vip, c.bounceFlags, 7), 1);
    EXPECT_EQ(BounceRenderFlags, c.renderFlags) << c.bounceFlags;
    EXPECT_EQ(GetBounceValue(), 7);
    PlayUnit* u = &PlayUnits[0];
    EXPECT_EQ(u->state, 256);
    EXPECT_EQ(u->deviceIndex, -1);
    EXPECT_EQ(u->clockMaster, 1);
    EXPECT_EQ(u->bufferCount, 10);
    EXPECT_EQ(a.vip->pi_OutputMode, 1u);  // one output while bouncing
    for (int i = 0; i < 10; ++i) EXPECT_NE(u->ringBuffers[i], nullptr) << i;
    EXPECT_NE(u->mixBuffer, nullptr);
    EXPECT_EQ(u->blockRing, nullptr);  // no latency, one output
    EXPECT_EQ(MasterRecordsOutput(a.vip, u), 0);
    ReleaseBounceUnit(a.vip);
    EXPECT_EQ(BounceRenderFlags, 0);
    EXPECT_EQ(u->state, 0);
    EXPECT_EQ(u->mixBuffer, nullptr);
    EXPECT_EQ(u->ringBuffers[0], nullptr);
    EXPECT_EQ(a.vip->pi_OutputMode, 0x10u);
    EXPECT_EQ(FindVipRenderSet(a.vip), nullptr);
  }
  // Closing what was never opened frees nothing.
  PlayUnit fresh{};
  CloseDevicelessUnit(&fresh);
  EXPECT_EQ(fresh.state, 0);
  // A project without length is refused.
  a.vip->pi_Length = 0;
  EXPECT_EQ(PrepareBounceUnit(a.vip, 0, 0), 0);
  EXPECT_EQ(BounceRenderFlags, 0);
  EXPECT_EQ(a.vip->pi_OutputMode, 0x10u);
}

// A bounce waits for a track's insert chain that the main thread holds for
// a moment (its stop, a member's removal): the bounced block went through
// the chain instead of passing it.
TEST_F(Arrangement, ABounceWaitsForAnInsertChainHeldForAMoment) {
  InstallMixerModelHooks();  // the play start finds the track's chain
  auto& a = make(1, 2000);
  ProjektInfo* src = source(2000, 100, 100);
  a.add(0, 0, 2000, src, enginetest::Channel(src, 0));
  auto* chain = new CAudioEffChain(0, 3);
  chain->ChainAdd(new chaintest::ScriptedEffect(81, 0.5f));
  // The channel owns its chain: freed with it.
  auto** entries = static_cast<IAudioEffect**>(std::calloc(1, sizeof(IAudioEffect*)));
  ASSERT_TRUE(entries);
  entries[0] = chain;
  MixerChannel* ch = channel(0);
  ch->effectChain = entries;
  ch->effectCount = 1;
  PlayUnit* u = prepare();
  ASSERT_TRUE(chain->GetStateFlags() & EFFECT_GLOBAL_PLAYING);
  std::atomic<int> step{0};
  std::thread holder([&] {
    chain->LockProcessing(1);
    step = 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    chain->UnlockProcessing();
  });
  while (step.load() != 1) std::this_thread::yield();
  const std::vector<float> out = render(u, 1);
  holder.join();
  const std::vector<float> ref = objectsOf(0, 256);
  ASSERT_NE(ref[100], 0.0f);
  for (size_t i = 0; i < ref.size(); ++i) ASSERT_FLOAT_EQ(out[i], 0.5f * ref[i]) << "value " << i;
  ReleaseBounceUnit(a.vip);
  EXPECT_FALSE(PlayUnits[0].flags & kUnitBounce);
}

TEST_F(Arrangement, ABlockThatDoesNotContinueThePreviousOneIsInTheJumpHistory) {
  auto& a = make(1, 20000);
  PlayUnit* u = prepare();
  render(u, 2);
  EXPECT_EQ(renderJumpHistory().count, 0);
  EXPECT_EQ(renderJumpHistory().lastEnd, 512);
  u->readPosition = 5000;
  render(u, 1);
  ASSERT_EQ(renderJumpHistory().count, 1);
  EXPECT_EQ(renderJumpHistory().entries[0].previousEnd, 512);
  EXPECT_EQ(renderJumpHistory().entries[0].newStart, 5000);
  renderJumpHistory().frozen = 1;
  u->readPosition = 9000;
  render(u, 1);
  EXPECT_EQ(renderJumpHistory().count, 1);
  renderJumpHistory().frozen = 0;
  (void)a;
}

int ShownStrip(ProjektInfo*, SampleInfo*) { return 1; }

TEST_F(Arrangement, AClippedSideMarksItsMeterAndLeavesTheOtherAsMeasured) {
  // Two tracks routed into one bus: its left side sums past full scale,
  // its right side peaks at 2 x 9700.
  auto& a = make(3, 2000);
  ProjektInfo* src = source(2000, 300, 100);
  for (int t = 0; t < 2; ++t) {
    a.add(t, 0, 2000, src, enginetest::Channel(src, 0));
    channel(t)->typeWord = kChannelRoutedToBus;
    channel(t)->targetBus = 2;
  }
  channel(2)->typeWord = kChannelOutputBus;
  PlayUnit* u = prepare();
  engineServices().isTrackStripShown = &ShownStrip;
  BounceRenderFlags = 0;  // meters are for playback
  ClearPeakHistory();
  TrackRenderState& bus = FindVipRenderSet(a.vip)->tracks[2];
  bus.meter.flags = 0x60000;
  SyncUnitRegion(u, nullptr);
  ASSERT_EQ(RenderUnitBuffer(u, 0, 2, 0, 1), 1);
  EXPECT_EQ(bus.meter.left[2], kMeterClipped);
  EXPECT_NEAR(bus.meter.right[2], 19400, 2);
  EXPECT_EQ(bus.meter.flags & 0x60000u, 0u);
  EXPECT_GT(PeakHistoryCount(2), 0);  // the clip mark and the chunk peaks
  bool clipMark = false;
  PeakHistoryEntry e{};
  for (int i = 0; GetPeakHistoryEntry(2, i, &e); ++i)
    clipMark |= e.left == kMeterClipped && e.right == 0 && e.mask == (1u << 2);
  EXPECT_TRUE(clipMark);
  // A track below full scale is metered as measured.
  EXPECT_NEAR(FindVipRenderSet(a.vip)->tracks[0].meter.left[2], 29100, 2);
  ClearPeakHistory();
}

TEST(JumpFades, APendingFadeInRampsTheFirstFramesAndAFadeOutTheLast) {
  PlayUnit u{};
  u.sampleKind = kSampleKindFloat;
  std::vector<float> buf(2 * 2048, 1.0f);
  u.stateBits = 0x4;
  DeclickUnitBuffer(&u, buf.data(), 2048);
  EXPECT_EQ(buf[0], 0.0f);
  EXPECT_NEAR(buf[2 * 1023], 0x3FFF / 16384.0, 1e-6);
  EXPECT_EQ(buf[2 * 1024], 1.0f);
  EXPECT_EQ(u.stateBits & 0x4, 0u);
  std::fill(buf.begin(), buf.end(), 1.0f);
  u.stateBits = 0x8;
  DeclickUnitBuffer(&u, buf.data(), 2048);
  EXPECT_EQ(buf[2 * 1023], 1.0f);
  EXPECT_EQ(buf[2 * 2047 + 1], 0.0f);
  EXPECT_EQ(u.stateBits, 0x4u);  // the next buffer fades in
}

TEST_F(Arrangement, MasterLevelsMeterClipAndKeepTheLoudest) {
  auto& a = make(1, 1000);
  PlayUnit* u = prepare();
  BounceRenderFlags = 0;  // metering is for playback
  u->deviceIndex = 0;
  VipRenderContext& c = vipRenderContext();
  c.project = a.vip;
  c.set = FindVipRenderSet(a.vip);
  c.speed = 1.0;
  ResetRenderCaches();
  ClearPeakHistory();
  std::vector<float> block(2 * 256, 0.0f);
  EXPECT_EQ(CaptureMasterLevels(u, &c, block.data(), nullptr, 0, 256, 0, 3), 1);
  EXPECT_EQ(renderLevels().maxDb[0], -100.0f);  // silence: about -110 dB
  EXPECT_EQ(renderLevels().meterLeft[3], 0);
  for (int f = 0; f < 256; ++f) block[2 * f] = 0.5f;
  block[2 * 100 + 1] = 1.0f;
  EXPECT_EQ(CaptureMasterLevels(u, &c, block.data(), nullptr, 0, 256, 0, 3), 1);
  EXPECT_EQ(renderLevels().meterLeft[3], 16383);
  EXPECT_EQ(renderLevels().meterRight[3], kMeterClipped);
  EXPECT_NEAR(renderLevels().maxDb[0], 20 * std::log10(16383.1 / 32767), 1e-3);
  EXPECT_GT(PeakHistoryCount(1), 0);
  for (int f = 0; f < 256; ++f) block[2 * f] = block[2 * f + 1] = -1.2f;
  EXPECT_EQ(CaptureMasterLevels(u, &c, block.data(), nullptr, 0, 256, 0, 4), 1);
  EXPECT_EQ(renderLevels().meterLeft[4], kMeterClipped);
  EXPECT_EQ(renderLevels().meterRight[4], kMeterClipped);
  u->deviceIndex = -1;
  ClearPeakHistory();
}

TEST(PeakHistory, TheOldestEntriesGoBeyondTheLimit) {
  ClearPeakHistory();
  PlayUnit u{};
  for (int i = 0; i < kPeakHistoryLimit + 3; ++i)
    ASSERT_NE(AddPeakPosition(&u, i, 1, 2, 0, 1), nullptr);
  EXPECT_EQ(PeakHistoryCount(1), kPeakHistoryLimit);
  PeakHistoryEntry first{};
  ASSERT_EQ(GetPeakHistoryEntry(1, 0, &first), 1);
  EXPECT_EQ(first.position, 3);
  EXPECT_EQ(PeakHistoryCount(2), 0);
  ClearPeakHistory();
}

// --- Bus delay lines ---------------------------------------------------------

TEST(BusDelay, WritesAddOverHeldFramesAndCopyBeyond) {
  MixFormat = kMixFormatFloat;
  BusBuffer b;
  b.frameBytes = 8;
  ASSERT_EQ(PrepareBusBuffer(&b, 1024 * 8), 2);
  EXPECT_EQ(b.capacity % 8, 0);
  std::vector<float> block(2 * 256);
  for (int i = 0; i < 512; ++i) block[i] = 0.001f * (i + 1);
  std::fill(b.storage, b.storage + 2 * 600, 9.0f);  // stale data must not survive
  ASSERT_EQ(WriteBusBuffer(&b, 300, block.data(), 0, 256, 0, nullptr), 1);
  EXPECT_EQ(b.filled, 556);
  for (int i = 0; i < 600; ++i) ASSERT_EQ(b.storage[i], 0.0f) << i;
  EXPECT_EQ(b.storage[600], block[0]);
  ASSERT_EQ(WriteBusBuffer(&b, 0, block.data(), 0, 256, 0, nullptr), 1);
  BusWriteExtra half{0, 0.5f};
  ASSERT_EQ(WriteBusBuffer(&b, 400, block.data(), 100, 100, 0, &half), 1);
  EXPECT_FLOAT_EQ(b.storage[2 * 400], block[200] * 1.5f);  // frame 100 of the block twice
  EXPECT_EQ(b.storage[0], block[0]);
  EXPECT_EQ(b.filled, 556);
  // Too large for the capacity: nothing written.
  const int before = b.filled;
  EXPECT_EQ(WriteBusBuffer(&b, b.capacity / 8, block.data(), 0, 1, 0, nullptr), 0);
  EXPECT_EQ(b.filled, before);

  std::vector<float> out(2 * 300, 1.0f);
  EXPECT_EQ(ReadBusBuffer(out.data(), &b, 300, kMixCopy, nullptr, 0), 300);
  EXPECT_EQ(out[0], block[0]);
  ConsumeBusBuffer(&b, 300);
  EXPECT_EQ(b.filled, 256);
  EXPECT_EQ(b.storage[0], block[0]);  // frame 300 moved to the front
  ConsumeBusBuffer(&b, 1000);
  EXPECT_EQ(b.filled, 0);
  FreeBusStorage(&b);
}

TEST(BusDelay, RingModeWrapsAtTheEndOfItsStorage) {
  MixFormat = kMixFormatFloat;
  BusBuffer b;
  b.frameBytes = 8;
  ASSERT_EQ(PrepareBusBuffer(&b, 8), 2);
  const int cap = b.capacity / 8;
  b.flags |= kBusRingMode;
  b.cursor = b.storage + 2 * (cap - 10);
  std::vector<float> block(2 * 30);
  for (int i = 0; i < 60; ++i) block[i] = float(i + 1);
  ASSERT_EQ(WriteBusBuffer(&b, 0, block.data(), 0, 30, 0, nullptr), 1);
  EXPECT_EQ(b.storage[2 * (cap - 10)], 1.0f);
  EXPECT_EQ(b.storage[0], 21.0f);  // frame 10 continues at the start
  std::vector<float> out(60, 0.0f);
  EXPECT_EQ(ReadBusBuffer(out.data(), &b, 30, kMixCopy | kBusMixConsume, nullptr, 0), 30);
  EXPECT_EQ(out, block);
  EXPECT_EQ(b.filled, 0);
  FreeBusStorage(&b);
}

}  // namespace
