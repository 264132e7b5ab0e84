#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "AudioEffects/AudioEffChain.h"
#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/EffectLists.h"
#include "core/RiffFile.h"
#include "core/ShellHooks.h"
#include "platform/base/Profile.h"
#include "tests/kit/TestKit.h"

namespace {

// An effect with parameters and interface buffers, registered for the
// types the tests read and write.
class StoredEffect : public CAudioEffect {
 public:
  StoredEffect(int type, int kind) : CAudioEffect(0, 3), kind_(kind) {
    type_ = type;
    for (int id : {0,  1,  2,  3,  4,  5,    7,    13,   15,   27,   30,
                   33, 36, 39, 50, 55, 1017, 1018, 1019, 1021, 1030, 1031})
      AddParameter(id, ("p" + std::to_string(id)).c_str(), -100.0f, 10000.0f, 0.0f, 0);
    AddParameter(99, "not stored", 0.0f, 1.0f, 0.5f, 0x1);
    const float curve[5] = {};
    AddFloatInterfaceBuffer(20, "curve", 5, curve);
  }
  using CAudioEffect::AddByteInterfaceBuffer;
  using CAudioEffect::AddFloatInterfaceBuffer;
  using CAudioEffect::AddInterfaceBuffer;
  using CAudioEffect::GetInterfaceBuffer;
  int GetKind() override { return kind_; }

 private:
  int kind_;
};

IAudioEffect* MakeStored(int type, EffectCreateInfo*) {
  const bool member =
      (type >= 200 && type <= 202) || (type >= 350 && type <= 352) || (type >= 360 && type <= 362);
  return new StoredEffect(type, member ? 1 : 0);
}

constexpr int kStoredTypes[] = {171, 235, 237, 240, 350, 351, 352, 101};

struct CapturedLog : ShellHook {
  std::vector<std::string> lines;
  int WriteLogEntry(std::string_view text, bool, const char*, const char*) override {
    lines.emplace_back(text);
    return 1;
  }
  bool PostWindowMessage(WindowHandle, uint32_t, uintptr_t, intptr_t) override { return false; }
  WindowHandle MainFrame() override { return nullptr; }
  uint32_t MainThreadId() override { return 0; }
};

class EffectStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int t : kStoredTypes) RegisterEffectClass(t, &MakeStored);
    setShellHook(&log);
  }
  void TearDown() override {
    for (int t : kStoredTypes) RegisterEffectClass(t, nullptr);
    setShellHook(nullptr);
  }
  CapturedLog log;
};

std::vector<uint8_t> Save(std::vector<IAudioEffect*> list) {
  std::vector<uint8_t> bytes;
  EXPECT_EQ(SaveEffectListBytes(list.data(), int(list.size()), 0, &bytes), 1);
  return bytes;
}

std::vector<IAudioEffect*> Load(const std::vector<uint8_t>& bytes, int count,
                                int expectResult = 1) {
  std::vector<IAudioEffect*> list(size_t(count), nullptr);
  EffectCreateInfo info;
  EXPECT_EQ(LoadEffectListBytes(bytes.data(), bytes.size(), list.data(), count, &info),
            expectResult);
  return list;
}

void ReleaseAll(std::vector<IAudioEffect*>& list) {
  for (IAudioEffect*& e : list)
    if (e) e->Release(false), e = nullptr;
}

std::vector<int> TypesOf(IAudioEffect* chain) {
  std::vector<int> types;
  CChainReadLock read(chain);
  for (IAudioEffect* m = chain->ChainFindByType(4, 0x40); m;
       m = chain->ChainFindNextByType(4, 0x40))
    types.push_back(m->GetType(0));
  return types;
}

// --- A tiny RIFF builder for the fixtures of older data --------------------------

