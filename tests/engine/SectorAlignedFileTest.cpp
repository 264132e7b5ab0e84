#include "engine/SectorAlignedFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <random>
#include <vector>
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

class SectorAlignedFileTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { SetDirectIoRefusedForTesting(GetParam()); }
  void TearDown() override { SetDirectIoRefusedForTesting(false); }
  testkit::TempDir dir;
};

TEST_P(SectorAlignedFileTest, ConsecutiveBlocksGiveFullBufferWritesPlusHeadAndTail) {
  const fs::path file = dir.path() / "take.raw";
  const unsigned bufferSize = 64 * 1024;
  const int64_t start = 100;
  const auto data = pattern(1'000'003, 7);
  {
    CAsyncFileWriter writer(bufferSize);
    ASSERT_EQ(writer.OpenForWrite(file.c_str()), 1);
    const uint32_t sector = writer.writeSectorSize();
    std::mt19937 rng(3);
    size_t done = 0;
    while (done < data.size()) {
      const size_t n = std::min<size_t>(data.size() - done, 1 + rng() % 20000);
      ASSERT_EQ(writer.Write(data.data() + done, static_cast<int>(n), start + done, nullptr), 1);
      done += n;
    }
    ASSERT_EQ(writer.Flush(), 1);
    const int64_t head = sector - start % sector;
    const int64_t rest = static_cast<int64_t>(data.size()) - head;
    EXPECT_EQ(writer.stats().unbufferedWrites, rest / bufferSize);
    EXPECT_EQ(writer.stats().unbufferedBytes, rest / bufferSize * bufferSize);
    EXPECT_EQ(writer.stats().bufferedWrites, 2);  // one head, one tail
    EXPECT_EQ(writer.stats().bufferedBytes, head + rest % bufferSize);
    EXPECT_EQ(writer.writeErrors(), 0);
    if (GetParam()) {
      EXPECT_FALSE(writer.writeHandleUnbuffered());
    }
  }
  const auto bytes = readAll(file);
  ASSERT_EQ(bytes.size(), start + data.size());
  EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes.begin() + start));
}

TEST_P(SectorAlignedFileTest, JumpFlushesPendingBytesFirst) {
  const fs::path file = dir.path() / "jump.raw";
  const auto a = pattern(5000, 1), b = pattern(3000, 2);
  CAsyncFileWriter writer(16384);
  ASSERT_EQ(writer.Write(a.data(), 5000, 0, file.c_str()), 1);
  // 5000 bytes: one sector went straight through, the rest waits staged.
  ASSERT_EQ(writer.Write(b.data(), 3000, 100000, nullptr), 1);
  auto bytes = readAll(file);
  ASSERT_GE(bytes.size(), 5000u);
  EXPECT_TRUE(std::equal(a.begin(), a.end(), bytes.begin()));
  ASSERT_EQ(writer.Flush(), 1);
  bytes = readAll(file);
  ASSERT_EQ(bytes.size(), 103000u);
  EXPECT_TRUE(std::equal(b.begin(), b.end(), bytes.begin() + 100000));
}

TEST_P(SectorAlignedFileTest, UnalignedReadDeliversExactBytes) {
  const fs::path file = dir.path() / "read.raw";
  const auto data = pattern(300000, 9);
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), data.size());
  CAsyncFileReader reader(65536);
  struct Case {
    int64_t position;
    int bytes;
    int expected;
  };
  const Case cases[] = {{0, 512, 512},        {1, 1, 1},         {777, 100000, 100000},
                        {511, 70000, 70000},  {299990, 100, 10}, {300000, 10, 0},
                        {65535, 65537, 65537}};
  for (const auto& c : cases) {
    std::vector<uint8_t> out(c.bytes, 0xEE);
    EXPECT_EQ(reader.Read(out.data(), c.bytes, c.position, file.c_str()), c.expected)
        << "position " << c.position;
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + c.expected, data.begin() + c.position))
        << "position " << c.position;
  }
}

INSTANTIATE_TEST_SUITE_P(DirectAndRefused, SectorAlignedFileTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Refused" : "Direct"; });

TEST(SectorAlignedFile, SameFileByAnotherNameKeepsStagedBytes) {
  testkit::TempDir dir;
  const fs::path file = dir.path() / "Take.raw";
  const fs::path link = dir.path() / "alias.raw";
  const auto a = pattern(10000, 4);
  CAsyncFileWriter writer(16384);
  ASSERT_EQ(writer.Write(a.data(), 6000, 0, file.c_str()), 1);
  fs::create_hard_link(file, link);
  // Same device and inode: the staged bytes stay and the run continues.
  ASSERT_EQ(writer.Write(a.data() + 6000, 4000, 6000, link.c_str()), 1);
  EXPECT_EQ(writer.stats().bufferedWrites, 0);  // all of it still staged
  ASSERT_EQ(writer.Flush(), 1);
  const auto bytes = readAll(file);
  ASSERT_EQ(bytes.size(), 10000u);
  EXPECT_TRUE(std::equal(a.begin(), a.end(), bytes.begin()));
}

TEST(SectorAlignedFile, NamesDifferingInCaseAreDifferentFiles) {
  testkit::TempDir dir;
  const fs::path upper = dir.path() / "TAKE.raw";
  const fs::path lower = dir.path() / "take.raw";
  const auto a = pattern(2048, 5), b = pattern(2048, 6);
  {
    CAsyncFileWriter writer(16384);
    ASSERT_EQ(writer.Write(a.data(), 2048, 0, upper.c_str()), 1);
    ASSERT_EQ(writer.Write(b.data(), 2048, 0, lower.c_str()), 1);
  }
  EXPECT_EQ(readAll(upper), a);
  EXPECT_EQ(readAll(lower), b);
}

TEST(SectorAlignedFile, SectorSizeIsAPowerOfTwoAndUnbufferedOpenNeedsAnExistingFile) {
  testkit::TempDir dir;
  const uint32_t size = GetSectorSize((dir.path() / "missing.wav").c_str());
  EXPECT_GE(size, 512u);
  EXPECT_EQ(size & (size - 1), 0u);
  EXPECT_EQ(OpenUnbufferedFile((dir.path() / "missing.wav").c_str(), 0), nullptr);
  std::ofstream(dir.path() / "there.wav") << "x";
  auto file = OpenUnbufferedFile((dir.path() / "there.wav").c_str(), 1);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->isOpen());
}

// A full disk (a file-size limit in a child process) is reported: the
// write answers 0 and counts the error instead of advancing as if written.
TEST(SectorAlignedFile, ShortWritesAreReported) {
  testkit::TempDir dir;
  const fs::path file = dir.path() / "full.raw";
  const auto data = pattern(256 * 1024, 11);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit rl{100 * 1024, 100 * 1024};
    if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) ::_exit(77);
    CAsyncFileWriter writer(32768);
    int failed = 0;
    for (int i = 0; i < 16; ++i)
      failed += writer.Write(data.data() + i * 16384, 16384, i * 16384, file.c_str()) == 0;
    failed += writer.Flush() == 0;
    ::_exit(failed > 0 && writer.writeErrors() > 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "setrlimit refused";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const auto bytes = readAll(file);
  EXPECT_LE(bytes.size(), 100u * 1024);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), data.begin()));
}

}  // namespace
