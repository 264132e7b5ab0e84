// The sample store: start-up defaults, the page cache with its read-failure
// guard, sample cursors, sizing, overviews, crossfades and the project
// lifecycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Crossfade.h"
#include "core/Memory.h"
#include "core/Overview.h"
#include "core/PageCache.h"
#include "core/ProjectLayouts.h"
#include "core/ProjectLifecycle.h"
#include "core/SampleCursor.h"
#include "core/SampleFileIO.h"
#include "core/SampleStore.h"
#include "core/SampleStoreHooks.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "platform/base/FileSystem.h"
#include "tests/core/LogRecorder.h"
#include "tests/kit/TestKit.h"

namespace {

// The typed allocator's counts, without the pools' chunks (pools grow and
// never shrink, so their first use is not a leak).
std::vector<int64_t> memStats() {
  std::vector<int64_t> v;
  for (int t = 0; t < kMemTypeCount; ++t) v.push_back(t == 3 || t == 4 ? 0 : MemTypeBytes(t));
  return v;
}

bool hasEntry(const coretest::LogRecorder& log, const char* text) {
  for (const auto& e : log.entries())
    if (e.text.find(text) != std::string::npos) return true;
  return false;
}

class SampleStore : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    SetPageLimit(15);
  }
  void TearDown() override {
    SetPageReadForTesting(nullptr);
    SetPageWriteForTesting(nullptr);
    SetSampleFileResizeForTesting(nullptr);
    FreeSystemBase();
  }
  // A raw 16-bit disk sample of `length` values in a fresh file.
  SampleInfo* diskSample(int64_t length, int bits = 16) {
    SampleCreateParams r;
    r.np_Length = length;
    r.np_Bits = bits;
    r.np_SampleFlags = kStorageNewFile | kSiMono;
    std::string path = (dir / ("s" + std::to_string(made++) + ".S0")).string();
    return CreateSample(nullptr, &r, path.data());
  }
  SampleInfo* ramSample(int64_t length, int bits) {
    SampleCreateParams r;
    r.np_Length = length;
    r.np_Bits = bits;
    r.np_SampleFlags = kStorageRam | kSiMono;
    return CreateSample(nullptr, &r, nullptr);
  }
  testkit::TempDir dir;
  coretest::LogRecorder log;
  int made = 0;
};

TEST(StartupDefaultsTest, BuildsTheRootWithTwoPagesAndFailsCleanlyWithoutMemory) {
  coretest::LogRecorder log;
  const auto before = memStats();
  ASSERT_TRUE(StartupDefaults());
  ASSERT_NE(SysBase, nullptr);
  EXPECT_EQ(SysBase->sb_PageCount, 2);
  EXPECT_EQ(SysBase->sb_PageLimit, 8);
  EXPECT_STREQ(SysBase->sb_FontName, "Arial");
  EXPECT_EQ(GetLayoutTrackFlags(5, 0), 0x81u);
  FreeSystemBase();
  EXPECT_EQ(SysBase, nullptr);
  EXPECT_EQ(memStats(), before);

  SetHeapAllocForTesting(
      [](size_t bytes) -> void* { return bytes >= 65536 ? nullptr : malloc(bytes); });
  EXPECT_FALSE(StartupDefaults());
  SetHeapAllocForTesting(nullptr);
  EXPECT_EQ(SysBase, nullptr);
  EXPECT_EQ(memStats(), before);
}

TEST(StartupDefaultsTest, GivesEngineSettingsTheirStartValuesAndSetsTheOptionBits) {
  const ProgramSettings start{};
  MainSettings.RamBuffer = 1;
  MainSettings.UndoLevels = 99;
  MainSettings.ResaFaktor = 3.5;
  MainSettings.SyncSMPTEType = 0;
  MainSettings.Flags = static_cast<int32_t>(0x100u);
  MainSettings.VIPSkin[0] = 'x';  // not an engine setting: kept
  ASSERT_TRUE(StartupDefaults());
  EXPECT_EQ(MainSettings.RamBuffer, start.RamBuffer);
  EXPECT_EQ(MainSettings.UndoLevels, start.UndoLevels);
  EXPECT_EQ(MainSettings.ResaFaktor, start.ResaFaktor);
  EXPECT_EQ(MainSettings.SyncSMPTEType, start.SyncSMPTEType);
  EXPECT_EQ(MainSettings.Flags, 0x200);
  EXPECT_EQ(MainSettings.VIPSkin[0], 'x');
  FreeSystemBase();
  ResetMainSettings();
}

