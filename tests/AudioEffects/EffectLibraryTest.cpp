// The library's flat entry points: chains by type list, the factory's
// creation flags, the lock-wait counter and the side-chain registries.
#include <gtest/gtest.h>

#include <vector>

#include "AudioEffects/EffectChainSetup.h"
#include "AudioEffects/EffectLibrary.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"

namespace {

std::vector<int> MemberTypes(IAudioEffect* chain) {
  std::vector<int> types;
  for (int i = 0; i < chain->ChainGetCount(); ++i)
    types.push_back(chain->ChainGetAt(i)->GetType(0));
  return types;
}

}  // namespace

TEST(EffectLibrary, CreateEffectChainHoldsOneEffectPerNonZeroTypeInOrder) {
  int types[] = {81, 0, 192};
  IAudioEffect* chain = CreateEffectChain(types, 3, nullptr, nullptr);
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(chain->GetType(0), 1);
  EXPECT_EQ(MemberTypes(chain), (std::vector<int>{81, 192}));
  chain->Release(false);

  EXPECT_EQ(CreateEffectChain(nullptr, 3, nullptr, nullptr), nullptr);
  EXPECT_EQ(CreateEffectChain(types, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(CreateEffectChain(types, -1, nullptr, nullptr), nullptr);

  int zeros[] = {0, 0};
  IAudioEffect* empty = CreateEffectChain(zeros, 2, nullptr, nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->ChainGetCount(), 0);
  empty->Release(false);

  // Flags 0 is passed on: the single noise-reduction members are left out.
  int noise[] = {200, 81, 351};
  IAudioEffect* partial = CreateEffectChain(noise, 3, nullptr, nullptr);
  ASSERT_NE(partial, nullptr);
  EXPECT_EQ(MemberTypes(partial), (std::vector<int>{81}));
  partial->Release(false);
}

TEST(EffectLibrary, TheChainTakesAGivenFormatOnlyWhenItsOwnerKindIsSet) {
  int types[] = {81};
  EffectCreateInfo unset;
  unset.sampleRate = 96000;
  IAudioEffect* a = CreateEffectChain(types, 1, &unset, nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetFormat()->layoutCode, -1);
  a->Release(false);

  EffectCreateInfo track;
  track.layoutCode = 3;
  track.sampleRate = 48000;
  IAudioEffect* b = CreateEffectChain(types, 1, &track, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetFormat()->layoutCode, 3);
  EXPECT_EQ(b->GetFormat()->sampleRate, 48000);
  b->Release(false);
}

TEST(EffectLibrary, CreateAudioEffectNeedsFlagBit0ForNoiseMembersAndTheLockWaitCountIsZero) {
  EXPECT_EQ(CreateAudioEffect(200, nullptr, 0, nullptr), nullptr);
  IAudioEffect* member = CreateAudioEffect(200, nullptr, 1, nullptr);
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->GetType(0), 200);
  member->Release(false);
  EXPECT_EQ(CreateAudioEffect(99999, nullptr, 1, nullptr), nullptr);
  EXPECT_STREQ(GetEffectTypeName(99999, false), "unknown Effect ID");
  EXPECT_EQ(GetEffectLockWaitCount(), 0);
}

TEST(EffectLibrary, SideChainSourcesAreAskedOfTheVirtualProjectOrTheMixers) {
  ProjektInfo vip{};
  vip.pi_Kind = 2;
  ProjektInfo wave{};
  wave.pi_Kind = 1;
  ProjektInfo* before = SetMixerProject(nullptr);
  EXPECT_EQ(GetMixerSideChains(), nullptr);
  EXPECT_FALSE(IsSideChainSourceTrack(&vip, 4));

  SetMixerProject(&vip);
  SideChainRegistry* registry = GetMixerSideChains();
  ASSERT_NE(registry, nullptr);
  EXPECT_EQ(registry, GetSideChainRegistry(&vip));
  const int id = registry->Register(4);
  EXPECT_EQ(registry->Register(4), id);
  EXPECT_TRUE(IsSideChainSourceTrack(&vip, 4));
  EXPECT_TRUE(IsSideChainSourceTrack(&wave, 4));  // a wave project asks the mixer's
  EXPECT_TRUE(IsSideChainSourceTrack(nullptr, 4));
  EXPECT_FALSE(IsSideChainSourceTrack(&vip, 5));
  EXPECT_EQ(registry->TrackOf(id), 4);
  EXPECT_EQ(registry->TrackOf(id + 1), -100);

  // Another virtual project has its own registry; the mixer's sources are
  // not its sources, and its ids name no track outside the mixer project.
  ProjektInfo other{};
  other.pi_Kind = 2;
  EXPECT_FALSE(IsSideChainSourceTrack(&other, 4));
  SideChainRegistry* second = GetSideChainRegistry(&other);
  const int otherId = second->Register(2);
  EXPECT_EQ(second->TrackOf(otherId), -100);
  EXPECT_TRUE(IsSideChainSourceTrack(&other, 2));

  EXPECT_TRUE(registry->Unregister(id));
  EXPECT_FALSE(registry->Unregister(id));
  EXPECT_FALSE(IsSideChainSourceTrack(&vip, 4));

  FreeSideChainRegistry(&other);
  EXPECT_EQ(FindSideChainRegistry(&other), nullptr);
  // The registry goes with its project's effects.
  ReleaseProjectAudioFX(&vip);
  EXPECT_EQ(FindSideChainRegistry(&vip), nullptr);
  SetMixerProject(before);
}
