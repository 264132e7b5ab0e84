#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>

#include "platform/base/File.h"
#include "platform/base/FileSystem.h"
#include "tests/kit/TestKit.h"

namespace fs = std::filesystem;

namespace {

mode_t modeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// 2001-02-03 04:05:06.5 UTC.
const plat::FileTime kSomeTime =
    plat::FileTime(std::chrono::seconds(981173106)) + std::chrono::milliseconds(500);

// A folder on /dev/shm, removed on destruction; empty when there is none.
struct ShmDir {
  fs::path path;
  ShmDir() {
    char pattern[] = "/dev/shm/corvadyne-test-XXXXXX";
    if (fs::is_directory("/dev/shm") && ::mkdtemp(pattern)) path = pattern;
  }
  ~ShmDir() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

bool sameDevice(const fs::path& a, const fs::path& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

}  // namespace

TEST(FileSystem, ReadOnlyAttributeRoundTripsAndStopsWriters) {
  testkit::TempDir dir;
  const auto path = dir / "a.txt";
  testkit::writeFile(path, "data");
  ::chmod(path.c_str(), 0664);
  EXPECT_FALSE(plat::isReadOnly(path));

  ASSERT_TRUE(plat::setReadOnly(path, true));
  EXPECT_TRUE(plat::isReadOnly(path));
  EXPECT_EQ(modeOf(path), 0444u);
  plat::File f;
  if (::geteuid() != 0) {  // root writes through permission bits
    EXPECT_FALSE(f.open(path, plat::FileAccess::Write, plat::FileDisposition::OpenExisting));
    EXPECT_EQ(f.lastError(), EACCES);
  }

  ASSERT_TRUE(plat::setReadOnly(path, false));
  EXPECT_FALSE(plat::isReadOnly(path));
  EXPECT_EQ(modeOf(path), 0644u);
  EXPECT_TRUE(f.open(path, plat::FileAccess::Write, plat::FileDisposition::OpenExisting));
  EXPECT_EQ(testkit::readFile(path), "data");
}

TEST(FileSystem, HiddenComesFromTheNameOrTheAttribute) {
  testkit::TempDir dir;
  testkit::writeFile(dir / ".lock", "");
  testkit::writeFile(dir / "plain", "");
  EXPECT_TRUE(plat::isHidden(dir / ".lock"));
  EXPECT_FALSE(plat::isHidden(dir / "plain"));
  EXPECT_TRUE(plat::setHidden(dir / ".lock", true));
  EXPECT_FALSE(plat::setHidden(dir / ".lock", false));  // the name still hides it
  EXPECT_TRUE(plat::isHidden(dir / ".lock"));

  if (plat::setHidden(dir / "plain", true)) {
    EXPECT_TRUE(plat::isHidden(dir / "plain"));
  } else {
    // Without extended attributes the call must not pretend.
    EXPECT_EQ(plat::lastFileSystemError(), EOPNOTSUPP);
    EXPECT_FALSE(plat::isHidden(dir / "plain"));
  }
  EXPECT_TRUE(plat::setHidden(dir / "plain", false));
  EXPECT_FALSE(plat::isHidden(dir / "plain"));
}

TEST(FileSystem, FileTimesRoundTripAndConvertToCTime) {
  testkit::TempDir dir;
  const auto path = dir / "t";
  testkit::writeFile(path, "x");
  ASSERT_TRUE(plat::setLastWriteTime(path, kSomeTime));
  const auto times = plat::fileTimes(path);
  ASSERT_TRUE(times);
  EXPECT_EQ(times->lastWrite, kSomeTime);
  EXPECT_GT(times->lastAccess, kSomeTime);  // left alone

  EXPECT_EQ(plat::toCTime32(kSomeTime), 981173106u);
  EXPECT_EQ(plat::fromCTime32(981173106u), kSomeTime - std::chrono::milliseconds(500));
  // Past 2038 the low 32 bits are kept and read back unsigned.
  const plat::FileTime late(std::chrono::seconds(int64_t{0xF0000000}));
  EXPECT_EQ(plat::fromCTime32(plat::toCTime32(late)), late);
  EXPECT_EQ(plat::toCTime32(plat::FileTime(std::chrono::seconds((int64_t{1} << 32) + 5))), 5u);
}

TEST(FileSystem, CopyKeepsDataPermissionsAndWriteTimeAndLeavesNoTemporaries) {
  testkit::TempDir dir;
  const auto from = dir / "from.wav", to = dir / "to.wav";
  const std::string data(300000, 'w');
  testkit::writeFile(from, data);
  ::chmod(from.c_str(), 0640);
  ASSERT_TRUE(plat::setLastWriteTime(from, kSomeTime));

  ASSERT_TRUE(plat::copyFile(from, to, true));
  EXPECT_EQ(testkit::readFile(to), data);
  EXPECT_EQ(modeOf(to), 0640u);
  EXPECT_EQ(plat::fileTimes(to)->lastWrite, kSomeTime);

  testkit::writeFile(to, "other");
  EXPECT_FALSE(plat::copyFile(from, to, true));
  EXPECT_EQ(plat::lastFileSystemError(), EEXIST);
  EXPECT_EQ(testkit::readFile(to), "other");
  EXPECT_TRUE(plat::copyFile(from, to, false));
  EXPECT_EQ(testkit::readFile(to), data);

  // Failures leave nothing behind.
  EXPECT_FALSE(plat::copyFile(dir / "missing", dir / "m2", false));
  EXPECT_EQ(plat::lastFileSystemError(), ENOENT);
  fs::create_directory(dir / "sub");
  EXPECT_FALSE(plat::copyFile(dir / "sub", dir / "sub2", false));
  EXPECT_EQ(plat::lastFileSystemError(), EISDIR);
  EXPECT_FALSE(plat::copyFile(from, dir / "sub", false));  // a folder is not replaced
  EXPECT_TRUE(fs::is_directory(dir / "sub"));
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"from.wav", "to.wav", "sub"}));
}