TEST(StartupDefaultsTest, SetsUpMultichannelDevicesWithTheStoredFlags4UnlessSwitchedOff) {
  static std::vector<int32_t> calls;
  calls.clear();
  testkit::TempDir dir;
  const auto ini = dir.path() / "main.ini";
  SetMainSettingsFilePath(ini);
  SampleStoreHooks& hooks = sampleStoreHooks();
  const SampleStoreHooks saved = hooks;
  hooks.setUpMultiChannelMme = [](int32_t flags4) { calls.push_back(flags4); };
  const struct {
    const char* text;
    std::vector<int32_t> expected;
  } cases[] = {{"", {0x40000}},
               {"[Factors]\nFlags4=5\n", {5}},
               {"[Factors]\nFlags4=5\n[Setup]\nNoMultiChannelMME=1\n", {}}};
  for (const auto& c : cases) {
    calls.clear();
    std::FILE* f = std::fopen(ini.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(c.text, f);
    std::fclose(f);
    ASSERT_TRUE(StartupDefaults());
    EXPECT_EQ(calls, c.expected) << c.text;
    FreeSystemBase();
  }
  hooks = saved;
  SetMainSettingsFilePath({});
  ResetMainSettings();
}

TEST_F(SampleStore, PageCacheGrowsToTwiceTheLimitAndRefusesBeyond) {
  SampleInfo* s = diskSample(31 * 131072);
  ASSERT_NE(s, nullptr);
  std::vector<VPointer*> cursors;
  for (int i = 0; i < 30; ++i) {
    VPointer* vp = CreateShortPointer(s, int64_t{i} * 131072, kVpRead, __FILE__, __LINE__, 0);
    ASSERT_NE(vp, nullptr) << i;
    cursors.push_back(vp);
  }
  EXPECT_EQ(SysBase->sb_PageCount, 30);
  EXPECT_EQ(CreateShortPointer(s, int64_t{30} * 131072, kVpRead, __FILE__, __LINE__, 0), nullptr);
  EXPECT_TRUE(hasEntry(log, "No GetPage in AllocPage"));
  // Two cursors on one block share its page.
  VPointer* second = CreateShortPointer(s, 5, kVpRead, __FILE__, __LINE__, 0);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->vp_Page, cursors[0]->vp_Page);
  EXPECT_EQ(second->vp_Page->pe_UseCount, 2);
  FreeVPointer(second, __FILE__, __LINE__);
  for (VPointer* vp : cursors) FreeVPointer(vp, __FILE__, __LINE__);
  DeleteSample(nullptr, s, 0);
}

TEST_F(SampleStore, CursorsWalkAcrossBlocksAndDirtyRunsReachTheFile) {
  SampleInfo* s = diskSample(3 * 131072);
  ASSERT_NE(s, nullptr);
  VPointer* w = CreateShortPointer(s, 131072 - 2, kVpWrite, __FILE__, __LINE__, 0);
  for (int i = 0; i < 4; ++i) PutNextSample(w, 100 + i);
  EXPECT_EQ(CursorPosition(w), 131072 + 2);
  FreeVPointer(w, __FILE__, __LINE__);
  // Both touched pages are dirty and idle; flushing writes the run.
  ASSERT_EQ(WriteAllPagesForSI(nullptr, s, 0), 1);
  plat::File f;
  ASSERT_TRUE(f.open(s->si_Extension->se_Path, plat::FileAccess::Read,
                     plat::FileDisposition::OpenExisting));
  int16_t onDisk[4];
  ASSERT_EQ(f.readAt(onDisk, 8, (131072 - 2) * 2), 8);
  EXPECT_EQ(onDisk[0], 100);
  EXPECT_EQ(onDisk[3], 103);
  VPointer* r = CreateShortPointer(s, 131072 + 1, kVpRead, __FILE__, __LINE__, 0);
  EXPECT_EQ(GetPrevSample(r), 103);
  EXPECT_EQ(GetPrevSample(r), 102);
  EXPECT_EQ(GetPrevSample(r), 101);
  EXPECT_EQ(GetSampleValue(r), 100);
  EXPECT_EQ(CursorPosition(r), 131072 - 2);
  FreeVPointer(r, __FILE__, __LINE__);
  DeleteSample(nullptr, s, 0);
}

// The block read against the value-by-value walk: the same values, end
// position and overruns, from starts at and beside block edges, in chunks
// that end inside, at and across an edge, and past the sample's end.
TEST_F(SampleStore, ABlockReadMatchesTheWalkAcrossBlockEdges) {
  struct Row {
    bool disk;
    int bits;
    int64_t length;
    int64_t start;
    int64_t chunk;
    int64_t count;
  } rows[] = {
      {true, 16, 3 * 131072, 0, 4096, 3 * 131072},
      {true, 16, 3 * 131072 - 5, 131072 - 1, 131073, 2 * 131072 + 40},
      {true, 16, 2 * 131072, 131072 - 3, 3, 300},
      {true, 16, 131072 + 7, 5, 999, 131072 + 20},
      {true, 8, 262144 + 11, 262144 - 2, 1, 30},
      {false, 16, 2 * 131072 + 3, 131070, 5, 2000},
      {false, 8, 262144 * 2, 262143, 262145, 262150},
      {false, 32, 65536 * 2 + 1, 65535, 7, 65537 + 9},
      {false, 32, 10, 9, 4, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.disk << " " << row.bits << " " << row.start << " "
                                    << row.chunk);
    SampleInfo* s = row.disk ? diskSample(row.length, row.bits) : ramSample(row.length, row.bits);
    ASSERT_NE(s, nullptr);
    VPointer* w = CreateSamplePointer(s, 0, kVpWrite, __FILE__, __LINE__, 0);
    for (int64_t i = 0; i < row.length; ++i)
      PutNextSample(w, row.bits == 32 ? (i % 1001) * 0.37 - 100.0 : (i * 7919) % 251 - 125);
    FreeVPointer(w, __FILE__, __LINE__);
    const int size = row.bits / 8;
    VPointer* a = CreateSamplePointer(s, row.start, kVpRead, __FILE__, __LINE__, 0);
    VPointer* b = CreateSamplePointer(s, row.start, kVpRead, __FILE__, __LINE__, 0);
    ASSERT_TRUE(a && b);
    std::vector<uint8_t> got(static_cast<size_t>(row.count * size));
    for (int64_t at = 0; at < row.count; at += row.chunk) {
      const int64_t n = std::min(row.chunk, row.count - at);
      ASSERT_EQ(ReadNextSamples(b, got.data() + at * size, n), n);
    }
    bool same = true;
    for (int64_t i = 0; same && i < row.count; ++i) {
      const double want = GetNextSample(a);
      const uint8_t* p = got.data() + i * size;
      double v;
      if (size == 1) {
        v = static_cast<int8_t>(*p);
      } else if (size == 2) {
        int16_t x;
        std::memcpy(&x, p, 2);
        v = x;
      } else {
        float x;
        std::memcpy(&x, p, 4);
        v = x;
      }
      same = v == want;
      if (!same) ADD_FAILURE() << "value " << i << ": " << v << " against " << want;
    }
    EXPECT_EQ(CursorPosition(b), CursorPosition(a));
    EXPECT_EQ(b->vp_Overruns, a->vp_Overruns);
    EXPECT_EQ(b->vp_Block, a->vp_Block);
    FreeVPointer(a, __FILE__, __LINE__);
    FreeVPointer(b, __FILE__, __LINE__);
    DeleteSample(nullptr, s, 0);
  }
  int16_t untouched[2] = {7, 7};
  EXPECT_EQ(ReadNextSamples(nullptr, untouched, 2), 0);
  EXPECT_EQ(untouched[0], 7);
}

