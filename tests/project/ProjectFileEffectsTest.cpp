// The effect lists of master, tracks and objects in project files.
#include <map>
#include <memory>

#include "AudioEffects/AudioEffChain.h"
#include "AudioEffects/AudioEffectsHooks.h"
#include "AudioEffects/ChannelSettings.h"
#include "AudioEffects/EffectChainRelease.h"
#include "AudioEffects/EffectChainSetup.h"
#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/EffectModules.h"
#include "core/SampleStoreHooks.h"
#include "tests/project/ProjectFileFixture.h"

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

std::vector<int> TypesOf(IAudioEffect* chain) {
  std::vector<int> types;
  if (!chain) return types;
  CChainReadLock read(chain);
  for (IAudioEffect* m = chain->ChainFindByType(4, 0x40); m;
       m = chain->ChainFindNextByType(4, 0x40))
    types.push_back(m->GetType(0));
  return types;
}

// Every LIST "AUFX" of a file, whole.
std::vector<Bytes> EffectLists(const Bytes& file) {
  std::vector<Bytes> lists;
  for (size_t i = 0; i + 12 <= file.size(); ++i)
    if (std::memcmp(file.data() + i, "LIST", 4) == 0 &&
        std::memcmp(file.data() + i + 8, "AUFX", 4) == 0) {
      const size_t n = std::min<size_t>(8 + GetLE32(file.data() + i + 4), file.size() - i);
      lists.emplace_back(file.begin() + long(i), file.begin() + long(i + n));
      i += n - 1;
    }
  return lists;
}

// An effect whose data cannot be written.
class UnwritableEffect : public CAudioEffect {
 public:
  UnwritableEffect() : CAudioEffect(0, 3) { type_ = 172; }
  int SaveRiff(HMMIO, int) override { return 0; }
};

class ProjectFileEffectsTest : public ProjectFileTest {
 protected:
  void SetUp() override {
    ProjectFileTest::SetUp();
    saved = GetTrackChannelLookup();
    SetTrackChannelLookup(&Lookup);
    InstallAudioEffectsHooks();
  }
  void TearDown() override {
    for (ProjektInfo* p : projects) {
      for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n)) {
        auto* t = reinterpret_cast<SampleInfo*>(n);
        ReleaseTrackAudioFX(t);
        for (ListNode* o = ListFirst(&t->si_Objects); o; o = ListNext(o))
          ReleaseObjectAudioFX(reinterpret_cast<PlayListEntry*>(o));
      }
      ReleaseMasterAudioFX(p);
    }
    ProjectFileTest::TearDown();
    gRecords.clear();
    SetTrackChannelLookup(saved);
    sampleStoreHooks().initProjectEffects = nullptr;
    RegisterEffectClass(172, nullptr);
  }
  PlayListEntry* AddObject(SampleInfo* t) {
    auto* o = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
    o->ple_EndZeit = 100;
    o->ple_SourceEnd = 100;
    ListAddTail(&t->si_Objects, &o->ple_Node, &t->si_ObjectCount, -2);
    return o;
  }
  TrackChannelLookup saved = nullptr;
};

