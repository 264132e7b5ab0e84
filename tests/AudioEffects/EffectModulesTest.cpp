#include "AudioEffects/EffectModules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AudioEffects/AudioEffChain.h"
#include "AudioEffects/ChannelSettings.h"
#include "AudioEffects/DefaultEffectTypes.h"
#include "AudioEffects/EffectChainRelease.h"
#include "AudioEffects/EffectChainSetup.h"
#include "AudioEffects/EffectCopies.h"
#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/EffectPathCheck.h"
#include "AudioEffects/ModuleStates.h"
#include "core/Memory.h"
#include "core/Lists.h"
#include "core/ProjectRecords.h"

namespace {

std::map<const SampleInfo*, std::unique_ptr<ChannelSettings>> gRecords;
ChannelSettings* Lookup(SampleInfo* track, int create) {
  auto it = gRecords.find(track);
  if (it != gRecords.end()) return it->second.get();
  if (!create) return nullptr;
  auto rec = std::make_unique<ChannelSettings>();
  InitChannelSettings(rec.get());
  return gRecords.emplace(track, std::move(rec)).first->second.get();
}

std::vector<int> typesOf(IAudioEffect* chain) {
  std::vector<int> types;
  CChainReadLock read(chain);
  for (IAudioEffect* m = chain->ChainFindByType(4, 0x40); m;
       m = chain->ChainFindNextByType(4, 0x40))
    types.push_back(m->GetType(0));
  return types;
}

// A scripted rack: answers `result` and remembers the pages it was shown.
int gRackResult = 1;
std::vector<int> gRackPages;
int ScriptedRack(IAudioEffect*, const int* modules, int count, bool, EffectEditorOwner*) {
  gRackPages.assign(modules, modules + count);
  return gRackResult;
}

class EffectModulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = GetTrackChannelLookup();
    SetTrackChannelLookup(&Lookup);
    project.pi_Kind = 2;
    project.pi_SampleRate = 44100;
    ListInitRaw(&project.pi_Samples, nullptr);
    EffectEditorHook hook;
    hook.openRack = &ScriptedRack;
    SetEffectEditorHook(&hook);
  }
  void TearDown() override {
    ReleaseObjectAudioFX(&object);
    ReleaseTrackAudioFX(&track);
    ReleaseMasterAudioFX(&project);
    FreeMasterSection(&project);
    gRecords.clear();
    SetTrackChannelLookup(saved);
    SetEffectEditorHook(nullptr);
    for (auto& row : DefaultEffectTypes)
      for (int32_t& t : row) t = t == 235 ? 241 : t;
  }
  IAudioEffect* objectChain() {
    return object.ple_EffectChain ? static_cast<IAudioEffect**>(object.ple_EffectChain)[0]
                                  : nullptr;
  }
  TrackChannelLookup saved = nullptr;
  ProjektInfo project{};
  SampleInfo track{};
  PlayListEntry object{};
};

TEST(EffectModuleTables, NamesCodesAndFamilies) {
  EXPECT_STREQ(GetModuleName(73, true), "AUX");
  EXPECT_STREQ(GetModuleName(74, true), "AUX Send (Pre)");
  EXPECT_STREQ(GetModuleName(2, false), "Equalizer");
  EXPECT_STREQ(GetModuleName(3, false), "???");
  EXPECT_EQ(ModuleOfWrapperType(304), 71);
  EXPECT_EQ(ModuleOfWrapperType(301), 0);
  struct Code {
    int type, code, created;
  };
  for (const Code& c :
       {Code{24, 'P', 24}, Code{27, 'P', 24}, Code{86, 'M', 84}, Code{171, '$', 235},
        Code{351, '#', 201}, Code{360, '"', 350}, Code{352, ' ', 362}, Code{238, '%', 234},
        Code{236, 4, 236}, Code{241, 'S', 241}}) {
    EXPECT_EQ(EffectCodeOfType(c.type), c.code) << c.type;
    EXPECT_EQ(EffectTypeOfCode(c.code), c.created) << c.type;
  }
  EXPECT_EQ(EffectTypeOfCode('Q'), 0);
  EXPECT_EQ(EffectTypeOfCode(10), 193);
  EXPECT_STREQ(GetEffectShortName(302), "EQ");
  EXPECT_STREQ(GetEffectShortName(45), "Echo");
  EXPECT_STREQ(GetEffectShortName(361), "DeH");
  EXPECT_STREQ(GetEffectShortName(999), "");
  EXPECT_TRUE(IsSecondaryRestorationType(351));
  EXPECT_FALSE(IsSecondaryRestorationType(350));
  EXPECT_EQ(RackTypeCount(8), 0);
  EXPECT_EQ(RackTypeAt(8, 0), nullptr);
  EXPECT_EQ(*RackTypeAt(3, 7), 190);
}