struct Riff {
  std::vector<uint8_t> b;
  Riff& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  Riff& f32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return u32(v);
  }
  Riff& id(const char* s) {
    b.insert(b.end(), s, s + 4);
    return *this;
  }
  Riff& raw(const std::vector<uint8_t>& bytes) {
    b.insert(b.end(), bytes.begin(), bytes.end());
    return *this;
  }
};
std::vector<uint8_t> Chunk(const char* id, const std::vector<uint8_t>& data) {
  Riff r;
  r.id(id).u32(uint32_t(data.size())).raw(data);
  if (data.size() & 1) r.b.push_back(0);
  return r.b;
}
std::vector<uint8_t> List(const char* type, const std::vector<std::vector<uint8_t>>& parts) {
  Riff body;
  body.id(type);
  for (const auto& p : parts) body.raw(p);
  return Chunk("LIST", body.b);
}
std::vector<uint8_t> Header(uint32_t version, uint32_t count, uint32_t type, uint32_t options = 3) {
  Riff r;
  r.u32(version).u32(0).u32(count).u32(type).u32(0).u32(options).u32(0x80000000u).u32(0x80000000u);
  return Chunk("FXHD", r.b);
}
std::vector<uint8_t> Param(int id, float value, int link = -1) {
  Riff r;
  r.u32(uint32_t(id));
  for (int i = 0; i < 20; ++i) r.b.push_back(0);
  r.f32(0).f32(1).f32(0).f32(value).u32(uint32_t(link));
  return Chunk("AFXP", r.b);
}
// An old list as the program wrote it: a chain (type 1) holding `members`.
std::vector<uint8_t> OldList(uint32_t version, std::vector<std::vector<uint8_t>> members) {
  std::vector<std::vector<uint8_t>> data;
  for (auto& m : members) data.push_back(m);
  return List("AUFX",
              {List("AFXE", {Header(version, uint32_t(members.size()), 1), List("AFXD", data)})});
}
std::vector<uint8_t> Entry(uint32_t version, uint32_t type,
                           std::vector<std::vector<uint8_t>> data) {
  return List("AFXE", {Header(version, uint32_t(data.size()), type), List("AFXD", data)});
}

// --- Round trips ------------------------------------------------------------------------

TEST_F(EffectStorageTest, EveryTypeTheFactoryCreatesComesBackInItsPlace) {
  std::vector<IAudioEffect*> list;
  std::vector<int> types;
  for (unsigned t = 1; t < 500; ++t) {
    EffectCreateInfo info;
    IAudioEffect* e = CreateAudioEffect(t, &info, 0, nullptr);
    if (!e) continue;
    if (e->TestOptions(0x2000 | 0x40000)) {  // kept out of stored data by design
      e->Release(false);
      continue;
    }
    list.push_back(e);
    types.push_back(e->GetType(0));
  }
  ASSERT_GT(list.size(), 50u);
  const std::vector<uint8_t> bytes = Save(list);
  std::vector<IAudioEffect*> back = Load(bytes, int(list.size()));
  for (size_t i = 0; i < list.size(); ++i) {
    ASSERT_NE(back[i], nullptr) << i;
    EXPECT_EQ(back[i]->GetType(0), types[i]);
    if (back[i]->GetKind() >= 2) EXPECT_EQ(TypesOf(back[i]), TypesOf(list[i])) << types[i];
  }
  ReleaseAll(list);
  ReleaseAll(back);
}

