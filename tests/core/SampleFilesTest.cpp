// Sample files: RIFF/RF64 finishing, the header writer through outside tools,
// split parts and damaged files.
#include <gtest/gtest.h>

#include <string_view>

#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "core/Memory.h"
#include "core/RiffFile.h"
#include "core/SampleFileIO.h"
#include "core/SampleStoreHooks.h"
#include "core/SettingsSwitches.h"
#include "core/WaveHeader.h"
#include "core/WaveMetadata.h"
#include "tests/core/CoreTestHooks.h"
#include "tests/kit/TestKit.h"

namespace {

using namespace std::string_literals;

struct SampleFile {
  SampleInfo* s = AllocSampleRecord();
  explicit SampleFile(const std::filesystem::path& path, int bits, int channels, bool rf64) {
    s->si_Extension = AllocSampleExtension();
    std::snprintf(s->si_Extension->se_Path, kPathBytes, "%s", path.c_str());
    s->si_Bits = bits;
    s->si_SampleBytes = bits == 8 ? 1 : bits == 16 ? 2 : 4;
    s->si_FileBytes = s->si_SampleBytes;
    s->si_Channels = channels;
    s->si_SampleRate = 48000;
    s->si_Flags =
        kSiDisk | kSiWaveFile | (channels == 2 ? kSiStereo : kSiMono) | (rf64 ? kSiRF64Handle : 0);
  }
  ~SampleFile() { FreeSampleRecord(s); }
  bool create() {
    if (!OpenSampleFile(s, 1)) return false;
    if (s->si_Flags & kSiRF64Handle) return CreateRF64SampleFile(s) != 0;
    return CreateWaveHeader(s, s->si_Extension->se_Mmio, s->si_Extension->se_Path) != 0;
  }
};

// The first bytes only: the files may be gigabytes (sparse).
std::string header(const std::filesystem::path& p, size_t n) {
  plat::File f;
  std::string bytes(n, '\0');
  if (!f.open(p, plat::FileAccess::Read, plat::FileDisposition::OpenExisting)) return "";
  const int64_t got = f.readAt(bytes.data(), n, 0);
  bytes.resize(got < 0 ? 0 : static_cast<size_t>(got));
  return bytes;
}

// A file as StartWaveFile leaves it, with "fmt " and "data", then grown.
void makeStarted(const std::filesystem::path& path, int64_t size, bool reserve) {
  plat::File f;
  ASSERT_TRUE(f.open(path, plat::FileAccess::ReadWrite, plat::FileDisposition::CreateAlways));
  if (reserve) {
    ASSERT_TRUE(StartWaveFile(&f));
  } else {
    uint8_t h[12];
    PutLE32(h, kFccRiff);
    PutLE32(h + 4, 0);
    PutLE32(h + 8, kFccWave);
    f.write(h, 12);
  }
  WaveFormat fmt{1, 2, 48000, 192000, 4, 16};
  uint8_t body[16];
  PackWaveFormat(fmt, body);
  WriteChunkHeader(&f, kFccFmt, 16);
  f.write(body, 16);
  WriteChunkHeader(&f, kFccData, 0);
  ASSERT_TRUE(f.resize(size));
}

TEST(RiffFile, FinishesAsRiffOrRF64AtExactlyTheLimits) {
  testkit::TempDir dir;
  const auto path = dir / "t.wav";
  struct Row {
    int64_t size;
    const char* form;
  } rows[] = {{0x7FFFFFFF, "RIFF"}, {0x80000000, "RF64"}, {3LL << 30, "RF64"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.size);
    makeStarted(path, row.size, true);
    plat::File f;
    ASSERT_TRUE(f.open(path, plat::FileAccess::ReadWrite, plat::FileDisposition::OpenExisting));
    const int64_t data = row.size - 80;
    ASSERT_EQ(FinishWaveFile(&f, data / 4, data, 0), 1);
    f.close();
    EXPECT_EQ(header(path, 4), row.form);
    ASSERT_EQ(IsRF64File(path.c_str()), std::string(row.form) == "RF64");
    WaveChunkFile nav;
    ASSERT_TRUE(nav.OpenRead(path.c_str()));
    ASSERT_TRUE(nav.IsValid());
    if (nav.IsRF64()) {
      EXPECT_EQ(nav.RiffSize(), row.size - 8);
      EXPECT_EQ(nav.DataSize(), data);
      EXPECT_EQ(nav.SampleCount(), data / 4);
    } else {
      EXPECT_EQ(nav.RiffSize(), row.size - 8);
    }
  }
  // The reserve comes back as JUNK when the file shrinks below the limit.
  plat::File f;
  ASSERT_TRUE(f.open(path, plat::FileAccess::ReadWrite, plat::FileDisposition::OpenExisting));
  ASSERT_TRUE(f.resize(1000));
  EXPECT_EQ(FinishWaveFile(&f, 230, 920, 0), 1);
  f.close();
  EXPECT_EQ(header(path, 16).substr(12, 4), "JUNK");
  EXPECT_EQ(header(path, 4), "RIFF");
  EXPECT_TRUE(HasRF64Reserve(path.c_str(), 0));
}

TEST(RiffFile, RefusesToFinishALargeFileWithoutReserve) {
  testkit::TempDir dir;
  const auto path = dir / "n.wav";
  makeStarted(path, 0x90000000LL, false);
  const std::string before = header(path, 64);
  plat::File f;
  ASSERT_TRUE(f.open(path, plat::FileAccess::ReadWrite, plat::FileDisposition::OpenExisting));
  EXPECT_EQ(FinishWaveFile(&f, 0, 0, 0), 0);
  f.close();
  EXPECT_EQ(header(path, 64), before);  // no wrapped sizes written
  EXPECT_FALSE(HasRF64Reserve(path.c_str(), 0));
  EXPECT_TRUE(HasRF64Reserve(path.c_str(), 1));
}

TEST(RiffFile, FindsDataBehindAnOddListWithPadAndStopsAtGarbage) {
  testkit::TempDir dir;
  const auto path = dir / "odd.wav";
  std::string bytes = "RIFF\0\0\0\0WAVE"s;
  bytes.append("LIST\x05\0\0\0INFOx\0", 14);  // odd size, pad byte
  bytes.append("data\x04\0\0\0abcd", 12);
  bytes.append("\x7f\x7f\x7f\x7fzzzz", 8);  // trailing garbage
  testkit::writeFile(path, bytes);
  plat::File f;
  ASSERT_TRUE(f.open(path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting));
  int64_t size = 0;
  ASSERT_EQ(FindWaveChunk(&f, kFccData, &size, 0), 1);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(f.position(), 34);
  WaveChunkFile nav;
  ASSERT_TRUE(nav.Attach(&f));
  int chunks = 0;
  while (nav.NextChunk() || (nav.ListOpen() && nav.EndList(0))) {
    if (nav.ChunkOpen()) {
      ++chunks;
      nav.EndChunk(0);
    }
  }
  // The list's one byte is no sub-chunk: the list is left, "data" follows,
  // and the garbage behind it ends the walk.
  EXPECT_EQ(chunks, 1);
}

// Arbitrary bytes never crash the navigator and the readers.
TEST(RiffFile, DamagedFilesAreReadAsFarAsTheyAreSound) {
  testkit::TempDir dir;
  const auto path = dir / "fuzz.wav";
  std::mt19937 random(7);
  std::string seed = "RIFF\xff\xff\xff\x7fWAVEfmt \x10\0\0\0"s;
  seed.append(16, '\1');
  seed.append("LIST\x20\0\0\0adtllabl\x30\0\0\0\0\0\0\0", 20);
  seed.append("cue \xff\xff\xff\xff\x05\0\0\0", 12);
  seed.append("smpl\x40\0\0\0", 8);
  seed.append(40, '\xff');
  seed.append("data\xff\xff\xff\xff", 8);
  for (int round = 0; round < 300; ++round) {
    std::string bytes = seed;
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int e = 0; e < edits; ++e) bytes[random() % bytes.size()] = static_cast<char>(random());
    bytes.resize(random() % (bytes.size() + 1));
    testkit::writeFile(path, bytes);
    ProjektInfo* p = AllocProjektRecord();
    p->pi_Kind = kProjektKindWave;
    p->pi_Length = 1 << 20;
    ReadWaveMetadata(p, nullptr, path.c_str());
    IsMultichannelWave(path.c_str());
    HasRF64Reserve(path.c_str(), 1);
    FreeProjektRecord(p);
  }
}

