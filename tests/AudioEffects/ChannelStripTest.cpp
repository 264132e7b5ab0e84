#include "AudioEffects/ChannelStrip.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "AudioEffects/AudioEffChain.h"
#include "AudioEffects/ChannelSettings.h"
#include "AudioEffects/StripDsp.h"
#include "DSP/DynamicsSetup.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "tests/AudioEffects/ChainTestSupport.h"

namespace {

using chaintest::Held;
using chaintest::ScriptedEffect;

// The engine's stages as a log: which ran, and the level stage applies its
// value as the engine does.
std::vector<std::string> gStages;
bool gLevelScales = true;  // off for 16-bit blocks
void LogPan(TrackRenderContext*, ChannelSettings*, void*, int) { gStages.push_back("pan"); }
void LogLevel(TrackRenderContext*, ChannelSettings*, void* block, int frames, int32_t value,
              int isGain) {
  gStages.push_back(isGain ? "gain" : "volume");
  if (!gLevelScales) return;
  auto* s = static_cast<float*>(block);
  for (int i = 0; i < frames * 2; ++i) s[i] *= float(value + 32768) / 65535.0f;
}
void LogSends(TrackRenderContext*, ChannelSettings*, void*, int, int pre) {
  gStages.push_back(pre ? "aux pre" : "aux post");
}

class ChannelStripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = GetStripEngineStages();
    StripEngineStages s;
    s.applyPan = &LogPan;
    s.applyLevel = &LogLevel;
    s.applyAuxSends = &LogSends;
    SetStripEngineStages(s);
    gStages.clear();
    gLevelScales = true;
    vip.pi_Kind = 2;
    vip.pi_SampleRate = 44100;
    master = GetMasterSection(&vip, 0, 0);
    InitChannelSettings(master);
    InitChannelSettings(&cs);
    ctx.channel = &cs;
    ctx.master = master;
    ctx.pass = 1;
    ResetUnstartedStripEntries();
  }
  void TearDown() override {
    ReleaseChannelSettingsRecord(&cs);
    FreeTrackMidiData(&track);
    FreeMasterSection(&vip);
    SetStripEngineStages(saved);
  }
  void order(std::initializer_list<uint8_t> ids) {
    std::memset(cs.moduleOrder, 0, sizeof cs.moduleOrder);
    int i = 0;
    for (uint8_t id : ids) cs.moduleOrder[i++] = id;
  }
  // A +6 dB equalizer (through its output gain) and an active compressor.
  void eqAndDynamicsOn() {
    cs.flags &= ~kStripEqOff;
    cs.eq.outputGainDb = 6.0f;
    cs.dynamics.w[kDynRatio].f = 4.0f;
    cs.dynamics.w[kDynThresholdDb].f = -30.0f;
    cs.dynamics.w[kDynFlags].u |= kDynDynamicsOn;
    InitDynamicsState(&cs.dynamics, 0, 44100, 0);
  }
  std::vector<float> run(std::vector<float> block, int channelIndex = 0, short channels = 2) {
    const int frames = int(block.size()) / 2;
    ProcessTrackModulesFloat(&vip, &track, channelIndex, channels, block.data(), frames, &ctx, 0);
    return block;
  }
  StripEngineStages saved;
  ProjektInfo vip{};
  SampleInfo track{};
  MasterSection* master = nullptr;
  ChannelSettings cs;
  TrackRenderContext ctx;
};

std::vector<float> Dc(int frames, float v) { return std::vector<float>(size_t(frames) * 2, v); }

TEST_F(ChannelStripTest, ZeroEndsTheModuleOrder) {
  eqAndDynamicsOn();
  order({2, 4, 0, 71, 75});
  cs.volume = -32768;  // silence, if the Volume module were read
  const std::vector<float> out = run(Dc(256, 0.01f));
  EXPECT_TRUE(gStages.empty());
  EXPECT_GT(out[0], 0.019f);  // the equalizer's +6 dB ran
  EXPECT_LT(out[0], 0.021f);
  // The compressor ran too: a loud block comes out lower than +6 dB.
  const std::vector<float> loud = run(Dc(4096, 0.5f));
  EXPECT_LT(loud.back(), 0.5f * 1.99f);
}

TEST_F(ChannelStripTest, EqualizerOffFlagSkipsTheEqualizer) {
  eqAndDynamicsOn();
  cs.flags |= kStripEqOff;
  order({2});
  const std::vector<float> out = run(Dc(64, 0.01f));
  EXPECT_EQ(out, Dc(64, 0.01f));
}

