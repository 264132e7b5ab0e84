#include <gtest/gtest.h>

#include "AudioEffects/AudioEffChain.h"
#include "AudioEffects/CompoundChain.h"
#include "AudioEffects/EffectCopies.h"
#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/NullEffect.h"
#include "ChainTestSupport.h"

using namespace chaintest;

namespace {

// A plain effect whose state block has 5 + 2 * parameters entries.
ScriptedEffect* WithParameters(int type, int count) {
  auto* e = new ScriptedEffect(type);
  for (int i = 0; i < count; ++i) e->AddParameter(10 + i, "p", 0.0f, 1.0f, 0.5f, 0);
  return e;
}

TEST(ChainStateBlock, LayoutOfFlatAndNestedChains) {
  Held chain(CreateAudioEffect(1, nullptr, 0, nullptr));
  chain->ChainAdd(WithParameters(81, 1));  // 7 entries
  chain->ChainAdd(WithParameters(82, 2));  // 9 entries
  unsigned count = 0;
  const int* block = chain->GetStateBlock(&count);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(count, 23u);
  EXPECT_EQ(block[0], 23);
  EXPECT_EQ(block[1], 1);
  EXPECT_EQ(block[3], 2);
  EXPECT_EQ(block[4], 16);
  EXPECT_EQ(block[5], 0);
  EXPECT_EQ(block[6], 7);
  EXPECT_EQ(block[13], 1);
  EXPECT_EQ(block[14], 9);

  // Outer: a plain member (7) and a chain holding one member (9): the inner
  // block is 5 + 1 + 9 = 15, the outer 5 + 2 + 7 + 15 = 29.
  Held outer(CreateAudioEffect(1, nullptr, 0, nullptr));
  IAudioEffect* inner = CreateAudioEffect(1, nullptr, 0, nullptr);
  inner->ChainAdd(WithParameters(82, 2));
  outer->ChainAdd(WithParameters(81, 1));
  outer->ChainAdd(inner);
  block = outer->GetStateBlock(&count);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(count, 29u);
  EXPECT_EQ(block[4], 22);
  EXPECT_EQ(block[13], 1);   // index of the second member
  EXPECT_EQ(block[14], 15);  // the nested chain's own length
  EXPECT_EQ(block[15], 1);   // its type
  EXPECT_EQ(block[17], 1);   // its member count
}

TEST(ChainStateBlock, RoundTripCreatesNestedMembers) {
  Held source(CreateAudioEffect(1, nullptr, 0, nullptr));
  IAudioEffect* inner = CreateAudioEffect(1, nullptr, 0, nullptr);
  IAudioEffect* tempo = CreateAudioEffect(148, nullptr, 0, nullptr);
  tempo->SetParameterValue(3, 7.0f, false, false, 0, 0);
  inner->ChainAdd(tempo);
  source->ChainAdd(CreateAudioEffect(3, nullptr, 0, nullptr));
  source->ChainAdd(inner);
  unsigned count = 0;
  const int* block = source->GetStateBlock(&count);
  ASSERT_NE(block, nullptr);
  // The tempo member's own block: 5 words and two per parameter.
  const unsigned tempoBlock = 5u + 2u * static_cast<unsigned>(tempo->GetParameterCount(0, 0));
  EXPECT_EQ(count, 5u + 2 + 5 + (5 + 1 + tempoBlock));
  std::vector<unsigned> saved(block, block + count);

  Held target(CreateAudioEffect(1, nullptr, 0, nullptr));
  EXPECT_EQ(target->SetStateBlock(saved.data()), 0);
  ASSERT_EQ(target->ChainGetCount(), 2);
  EXPECT_EQ(target->ChainGetAt(0)->GetType(0), 3);
  IAudioEffect* nested = target->ChainGetAt(1);
  ASSERT_EQ(nested->GetKind(), 2);
  ASSERT_EQ(nested->ChainGetCount(), 1);
  EXPECT_FLOAT_EQ(nested->ChainGetAt(0)->GetParameterValue(3, nullptr, 0, 0), 7.0f);
}

TEST(ChainStateBlock, DamagedBlocksAreRefused) {
  Held source(CreateAudioEffect(1, nullptr, 0, nullptr));
  source->ChainAdd(CreateAudioEffect(148, nullptr, 0, nullptr));
  unsigned count = 0;
  const int* block = source->GetStateBlock(&count);
  ASSERT_NE(block, nullptr);
  const std::vector<unsigned> good(block, block + count);
  struct Case {
    const char* name;
    int at;
    unsigned value;
    int expected;
  } cases[] = {
      {"other type", 1, 150, -2},
      {"too short", 0, 3, -2},
      {"member longer than the block", 6, 500, -2},
      {"member sum beyond the block", 4, 1000, -2},
      {"more members than blocks", 3, 3, -2},
      {"member shorter than a header", 6, 2, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned> bad = good;
    bad[c.at] = c.value;
    Held target(CreateAudioEffect(1, nullptr, 0, nullptr));
    target->SetSwitches(0x4000, false);
    EXPECT_EQ(target->SetStateBlock(bad.data()), c.expected);
    if (c.at == 1 || c.at == 0 || c.at == 4) {
      EXPECT_EQ(target->GetSwitches(), 0x4000);
    }
    EXPECT_LE(target->ChainGetCount(), 1);
  }
  Held target(CreateAudioEffect(1, nullptr, 0, nullptr));
  EXPECT_EQ(target->SetStateBlock(nullptr), -3);
}

TEST(EffectDuplicate, ReferenceAndCopy) {
  auto* e = WithParameters(81, 2);
  Held hold(e);
  EXPECT_EQ(e->Duplicate(0), e);
  EXPECT_EQ(e->GetRefCount(), 2);
  e->Release(false);

  Held plain(CreateAudioEffect(148, nullptr, 0, nullptr));
  plain->SetParameterValue(3, 4.0f, false, false, 0, 0);
  plain->SetBypass(true, 0, false);
  plain->ClearStateFlags(EFFECT_CHANGED);
  Held copy(plain->Duplicate(4));
  ASSERT_NE(copy.effect, nullptr);
  EXPECT_NE(copy.effect, plain.effect);
  EXPECT_FLOAT_EQ(copy->GetParameterValue(3, nullptr, 0, 0), 4.0f);
  EXPECT_EQ(copy->GetSwitches() & 0x3, plain->GetSwitches() & 0x3);
  EXPECT_FALSE(copy->GetStateFlags() & EFFECT_CHANGED);

  // An effect that buffers its input gives its copy a fill buffer; the
  // settings taken from a chain member that buffers bring one too.
  auto* buffering = static_cast<CAudioEffect*>(CreateAudioEffect(148, nullptr, 0, nullptr));
  Held holdBuffering(buffering);
  ASSERT_EQ(buffering->EnsureFillBuffer(1, 4096), 1);
  Held bufferingCopy(buffering->Duplicate(4));
  ASSERT_NE(bufferingCopy.effect, nullptr);
  EXPECT_NE(static_cast<CAudioEffect*>(bufferingCopy.effect)->GetFillBuffer(), nullptr);
  Held chain(CreateAudioEffect(1, nullptr, 0, nullptr));
  chain->ChainAdd(buffering->Duplicate(0));
  auto* taker = static_cast<CAudioEffect*>(CreateAudioEffect(148, nullptr, 0, nullptr));
  Held holdTaker(taker);
  EXPECT_EQ(taker->CopySettingsFrom(chain.effect, 0), 0);
  EXPECT_NE(taker->GetFillBuffer(), nullptr);

  plain->SetState(EFFECT_CALC);
  EXPECT_EQ(plain->Duplicate(4), nullptr);
  Held during(plain->Duplicate(0x14));
  EXPECT_NE(during.effect, nullptr);
  plain->SetState(EFFECT_OPENED);
}

TEST(EffectDuplicate, DeepChainCopyKeepsMembersOfOneType) {
  Held chain(CreateAudioEffect(1, nullptr, 0, nullptr));
  IAudioEffect* a = CreateAudioEffect(148, nullptr, 0, nullptr);
  IAudioEffect* b = CreateAudioEffect(148, nullptr, 0, nullptr);
  a->SetParameterValue(3, 1.0f, false, false, 0, 0);
  b->SetParameterValue(3, 2.0f, false, false, 0, 0);
  IAudioEffect* inner = CreateAudioEffect(1, nullptr, 0, nullptr);
  inner->ChainAdd(CreateAudioEffect(3, nullptr, 0, nullptr));
  chain->ChainAdd(a);
  chain->ChainAdd(b);
  chain->ChainAdd(inner);
  Held copy(chain->Duplicate(4));
  ASSERT_NE(copy.effect, nullptr);
  ASSERT_EQ(copy->ChainGetCount(), 3);
  EXPECT_NE(copy->ChainGetAt(0), a);
  EXPECT_FLOAT_EQ(copy->ChainGetAt(0)->GetParameterValue(3, nullptr, 0, 0), 1.0f);
  EXPECT_FLOAT_EQ(copy->ChainGetAt(1)->GetParameterValue(3, nullptr, 0, 0), 2.0f);
  EXPECT_EQ(copy->ChainGetAt(2)->ChainGetCount(), 1);
  EXPECT_NE(copy->ChainGetAt(2), inner);
}

TEST(EffectEditCopy, CommitPutsTheEditedEffectBack) {
  Held chain(CreateAudioEffect(1, nullptr, 0, nullptr));
  IAudioEffect* edited = CreateAudioEffect(148, nullptr, 0, nullptr);
  edited->SetParameterValue(3, 2.0f, false, false, 0, 0);
  chain->ChainAdd(new ScriptedEffect(81));
  chain->ChainAdd(edited);
  Held dialog(edited->Duplicate(0));  // the dialog's own reference

  IAudioEffect* copy = edited->BeginEditCopyInChain(chain.effect, 1);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(chain->ChainGetAt(1), copy);
  EXPECT_TRUE(copy->HasEditCopy());
  EXPECT_FLOAT_EQ(copy->GetParameterValue(3, nullptr, 0, 0), 2.0f);
  edited->SetParameterValue(3, 5.0f, false, false, 0, 0);  // the copy keeps playing 2
  EXPECT_FLOAT_EQ(copy->GetParameterValue(3, nullptr, 0, 0), 2.0f);

  EXPECT_EQ(copy->CommitEditCopy(nullptr), edited);
  EXPECT_EQ(chain->ChainGetAt(1), edited);
  EXPECT_EQ(chain->ChainGetCount(), 2);
  EXPECT_EQ(edited->GetRefCount(), 2);                // the chain's and the dialog's
  EXPECT_EQ(chain->ChainGetPendingDeleteCount(), 1);  // the copy, deleted by the purge
  EXPECT_EQ(chain->GlobalPlayStop(), 0);
  EXPECT_EQ(chain->ChainGetPendingDeleteCount(), 0);
}

TEST(EffectEditCopy, InAPlayingChainTheCopyPlaysInsteadOfTheEditedEffect) {
  Held chain(CreateAudioEffect(1, nullptr, 0, nullptr));
  IAudioEffect* edited = CreateAudioEffect(148, nullptr, 0, nullptr);
  chain->ChainAdd(edited);
  Held dialog(edited->Duplicate(0));
  ASSERT_EQ(StartPlay(chain.effect, 0x10), 0);
  ASSERT_TRUE(edited->GetStateFlags() & EFFECT_LOCAL_PLAYING);
  IAudioEffect* copy = edited->BeginEditCopyInChain(chain.effect, 1);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->GetStateFlags() & EFFECT_LOCAL_PLAYING);
  EXPECT_FALSE(edited->GetStateFlags() & EFFECT_LOCAL_PLAYING);
  EXPECT_EQ(copy->CommitEditCopy(nullptr), edited);
  EXPECT_EQ(chain->ChainGetAt(0), edited);
  EXPECT_TRUE(edited->GetStateFlags() & EFFECT_LOCAL_PLAYING);
  EXPECT_EQ(chain->ChainGetPendingDeleteCount(), 1);
  EXPECT_EQ(chain->GlobalPlayStop(), 0);
  EXPECT_EQ(chain->ChainGetPendingDeleteCount(), 0);
  EXPECT_FALSE(edited->GetStateFlags() & EFFECT_GLOBAL_PLAYING);
}

TEST(EffectEditCopy, DiscardLeavesTheCopyAndEndsTheEdit) {
  Held chain(CreateAudioEffect(1, nullptr, 0, nullptr));
  IAudioEffect* edited = CreateAudioEffect(148, nullptr, 0, nullptr);
  chain->ChainAdd(edited);
  Held dialog(edited->Duplicate(0));
  IAudioEffect* copy = edited->BeginEditCopyInChain(chain.effect, 1);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(dialog->GetRefCount(), 2);  // the dialog's and the record's
  EXPECT_EQ(copy->EndEditCopy(0), 0);
  EXPECT_FALSE(copy->HasEditCopy());
  EXPECT_EQ(chain->ChainGetAt(0), copy);
  EXPECT_EQ(dialog->GetRefCount(), 1);
  EXPECT_EQ(copy->EndEditCopy(0), -2);
  EXPECT_EQ(copy->CommitEditCopy(nullptr), nullptr);

  // Not a member, or no chain: no edit copy.
  Held loose(CreateAudioEffect(148, nullptr, 0, nullptr));
  EXPECT_EQ(loose->BeginEditCopyInChain(chain.effect, 0), nullptr);
  EXPECT_EQ(loose->BeginEditCopyInChain(loose.effect, 0), nullptr);
  EXPECT_EQ(loose->BeginEditCopy(5, 0), nullptr);  // no target service installed
}

IAudioEffect* gAttached = nullptr;
bool AttachForTest(int target, IAudioEffect* effect) {
  if (target != 7) return false;
  gAttached = effect;  // takes over the reference
  return true;
}

TEST(EffectEditCopy, TargetTakesTheCopyAndThenTheEditedEffect) {
  EffectTargetHooks hooks;
  hooks.attach = &AttachForTest;
  SetEffectTargetHooks(&hooks);
  Held edited(CreateAudioEffect(148, nullptr, 0, nullptr));
  EXPECT_EQ(edited->BeginEditCopy(8, 1), nullptr);  // refused by the target
  EXPECT_EQ(edited->GetRefCount(), 1);
  IAudioEffect* copy = edited->BeginEditCopy(7, 1);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(gAttached, copy);
  EXPECT_TRUE(copy->HasEditCopy());
  int target = 7;
  EXPECT_EQ(copy->CommitEditCopy(&target), edited.effect);
  EXPECT_EQ(gAttached, edited.effect);
  EXPECT_EQ(edited->GetRefCount(), 2);  // ours and the target's
  gAttached->Release(false);
  gAttached = nullptr;
  SetEffectTargetHooks(nullptr);
}

TEST(EffectSettingsTransfer, CopyFromTheMatchingMember) {
  Held chain(CreateAudioEffect(1, nullptr, 0, nullptr));
  IAudioEffect* member = CreateAudioEffect(148, nullptr, 0, nullptr);
  member->SetParameterValue(3, 6.0f, false, false, 0, 0);
  member->SetBypass(true, 0, false);
  chain->ChainAdd(member);
  Held target(CreateAudioEffect(148, nullptr, 0, nullptr));
  EXPECT_EQ(target->CopySettingsFrom(chain.effect, 0), 0);
  EXPECT_FLOAT_EQ(target->GetParameterValue(3, nullptr, 0, 0), 6.0f);
  EXPECT_TRUE(target->IsBypassed(0));
  Held other(CreateAudioEffect(3, nullptr, 0, nullptr));
  const int switches = other->GetSwitches();
  EXPECT_EQ(other->CopySettingsFrom(chain.effect, 0), -7);
  EXPECT_EQ(other->GetSwitches(), switches);
  EXPECT_EQ(other->CopySettingsFrom(nullptr, 0), -3);
}

TEST(EffectSettingsTransfer, ChainRebuildsFromTheSource) {
  Held source(CreateAudioEffect(1, nullptr, 0, nullptr));
  IAudioEffect* tempo = CreateAudioEffect(148, nullptr, 0, nullptr);
  tempo->SetParameterValue(3, 8.0f, false, false, 0, 0);
  source->ChainAdd(CreateAudioEffect(3, nullptr, 0, nullptr));
  source->ChainAdd(tempo);
  Held target(CreateAudioEffect(1, nullptr, 0, nullptr));
  EXPECT_EQ(target->CopySettingsFrom(source.effect, 0x2), 0);
  ASSERT_EQ(target->ChainGetCount(), 2);
  EXPECT_EQ(target->ChainGetAt(0)->GetType(0), 3);
  EXPECT_NE(target->ChainGetAt(1), tempo);
  EXPECT_FLOAT_EQ(target->ChainGetAt(1)->GetParameterValue(3, nullptr, 0, 0), 8.0f);
  EXPECT_EQ(target->CopySettingsFrom(nullptr, 0), -3);
  EXPECT_EQ(target->CopySettingsFrom(target.effect, 0), 0);

  IAudioEffect* types =
      CreateChainFromTypes(std::vector<int>{3, 0, 148, 351}.data(), 4, nullptr, nullptr);
  Held built(types);
  ASSERT_NE(types, nullptr);
  EXPECT_EQ(types->ChainGetCount(), 2);  // no empty type, no virtual effect
  EXPECT_EQ(CreateChainFromTypes(nullptr, 2, nullptr, nullptr), nullptr);
}

TEST(EffectSettingsTransfer, ReplaceMembersTakesCopiesOfTheStoredChain) {
  Held stored(CreateAudioEffect(1, nullptr, 0, nullptr));
  IAudioEffect* storedTempo = CreateAudioEffect(148, nullptr, 0, nullptr);
  storedTempo->SetParameterValue(3, 9.0f, false, false, 0, 0);
  stored->ChainAdd(storedTempo);
  auto* chain = new CAudioEffChain(0, 3);
  Held hold(chain);
  IAudioEffect* own = CreateAudioEffect(148, nullptr, 0, nullptr);
  chain->ChainAdd(CreateAudioEffect(3, nullptr, 0, nullptr));
  chain->ChainAdd(own);
  EXPECT_EQ(chain->ReplaceMembersFromChain(stored.effect), 0);
  ASSERT_EQ(chain->ChainGetCount(), 2);
  IAudioEffect* now = chain->ChainGetAt(1);
  EXPECT_NE(now, own);
  EXPECT_NE(now, storedTempo);
  EXPECT_FLOAT_EQ(now->GetParameterValue(3, nullptr, 0, 0), 9.0f);
  EXPECT_EQ(chain->ChainGetPendingDeleteCount(), 1);
  EXPECT_EQ(chain->ReplaceMembersFromChain(storedTempo), -1);
}

TEST(CompoundChain, SearchRetypeAndModes) {
  auto* compound = new CCompoundEffChain(203, 0, 3);
  Held hold(compound);
  IAudioEffect* den = new ScriptedEffect(200);
  IAudioEffect* deh = new ScriptedEffect(201);
  IAudioEffect* fft = new ScriptedEffect(202);
  for (IAudioEffect* m : {den, deh, fft}) compound->ChainAdd(m);
  EXPECT_EQ(compound->GetKind(), 3);
  EXPECT_EQ(compound->GetType(0), 203);
  EXPECT_EQ(compound->ChainFindByType(200, 0x80), compound);
  EXPECT_EQ(compound->ChainFindByType(200, 0x40), den);
  EXPECT_EQ(compound->ChainSwap(den, deh), -1);

  EXPECT_TRUE(compound->ChainChangeType(353));
  EXPECT_EQ(den->GetType(0), 350);
  EXPECT_EQ(deh->GetType(0), 351);
  EXPECT_EQ(fft->GetType(0), 352);
  EXPECT_FALSE(compound->ChainChangeType(353));
  EXPECT_FALSE(compound->ChainChangeType(0));

  compound->SetProperty(4, 7);
  int mode = 0;
  fft->GetProperty(4, &mode);
  EXPECT_EQ(mode, 7);
  compound->GetProperty(4, &mode);
  EXPECT_EQ(mode, 7);
  compound->SetProperty(1, 48000);
  den->GetProperty(1, &mode);
  EXPECT_EQ(mode, 44100);

  int x = 1, y = 1;
  compound->GetEditorPosition(&x, &y);
  EXPECT_EQ(x, static_cast<int>(0x80000000u));
  EXPECT_EQ(y, static_cast<int>(0x80000000u));

  // Its play is its own: the members are not started.
  const EffectCreateInfo info = MixFormat();
  EXPECT_EQ(compound->GlobalPlayStart(&info), 0);
  EXPECT_TRUE(compound->GetStateFlags() & EFFECT_GLOBAL_PLAYING);
  EXPECT_FALSE(den->GetStateFlags() & EFFECT_GLOBAL_PLAYING);
  compound->GlobalPlayStop();
}

TEST(NullEffect, AnswersTypeThreeAndLeavesTheSamples) {
  Held made(CreateAudioEffect(3, nullptr, 0, nullptr));
  ASSERT_NE(dynamic_cast<CNULLEffect*>(made.effect), nullptr);
  EXPECT_EQ(made->GetType(0), 3);
  EXPECT_EQ(made->GetKind(), 0);
  EXPECT_FALSE(made->IsPowerOn(0));
  EXPECT_STREQ(made->GetName(), "no effect");
  // Switched on and pulled like any effect, it hands its input on as it is.
  Held on(new CNULLEffect(0, 3));
  const EffectCreateInfo info = MixFormat();
  ASSERT_EQ(on->GlobalPlayStart(&info), 0);
  AudioFillSource object;
  float block[4] = {0.25f, -1.0f, 3.0f, 0.0f};
  EXPECT_EQ(on->ProcessWithSource(block, sizeof block, &object, 0, 7, 7, &FillRamp), 0);
  EXPECT_EQ(std::vector<float>(block, block + 4), (std::vector<float>{0, 1, 2, 3}));
  EXPECT_EQ(on->GetOutputBytes(), 16);
  Held chain(CreateAudioEffect(1, nullptr, 0, nullptr));
  EXPECT_EQ(chain->GetKind(), 2);
  EXPECT_EQ(chain->GetType(0), 1);
  Held container(CreateAudioEffect(150, nullptr, 0, nullptr));
  EXPECT_EQ(container->GetKind(), 2);
  EXPECT_EQ(container->GetType(0), 150);
}

}  // namespace
