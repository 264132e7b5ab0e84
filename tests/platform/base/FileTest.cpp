#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/File.h"
#include "platform/base/Memory.h"
#include "tests/kit/TestKit.h"

namespace {

using plat::File;
using plat::FileAccess;
using plat::FileDisposition;
using plat::FileFlags;
using plat::SeekOrigin;

constexpr int64_t kGiB = int64_t{1} << 30;

struct AlignedDeleter {
  void operator()(void* p) const { plat::freeAligned(p); }
};
using AlignedBuffer = std::unique_ptr<char, AlignedDeleter>;

AlignedBuffer alignedBuffer(size_t bytes) {
  return AlignedBuffer(static_cast<char*>(plat::allocAligned(bytes)));
}

}  // namespace

TEST(File, PositionsPast4GiBReachTheRightBytes) {
  testkit::TempDir dir;
  File f;
  ASSERT_TRUE(f.open(dir / "big.bin", FileAccess::ReadWrite, FileDisposition::CreateNew));
  const int64_t far = 5 * kGiB + 3;
  ASSERT_EQ(f.writeAt("marker", 6, far), 6);
  EXPECT_EQ(f.size(), far + 6);

  char buf[16] = {};
  EXPECT_EQ(f.readAt(buf, 6, far), 6);
  EXPECT_EQ(std::string(buf, 6), "marker");
  // A read across the end stops there; one at the end reads nothing.
  EXPECT_EQ(f.readAt(buf, sizeof buf, far + 2), 4);
  EXPECT_EQ(std::string(buf, 4), "rker");
  EXPECT_EQ(f.readAt(buf, sizeof buf, far + 6), 0);
  // The hole below reads as zeros.
  EXPECT_EQ(f.readAt(buf, 8, 4 * kGiB), 8);
  EXPECT_EQ(std::string(buf, 8), std::string(8, '\0'));

  // The current position is 64-bit too, and the positioned calls leave it alone.
  EXPECT_EQ(f.seek(0, SeekOrigin::End), far + 6);
  EXPECT_EQ(f.seek(-6, SeekOrigin::Current), far);
  EXPECT_EQ(f.read(buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "mar");
  EXPECT_EQ(f.position(), far + 3);
  EXPECT_EQ(f.seek(4 * kGiB + 1), 4 * kGiB + 1);
  EXPECT_EQ(f.write("x", 1), 1);
  EXPECT_EQ(f.readAt(buf, 1, 4 * kGiB + 1), 1);
  EXPECT_EQ(buf[0], 'x');
  EXPECT_EQ(f.position(), 4 * kGiB + 2);
}

TEST(File, SetEndOfFileCutsAndExtendsAtTheCurrentPosition) {
  testkit::TempDir dir;
  File f;
  ASSERT_TRUE(f.open(dir / "a.bin", FileAccess::ReadWrite, FileDisposition::CreateAlways));
  ASSERT_EQ(f.write("0123456789", 10), 10);

  ASSERT_EQ(f.seek(4), 4);
  ASSERT_TRUE(f.setEndOfFile());
  EXPECT_EQ(f.size(), 4);
  EXPECT_EQ(f.position(), 4);

  ASSERT_EQ(f.seek(5 * kGiB), 5 * kGiB);
  ASSERT_TRUE(f.setEndOfFile());
  EXPECT_EQ(f.size(), 5 * kGiB);
  char buf[8];
  ASSERT_EQ(f.readAt(buf, 8, 0), 8);
  EXPECT_EQ(std::string(buf, 8), std::string("0123") + std::string(4, '\0'));

  ASSERT_TRUE(f.resize(2));
  EXPECT_EQ(f.size(), 2);
  ASSERT_TRUE(f.preallocate(1 << 20));
  EXPECT_EQ(f.size(), 1 << 20);
  ASSERT_TRUE(f.preallocate(100));  // never shrinks
  EXPECT_EQ(f.size(), 1 << 20);
  ASSERT_EQ(f.readAt(buf, 2, 0), 2);
  EXPECT_EQ(std::string(buf, 2), "01");
  EXPECT_TRUE(f.flush());

  EXPECT_EQ(f.seek(-1), -1);
  EXPECT_EQ(f.lastError(), EINVAL);
  EXPECT_EQ(f.position(), 5 * kGiB);
  EXPECT_FALSE(f.resize(-1));
}

TEST(File, DispositionsDecideWhatHappensToAnExistingFile) {
  struct Case {
    FileDisposition disposition;
    bool exists;
    int error;          // 0: the open succeeds
    int64_t sizeAfter;  // of the file on disk afterwards, -1: missing
  } cases[] = {
      {FileDisposition::OpenExisting, true, 0, 3},
      {FileDisposition::OpenExisting, false, ENOENT, -1},
      {FileDisposition::CreateNew, true, EEXIST, 3},
      {FileDisposition::CreateNew, false, 0, 0},
      {FileDisposition::CreateAlways, true, 0, 0},
      {FileDisposition::CreateAlways, false, 0, 0},
      {FileDisposition::OpenAlways, true, 0, 3},
      {FileDisposition::OpenAlways, false, 0, 0},
      {FileDisposition::TruncateExisting, true, 0, 0},
      {FileDisposition::TruncateExisting, false, ENOENT, -1},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("row " + std::to_string(row++));
    testkit::TempDir dir;
    const auto path = dir / "f";
    if (c.exists) testkit::writeFile(path, "abc");
    File f;
    EXPECT_EQ(f.open(path, FileAccess::ReadWrite, c.disposition), c.error == 0);
    EXPECT_EQ(f.isOpen(), c.error == 0);
    if (c.error != 0) {
      EXPECT_EQ(f.lastError(), c.error);
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    EXPECT_EQ(ec ? -1 : static_cast<int64_t>(size), c.sizeAfter);
  }
}

TEST(File, BadRequestsFailWithAClearError) {
  testkit::TempDir dir;
  File f;
  EXPECT_FALSE(f.open(dir / "missing", FileAccess::Read, FileDisposition::OpenExisting));
  EXPECT_EQ(f.lastError(), ENOENT);
  EXPECT_FALSE(f.lastErrorText().empty());
  EXPECT_FALSE(f.open(dir.path(), FileAccess::Read, FileDisposition::OpenExisting));
  EXPECT_EQ(f.lastError(), EISDIR);

  testkit::writeFile(dir / "keep", "data");
  EXPECT_FALSE(f.open(dir / "keep", FileAccess::Read, FileDisposition::TruncateExisting));
  EXPECT_EQ(testkit::readFile(dir / "keep"), "data");

  char buf[4];
  EXPECT_EQ(f.readAt(buf, 4, 0), -1);
  EXPECT_EQ(f.lastError(), EBADF);
  EXPECT_EQ(f.size(), -1);
  EXPECT_FALSE(f.setEndOfFile());

  ASSERT_TRUE(f.open(dir / "keep", FileAccess::Read, FileDisposition::OpenExisting));
  EXPECT_EQ(f.writeAt("x", 1, 0), -1);
  EXPECT_EQ(f.lastError(), EBADF);
  EXPECT_EQ(f.readAt(buf, 1, -1), -1);
  EXPECT_EQ(f.lastError(), EINVAL);
  EXPECT_EQ(testkit::readFile(dir / "keep"), "data");
}

TEST(File, DeleteOnCloseRemovesTheFileOnceItsLastOwnerCloses) {
  testkit::TempDir dir;
  const auto path = dir / "scratch.tmp";
  File moved;
  {
    File f;
    ASSERT_TRUE(f.open(path, FileAccess::ReadWrite, FileDisposition::CreateNew,
                       FileFlags::DeleteOnClose | FileFlags::WriteThrough | FileFlags::Sequential));
    ASSERT_EQ(f.write("abc", 3), 3);
    moved = std::move(f);
  }
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(moved.position(), 3);
  EXPECT_TRUE(moved.close());
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(File, PositionedTransfersFromManyThreadsDoNotInterfere) {
  testkit::TempDir dir;
  File f;
  ASSERT_TRUE(f.open(dir / "shared.bin", FileAccess::ReadWrite, FileDisposition::CreateNew,
                     FileFlags::RandomAccess));
  constexpr int kThreads = 4;
  constexpr size_t kBlock = 64 * 1024;
  std::vector<std::thread> threads;
  std::vector<int> mismatches(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::string out(kBlock, static_cast<char>('a' + t)), in(kBlock, '\0');
      for (int round = 0; round < 20; ++round) {
        const int64_t pos = static_cast<int64_t>((round * kThreads + t) * kBlock);
        if (f.writeAt(out.data(), kBlock, pos) != static_cast<int64_t>(kBlock) ||
            f.readAt(in.data(), kBlock, pos) != static_cast<int64_t>(kBlock) || in != out)
          ++mismatches[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
  EXPECT_EQ(f.position(), 0);
}

// Runs an aligned round trip on an unbuffered handle in `folder`; returns
// whether the handle really was O_DIRECT.
static bool unbufferedRoundTrip(const std::filesystem::path& folder) {
  SCOPED_TRACE(folder.string());
  File f;
  const auto path = folder / "direct.bin";
  EXPECT_TRUE(f.open(path, FileAccess::ReadWrite, FileDisposition::CreateAlways,
                     FileFlags::Unbuffered | FileFlags::WriteThrough));
  if (!f.isOpen()) return false;
  const uint32_t sector = f.sectorSize();
  EXPECT_GE(sector, 512u);
  EXPECT_EQ(sector & (sector - 1), 0u);

  constexpr size_t kBytes = 64 * 1024;
  AlignedBuffer out = alignedBuffer(kBytes), in = alignedBuffer(2 * kBytes);
  for (size_t i = 0; i < kBytes; ++i) out.get()[i] = static_cast<char>(i * 7 + 1);
  EXPECT_EQ(f.writeAt(out.get(), kBytes, 0), static_cast<int64_t>(kBytes));
  EXPECT_EQ(f.readAt(in.get(), kBytes, 0), static_cast<int64_t>(kBytes));
  EXPECT_EQ(std::memcmp(in.get(), out.get(), kBytes), 0);

  // A file whose end is off a sector boundary reads up to that end.
  EXPECT_TRUE(f.resize(kBytes - 100));
  EXPECT_EQ(f.readAt(in.get(), 2 * kBytes, 0), static_cast<int64_t>(kBytes - 100));
  EXPECT_EQ(std::memcmp(in.get(), out.get(), kBytes - 100), 0);

  if (f.isUnbuffered()) {
    struct Request {
      size_t bufferOffset, bytes;
      int64_t position;
    } unaligned[] = {{1, sector, 0}, {0, sector, 1}, {0, 100, 0}};
    for (const Request& r : unaligned) {
      EXPECT_EQ(f.writeAt(out.get() + r.bufferOffset, r.bytes, r.position), -1);
      EXPECT_EQ(f.lastError(), EINVAL);
      EXPECT_EQ(f.readAt(in.get() + r.bufferOffset, r.bytes, r.position), -1);
      EXPECT_EQ(f.lastError(), EINVAL);
    }
    EXPECT_EQ(f.size(), static_cast<int64_t>(kBytes - 100));
  } else {
    // A buffered stand-in takes any request.
    EXPECT_EQ(f.writeAt(out.get() + 1, 100, 3), 100);
  }
  return f.isUnbuffered();
}

TEST(File, UnbufferedHandlesRoundTripAndRefuseUnalignedRequests) {
  testkit::TempDir dir;
  bool sawDirect = unbufferedRoundTrip(dir.path());
  if (std::filesystem::is_directory("/dev/shm")) {
    char pattern[] = "/dev/shm/corvadyne-test-XXXXXX";
    if (::mkdtemp(pattern)) {
      sawDirect = unbufferedRoundTrip(pattern) || sawDirect;
      std::filesystem::remove_all(pattern);
    }
  }
  if (!sawDirect) GTEST_SKIP() << "no file system here takes O_DIRECT";
}

TEST(File, AFileSystemWithoutDirectIoGivesAWorkingBufferedHandle) {
  // procfs never takes O_DIRECT.
  File f;
  ASSERT_TRUE(f.open("/proc/self/status", FileAccess::Read, FileDisposition::OpenExisting,
                     FileFlags::Unbuffered));
  EXPECT_FALSE(f.isUnbuffered());
  char buf[5];
  ASSERT_EQ(f.readAt(buf, 5, 0), 5);
  EXPECT_EQ(std::string(buf, 5), "Name:");
}

TEST(Memory, AlignedBuffersAreZeroedAndStatusIsConsistent) {
  for (size_t alignment : {size_t{1}, size_t{16}, plat::kPageSize, size_t{1} << 16}) {
    void* p = plat::allocAligned(10000, alignment);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
    const auto* bytes = static_cast<const unsigned char*>(p);
    size_t nonZero = 0;
    for (size_t i = 0; i < 10000; ++i) nonZero += bytes[i] != 0;
    EXPECT_EQ(nonZero, 0u);
    plat::freeAligned(p);
  }
  EXPECT_EQ(plat::allocAligned(0), nullptr);
  EXPECT_EQ(plat::allocAligned(100, 3000), nullptr);
  plat::freeAligned(nullptr);

  void* block = std::malloc(100);
  EXPECT_GE(plat::heapBlockSize(block), 100u);
  std::free(block);
  EXPECT_EQ(plat::heapBlockSize(nullptr), 0u);

  const auto status = plat::memoryStatus();
  ASSERT_TRUE(status);
  EXPECT_GT(status->totalPhysical, 0u);
  EXPECT_GT(status->availablePhysical, 0u);
  EXPECT_LE(status->availablePhysical, status->totalPhysical);
  EXPECT_LE(status->availablePageFile, status->totalPageFile);
  EXPECT_LE(status->memoryLoadPercent, 100u);
}