TEST_F(ChannelStripTest, MasterBypassKeepsOnlyLevelsAndPan) {
  eqAndDynamicsOn();
  order({2, 4, 75, 71, 72, 73, 74});
  cs.volume = 0;
  struct Case {
    bool masterBypass;
    int contextBypass;
    std::vector<std::string> stages;
  };
  const Case cases[] = {
      {true, 0, {"pan", "volume", "gain"}},
      {false, 1, {"pan", "volume", "gain", "aux post", "aux pre"}},
  };
  for (const Case& c : cases) {
    gStages.clear();
    master->flags = c.masterBypass ? kStripBypassAllTracks : 0;
    ctx.bypass = c.contextBypass;
    const std::vector<float> out = run(Dc(64, 0.4f));
    EXPECT_EQ(gStages, c.stages);
    // No equalizer or compressor: only the volume's half.
    EXPECT_FLOAT_EQ(out[10], 0.4f * 32768.0f / 65535.0f);
  }
}

TEST_F(ChannelStripTest, MasterTrackChainWithVolumeWrapperAppliesVolumeUnderBypass) {
  cs.flags |= kStripMasterTrack;
  cs.volume = 0;
  Held chain(new CAudioEffChain(0, 3));
  chain->ChainAdd(new ScriptedEffect(304));
  IAudioEffect* entries[1] = {chain.effect};
  cs.effectChain = entries;
  cs.effectCount = 1;
  master->flags = kStripBypassAllTracks;
  const std::vector<float> out = run(Dc(32, 0.4f));
  EXPECT_EQ(gStages, std::vector<std::string>{"volume"});
  EXPECT_FLOAT_EQ(out[0], 0.4f * 32768.0f / 65535.0f);
  cs.effectChain = nullptr;
  cs.effectCount = 0;
}

TEST_F(ChannelStripTest, InsertChainRunsOnlyWhenStartedByThePlayStart) {
  order({200});
  Held chain(new CAudioEffChain(0, 3));
  auto* member = new ScriptedEffect(81, 2.0f);
  chain->ChainAdd(member);
  IAudioEffect* entries[1] = {chain.effect};
  cs.effectChain = entries;
  cs.effectCount = 1;
  std::vector<float> out = run(Dc(32, 0.25f));
  EXPECT_EQ(out, Dc(32, 0.25f));  // not started: passes, counted
  EXPECT_EQ(UnstartedStripEntries(), 1);
  EXPECT_FALSE(chain->GetStateFlags() & EFFECT_GLOBAL_PLAYING);  // not started here
  ASSERT_GE(chaintest::StartPlay(chain.effect, 0x20), 0);
  out = run(Dc(32, 0.25f));
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  EXPECT_EQ(member->blocks.load(), 1);
  chain->LocalPlayStop();
  chain->GlobalPlayStop();
  cs.effectChain = nullptr;
  cs.effectCount = 0;
}

TEST_F(ChannelStripTest, OddMonoChannelLeavesItsClipsInTheRightCounter) {
  cs.flags &= ~kStripEqOff;
  order({4});
  cs.dynamics.w[kDynMakeUpDb].f = 12.0f;  // active, and saturates a loud block
  cs.dynamics.w[kDynFlags].u |= kDynDynamicsOn;
  std::vector<int16_t> block(64 * 2);
  for (int f = 0; f < 64; ++f) {
    block[2 * f] = 1000;       // left channel: untouched
    block[2 * f + 1] = 20000;  // right: saturates
  }
  StripClips() = StripClipCounters{0, 17, 0};
  ProcessTrackModulesInt16(&vip, &track, 1, 1, block.data(), 64, &ctx);
  EXPECT_EQ(StripClips().left, 17);   // as before the call
  EXPECT_GT(StripClips().right, 0);   // the channel's clips
  EXPECT_EQ(block[0], 1000);
  EXPECT_EQ(block[1], 32767);
  // An even channel counts in the left counter.
  StripClips() = StripClipCounters{0, 0, 0};
  ProcessTrackModulesInt16(&vip, &track, 0, 1, block.data(), 64, &ctx);
  EXPECT_EQ(StripClips().left, 0);  // 1000 x 4 does not saturate
  EXPECT_EQ(block[0], int16_t((1000 * EqOutputGainFactor(12.0f)) >> 16));
}

