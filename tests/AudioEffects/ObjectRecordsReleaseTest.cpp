// An object whose last reference goes takes its effect chains and its
// equalizer, dynamics and echo records with it (the sample store's
// releaseObjectEffects, installed by InstallAudioEffectsHooks); while an
// undo copy still shares it, everything stays.
#include <gtest/gtest.h>

#include <cstdlib>

#include "AudioEffects/AudioEffectsHooks.h"
#include "AudioEffects/ChannelSettings.h"
#include "AudioEffects/ObjectEcho.h"
#include "core/Memory.h"
#include "core/ProjectRecords.h"
#include "core/SampleStoreHooks.h"
#include "core/SystemBase.h"
#include "tests/AudioEffects/ChainTestSupport.h"

namespace {

class ObjectRecordsRelease : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    saved = sampleStoreHooks();
    InstallAudioEffectsHooks();
    vip.pi_Kind = kProjektKindVip;
    vip.pi_SampleRate = 48000;
  }
  void TearDown() override {
    sampleStoreHooks() = saved;
    FreeSystemBase();
  }
  SampleStoreHooks saved;
  ProjektInfo vip{};
};

TEST_F(ObjectRecordsRelease, TheLastReferenceFreesTheStripRecordsAndTheChains) {
  auto* o = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
  ASSERT_NE(o, nullptr);
  const int64_t before = MemTypeBytes(kObjectFxMemType);
  ASSERT_NE(GetObjectFxState(o), nullptr);
  ASSERT_NE(GetObjectDynamics(o, 1, nullptr, &vip), nullptr);
  ASSERT_NE(EnsureObjectEcho(&vip, o, nullptr, 0), nullptr);
  EXPECT_GT(MemTypeBytes(kObjectFxMemType), before);
  bool deleted = false;
  auto* effect = new chaintest::ScriptedEffect(81);
  effect->deleted = &deleted;
  auto** chains = static_cast<IAudioEffect**>(std::calloc(1, sizeof(IAudioEffect*)));
  chains[0] = effect;  // the array owns the one reference
  o->ple_EffectChain = chains;
  o->ple_EffectCount = 1;

  // An undo copy shares the object: the first free only drops its reference.
  ++o->ple_RefCount;
  FreePlayListEntry(o, 0);
  EXPECT_FALSE(deleted);
  EXPECT_NE(o->ple_Equalizer, nullptr);
  EXPECT_GT(MemTypeBytes(kObjectFxMemType), before);

  FreePlayListEntry(o, 0);
  EXPECT_TRUE(deleted);
  EXPECT_EQ(MemTypeBytes(kObjectFxMemType), before);
}

}  // namespace