// A block the cache cannot map leaves the cursor without memory: the walk
// gives zeros from there on, and so does the block read.
TEST_F(SampleStore, ABlockReadGivesZerosWhereTheWalkHasNoMemory) {
  SampleInfo* s = diskSample(3 * 131072);
  ASSERT_NE(s, nullptr);
  VPointer* w = CreateShortPointer(s, 0, kVpWrite, __FILE__, __LINE__, 0);
  for (int64_t i = 0; i < s->si_Size; ++i) PutNextSample(w, 1 + i % 100);
  FreeVPointer(w, __FILE__, __LINE__);
  SampleInfo* filler = diskSample(29 * 131072);
  ASSERT_NE(filler, nullptr);
  std::vector<int16_t> walked, read(40);
  for (int pass = 0; pass < 2; ++pass) {
    // Every page of the cache in use (29 filler blocks and block 0, held by
    // a second cursor), then a walk from the end of block 0 into block 1.
    std::vector<VPointer*> held;
    for (int i = 0; i < 29; ++i) {
      VPointer* vp = CreateShortPointer(filler, int64_t{i} * 131072, kVpRead, __FILE__, __LINE__, 0);
      ASSERT_NE(vp, nullptr);
      held.push_back(vp);
    }
    held.push_back(CreateShortPointer(s, 0, kVpRead, __FILE__, __LINE__, 0));
    ASSERT_NE(held.back(), nullptr);
    ASSERT_EQ(SysBase->sb_PageCount, 30);
    VPointer* c = CreateShortPointer(s, 131072 - 20, kVpRead, __FILE__, __LINE__, 0);
    ASSERT_NE(c, nullptr);
    if (pass == 0) {
      for (int i = 0; i < 40; ++i) walked.push_back(static_cast<int16_t>(GetNextSample(c)));
    } else {
      ASSERT_EQ(ReadNextSamples(c, read.data(), 40), 40);
    }
    EXPECT_EQ(c->vp_Ptr, nullptr);
    FreeVPointer(c, __FILE__, __LINE__);
    for (VPointer* vp : held) FreeVPointer(vp, __FILE__, __LINE__);
  }
  EXPECT_EQ(read, walked);
  EXPECT_EQ(walked[19], 1 + (131071 % 100));
  EXPECT_EQ(walked[20], 0);
  EXPECT_EQ(walked[39], 0);
  EXPECT_TRUE(hasEntry(log, "No GetPage in AllocPage"));
  DeleteSample(nullptr, filler, 0);
  DeleteSample(nullptr, s, 0);
}

std::vector<int64_t> g_writes;
int recordingWrite(SampleInfo* s, const void* buffer, int length, int64_t position) {
  g_writes.push_back(position);
  return WritePosition(s, buffer, length, position);
}

