#include "AudioEffects/EffectPlayStart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AudioEffects/AudioEffChain.h"
#include "AudioEffects/ChannelSettings.h"
#include "AudioEffects/EffectChainRelease.h"
#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/EffectHostServices.h"
#include "core/ProjectRecords.h"
#include "core/SettingsSwitches.h"
#include "core/SystemBase.h"
#include "core/TrackCurves.h"
#include "tests/AudioEffects/ChainTestSupport.h"
#include "tests/kit/TestKit.h"

namespace {

using chaintest::Held;
using chaintest::Log;
using chaintest::ScriptedEffect;

int Count(const Log& log, const std::string& what) {
  return int(std::count(log.calls.begin(), log.calls.end(), what));
}

class EffectPlayStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    SetEffectEngineFormat(512, false);
  }
  void TearDown() override {
    SetEffectLiveInputMode(0, false);
    SetEffectLiveBufferFrames(0);
    ResetIniSwitches();
    FreeSystemBase();
  }
};

TEST_F(EffectPlayStartTest, ABufferSizeChangeRestartsATrackChainAndTheSameSizeKeepsIt) {
  Log log;
  Held chain(new CAudioEffChain(0, 3));
  chain->ChainAdd(new ScriptedEffect(81, 1.0f, 0.0f, &log, "m"));
  EffectCreateInfo info;
  FillEffectCreateInfoForTrack(&info, nullptr, nullptr, true);
  StartTrackChainEntry(chain.effect, &info, 0, nullptr);
  EXPECT_EQ(Count(log, "m:gstart"), 1);
  EXPECT_TRUE(chain->GetStateFlags() & EFFECT_GLOBAL_PLAYING);
  // Live input, the same buffer: it keeps playing.
  StartTrackChainEntry(chain.effect, &info, 0, nullptr);
  EXPECT_EQ(Count(log, "m:gstart"), 1);
  EXPECT_EQ(Count(log, "m:gstop"), 0);
  // Another engine buffer size: restarted once.
  SetEffectEngineFormat(256, false);
  FillEffectCreateInfoForTrack(&info, nullptr, nullptr, true);
  StartTrackChainEntry(chain.effect, &info, 0, nullptr);
  EXPECT_EQ(Count(log, "m:gstart"), 2);
  EXPECT_EQ(Count(log, "m:gstop"), 1);
  EXPECT_TRUE(StopChain(chain.effect, 1));
  EXPECT_FALSE(chain->GetStateFlags() & EFFECT_GLOBAL_PLAYING);
}

TEST_F(EffectPlayStartTest, HeavyEffectsAreCountedBySetting121) {
  struct Case {
    int setting;
    int heavy;
  };
  testkit::TempDir dir;
  const std::string ini = (dir.path() / "Settings.ini").string();
  testkit::writeFile(ini, "[Setup]\n");
  LoadIniSwitches(ini.c_str());  // the built-in values, loaded
  LoadIniTypedSettings(ini.c_str());
  for (const Case& c : {Case{2, 2}, Case{1, 1}}) {
    ASSERT_EQ(SetIniValue(121, c.setting), c.setting);
    Held chain(new CAudioEffChain(0, 3));
    chain->ChainAdd(new ScriptedEffect(203));
    chain->ChainAdd(new ScriptedEffect(240));
    auto* off = new ScriptedEffect(194);
    off->SetPowerOn(false, 0, false);
    chain->ChainAdd(off);
    EffectCreateInfo info;
    FillEffectCreateInfoForTrack(&info, nullptr, nullptr, false);
    int heavy = 0;
    StartTrackChainEntry(chain.effect, &info, 0, &heavy);
    EXPECT_EQ(heavy, c.heavy) << c.setting;
    StopChain(chain.effect, 0);
  }
}

std::map<const SampleInfo*, std::unique_ptr<ChannelSettings>> gRecords;
ChannelSettings* Lookup(SampleInfo* track, int create) {
  auto it = gRecords.find(track);
  if (it != gRecords.end()) return it->second.get();
  if (!create) return nullptr;
  auto rec = std::make_unique<ChannelSettings>();
  InitChannelSettings(rec.get());
  return gRecords.emplace(track, std::move(rec)).first->second.get();
}