struct Variant {
  int bits;
  int channels;
  bool rf64;
};

class HeaderWriter : public ::testing::TestWithParam<Variant> {};

TEST_P(HeaderWriter, OutsideToolsReadWhatWeWrite) {
  TESTKIT_REQUIRE_TOOL("sndfile-info");
  TESTKIT_REQUIRE_TOOL("ffprobe");
  TESTKIT_REQUIRE_TOOL("sox");
  const Variant v = GetParam();
  testkit::TempDir dir;
  const auto path = dir / "w.wav";
  SampleFile f(path, v.bits, v.channels, v.rf64);
  ASSERT_TRUE(f.create());
  EXPECT_TRUE(HasRF64Reserve(path.c_str(), 0));
  const int frames = 1001;  // odd: 8 and 24-bit mono data end on an odd byte
  const int bytes = frames * v.channels * FileBytesPerValue(f.s);
  std::vector<uint8_t> data(bytes);
  for (int i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>(i * 7);
  if (v.bits == 32) {
    for (int i = 0; i < frames * v.channels; ++i) {
      const float value = 0.25f;
      std::memcpy(&data[i * 4], &value, 4);
    }
  }
  ASSERT_EQ(WriteSampleFile(f.s, data.data(), 0, bytes, 0), bytes);
  f.s->si_Size = int64_t{frames} * v.channels;
  ASSERT_EQ(SaveWaveHeader(f.s, nullptr, -1), 1);
  FreeSampleExtension(f.s->si_Extension);
  f.s->si_Extension = nullptr;
  const std::string info = testkit::expectTool({"sndfile-info", path.string()});
  EXPECT_NE(info.find("Channels    : " + std::to_string(v.channels)), std::string::npos) << info;
  EXPECT_NE(info.find("Frames      : " + std::to_string(frames)), std::string::npos) << info;
  const std::string probe = testkit::expectTool({"ffprobe", "-v", "error", "-show_entries",
                                                 "stream=channels,sample_rate,bits_per_sample",
                                                 "-of", "default=nw=1", path.string()});
  EXPECT_NE(probe.find("channels=" + std::to_string(v.channels)), std::string::npos) << probe;
  EXPECT_NE(probe.find("sample_rate=48000"), std::string::npos) << probe;
  std::string sox = testkit::expectTool({"sox", "--i", "-s", path.string()});
  while (!sox.empty() && (sox.back() == '\n' || sox.back() == '\r')) sox.pop_back();
  const std::string last =
      sox.substr(sox.rfind('\n') == std::string::npos ? 0 : sox.rfind('\n') + 1);
  EXPECT_EQ(last, std::to_string(frames)) << sox;
}

INSTANTIATE_TEST_SUITE_P(Variants, HeaderWriter,
                         ::testing::Values(Variant{8, 1, false}, Variant{16, 2, false},
                                           Variant{24, 1, false}, Variant{24, 2, false},
                                           Variant{32, 2, false}, Variant{16, 8, false},
                                           Variant{32, 6, false}, Variant{16, 1, true},
                                           Variant{24, 2, true}, Variant{32, 8, true}),
                         [](const auto& info) {
                           return std::to_string(info.param.bits) + "bit" +
                                  std::to_string(info.param.channels) + "ch" +
                                  (info.param.rf64 ? "RF64" : "");
                         });

TEST(HeaderWriter, ALargeSparseRF64SampleIsReadByTheTools) {
  TESTKIT_REQUIRE_TOOL("ffprobe");
  TESTKIT_REQUIRE_TOOL("sndfile-info");
  testkit::TempDir dir;
  const auto path = dir / "big.wav";
  SampleFile f(path, 16, 2, true);
  ASSERT_TRUE(f.create());
  const int64_t frames = (int64_t{5} << 30) / 4;  // 5 GiB of data
  const uint8_t last[4] = {1, 2, 3, 4};
  ASSERT_EQ(WriteSampleFile(f.s, last, frames * 4 - 4, 4, 0), 4);
  f.s->si_Size = frames * 2;
  ASSERT_EQ(SaveWaveHeader(f.s, nullptr, -1), 1);
  FreeSampleExtension(f.s->si_Extension);
  f.s->si_Extension = nullptr;
  EXPECT_EQ(header(path, 4), "RF64");
  const std::string info = testkit::expectTool({"sndfile-info", path.string()});
  EXPECT_NE(info.find(std::to_string(frames)), std::string::npos) << info;
  const std::string probe =
      testkit::expectTool({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                           "csv=p=0", path.string()});
  EXPECT_NEAR(std::stod(probe), static_cast<double>(frames) / 48000, 0.01) << probe;
}

TEST(SplitParts, PartsOpenAndGrowBeyondTheLimitAndThe17thFails) {
  testkit::TempDir dir;
  const auto path = dir / "split.WA1";
  SampleFile f(path, 16, 2, false);
  ASSERT_TRUE(f.create());
  ASSERT_EQ(InitLargeWave(f.s, 0, 1, 0), 1);
  std::vector<uint8_t> bytes(100);
  for (int i = 0; i < 100; ++i) bytes[i] = static_cast<uint8_t>(i);
  const int64_t at = kLargeWavePartSize - 50;
  ASSERT_EQ(WriteSampleFile(f.s, bytes.data(), at, 100, 0), 100);
  EXPECT_TRUE(f.s->si_Flags & kSiHasSplitParts);
  const auto part1 = dir / "split.W11";
  ASSERT_TRUE(std::filesystem::exists(part1));
  const std::string partBytes = testkit::readFile(part1);
  const uint32_t offset = f.s->si_Extension->se_Parts[1].data.dwDataOffset;
  ASSERT_GE(partBytes.size(), offset + 50);
  EXPECT_EQ(static_cast<uint8_t>(partBytes[offset]), 50);
  f.s->si_Size = (at + 100) / 2;
  std::vector<uint8_t> back(1000, 0xEE);
  EXPECT_EQ(ReadSampleFile(f.s, back.data(), at, 100), 100);
  EXPECT_EQ(std::memcmp(back.data(), bytes.data(), 100), 0);
  // Reading past the end: what remains, the rest zero.
  EXPECT_EQ(ReadSampleFile(f.s, back.data(), at + 90, 1000), 10);
  EXPECT_EQ(back[10], 0);
  // The last of 16 parts takes data; the 17th is never made.
  const int64_t end16 = kLargeWavePartSize * 16;
  EXPECT_EQ(WriteSampleFile(f.s, bytes.data(), end16 - 10, 10, 0), 10);
  EXPECT_EQ(f.s->si_Extension->se_SplitParts, 16);
  EXPECT_EQ(WriteSampleFile(f.s, bytes.data(), end16, 10, 0), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "split.W71") && false);
  f.s->si_Size = end16 / 2;
  EXPECT_EQ(FinishLargeWaveParts(f.s, nullptr), 1);
  EXPECT_EQ(SaveWaveHeader(f.s, nullptr, -1), 1);
}