TEST_F(SampleStore, DirtyPagesReachTheFileInAscendingOrder) {
  constexpr int64_t kPerPage = kPageSize / 2;
  SampleInfo* s = diskSample(4 * kPerPage);
  ASSERT_NE(s, nullptr);
  SetPageWriteForTesting(&recordingWrite);
  // Flushing, and reusing the oldest page once the cache is full.
  struct Case {
    std::vector<int> dirtied;  // blocks, in the order they were written
    bool byReuse;
  } cases[] = {{{2, 0, 3, 1}, false}, {{3, 1, 2}, true}};
  for (const Case& c : cases) {
    g_writes.clear();
    for (int block : c.dirtied) {
      VPointer* w = CreateShortPointer(s, block * kPerPage + 1, kVpWrite, __FILE__, __LINE__, 0);
      PutNextSample(w, block + 1);
      FreeVPointer(w, __FILE__, __LINE__);
    }
    if (c.byReuse) {
      // A full cache: the first new page takes block 0's clean page, the
      // second the oldest dirty one, block 3's, whose run starts at block 1.
      SetPageLimit(SysBase->sb_PageCount);
      SampleInfo* other = diskSample(2 * kPerPage);
      VPointer* a = CreateShortPointer(other, 0, kVpRead, __FILE__, __LINE__, 0);
      VPointer* b = CreateShortPointer(other, kPerPage, kVpRead, __FILE__, __LINE__, 0);
      EXPECT_NE(b, nullptr);
      EXPECT_EQ(g_writes.size(), c.dirtied.size());
      FreeVPointer(b, __FILE__, __LINE__);
      FreeVPointer(a, __FILE__, __LINE__);
      DeleteSample(nullptr, other, 0);
    }
    ASSERT_EQ(WriteAllPagesForSI(nullptr, s, 0), 1);
    std::vector<int64_t> sorted = g_writes;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(g_writes, sorted);
    EXPECT_EQ(g_writes.size(), c.dirtied.size());
  }
  DeleteSample(nullptr, s, 0);
}

int g_failReads = 0;
int failingRead(SampleInfo*, void* buffer, int length, int64_t) {
  std::memset(buffer, 0, static_cast<size_t>(length));
  ++g_failReads;
  return 0;
}

TEST_F(SampleStore, AFailedReadNeverOverwritesGoodDataOnDisk) {
  SampleInfo* s = diskSample(131072);
  ASSERT_NE(s, nullptr);
  VPointer* w = CreateShortPointer(s, 0, kVpWrite, __FILE__, __LINE__, 0);
  for (int i = 0; i < 2000; ++i) PutNextSample(w, 7);
  FreeVPointer(w, __FILE__, __LINE__);
  ASSERT_EQ(WriteAllPagesForSI(nullptr, s, 0), 1);
  ASSERT_EQ(FreeAllPagesForSI(s), 1);

  struct Case {
    std::vector<int64_t> writes;
    bool written;
  } cases[] = {{{10, 11, 12}, true}, {{20, 1500}, false}};
  std::vector<int> expected(2000, 7);
  for (const Case& c : cases) {
    if (c.written)
      for (int64_t at : c.writes) expected[at] = -5;
    SetPageReadForTesting(&failingRead);
    VPointer* vp = CreateShortPointer(s, 0, kVpWrite, __FILE__, __LINE__, 0);
    for (int64_t at : c.writes) {
      MovePointer(vp, at);
      PutSampleDithered(vp, -5);
    }
    FreeVPointer(vp, __FILE__, __LINE__);
    EXPECT_EQ(WriteAllPagesForSI(nullptr, s, 0), c.written ? 1 : 0);
    FreeAllPagesForSI(s);
    SetPageReadForTesting(nullptr);
    VPointer* r = CreateShortPointer(s, 0, kVpRead, __FILE__, __LINE__, 0);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(GetNextSample(r), expected[i]) << i;
    FreeVPointer(r, __FILE__, __LINE__);
    FreeAllPagesForSI(s);
    s->si_State = 0;
  }
  EXPECT_GT(g_failReads, 0);
  DeleteSample(nullptr, s, 0);
}

TEST_F(SampleStore, WritesClipAndEightBitFilesFlipSign) {
  struct Row {
    int bits;
    double value;
    bool via16;
    double stored;
  } rows[] = {{8, 200.0, false, 127},   {16, -40000.5, false, -32768}, {16, 1.7, false, 1},
              {32, 32768.0, true, 1.0}, {8, -512.0, true, -2},         {16, 0.0 / 0.0, false, 0}};
  for (const Row& row : rows) {
    SampleInfo* s = ramSample(16, row.bits);
    VPointer* vp = CreateSamplePointer(s, 0, kVpWrite, __FILE__, __LINE__, 0);
    if (row.via16)
      PutNextSample16(vp, row.value);
    else
      PutNextSample(vp, row.value);
    MovePointer(vp, 0);
    EXPECT_EQ(GetSampleValue(vp), row.stored) << row.bits << " " << row.value;
    FreeVPointer(vp, __FILE__, __LINE__);
    DeleteSample(nullptr, s, 0);
  }
  SampleInfo* s = diskSample(16, 8);
  VPointer* vp = CreateBytePointer(s, 0, kVpWrite, __FILE__, __LINE__, 0);
  PutNextSample(vp, 0);
  PutNextSample(vp, -128);
  FreeVPointer(vp, __FILE__, __LINE__);
  ASSERT_EQ(WriteAllPagesForSI(nullptr, s, 0), 1);
  const std::string bytes = testkit::readFile(s->si_Extension->se_Path);
  EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0x80);
  EXPECT_EQ(static_cast<uint8_t>(bytes[1]), 0x00);
  EXPECT_EQ(CreateShortPointer(s, 0, kVpRead, __FILE__, __LINE__, 0), nullptr);
  EXPECT_TRUE(hasEntry(log, "Cannot allocate ShortPointer for other sample"));
  DeleteSample(nullptr, s, 0);
}