TEST(FileSystem, MoveWithinAFileSystemRenames) {
  testkit::TempDir dir;
  testkit::writeFile(dir / "a", "A");
  testkit::writeFile(dir / "b", "B");
  EXPECT_FALSE(plat::moveFile(dir / "a", dir / "b", false));
  EXPECT_EQ(plat::lastFileSystemError(), EEXIST);
  EXPECT_EQ(testkit::readFile(dir / "a"), "A");
  EXPECT_EQ(testkit::readFile(dir / "b"), "B");
  EXPECT_TRUE(plat::moveFile(dir / "a", dir / "b", true));
  EXPECT_FALSE(fs::exists(dir / "a"));
  EXPECT_EQ(testkit::readFile(dir / "b"), "A");
  EXPECT_TRUE(plat::moveFile(dir / "b", dir / "c", false));
  EXPECT_FALSE(plat::moveFile(dir / "b", dir / "d", false));
  EXPECT_EQ(plat::lastFileSystemError(), ENOENT);
}

TEST(FileSystem, MoveAcrossFileSystemsCopiesThenDeletesTheSource) {
  testkit::TempDir dir;
  ShmDir shm;
  if (shm.path.empty() || sameDevice(shm.path, dir.path()))
    GTEST_SKIP() << "no second file system beside " << dir.path();

  const auto from = shm.path / "take.wav", to = dir / "take.wav";
  const std::string data(200000, 'm');
  testkit::writeFile(from, data);
  ::chmod(from.c_str(), 0600);
  ASSERT_TRUE(plat::setLastWriteTime(from, kSomeTime));

  testkit::writeFile(to, "existing");
  EXPECT_FALSE(plat::moveFile(from, to, false));
  EXPECT_EQ(plat::lastFileSystemError(), EEXIST);
  EXPECT_EQ(testkit::readFile(from), data);
  EXPECT_EQ(testkit::readFile(to), "existing");

  ASSERT_TRUE(plat::moveFile(from, to, true));
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(testkit::readFile(to), data);
  EXPECT_EQ(modeOf(to), 0600u);
  EXPECT_EQ(plat::fileTimes(to)->lastWrite, kSomeTime);
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"take.wav"});

  // Folders do not cross.
  fs::create_directory(shm.path / "folder");
  EXPECT_FALSE(plat::moveFile(shm.path / "folder", dir / "folder", false));
  EXPECT_EQ(plat::lastFileSystemError(), EXDEV);
  EXPECT_TRUE(fs::is_directory(shm.path / "folder"));
  EXPECT_FALSE(fs::exists(dir / "folder"));
}

