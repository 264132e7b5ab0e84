#include "record/RecordCacheWriter.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/ProjectRecords.h"
#include "core/ShellHooks.h"
#include "engine/DiskCache.h"
#include "record/RecordBuffers.h"
#include "record/RecordCacheLink.h"
#include "record/RecordUnit.h"
#include "tests/kit/TestKit.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<uint8_t> pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  std::mt19937 rng(seed);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

class LogCapture : public ShellHook {
 public:
  int WriteLogEntry(std::string_view text, bool, const char*, const char*) override {
    lines.emplace_back(text);
    return 1;
  }
  bool PostWindowMessage(WindowHandle, uint32_t, uintptr_t, intptr_t) override { return true; }
  WindowHandle MainFrame() override { return nullptr; }
  uint32_t MainThreadId() override { return 0; }
  bool logged(std::string_view part) const {
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> lines;
};

struct SampleWrites {
  std::vector<std::pair<int64_t, int>> calls;  // position, bytes
};
SampleWrites* g_writes = nullptr;

int64_t countingWriter(SampleRecordInfo* info, const void* data, int64_t position, int bytes) {
  if (g_writes) g_writes->calls.emplace_back(position, bytes);
  plat::File file;
  if (!file.open(info->path, plat::FileAccess::ReadWrite, plat::FileDisposition::OpenAlways))
    return -1;
  return file.writeAt(data, static_cast<size_t>(bytes), info->dataOffset + position);
}

uint32_t directAlignment(const fs::path& file) {
  plat::File f;
  f.open(file, plat::FileAccess::ReadWrite, plat::FileDisposition::OpenAlways,
         plat::FileFlags::Unbuffered);
  const uint32_t a = f.isUnbuffered() ? f.sectorSize() : 512;
  return a < 32 ? 512 : a;
}

class RecordCacheWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setShellHook(&log);
    ClearRecordAbortFlags();
    InitRecordCacheLists();
    file = dir.path() / "Take 1.wav";
    std::ofstream(file).close();
    info.path = file.string();
    info.frameBytes = 4;
    info.sampleWriter = countingWriter;
    g_writes = &writes;
    RegisterRecordSample(&sample, &info);
  }
  void TearDown() override {
    FlushRecordCache();
    UnregisterRecordSample(&sample);
    g_writes = nullptr;
    setShellHook(nullptr);
    ClearRecordAbortFlags();
  }
  LogCapture log;
  testkit::TempDir dir;
  fs::path file;
  SampleInfo& sample = *reinterpret_cast<SampleInfo*>(&sampleStorage);
  alignas(8) char sampleStorage[8] = {};
  SampleRecordInfo info;
  SampleWrites writes;
};

TEST_F(RecordCacheWriterTest, UnalignedRunSplitsIntoHeadAlignedMiddleAndRest) {
  const uint32_t a = directAlignment(file);
  const int64_t start = a + 100;  // 100 bytes after a sector boundary
  const auto data = pattern(3 * 3000, 1);
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(AddToRecordCache(nullptr, &sample, data.data() + i * 3000, 3000, start + i * 3000),
              1);
  EXPECT_EQ(RecordCachePendingBytes(), 9000);
  ASSERT_EQ(WriteRecordCacheForSI(&sample, 0), 1);

  const int64_t head = a - 100;
  const int64_t middle = (9000 - head) / a * a;
  const int64_t rest = 9000 - head - middle;
  ASSERT_EQ(writes.calls.size(), 1u);  // only the head through the sample writer
  EXPECT_EQ(writes.calls[0], std::make_pair(start, static_cast<int>(head)));
  EXPECT_EQ(RecordCachePendingCount(), rest > 0 ? 1 : 0);
  EXPECT_EQ(RecordCachePendingBytes(), rest);
  EXPECT_EQ(info.cachedBytes.load(), rest);

  auto bytes = readAll(file);
  ASSERT_EQ(static_cast<int64_t>(bytes.size()), start + head + middle);
  EXPECT_TRUE(std::equal(bytes.begin() + start, bytes.end(), data.begin()));

  // The flush writes the rest node through the sample writer.
  ASSERT_EQ(WriteRecordCacheForSI(&sample, 1), 1);
  EXPECT_EQ(writes.calls.back(), std::make_pair(start + head + middle, static_cast<int>(rest)));
  bytes = readAll(file);
  ASSERT_EQ(bytes.size(), start + data.size());
  EXPECT_TRUE(std::equal(bytes.begin() + start, bytes.end(), data.begin()));
  EXPECT_EQ(info.writtenFrames.load(), static_cast<int64_t>((start + data.size()) / 4));
  EXPECT_EQ(RecordWriteErrorFlag.load(), 0);
}

