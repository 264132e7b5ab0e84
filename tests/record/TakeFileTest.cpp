// Take files on their own: what the header covers (only data a writer
// reported on disk, never the file's length), RF64 past the RIFF limit, a
// finish that waits for a run the disk-cache writer has in flight, blocks
// written past a full record cache, and the write-error report.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/ShellHooks.h"
#include "record/RecordDataPath.h"
#include "record/RecordState.h"
#include "record/RecordUnit.h"
#include "record/TakeFile.h"
#include "tests/kit/TestKit.h"
#include "tests/kit/AudioThreadFixture.h"

namespace {

namespace fs = std::filesystem;

class LogLines : public ShellHook {
 public:
  int WriteLogEntry(std::string_view text, bool, const char*, const char*) override {
    TESTKIT_FIXTURE_ON_AUDIO_THREAD();
    std::lock_guard lock(mutex);
    lines.emplace_back(text);
    return 1;
  }
  bool PostWindowMessage(WindowHandle, uint32_t, uintptr_t, intptr_t) override { return true; }
  WindowHandle MainFrame() override { return nullptr; }
  uint32_t MainThreadId() override { return 0; }
  bool logged(const std::string& part) {
    std::lock_guard lock(mutex);
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  std::mutex mutex;
  std::vector<std::string> lines;
};

std::vector<uint8_t> readBytes(const fs::path& p, int64_t offset, size_t n) {
  std::ifstream in(p, std::ios::binary);
  in.seekg(offset);
  std::vector<uint8_t> v(n);
  in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(n));
  v.resize(static_cast<size_t>(in.gcount()));
  return v;
}

uint64_t le(const std::vector<uint8_t>& v, size_t at, int bytes) {
  uint64_t x = 0;
  for (int i = bytes - 1; i >= 0; --i) x = x << 8 | v[at + i];
  return x;
}

// The data chunk's size word of a take (RIFF form, no ds64).
uint32_t dataSizeWord(const TakeFile* take) {
  const auto h = readBytes(take->info.path, take->headerBytes - 4, 4);
  return h.size() == 4 ? static_cast<uint32_t>(le(h, 0, 4)) : 0xDEADu;
}

std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out;
}

class TakeFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    setShellHook(&log);
    ClearRecordAbortFlags();
    RecordWriteErrorFlag.store(0);
    InitRecordCacheLists();
  }
  void TearDown() override {
    for (TakeFile* t : made) {
      FinishTakeFile(t);
      CloseTakeFile(t);
    }
    FlushRecordCache();
    ClearRecordAbortFlags();
    RecordWriteErrorFlag.store(0);
    setShellHook(nullptr);
  }
  TakeFile* take(const std::string& name, int channels = 2, int bits = 16) {
    TakeFile* t = CreateTakeFile((dir.path() / name).string(), 44100, channels, bits);
    if (t) made.push_back(t);
    return t;
  }
  LogLines log;
  testkit::TempDir dir;
  std::vector<TakeFile*> made;
};

TEST_F(TakeFiles, TheHeaderCoversWhatWritersReportedNotTheFileLength) {
  TakeFile* t = take("a.wav");
  ASSERT_TRUE(t);
  EXPECT_EQ(TakeOfSample(&t->sample), t);
  SampleInfo other{};
  EXPECT_EQ(TakeOfSample(&other), nullptr);
  std::vector<uint8_t> data(4096, 0x11);
  ASSERT_EQ(WriteTakeDirect(t, data.data(), 4096, 0), 4096);
  EXPECT_EQ(dataSizeWord(t), 4096u);
  // Bytes past a hole that no writer reported (a write that failed half
  // way leaves such): the header must not take them in.
  ASSERT_EQ(t->file.writeAt(data.data(), 1000, t->headerBytes + 8192), 1000);
  ASSERT_EQ(FinishTakeFile(t), 1);
  EXPECT_EQ(dataSizeWord(t), 4096u);
  EXPECT_EQ(t->committedBytes.load(), 4096);
}

TEST_F(TakeFiles, ASparseTakePastTheRiffLimitBecomesRF64) {
  TakeFile* t = take("big.wav");
  ASSERT_TRUE(t);
  std::vector<uint8_t> data(4096);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  const int64_t at = 0x80000000ll;
  ASSERT_EQ(WriteTakeDirect(t, data.data(), 4096, at), 4096);
  ASSERT_EQ(FinishTakeFile(t), 1);
  const int64_t dataBytes = at + 4096;
  const auto h = readBytes(t->info.path, 0, static_cast<size_t>(t->headerBytes));
  ASSERT_EQ(static_cast<int64_t>(h.size()), t->headerBytes);
  EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "RF64");
  EXPECT_EQ(le(h, 4, 4), 0xFFFFFFFFu);
  EXPECT_EQ(std::string(h.begin() + 12, h.begin() + 16), "ds64");
  EXPECT_EQ(le(h, 20, 8), static_cast<uint64_t>(t->headerBytes + dataBytes - 8));
  EXPECT_EQ(le(h, 28, 8), static_cast<uint64_t>(dataBytes));
  EXPECT_EQ(le(h, 36, 8), static_cast<uint64_t>(dataBytes / 4));
  EXPECT_EQ(le(h, static_cast<size_t>(t->headerBytes - 4), 4), 0xFFFFFFFFu);
  EXPECT_EQ(readBytes(t->info.path, t->headerBytes + at, 4096), data);
  // A reader this project did not write sees every frame.
  if (::system("command -v ffprobe >/dev/null 2>&1") == 0) {
    const std::string out =
        run("ffprobe -v error -select_streams a:0 -show_entries "
            "stream=duration_ts -of default=nw=1:nk=1 '" +
            t->info.path + "'");
    EXPECT_EQ(std::atoll(out.c_str()), dataBytes / 4) << out;
  }
}