TEST_F(EffectPlayStartTest, PlayStartStartsEachChainOnceAndStopEndsThem) {
  TrackChannelLookup saved = GetTrackChannelLookup();
  SetTrackChannelLookup(&Lookup);
  ProjektInfo project{};
  project.pi_Kind = 2;
  project.pi_SampleRate = 48000;
  ListInitRaw(&project.pi_Samples, nullptr);
  SampleInfo track{};
  ListAddTail(&project.pi_Samples, &track.si_Node, nullptr, 0);
  Log log;
  Held trackChain(new CAudioEffChain(0, 3));
  trackChain->ChainAdd(new ScriptedEffect(81, 1.0f, 0.0f, &log, "t"));
  Held masterChain(new CAudioEffChain(0, 3));
  masterChain->ChainAdd(new ScriptedEffect(82, 1.0f, 0.0f, &log, "m"));
  // Resamplers (149) in both: the stop switches off only the master's.
  auto* masterResampler = new ScriptedEffect(149, 1.0f, 0.0f, &log, "mr");
  auto* trackResampler = new ScriptedEffect(149, 1.0f, 0.0f, &log, "tr");
  masterChain->ChainAdd(masterResampler);
  trackChain->ChainAdd(trackResampler);
  masterResampler->SetPowerOn(true, 0, false);
  trackResampler->SetPowerOn(true, 0, false);
  IAudioEffect* trackEntries[2] = {trackChain.effect, nullptr};
  IAudioEffect* masterEntries[1] = {masterChain.effect};
  ChannelSettings* cs = GetTrackChannelSettings(&track, 1);
  cs->effectChain = trackEntries;
  cs->effectCount = 2;
  MasterSection* m = GetMasterSection(&project, 0, 0);
  m->effectChain = masterEntries;
  m->effectCount = 1;
  // An object of the track with an effect array of its own.
  ListInitRaw(&track.si_Objects, &track.si_ObjectCount);
  PlayListEntry object{};
  object.ple_Kind = kEntryObject;
  ListAddTail(&track.si_Objects, &object.ple_Node, &track.si_ObjectCount, 0);
  Held objectChain(new CAudioEffChain(0, 3));
  objectChain->ChainAdd(new ScriptedEffect(83, 1.0f, 0.0f, &log, "o"));
  // A sample converter (15) without a tempo/pitch container: the stop drops it.
  objectChain->ChainAdd(new ScriptedEffect(15, 1.0f, 0.0f, &log, "oc"));
  IAudioEffect* objectEntries[1] = {objectChain.effect};
  object.ple_EffectChain = objectEntries;
  object.ple_EffectCount = 1;

  PrepareProjectEffects(&project, 0);
  EXPECT_EQ(Count(log, "t:gstart"), 1);
  EXPECT_EQ(Count(log, "m:gstart"), 1);
  EXPECT_EQ(Count(log, "o:gstart"), 1);
  EXPECT_EQ(objectChain->GetFormat()->blockBytes, 512 * 8);
  EXPECT_TRUE(trackChain->GetStateFlags() & EFFECT_LOCAL_PLAYING);
  StopProjectEffects(&project);
  EXPECT_EQ(Count(log, "t:gstop"), 1);
  EXPECT_EQ(Count(log, "m:gstop"), 1);
  EXPECT_FALSE(trackChain->GetStateFlags() & EFFECT_GLOBAL_PLAYING);
  EXPECT_FALSE(masterChain->GetStateFlags() & EFFECT_GLOBAL_PLAYING);
  EXPECT_EQ(Count(log, "o:gstop"), 1);
  EXPECT_FALSE(objectChain->GetStateFlags() & EFFECT_GLOBAL_PLAYING);
  EXPECT_FALSE(masterResampler->IsPowerOn(0));
  ASSERT_EQ(objectChain->ChainGetCount(), 1);
  EXPECT_EQ(objectChain->ChainGetAt(0)->GetType(0), 83);
  EXPECT_TRUE(trackResampler->IsPowerOn(0));
  // The next play start starts each chain once more; nothing is stopped twice.
  PrepareProjectEffects(&project, 0);
  EXPECT_EQ(Count(log, "t:gstart"), 2);
  EXPECT_EQ(Count(log, "t:gstop"), 1);
  StopProjectEffects(&project);

  object.ple_EffectChain = nullptr;
  object.ple_EffectCount = 0;
  ListRemove(&object.ple_Node, &track.si_ObjectCount, 0);
  cs->effectChain = nullptr;
  cs->effectCount = 0;
  m->effectChain = nullptr;
  m->effectCount = 0;
  FreeMasterSection(&project);
  FreeTrackMidiData(&track);  // made by the play start
  gRecords.clear();
  SetTrackChannelLookup(saved);
}

// A play start forgets the last values sent: the track's MIDI record and
// its curves (whose playback bits are cleared) and the objects' curves, so
// the first block of the run sends every value again.
TEST_F(EffectPlayStartTest, PlayStartForgetsTheLastValuesSent) {
  ProjektInfo project{};
  project.pi_Kind = 2;
  project.pi_SampleRate = 44100;
  ListInitRaw(&project.pi_Samples, nullptr);
  SampleInfo track{};
  ListAddTail(&project.pi_Samples, &track.si_Node, nullptr, 0);
  ListInitRaw(&track.si_Curves, &track.si_CurveCount);
  ListInitRaw(&track.si_Objects, &track.si_ObjectCount);
  PlayListEntry object{};
  object.ple_Kind = kEntryObject;
  ListInitRaw(&object.ple_Curves, &object.ple_CurveCount);
  ListAddTail(&track.si_Objects, &object.ple_Node, &track.si_ObjectCount, 0);
  RubberCurve* trackCurve = CreateRubberCurve(&track.si_Curves, &track.si_CurveCount, 1, 1);
  RubberCurve* objectCurve = CreateRubberCurve(&object.ple_Curves, &object.ple_CurveCount, 2, 1);
  ASSERT_TRUE(trackCurve && objectCurve);
  auto* midi = static_cast<TrackMidiData*>(GetTrackMidiData(&track, 1));
  ASSERT_NE(midi, nullptr);
  for (int32_t& w : midi->words) w = 100;
  midi->value = 0.5f;
  trackCurve->rc_PlaybackWord = objectCurve->rc_PlaybackWord = 7;
  trackCurve->rc_Flags = kCurveActive | kCurveVisible | 0x03F00000u | 0x04000000u;
  objectCurve->rc_Flags = kCurveActive | 0x00100000u;

  PrepareProjectEffects(&project, 0);
  for (int32_t w : midi->words) EXPECT_EQ(w, -131072);
  EXPECT_EQ(midi->value, -131072.0f);
  EXPECT_EQ(trackCurve->rc_PlaybackWord, -131072);
  EXPECT_EQ(trackCurve->rc_Flags, kCurveActive | kCurveVisible | 0x04000000u);
  EXPECT_EQ(objectCurve->rc_PlaybackWord, -131072);
  EXPECT_EQ(objectCurve->rc_Flags, kCurveActive | 0x00100000u);

  ReleaseObjectCurves(&object);
  FreeRubberCurveList(&track.si_Curves, &track.si_CurveCount);
  ListRemove(&object.ple_Node, &track.si_ObjectCount, 0);
  FreeTrackMidiData(&track);
}