TEST_F(EffectModulesTest, ANewProjectsMasterChainHoldsTheEighteenTypesInOrder) {
  InitMasterAudioFX(&project);
  IAudioEffect* chain = FirstMasterChain(&project);
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(typesOf(chain), std::vector<int>(kMasterDefaultTypes, kMasterDefaultTypes + 18));
}

TEST_F(EffectModulesTest, CompletingAStoredMasterAddsWhatIsMissingAndOrdersByCodes) {
  // A stored chain without amp simulation (241) and analyzer (190), with
  // the reverb before the EQ and two effects the code string does not name.
  const int stored[] = {24, 172, 101, 203, 363, 242, 102, 235, 84,
                        46, 238, 237, 302, 305, 236, 304, 149, 17};
  InitMasterAudioFX(&project);
  int32_t* count = nullptr;
  IAudioEffect** array = MasterChainArray(&project, &count);
  EffectCreateInfo info;
  array[0]->Release(false);
  array[0] = CreateChainFromTypes(stored, 18, &info, nullptr);
  CompleteMasterAudioFX(&project);
  const std::vector<int> expected = {101, 203, 363, 242, 102, 235, 84,  241, 24, 46,
                                     238, 237, 302, 305, 236, 304, 172, 149, 17, 190};
  EXPECT_EQ(typesOf(FirstMasterChain(&project)), expected);
}

TEST_F(EffectModulesTest, TrackDefaultsFollowTheNoAmpSimSetting) {
  InitTrackFXArgs args;
  args.project = &project;
  args.track = &track;
  args.count = -1;
  InitTrackAudioFX(args);
  EXPECT_EQ(typesOf(TrackChainArray(&track)[0]), (std::vector<int>{101, 84, 241, 24, 46}));
  DisableAmpSimDefaults();
  InitTrackAudioFX(args);
  EXPECT_EQ(typesOf(TrackChainArray(&track)[0]), (std::vector<int>{101, 84, 235, 24, 46}));
  // A null list with another count only releases.
  args.count = 5;
  InitTrackAudioFX(args);
  EXPECT_FALSE(HasTrackAudioFX(&track));
}

TEST_F(EffectModulesTest, AReverbForAnObjectBringsTheEmptyEcho) {
  ASSERT_NE(FindOrCreateObjectEffect(&object, 24, true, nullptr, &project), nullptr);
  const std::vector<int> types = typesOf(objectChain());
  EXPECT_NE(std::find(types.begin(), types.end(), 24), types.end());
  EXPECT_NE(std::find(types.begin(), types.end(), 46), types.end());
  // Without create nothing is added.
  EXPECT_EQ(FindOrCreateObjectEffect(&object, 101, false, nullptr, &project), nullptr);
  EXPECT_EQ(typesOf(objectChain()).size(), types.size());
}