TEST_F(RecordCacheWriterTest, WholeSectorsOnABoundaryNeedNoHeadAndNoRest) {
  const uint32_t a = directAlignment(file);
  const auto data = pattern(8 * a, 2);
  ASSERT_EQ(AddToRecordCache(nullptr, &sample, data.data(), 4 * a, 0), 1);
  ASSERT_EQ(AddToRecordCache(nullptr, &sample, data.data() + 4 * a, 4 * a, 4 * a), 1);
  ASSERT_EQ(WriteRecordCacheForSI(&sample, 0), 1);
  EXPECT_TRUE(writes.calls.empty());
  EXPECT_EQ(RecordCachePendingCount(), 0);
  EXPECT_EQ(readAll(file), data);
  // Written nodes are kept for reuse until the flush frees them.
  EXPECT_EQ(RecordCacheSpareCount(), 2);
  FlushRecordCache();
  EXPECT_EQ(RecordCacheSpareCount(), 0);
}

TEST_F(RecordCacheWriterTest, ShortRunWaitsUnlessFlushed) {
  const auto data = pattern(300, 3);
  ASSERT_EQ(AddToRecordCache(nullptr, &sample, data.data(), 300, 0), 1);
  EXPECT_EQ(WriteRecordCacheForSI(&sample, 0), 0);  // below two sectors
  EXPECT_EQ(WriteFullestRecordCache(0), 0);         // below 512 KB
  EXPECT_EQ(WriteFullestRecordCache(1), 1);
  EXPECT_EQ(readAll(file), data);
}

TEST_F(RecordCacheWriterTest, UnregisteredSampleIsNotWrittenAndDumpDropsItsNodes) {
  const auto data = pattern(2000, 4);
  ASSERT_EQ(AddToRecordCache(nullptr, &sample, data.data(), 2000, 0), 1);
  UnregisterRecordSample(&sample);
  EXPECT_EQ(WriteRecordCacheForSI(&sample, 1), 0);
  const fs::path dump = DumpCacheContent(dir.path() / "logs");
  ASSERT_EQ(dump, dir.path() / "logs" / "CacheContent.log");
  std::ifstream in(dump);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(text.find("RecordCache 1 Entries  1 KB\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Remove Page - invalid SI - Page: 2000 Bytes\n"), std::string::npos);
  EXPECT_EQ(RecordCachePendingCount(), 0);
  RegisterRecordSample(&sample, &info);
}

TEST_F(RecordCacheWriterTest, ProjectFlushWritesEverySampleOfTheWaveProject) {
  ProjektInfo* project = AllocProjektRecord();
  project->pi_Kind = kProjektKindWave;
  SampleInfo* channel = AllocSampleRecord();
  int32_t count = 0;
  ListAddTail(&project->pi_Samples, &channel->si_Node, &count, -2);
  SampleRecordInfo second;
  second.path = (dir.path() / "second.raw").string();
  second.frameBytes = 4;
  RegisterRecordSample(channel, &second);
  const auto data = pattern(3000, 9);
  ASSERT_EQ(AddToRecordCache(nullptr, channel, data.data(), 3000, 0), 1);
  ASSERT_EQ(AddToRecordCache(nullptr, &sample, data.data(), 1000, 0), 1);
  FlushProjectRecordCache(project);
  EXPECT_EQ(readAll(dir.path() / "second.raw"), data);
  EXPECT_EQ(RecordCachePendingBytes(), 1000);  // the other project's sample waits
  UnregisterRecordSample(channel);
  ListRemove(&channel->si_Node, nullptr, -2);
  FreeSampleRecord(channel);
  FreeProjektRecord(project);
}

TEST(RecordCacheMemory, DefaultsFollowInstalledMemory) {
  struct Row {
    uint64_t megabytes;
    int memoryClass, m8, m16, m32, m64;
  };
  const Row rows[] = {{64, 8, 1, 2, 4, 6},
                      {256, 13, 1, 7, 9, 11},
                      {512, 14, 1, 8, 10, 12},
                      {8192, 14, 1, 8, 10, 12},
                      {1, 0, 1, 0, 0, 0}};
  for (const Row& r : rows) {
    const auto d = SetCacheMemoryDefaults(r.megabytes << 20);
    EXPECT_EQ(d.memoryClass, r.memoryClass) << r.megabytes << " MB";
    EXPECT_EQ(d.cacheMem8Tracks, r.m8) << r.megabytes << " MB";
    EXPECT_EQ(d.cacheMem16Tracks, r.m16) << r.megabytes << " MB";
    EXPECT_EQ(d.cacheMem32Tracks, r.m32) << r.megabytes << " MB";
    EXPECT_EQ(d.cacheMem64Tracks, r.m64) << r.megabytes << " MB";
  }
}