TEST_F(EffectStorageTest, ParametersLinksSwitchesAndEditorPlacesSurvive) {
  EffectCreateInfo info;
  IAudioEffect* e = CreateAudioEffect(237, &info, 0, nullptr);
  e->SetParameterValue(13, 42.5f, false, false, 0, 0);
  e->SetParameterValue(99, 0.25f, false, false, 0, 0);  // not stored
  static_cast<CAudioEffect*>(e)->SetParameterAutomationLane(13, 7);
  e->SetBypass(true, 0, false);
  e->SetEditorPositionRaw(120, -40);
  const float curve[5] = {1, 2, 3, 4, 5};
  e->WriteInterfaceBuffer(20, curve, sizeof curve, true, 0);
  IAudioEffect* chain = CreateAudioEffect(1, &info, 0, nullptr);
  chain->ChainAdd(CreateAudioEffect(101, &info, 0, nullptr));
  chain->ChainAdd(e);
  chain->ChainAdd(CreateAudioEffect(24, &info, 0, nullptr));
  std::vector<IAudioEffect*> list = {chain};
  std::vector<IAudioEffect*> back = Load(Save(list), 1);
  ASSERT_NE(back[0], nullptr);
  EXPECT_EQ(TypesOf(back[0]), (std::vector<int>{101, 237, 24}));
  IAudioEffect* r = back[0]->ChainFindByType(237, 0x40);
  ASSERT_NE(r, nullptr);
  EXPECT_FLOAT_EQ(r->GetParameterValue(13, nullptr, 0, 0), 42.5f);
  EXPECT_FLOAT_EQ(r->GetParameterValue(99, nullptr, 0, 0), 0.5f);
  EXPECT_EQ(static_cast<CAudioEffect*>(r)->GetParameterAutomationLane(13), 7);
  EXPECT_TRUE(r->IsBypassed(0));
  int x = 0, y = 0;
  r->GetEditorPosition(&x, &y);
  EXPECT_EQ(x, 120);
  EXPECT_EQ(y, -40);
  float read[5] = {};
  CAudioParameterBuffer* b = static_cast<StoredEffect*>(r)->GetInterfaceBuffer(20);
  ASSERT_NE(b, nullptr);
  b->ReadData(read, sizeof read);
  b->Unlock();
  EXPECT_EQ(std::vector<float>(read, read + 5), std::vector<float>(curve, curve + 5));
  ReleaseAll(list);
  ReleaseAll(back);
}

TEST_F(EffectStorageTest, NullEntriesOptionsAndAnAllNullList) {
  EffectCreateInfo info;
  IAudioEffect* a = CreateAudioEffect(101, &info, 0, nullptr);
  IAudioEffect* c = CreateAudioEffect(24, &info, 0, nullptr);
  std::vector<IAudioEffect*> list = {a, nullptr, c};
  std::vector<IAudioEffect*> back = Load(Save(list), 3);
  ASSERT_NE(back[1], nullptr);
  EXPECT_EQ(back[1]->GetType(0), 3);
  ReleaseAll(back);
  // Never stored, stored but not restored.
  a->SetOptions(0x2000);
  c->SetOptions(0x40000);
  back = Load(Save(list), 3);
  // 101 was never written and 24 not restored: only the stand-in of the
  // null entry comes back.
  ASSERT_NE(back[0], nullptr);
  EXPECT_EQ(back[0]->GetType(0), 3);
  EXPECT_EQ(back[1], nullptr);
  EXPECT_EQ(back[2], nullptr);
  ReleaseAll(back);
  std::vector<IAudioEffect*> none = {nullptr, nullptr};
  std::vector<uint8_t> bytes;
  EXPECT_EQ(SaveEffectListBytes(none.data(), 2, 0, &bytes), 1);
  EXPECT_TRUE(bytes.empty());
  ReleaseAll(list);
}

TEST_F(EffectStorageTest, PythonsChunkModuleWalksAWrittenList) {
  TESTKIT_REQUIRE_TOOL("/usr/bin/python3");
  EffectCreateInfo info;
  IAudioEffect* e = CreateAudioEffect(237, &info, 0, nullptr);
  const uint8_t odd[3] = {1, 2, 3};
  static_cast<StoredEffect*>(e)->AddByteInterfaceBuffer(21, "odd", 3, odd);
  std::vector<IAudioEffect*> list = {e, nullptr};
  const std::vector<uint8_t> bytes = Save(list);
  testkit::TempDir dir;
  const auto path = dir.path() / "list.riff";
  testkit::writeFile(path, std::string(bytes.begin(), bytes.end()));
  const std::string script = R"(
import sys, warnings
warnings.simplefilter('ignore')
import chunk
def walk(f, end, depth, out):
    while f.tell() < end:
        c = chunk.Chunk(f, align=True, bigendian=False)
        name = c.getname().decode()
        size = c.getsize()
        if name == 'LIST':
            kind = c.read(4).decode()
            out.append('  ' * depth + 'LIST ' + kind)
            start = f.tell()
            walk(f, start + size - 4, depth + 1, out)
            f.seek(start + size - 4 + (size & 1))
        else:
            out.append('  ' * depth + name + ' ' + str(size))
            c.skip()
f = open(sys.argv[1], 'rb')
f.seek(0, 2); end = f.tell(); f.seek(0)
out = []
walk(f, end, 0, out)
if f.tell() != end: out.append('trailing')
print('\n'.join(out))
)";
  const std::string tree = testkit::expectTool({"/usr/bin/python3", "-c", script, path.string()});
  // The temporary chain holding the effect (its parameters, its odd-sized
  // block with the pad byte) and the pass-through effect of the null entry.
  std::string expected =
      "LIST AUFX\n  LIST AFXE\n    FXHD 32\n    LIST AFXD\n      LIST AFXE\n        FXHD 32\n"
      "        LIST AFXD\n";
  for (int i = 0; i < 22; ++i) expected += "          AFXP 44\n";
  expected +=
      "          LIST FXUL\n            FXUH 12\n            FXUD 20\n"
      "          LIST FXUL\n            FXUH 12\n            FXUD 3\n"
      "      LIST AFXE\n        FXHD 32\n        LIST AFXD\n";
  EXPECT_EQ(tree, expected);
  ReleaseAll(list);
}