TEST_F(EffectPlayStartTest, ARetiredChainIsStoppedOnlyWhenCollected) {
  Log log;
  Held chain(new CAudioEffChain(0, 3));
  chain->ChainAdd(new ScriptedEffect(81, 1.0f, 0.0f, &log, "m"));
  ASSERT_GE(chaintest::StartPlay(chain.effect, 0x20), 0);
  RetireChain(chain.effect, false);
  EXPECT_EQ(RetiredChainCount(), 1);
  EXPECT_EQ(Count(log, "m:gstop"), 0);
  EXPECT_EQ(CollectRetiredChains(), 1);  // the engine is idle
  EXPECT_EQ(Count(log, "m:gstop"), 1);
  EXPECT_EQ(RetiredChainCount(), 0);
}

// A chain that records its own stop.
struct StopCountingChain : CAudioEffChain {
  StopCountingChain() : CAudioEffChain(0, 3) {}
  int GlobalPlayStop() override {
    ++stops;
    return CAudioEffChain::GlobalPlayStop();
  }
  int stops = 0;
};

// StopChain runs the chain's own stop, and with flag 1 waits for a block
// that holds the chain to end before it stops anything.
TEST_F(EffectPlayStartTest, StopChainWaitsForTheBlockAndRunsTheChainsOwnStop) {
  Log log;
  auto* chain = new StopCountingChain;
  Held held(chain);
  chain->ChainAdd(new ScriptedEffect(81, 1.0f, 0.0f, &log, "m"));
  ASSERT_GE(chaintest::StartPlay(chain, 0x20), 0);
  std::atomic<bool> holding{false}, released{false};
  std::thread block([&] {
    chain->LockProcessing(1);
    holding = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    released = true;
    chain->UnlockProcessing();
  });
  while (!holding.load()) std::this_thread::yield();
  EXPECT_TRUE(StopChain(chain, 1));
  EXPECT_TRUE(released.load());  // not before the block ended
  block.join();
  EXPECT_EQ(chain->stops, 1);
  EXPECT_EQ(Count(log, "m:gstop"), 1);
  EXPECT_EQ(RetiredChainCount(), 0);
}

// A playing chain restarts under a new record: stopped, then the chain and
// its members carry the record.
TEST_F(EffectPlayStartTest, RestartChainFormatStopsAndTakesTheRecord) {
  Log log;
  Held chain(new CAudioEffChain(0, 3));
  auto* member = new ScriptedEffect(81, 1.0f, 0.0f, &log, "m");
  chain->ChainAdd(member);
  ASSERT_GE(chaintest::StartPlay(chain.effect, 0x20), 0);
  SetEffectEngineFormat(128, false);
  EffectCreateInfo info;
  FillEffectCreateInfoForTrack(&info, nullptr, nullptr, false);
  RestartChainFormat(chain.effect, &info);
  EXPECT_FALSE(chain->GetStateFlags() & EFFECT_GLOBAL_PLAYING);
  EXPECT_EQ(Count(log, "m:gstop"), 1);
  EXPECT_EQ(chain->GetFormat()->blockBytes, 128 * 8);
  EXPECT_EQ(member->GetFormat()->blockBytes, 128 * 8);
}

