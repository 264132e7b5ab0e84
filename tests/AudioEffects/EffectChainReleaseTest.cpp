#include "AudioEffects/EffectChainRelease.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>

#include "AudioEffects/AudioEffChain.h"
#include "AudioEffects/ChannelSettings.h"
#include "AudioEffects/EffectChainSetup.h"
#include "AudioEffects/EffectPlayStart.h"
#include "core/ProjectRecords.h"
#include "tests/AudioEffects/ChainTestSupport.h"

namespace {

using chaintest::ScriptedEffect;

bool gBusy = false;
bool Busy() { return gBusy; }

std::map<const SampleInfo*, std::unique_ptr<ChannelSettings>> gRecords;
ChannelSettings* Lookup(SampleInfo* track, int create) {
  auto it = gRecords.find(track);
  if (it != gRecords.end()) return it->second.get();
  if (!create) return nullptr;
  auto rec = std::make_unique<ChannelSettings>();
  InitChannelSettings(rec.get());
  return gRecords.emplace(track, std::move(rec)).first->second.get();
}

class EffectChainReleaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = GetTrackChannelLookup();
    SetTrackChannelLookup(&Lookup);
    SetEffectEngineBusyProbe(&Busy);
    cs = GetTrackChannelSettings(&track, 1);
  }
  void TearDown() override {
    gBusy = false;
    CollectRetiredChains();
    ReleaseTrackAudioFX(&track);
    gRecords.clear();
    SetEffectEngineBusyProbe(nullptr);
    SetTrackChannelLookup(saved);
  }
  // Two chains: {81, 82} and {82}.
  void twoChains(bool* deleted) {
    auto** array = static_cast<IAudioEffect**>(std::calloc(2, sizeof(IAudioEffect*)));
    auto* a = new CAudioEffChain(0, 3);
    a->ChainAdd(new ScriptedEffect(81));
    a->ChainAdd(new ScriptedEffect(82));
    auto* b = new CAudioEffChain(0, 3);
    auto* only = new ScriptedEffect(82);
    only->deleted = deleted;
    b->ChainAdd(only);
    array[0] = a;
    array[1] = b;
    cs->effectChain = array;
    cs->effectCount = 2;
  }
  TrackChannelLookup saved = nullptr;
  SampleInfo track{};
  ChannelSettings* cs = nullptr;
};

TEST_F(EffectChainReleaseTest, RemovingATypeKeepsChainsThatStillHoldMembers) {
  bool deleted = false;
  twoChains(&deleted);
  RemoveTrackEffectType(&track, 82);
  ASSERT_NE(cs->effectChain, nullptr);
  EXPECT_EQ(cs->effectCount, 2);
  ASSERT_NE(cs->effectChain[0], nullptr);
  EXPECT_EQ(cs->effectChain[0]->ChainGetCount(), 1);
  EXPECT_EQ(cs->effectChain[1], nullptr);  // emptied: it went
  EXPECT_TRUE(deleted);
  RemoveTrackEffectType(&track, 81);
  EXPECT_EQ(cs->effectChain, nullptr);
  EXPECT_EQ(cs->effectCount, 0);
}

TEST_F(EffectChainReleaseTest, AChainRemovedWhileTheEngineRendersIsFreedOnlyWhenIdle) {
  bool deleted = false;
  twoChains(&deleted);
  gBusy = true;
  ReleaseTrackAudioFX(&track);
  EXPECT_EQ(cs->effectChain, nullptr);  // out of its slot at once
  EXPECT_EQ(RetiredChainCount(), 2);
  EXPECT_FALSE(deleted);                // still there for a running block
  gBusy = false;
  EXPECT_EQ(CollectRetiredChains(), 2);
  EXPECT_TRUE(deleted);
}

TEST_F(EffectChainReleaseTest, AChainReplacedWhileTheEngineRendersIsRetired) {
  // Track and master chains that new ones replace: while the engine runs
  // the old ones stay until it is idle.
  for (bool master : {false, true}) {
    SCOPED_TRACE(master ? "master" : "track");
    bool deleted = false;
    auto* old = new CAudioEffChain(0, 3);
    auto* member = new ScriptedEffect(82);
    member->deleted = &deleted;
    old->ChainAdd(member);
    IAudioEffect** masterChains = nullptr;
    int32_t masterCount = 0;
    auto** array = static_cast<IAudioEffect**>(std::calloc(1, sizeof(IAudioEffect*)));
    array[0] = old;
    if (master) {
      masterChains = array;
      masterCount = 1;
    } else {
      cs->effectChain = array;
      cs->effectCount = 1;
    }
    gBusy = true;
    if (master) {
      InitMasterAudioFXChain(&masterChains, &masterCount, nullptr);
    } else {
      const int types[] = {101};
      InitTrackFXArgs args;
      args.track = &track;
      args.types = types;
      args.count = 1;
      InitTrackAudioFX(args);
    }
    IAudioEffect* now = master ? masterChains[0] : cs->effectChain[0];
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now, old);
    EXPECT_EQ(RetiredChainCount(), 1);
    EXPECT_FALSE(deleted);
    gBusy = false;
    EXPECT_EQ(CollectRetiredChains(), 1);
    EXPECT_TRUE(deleted);
    if (master) ReleaseEffectChains(&masterChains, &masterCount);
    ReleaseTrackAudioFX(&track);
  }
}