// --- Older data ------------------------------------------------------------------------------

TEST_F(EffectStorageTest, OldHeaderVersionsAreReadAndOthersFailTheList) {
  EffectCreateInfo info;
  IAudioEffect* source = CreateAudioEffect(101, &info, 0, nullptr);
  unsigned words = 0;
  const int* block = source->GetStateBlock(&words);
  Riff state;
  for (unsigned i = 0; i < words; ++i) state.u32(uint32_t(block[i]));
  for (uint32_t version : {0x01091000u, 0x02111000u, 0x03191000u, 0x04000000u}) {
    Riff header;
    header.u32(version).u32(words).u32(0).u32(101).u32(0).u32(0).u32(0).u32(0);
    const auto bytes = List("AUFX", {Chunk("FXHD", header.b), Chunk("FXST", state.b)});
    const bool known = version != 0x04000000u;
    std::vector<IAudioEffect*> back = Load(bytes, 1, known ? 1 : 0);
    if (known) {
      ASSERT_NE(back[0], nullptr) << std::hex << version;
      EXPECT_EQ(back[0]->GetType(0), 101);
    } else {
      EXPECT_EQ(back[0], nullptr);
    }
    ReleaseAll(back);
  }
  source->FreeStateBlock();
  source->Release(false);
  char stamp[32];
  GetEffectDataVersionText(kCurrentEffectDataVersion, stamp, sizeof stamp);
  EXPECT_STREQ(stamp, "0x0b71d721");
  GetEffectDataVersionText(0x0B181000u, stamp, sizeof stamp);
  EXPECT_STREQ(stamp, "Cor/Cdv 8.1, 04.01.2005");
}

TEST_F(EffectStorageTest, TheStereoEnhancerOfOldDataBecomesTheMultibandOne) {
  std::vector<std::vector<uint8_t>> params;
  for (int i = 0; i < 6; ++i) params.push_back(Param(i, float(10 + i)));
  const auto bytes = OldList(192009008u, {Entry(192009008u, 171, params)});
  std::vector<IAudioEffect*> back = Load(bytes, 1);
  ASSERT_NE(back[0], nullptr);
  IAudioEffect* e = back[0]->ChainFindByType(235, 0x40);
  ASSERT_NE(e, nullptr);
  const int to[] = {13, 27, 30, 33, 36, 39};
  for (int i = 0; i < 6; ++i)
    EXPECT_FLOAT_EQ(e->GetParameterValue(to[i], nullptr, 0, 0), 10.0f + i);
  ReleaseAll(back);
  // Current data keeps the type.
  back = Load(OldList(192009009u, {Entry(192009009u, 171, params)}), 1);
  EXPECT_NE(back[0]->ChainFindByType(171, 0x40), nullptr);
  ReleaseAll(back);
}