// A track's chains take its record where they are not playing; nothing
// playing is stopped or given another record.
TEST_F(EffectPlayStartTest, TrackFormatReachesOnlyWhatIsNotPlaying) {
  TrackChannelLookup saved = GetTrackChannelLookup();
  SetTrackChannelLookup(&Lookup);
  SampleInfo track{};
  Log log;
  Held idle(new CAudioEffChain(0, 3));
  auto* idleMember = new ScriptedEffect(81, 1.0f, 0.0f, &log, "i");
  idle->ChainAdd(idleMember);
  Held playing(new CAudioEffChain(0, 3));
  playing->ChainAdd(new ScriptedEffect(81, 1.0f, 0.0f, &log, "p"));
  SetEffectEngineFormat(256, false);
  ASSERT_GE(chaintest::StartPlay(playing.effect, 0x20), 0);
  const int playingBytes = playing->GetFormat()->blockBytes;
  IAudioEffect* entries[2] = {idle.effect, playing.effect};
  ChannelSettings* cs = GetTrackChannelSettings(&track, 1);
  cs->effectChain = entries;
  cs->effectCount = 2;
  SetEffectEngineFormat(128, false);
  EXPECT_EQ(SetTrackEffectsFormat(nullptr, &track), 2);
  EXPECT_EQ(idle->GetFormat()->blockBytes, 128 * 8);
  EXPECT_EQ(idleMember->GetFormat()->blockBytes, 128 * 8);
  EXPECT_FALSE(idle->GetStateFlags() & EFFECT_GLOBAL_PLAYING);
  EXPECT_EQ(playing->GetFormat()->blockBytes, playingBytes);
  EXPECT_TRUE(playing->GetStateFlags() & EFFECT_GLOBAL_PLAYING);
  EXPECT_EQ(Count(log, "p:gstop"), 0);
  EXPECT_EQ(Count(log, "i:gstart"), 0);
  playing->LocalPlayStop();
  playing->GlobalPlayStop();
  cs->effectChain = nullptr;
  cs->effectCount = 0;
  gRecords.clear();
  SetTrackChannelLookup(saved);
}

// The master's tempo/pitch container gets its algorithm at the master's
// start (without an object: the first one).
TEST_F(EffectPlayStartTest, MasterStartChoosesTheTempoPitchAlgorithm) {
  ProjektInfo project{};
  project.pi_Kind = 2;
  ListInitRaw(&project.pi_Samples, nullptr);
  Held chain(new CAudioEffChain(0, 3));
  auto* tempo = new ScriptedEffect(150);
  tempo->AddParameter(3, "algorithm", 0.0f, 3.0f, 0.0f, 0);
  tempo->AddParameter(6, "beats", 0.0f, 1.0f, 0.0f, 0);
  chain->ChainAdd(tempo);
  IAudioEffect* entries[1] = {chain.effect};
  MasterSection* m = GetMasterSection(&project, 0, 0);
  m->effectChain = entries;
  m->effectCount = 1;
  StartMasterEffects(&project);
  EXPECT_EQ(tempo->GetParameterValue(3, nullptr, 0, 0), 1.0f);
  EXPECT_TRUE(chain->GetStateFlags() & EFFECT_GLOBAL_PLAYING);
  StopProjectEffects(&project);
  m->effectChain = nullptr;
  m->effectCount = 0;
  FreeMasterSection(&project);
}

// Members that follow the monitoring hear of it; others do not.
struct MonitoringEffect : ScriptedEffect {
  MonitoringEffect() : ScriptedEffect(81) {}
  int NotifyMonitoring(int a, int b) override {
    notices.push_back({a, b});
    return 0;
  }
  std::vector<std::pair<int, int>> notices;
};

TEST_F(EffectPlayStartTest, MonitoringNoticesReachOnlyFollowingMembers) {
  Held chain(new CAudioEffChain(0, 3));
  auto* follows = new MonitoringEffect;
  follows->SetOptions(kEffectFollowsMonitoring);
  auto* other = new MonitoringEffect;
  chain->ChainAdd(follows);
  chain->ChainAdd(other);
  EXPECT_EQ(NotifyChainMonitoring(chain.effect, 1, 7), 1);
  EXPECT_EQ(follows->notices, (std::vector<std::pair<int, int>>{{1, 7}}));
  EXPECT_TRUE(other->notices.empty());
}

