// The side-chain registry of a project: numbering, replacing and removing
// side chains with the source tracks muted and unmuted, lookups outside the
// mixer's project, the saved entries and the undo copy's clone.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "AudioEffects/EffectLibrary.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"

namespace {

struct SideChains : ::testing::Test {
  void SetUp() override {
    vip.pi_Kind = kProjektKindVip;
    before = GetMixerProject();
    SetMixerProject(&vip);
    previousHook = GetSideChainMuteHook();
    gMutes = &mutes;
    SetSideChainMuteHook([](ProjektInfo*, int track, bool on) { gMutes->push_back({track, on}); });
  }
  void TearDown() override {
    SetSideChainMuteHook(previousHook);
    SetMixerProject(before);
  }
  static std::vector<std::pair<int, bool>>* gMutes;
  ProjektInfo vip{};
  ProjektInfo* before = nullptr;
  SideChainMuteHook previousHook = nullptr;
  std::vector<std::pair<int, bool>> mutes;
};
std::vector<std::pair<int, bool>>* SideChains::gMutes = nullptr;

TEST_F(SideChains, TakeTheLowestFreeNumberAndMuteTheirSources) {
  SideChainRegistry r(&vip);
  EXPECT_EQ(r.AddSideChain(4, -1), 0);
  EXPECT_EQ(r.AddSideChain(5, -1), 1);
  EXPECT_TRUE(r.RemoveSideChain(0));
  EXPECT_FALSE(r.RemoveSideChain(0));
  EXPECT_EQ(r.AddSideChain(6, -1), 0) << "0 is free again";
  const std::vector<std::pair<int, bool>> expected = {{4, true}, {5, true}, {4, false}, {6, true}};
  EXPECT_EQ(mutes, expected);
  EXPECT_EQ(r.GetSideChainTrack(0), 6);
  EXPECT_EQ(r.GetSideChainTrack(1), 5);

  // Replacing an entry removes it first and may give its number back.
  EXPECT_EQ(r.AddSideChain(8, 1), 1);
  EXPECT_EQ(r.GetSideChainTrack(1), 8);
  EXPECT_EQ(r.EntryCount(), 2);

  // A source of -100 is not unmuted when its entry goes.
  ASSERT_TRUE(r.SetSideChainTrack(kSideChainNoTrack, 1));
  mutes.clear();
  EXPECT_TRUE(r.RemoveSideChain(1));
  EXPECT_TRUE(mutes.empty());
}

TEST_F(SideChains, AFullRegistryAnswersMinusOne) {
  SideChainRegistry r(&vip);
  for (int n = 0; n <= 256; ++n) ASSERT_EQ(r.AddSideChain(n, -1), n);
  EXPECT_EQ(r.AddSideChain(300, -1), -1);
  EXPECT_EQ(r.EntryCount(), 257);
  EXPECT_EQ(r.GetSideChainTrack(256), 256);
}

TEST_F(SideChains, LookupsNeverAddAndAnswerOnlyForTheMixersProject) {
  SideChainRegistry r(&vip);
  r.AddSideChain(3, -1);
  EXPECT_EQ(r.GetSideChainTrack(7), kSideChainNoTrack);
  EXPECT_EQ(r.GetSideChainTrack(-1), kSideChainNoTrack);
  EXPECT_EQ(r.EntryCount(), 1);
  EXPECT_FALSE(r.SetSideChainTrack(2, 7));
  EXPECT_EQ(r.EntryCount(), 1);
  ProjektInfo other{};
  other.pi_Kind = kProjektKindVip;
  SetMixerProject(&other);
  EXPECT_EQ(r.GetSideChainTrack(0), kSideChainNoTrack);
  SetMixerProject(&vip);
  EXPECT_EQ(r.GetSideChainTrack(0), 3);
}

TEST_F(SideChains, SavedEntriesLoadWithTheirRules) {
  SideChainRegistry r(&vip);
  struct Case {
    SideChainEntry entry;
    bool clearFirst;
    bool loaded;
  };
  const Case cases[] = {
      {{0, 2, 7}, true, true},    {{0, 2, 9}, false, false},  // the first of two equal numbers
      {{1, 3, 7}, false, false},                              // nonzero first word
      {{0, -1, 7}, false, false}, {{0, 0, -1}, false, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(r.LoadEntry(c.entry, c.clearFirst), c.loaded)
        << c.entry.word0 << " " << c.entry.number << " " << c.entry.sourceTrack;
  EXPECT_TRUE(mutes.empty()) << "loading mutes nothing";
  std::vector<std::pair<int, int>> walked;
  SideChainEntry e;
  for (bool more = r.NextEntry(&e, true); more; more = r.NextEntry(&e, false)) {
    EXPECT_EQ(e.word0, 0);
    walked.push_back({e.number, e.sourceTrack});
  }
  EXPECT_EQ(walked, (std::vector<std::pair<int, int>>{{0, -1}, {2, 7}}));
  // clearFirst starts the registry over.
  EXPECT_TRUE(r.LoadEntry({0, 5, 1}, true));
  EXPECT_EQ(r.EntryCount(), 1);
}

TEST_F(SideChains, CloneAndCopyGiveIndependentEntries) {
  SideChainRegistry r(&vip);
  r.AddSideChain(3, -1);
  r.AddSideChain(4, -1);
  ProjektInfo undo{};
  undo.pi_Kind = kProjektKindVip;
  std::unique_ptr<SideChainRegistry> copy(r.Clone(&undo));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetProject(), &undo);
  EXPECT_EQ(copy->EntryCount(), 2);
  r.SetSideChainTrack(9, 0);
  SetMixerProject(&undo);
  EXPECT_EQ(copy->GetSideChainTrack(0), 3) << "the clone owns its own side chains";
  SetMixerProject(&vip);

  SideChainRegistry target(&undo);
  target.AddSideChain(1, -1);
  target.AddSideChain(1, -1);
  target.AddSideChain(1, -1);
  EXPECT_TRUE(target.CopyFrom(r));
  EXPECT_EQ(target.EntryCount(), 2);
  SideChainRegistry empty(&vip);
  EXPECT_FALSE(target.CopyFrom(empty));
  EXPECT_EQ(target.EntryCount(), 0);
}

}  // namespace