TEST_F(EffectChainReleaseTest, ObjectChainsAndFormatKinds) {
  PlayListEntry object{};
  auto** array = static_cast<IAudioEffect**>(std::calloc(1, sizeof(IAudioEffect*)));
  auto* chain = new CAudioEffChain(0, 3);
  chain->ChainAdd(new ScriptedEffect(15));  // a converter that is on
  array[0] = chain;
  object.ple_EffectChain = array;
  object.ple_EffectCount = 1;
  object.ple_Flags = 0x2000;
  int in = 0, out = 0;
  EXPECT_EQ(GetObjectFormatKinds(&object, &in, &out), 0);
  EXPECT_EQ(in, 6);  // a 16-bit source through its converter
  EXPECT_EQ(out, 7);
  object.ple_Flags |= 0x20;
  EXPECT_EQ(GetObjectInputFormatKind(&object), 7);
  ReleaseObjectAudioFX(&object);
  EXPECT_EQ(object.ple_EffectChain, nullptr);
  EXPECT_EQ(object.ple_EffectCount, 0);
  EXPECT_FALSE(object.ple_Flags & 0x2000);
  EXPECT_EQ(GetEngineFormatKind(), 7);
}

TEST_F(EffectChainReleaseTest, TempoPitchAlgorithmIsChosenOnceFromTheObject) {
  auto* chain = new CAudioEffChain(0, 3);
  auto* tempo = new ScriptedEffect(150);
  tempo->AddParameter(3, "algorithm", 0.0f, 3.0f, 0.0f, 0);
  tempo->AddParameter(6, "beats", 0.0f, 1.0f, 0.0f, 0);
  chain->ChainAdd(tempo);
  IAudioEffect* slot = chain;
  PlayListEntry object{};
  EXPECT_TRUE(ChooseTempoPitchAlgorithm(&slot, &object, nullptr));
  EXPECT_EQ(tempo->GetParameterValue(3, nullptr, 0, 0), 1.0f);
  EXPECT_FALSE(ChooseTempoPitchAlgorithm(&slot, &object, nullptr));  // already chosen
  IAudioEffect* none = nullptr;
  EXPECT_FALSE(ChooseTempoPitchAlgorithm(&none, &object, nullptr));
  chain->Release(false);
}

}  // namespace

namespace {

// A record released while the engine renders (a deleted track, an undo
// copy going) and a chain array replaced by a copy's: the chains the
// engine may be running are retired, not freed; a chain the copy shares
// only loses the reference the old array held.
TEST_F(EffectChainReleaseTest, ChannelRecordsReleasedOrCopiedWhileRenderingRetireTheirChains) {
  bool deleted = false;
  twoChains(&deleted);
  gBusy = true;
  ReleaseChannelSettingsRecord(cs);
  EXPECT_EQ(cs->effectChain, nullptr);
  EXPECT_EQ(RetiredChainCount(), 2);
  EXPECT_FALSE(deleted);
  gBusy = false;
  EXPECT_EQ(CollectRetiredChains(), 2);
  EXPECT_TRUE(deleted);

  // A shallow copy shares the source's chain; copied back over the
  // destination that already holds it, nothing is retired or freed.
  SampleInfo other{};
  ChannelSettings* src = GetTrackChannelSettings(&other, 1);
  bool sharedDeleted = false;
  auto* shared = new CAudioEffChain(0, 3);
  auto* member = new ScriptedEffect(82);
  member->deleted = &sharedDeleted;
  shared->ChainAdd(member);
  src->effectChain = static_cast<IAudioEffect**>(std::calloc(1, sizeof(IAudioEffect*)));
  src->effectChain[0] = shared;
  src->effectCount = 1;
  CopyTrackChannelSettings(nullptr, &track, &other, kCopyCloneShallow);
  ASSERT_NE(cs->effectChain, nullptr);
  EXPECT_EQ(cs->effectChain[0], shared);
  gBusy = true;
  CopyTrackChannelSettings(nullptr, &track, &other, kCopyCloneShallow);
  EXPECT_EQ(cs->effectChain[0], shared);
  EXPECT_EQ(RetiredChainCount(), 0);
  // Released by both records: the first only drops its reference (nothing
  // retired, nothing stopped), the last retires it until the engine is idle.
  ReleaseChannelSettingsRecord(cs);
  EXPECT_EQ(RetiredChainCount(), 0);
  ReleaseChannelSettingsRecord(src);
  EXPECT_EQ(RetiredChainCount(), 1);
  EXPECT_FALSE(sharedDeleted);
  gBusy = false;
  CollectRetiredChains();
  EXPECT_TRUE(sharedDeleted);
}

}  // namespace