// With live input the play start leaves the master chain to the driver;
// in monitoring mode 1 before the engine runs, the track chains only hear
// of the monitoring, and in mode 2 they start with the driver's buffer.
TEST_F(EffectPlayStartTest, LiveInputModesNotifyOrStartTheTrackChains) {
  TrackChannelLookup saved = GetTrackChannelLookup();
  SetTrackChannelLookup(&Lookup);
  ProjektInfo project{};
  project.pi_Kind = 2;
  project.pi_SampleRate = 48000;
  ListInitRaw(&project.pi_Samples, nullptr);
  SampleInfo track{};
  ListAddTail(&project.pi_Samples, &track.si_Node, nullptr, 0);
  ListInitRaw(&track.si_Objects, &track.si_ObjectCount);
  Log log;
  Held trackChain(new CAudioEffChain(0, 3));
  auto* follows = new MonitoringEffect;
  follows->SetOptions(kEffectFollowsMonitoring);
  trackChain->ChainAdd(follows);
  Held masterChain(new CAudioEffChain(0, 3));
  masterChain->ChainAdd(new ScriptedEffect(82, 1.0f, 0.0f, &log, "m"));
  IAudioEffect* trackEntries[1] = {trackChain.effect};
  IAudioEffect* masterEntries[1] = {masterChain.effect};
  ChannelSettings* cs = GetTrackChannelSettings(&track, 1);
  cs->effectChain = trackEntries;
  cs->effectCount = 1;
  MasterSection* m = GetMasterSection(&project, 0, 0);
  m->effectChain = masterEntries;
  m->effectCount = 1;

  SetEffectLiveInputMode(1, true);
  PrepareProjectEffects(&project, 0);
  EXPECT_EQ(follows->notices, (std::vector<std::pair<int, int>>{{1, 0}}));
  EXPECT_FALSE(trackChain->GetStateFlags() & EFFECT_GLOBAL_PLAYING);
  EXPECT_EQ(Count(log, "m:gstart"), 0);

  // A record pass running: mode 1 starts the chains as live input.
  SetEffectLiveBufferFrames(128);
  SetEffectLiveInputMode(1, false);
  PrepareProjectEffects(&project, 0);
  EXPECT_TRUE(trackChain->GetStateFlags() & EFFECT_GLOBAL_PLAYING);
  EXPECT_EQ(trackChain->GetFormat()->blockBytes, 512 * 8);
  StopProjectEffects(&project);

  SetEffectLiveInputMode(2, true);
  PrepareProjectEffects(&project, 0);
  EXPECT_TRUE(trackChain->GetStateFlags() & EFFECT_GLOBAL_PLAYING);
  EXPECT_EQ(trackChain->GetFormat()->blockBytes, 128 * 8);
  EXPECT_EQ(follows->notices.size(), 1u);
  EXPECT_EQ(Count(log, "m:gstart"), 0);
  // The transport stops; the driver monitors on through the track chain.
  StopProjectEffects(&project);
  EXPECT_TRUE(trackChain->GetStateFlags() & EFFECT_GLOBAL_PLAYING);

  // Asked to start the master here, it starts, and the tracks as without.
  PrepareProjectEffects(&project, 0x40000);
  EXPECT_EQ(Count(log, "m:gstart"), 1);
  EXPECT_EQ(trackChain->GetFormat()->blockBytes, 512 * 8);
  StopProjectEffects(&project);
  EXPECT_EQ(Count(log, "m:gstop"), 0);
  // A run without live input stops them all.
  SetEffectLiveInputMode(0, false);
  StopProjectEffects(&project);
  EXPECT_FALSE(trackChain->GetStateFlags() & EFFECT_GLOBAL_PLAYING);
  EXPECT_EQ(Count(log, "m:gstop"), 1);

  cs->effectChain = nullptr;
  cs->effectCount = 0;
  m->effectChain = nullptr;
  m->effectCount = 0;
  FreeMasterSection(&project);
  FreeTrackMidiData(&track);
  gRecords.clear();
  SetTrackChannelLookup(saved);
}

}  // namespace

namespace {

struct KindsCase {
  const char* what;
  int ownerKind;
  bool int16;
  int presetIn, presetOut;  // kinds the effect has before the call
  bool expected;
  int in, out;  // kinds after it
};

}  // namespace

// An effect without both kinds takes its owner's; what it has stays.
TEST_F(EffectPlayStartTest, EffectFormatKindsComeFromTheOwner) {
  ProjektInfo project{};
  project.pi_Kind = 2;
  project.pi_SampleRate = 48000;
  PlayListEntry object{};
  SampleInfo source{};
  source.si_Bits = 32;
  object.ple_Sample = &source;
  const KindsCase cases[] = {
      {"a track owner, floating point", 3, false, 0, 0, true, 7, 7},
      {"a track owner, 16 bits", 3, true, 0, 0, true, 6, 6},
      {"the master", 4, false, 0, 0, true, 7, 7},
      {"the master by its second kind", 6, true, 0, 0, true, 6, 6},
      {"an object with a float source", 2, false, 0, 0, true, 7, 7},
      {"both kinds set stay", 3, false, 6, 6, true, 6, 6},
      {"a missing output kind is completed", 3, false, 6, 0, true, 7, 7},
      {"an owner without kinds", 0, false, 0, 0, false, 0, 0},
  };
  for (const KindsCase& c : cases) {
    SCOPED_TRACE(c.what);
    SetEffectEngineFormat(512, c.int16);
    Held effect(new ScriptedEffect(81));
    if (c.presetIn) effect->SetProperty(4, c.presetIn);
    if (c.presetOut) effect->SetProperty(5, c.presetOut);
    EffectFormatOwner owner;
    owner.effect = effect.effect;
    owner.ownerKind = c.ownerKind;
    owner.project = &project;
    owner.object = &object;
    EXPECT_EQ(EnsureEffectFormatKinds(owner), c.expected);
    int in = -1, out = -1;
    effect->GetProperty(4, &in);
    effect->GetProperty(5, &out);
    EXPECT_EQ(in, c.in);
    EXPECT_EQ(out, c.out);
  }
  EXPECT_FALSE(EnsureEffectFormatKinds(EffectFormatOwner{}));
}