int32_t packed24At(const std::string& bytes, size_t value) {
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data() + 3 * value);
  int32_t v = b[0] | (b[1] << 8) | (b[2] << 16);
  return (v & 0x800000) ? v - 0x1000000 : v;
}

TEST_F(SampleStore, TwentyFourBitFilesArePackedAcrossPages) {
  constexpr int64_t kPerPage = kPageSize / 4;  // float values per page
  SampleInfo* s = diskSample(3 * kPerPage, 24);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::filesystem::file_size(s->si_Extension->se_Path), uint64_t(9 * kPerPage));
  const struct {
    double written;
    int32_t inFile;
    double readBack;
  } rows[] = {{0.5, 4194304, 0.5},
              {-1.0, -8388608, -1.0},
              {1.5, 8388607, 8388607 / 8388608.0},
              {1.0 / 8388608.0, 1, 1.0 / 8388608.0},
              {-0.7 / 8388608.0, -1, -1.0 / 8388608.0}};
  const int64_t first = kPerPage - 2;  // the rows straddle the first page boundary
  VPointer* w = CreateFloatPointer(s, first, kVpWrite, __FILE__, __LINE__, 0);
  ASSERT_NE(w, nullptr);
  for (const auto& row : rows) PutNextSample(w, row.written);
  FreeVPointer(w, __FILE__, __LINE__);
  ASSERT_EQ(WriteAllPagesForSI(nullptr, s, 0), 1);
  ASSERT_EQ(FreeAllPagesForSI(s), 1);
  std::string bytes = testkit::readFile(s->si_Extension->se_Path);
  ASSERT_EQ(bytes.size(), size_t(9 * kPerPage));
  for (size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(packed24At(bytes, first + i), rows[i].inFile) << i;
  EXPECT_EQ(packed24At(bytes, first - 1), 0);
  VPointer* r = CreateFloatPointer(s, first + std::size(rows) - 1, kVpRead, __FILE__, __LINE__, 0);
  for (size_t i = std::size(rows); i-- > 0;)
    EXPECT_FLOAT_EQ(GetPrevSample(r), static_cast<float>(rows[i].readBack)) << i;
  FreeVPointer(r, __FILE__, __LINE__);
  FreeAllPagesForSI(s);

  // A page whose read failed writes back only the values written into it.
  VPointer* vp = CreateFloatPointer(s, 2 * kPerPage + 11, kVpWrite, __FILE__, __LINE__, 0);
  PutNextSample(vp, 0.125);
  FreeVPointer(vp, __FILE__, __LINE__);
  ASSERT_EQ(WriteAllPagesForSI(nullptr, s, 0), 1);
  ASSERT_EQ(FreeAllPagesForSI(s), 1);
  SetPageReadForTesting(&failingRead);
  vp = CreateFloatPointer(s, 2 * kPerPage + 10, kVpWrite, __FILE__, __LINE__, 0);
  PutNextSample(vp, -0.25);
  FreeVPointer(vp, __FILE__, __LINE__);
  SetPageReadForTesting(nullptr);
  ASSERT_EQ(WriteAllPagesForSI(nullptr, s, 0), 1);
  bytes = testkit::readFile(s->si_Extension->se_Path);
  EXPECT_EQ(packed24At(bytes, 2 * kPerPage + 10), -2097152);
  EXPECT_EQ(packed24At(bytes, 2 * kPerPage + 11), 1048576);
  EXPECT_EQ(packed24At(bytes, first), rows[0].inFile);
  DeleteSample(nullptr, s, 0);
}

int failingResize(SampleInfo*, int64_t) { return 0; }

TEST_F(SampleStore, FailedGrowthKeepsTheOldSize) {
  SampleInfo* disk = diskSample(1000);
  SetSampleFileResizeForTesting(&failingResize);
  EXPECT_EQ(SetSampleSizeAdd(disk, 400000, 0), 0);
  EXPECT_EQ(disk->si_Size, 1000);
  EXPECT_EQ(disk->si_Blocks, 1);
  EXPECT_EQ(FindLastBlockEntry(disk)->be_End, 1000);
  EXPECT_EQ(SetSampleSizeSub(disk, 10, 0), 0);
  EXPECT_EQ(disk->si_Size, 1000);
  SetSampleFileResizeForTesting(nullptr);
  EXPECT_EQ(SetSampleSize(disk, 200000, 0, 0), 1);
  EXPECT_EQ(std::filesystem::file_size(disk->si_Extension->se_Path), 400000u);
  DeleteSample(nullptr, disk, 0);

  SampleInfo* ram = ramSample(131072, 16);
  EXPECT_EQ(ram->si_Blocks, 1);
  SetHeapAllocForTesting(
      [](size_t bytes) -> void* { return bytes >= 100000 ? nullptr : malloc(bytes); });
  EXPECT_EQ(SetSampleSizeAdd(ram, 3 * 131072, 0), 0);
  SetHeapAllocForTesting(nullptr);
  EXPECT_EQ(ram->si_Size, 131072);
  EXPECT_EQ(ram->si_Blocks, 1);
  EXPECT_EQ(SetSampleSizeAdd(ram, 131073, 0), 1);
  EXPECT_EQ(ram->si_Blocks, 2);
  DeleteSample(nullptr, ram, 0);
}