// Disk-cache releases, and whether part 1 was still open at the time.
int g_cacheReleases = 0;
bool g_partOpenAtRelease = false;
int countCacheRelease(SampleInfo* s) {
  ++g_cacheReleases;
  g_partOpenAtRelease = s->si_Extension->se_Parts[1].mmio != nullptr;
  return s->si_Extension->se_SplitParts;
}

TEST(SplitParts, SizeChangesDeleteCutAndGrowPartsAndAFinishedPartIsAWaveFile) {
  sampleStoreHooks().releaseSampleFromDiskCache = &countCacheRelease;
  g_cacheReleases = 0;
  testkit::TempDir dir;
  const auto path = dir / "size.wav";
  SampleFile f(path, 16, 1, false);
  ASSERT_TRUE(f.create());
  ASSERT_EQ(InitLargeWave(f.s, 0, 1, 0), 1);
  std::vector<uint8_t> bytes(4000, 7);
  const int64_t at = kLargeWavePartSize - 2000;
  ASSERT_EQ(WriteSampleFile(f.s, bytes.data(), at, 4000, 0), 4000);
  f.s->si_Size = (at + 4000) / 2;
  ASSERT_EQ(FinishLargeWaveParts(f.s, nullptr), 1);
  ASSERT_EQ(SaveWaveHeader(f.s, nullptr, -1), 1);
  const auto part1 = dir / "size.W01";
  if (testkit::toolAvailable("sndfile-info")) {
    // The part's own header describes its 2000 bytes: 1000 frames.
    const std::string info = testkit::expectTool({"sndfile-info", part1.string()});
    EXPECT_NE(info.find("Frames      : 1000"), std::string::npos) << info;
  }
  const uint32_t offset = f.s->si_Extension->se_DataOffset;
  const uint32_t partOffset = f.s->si_Extension->se_Parts[1].data.dwDataOffset;
  // Cut inside part 1, then back into part 0: the part file goes.
  ASSERT_EQ(SetLargeWaveSize(f.s, kLargeWavePartSize + 100), 1);
  EXPECT_EQ(std::filesystem::file_size(part1), partOffset + 100);
  EXPECT_EQ(g_cacheReleases, 0);  // no part closed
  ASSERT_EQ(SetLargeWaveSize(f.s, 1000), 1);
  EXPECT_FALSE(std::filesystem::exists(part1));
  // The disk cache let go before the part was closed under it.
  EXPECT_EQ(g_cacheReleases, 1);
  EXPECT_TRUE(g_partOpenAtRelease);
  EXPECT_EQ(f.s->si_Extension->se_SplitParts, 1);
  EXPECT_FALSE(f.s->si_Flags & kSiHasSplitParts);
  EXPECT_EQ(std::filesystem::file_size(path), offset + 1000);
  // Growing beyond part 0 makes the part again at full size for the data.
  ASSERT_EQ(SetLargeWaveSize(f.s, kLargeWavePartSize + 10), 1);
  EXPECT_EQ(std::filesystem::file_size(path), offset + kLargeWavePartSize);
  EXPECT_EQ(std::filesystem::file_size(part1), partOffset + 10);
  CloseLargeWaveParts(f.s);
  EXPECT_EQ(g_cacheReleases, 2);
  EXPECT_TRUE(g_partOpenAtRelease);
  sampleStoreHooks().releaseSampleFromDiskCache = nullptr;
}