TEST_F(EffectModulesTest, ADehisserShowsOnlyItselfInItsCompound) {
  auto visible = [](IAudioEffect* chain) {
    std::vector<int> shown;
    IAudioEffect* compound = FindEffectInChain(chain, 353, false);
    for (int t : {350, 351, 352}) {
      IAudioEffect* m = FindEffectInChain(compound, t, false);
      if (m && !m->TestOptions(0x80)) shown.push_back(t);
    }
    return shown;
  };
  // No compound yet: 353 is made with only 351 visible.
  ASSERT_NE(FindOrCreateObjectEffect(&object, 351, true, nullptr, &project), nullptr);
  EXPECT_EQ(visible(objectChain()), std::vector<int>{351});
  // The compound is there with other members shown: 351 alone stays.
  IAudioEffect* compound = FindEffectInChain(objectChain(), 353, false);
  FindEffectInChain(compound, 350, false)->ClearOptions(0x80);
  FindEffectInChain(compound, 351, false)->SetOptions(0x80);
  EXPECT_EQ(AddEffectToChain(objectChain(), 351, 0, 1), FindEffectInChain(compound, 351, false));
  ShowOnlyCompoundMember(objectChain(), 351);
  EXPECT_EQ(visible(objectChain()), std::vector<int>{351});
  // Removing the only visible member removes the compound.
  EXPECT_EQ(RemoveEffectTypeFromChain(objectChain(), 351), nullptr);
  EXPECT_EQ(FindEffectInChain(objectChain(), 353, false), nullptr);
}

TEST_F(EffectModulesTest, TheObjectSoundRackListsItsPages) {
  int pages[8] = {};
  const int n = CollectRackModules(&project, nullptr, &object, 2, nullptr, pages, 6);
  EXPECT_EQ(std::vector<int>(pages, pages + n), (std::vector<int>{1, 4, 3, 14}));
  ReleaseObjectAudioFX(&object);
  DisableAmpSimDefaults();
  const int m = CollectRackModules(&project, nullptr, &object, 2, nullptr, pages, 6);
  EXPECT_EQ(std::vector<int>(pages, pages + m), (std::vector<int>{1, 4, 9, 3}));
}

TEST_F(EffectModulesTest, ACancelledRackLeavesAnObjectWithoutChains) {
  gRackResult = 2;
  EXPECT_EQ(OpenEffectRack(&project, nullptr, &object, true, 2, nullptr), 0);
  EXPECT_EQ(object.ple_EffectChain, nullptr);
  EXPECT_EQ(object.ple_EffectCount, 0);
  EXPECT_EQ(gRackPages, (std::vector<int>{1, 4, 3, 14}));
  // An accepted rack keeps the chain (its effects are prunable defaults,
  // so the chain stays only while it holds one).
  gRackResult = 1;
  EXPECT_EQ(OpenEffectRack(&project, nullptr, &object, true, 2, nullptr), 1);
}

TEST_F(EffectModulesTest, AnEditorOnABackupKeepsOrRestoresByItsResult) {
  InitTrackFXArgs args;
  args.project = &project;
  args.track = &track;
  args.count = -1;
  InitTrackAudioFX(args);
  IAudioEffect** chains = TrackChainArray(&track);
  IAudioEffect* reverb = FindEffectInChain(chains[0], 24, false);
  ASSERT_NE(reverb, nullptr);
  struct Case {
    int result;
    bool switchOff;
    bool kept;
  };
  for (const Case& c : {Case{2, true, true}, Case{2, false, false}, Case{0, true, false}}) {
    static bool sOff;
    sOff = c.switchOff;
    EffectEditorHook hook;
    static int sResult;
    sResult = c.result;
    hook.openEditor = [](IAudioEffect* e, EffectEditorOwner*) {
      if (sOff) e->SetPowerOn(false, 0, false);
      return sResult;
    };
    SetEffectEditorHook(&hook);
    IAudioEffect* before = FindEffectInChain(chains[0], 24, false);
    before->SetPowerOn(true, 0, false);
    EffectEditorOwner owner;
    owner.ownerKind = 9;  // its own editor, not the rack page
    owner.keepSwitches = 1;
    EXPECT_EQ(OpenEffectEditor(before, chains, true, &owner), c.result == 2);
    IAudioEffect* after = FindEffectInChain(chains[0], 24, false);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(!after->IsPowerOn(0), c.kept) << c.result << c.switchOff;
    EXPECT_EQ(FindEditBackup(chains[0]), nullptr);
  }
}