TEST_F(EffectStorageTest, ParameterRulesFollowTheDataVersion) {
  struct Case {
    uint32_t version;
    int type;
    std::vector<std::vector<uint8_t>> params;
    int checkId;
    float expected;
  };
  const std::vector<Case> cases = {
      // 240: 1019 takes the stored value into 1031 before 192009009 only.
      {192009008u, 240, {Param(1017, 0.0f), Param(1019, 6.0f)}, 1031, 6.0f},
      {192009009u, 240, {Param(1017, 0.0f), Param(1019, 6.0f)}, 1031, 0.0f},
      // Ids 50 and 51 became 55 and 56 before 192009010.
      {192009009u, 351, {Param(50, 9.0f)}, 55, 9.0f},
      {192009010u, 351, {Param(50, 9.0f)}, 55, 0.0f},
      // Dynamics 237: a ratio word of 3.0 was 4.0.
      {192010017u, 237, {Param(15, 3.0f)}, 15, 4.0f},
  };
  for (const Case& c : cases) {
    const auto bytes = OldList(c.version, {Entry(c.version, uint32_t(c.type), c.params)});
    std::vector<IAudioEffect*> back = Load(bytes, 1);
    ASSERT_NE(back[0], nullptr);
    IAudioEffect* e = nullptr;
    {
      CChainReadLock read(back[0]);
      e = back[0]->ChainFindByType(c.type, 0x40);
    }
    if (!e) {
      // A restoration member stands alone only inside its compound.
      ReleaseAll(back);
      const auto compound =
          OldList(c.version,
                  {List("AFXE", {Header(c.version, 1, 353),
                                 List("AFXD", {Entry(c.version, uint32_t(c.type), c.params)})})});
      back = Load(compound, 1);
      IAudioEffect* cmp = back[0]->ChainFindByType(353, 0x40);
      ASSERT_NE(cmp, nullptr);
      e = cmp->ChainFindByType(c.type, 0x40);
    }
    ASSERT_NE(e, nullptr) << c.type;
    EXPECT_FLOAT_EQ(e->GetParameterValue(c.checkId, nullptr, 0, 0), c.expected)
        << c.type << " " << c.version;
    ReleaseAll(back);
  }
}

TEST_F(EffectStorageTest, ABigDenoiserBufferIsLoggedAndTruncatedInACompound) {
  EffectCreateInfo info;
  IAudioEffect* compound = CreateAudioEffect(353, &info, 0, nullptr);
  IAudioEffect* denoiser = compound->ChainFindByType(350, 0x40);
  ASSERT_NE(denoiser, nullptr);
  std::vector<float> big(40000, 0.5f);
  // The compound's own denoiser: its noise print grows to 40000 points.
  ASSERT_EQ(denoiser->WriteInterfaceBuffer(12, big.data(), 40000 * 4, true, 0), 0);
  std::vector<IAudioEffect*> list = {compound};
  const std::vector<uint8_t> bytes = Save(list);
  bool logged = false;
  for (const std::string& l : log.lines)
    logged =
        logged ||
        l.find(
            "To big fft size related buffer detected (\"NBQKanal2\" [12] with 40000 elements)") !=
            std::string::npos;
  EXPECT_TRUE(logged);
  // On loading the denoiser is read into the fresh compound's member, which
  // has the buffer too (registered class); it comes back cut to 32768.
  RegisterEffectClass(350, [](int type, EffectCreateInfo*) -> IAudioEffect* {
    auto* e = new StoredEffect(type, 1);
    std::vector<float> small(16, 0.0f);
    e->AddFloatInterfaceBuffer(12, "noise print", 16, small.data());
    return e;
  });
  std::vector<IAudioEffect*> back = Load(bytes, 1);
  ASSERT_NE(back[0], nullptr);
  IAudioEffect* loaded = back[0]->ChainFindByType(350, 0x40);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetInterfaceBufferCount(12), 32768);
  // A second load of the same data into the compound never appends.
  EXPECT_EQ(back[0]->ChainGetCount(), 3);
  ReleaseAll(back);
  ReleaseAll(list);
}

// --- Bad input ---------------------------------------------------------------------------------

