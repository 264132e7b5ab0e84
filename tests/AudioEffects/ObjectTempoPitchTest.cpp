// Tempo and pitch of chains and arrangement objects: the factor snapped to
// 1, the algorithm codes of the container's two members, codes outside the
// table, the cache of an object without an effect, the effect made on
// demand with the object's new length, and the refused automation option;
// the chains' switches around scrubbing and the copy of a chain array.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "AudioEffects/AudioEffChain.h"
#include "AudioEffects/ChainPlayStates.h"
#include "AudioEffects/ChainTempoPitch.h"
#include "AudioEffects/EffectChainRelease.h"
#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/ObjectStretch.h"
#include "AudioEffects/ObjectTempoPitch.h"
#include "DSP/ProjectToolHooks.h"
#include "core/Lists.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/SystemBase.h"

namespace {

float Param(IAudioEffect* e, int id) { return e->GetParameterValue(id, nullptr, 0, 0); }

IAudioEffect* Member(IAudioEffect* chain, int type) {
  for (IAudioEffect* m : ChainMembers(chain))
    if (m->GetType(0) == type) return m;
  return nullptr;
}

// An object chain holding a filled container.
struct ContainerChain {
  ContainerChain() {
    chain = CreateAudioEffect(1, nullptr, 0, nullptr);
    IAudioEffect* c = CreateAudioEffect(150, nullptr, 0, nullptr);
    chain->ChainAdd(c);
    container = c;
    tempo = CreateAudioEffect(148, nullptr, 0, nullptr);
    resampler = CreateAudioEffect(149, nullptr, 0, nullptr);
    container->ChainAdd(tempo);
    container->ChainAdd(resampler);
  }
  ~ContainerChain() { chain->Release(false); }
  IAudioEffect* chain;
  IAudioEffect* container;
  IAudioEffect* tempo;
  IAudioEffect* resampler;
};

TEST(ChainTempoPitch, AFactorNextToOneIsStoredAsOneAndThePitchSnapsToZero) {
  ContainerChain c;
  ASSERT_EQ(Member(c.container, 148), c.tempo);
  ChainTempoPitchRequest r;
  r.chain = &c.chain;
  r.factor = 2.0f;
  r.pitch = 3.0f;
  EXPECT_EQ(SetChainTempoPitch(r), 1);
  EXPECT_FLOAT_EQ(Param(c.tempo, kTpTempo), 2.0f);
  EXPECT_TRUE(c.chain->GetStateFlags() & kChainRestartRequest) << "a factor change restarts";
  r.factor = 1.0000005f;
  r.pitch = 0.0000004f;
  EXPECT_EQ(SetChainTempoPitch(r), 1);
  EXPECT_EQ(Param(c.tempo, kTpTempo), 1.0f);
  EXPECT_EQ(Param(c.tempo, kTpPitch), 0.0f);
  EXPECT_EQ(SetChainTempoPitch(r), 0) << "nothing left to change";
  float factor = 0, pitch = 9;
  GetChainTempoPitch(c.chain, &factor, &pitch, 0, nullptr);
  EXPECT_EQ(factor, 1.0f);
  EXPECT_EQ(pitch, 0.0f);
}

TEST(ChainTempoPitch, TheContainerSelectionDecidesTheAlgorithmCode) {
  struct Row {
    float selection, tempoAlgorithm, resamplerAlgorithm;
    int code;
  } rows[] = {{1.0f, 4.0f, 0.0f, 1},    {1.0f, 7.0f, 1.0f, 256}, {0.0f, 0.0f, 1.0f, 0},
              {0.0f, 2.0f, 1.0f, 4},    {0.0f, 9.0f, 0.0f, 4096}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    ContainerChain c;
    c.container->SetParameterValue(kContainerSelection, row.selection, false, false, 0, 0);
    c.tempo->SetParameterValue(kTpAlgorithm, row.tempoAlgorithm, false, false, 0, 0);
    c.resampler->SetParameterValue(kTpAlgorithm, row.resamplerAlgorithm, false, false, 0, 0);
    // The container plays its selected member.
    (row.selection > 0.5f ? c.resampler : c.tempo)->SetPowerOn(true, 0, false);
    EXPECT_EQ(GetTempoPitchAlgorithm(c.chain, 0), row.code);
  }
}

TEST(ChainTempoPitch, SettingAlgorithmCodesSelectsTheMember) {
  struct Row {
    int code;
    float selection;
    float tempoAlgorithm;      // -1: unchanged (5)
    float resamplerAlgorithm;  // -1: unchanged (0)
  } rows[] = {{256, 1.0f, -1, 1.0f}, {1, 1.0f, -1, 0.0f}, {2, 0.0f, 0.0f, -1},
              {512, 0.0f, 5.0f, -1}, {64, 0.0f, -1, -1}, {4096, 0.0f, 9.0f, -1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    ContainerChain c;
    c.container->SetParameterValue(kContainerSelection, 1.0f, false, false, 0, 0);
    c.tempo->SetParameterValue(kTpAlgorithm, 5.0f, false, false, 0, 0);
    TempoPitchAlgorithmRequest r;
    r.chain = &c.chain;
    r.code = row.code;
    r.formant = 2.5f;
    EXPECT_EQ(SetTempoPitchAlgorithm(r), 1);
    EXPECT_EQ(Param(c.container, kContainerSelection), row.selection);
    EXPECT_EQ(Param(c.tempo, kTpAlgorithm), row.tempoAlgorithm < 0 ? 5.0f : row.tempoAlgorithm);
    EXPECT_EQ(Param(c.resampler, kTpAlgorithm),
              row.resamplerAlgorithm < 0 ? 0.0f : row.resamplerAlgorithm);
    EXPECT_FLOAT_EQ(Param(c.tempo, kTpFormant), 2.5f) << "the other values still apply";
  }
}

class ObjectTempoPitch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    InstallObjectTempoPitchServices();
    NewProjektParams r;
    r.np_Kind = kProjektKindVip;
    r.np_Tracks = 1;
    r.np_Length = 5000;
    r.np_SampleRate = 44100;
    r.np_Name = "Song";
    r.np_Folder = "/tmp";
    vip = GlobalNewProjekt(&r);
    ASSERT_NE(vip, nullptr);
    track = reinterpret_cast<SampleInfo*>(ListFirst(&vip->pi_Samples));
    ASSERT_NE(track, nullptr);
    source.si_Flags = 0x1;  // a RAM sample: it can carry effects
    object = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
    ASSERT_NE(object, nullptr);
    object->ple_Sample = &source;
    object->ple_SourceStart = 0;
    object->ple_SourceEnd = 3000;
    object->ple_StartZeit = 100;
    object->ple_EndZeit = 3100;
    ListAddTail(&track->si_Objects, &object->ple_Node, &track->si_ObjectCount, 0);
  }
  void TearDown() override {
    ListRemove(&object->ple_Node, &track->si_ObjectCount, 0);
    ReleaseObjectAudioFX(object);
    object->ple_Sample = nullptr;
    FreePlayListEntry(object, 0);
    while (SysBase && ListFirst(&SysBase->sb_PLProjekts))
      DeleteProjekt(reinterpret_cast<ProjektInfo*>(ListFirst(&SysBase->sb_PLProjekts)));
    SetObjectStretchServices(nullptr);
    projectToolHooks().objectTempoFactor = nullptr;
    FreeSystemBase();
  }
  IAudioEffect* FirstChain() const {
    return object->ple_EffectChain && object->ple_EffectCount > 0
               ? static_cast<IAudioEffect**>(object->ple_EffectChain)[0]
               : nullptr;
  }
  ProjektInfo* vip = nullptr;
  SampleInfo* track = nullptr;
  SampleInfo source{};
  PlayListEntry* object = nullptr;
};