TEST_F(SampleStore, SplitWavesShrinkAndGrowByTheirParts) {
  SampleCreateParams r;
  r.np_Length = kLargeWavePartSize / 2 + 1000;
  r.np_SampleFlags = kStorageNewFile | kSiMono | kSiWaveFile;
  std::string path = (dir / "big.wav").string();
  SampleInfo* s = CreateSample(nullptr, &r, path.data());
  ASSERT_NE(s, nullptr);
  const auto part1 = dir / "big.W01";
  ASSERT_TRUE(std::filesystem::exists(part1));
  const uint32_t offset = s->si_Extension->se_DataOffset;
  ASSERT_EQ(SetSampleSize(s, kLargeWavePartSize / 2 + 10, 0, 0), 1);
  EXPECT_EQ(std::filesystem::file_size(part1),
            s->si_Extension->se_Parts[1].data.dwDataOffset + 20u);
  ASSERT_EQ(SetSampleSize(s, 1000, 0, 0), 1);
  EXPECT_EQ(s->si_Size, 1000);
  EXPECT_FALSE(std::filesystem::exists(part1));
  EXPECT_EQ(std::filesystem::file_size(path), offset + 2000u);
  EXPECT_FALSE(s->si_Flags & kSiHasSplitParts);
  ASSERT_EQ(SetSampleSize(s, kLargeWavePartSize / 2 + 5, 0, 0), 1);
  EXPECT_TRUE(std::filesystem::exists(part1));
  DeleteSample(nullptr, s, 0);
}

TEST_F(SampleStore, ExistingWaveFilesOpenOnTheirHandleAndKeepTheirTime) {
  // A WAVE file the program started carries the reserve for RF64.
  SampleCreateParams made;
  made.np_Length = 3000;
  made.np_SampleFlags = kStorageNewFile | kSiMono | kSiWaveFile | kSiRF64Handle;
  std::string path = (dir / "take.wav").string();
  SampleInfo* s = CreateSample(nullptr, &made, path.data());
  ASSERT_NE(s, nullptr);
  const uint32_t offset = s->si_Extension->se_DataOffset;
  VPointer* w = CreateShortPointer(s, 2000, kVpWrite, __FILE__, __LINE__, 0);
  PutNextSample(w, -1234);
  FreeVPointer(w, __FILE__, __LINE__);
  DeleteSample(nullptr, s, 0);

  const plat::FileTime old = plat::fromCTime32(1000000000);
  struct Row {
    uint8_t access;
    int64_t newSize;  // 0: the size stays
    bool timeKept;
  } rows[] = {{0, 0, true}, {1, 0, true}, {0, 1000, false}};
  for (const Row& row : rows) {
    ASSERT_TRUE(plat::setLastWriteTime(path, old));
    SampleCreateParams open;
    open.np_Length = 3000;
    open.np_Access = row.access;
    open.np_SampleFlags = kStorageExistingFile | kSiMono | kSiWaveFile;
    s = CreateSample(nullptr, &open, path.data());
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->si_Flags & kSiRF64Handle);
    EXPECT_NE(s->si_Extension->se_Handle, nullptr);
    EXPECT_EQ(s->si_Extension->se_DataOffset, offset);
    EXPECT_EQ(bool(s->si_Flags2 & kSiReadOnly), row.access == 1);
    VPointer* r = CreateShortPointer(s, 2000, kVpRead, __FILE__, __LINE__, 0);
    EXPECT_EQ(GetSampleValue(r), -1234);
    FreeVPointer(r, __FILE__, __LINE__);
    if (row.newSize) {
      ASSERT_EQ(SetSampleSize(s, row.newSize, 0, 0), 1);
    }
    DeleteSample(nullptr, s, 0);
    EXPECT_EQ(plat::fileTimes(path)->lastWrite == old, row.timeKept) << int(row.access);
  }

  // A new file that replaces an existing one in place keeps its time too.
  ASSERT_TRUE(plat::setLastWriteTime(path, old));
  made.np_SampleFlags = kStorageNewFile | kSiMono | kSiWaveFile | kSiKeepFileTime | kSiRF64Handle;
  s = CreateSample(nullptr, &made, path.data());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->si_Extension->se_Handle, nullptr);
  EXPECT_NE(s->si_Extension->se_Mmio, nullptr);
  DeleteSample(nullptr, s, 0);
  EXPECT_TRUE(plat::fileTimes(path)->lastWrite == old);
}

TEST_F(SampleStore, OverviewsAndCrossfade) {
  SampleInfo* audio = ramSample(1000, 16);
  audio->si_Overview = ramSample(16, 16);
  std::vector<int16_t> values(1000, 5);
  values[0] = -300;
  BuildOverview16(audio, nullptr, 0, 1000, values.data(), 0);
  VPointer* ov = CreateShortPointer(audio->si_Overview, 0, kVpRead, __FILE__, __LINE__, 0);
  EXPECT_EQ(GetNextSample(ov), 300);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(GetNextSample(ov), 5) << i;
  EXPECT_EQ(GetNextSample(ov), 0);
  FreeVPointer(ov, __FILE__, __LINE__);
  int8_t low[4] = {-128, -128, -128, -128};
  int mx, mn;
  EXPECT_EQ(PeakOfBytes(low, 4, &mx, &mn), 127);
  DeleteOneSample(nullptr, audio, 0);

  SampleInfo* dst = ramSample(8, 16);
  SampleInfo* src = ramSample(8, 16);
  VPointer* w = CreateShortPointer(dst, 0, kVpWrite, __FILE__, __LINE__, 0);
  for (int i = 0; i < 8; ++i) PutNextSample(w, 1000);
  FreeVPointer(w, __FILE__, __LINE__);
  CrossfadeIntoSample(src, dst, 2, 4);
  VPointer* r = CreateShortPointer(dst, 0, kVpRead, __FILE__, __LINE__, 0);
  const double expected[8] = {1000, 1000, 1000, 750, 500, 250, 1000, 1000};
  for (double e : expected) EXPECT_EQ(GetNextSample(r), e);
  FreeVPointer(r, __FILE__, __LINE__);
  DeleteSample(nullptr, dst, 0);
  DeleteSample(nullptr, src, 0);
}