TEST_F(ChannelStripTest, MasterVolumeModuleScalesEachChannel) {
  struct Case {
    int32_t volume, right;
    float left, rightGain;
  };
  const Case cases[] = {
      {32767, -131072, 1.0f, 1.0f},
      {32767, 0, 1.0f, 32768.0f / 65535.0f},
      {0, -131072, 32768.0f / 65535.0f, 32768.0f / 65535.0f},
  };
  for (const Case& c : cases) {
    master->volume = c.volume;
    master->rightVolume = c.right;
    std::vector<float> block = Dc(16, 0.5f);
    ProcessMasterModule(71, block.data(), unsigned(block.size() * 4), &vip);
    EXPECT_FLOAT_EQ(block[0], 0.5f * c.left);
    EXPECT_FLOAT_EQ(block[1], 0.5f * c.rightGain);
  }
  SkipMasterEffects() = true;
  master->rightVolume = 0;
  std::vector<float> block = Dc(4, 0.5f);
  ProcessMasterModule(71, block.data(), unsigned(block.size() * 4), &vip);
  EXPECT_EQ(block, Dc(4, 0.5f));
  SkipMasterEffects() = false;
}

TEST_F(ChannelStripTest, MonoSwitchSumsUnlessATrackBounceRuns) {
  order({});
  cs.flags |= kStripSumToMono;
  std::vector<float> block = {1.0f, 0.0f, 0.5f, -0.5f};
  EXPECT_EQ(run(block), (std::vector<float>{0.5f, 0.5f, 0.0f, 0.0f}));
  TrackBounceRunning() = true;
  EXPECT_EQ(run(block), block);
  vip.pi_Flags |= 0x4000000;
  EXPECT_EQ(run(block), (std::vector<float>{0.5f, 0.5f, 0.0f, 0.0f}));
  TrackBounceRunning() = false;
}

TEST_F(ChannelStripTest, MasterTrackNeedsAPassWord) {
  cs.flags |= kStripMasterTrack;
  order({71});
  ctx.pass = 0;
  run(Dc(8, 0.5f));
  EXPECT_TRUE(gStages.empty());
  ctx.pass = 1;
  run(Dc(8, 0.5f));
  EXPECT_EQ(gStages, std::vector<std::string>{"volume"});
}

// While the main thread holds an entry's processing lock (it stops or
// removes the chain) the strip neither waits nor runs the entry: the block
// passes. Released, the entry runs again.
TEST_F(ChannelStripTest, AnEntryHeldByTheMainThreadPassesItsBlock) {
  order({200});
  Held chain(new CAudioEffChain(0, 3));
  auto* member = new ScriptedEffect(81, 2.0f);
  chain->ChainAdd(member);
  IAudioEffect* entries[1] = {chain.effect};
  cs.effectChain = entries;
  cs.effectCount = 1;
  ASSERT_GE(chaintest::StartPlay(chain.effect, 0x20), 0);
  std::atomic<int> step{0};
  std::thread holder([&] {
    chain->LockProcessing(1);
    step = 1;
    while (step.load() != 2) std::this_thread::yield();
    chain->UnlockProcessing();
    step = 3;
  });
  while (step.load() != 1) std::this_thread::yield();
  EXPECT_EQ(run(Dc(32, 0.25f)), Dc(32, 0.25f));
  EXPECT_EQ(member->blocks.load(), 0);
  step = 2;
  holder.join();
  EXPECT_FLOAT_EQ(run(Dc(32, 0.25f))[0], 0.5f);
  chain->LocalPlayStop();
  chain->GlobalPlayStop();
  cs.effectChain = nullptr;
  cs.effectCount = 0;
}

// The 16-bit strip designs a section that the editor cleared and marked,
// as the floating-point strip does; an unmarked cleared section stays.
TEST_F(ChannelStripTest, SixteenBitStripRedesignsAMarkedSection) {
  order({2});
  for (bool marked : {true, false}) {
    SCOPED_TRACE(marked);
    cs.flags &= ~kStripEqOff;
    cs.eq.outputGainDb = 0.0f;
    cs.eq.bands[0].gainDb = 12.0f;  // a low shelf at 100 Hz
    std::memset(cs.eq.sections, 0, sizeof cs.eq.sections);
    if (marked) SectionFlags(cs.eq.sections[0]) |= kSectionRedesign;
    std::vector<int16_t> block(256 * 2, 1000);  // DC: the shelf's full gain
    ProcessTrackModulesInt16(&vip, &track, 0, 2, block.data(), 256, &ctx);
    EXPECT_FALSE(SectionFlags(cs.eq.sections[0]) & kSectionRedesign);
    if (marked)
      EXPECT_GT(block.back(), 3000);  // about x 3.98 once settled
    else
      EXPECT_EQ(block.back(), 0);  // all-zero coefficients
  }
}