TEST_F(ObjectTempoPitch, AnObjectThatCannotStretchReportsItsFactorOnlyWhenAsked) {
  source.si_Flags = 0x4;  // none of 0x8003
  object->ple_RateFactor = 2.0f;
  EXPECT_EQ(GetObjectTempoFactor(object, 0), 1.0f);
  EXPECT_EQ(GetObjectTempoFactor(object, 0x100), 2.0f);
  EXPECT_EQ(GetObjectTempoFactor(object, 0x200), 2.0f);
  EXPECT_EQ(GetObjectStretchMode(object, 0), 0);
  source.si_Flags = 0x1;
  EXPECT_EQ(GetObjectTempoFactor(object, 0), 2.0f) << "a stretchable object's own factor";
  EXPECT_EQ(GetObjectTempoFactor(nullptr, 0x300), 1.0f);
}

TEST_F(ObjectTempoPitch, ANeutralFactorMakesNoEffectAndAStretchMakesTheContainer) {
  EXPECT_FALSE(SetObjectTempoFactor(object, 1.0f, 0x1));
  EXPECT_EQ(FirstChain(), nullptr) << "1.0 needs no effect";
  EXPECT_TRUE(SetObjectTempoFactor(object, 1.5f, 0x1));
  ASSERT_NE(FirstChain(), nullptr);
  IAudioEffect* container = Member(FirstChain(), 150);
  ASSERT_NE(container, nullptr);
  IAudioEffect* tempo = Member(container, 148);
  ASSERT_NE(tempo, nullptr);
  EXPECT_FLOAT_EQ(Param(tempo, kTpTempo), 1.5f);
  EXPECT_FLOAT_EQ(GetObjectTempoFactor(object, 0), 1.5f);
  EXPECT_DOUBLE_EQ(ObjectTempoFactor(object), 1.5) << "the project tools ask the same";
  // The object plays its 3000 source samples 1.5 times as fast.
  EXPECT_EQ(object->ple_EndZeit - object->ple_StartZeit, 2000);
  EXPECT_FALSE(SetObjectTempoFactor(object, 1.5f, 0x1)) << "unchanged";
  const int64_t end = object->ple_EndZeit;
  EXPECT_TRUE(SetObjectTempoFactor(object, 2.0f, 0x1 | 0x4000));
  EXPECT_EQ(object->ple_EndZeit, end) << "0x4000 keeps the length";
}

