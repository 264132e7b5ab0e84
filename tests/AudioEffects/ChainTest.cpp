#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "AudioEffects/AudioEffChain.h"
#include "AudioEffects/EffectBlockProcessing.h"
#include "AudioEffects/EffectFactory.h"
#include "ChainTestSupport.h"
#include "core/EngineHooks.h"

using namespace chaintest;

namespace {

thread_local int tKind = 0;
int ThreadKind() { return tKind; }

class ChainTest : public ::testing::Test {
 protected:
  void SetUp() override { SetAudioThreadKindHook(&ThreadKind); }
  void TearDown() override {
    SetAudioThreadKindHook(nullptr);
    tKind = 0;
  }
};

IAudioEffect* NewChain() { return new CAudioEffChain(0, 3); }

TEST_F(ChainTest, MembersProcessTheBlockInSeriesAndSkipSwitchedOffOnes) {
  Held chain(NewChain());
  auto* a = new ScriptedEffect(81, 2.0f, 1.0f);
  auto* b = new ScriptedEffect(82, 3.0f, 0.0f);
  auto* c = new ScriptedEffect(83, 1.0f, -5.0f);
  ASSERT_EQ(chain->ChainAdd(a), 0);
  ASSERT_EQ(chain->ChainAdd(b), 0);
  ASSERT_EQ(chain->ChainAdd(c), 0);
  // The push entry of the in-place mode walks the members.
  ASSERT_EQ(StartPlay(chain.effect, 0x20), 0);
  float block[8] = {0, 1, 2, 3, -1, -2, 0.5f, 4};
  float expected[8];
  for (int i = 0; i < 8; ++i) expected[i] = (block[i] * 2 + 1) * 3 - 5;  // a, then b, then c
  EXPECT_EQ(chain->ProcessFromFill(block, sizeof block, -1, nullptr, nullptr, nullptr),
            static_cast<int>(sizeof block));
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(block[i], expected[i]) << i;

  b->SetBypass(true, 0, false);
  c->SetPowerOn(false, 0, false);
  float one[2] = {1, 2};
  chain->ProcessFromFill(one, sizeof one, -1, nullptr, nullptr, nullptr);
  EXPECT_FLOAT_EQ(one[0], 3.0f);
  EXPECT_FLOAT_EQ(one[1], 5.0f);
  EXPECT_EQ(chain->GlobalPlayStop(), 0);
}

TEST_F(ChainTest, FailingStartStopsTheMembersStartedBeforeIt) {
  for (bool local : {false, true}) {
    SCOPED_TRACE(local ? "local" : "global");
    Log log;
    Held chain(NewChain());
    auto* a = new ScriptedEffect(81, 1, 0, &log, "a");
    auto* b = new ScriptedEffect(82, 1, 0, &log, "b");
    auto* c = new ScriptedEffect(83, 1, 0, &log, "c");
    for (IAudioEffect* e : {static_cast<IAudioEffect*>(a), static_cast<IAudioEffect*>(b),
                            static_cast<IAudioEffect*>(c)})
      chain->ChainAdd(e);
    if (local) {
      b->failLocalStart = -6;
      const EffectCreateInfo info = MixFormat();
      ASSERT_EQ(chain->GlobalPlayStart(&info), 0);
      chain->SetProperty(4, 7);
      chain->SetProperty(5, 7);
      AudioFillSource mix;  // linked: each member is given its link first
      ASSERT_EQ(chain->SetFillFunction(&mix, 0, &FillRamp), 0);
      log.calls.clear();
      EXPECT_EQ(chain->LocalPlayStart(0), -6);
      EXPECT_FALSE(chain->GetStateFlags() & EFFECT_LOCAL_PLAYING);
      EXPECT_FALSE(a->GetStateFlags() & EFFECT_LOCAL_PLAYING);
      for (IAudioEffect* m : {static_cast<IAudioEffect*>(a), static_cast<IAudioEffect*>(b),
                              static_cast<IAudioEffect*>(c)})
        EXPECT_FALSE(m->GetStateFlags() & EFFECT_HAS_ASYNCH_FILL_FUNC);
      EXPECT_EQ(log.calls, (std::vector<std::string>{"a:lstart", "b:lstart", "a:lstop"}));
      EXPECT_EQ(chain->GlobalPlayStop(), 0);
    } else {
      b->failGlobalStart = -2;
      const EffectCreateInfo info = MixFormat();
      EXPECT_EQ(chain->GlobalPlayStart(&info), -2);
      EXPECT_FALSE(chain->GetStateFlags() & EFFECT_GLOBAL_PLAYING);
      EXPECT_FALSE(a->GetStateFlags() & EFFECT_GLOBAL_PLAYING);
      EXPECT_EQ(log.calls, (std::vector<std::string>{"a:gstart", "b:gstart", "a:gstop"}));
    }
    EXPECT_FALSE(c->GetStateFlags() & (EFFECT_GLOBAL_PLAYING | EFFECT_LOCAL_PLAYING));
  }
}

TEST_F(ChainTest, InsertIntoAPlayingChainFailsWithoutLeavingTheEffectStarted) {
  Held chain(NewChain());
  chain->ChainAdd(new ScriptedEffect(81));
  ASSERT_EQ(StartPlay(chain.effect, 0x10), 0);
  bool deleted = false;
  auto* bad = new ScriptedEffect(82);
  bad->failLocalStart = -2;
  bad->deleted = &deleted;
  EXPECT_EQ(chain->ChainInsert(bad, nullptr, true, nullptr, 0), -2);
  EXPECT_EQ(chain->ChainGetCount(), 1);
  EXPECT_TRUE(deleted);  // stopped and released, not kept half-started
  auto* good = new ScriptedEffect(83);
  int slot = 3;
  EXPECT_EQ(chain->ChainInsert(good, nullptr, true, &slot, 0), 0);
  EXPECT_EQ(slot, -100);
  EXPECT_TRUE(good->GetStateFlags() & EFFECT_LOCAL_PLAYING);
  EXPECT_EQ(chain->GlobalPlayStop(), 0);
  EXPECT_FALSE(good->GetStateFlags() & EFFECT_GLOBAL_PLAYING);
}

TEST_F(ChainTest, StopReportsTheFirstFailureAndKeepsTheChainPlayingLocally) {
  Held chain(NewChain());
  auto* a = new ScriptedEffect(81);
  auto* b = new ScriptedEffect(82);
  chain->ChainAdd(a);
  chain->ChainAdd(b);
  ASSERT_EQ(StartPlay(chain.effect, 0x10), 0);
  a->failLocalStop = -3;
  EXPECT_EQ(chain->LocalPlayStop(), -3);
  EXPECT_TRUE(chain->GetStateFlags() & EFFECT_LOCAL_PLAYING);
  EXPECT_FALSE(b->GetStateFlags() & EFFECT_LOCAL_PLAYING);
  a->failLocalStop = 0;
  EXPECT_EQ(chain->LocalPlayStop(), 0);
  EXPECT_EQ(chain->GlobalPlayStop(), 0);
}

TEST_F(ChainTest, RemovedMembersStayPendingUntilASuccessfulGlobalStop) {
  Held chain(NewChain());
  bool deleted = false;
  auto* gone = new ScriptedEffect(81);
  gone->deleted = &deleted;
  auto* keeper = new ScriptedEffect(82);
  chain->ChainAdd(gone);
  chain->ChainAdd(keeper);
  ASSERT_EQ(StartPlay(chain.effect, 0x10), 0);
  EXPECT_EQ(chain->ChainRemove(gone, true), 0);
  EXPECT_EQ(chain->ChainGetCount(), 1);
  EXPECT_FALSE(deleted);
  EXPECT_TRUE(gone->GetStateFlags() & EFFECT_DETACHED);
  EXPECT_EQ(chain->ChainGetPendingDeleteCount(), 1);
  tKind = 1;
  EXPECT_EQ(chain->ChainGetPendingDeleteCount(), -1);
  tKind = 0;

  keeper->failGlobalStop = -2;
  EXPECT_EQ(chain->GlobalPlayStop(), -2);
  EXPECT_FALSE(deleted);
  EXPECT_EQ(chain->ChainGetPendingDeleteCount(), 1);
  keeper->failGlobalStop = 0;
  EXPECT_EQ(chain->GlobalPlayStop(), 0);
  EXPECT_TRUE(deleted);
  EXPECT_EQ(chain->ChainGetPendingDeleteCount(), 0);

  // A member somebody else still holds is only counted down.
  auto* shared = new ScriptedEffect(83);
  chain->ChainAdd(shared);
  shared->Duplicate(0);
  EXPECT_EQ(chain->ChainRemove(shared, true), 0);
  EXPECT_EQ(chain->ChainGetPendingDeleteCount(), 0);
  EXPECT_EQ(shared->GetRefCount(), 1);
  shared->Release(false);

  // Destroying the chain deletes what is still pending.
  bool last = false;
  auto* late = new ScriptedEffect(84);
  late->deleted = &last;
  chain->ChainAdd(late);
  chain->ChainRemove(late, true);
  EXPECT_FALSE(last);
  chain->Release(false);
  chain.effect = nullptr;
  EXPECT_TRUE(last);
}

TEST_F(ChainTest, RemoveAnswersAndChangedFlag) {
  Held chain(NewChain());
  auto* a = new ScriptedEffect(81);
  chain->ChainAdd(a);
  chain->ClearStateFlags(EFFECT_CHANGED);
  Held stranger(new ScriptedEffect(82));
  EXPECT_EQ(chain->ChainRemove(stranger.effect, true), -7);
  EXPECT_FALSE(chain->GetStateFlags() & EFFECT_CHANGED);
  EXPECT_EQ(chain->ChainRemove(nullptr, true), -16);
  EXPECT_EQ(chain->ChainRemove(a, false), 0);  // the reference passes to the caller
  EXPECT_TRUE(chain->GetStateFlags() & EFFECT_CHANGED);
  EXPECT_EQ(a->GetRefCount(), 1);
  a->Release(false);
}

TEST_F(ChainTest, InsertPositionsFollowReferenceAndAfterFlag) {
  struct Case {
    const char* name;
    int ref;  // index of the reference in {x, y}, -1 a stranger
    bool after;
    std::vector<int> order;  // types after the insert, the new effect is 9
  } cases[] = {
      {"before first", 0, false, {9, 1, 2}},   {"after first", 0, true, {1, 9, 2}},
      {"before second", 1, false, {1, 9, 2}},  {"after last", 1, true, {1, 2, 9}},
      {"stranger after", -1, true, {1, 2, 9}}, {"stranger before", -1, false, {9, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Held chain(NewChain());
    IAudioEffect* x = new ScriptedEffect(1001);
    IAudioEffect* y = new ScriptedEffect(1002);
    chain->ChainAdd(x);
    chain->ChainAdd(y);
    Held stranger(new ScriptedEffect(1003));
    IAudioEffect* ref = c.ref == 0 ? x : c.ref == 1 ? y : stranger.effect;
    ASSERT_EQ(chain->ChainInsert(new ScriptedEffect(1009), ref, c.after, nullptr, 0), 0);
    std::vector<int> order;
    for (IAudioEffect* m : Members(chain.effect)) order.push_back(m->GetType(0) - 1000);
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(ref->GetRefCount(), 1);  // the reference taken for the insert is given back
  }
  Held chain(NewChain());
  EXPECT_EQ(chain->ChainInsert(nullptr, nullptr, true, nullptr, 0), -2);
  IAudioEffect* only = new ScriptedEffect(81);
  chain->ChainAdd(only);
  EXPECT_EQ(chain->ChainGetCount(), 1);
  EXPECT_EQ(chain->ChainGetAt(0), only);
  EXPECT_EQ(chain->ChainGetAt(1), nullptr);
}

TEST_F(ChainTest, SwapMovesAMemberOneDownAndRefusesAtTheEnd) {
  Held chain(NewChain());
  IAudioEffect* e[3] = {new ScriptedEffect(1001), new ScriptedEffect(1002),
                        new ScriptedEffect(1003)};
  for (IAudioEffect* m : e) chain->ChainAdd(m);
  EXPECT_EQ(chain->ChainSwap(e[0], e[0]), 0);
  EXPECT_EQ(Members(chain.effect), (std::vector<IAudioEffect*>{e[1], e[0], e[2]}));
  EXPECT_EQ(chain->ChainSwap(e[2], e[1]), 0);
  EXPECT_EQ(Members(chain.effect), (std::vector<IAudioEffect*>{e[2], e[0], e[1]}));
  EXPECT_EQ(chain->ChainSwap(e[1], e[1]), -2);
  for (IAudioEffect* m : e) EXPECT_EQ(m->GetRefCount(), 1);
}

TEST_F(ChainTest, TypeOrderPlacesCreatedMembersAndSorts) {
  Held chain(NewChain());
  int order[] = {3, 148};
  EXPECT_EQ(chain->ChainSetTypeOrder(nullptr, 3), -16);
  EXPECT_EQ(chain->ChainGetTypeOrder(nullptr, 0), 0);
  EXPECT_EQ(chain->ChainSortByTypeOrder(false, nullptr), -16);
  ASSERT_EQ(chain->ChainSetTypeOrder(order, 2), 0);
  int copy[4] = {};
  EXPECT_EQ(chain->ChainGetTypeOrder(copy, 1), 2);
  EXPECT_EQ(copy[0], 3);
  EXPECT_EQ(copy[1], 0);

  IAudioEffect* tempo = CreateAudioEffect(148, nullptr, 0, nullptr);
  chain->ChainAdd(tempo);
  EXPECT_EQ(chain->ChainFindByType(3, 0x40), nullptr);  // no creation
  EXPECT_EQ(chain->ChainGetCount(), 1);
  IAudioEffect* created = chain->ChainFindByType(3, 0);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->GetType(0), 3);
  EXPECT_EQ(Members(chain.effect), (std::vector<IAudioEffect*>{created, tempo}));
  EXPECT_EQ(chain->ChainFindByType(4, 0x40), created);  // type 4: the first member
  EXPECT_EQ(chain->ChainSortByTypeOrder(false, nullptr), 0);

  // Out of order: tempo before the null effect.
  chain->ChainRemove(created, false);
  chain->ChainAdd(created);
  EXPECT_EQ(chain->ChainSortByTypeOrder(false, nullptr), 6);
  EXPECT_EQ(Members(chain.effect), (std::vector<IAudioEffect*>{created, tempo}));
  EXPECT_EQ(tempo->GetRefCount(), 1);
}

TEST_F(ChainTest, RemoveAllKeepsConvertersAndTempoWhenAsked) {
  Held chain(NewChain());
  IAudioEffect* converter = CreateAudioEffect(15, nullptr, 0, nullptr);
  IAudioEffect* tempo = CreateAudioEffect(148, nullptr, 0, nullptr);
  chain->ChainAdd(new ScriptedEffect(81));
  chain->ChainAdd(converter);
  chain->ChainAdd(tempo);
  chain->ChainAdd(CreateAudioEffect(3, nullptr, 0, nullptr));
  EXPECT_EQ(chain->ChainRemoveAll(true), 0);
  EXPECT_EQ(Members(chain.effect), (std::vector<IAudioEffect*>{converter, tempo}));
  EXPECT_EQ(chain->ChainRemoveAll(false), 0);
  EXPECT_EQ(chain->ChainGetCount(), 0);
}

TEST_F(ChainTest, IdleAndUnlistedMembersAreDropped) {
  auto idle = [] {
    auto* e = new ScriptedEffect(81);
    e->SetPowerOn(false, 0, false);
    e->Reset();  // reset since the last check, no change pending
    return e;
  };
  Held chain(NewChain());
  IAudioEffect* busy = new ScriptedEffect(82);
  IAudioEffect* inner = NewChain();
  inner->ChainAdd(idle());
  chain->ChainAdd(idle());
  chain->ChainAdd(busy);
  chain->ChainAdd(inner);
  EXPECT_EQ(chain->ChainRemoveIdle(0), 1);
  EXPECT_EQ(Members(chain.effect), (std::vector<IAudioEffect*>{busy}));

  chain->ChainAdd(CreateAudioEffect(148, nullptr, 0, nullptr));
  chain->ChainAdd(CreateAudioEffect(3, nullptr, 0, nullptr));
  int keep[] = {140, 3};
  // The member of an unlisted type goes.
  EXPECT_EQ(chain->ChainRemoveOtherTypes(keep, 2), 1);
  EXPECT_EQ(chain->ChainGetCount(), 2);
  int types[] = {3};
  EXPECT_EQ(chain->ChainRemoveTypes(types, 1, true), 0);
  ASSERT_EQ(chain->ChainGetCount(), 1);
  EXPECT_EQ(chain->ChainGetAt(0)->GetType(0), 148);
  EXPECT_EQ(chain->ChainRemoveTypes(nullptr, 1, true), -16);
}

TEST_F(ChainTest, NestedSearchReplaceAndMemberParameters) {
  Held outer(NewChain());
  IAudioEffect* inner = NewChain();
  auto* p1 = new ScriptedEffect(81);
  auto* p2 = new ScriptedEffect(81);
  auto* q = new ScriptedEffect(82);
  p1->AddParameter(7, "gain", 0, 10, 1, 0);
  p2->AddParameter(7, "gain", 0, 10, 2, 0);
  outer->ChainAdd(p1);
  inner->ChainAdd(q);
  inner->ChainAdd(p2);
  outer->ChainAdd(inner);

  // Walk through nested chains: every plain effect once.
  std::vector<IAudioEffect*> seen;
  outer->ChainLock();
  for (IAudioEffect* e = outer->ChainFindByType(0, 0x40); e;
       e = outer->ChainFindNextByType(0, 0x40))
    seen.push_back(e);
  outer->ChainUnlock();
  EXPECT_EQ(seen, (std::vector<IAudioEffect*>{p1, q, p2}));

  EXPECT_FLOAT_EQ(outer->GetParameterValue(7, nullptr, 81, 0), 1.0f);
  EXPECT_FLOAT_EQ(outer->GetParameterValue(7, nullptr, 81, 1), 2.0f);
  EXPECT_FLOAT_EQ(outer->GetParameterValue(7, nullptr, 81, 2), 0.0f);
  outer->SetParameterValue(7, 42.0f, false, true, 81, 1);  // never clamped for a member
  EXPECT_FLOAT_EQ(p2->GetParameterValue(7, nullptr, 0, 0), 42.0f);

  // Replacing a member of the nested chain goes through the nested chain.
  auto* r = new ScriptedEffect(83);
  EXPECT_EQ(outer->ChainReplace(q, r, true, true), r);
  EXPECT_EQ(inner->ChainGetAt(0), r);
  EXPECT_EQ(inner->ChainGetPendingDeleteCount(), 1);
  Held stranger(new ScriptedEffect(84));
  auto* unused = new ScriptedEffect(85);
  EXPECT_EQ(outer->ChainReplace(stranger.effect, unused, true, false), nullptr);
  unused->Release(false);
}

TEST_F(ChainTest, SwitchAndActivityAnswersCombineTheMembers) {
  Held chain(NewChain());
  EXPECT_FALSE(chain->IsActive());
  EXPECT_FALSE(chain->CanProcessInPlace(0));
  EXPECT_FALSE(chain->IsBypassed(1));
  auto* a = new ScriptedEffect(81);
  auto* b = new ScriptedEffect(82);
  chain->ChainAdd(a);
  chain->ChainAdd(b);
  EXPECT_TRUE(chain->IsActive());
  EXPECT_TRUE(chain->SetBypass(true, 0, false));
  EXPECT_TRUE(chain->IsBypassed(1));
  EXPECT_FALSE(chain->IsBypassed(0));
  EXPECT_FALSE(chain->SetBypass(true, 0, false));  // a refuses: no change
  b->SetBypass(false, 0, false);
  EXPECT_FALSE(chain->IsBypassed(1));
  EXPECT_TRUE(chain->SetBypass(true, 1, false));
  EXPECT_TRUE(chain->IsBypassed(0));
  EXPECT_TRUE(chain->SetPowerOn(false, 0, false));
  EXPECT_FALSE(a->IsPowerOn(0));
  EXPECT_TRUE(chain->IsPowerOn(0));  // the chain's own switch stays
  EXPECT_FALSE(chain->IsPowerOn(1));
  EXPECT_FALSE(chain->IsActive());
}

TEST_F(ChainTest, ActivityAskedDuringABlockDoesNotWaitForAMembersPlayTransition) {
  Held chain(NewChain());
  auto* off = new ScriptedEffect(81);
  off->SetPowerOn(false, 0, false);
  chain->ChainAdd(off);
  // The main thread is inside a play transition of the member.
  ASSERT_TRUE(off->Lock(6, 1));
  bool active = true;
  std::thread audio([&] {
    tKind = 1;
    active = chain->IsActive();  // asks for the member's buffered input
  });
  audio.join();
  off->Unlock(6);
  EXPECT_FALSE(active);
  EXPECT_FALSE(chain->IsActive());
}

TEST_F(ChainTest, MemberFormatAndPropagatedModes) {
  auto* chain = new CAudioEffChain(0, 3);
  Held hold(chain);
  EffectCreateInfo dst, src;
  src.modeBits = 0x50;
  EXPECT_EQ(chain->PrepareMemberFormat(&dst, &src, true), -22);
  chain->GetFormat()->modeBits = 0x10;
  EXPECT_EQ(chain->PrepareMemberFormat(&dst, &src, false), -14);
  EXPECT_EQ(chain->PrepareMemberFormat(nullptr, &src, false), -16);
  src.modeBits = 0x1E;
  EXPECT_EQ(chain->PrepareMemberFormat(&dst, &src, false), 0);
  EXPECT_EQ(dst.modeBits, 0x10u);

  EXPECT_EQ(chain->PropagateSampleFormats(true, 0, 0), -4);
  chain->GetFormat()->modeBits = 0x40;
  IAudioEffect* m[3] = {new ScriptedEffect(81), new ScriptedEffect(82), new ScriptedEffect(83)};
  for (IAudioEffect* e : m) chain->ChainAdd(e);
  EXPECT_EQ(chain->PropagateSampleFormats(true, 6, 7), 0);
  auto mode = [](IAudioEffect* e, int id) {
    int v = 0;
    e->GetProperty(id, &v);
    return v;
  };
  EXPECT_EQ(mode(m[0], 4), 6);
  EXPECT_EQ(mode(m[0], 5), 6);
  EXPECT_EQ(mode(m[2], 4), 6);
  EXPECT_EQ(mode(m[2], 5), 7);
}

TEST_F(ChainTest, LinkedMembersPullTheBlockInSeriesFromTheChainInput) {
  Log log;
  auto* chain = new CAudioEffChain(0, 3);
  Held hold(chain);
  auto* a = new ScriptedEffect(81, 2.0f, 1.0f, &log, "a");
  auto* b = new ScriptedEffect(82, 3.0f, 0.0f, &log, "b");
  auto* c = new ScriptedEffect(83, 1.0f, -5.0f, &log, "c");
  for (IAudioEffect* m : {static_cast<IAudioEffect*>(a), static_cast<IAudioEffect*>(b),
                          static_cast<IAudioEffect*>(c)})
    chain->ChainAdd(m);
  AudioFillSource mix;  // the renderer's source of the chain's input
  ASSERT_EQ(StartPlay(chain, 0x10, &mix), 0);
  for (IAudioEffect* m : Members(chain)) {
    EXPECT_TRUE(m->GetStateFlags() & EFFECT_HAS_ASYNCH_FILL_FUNC);
    EXPECT_TRUE(m->GetStateFlags() & EFFECT_LOCAL_PLAYING);
  }
  log.calls.clear();
  float block[6] = {};
  ASSERT_EQ(chain->ProcessBlock(block, sizeof block, nullptr, nullptr), 0);
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(block[i], (i * 2.0f + 1) * 3 - 5) << i;
  EXPECT_EQ(log.calls, (std::vector<std::string>{"a:run", "b:run", "c:run"}));
  EXPECT_EQ(a->GetOutputBytes(), 24);
  EXPECT_EQ(c->GetInputBytes(), 24);

  // A bypassed chain bypasses each member for its request only.
  chain->SetBypass(true, 1, false);
  b->ClearStateFlags(EFFECT_CHANGED);
  log.calls.clear();
  ASSERT_EQ(chain->ProcessBlock(block, sizeof block, nullptr, nullptr), 0);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"a:bypassed", "b:bypassed", "c:bypassed"}));
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(block[i], static_cast<float>(i));
  for (IAudioEffect* m : Members(chain)) EXPECT_FALSE(m->GetSwitches() & 0x1);
  EXPECT_FALSE(b->GetStateFlags() & EFFECT_CHANGED);  // a block leaves no change mark
  chain->SetBypass(false, 1, false);

  // Stopping drops the links; a new start makes them again.
  EXPECT_EQ(chain->LocalPlayStop(), 0);
  EXPECT_FALSE(a->GetStateFlags() & EFFECT_HAS_ASYNCH_FILL_FUNC);
  chain->SetProperty(4, 7);
  chain->SetProperty(5, 7);
  ASSERT_EQ(chain->SetFillFunction(&mix, 0, &FillRamp), 0);
  ASSERT_EQ(chain->LocalPlayStart(0), 0);
  ASSERT_EQ(chain->ProcessBlock(block, sizeof block, nullptr, nullptr), 0);
  EXPECT_FLOAT_EQ(block[5], 28.0f);
  EXPECT_EQ(chain->GlobalPlayStop(), 0);
}