TEST_F(SampleStore, ProjectsAreMadeAndFreedCompletely) {
  const auto before = memStats();
  NewProjektParams vip;
  vip.np_Kind = kProjektKindVip;
  vip.np_Tracks = 70;
  vip.np_Name = "Song.VIP";
  vip.np_Folder = dir.path().c_str();
  ProjektInfo* p = GlobalNewProjekt(&vip);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->pi_Mode, 66);
  EXPECT_STREQ(GetVipTrack(p, 0x20000)->si_Label, "Master");
  EXPECT_STREQ(GetVipTrack(p, 0)->si_Label, "L:  1");
  EXPECT_EQ(IsVIPProject(p), 1);
  EXPECT_EQ(GetVipTrack(p, 66), nullptr);

  NewProjektParams wave;
  wave.np_Kind = kProjektKindWave;
  wave.np_Tracks = 2;
  wave.np_Length = 128 * 128 * 3;
  wave.np_Tempo = 0;
  wave.np_TicksPerQuarter = 0;
  wave.np_SampleFlags = kStorageNewFile | kSiMono;
  wave.np_Name = "Take.wav";
  std::strcpy(wave.np_SourceName, "Take.wav");
  wave.np_Folder = dir.path().c_str();
  ProjektInfo* w = GlobalNewProjekt(&wave);
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(w->pi_Name, "Take.HDP");
  EXPECT_EQ(w->pi_Tempo, 120.0);
  EXPECT_EQ(w->pi_TicksPerQuarter, 384);
  EXPECT_EQ(GlobalNewProjekt(&wave), w);
  auto* ch = reinterpret_cast<SampleInfo*>(ListFirst(&w->pi_Samples));
  EXPECT_EQ(std::filesystem::file_size(ch->si_Extension->se_Path), 128u * 128 * 3 * 2);
  ASSERT_NE(ch->si_Overview, nullptr);
  EXPECT_EQ(ch->si_Overview->si_Size, 128 * 3 * 2);
  EXPECT_EQ(std::filesystem::file_size(ch->si_Overview->si_Extension->se_Path), 128u * 3 * 2 * 2);
  EXPECT_EQ(ch->si_Overview->si_Overview->si_Size, 6);
  VPointer* vp = CreateShortPointer(ch, 0, kVpWrite, __FILE__, __LINE__, 0);
  PutNextSample(vp, 1);
  FreeVPointer(vp, __FILE__, __LINE__);
  const std::string channelPath = ch->si_Extension->se_Path;

  NewProjektParams ram = wave;
  ram.np_SampleFlags = kStorageRam | kSiStereo;
  ram.np_Name = "Ram.wav";
  ProjektInfo* r = GlobalNewProjekt(&ram);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(reinterpret_cast<SampleInfo*>(ListFirst(&r->pi_Samples))->si_Overview->si_Channels, 2);

  SetActiveProject(w);
  DeleteProjekt(w);
  EXPECT_EQ(GetActiveProject(), nullptr);
  EXPECT_TRUE(std::filesystem::exists(channelPath));  // not marked for deletion
  DeleteProjekt(r);
  DeleteProjekt(p);
  EXPECT_EQ(SysBase->sb_PageCount, 2);
  EXPECT_EQ(memStats(), before);
  DeleteProjekt(nullptr);
  EXPECT_TRUE(hasEntry(log, "No PI in DeleteProjekt"));
}