// A full disk: the take ends through the write-error path and what was
// written stays. The size limit runs in a child process (RLIMIT_FSIZE with
// SIGXFSZ ignored), so the test needs neither root nor a small file system.
TEST_F(RecordCacheWriterTest, FullDiskEndsTheTakeAndKeepsWhatWasWritten) {
  const uint32_t a = directAlignment(file);
  const int64_t limit = 64 * 1024;
  const auto data = pattern(256 * 1024, 5);
  info.sampleWriter = nullptr;  // the default buffered sample writer
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit rl{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) ::_exit(77);
    int code = 0;
    for (int i = 0; i < 16; ++i) {
      if (AddToRecordCache(nullptr, &sample, data.data() + i * 16384, 16384, i * 16384) != 1)
        code |= 1;
      while (WriteRecordCacheForSI(&sample, 0) == 1) {
      }
      if (RecordWriteErrorFlag.load()) break;
    }
    if (!RecordWriteErrorFlag.load() || !RecordAbortFlag.load()) code |= 2;
    if (!log.logged("Record Abort - Write Error in File: ")) code |= 4;
    if (!log.logged("writing failed:")) code |= 8;
    if (info.writtenFrames.load() * 4 > limit) code |= 16;
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "setrlimit refused";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const auto bytes = readAll(file);
  EXPECT_LE(static_cast<int64_t>(bytes.size()), limit);
  EXPECT_GE(static_cast<int64_t>(bytes.size()), limit - 2 * static_cast<int64_t>(a) - 16384);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), data.begin()));
}

}  // namespace

namespace {

// The disk-cache thread writes the record cache on its own once enough is
// pending, and the flush after recording writes the rest.
TEST_F(RecordCacheWriterTest, DiskCacheThreadWritesWhileRecording) {
  InstallRecordCacheOnDiskCache();
  ASSERT_EQ(StartDiskCacheThread(nullptr), 1);
  RecordingRunning.store(1);
  const auto data = pattern(40 * 16384 + 1000, 8);
  for (int i = 0; i < 40; ++i)
    ASSERT_EQ(AddToRecordCache(nullptr, &sample, data.data() + i * 16384, 16384, i * 16384), 1);
  for (int i = 0; i < 5000 && RecordCachePendingBytes() > 0x80000; ++i) ::usleep(1000);
  EXPECT_LE(RecordCachePendingBytes(), 0x80000);
  ASSERT_EQ(AddToRecordCache(nullptr, &sample, data.data() + 40 * 16384, 1000, 40 * 16384), 1);
  RecordingRunning.store(0);
  FlushRecordCache();
  EXPECT_EQ(RecordCachePendingBytes(), 0);
  EXPECT_EQ(readAll(file), data);
  const fs::path dump = DumpCacheContent(dir.path());
  std::ifstream in(dump);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(text.rfind("ActualPlayPosition ", 0), 0u) << text;
  EXPECT_NE(text.find("RecordCache 0 Entries  0 KB\n"), std::string::npos) << text;
  StopDiskCacheThread();
  SetRecordCacheThreadLink({});
  diskCacheRecordHooks() = DiskCacheRecordHooks{};
}

}  // namespace

namespace {

TEST(RecordCacheDump, GoesToTheProgramsLogFolder) {
  testkit::TempDir dir;
  const char* saved = std::getenv("XDG_DATA_HOME");
  const std::string old = saved ? saved : "";
  ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  const fs::path dump = DumpCacheContent();
  if (saved)
    ::setenv("XDG_DATA_HOME", old.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(dump, dir.path() / "Orvanta" / "CacheContent.log");
  EXPECT_TRUE(fs::exists(dump));
}

TEST(RecordCacheLoad, OverflowBuffersShowFullLoad) {
  for (int i = 0; i < 10; ++i) UpdateDiskLoadDisplay(1000);  // earlier loads decay
  EXPECT_EQ(UpdateDiskLoadDisplay(1000), 0);
  RecordOverflowMemSize.store(1);
  EXPECT_EQ(UpdateDiskLoadDisplay(1000), 100);
  RecordOverflowMemSize.store(0);
  EXPECT_EQ(UpdateDiskLoadDisplay(1000), 50);  // half of the last load decays away
}

}  // namespace