TEST_F(ChainTest, MembersInsertedOrReplacedDuringLinkedPlayPullFromTheirNeighbours) {
  auto* chain = new CAudioEffChain(0, 3);
  Held hold(chain);
  auto* a = new ScriptedEffect(81, 2.0f, 0.0f);
  auto* c = new ScriptedEffect(83, 1.0f, 1.0f);
  chain->ChainAdd(a);
  chain->ChainAdd(c);
  AudioFillSource mix;
  ASSERT_EQ(StartPlay(chain, 0x10, &mix), 0);
  float block[4] = {};
  auto* b = new ScriptedEffect(82, 10.0f, 0.0f);
  ASSERT_EQ(chain->ChainInsert(b, a, true, nullptr, 0), 0);  // between a and c
  EXPECT_TRUE(b->GetStateFlags() & EFFECT_LOCAL_PLAYING);
  ASSERT_EQ(chain->ProcessBlock(block, sizeof block, nullptr, nullptr), 0);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(block[i], i * 20.0f + 1) << i;

  auto* d = new ScriptedEffect(84, -1.0f, 0.0f);
  ASSERT_EQ(chain->ChainReplace(b, d, true, true), d);
  ASSERT_EQ(chain->ProcessBlock(block, sizeof block, nullptr, nullptr), 0);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(block[i], -i * 2.0f + 1) << i;
  EXPECT_EQ(chain->GlobalPlayStop(), 0);
}