TEST_F(ProjectFileEffectsTest, ChainsOfMasterTracksAndObjectsComeBackFromTheFile) {
  ProjektInfo* p = NewVip(2);
  ASSERT_NE(p, nullptr);
  // A new project has its master chain.
  EXPECT_EQ(TypesOf(FirstMasterChain(p)),
            std::vector<int>(kMasterDefaultTypes, kMasterDefaultTypes + kMasterDefaultCount));
  FindEffectInChain(FirstMasterChain(p), 24, false)->SetBypass(true, 0, false);
  InitTrackFXArgs args;
  args.project = p;
  args.track = TrackAt(p, 0);
  args.count = -1;
  InitTrackAudioFX(args);
  IAudioEffect* compressor = FindEffectInChain(TrackChainArray(TrackAt(p, 0))[0], 84, false);
  compressor->SetPowerOn(false, 0, false);
  compressor->SetEditorPositionRaw(300, 200);
  PlayListEntry* o = AddObject(TrackAt(p, 1));
  ASSERT_NE(FindOrCreateObjectEffect(o, 242, true, nullptr, p), nullptr);
  const std::vector<int> objectTypes = TypesOf(static_cast<IAudioEffect**>(o->ple_EffectChain)[0]);
  const auto path = dir / "Fx.VIP";
  ASSERT_EQ(WriteProjectFile(p, path.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  const Bytes written = ReadBytes(path);

  ProjektInfo* q = Read(path);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(ReadBytes(path), written);  // opening never writes
  EXPECT_EQ(TypesOf(FirstMasterChain(q)), TypesOf(FirstMasterChain(p)));
  EXPECT_TRUE(FindEffectInChain(FirstMasterChain(q), 24, false)->IsBypassed(0));
  IAudioEffect** trackChains = TrackChainArray(TrackAt(q, 0));
  ASSERT_NE(trackChains, nullptr);
  EXPECT_EQ(TypesOf(trackChains[0]), (std::vector<int>{101, 84, 241, 24, 46}));
  IAudioEffect* back = FindEffectInChain(trackChains[0], 84, false);
  EXPECT_FALSE(back->IsPowerOn(0));
  int x = 0, y = 0;
  back->GetEditorPosition(&x, &y);
  EXPECT_EQ(x, 300);
  EXPECT_EQ(y, 200);
  PlayListEntry* ob = reinterpret_cast<PlayListEntry*>(ListFirst(&TrackAt(q, 1)->si_Objects));
  ASSERT_NE(ob, nullptr);
  ASSERT_NE(ob->ple_EffectChain, nullptr);
  EXPECT_EQ(TypesOf(static_cast<IAudioEffect**>(ob->ple_EffectChain)[0]), objectTypes);
  // Written again, its effect lists are the same bytes.
  const auto again = dir / "Fx2.VIP";
  ASSERT_EQ(WriteProjectFile(q, again.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  EXPECT_EQ(EffectLists(ReadBytes(again)), EffectLists(written));
  EXPECT_EQ(EffectLists(written).size(), 3u);
}

TEST_F(ProjectFileEffectsTest, AnEffectThatCannotBeWrittenFailsTheSaveAndKeepsTheOldFile) {
  ProjektInfo* p = NewVip(1);
  const auto path = dir / "Keep.VIP";
  ASSERT_EQ(WriteProjectFile(p, path.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  const Bytes before = ReadBytes(path);
  RegisterEffectClass(172,
                      [](int, EffectCreateInfo*) -> IAudioEffect* { return new UnwritableEffect; });
  InitTrackFXArgs args;
  args.project = p;
  args.track = TrackAt(p, 0);
  const int types[] = {101, 172};
  args.types = types;
  args.count = 2;
  InitTrackAudioFX(args);
  ASSERT_EQ(TypesOf(TrackChainArray(TrackAt(p, 0))[0]), (std::vector<int>{101, 172}));
  EXPECT_EQ(WriteProjectFile(p, path.c_str(), 0, 0, nullptr, 0, nullptr), 0);
  EXPECT_EQ(ReadBytes(path), before);
}

TEST_F(ProjectFileEffectsTest, AnUnreadableTrackListIsKeptUntilTheTrackGetsNewChains) {
  ProjektInfo* p = NewVip(1);
  ASSERT_NE(p, nullptr);
  InitTrackFXArgs args;
  args.project = p;
  args.track = TrackAt(p, 0);
  args.count = -1;
  InitTrackAudioFX(args);
  const auto path = dir / "Unknown.VIP";
  ASSERT_EQ(WriteProjectFile(p, path.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  // The compressor of the track becomes a type this program does not know.
  Bytes file = ReadBytes(path);
  bool patched = false;
  for (size_t i = 0; i + 24 <= file.size(); ++i)
    if (std::memcmp(file.data() + i, "FXHD", 4) == 0 && GetLE32(file.data() + i + 20) == 84) {
      PutLE32(file.data() + i + 20, 0x7FF0);
      patched = true;
    }
  ASSERT_TRUE(patched);
  WriteBytes(path, file);

  ProjektInfo* q = Read(path);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(ReadBytes(path), file);
  // Nothing was read into the track: it shows no chains.
  EXPECT_FALSE(HasTrackAudioFX(TrackAt(q, 0)));
  const auto again = dir / "Again.VIP";
  ASSERT_EQ(WriteProjectFile(q, again.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  const std::vector<Bytes> kept = EffectLists(ReadBytes(again));
  EXPECT_EQ(kept, EffectLists(file));

  // Chains made since replace the kept list.
  const int types[] = {101};
  InitTrackFXArgs fresh;
  fresh.project = q;
  fresh.track = TrackAt(q, 0);
  fresh.types = types;
  fresh.count = 1;
  InitTrackAudioFX(fresh);
  ASSERT_TRUE(HasTrackAudioFX(TrackAt(q, 0)));
  const auto edited = dir / "Edited.VIP";
  ASSERT_EQ(WriteProjectFile(q, edited.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  EXPECT_EQ(EffectLists(ReadBytes(edited)).size(), EffectLists(file).size());
  ProjektInfo* r = Read(edited);
  ASSERT_NE(r, nullptr);
  IAudioEffect** chains = TrackChainArray(TrackAt(r, 0));
  ASSERT_NE(chains, nullptr);
  EXPECT_EQ(TypesOf(chains[0]), std::vector<int>{101});
}

}  // namespace