TEST_F(EffectStorageTest, ForeignAndDamagedListsKeepTheEffectsThatWereThere) {
  EffectCreateInfo info;
  std::vector<IAudioEffect*> list = {CreateAudioEffect(101, &info, 0, nullptr),
                                     CreateAudioEffect(24, &info, 0, nullptr)};
  std::vector<uint8_t> good = Save(list);
  // An unknown chunk beside the entry is passed over.
  std::vector<uint8_t> foreign = good;
  const auto extra = Chunk("zzzz", {1, 2, 3});
  foreign.insert(foreign.begin() + 12, extra.begin(), extra.end());
  uint32_t size = uint32_t(foreign.size() - 8);
  std::memcpy(foreign.data() + 4, &size, 4);
  std::vector<IAudioEffect*> back = Load(foreign, 2);
  ASSERT_NE(back[1], nullptr);
  EXPECT_EQ(back[1]->GetType(0), 24);
  // Every truncation: no crash, and a failed read leaves the array as it was.
  for (size_t cut = 12; cut < good.size(); cut += 7) {
    std::vector<uint8_t> damaged(good.begin(), good.begin() + long(cut));
    uint32_t s = uint32_t(good.size() - 8);
    std::memcpy(damaged.data() + 4, &s, 4);
    IAudioEffect* keep0 = back[0];
    EffectCreateInfo record;
    const int r = LoadEffectListBytes(damaged.data(), damaged.size(), back.data(), 2, &record);
    if (r == 0) EXPECT_EQ(back[0], keep0);
  }
  ReleaseAll(back);
  ReleaseAll(list);
}

TEST_F(EffectStorageTest, SavingAListLeavesTheLiveChainsFormatAlone) {
  EffectCreateInfo live;
  live.modeBits = 0x20;
  live.sampleRate = 96000;
  live.blockBytes = 8192;
  IAudioEffect* chain = CreateAudioEffect(1, &live, 0, nullptr);
  ASSERT_NE(chain, nullptr);
  chain->ChainAdd(CreateAudioEffect(237, &live, 0, nullptr));
  const EffectCreateInfo before = *chain->GetFormat();
  const unsigned options = chain->GetOptions();
  std::vector<IAudioEffect*> list = {chain, nullptr};
  const std::vector<uint8_t> bytes = Save(list);
  const EffectCreateInfo after = *chain->GetFormat();
  EXPECT_EQ(after.sampleRate, before.sampleRate);
  EXPECT_EQ(after.modeBits, before.modeBits);
  EXPECT_EQ(after.blockBytes, before.blockBytes);
  EXPECT_EQ(after.channelMode, before.channelMode);
  EXPECT_EQ(chain->GetOptions(), options);
  // What was written still reads back in its places.
  std::vector<IAudioEffect*> back = Load(bytes, 2);
  ASSERT_NE(back[0], nullptr);
  EXPECT_EQ(TypesOf(back[0]), std::vector<int>{237});
  ASSERT_NE(back[1], nullptr);
  EXPECT_EQ(back[1]->GetType(0), 3);
  ReleaseAll(back);
  ReleaseAll(list);
}

TEST_F(EffectStorageTest, AnEntryThatCannotBeReadFailsTheListAndKeepsTheArray) {
  constexpr uint32_t kUnknown = 0x7FF0;
  constexpr uint32_t v = kCurrentEffectDataVersion;
  const struct {
    const char* name;
    std::vector<uint8_t> list;
  } cases[] = {
      {"unknown member of the chain", OldList(v, {Entry(v, 237, {}), Entry(v, kUnknown, {})})},
      {"unknown entry at the top", List("AUFX", {Entry(v, kUnknown, {})})},
      {"only an entry not to be restored",
       List("AUFX", {List("AFXE", {Header(v, 0, 237, 3 | 0x40000), List("AFXD", {})})})},
  };
  EffectCreateInfo info;
  for (const auto& c : cases) {
    IAudioEffect* kept = CreateAudioEffect(101, &info, 0, nullptr);
    std::vector<IAudioEffect*> list = {kept, nullptr};
    EffectCreateInfo record;
    EXPECT_EQ(LoadEffectListBytes(c.list.data(), c.list.size(), list.data(), 2, &record), 0)
        << c.name;
    EXPECT_EQ(list[0], kept) << c.name;
    ReleaseAll(list);
  }
  // A member stored as not to be restored is left out, the rest loads.
  const std::vector<uint8_t> partly = OldList(
      v, {Entry(v, 237, {}), List("AFXE", {Header(v, 0, 24, 3 | 0x40000), List("AFXD", {})})});
  std::vector<IAudioEffect*> back = Load(partly, 1);
  ASSERT_NE(back[0], nullptr);
  EXPECT_EQ(back[0]->GetType(0), 237);
  ReleaseAll(back);
}

