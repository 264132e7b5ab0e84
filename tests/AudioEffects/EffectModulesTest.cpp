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
  for (IAudioEffect* m = chain->ChainFindByType(4, 0x40); m; m = chain->ChainFindNextByType(4, 0x40))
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
  for (const Code& c : {Code{24, 'P', 24}, Code{27, 'P', 24}, Code{86, 'M', 84}, Code{171, '$', 235},
                        Code{351, '#', 201}, Code{360, '"', 350}, Code{352, ' ', 362},
                        Code{238, '%', 234}, Code{236, 4, 236}, Code{241, 'S', 241}}) {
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
  const int stored[] = {24, 172, 101, 203, 363, 242, 102, 235, 84, 46,
                        238, 237, 302, 305, 236, 304, 149, 17};
  InitMasterAudioFX(&project);
  int32_t* count = nullptr;
  IAudioEffect** array = MasterChainArray(&project, &count);
  EffectCreateInfo info;
  array[0]->Release(false);
  array[0] = CreateChainFromTypes(stored, 18, &info, nullptr);
  CompleteMasterAudioFX(&project);
  const std::vector<int> expected = {101, 203, 363, 242, 102, 235, 84, 241, 24, 46,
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

}  // namespace