// The master's equalizer module designs a marked section too (a master
// read from a damaged file would otherwise run on all-zero coefficients).
TEST_F(ChannelStripTest, MasterEqualizerModuleRedesignsAMarkedSection) {
  for (bool marked : {true, false}) {
    SCOPED_TRACE(marked);
    master->flags &= ~kStripEqOff;
    master->eq.outputGainDb = 0.0f;
    master->eq.bands[0].gainDb = 12.0f;
    std::memset(master->eq.sections, 0, sizeof master->eq.sections);
    if (marked) SectionFlags(master->eq.sections[0]) |= kSectionRedesign;
    std::vector<float> block = Dc(256, 0.05f);
    ProcessMasterModule(kStripModuleEqualizer, block.data(), unsigned(block.size() * 4), &vip);
    EXPECT_FALSE(SectionFlags(master->eq.sections[0]) & kSectionRedesign);
    if (marked)
      EXPECT_GT(block.back(), 0.15f);  // about x 3.98 once settled
    else
      EXPECT_EQ(block.back(), 0.0f);
  }
}

// A wrapper bound to no project-level owner plays on the active project.
TEST_F(ChannelStripTest, MasterModuleWithoutOwnerUsesTheActiveProject) {
  master->volume = 0;
  master->rightVolume = kNoChannelValue;
  ProjektInfo* before = GetActiveProject();
  for (ProjektInfo* active : {&vip, static_cast<ProjektInfo*>(nullptr)}) {
    SetActiveProject(active);
    std::vector<float> block = Dc(8, 0.5f);
    ProcessMasterModule(71, block.data(), unsigned(block.size() * 4), nullptr);
    EXPECT_FLOAT_EQ(block[1], active ? 0.5f * 32768.0f / 65535.0f : 0.5f);
  }
  SetActiveProject(before);
}

}  // namespace

// A bounce waits for an entry the main thread holds for a moment (its stop,
// a member's removal) instead of passing the block: nothing is left out of
// the bounced file. Either lock may be the one held.
TEST_F(ChannelStripTest, ABounceWaitsForAnEntryHeldByTheMainThread) {
  order({200});
  Held chain(new CAudioEffChain(0, 3));
  auto* member = new ScriptedEffect(81, 2.0f);
  chain->ChainAdd(member);
  IAudioEffect* entries[1] = {chain.effect};
  cs.effectChain = entries;
  cs.effectCount = 1;
  ASSERT_GE(chaintest::StartPlay(chain.effect, 0x20), 0);
  auto* lockable = dynamic_cast<CAudioEffect*>(chain.effect);
  ASSERT_TRUE(lockable);
  ctx.mode = kTrackRenderBounce;
  for (bool processingLock : {true, false}) {
    SCOPED_TRACE(processingLock);
    const int before = member->blocks.load();
    std::atomic<int> step{0};
    std::thread holder([&] {
      if (processingLock)
        chain->LockProcessing(1);
      else
        lockable->Lock(0, 0);
      step = 1;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      step = 2;
      if (processingLock)
        chain->UnlockProcessing();
      else
        lockable->Unlock(0);
    });
    while (step.load() != 1) std::this_thread::yield();
    const std::vector<float> out = run(Dc(32, 0.25f));
    EXPECT_EQ(step.load(), 2);  // returned only after the release
    holder.join();
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_EQ(member->blocks.load(), before + 1);
  }
  chain->LocalPlayStop();
  chain->GlobalPlayStop();
  cs.effectChain = nullptr;
  cs.effectCount = 0;
}

// A strip module standing in an insert chain (its wrapper) runs in either
// sample width, and under bypass the master track's volume wrapper still
// applies the Volume module, in either width.
TEST_F(ChannelStripTest, InsertWrappersRunTheirModuleInBothSampleWidths) {
  order({200});
  gLevelScales = false;
  Held chain(new CAudioEffChain(0, 3));
  chain->ChainAdd(new ScriptedEffect(304));
  IAudioEffect* entries[1] = {chain.effect};
  cs.effectChain = entries;
  cs.effectCount = 1;
  ASSERT_GE(chaintest::StartPlay(chain.effect, 0x20), 0);
  for (bool masterBypass : {false, true})
    for (bool sixteen : {false, true}) {
      SCOPED_TRACE(std::string(masterBypass ? "master track, bypass" : "track") +
                   (sixteen ? ", 16-bit" : ", float"));
      gStages.clear();
      if (masterBypass)
        cs.flags |= kStripMasterTrack;
      else
        cs.flags &= ~kStripMasterTrack;
      master->flags = masterBypass ? kStripBypassAllTracks : 0;
      if (sixteen) {
        std::vector<int16_t> block(64, 1000);
        ProcessTrackModulesInt16(&vip, &track, 0, 2, block.data(), 32, &ctx);
      } else {
        run(Dc(32, 0.25f));
      }
      EXPECT_EQ(gStages, std::vector<std::string>{"volume"});
    }
  chain->LocalPlayStop();
  chain->GlobalPlayStop();
  cs.effectChain = nullptr;
  cs.effectCount = 0;
}