TEST(FileSystem, TempNamesFollowThePatternAndNeverOverwrite) {
  testkit::TempDir dir;
  struct Case {
    std::string prefix;
    unsigned unique;
    std::string name;
  } formed[] = {
      {"rec", 0x1A2B, "rec1A2B.tmp"},
      {"abcdef", 1, "abc1.tmp"},
      {"", 0xFFFF, "FFFF.tmp"},
      {"x", 0x12345, "x2345.tmp"},  // only the low 16 bits count
      {"\xC3\xA4\xC3\xB6\xC3\xBCz", 7,
       "\xC3\xA4\xC3\xB6\xC3\xBC"
       "7.tmp"},
  };
  for (const Case& c : formed) {
    EXPECT_EQ(plat::tempFileName(dir.path(), c.prefix, c.unique), dir / c.name) << c.name;
    EXPECT_FALSE(fs::exists(dir / c.name)) << c.name;
  }

  std::set<fs::path> made;
  const fs::path first = plat::tempFileName(dir.path(), "cdy", 0);
  ASSERT_FALSE(first.empty());
  testkit::writeFile(first, "keep me");
  made.insert(first);
  for (int i = 0; i < 50; ++i) {
    const fs::path p = plat::tempFileName(dir.path(), "cdy", 0);
    ASSERT_FALSE(p.empty());
    EXPECT_TRUE(made.insert(p).second) << p;
    EXPECT_EQ(p.extension(), ".tmp");
    EXPECT_EQ(p.filename().string().rfind("cdy", 0), 0u);
    EXPECT_EQ(fs::file_size(p), 0u);
  }
  EXPECT_EQ(testkit::readFile(first), "keep me");

  EXPECT_TRUE(plat::tempFileName(dir / "missing", "x", 0).empty());
  EXPECT_EQ(plat::lastFileSystemError(), ENOENT);
}

TEST(FileSystem, TempFolderFollowsTmpdir) {
  const char* saved = std::getenv("TMPDIR");
  const std::string savedValue = saved ? saved : "";
  ::setenv("TMPDIR", "/var/tmp/x/", 1);
  EXPECT_EQ(plat::tempFolder(), "/var/tmp/x");
  ::setenv("TMPDIR", "relative", 1);
  EXPECT_EQ(plat::tempFolder(), "/tmp");
  ::unsetenv("TMPDIR");
  EXPECT_EQ(plat::tempFolder(), "/tmp");
  if (saved) ::setenv("TMPDIR", savedValue.c_str(), 1);
}

TEST(FileSystem, VolumeQueriesDescribeTheFileSystem) {
  testkit::TempDir dir;
  const auto space = plat::diskSpace(dir.path());
  ASSERT_TRUE(space);
  EXPECT_GT(space->total, 0u);
  EXPECT_GT(space->free, 0u);
  EXPECT_LE(space->free, space->total);
  EXPECT_LE(space->freeForUser, space->free);

  EXPECT_FALSE(plat::fileSystemName(dir.path()).empty());
  EXPECT_FALSE(plat::isCdRom(dir.path()));
  EXPECT_FALSE(plat::isNetworkPath(dir.path()));
  ShmDir shm;
  if (!shm.path.empty()) {
    EXPECT_EQ(plat::fileSystemName(shm.path), "TMPFS");
  }
  EXPECT_EQ(plat::fileSystemName("/proc"), "0x9FA0");  // unknown types show their number
}

TEST(FileSystem, MissingPathsFailWithNoEnt) {
  testkit::TempDir dir;
  const auto missing = dir / "nothing" / "here";
  const std::pair<const char*, std::function<bool()>> calls[] = {
      {"isReadOnly", [&] { return plat::isReadOnly(missing); }},
      {"setReadOnly", [&] { return plat::setReadOnly(missing, true); }},
      {"isHidden", [&] { return plat::isHidden(missing); }},
      {"setHidden", [&] { return plat::setHidden(missing, true); }},
      {"fileTimes", [&] { return plat::fileTimes(missing).has_value(); }},
      {"setLastWriteTime", [&] { return plat::setLastWriteTime(missing, kSomeTime); }},
      {"diskSpace", [&] { return plat::diskSpace(missing).has_value(); }},
      {"fileSystemName", [&] { return !plat::fileSystemName(missing).empty(); }},
      {"isCdRom", [&] { return plat::isCdRom(missing); }},
      {"copyFile", [&] { return plat::copyFile(missing, dir / "x", false); }},
      {"moveFile", [&] { return plat::moveFile(missing, dir / "x", true); }},
  };
  for (const auto& [name, call] : calls) {
    EXPECT_FALSE(call()) << name;
    EXPECT_EQ(plat::lastFileSystemError(), ENOENT) << name;
  }
  EXPECT_FALSE(plat::fileExists(missing));
  EXPECT_FALSE(plat::isDirectory(missing));
  EXPECT_TRUE(plat::isDirectory(dir.path()));
  EXPECT_FALSE(plat::fileExists(dir.path()));
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{});
}