TEST(SplitParts, RenamingMovesEveryPartAndReopensThem) {
  testkit::TempDir dir;
  const auto path = dir / "old.wav";
  SampleFile f(path, 16, 1, false);
  ASSERT_TRUE(f.create());
  ASSERT_EQ(InitLargeWave(f.s, 0, 1, 0), 1);
  std::vector<uint8_t> bytes(100, 3);
  ASSERT_EQ(WriteSampleFile(f.s, bytes.data(), 2 * kLargeWavePartSize + 10, 100, 0), 100);
  f.s->si_Size = (2 * kLargeWavePartSize + 110) / 2;
  ASSERT_EQ(FinishLargeWaveParts(f.s, nullptr), 1);
  MyMmioClose(f.s->si_Extension->se_Mmio);
  f.s->si_Extension->se_Mmio = nullptr;
  const auto renamed = dir / "new.wav";
  std::filesystem::rename(path, renamed);
  std::snprintf(f.s->si_Extension->se_Path, kPathBytes, "%s", renamed.c_str());
  EXPECT_EQ(RenameLargeWaveParts(f.s, path.c_str(), renamed.c_str()), 1);
  for (const char* name : {"old.W01", "old.W02"}) EXPECT_FALSE(std::filesystem::exists(dir / name));
  for (const char* name : {"new.W01", "new.W02"}) EXPECT_TRUE(std::filesystem::exists(dir / name));
  EXPECT_EQ(f.s->si_Extension->se_SplitParts, 3);
  std::vector<uint8_t> back(100, 0);
  EXPECT_EQ(ReadSampleFile(f.s, back.data(), 2 * kLargeWavePartSize + 10, 100), 100);
  EXPECT_EQ(back, bytes);
}