namespace {

// A chain that goes on playing under live input keeps its record and only
// takes the new record's off-thread byte, members too; a member that plays
// on into a run without live input is asked to flush its state.
TEST_F(EffectPlayStartTest, APlayingTrackChainTakesOnlyTheOffThreadByte) {
  Log log;
  Held chain(new CAudioEffChain(0, 3));
  auto* member = new ScriptedEffect(81, 1.0f, 0.0f, &log, "m");
  chain->ChainAdd(member);
  EffectCreateInfo info;
  FillEffectCreateInfoForTrack(&info, nullptr, nullptr, true);
  StartTrackChainEntry(chain.effect, &info, 0, nullptr);
  ASSERT_TRUE(chain->GetStateFlags() & EFFECT_GLOBAL_PLAYING);
  ASSERT_TRUE(member->GetStateFlags() & EFFECT_LOCAL_PLAYING);
  // A live track plays: a record made here, off the audio threads, has the
  // off-thread byte.
  EXPECT_EQ(info.running, 1);
  EXPECT_EQ(chain->GetFormat()->fillBufferFlag, 1);
  EffectCreateInfo again = info;
  again.fillBufferFlag = 0;
  again.sampleRate = 12345;  // not taken: the stored record stays
  StartTrackChainEntry(chain.effect, &again, 0, nullptr);
  EXPECT_EQ(Count(log, "m:gstart"), 1);
  EXPECT_EQ(chain->GetFormat()->fillBufferFlag, 0);
  EXPECT_NE(chain->GetFormat()->sampleRate, 12345);
  EXPECT_EQ(member->GetFormat()->fillBufferFlag, 0);
  EXPECT_FALSE(member->GetStateFlags() & EFFECT_FLUSH_REQUEST);  // live input: no flush

  StopChain(chain.effect, 1);
  ASSERT_FALSE(member->GetStateFlags() & EFFECT_LOCAL_PLAYING);

  // A member left playing while its chain stopped, started again without
  // live input: the member plays on and is asked to flush.
  member->SetStateFlags(EFFECT_GLOBAL_PLAYING | EFFECT_LOCAL_PLAYING);
  EffectCreateInfo plain;
  FillEffectCreateInfoForTrack(&plain, nullptr, nullptr, false);
  EXPECT_EQ(plain.running, 0);  // no live input, the engine idle
  EXPECT_EQ(plain.fillBufferFlag, 0);
  StartTrackChainEntry(chain.effect, &plain, 0, nullptr);
  EXPECT_TRUE(member->GetStateFlags() & EFFECT_LOCAL_PLAYING);
  EXPECT_TRUE(member->GetStateFlags() & EFFECT_FLUSH_REQUEST);
  StopChain(chain.effect, 1);
}

bool gEngineRuns = false;
bool EngineRuns() { return gEngineRuns; }

// The track record's running byte: the engine runs (a render set is
// prepared) or the track has live input; made on the main thread it then
// carries the off-thread byte.
TEST_F(EffectPlayStartTest, ATrackRecordRunsWithTheEngineOrItsLiveInput) {
  struct Case {
    bool live, engine;
    uint8_t running;
  };
  const Case cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 1}, {true, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.live << c.engine);
    gEngineRuns = c.engine;
    SetEffectEngineBusyProbe(&EngineRuns);
    EffectCreateInfo info;
    FillEffectCreateInfoForTrack(&info, nullptr, nullptr, c.live);
    EXPECT_EQ(info.running, c.running);
    EXPECT_EQ(info.fillBufferFlag, c.running);
  }
  SetEffectEngineBusyProbe(nullptr);
  gEngineRuns = false;
}

// --- Play start and stop of the tracks and objects ---------------------------

std::vector<SampleInfo*> gResetTracks;
void RecordReset(ProjektInfo*, SampleInfo* track) { gResetTracks.push_back(track); }
const SampleInfo* gMonitoredTrack = nullptr;
bool MonitorsInput(ProjektInfo*, SampleInfo* track) { return track == gMonitoredTrack; }

// A small virtual project of tracks with objects, its records freed with it.
struct PlayProject {
  ProjektInfo project{};
  std::vector<std::unique_ptr<SampleInfo>> tracks;
  std::vector<std::unique_ptr<PlayListEntry>> objects;
  explicit PlayProject(int count) {
    project.pi_Kind = 2;
    project.pi_SampleRate = 44100;
    ListInitRaw(&project.pi_Samples, nullptr);
    for (int i = 0; i < count; ++i) {
      tracks.push_back(std::make_unique<SampleInfo>());
      SampleInfo* t = tracks.back().get();
      ListInitRaw(&t->si_Objects, &t->si_ObjectCount);
      ListInitRaw(&t->si_Curves, &t->si_CurveCount);
      ListAddTail(&project.pi_Samples, &t->si_Node, nullptr, 0);
    }
  }
  PlayListEntry* add(int track, SampleInfo* source, IAudioEffect** effects, int count) {
    objects.push_back(std::make_unique<PlayListEntry>());
    PlayListEntry* o = objects.back().get();
    o->ple_Kind = kEntryObject;
    o->ple_Sample = source;
    o->ple_EffectChain = effects;
    o->ple_EffectCount = count;
    ListInitRaw(&o->ple_Curves, &o->ple_CurveCount);
    SampleInfo* t = tracks.at(track).get();
    ListAddTail(&t->si_Objects, &o->ple_Node, &t->si_ObjectCount, 0);
    return o;
  }
  ~PlayProject() {
    for (auto& o : objects) {
      o->ple_EffectChain = nullptr;
      o->ple_EffectCount = 0;
      FreeObjectExtData(o.get());
    }
    for (auto& t : tracks) FreeTrackMidiData(t.get());
    FreeMasterSection(&project);
  }
};