TEST_F(ChainTest, MalformedFillRequestsAreRefused) {
  auto* chain = new CAudioEffChain(0, 3);
  Held hold(chain);
  auto* member = new ScriptedEffect(81);
  chain->ChainAdd(member);
  float block[4] = {};
  EffectSourceRecord record{chain, member};
  AudioFillSource linked;
  linked.kind = kFillSourceEffect;
  linked.data = &record;
  linked.size = sizeof record;
  EffectSourceRecord empty{nullptr, member};
  AudioFillSource noServer = linked;
  noServer.data = &empty;
  AudioFillSource track;
  track.kind = 4;
  struct Case {
    const char* name;
    AudioFillSource* source;
    void* target;
    int bytes;
    int expected;
  } cases[] = {
      {"no source", nullptr, block, 16, -3},
      {"another kind", &track, block, 16, -16},
      {"no serving effect", &noServer, block, 16, -7},
      {"buffer without bytes", &linked, block, 0, -16},
      {"bytes without buffer", &linked, nullptr, 16, -16},
      {"neither, chain without fill function", &linked, nullptr, 0, -16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioFillContext request;
    InitFillContext(&request, false);
    request.source = c.source;
    request.target = c.target;
    request.targetBytes = c.bytes;
    EXPECT_EQ(EffectSourceFillCallback(&request, c.target, c.bytes), c.expected);
  }
  EXPECT_EQ(EffectSourceFillCallback(nullptr, block, 16), -3);
}

TEST_F(ChainTest, SwitchedOffChainReturnsItsInputWidened) {
  auto* chain = new CAudioEffChain(2, 3);  // power off
  Held hold(chain);
  chain->ChainAdd(new ScriptedEffect(81, 100.0f));
  float block[4] = {};
  chain->SetProperty(4, 5);
  chain->SetProperty(5, 7);
  // Without a fill function there is no input: the failure is reported.
  EXPECT_EQ(chain->Process(block, sizeof block, nullptr, nullptr), -4);
  AudioFillSource mix;
  ASSERT_EQ(StartPlay(chain, 0x10, &mix, 5, 7), 0);  // mono float in, stereo float out
  EXPECT_EQ(chain->Process(block, sizeof block, nullptr, nullptr), 0);
  EXPECT_EQ(std::vector<float>(block, block + 4), (std::vector<float>{0, 0, 1, 1}));
  std::fill(block, block + 4, -1.0f);
  EXPECT_EQ(chain->ProcessBlock(block, sizeof block, nullptr, nullptr), 0);
  EXPECT_EQ(std::vector<float>(block, block + 4), (std::vector<float>{0, 0, 1, 1}));
  EXPECT_EQ(chain->GlobalPlayStop(), 0);
}

// Reader/writer: the playback thread walks the chain while the main thread
// inserts and removes members.
TEST_F(ChainTest, PlaybackWalksWhileTheMainThreadChangesMembers) {
  Held chain(NewChain());
  auto* fx = static_cast<CAudioEffChain*>(chain.effect);
  chain->ChainAdd(new ScriptedEffect(81));
  ASSERT_EQ(StartPlay(chain.effect, 0x20), 0);
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    tKind = 1;
    float block[64] = {};
    while (!stop.load()) {
      fx->ProcessFloat(block, sizeof block, nullptr);
      blocks.fetch_add(1);
    }
  });
  for (int i = 0; i < 300; ++i) {
    auto* e = new ScriptedEffect(90 + i % 5);
    ASSERT_EQ(chain->ChainInsert(e, chain->ChainGetAt(0), (i & 1) != 0, nullptr, 0), 0);
    if (chain->ChainGetCount() > 4) chain->ChainRemove(chain->ChainGetAt(1), true);
  }
  while (blocks.load() < 10) std::this_thread::yield();
  stop.store(true);
  audio.join();
  EXPECT_GT(chain->ChainGetPendingDeleteCount(), 0);
  EXPECT_EQ(chain->GlobalPlayStop(), 0);
  EXPECT_EQ(chain->ChainGetPendingDeleteCount(), 0);
}

}  // namespace