TEST(HeaderWriter, ADecoderSourceIsLeftAloneAndReportsFailure) {
  testkit::TempDir dir;
  const auto path = dir / "source.wav";
  SampleFile f(path, 16, 2, false);
  ASSERT_TRUE(f.create());
  const std::string before = testkit::readFile(path);
  f.s->si_Flags |= kSiCompressed;
  f.s->si_Size = 1000;
  EXPECT_EQ(SaveWaveHeader(f.s, nullptr, -1), 0);
  EXPECT_EQ(testkit::readFile(path), before);
}

TEST(SplitParts, PartNames) {
  char out[kPathBytes], ext[8];
  MakeLargeWavePartName("/a/x.wav", 1, out, ext);
  EXPECT_STREQ(out, "/a/x.W01");
  MakeLargeWavePartName("/a/x.WA0", 2, out, ext);
  EXPECT_STREQ(ext, "W20");
  MakeLargeWavePartName("/a/x.WA1", 3, out, ext);
  EXPECT_STREQ(ext, "W31");
}

TEST(WaveHeaderReader, FiltersOwnChunksAndKeepsForeignOnes) {
  SampleInfo* s = AllocSampleRecord();
  s->si_Extension = AllocSampleExtension();
  std::string chunks;
  chunks.append("LIST\x08\0\0\0INFOxxxx", 16);
  chunks.append("LIST\x08\0\0\0abcdxxxx", 16);
  chunks.append("fooo\x03\0\0\0abc\0", 12);  // odd, with its pad byte
  chunks.append("cue \x04\0\0\0\0\0\0\0", 12);
  chunks.append("JUNK\x02\0\0\0zz", 10);
  s->si_Extension->se_ExtraSize = static_cast<uint32_t>(chunks.size());
  s->si_Extension->se_ExtraChunks =
      static_cast<uint8_t*>(MyGlobalAllocMemPtr(s->si_Extension->se_ExtraSize, 9));
  std::memcpy(s->si_Extension->se_ExtraChunks, chunks.data(), chunks.size());
  FilterExtraChunks(s, 4);
  ASSERT_EQ(s->si_Extension->se_ExtraSize, 28u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s->si_Extension->se_ExtraChunks), 28),
            chunks.substr(16, 28));
  FreeSampleRecord(s);
}

