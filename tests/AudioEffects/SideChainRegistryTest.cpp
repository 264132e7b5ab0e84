// The side-chain registry of a project: numbering, replacing and removing
// side chains with the source tracks muted and unmuted, lookups outside the
// mixer's project, the saved entries, the undo copy's clone and the reads of
// a block through the render hook.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "AudioEffects/EffectLibrary.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/UndoServices.h"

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

// What the render hook saw, and what it answers and writes.
struct RenderCall {
  int calls = 0;
  int source = -999;
  int owner = -999;
  int answer = 1;
};
RenderCall gRender;

int FakeRender(const SideChainRenderContext*, ProjektInfo*, int source, int owner, float*,
               float* output, const SideChainBlock& block) {
  ++gRender.calls;
  gRender.source = source;
  gRender.owner = owner;
  if (gRender.answer) output[0] = 0.5f + static_cast<float>(block.frames);
  return gRender.answer;
}

struct SideChainReads : SideChains {
  void SetUp() override {
    SideChains::SetUp();
    previousRender = GetSideChainRenderHook();
    SetSideChainRenderHook(&FakeRender);
    gRender = {};
  }
  void TearDown() override {
    SetSideChainRenderHook(previousRender);
    SideChains::TearDown();
  }
  SideChainRenderHook previousRender = nullptr;
};

TEST_F(SideChainReads, NeighboursResolveAgainstTheOwnerAndNothingRenderedZeroesTheOutput) {
  constexpr int kNone = -999;
  struct Row {
    int source, owner, outputBytes, answer;
    int renderedSource;  // kNone: the hook is not asked
    bool result;
    float first;  // output[0] afterwards (7 untouched, 0 zeroed, 64.5 rendered)
  } rows[] = {
      {kSideChainTrackBefore, 0, 16, 1, kNone, true, 0.0f},   // no track before the first
      {kSideChainTrackBefore, 0, 0, 1, kNone, false, 7.0f},   // and no output size
      {kSideChainTrackBefore, 3, 16, 1, 2, true, 64.5f},
      {kSideChainTrackAfter, 1, 16, 1, 2, true, 64.5f},
      {5, -1, 16, 0, 5, true, 0.0f},                           // the renderer declines
      {5, -1, 0, 0, 5, false, 7.0f},
      {kSideChainNoTrack, 2, 16, 1, kNone, true, 0.0f},
  };
  for (const Row& row : rows) {
    CSCTrack chain(row.source);
    gRender = {};
    gRender.answer = row.answer;
    float output[4] = {7.0f, 7.0f, 7.0f, 7.0f};
    SideChainBlock block;
    block.frames = 64;
    EXPECT_EQ(chain.ReadSideChain(nullptr, &vip, row.owner, output, row.outputBytes, block, 0),
              row.result)
        << row.source << " on " << row.owner;
    EXPECT_EQ(gRender.calls, row.renderedSource == kNone ? 0 : 1) << row.source;
    if (row.renderedSource != kNone) {
      EXPECT_EQ(gRender.source, row.renderedSource);
      EXPECT_EQ(gRender.owner, row.owner);
    }
    EXPECT_EQ(output[0], row.first) << row.source << " on " << row.owner;
  }
}

TEST_F(SideChainReads, TheWorkBufferFollowsTheContextOrTheBlockSize) {
  SideChainRenderContext context;
  context.channelBufferBytes[0] = 1000;
  context.channelBufferBytes[1] = 3000;
  SideChainRenderContext small;
  small.channelBufferBytes[0] = 1000;
  struct Row {
    const SideChainRenderContext* context;
    unsigned flags;
    int bytes;
  } rows[] = {
      {nullptr, 0, 65536},
      {&context, 3, 3000},           // the context's larger buffer; the flags do not count
      {nullptr, 3, 4096 * 2 * 4},    // grown
      {nullptr, 2, 4096 * 2 * 4},    // 4096 x 2 x 2 needed: at most twice that is kept
      {nullptr, 1, 4096 * 2 * 4},    // 4096 x 4
      {&small, 0, 1000},             // more than twice as large: made anew
      {nullptr, 2, 4096 * 2 * 2},
  };
  CSCTrack chain(1);
  float output[1] = {};
  for (const Row& row : rows) {
    chain.ReadSideChain(row.context, &vip, 0, output, 4, SideChainBlock{}, row.flags);
    EXPECT_EQ(chain.WorkBytes(), row.bytes) << row.flags << " " << row.bytes;
  }
}

TEST_F(SideChainReads, TheRegistryReadsOnlyForTheMixersProjectAndKnownNumbers) {
  SideChainRegistry r(&vip);
  const int n = r.AddSideChain(kSideChainTrackAfter, -1);
  ASSERT_EQ(n, 0);
  float output[2] = {7.0f, 7.0f};
  SideChainBlock block;
  block.frames = 64;
  EXPECT_FALSE(r.ReadSideChain(1, nullptr, 0, output, 8, block, 0)) << "no side chain 1";
  EXPECT_EQ(gRender.calls, 0);
  ProjektInfo other{};
  other.pi_Kind = kProjektKindVip;
  SetMixerProject(&other);
  EXPECT_FALSE(r.ReadSideChain(n, nullptr, 0, output, 8, block, 0));
  SetMixerProject(&vip);
  EXPECT_EQ(output[0], 7.0f);
  EXPECT_TRUE(r.ReadSideChain(n, nullptr, 0, output, 8, block, 0));
  EXPECT_EQ(gRender.source, 1);
  EXPECT_EQ(output[0], 64.5f);
}

TEST_F(SideChains, TheUndoCopiesCloneAndFreeTheProjectsSideChains) {
  const UndoServices saved = undoServices();
  InstallSideChainUndoServices();
  ASSERT_TRUE(SideChainUndoServicesInstalled());
  ProjektInfo undo{};
  undo.pi_Kind = kProjektKindVip;
  GetSideChainRegistry(&vip)->AddSideChain(6, -1);
  GetSideChainRegistry(&vip)->AddSideChain(7, -1);
  undoServices().cloneSideChains(&undo, &vip);
  ASSERT_NE(FindSideChainRegistry(&undo), nullptr);
  EXPECT_EQ(FindSideChainRegistry(&undo)->EntryCount(), 2);
  // Restoring: the project takes the copy's side chains, none when it has none.
  GetSideChainRegistry(&vip)->RemoveSideChain(0);
  undoServices().cloneSideChains(&vip, &undo);
  EXPECT_EQ(FindSideChainRegistry(&vip)->EntryCount(), 2);
  ProjektInfo bare{};
  undoServices().cloneSideChains(&vip, &bare);
  EXPECT_EQ(FindSideChainRegistry(&vip)->EntryCount(), 0);
  EXPECT_EQ(FindSideChainRegistry(&bare), nullptr) << "a copy without side chains gets no registry";
  undoServices().freeSideChains(&undo);
  EXPECT_EQ(FindSideChainRegistry(&undo), nullptr);
  FreeSideChainRegistry(&vip);
  undoServices() = saved;
}

}  // namespace