TEST_F(ObjectTempoPitch, TheCurrentModeChangesNothingUnlessForced) {
  ASSERT_TRUE(SetObjectStretchMode(object, 512, 0x1));
  IAudioEffect* container = Member(FirstChain(), 150);
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(GetObjectStretchMode(object, 0), 512);
  EXPECT_EQ(Param(Member(container, 148), kTpAlgorithm), 5.0f);
  EXPECT_FALSE(SetObjectStretchMode(object, 512, 0x1));
  Member(container, 148)->SetParameterValue(kTpFormant, 3.0f, false, false, 0, 0);
  // Forced: the mode is written again (nothing differs, so no change either).
  EXPECT_FALSE(SetObjectStretchMode(object, 512, 0x1 | 0x1000));
  EXPECT_TRUE(SetObjectStretchMode(object, 1, 0x1));
  EXPECT_EQ(GetObjectStretchMode(object, 0), 1);
  EXPECT_EQ(Param(container, kContainerSelection), 1.0f);
}

TEST_F(ObjectTempoPitch, AutomationIsRefusedForSourcesThatCannotCarryIt) {
  struct Row {
    const char* what;
    uint32_t sourceFlags;
    unsigned mask;
    bool changed;
    uint32_t optionsAfter;
  } rows[] = {
      {"plain source", 0x1, 0x4, true, 0x4},
      {"0x8 source: automation refused", 0x1 | 0x8, 0x4, false, 0x0},
      {"0x8000 source: only the other option", 0x1 | 0x8000, 0x4 | 0x2, true, 0x2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    object->ple_TempoOptions = 0;
    source.si_Flags = r.sourceFlags;
    EXPECT_EQ(SetObjectTempoPitchParams(object, -1, -100.0f, -100.0f, r.mask, -1, -1.0f, true, 0,
                                        nullptr),
              r.changed);
    EXPECT_EQ(object->ple_TempoOptions, r.optionsAfter);
    EXPECT_EQ(TestObjectTempoPitchFlag(object, 0x4, 0), (r.optionsAfter & 0x4) != 0);
  }
}

TEST_F(ObjectTempoPitch, TheCacheIsPushedIntoANewEffectAndReadBack) {
  object->ple_FormantFactor = -3.0f;
  object->ple_HarmonyVoices = 2;
  object->ple_TempoOptions = 0x2;
  ASSERT_TRUE(SetObjectTempoFactor(object, 0.5f, 0x1));
  IAudioEffect* tempo = Member(Member(FirstChain(), 150), 148);
  ASSERT_NE(tempo, nullptr);
  EXPECT_FLOAT_EQ(Param(tempo, kTpFormant), -3.0f);
  EXPECT_FLOAT_EQ(Param(tempo, kTpVoices), 2.0f);
  EXPECT_FLOAT_EQ(Param(tempo, kTpFormantCorr), 1.0f);
  tempo->SetParameterValue(kTpFormant, 4.0f, false, false, 0, 0);
  EXPECT_FLOAT_EQ(GetObjectFormantFactor(object, 0), 4.0f) << "the effect's value first";
  EXPECT_TRUE(SyncObjectTempoPitch(object, 1, 0));
  EXPECT_FLOAT_EQ(object->ple_FormantFactor, 4.0f);
  EXPECT_FLOAT_EQ(object->ple_RateFactor, 0.5f);
  EXPECT_FALSE(SyncObjectTempoPitch(object, 2, 0));
}

TEST_F(ObjectTempoPitch, ScrubbingSwitchesChainsOffAndGivesTheirOwnStatesBack) {
  auto** chains = static_cast<IAudioEffect**>(std::calloc(2, sizeof(IAudioEffect*)));
  chains[0] = CreateAudioEffect(1, nullptr, 0, nullptr);
  chains[1] = CreateAudioEffect(1, nullptr, 0, nullptr);
  chains[1]->SetPowerOn(false, 1, false);  // the chain's own switch
  object->ple_EffectChain = chains;
  object->ple_EffectCount = 2;
  ASSERT_TRUE(chains[0]->IsPowerOn(0));
  SwitchAllChainsOff(vip);
  EXPECT_FALSE(chains[0]->IsPowerOn(0));
  EXPECT_FALSE(chains[1]->IsPowerOn(0));
  RestoreAllChainSwitches(vip);
  EXPECT_TRUE(chains[0]->IsPowerOn(0));
  EXPECT_FALSE(chains[1]->IsPowerOn(0)) << "it was off before";
  // An object whose source is no sample keeps its chains as they are.
  source.si_Flags = 0x4;
  SwitchAllChainsOff(vip);
  EXPECT_TRUE(chains[0]->IsPowerOn(0));
}

TEST_F(ObjectTempoPitch, ACopiedChainArrayHoldsDuplicatesAndKeepsEmptySlots) {
  ASSERT_TRUE(SetObjectTempoFactor(object, 1.25f, 0x1));
  IAudioEffect* chains[2] = {FirstChain(), nullptr};
  IAudioEffect** copies = CloneEffectChains(chains, 2, 0x4);
  ASSERT_NE(copies, nullptr);
  ASSERT_NE(copies[0], nullptr);
  EXPECT_NE(copies[0], chains[0]);
  EXPECT_EQ(copies[1], nullptr);
  float factor = 0;
  GetChainTempoPitch(copies[0], &factor, nullptr, 0x40, nullptr);
  EXPECT_FLOAT_EQ(factor, 1.25f) << "the copy carries the settings";
  copies[0]->Release(false);
  std::free(copies);
  EXPECT_EQ(CloneEffectChains(chains, 0, 0), nullptr);
}

}  // namespace