TEST_F(EffectModulesTest, AnOldVisibleFftFilterIsConvertedIntoTheNewCompound) {
  const int types[] = {150, 15, 203};
  InitObjectFXArgs args;
  args.project = &project;
  args.object = &object;
  args.types = types;
  args.count = 3;
  InitObjectAudioFX(args);
  IAudioEffect* chain = objectChain();
  ASSERT_NE(chain, nullptr);
  IAudioEffect* old = FindEffectInChain(chain, 202, false);
  IAudioEffect* denoiser = FindEffectInChain(chain, 200, false);
  ASSERT_NE(old, nullptr);
  old->SetPowerOn(true, 0, false);
  old->ClearOptions(0x80);
  denoiser->ClearOptions(0x80);
  EXPECT_EQ(UpgradeRestorationEffects(chain, 0), 1);
  IAudioEffect* fresh = FindEffectInChain(chain, 362, false);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(FindEffectInChain(chain, 363, false), nullptr);
  EXPECT_TRUE(fresh->IsPowerOn(0));
  EXPECT_FALSE(fresh->TestOptions(0x80));
  EXPECT_FALSE(old->IsPowerOn(0));
  EXPECT_TRUE(old->TestOptions(0x80));
  // No owner's defaults hold 353: the old denoiser is only hidden.
  EXPECT_TRUE(denoiser->TestOptions(0x80));
  EXPECT_EQ(FindEffectInChain(chain, 350, false), nullptr);
  // Converted once: a second run changes nothing.
  EXPECT_EQ(UpgradeRestorationEffects(chain, 0), 0);
}

TEST_F(EffectModulesTest, AProjectLoadUpgradesRestorationEffectsOfFilesBeforeVersion10005) {
  const int types[] = {150, 15, 203};
  InitObjectFXArgs args;
  args.project = &project;
  args.object = &object;
  args.types = types;
  args.count = 3;
  InitObjectAudioFX(args);
  IAudioEffect* chain = objectChain();
  ASSERT_NE(chain, nullptr);
  IAudioEffect* old = FindEffectInChain(chain, 202, false);
  ASSERT_NE(old, nullptr);
  old->SetPowerOn(true, 0, false);
  old->ClearOptions(0x80);
  // The object on a track of the project, as a load leaves it.
  int32_t objects = 0;
  ListInitRaw(&track.si_Objects, &objects);
  ListAddTail(&project.pi_Samples, &track.si_Node, nullptr, -1);
  ListAddTail(&track.si_Objects, &object.ple_Node, &objects, -1);
  object.ple_Kind = kEntryObject;
  CheckProjectEffects(&project, "", "Song.VIP", 10005);
  EXPECT_EQ(FindEffectInChain(chain, 362, false), nullptr) << "10005 needs no upgrade";
  EXPECT_TRUE(old->IsPowerOn(0));
  CheckProjectEffects(&project, "", "Song.VIP", 10004);
  EXPECT_NE(FindEffectInChain(chain, 362, false), nullptr);
  EXPECT_FALSE(old->IsPowerOn(0));
  ListRemoveRaw(&object.ple_Node, &objects, 0);
  ListRemoveRaw(&track.si_Node, nullptr, 0);
}

std::vector<std::pair<int, int>> gControls;
void RecordControl(ProjektInfo*, SampleInfo*, int control, int state) {
  gControls.emplace_back(control, state);
}