TEST_F(EffectStorageTest, DeeplyNestedChainsAreRefused) {
  constexpr uint32_t v = kCurrentEffectDataVersion;
  auto nested = [&](int depth) {
    std::vector<uint8_t> e = Entry(v, 237, {Param(15, 7.0f)});
    for (int i = 0; i < depth; ++i) e = Entry(v, 1, {e});
    return List("AUFX", {e});
  };
  // Twelve chains inside each other still load, down to the innermost effect.
  std::vector<IAudioEffect*> back = Load(nested(12), 1);
  ASSERT_NE(back[0], nullptr);
  IAudioEffect* at = back[0];
  for (int i = 1; i < 12 && at; ++i) {
    CChainReadLock read(at);
    at = at->ChainFindByType(4, 0x40);
  }
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(at->GetType(0), 237);
  EXPECT_FLOAT_EQ(at->GetParameterValue(15, nullptr, 0, 0), 7.0f);
  ReleaseAll(back);
  log.lines.clear();
  back = Load(nested(40), 1, 0);
  EXPECT_EQ(back[0], nullptr);
  bool logged = false;
  for (const std::string& line : log.lines) logged = logged || line.find("nested") != std::string::npos;
  EXPECT_TRUE(logged);
  ReleaseAll(back);
}

TEST_F(EffectStorageTest, AnEmptyParameterChunkAppliesNothing) {
  constexpr uint32_t v = kCurrentEffectDataVersion;
  // The empty chunk last: reading a whole parameter there would run past the
  // end of the data.
  const std::vector<uint8_t> bytes =
      List("AUFX", {Entry(v, 237, {Param(15, 7.0f), Chunk("AFXP", {})})});
  std::vector<IAudioEffect*> back = Load(bytes, 1);
  ASSERT_NE(back[0], nullptr);
  EXPECT_FLOAT_EQ(back[0]->GetParameterValue(15, nullptr, 0, 0), 7.0f);
  ReleaseAll(back);
}

// --- INI sections ------------------------------------------------------------------------------