TEST_F(SampleStore, ClosingAVipClosesTheWaveProjectsNothingElseKeeps) {
  auto waveProject = [&](const char* name) {
    NewProjektParams w;
    w.np_Kind = kProjektKindWave;
    w.np_Length = 1000;
    w.np_SampleFlags = kStorageRam | kSiMono;
    w.np_Name = name;
    w.np_Folder = dir.path().c_str();
    return GlobalNewProjekt(&w);
  };
  auto vipProject = [&] {
    NewProjektParams v;
    v.np_Kind = kProjektKindVip;
    v.np_Name = "Song.VIP";
    v.np_Folder = dir.path().c_str();
    return GlobalNewProjekt(&v);
  };
  static ProjektInfo* hidden;
  static ProjektInfo* shown;
  SampleStoreHooks& hooks = sampleStoreHooks();
  const SampleStoreHooks saved = hooks;
  hooks.hasProjectWindow = [](ProjektInfo* p) { return p == hidden || p == shown; };
  hooks.isProjectWindowVisible = [](ProjektInfo* p) { return p == shown; };
  hooks.closeProjectWindow = [](ProjektInfo* p) {
    DeleteProjekt(p);
    return 1;
  };
  ProjektInfo* unused = waveProject("Unused.wav");
  ProjektInfo* used = waveProject("Used.wav");
  ProjektInfo* kept = waveProject("Kept.wav");
  hidden = waveProject("Hidden.wav");
  shown = waveProject("Shown.wav");
  ASSERT_TRUE(unused && used && kept && hidden && shown);
  auto* usedChannel = reinterpret_cast<SampleInfo*>(ListFirst(&used->pi_Samples));
  usedChannel->si_Users = 1;
  kept->pi_Flags2 |= kPiFlags2KeepOpen;

  ProjektInfo* vip = vipProject();
  ASSERT_NE(vip, nullptr);
  DeleteProjekt(vip);
  EXPECT_EQ(IsWaveProject(unused), 0);
  EXPECT_EQ(IsWaveProject(hidden), 0);
  EXPECT_EQ(IsWaveProject(used), 1);
  EXPECT_EQ(IsWaveProject(kept), 1);
  EXPECT_EQ(IsWaveProject(shown), 1);

  // While recording, or for a VIP in wave mode, nothing else is closed.
  usedChannel->si_Users = 0;
  hooks.isRecording = [] { return true; };
  DeleteProjekt(vipProject());
  EXPECT_EQ(IsWaveProject(used), 1);
  hooks = saved;
  DeleteProjekt(used);
  DeleteProjekt(kept);
  DeleteProjekt(shown);
  EXPECT_EQ(SysBase->sb_ProjektCount, 0);
}

TEST_F(SampleStore, AHeaderFileNameOfACompressedSourceTakesTheSourceExtension) {
  const struct {
    const char* name;
    const char* expected;
  } cases[] = {{"Song.HMP", "Song.mp3"},
               {"a.b.hap", "a.b.aif"},
               {"Take.HGP", "Take.ogg"},
               {"Clip.HPP", "Clip.mpg"},
               {"Mix.HFP", "Mix.flac"},
               {"Plain.HDP", "Plain.HDP"},
               {"HMP", "HMP"}};
  for (const auto& c : cases) {
    NewProjektParams w;
    w.np_Kind = kProjektKindWave;
    w.np_Length = 100;
    w.np_SampleFlags = kStorageRam | kSiMono;
    w.np_Name = c.name;
    w.np_Folder = dir.path().c_str();
    ProjektInfo* p = GlobalNewProjekt(&w);
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_STREQ(p->pi_Name, c.expected) << c.name;
    DeleteProjekt(p);
  }
}

TEST(ProjectIds, StayInTheirRangeWithTheirMark) {
  ProjektInfo p{};
  std::srand(7);
  for (int i = 0; i < 2000; ++i) {
    MakeProjectId(&p);
    ASSERT_GE(p.pi_ProjectId, 0);
    ASSERT_LE(p.pi_ProjectId, 0x3FFFFFFF);
    ASSERT_EQ(p.pi_ProjectIdMark, ProjectIdMark(p.pi_ProjectId));
  }
}

TEST(ProjectIds, AStoredIdentifierTakesItsMark) {
  ProjektInfo p{};
  SetProjectMarkedWord(&p, 0x12345678);
  EXPECT_EQ(p.pi_ProjectId, 0x12345678);
  EXPECT_EQ(p.pi_ProjectIdMark, ProjectIdMark(0x12345678));
  p.pi_ProjectIdMark = 5;  // the same identifier again leaves the record alone
  SetProjectMarkedWord(&p, 0x12345678);
  EXPECT_EQ(p.pi_ProjectIdMark, 5);
}

TEST(MembershipTests, TablesAnswerOnlyOnceRegistered) {
  int units[4] = {};
  int states[4] = {};
  EXPECT_EQ(IsPlayUnitPointer(&units[0]), 0);
  EXPECT_EQ(IsEffectStatePointer(&states[0]), 0);
  SetPlayUnitTable(units, sizeof units);
  SetEffectStateTable(states, sizeof states);
  EXPECT_EQ(IsPlayUnitPointer(&units[3]), 1);
  EXPECT_EQ(IsPlayUnitPointer(units + 4), 0);
  EXPECT_EQ(IsEffectStatePointer(states + 4), 1);
  EXPECT_EQ(IsEffectStatePointer(&units[0]), 0);
  EXPECT_EQ(IsPlayUnitPointer(nullptr), 0);
  SetPlayUnitTable(nullptr, 0);
  SetEffectStateTable(nullptr, 0);
  EXPECT_EQ(IsPlayUnitPointer(&units[0]), 0);
}

TEST(ProjectFiles, OnlyTheProgramsOwnFilesCountAsTemporary) {
  struct Row {
    const char* path;
    bool own;
  } rows[] = {{"/home/u/Music/Take.wav", false},
              {"/home/u/Music/Take.S0", true},
              {"/home/u/Music/Take.H2", true},
              {"/home/u/Music/Take.HM1", true},
              {"/home/u/Music/Take_FX001.WAV", true},
              {"/home/u/Music/Take.Stem", false},
              {"", false}};
  for (const Row& row : rows) EXPECT_EQ(IsOwnTemporaryFile(row.path), row.own) << row.path;
}

}  // namespace