// A run the disk-cache writer has gathered (the cached count already
// lowered) but not yet written: the finish waits for it, so the header
// covers it and the take is not closed under the writer.
std::atomic<bool> g_inWrite{false};
std::atomic<bool> g_finishReturned{false};
std::atomic<bool> g_finishedDuringWrite{false};

int64_t slowWriter(SampleRecordInfo* info, const void* data, int64_t position, int bytes) {
  g_inWrite.store(true);
  for (int i = 0; i < 200 && !g_finishReturned.load(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (g_finishReturned.load()) g_finishedDuringWrite.store(true);
  auto* take = static_cast<TakeFile*>(info->owner);
  return take->file.writeAt(data, static_cast<size_t>(bytes), info->dataOffset + position);
}

TEST_F(TakeFiles, FinishWaitsForARunTheCacheWriterHasInFlight) {
  TakeFile* t = take("flight.wav");
  ASSERT_TRUE(t);
  t->info.sampleWriter = &slowWriter;
  g_inWrite.store(false);
  g_finishReturned.store(false);
  g_finishedDuringWrite.store(false);
  std::vector<uint8_t> data(1000, 0x5A);
  ASSERT_EQ(AddToRecordCache(nullptr, &t->sample, data.data(), 1000, 0), 1);
  std::thread writer([&] { WriteRecordCacheForSI(&t->sample, 1); });
  while (!g_inWrite.load()) std::this_thread::yield();
  ASSERT_EQ(t->info.cachedBytes.load(), 0);
  const int finished = FinishTakeFile(t);
  g_finishReturned.store(true);
  writer.join();
  EXPECT_FALSE(g_finishedDuringWrite.load());
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(dataSizeWord(t), 1000u);
  EXPECT_EQ(t->headerErrors.load(), 0);
}

// Over the cache's limit a block goes straight to the file while earlier
// blocks are still cached: the header waits for them, then covers it too.
TEST_F(TakeFiles, ABlockWrittenPastAFullCacheCountsOnceTheBlocksBeforeItAreWritten) {
  TakeFile* t = take("bypass.wav");
  ASSERT_TRUE(t);
  constexpr int kBlock = 1 << 20;
  constexpr int kCached = 129;  // just over the cache's 128 MB limit
  std::vector<uint8_t> block(kBlock, 0);
  for (int i = 0; i <= kCached; ++i) {
    std::memset(block.data(), i + 1, 64);
    ASSERT_EQ(AddToRecordCache(nullptr, &t->sample, block.data(), kBlock,
                               static_cast<int64_t>(i) * kBlock),
              1);
  }
  ASSERT_EQ(RecordCachePendingBytes(), static_cast<int64_t>(kCached) * kBlock);
  EXPECT_EQ(t->committedBytes.load(), 0);
  EXPECT_EQ(t->info.writtenFrames.load(), 0);
  ASSERT_EQ(FinishTakeFile(t), 1);
  const int64_t all = static_cast<int64_t>(kCached + 1) * kBlock;
  EXPECT_EQ(t->committedBytes.load(), all);
  EXPECT_EQ(dataSizeWord(t), static_cast<uint32_t>(all));
  for (int i : {0, 64, kCached - 1, kCached})
    EXPECT_EQ(readBytes(t->info.path, t->headerBytes + static_cast<int64_t>(i) * kBlock, 1),
              std::vector<uint8_t>{static_cast<uint8_t>(i + 1)})
        << "block " << i;
}

TEST_F(TakeFiles, AFailedDirectWriteEndsTheRecording) {
  TakeFile* t = take("err.wav");
  ASSERT_TRUE(t);
  LogRecordWriteError(&t->sample, 4096, 100);
  EXPECT_EQ(RecordWriteErrorFlag.load(), 1);
  EXPECT_EQ(RecordAbortFlag.load(), 1);
  EXPECT_EQ(RecordAbortFlag2.load(), 1);
  EXPECT_TRUE(log.logged("Record Abort - Write Error in File: " + t->info.path));
}

}  // namespace