TEST_F(EffectStorageTest, AnIniSectionRoundTripsAndPythonReadsIt) {
  testkit::TempDir dir;
  const std::string ini = (dir.path() / "preset.ini").string();
  EffectCreateInfo info;
  IAudioEffect* e = CreateAudioEffect(237, &info, 0, nullptr);
  auto* s = static_cast<StoredEffect*>(e);
  e->SetParameterValue(13, 0.5f, false, false, 0, 0);
  s->SetParameterAutomationLane(13, 3);
  std::vector<uint8_t> flat(100, 7);  // compresses well: mode 2
  s->AddByteInterfaceBuffer(30, "flat", 100, flat.data());
  std::vector<uint8_t> noise(64);
  uint32_t x = 1;
  for (auto& b : noise) b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
  s->AddByteInterfaceBuffer(31, "noise", 64, noise.data());
  ASSERT_EQ(s->SaveIniSection(ini.c_str(), "Adv.Dynamics 1"), 1);
  EXPECT_EQ(plat::getProfileString("Adv.Dynamics 1", "B0030", "", ini), "100, 2, flat");
  // Compressed data fit the target of 1.1 n + 12 bytes even when they do not shrink.
  EXPECT_EQ(plat::getProfileString("Adv.Dynamics 1", "B0031", "", ini), "64, 2, noise");

  IAudioEffect* back = CreateAudioEffect(237, &info, 0, nullptr);
  auto* b = static_cast<StoredEffect*>(back);
  std::vector<uint8_t> zeros(10, 0);
  b->AddByteInterfaceBuffer(30, "flat", 10, zeros.data());
  b->AddByteInterfaceBuffer(31, "noise", 10, zeros.data());
  ASSERT_EQ(b->LoadIniSection(ini.c_str(), "Adv.Dynamics 1"), 1);
  EXPECT_FLOAT_EQ(back->GetParameterValue(13, nullptr, 0, 0), 0.5f);
  EXPECT_EQ(b->GetParameterAutomationLane(13), 3);
  std::vector<uint8_t> got(100);
  EXPECT_EQ(back->GetInterfaceBufferSize(30), 100);
  CAudioParameterBuffer* fb = b->GetInterfaceBuffer(30);
  fb->ReadData(got.data(), 100);
  fb->Unlock();
  EXPECT_EQ(got, flat);
  std::vector<uint8_t> gotNoise(64);
  CAudioParameterBuffer* nb = b->GetInterfaceBuffer(31);
  nb->ReadData(gotNoise.data(), 64);
  nb->Unlock();
  EXPECT_EQ(gotNoise, noise);

  TESTKIT_REQUIRE_TOOL("/usr/bin/python3");
  const std::string script = R"(
import configparser, sys, zlib, binascii
c = configparser.ConfigParser()
c.read(sys.argv[1], encoding='latin-1')
s = c['Adv.Dynamics 1']
print(s['version'])
print(s['p0013'].split(',')[0], s['p0013'].split(',')[1])
lines = []
i = 1
while ('b0030_2_%d' % i) in s:
    lines.append(s['b0030_2_%d' % i]); i += 1
print(binascii.hexlify(zlib.decompress(binascii.unhexlify(''.join(lines)))).decode())
)";
  const std::string out = testkit::expectTool({"/usr/bin/python3", "-c", script, ini});
  std::string hex;
  for (int i = 0; i < 100; ++i) hex += "07";
  EXPECT_EQ(out, "10017\n0.500000 3\n" + hex + "\n");
  e->Release(false);
  back->Release(false);
}

TEST_F(EffectStorageTest, TheVersionKeyDecidesTheOldDynamicsRule) {
  testkit::TempDir dir;
  const std::string ini = (dir.path() / "old.ini").string();
  testkit::writeFile(ini,
                     "[with]\r\nversion=9100\r\nP0015=3.000000,0,ratio\r\n"
                     "[without]\r\nP0015=3.000000,0,ratio\r\n"
                     "[damaged]\r\nB0030=100, 2, flat\r\nB0030_2_1=00ff\r\n");
  EffectCreateInfo info;
  for (auto [section, expected] : {std::pair{"with", 3.0f}, std::pair{"without", 4.0f}}) {
    IAudioEffect* e = CreateAudioEffect(237, &info, 0, nullptr);
    ASSERT_EQ(static_cast<StoredEffect*>(e)->LoadIniSection(ini.c_str(), section), 1);
    EXPECT_FLOAT_EQ(e->GetParameterValue(15, nullptr, 0, 0), expected) << section;
    e->Release(false);
  }
  // Data that does not inflate leaves the buffer at its default, logged.
  IAudioEffect* e = CreateAudioEffect(237, &info, 0, nullptr);
  std::vector<uint8_t> zeros(10, 0);
  static_cast<StoredEffect*>(e)->AddByteInterfaceBuffer(30, "flat", 10, zeros.data());
  const std::string before = testkit::readFile(ini);
  static_cast<StoredEffect*>(e)->LoadIniSection(ini.c_str(), "damaged");
  std::vector<uint8_t> got(10, 1);
  CAudioParameterBuffer* b = static_cast<StoredEffect*>(e)->GetInterfaceBuffer(30);
  b->ReadData(got.data(), 10);
  b->Unlock();
  EXPECT_EQ(got, zeros);
  EXPECT_FALSE(log.lines.empty());
  EXPECT_EQ(testkit::readFile(ini), before);  // reading never writes
  e->Release(false);
}

}  // namespace