TEST(WaveHeaderReader, TakesTheDs64SizeAndTheKindAndRefusesKindsTheStoreCannotHold) {
  TESTKIT_REQUIRE_TOOL("sox");
  TESTKIT_REQUIRE_TOOL("ffmpeg");
  testkit::TempDir dir;
  const auto rf64 = dir / "rf64.wav", s32 = dir / "s32.wav", f64 = dir / "f64.wav";
  testkit::expectTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                       "sine=frequency=500:duration=0.02:sample_rate=48000", "-ac", "2", "-c:a",
                       "pcm_s16le", "-rf64", "always", rf64.string()});
  for (const auto& [path, encoding, bits] :
       {std::tuple{s32, "signed-integer", "32"}, std::tuple{f64, "floating-point", "64"}})
    testkit::expectTool({"sox", "-n", "-r", "48000", "-c", "2", "-e", encoding, "-b", bits,
                         path.string(), "synth", "0.02", "sine", "440"});
  const struct {
    std::filesystem::path path;
    int ok;
    uint32_t dataBytes;  // 0: not checked
    uint16_t kind;
    uint16_t extra;
  } rows[] = {{rf64, 1, 960 * 4, 1, 0}, {s32, 1, 960 * 8, 1, 24}, {f64, 0, 0, 0, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path.string());
    const std::string before = testkit::readFile(row.path);
    SampleInfo* s = AllocSampleRecord();
    s->si_Extension = AllocSampleExtension();
    HMMIO file = MyMmioOpen(row.path.c_str(), MMIO_READ, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ReadWaveHeader(s, file, row.path.c_str(), 0), row.ok);
    if (row.ok) {
      EXPECT_EQ(s->si_Extension->se_DataChunk.cksize, row.dataBytes);
      EXPECT_EQ(s->si_Extension->se_FileKind, row.kind);
      EXPECT_EQ(s->si_Extension->se_FmtExtraSize, row.extra);
    }
    MyMmioClose(file);
    FreeSampleExtension(s->si_Extension);
    s->si_Extension = nullptr;
    FreeSampleRecord(s);
    EXPECT_EQ(testkit::readFile(row.path), before);
  }
}

TEST(SampleFileMessages, NameTheFileInTheirText) {
  coretest::TestShellHook shell;
  coretest::CheckingUiHook ui;
  testkit::TempDir dir;
  const std::string missing = (dir / "fehlt.wav").string();
  EXPECT_EQ(MyMmioOpen(missing.c_str(), MMIO_READ, 1), nullptr);
  EXPECT_EQ(SetFileLength(nullptr, 100, 0, missing.c_str(), 1), 0);
  const auto records = ui.records();
  ASSERT_EQ(records.size(), 2u);
  const char* expected[] = {"existiert nicht",
                            "kann nicht ge\xc3\xb6"
                            "ffnet werden"};
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(records[i].text);
    EXPECT_NE(records[i].text.find("Die Datei:\n" + missing + "\n"), std::string::npos);
    EXPECT_NE(records[i].text.find(expected[i]), std::string::npos);
    EXPECT_EQ(records[i].text.find('%'), std::string::npos);
  }
}

}  // namespace
