// The shared effect instances made through the program's wiring of the
// effect framework: one instance per key, free slots taken by their key,
// the prefilled chains and the noise compound, membership, and a release
// that lets go of every instance once.
#include <gtest/gtest.h>

#include <vector>

#include "AudioEffects/AudioEffChain.h"
#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/OfflineEffectSetup.h"
#include "DSP/EffectProcessingHooks.h"
#include "DSP/SharedEffects.h"
#include "app/EffectProcessingWiring.h"
#include "core/SystemBase.h"

namespace {

class SharedEffects : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    InstallEffectProcessingHooks();
    ResetSharedEffectTable();
  }
  void TearDown() override {
    ReleaseSharedEffectInstances();
    ResetSharedEffectTable();
    effectProcessingHooks() = EffectProcessingHooks{};
    FreeSystemBase();
  }
  static IAudioEffect** get(int key, int create = 1) {
    SharedEffectRequest r;
    r.key = key;
    r.create = create;
    return GetSharedEffectInstance(r);
  }
};

std::vector<int> memberTypes(IAudioEffect* chain) {
  std::vector<int> types;
  for (IAudioEffect* m : ChainMembers(chain)) types.push_back(m->GetType(0));
  return types;
}

TEST_F(SharedEffects, TheTableStartsWithItsFourteenKeys) {
  const int keys[] = {78, 77, 79, 34, 35, 80, 4, 76, 37, 32, 36, 83, 84, 25};
  SharedEffectSlot* t = SharedEffectSlots();
  for (int i = 0; i < kSharedEffectSlots; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t[i].key, i < 14 ? keys[i] : 0);
    EXPECT_EQ(t[i].instance, nullptr);
    EXPECT_EQ(t[i].typeCount, i == 5 || i == 8 ? 2 : 1);
  }
  EXPECT_EQ(t[5].typeIds[0], 24);
  EXPECT_EQ(t[5].typeIds[1], 46);
  EXPECT_EQ(t[8].typeIds[0], 238);
  EXPECT_EQ(t[8].typeIds[1], 237);
}

TEST_F(SharedEffects, AKeyAskedTwiceGetsTheSameInstance) {
  EXPECT_EQ(get(25, 0), nullptr);  // not created without the create flag
  IAudioEffect** first = get(25);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(*first, nullptr);
  EXPECT_EQ(first, &SharedEffectSlots()[13].instance);
  IAudioEffect* made = *first;
  EXPECT_EQ(get(25), first);
  EXPECT_EQ(*first, made);
  EXPECT_EQ(get(25, 0), first);
}

TEST_F(SharedEffects, AnUnlistedKeyTakesTheFirstFreeSlotAndKeepsIt) {
  int types[] = {101};
  SharedEffectRequest r;
  r.key = 99;
  r.create = 1;
  r.typeCount = 1;
  r.typeIds = types;
  IAudioEffect** slot = GetSharedEffectInstance(r);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot, &SharedEffectSlots()[14].instance);
  EXPECT_EQ(SharedEffectSlots()[14].key, 99);
  EXPECT_EQ(get(99, 0), slot);
  // A second unlisted key does not share the first one's instance.
  IAudioEffect** other = get(98, 0);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(SharedEffectSlots()[15].key, 98);
  EXPECT_EQ(get(99, 0), slot);
}

TEST_F(SharedEffects, TheTwoTypeSlotMakesAChainOfBoth) {
  IAudioEffect** slot = get(80);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ((*slot)->GetType(0), 1);
  EXPECT_EQ(memberTypes(*slot), (std::vector<int>{24, 46}));
}

TEST_F(SharedEffects, TheNoiseKeyMakesTheCompoundSetUpForItsSingleType) {
  IAudioEffect** slot = get(34);
  ASSERT_NE(slot, nullptr);
  const std::vector<int> types = memberTypes(*slot);
  ASSERT_EQ(types, (std::vector<int>{353}));
  IAudioEffect* compound = ChainMembers(*slot).front();
  EXPECT_EQ(CompoundSetupType(compound), 350);
  EXPECT_EQ(IsSharedEffectInstance(*slot), 1);
  EXPECT_EQ(IsSharedEffectInstance(compound), 1);  // inside an instance
}

TEST_F(SharedEffects, AnEffectOutsideTheTableIsNotShared) {
  ASSERT_NE(get(78), nullptr);
  IAudioEffect* loose = CreateAudioEffect(101, nullptr, 0, nullptr);
  ASSERT_NE(loose, nullptr);
  EXPECT_EQ(IsSharedEffectInstance(loose), 0);
  EXPECT_EQ(IsSharedEffectInstance(nullptr), 0);
  loose->Release(false);
}

TEST_F(SharedEffects, ReleaseLetsGoOfEverySlotOnceAlsoTheLast) {
  IAudioEffect** a = get(78);
  ASSERT_NE(a, nullptr);
  // Slots 0 and 19 share one instance: released once, both emptied.
  SharedEffectSlots()[19].key = 55;
  SharedEffectSlots()[19].instance = *a;
  ReleaseSharedEffectInstances();
  for (int i = 0; i < kSharedEffectSlots; ++i)
    EXPECT_EQ(SharedEffectSlots()[i].instance, nullptr) << i;
  ReleaseSharedEffectInstances();  // nothing left to release
  EXPECT_EQ(get(78, 0), nullptr);
}

}  // namespace