TEST_F(EffectModulesTest, TrackModuleQueriesSwitchOnlyWhatChanges) {
  ChannelSettings* cs = GetTrackChannelSettings(&track, 1);
  ModuleStateHooks hooks;
  hooks.setMixerControl = &RecordControl;
  SetModuleStateHooks(&hooks);
  gControls.clear();
  cs->flags &= ~kStripEqOff;  // EQ on, all bands flat
  EXPECT_EQ(GetTrackModuleState(&project, &track, 2, 2, nullptr), 0);
  EXPECT_TRUE(cs->flags & kStripEqOff);
  EXPECT_EQ(gControls, (std::vector<std::pair<int, int>>{{274, 0}}));
  // With a raised band query 2 keeps the state, and nothing is sent.
  cs->flags &= ~kStripEqOff;
  cs->eq.bands[1].gainDb = 3.0f;
  gControls.clear();
  EXPECT_EQ(GetTrackModuleState(&project, &track, 2, 2, nullptr), 1);
  EXPECT_FALSE(cs->flags & kStripEqOff);
  EXPECT_TRUE(gControls.empty());
  // The sends are always on; query 4 without a used send returns 0 and
  // switches nothing.
  EXPECT_EQ(GetTrackModuleState(&project, &track, 73, 4, nullptr), 0);
  EXPECT_EQ(GetTrackModuleState(&project, &track, 73, -2, nullptr), 1);
  // A fifth argument, an unknown id, an effect code without its effect.
  EXPECT_EQ(GetTrackModuleState(&project, &track, 2, -2, &project), 0);
  EXPECT_EQ(GetTrackModuleState(&project, &track, 'Q', -2, nullptr), -1);
  EXPECT_EQ(GetTrackModuleState(&project, &track, 'P', -4, nullptr), 0);
  // An effect module switches its effect: on also clears the bypass.
  InitTrackFXArgs args;
  args.project = &project;
  args.track = &track;
  args.count = -1;
  InitTrackAudioFX(args);
  IAudioEffect* reverb = FindEffectInChain(TrackChainArray(&track)[0], 24, false);
  reverb->SetBypass(true, 0, false);
  EXPECT_EQ(GetTrackModuleState(&project, &track, 'P', -2, nullptr), 0);
  EXPECT_EQ(GetTrackModuleState(&project, &track, 'P', 1, nullptr), 1);
  EXPECT_FALSE(reverb->IsBypassed(0));
  SetModuleStateHooks(nullptr);
}

TEST_F(EffectModulesTest, MasterModulesAndWrappers) {
  InitMasterAudioFX(&project);
  EXPECT_EQ(GetMasterModuleState(&project, 39, -2, 0), -1);
  EXPECT_EQ(GetMasterModuleState(&project, 40, -2, 0), -1);
  IAudioEffect* eqWrapper = FindEffectInChain(FirstMasterChain(&project), 302, false);
  eqWrapper->SetPowerOn(false, 0, false);
  eqWrapper->SetBypass(true, 0, false);
  EnableMasterWrappers(&project);
  EXPECT_TRUE(eqWrapper->IsPowerOn(0));
  EXPECT_FALSE(eqWrapper->IsBypassed(0));
  // Module 36 is the multiband stereo enhancer.
  EXPECT_EQ(GetMasterModuleState(&project, 36, 0, 0), 0);
  EXPECT_FALSE(FindEffectInChain(FirstMasterChain(&project), 235, false)->IsPowerOn(0));
}

TEST_F(EffectModulesTest, PastingTrackEffectsKeepsTheTargetsSends) {
  SampleInfo source{}, target{};
  ChannelSettings* src = GetTrackChannelSettings(&source, 1);
  ChannelSettings* dst = GetTrackChannelSettings(&target, 1);
  src->flags &= ~kStripEqOff;
  src->eq.bands[0].gainDb = 6.0f;
  auto* sends =
      static_cast<AuxSendList*>(MyGlobalAllocMemPtr(sizeof(AuxSendList), kAuxSendMemType));
  ASSERT_NE(sends, nullptr);
  sends->count = 1;
  sends->entries[0] = AuxSendEntry{5, 0, 0.5f};
  dst->auxSends = sends;
  EXPECT_EQ(PasteTrackEffects(&project, &target), 0);  // nothing copied yet
  CopyTrackEffects(&project, &source);
  EXPECT_EQ(PasteTrackEffects(&project, nullptr), 1);
  EXPECT_EQ(PasteTrackEffects(&project, &target), 1);
  EXPECT_FLOAT_EQ(dst->eq.bands[0].gainDb, 6.0f);
  ASSERT_EQ(dst->auxSends, sends);
  EXPECT_EQ(dst->auxSends->entries[0].target, 5);
  FreeEffectClipboards();
  ReleaseChannelSettingsRecord(dst);
  ReleaseChannelSettingsRecord(src);
}