// A play start wakes every track without live input and leaves a track
// whose input the engine monitors as the monitoring left it; the state-only
// start of a project just read does the same and starts no chain.
TEST_F(EffectPlayStartTest, APlayStartResetsTheRunStateOfTracksWithoutLiveInput) {
  TrackChannelLookup saved = GetTrackChannelLookup();
  SetTrackChannelLookup(&Lookup);
  SetTrackPlayResetHook(&RecordReset);
  PlayProject p(3);
  Log log;
  Held chain(new CAudioEffChain(0, 3));
  chain->ChainAdd(new ScriptedEffect(81, 1.0f, 0.0f, &log, "t"));
  IAudioEffect* entries[1] = {chain.effect};
  ChannelSettings* cs = GetTrackChannelSettings(p.tracks[0].get(), 1);
  cs->effectChain = entries;
  cs->effectCount = 1;
  struct Case {
    bool monitorsHook;
    unsigned flags;
    std::vector<int> reset;
  };
  const Case cases[] = {{false, kPrepareEffectsStateOnly, {0, 1, 2}},
                        {true, kPrepareEffectsStateOnly, {0, 2}},
                        {true, 0, {0, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.monitorsHook << " " << c.flags);
    gResetTracks.clear();
    gMonitoredTrack = p.tracks[1].get();
    effectHostServices().trackMonitorsInput = c.monitorsHook ? &MonitorsInput : nullptr;
    PrepareProjectEffects(&p.project, c.flags);
    std::vector<SampleInfo*> expected;
    for (int i : c.reset) expected.push_back(p.tracks[i].get());
    EXPECT_EQ(gResetTracks, expected);
    EXPECT_EQ(Count(log, "t:gstart"), c.flags ? 0 : 1);
    StopProjectEffects(&p.project);
  }
  effectHostServices().trackMonitorsInput = nullptr;
  SetTrackPlayResetHook(nullptr);
  cs->effectChain = nullptr;
  cs->effectCount = 0;
  gRecords.clear();
  SetTrackChannelLookup(saved);
}

// The record of an owner: the object when given, else the track, else the
// master; allocated when the caller has none.
TEST_F(EffectPlayStartTest, AnOwnersRecordIsMadeForTheObjectTheTrackOrTheMaster) {
  PlayProject p(1);
  SampleInfo source{};
  PlayListEntry* object = p.add(0, &source, nullptr, 0);
  struct Case {
    SampleInfo* track;
    PlayListEntry* object;
    uint32_t modeBits;
    int layoutCode;
  };
  const Case cases[] = {{nullptr, nullptr, 0x10, kEffectOwnerMaster},
                        {p.tracks[0].get(), nullptr, 0x80, kEffectOwnerTrack},
                        {p.tracks[0].get(), object, 0x10, 0},
                        {nullptr, object, 0x10, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.modeBits << " " << c.layoutCode);
    EffectCreateInfo own;
    EffectCreateInfo* record = &own;
    EXPECT_EQ(MakeEffectCreateInfo(&record, &p.project, c.track, c.object, nullptr), &own);
    EXPECT_EQ(own.modeBits, c.modeBits);
    EXPECT_EQ(own.layoutCode, c.layoutCode);
    EXPECT_EQ(own.sampleRate, 44100);
    EffectCreateInfo* made = nullptr;
    ASSERT_NE(MakeEffectCreateInfo(&made, &p.project, c.track, c.object, nullptr), nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->modeBits, c.modeBits);
    EXPECT_EQ(made->blockBytes, own.blockBytes);
    FreeEffectCreateInfo(made);
  }
  EXPECT_EQ(MakeEffectCreateInfo(nullptr, &p.project, nullptr, nullptr, nullptr), nullptr);
}

// When playback jumps, the objects whose source is loaded stop their
// effects' local play and their play word is zeroed; a track's objects
// are skipped while setting 135 has bit 3, and the track's MIDI record
// forgets its first two last values.
TEST_F(EffectPlayStartTest, AJumpEndsTheLocalPlayOfTheObjectsEffects) {
  testkit::TempDir dir;
  const std::string ini = (dir.path() / "Settings.ini").string();
  testkit::writeFile(ini, "[Setup]\n");
  LoadIniSwitches(ini.c_str());
  LoadIniTypedSettings(ini.c_str());
  PlayProject p(2);
  SampleInfo loaded{}, unloaded{};
  loaded.si_Flags = kSiRam;
  Log log;
  Held a(new ScriptedEffect(81, 1.0f, 0.0f, &log, "a"));
  Held b(new ScriptedEffect(81, 1.0f, 0.0f, &log, "b"));
  Held held(new ScriptedEffect(81, 1.0f, 0.0f, &log, "h"));
  IAudioEffect* first[2] = {a.effect, held.effect};
  IAudioEffect* second[1] = {b.effect};
  PlayListEntry* playing = p.add(0, &loaded, first, 2);
  PlayListEntry* notLoaded = p.add(1, &unloaded, second, 1);
  auto* ext = static_cast<ObjectExtData*>(GetObjectExtData(playing, 1));
  ASSERT_NE(ext, nullptr);
  auto* midi = static_cast<TrackMidiData*>(GetTrackMidiData(p.tracks[0].get(), 1));
  ASSERT_NE(midi, nullptr);
  auto start = [&] {
    for (IAudioEffect* e : {a.effect, b.effect, held.effect})
      if (!(e->GetStateFlags() & EFFECT_LOCAL_PLAYING)) ASSERT_GE(chaintest::StartPlay(e, 0x10), 0);
    ext->effectPlayWord = 5;
    for (int32_t& w : midi->words) w = 9;
  };

  ASSERT_EQ(SetIniValue(135, 7), 7);  // bit 3 clear (the built-in value has it)
  start();
  // Another thread's stop holds one entry: it is left to that stop.
  std::atomic<bool> holding{false}, done{false};
  std::thread stopper([&] {
    held->LockProcessing(1);
    holding = true;
    while (!done.load()) std::this_thread::yield();
    held->UnlockProcessing();
  });
  while (!holding.load()) std::this_thread::yield();
  StopTracksObjectsLocalPlay(&p.project);
  done = true;
  stopper.join();
  EXPECT_FALSE(a->GetStateFlags() & EFFECT_LOCAL_PLAYING);
  EXPECT_TRUE(a->GetStateFlags() & EFFECT_GLOBAL_PLAYING);
  EXPECT_TRUE(held->GetStateFlags() & EFFECT_LOCAL_PLAYING);
  EXPECT_TRUE(b->GetStateFlags() & EFFECT_LOCAL_PLAYING);  // its source is not loaded
  EXPECT_EQ(ext->effectPlayWord, 0);
  EXPECT_EQ(midi->words[0], -131072);
  EXPECT_EQ(midi->words[1], -131072);
  EXPECT_EQ(midi->words[2], 9);
  EXPECT_EQ(Count(log, "b:lstop"), 0);

  // Bit 3 of setting 135: tracks with objects keep their objects playing.
  start();
  ASSERT_EQ(SetIniValue(135, 15), 15);
  StopTracksObjectsLocalPlay(&p.project);
  EXPECT_TRUE(a->GetStateFlags() & EFFECT_LOCAL_PLAYING);
  EXPECT_EQ(ext->effectPlayWord, 5);
  EXPECT_EQ(midi->words[0], -131072);
  EXPECT_EQ(StopObjectLocalPlay(&p.project, p.tracks[0].get()), 2);
  EXPECT_EQ(StopObjectLocalPlay(&p.project, p.tracks[1].get()), 0);
  (void)notLoaded;
  for (IAudioEffect* e : {a.effect, b.effect, held.effect}) {
    if (e->GetStateFlags() & EFFECT_LOCAL_PLAYING) e->LocalPlayStop();
    e->GlobalPlayStop();
  }
}

// A face that wraps an effect outside the object's own chains.
class FaceEffect : public CVirtualAudioEffect {
 public:
  explicit FaceEffect(IAudioEffect* wrapped) : CVirtualAudioEffect(wrapped, 0, 3, nullptr) {}
  const char* GetName() override { return "Face"; }
  int GetType(int) override { return 201; }
};

// The objects' virtual effects: an outside effect a face wraps starts with
// the object's record and stops with the play stop; a face of the object's
// own chain starts nothing of its own.
TEST_F(EffectPlayStartTest, TheObjectsVirtualEffectsStartTheEffectsTheyWrap) {
  PlayProject p(1);
  SampleInfo source{};
  source.si_Flags = kSiRam;
  Log log;
  Held outside(new ScriptedEffect(81, 1.0f, 0.0f, &log, "w"));
  Held chain(new CAudioEffChain(0, 3));
  chain->ChainAdd(new ScriptedEffect(82, 1.0f, 0.0f, &log, "c"));
  Held outsideFace(new FaceEffect(outside.effect));
  Held ownFace(new FaceEffect(chain.effect));
  IAudioEffect* effects[3] = {chain.effect, outsideFace.effect, ownFace.effect};
  p.add(0, &source, effects, 3);

  EXPECT_EQ(StartObjectVirtualEffects(&p.project), 1);
  EXPECT_EQ(Count(log, "w:gstart"), 1);
  EXPECT_EQ(Count(log, "c:gstart"), 0);
  EXPECT_TRUE(outside->GetStateFlags() & EFFECT_GLOBAL_PLAYING);
  EXPECT_EQ(outside->GetFormat()->modeBits, 0x10u);     // the object's record
  EXPECT_EQ(StartObjectVirtualEffects(&p.project), 0);  // never twice
  EXPECT_EQ(Count(log, "w:gstart"), 1);
  EXPECT_EQ(StopObjectVirtualEffects(&p.project), 1);
  EXPECT_EQ(Count(log, "w:gstop"), 1);
  EXPECT_FALSE(outside->GetStateFlags() & EFFECT_GLOBAL_PLAYING);
  EXPECT_EQ(StopObjectVirtualEffects(&p.project), 0);

  // Through the play start and stop of the project.
  PrepareProjectEffects(&p.project, 0);
  EXPECT_EQ(Count(log, "w:gstart"), 2);
  EXPECT_EQ(Count(log, "c:gstart"), 1);
  StopProjectEffects(&p.project);
  EXPECT_EQ(Count(log, "w:gstop"), 2);
  EXPECT_FALSE(chain->GetStateFlags() & EFFECT_GLOBAL_PLAYING);
}

}  // namespace
