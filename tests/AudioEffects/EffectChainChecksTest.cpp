#include "AudioEffects/EffectChainChecks.h"

#include <gtest/gtest.h>

#include <vector>

#include "AudioEffects/AudioEffChain.h"
#include "core/ProjectRecords.h"
#include "tests/AudioEffects/ChainTestSupport.h"

namespace {

using chaintest::Held;
using chaintest::ScriptedEffect;

IAudioEffect* ChainOf(std::initializer_list<int> types) {
  auto* chain = new CAudioEffChain(0, 3);
  for (int t : types) chain->ChainAdd(new ScriptedEffect(t));
  return chain;
}

const int kOrder[9] = {150, 15, 203, 363, 101, 84, 235, 24, 46};

TEST(EffectChainChecks, ObjectChainOrder) {
  struct Case {
    std::vector<int> types;
    bool ordered;
  };
  const Case cases[] = {
      {{15, 150}, false},      {{150, 84, 15}, false}, {{150, 15, 84}, true},
      {{999, 998}, true},      {{150, 201, 84}, true},  // 201 counts as 203
      {{84, 202}, false},
  };
  for (const Case& c : cases) {
    auto* chain = new CAudioEffChain(0, 3);
    for (int t : c.types) chain->ChainAdd(new ScriptedEffect(t));
    Held held(chain);
    EXPECT_EQ(ChainFollowsOrder(chain, kOrder, 9), c.ordered) << c.types.size();
  }
  EXPECT_TRUE(ChainFollowsOrder(nullptr, kOrder, 9));
}

TEST(EffectChainChecks, OwnerTypeLists) {
  struct Case {
    int type, owner;
    bool allowed;
  };
  const Case cases[] = {
      {201, kOwnerKindObject, true},  {351, kOwnerKindMaster, false},
      {363, kOwnerKindMaster, true},  {15, kOwnerKindTrack, false},
      {241, kOwnerKindTrack, true},   {304, kOwnerKindMaster, true},
      {101, 4, false},                {362, kOwnerKindObject, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsTypeAllowedForOwner(c.type, c.owner), c.allowed) << c.type << " " << c.owner;
}

TEST(EffectChainChecks, UnorderedObjectChainsAreCountedAndReordered) {
  Held good(ChainOf({150, 15, 84}));
  Held bad(ChainOf({84, 150}));
  IAudioEffect* entries[3] = {good.effect, nullptr, bad.effect};
  PlayListEntry object{};
  object.ple_EffectChain = entries;
  object.ple_EffectCount = 3;
  EXPECT_EQ(CountUnorderedObjectChains(&object, false), 1);
  EXPECT_EQ(CountChainProblems(nullptr, nullptr, &object, -1, true, 0), 1);
  EXPECT_TRUE(ChainFollowsOrder(bad.effect, kOrder, 9));  // reordered
  EXPECT_EQ(CountUnorderedObjectChains(&object, false), 0);
}

TEST(EffectChainChecks, CompanionWithoutContainerIsRemoved) {
  Held chain(ChainOf({15, 84}));
  EXPECT_TRUE(EnsureStretchCompanion(chain.effect));
  ASSERT_EQ(chain->ChainGetCount(), 1);
  EXPECT_EQ(chain->ChainGetAt(0)->GetType(0), 84);
  Held fine(ChainOf({150, 15}));
  EXPECT_TRUE(EnsureStretchCompanion(fine.effect));
  EXPECT_EQ(fine->ChainGetCount(), 2);
  EXPECT_TRUE(EnsureStretchCompanion(nullptr));
}

}  // namespace