// An editor opened on a chain that is not playing finds the effect in the
// kinds its owner plays: floating point for a track and for the master.
TEST_F(EffectModulesTest, AnEditorOnAnIdleChainGetsTheOwnersKinds) {
  ASSERT_NE(GetTrackChannelSettings(&track, 1), nullptr);
  EXPECT_EQ(OpenTrackModuleEditor(&project, &track, 'P', 0, 0), 1);
  IAudioEffect* chain = TrackChainArray(&track)[0];
  IAudioEffect* reverb = FindEffectInChain(chain, 24, false);
  ASSERT_NE(reverb, nullptr);
  for (IAudioEffect* e : {chain, reverb}) {
    int in = 0, out = 0;
    e->GetProperty(4, &in);
    e->GetProperty(5, &out);
    EXPECT_EQ(in, 7);
    EXPECT_EQ(out, 7);
  }
  EXPECT_EQ(OpenMasterModuleEditor(&project, 36, 0, 0), 1);
  IAudioEffect* enhancer = FindEffectInChain(FirstMasterChain(&project), 235, false);
  ASSERT_NE(enhancer, nullptr);
  int in = 0, out = 0;
  enhancer->GetProperty(4, &in);
  enhancer->GetProperty(5, &out);
  EXPECT_EQ(in, 7);
  EXPECT_EQ(out, 7);
}

// An object's editor finds its chain in the object's kinds when the chain
// is not playing: the chain, its members and the effect take them.
TEST_F(EffectModulesTest, AnObjectEditorBringsItsChainToTheObjectsKinds) {
  SampleInfo source{};
  source.si_Bits = 32;
  object.ple_Sample = &source;
  OpenObjectModuleEditor(&project, &track, &object, 'P', 0);
  IAudioEffect* chain = objectChain();
  ASSERT_NE(chain, nullptr);
  IAudioEffect* reverb = FindEffectInChain(chain, 24, false);
  ASSERT_NE(reverb, nullptr);
  int expectIn = 0, expectOut = 0;
  ASSERT_EQ(GetObjectFormatKinds(&object, &expectIn, &expectOut), 0);
  for (IAudioEffect* e : {chain, reverb}) {
    int in = 0, out = 0;
    e->GetProperty(4, &in);
    e->GetProperty(5, &out);
    EXPECT_EQ(in, expectIn);
    EXPECT_EQ(out, expectOut);
  }
  object.ple_Sample = nullptr;
}

TEST(ModuleOrder, FxInsertsGoesAfterPanOrAtTheEnd) {
  uint8_t withPan[20] = {2, 4, 75, 73};
  AddFxInsertsModule(withPan);
  EXPECT_EQ(std::vector<int>(withPan, withPan + 5), (std::vector<int>{2, 4, 75, 200, 73}));
  AddFxInsertsModule(withPan);  // present: unchanged
  EXPECT_EQ(withPan[5], 0);
  uint8_t noPan[20] = {2, 4};
  AddFxInsertsModule(noPan);
  EXPECT_EQ(std::vector<int>(noPan, noPan + 3), (std::vector<int>{2, 4, 200}));
  uint8_t full[20];
  for (int i = 0; i < 20; ++i) full[i] = uint8_t(i + 1);
  AddFxInsertsModule(full);
  EXPECT_EQ(FindModuleCode(full, 200), nullptr);
  EXPECT_EQ(FindModuleCode(withPan, 73), withPan + 4);
}

}  // namespace
