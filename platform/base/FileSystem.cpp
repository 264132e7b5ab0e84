#include "platform/base/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "platform/base/File.h"
#include "platform/base/Log.h"

namespace plat {
namespace fs = std::filesystem;
namespace {

constexpr const char* kHiddenAttribute = "user.hidden";

thread_local int tlsLastError = 0;

bool fail(int error, const char* what, const fs::path& path) {
  tlsLastError = error;
  log(LogLevel::Warning, "%s \"%s\" failed: %s", what, path.c_str(), errorText(error).c_str());
  return false;
}

// The name that decides dot-file hiding, also for "dir/".
std::string entryName(const fs::path& path) {
  fs::path name = path.filename();
  if (name.empty()) name = path.parent_path().filename();
  return name.string();
}

bool hiddenByName(const fs::path& path) {
  const std::string name = entryName(path);
  return name.size() > 1 && name[0] == '.' && name != "..";
}

// rename(2) that refuses to replace, atomically where the file system
// supports it; sets errno like rename.
int renameNoReplace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(from.c_str(), to.c_str());
}

int renameInto(const fs::path& from, const fs::path& to, bool replaceExisting) {
  return replaceExisting ? ::rename(from.c_str(), to.c_str()) : renameNoReplace(from, to);
}

bool copyData(int in, int out) {
  // copy_file_range keeps the copy in the kernel (and sparse, or shared, on
  // file systems that can); across file systems older kernels refuse it.
  for (;;) {
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
    if (n == 0) return true;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
    return false;
  }
  // Offsets moved only by what was copied, so plain reads continue from there.
  std::vector<char> buffer(size_t{1} << 20);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += w;
    }
  }
}

// Copies a regular file to a temporary name beside `to` and renames it into
// place, so that `to` is either untouched or complete.
bool copyThroughTemp(const fs::path& from, const fs::path& to, bool replaceExisting,
                     bool keepAccessTime, const char* what) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return fail(errno, what, from);
  struct stat st {};
  int error = 0;
  if (::fstat(in, &st) != 0)
    error = errno;
  else if (S_ISDIR(st.st_mode))
    error = EISDIR;
  else if (!S_ISREG(st.st_mode))
    error = EINVAL;
  if (error != 0) {
    ::close(in);
    return fail(error, what, from);
  }

  fs::path folder = to.parent_path();
  if (folder.empty()) folder = ".";
  std::string temp = (folder / ".copy-XXXXXX").string();
  const int out = ::mkostemp(temp.data(), O_CLOEXEC);
  if (out < 0) {
    error = errno;
    ::close(in);
    return fail(error, what, to);
  }

  const timespec times[2] = {keepAccessTime ? st.st_atim : timespec{0, UTIME_OMIT}, st.st_mtim};
  bool ok = copyData(in, out) && ::fchmod(out, st.st_mode & 0777) == 0 &&
            ::futimens(out, times) == 0 && ::fsync(out) == 0;
  if (!ok) error = errno;
  if (::close(out) != 0 && ok) {
    ok = false;
    error = errno;
  }
  ::close(in);
  if (ok && renameInto(temp, to, replaceExisting) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return fail(error, what, to);
  }
  return true;
}

struct FileSystemType {
  uint32_t magic;
  const char* name;
};

constexpr uint32_t kIso9660Magic = 0x9660;
constexpr uint32_t kUdfMagic = 0x15013346;
constexpr uint32_t kNfsMagic = 0x6969;
constexpr uint32_t kCifsMagic = 0xFF534D42;
constexpr uint32_t kSmb2Magic = 0xFE534D42;
constexpr uint32_t kSmbMagic = 0x517B;

constexpr FileSystemType kFileSystemTypes[] = {
    {0x4d44, "FAT"},        // msdos and vfat
    {0x2011BAB0, "exFAT"},  //
    {0x5346544e, "NTFS"},   // ntfs and ntfs3
    {0x65735546, "FUSE"},   // fuse and fuseblk (ntfs-3g among them)
    {0xEF53, "EXT4"},       // ext2, ext3 and ext4 share the magic
    {0x01021994, "TMPFS"},  //
    {0x858458f6, "RAMFS"},  //
    {kIso9660Magic, "ISO9660"},
    {kUdfMagic, "UDF"},
    {kNfsMagic, "NFS"},
    {kCifsMagic, "CIFS"},
    {kSmb2Magic, "CIFS"},
    {kSmbMagic, "CIFS"},
    {0x9123683E, "BTRFS"},
    {0x58465342, "XFS"},
    {0xF2F52010, "F2FS"},
    {0x2FC12FC1, "ZFS"},
    {0x794c7630, "OVERLAY"},
    {0x73717368, "SQUASHFS"},
};

std::optional<uint32_t> fileSystemMagic(const fs::path& path, const char* what) {
  struct statfs st {};
  if (::statfs(path.c_str(), &st) != 0) {
    fail(errno, what, path);
    return std::nullopt;
  }
  return static_cast<uint32_t>(st.f_type);
}

}  // namespace

int lastFileSystemError() { return tlsLastError; }

bool isReadOnly(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(errno, "isReadOnly", path);
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool setReadOnly(const fs::path& path, bool readOnly) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(errno, "setReadOnly", path);
  const mode_t mode = st.st_mode & 07777;
  const mode_t wanted = readOnly ? mode & ~(S_IWUSR | S_IWGRP | S_IWOTH) : mode | S_IWUSR;
  if (wanted != mode && ::chmod(path.c_str(), wanted) != 0) return fail(errno, "setReadOnly", path);
  return true;
}

bool isHidden(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(errno, "isHidden", path);
  if (hiddenByName(path)) return true;
  char value[8];
  const ssize_t n = ::getxattr(path.c_str(), kHiddenAttribute, value, sizeof value);
  return n == 1 && value[0] == '1';
}

bool setHidden(const fs::path& path, bool hidden) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(errno, "setHidden", path);
  if (hiddenByName(path)) {
    if (hidden) return true;
    log(LogLevel::Warning, "setHidden \"%s\": the name itself hides it", path.c_str());
    tlsLastError = EINVAL;
    return false;
  }
  if (hidden) {
    if (::setxattr(path.c_str(), kHiddenAttribute, "1", 1, 0) != 0)
      return fail(errno, "setHidden (extended attribute)", path);
    return true;
  }
  // Without extended attributes nothing can have hidden it.
  if (::removexattr(path.c_str(), kHiddenAttribute) != 0 && errno != ENODATA && errno != EOPNOTSUPP)
    return fail(errno, "setHidden (extended attribute)", path);
  return true;
}

bool isDirectory(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool fileExists(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

namespace {

FileTime toFileTime(const timespec& ts) {
  using namespace std::chrono;
  return FileTime(duration_cast<FileTime::duration>(seconds(ts.tv_sec) + nanoseconds(ts.tv_nsec)));
}

timespec toTimespec(FileTime time) {
  using namespace std::chrono;
  const auto ns = duration_cast<nanoseconds>(time.time_since_epoch());
  const auto s = floor<seconds>(ns);
  return timespec{static_cast<time_t>(s.count()), static_cast<long>((ns - s).count())};
}

}  // namespace

std::optional<FileTimes> fileTimes(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    fail(errno, "fileTimes", path);
    return std::nullopt;
  }
  return FileTimes{toFileTime(st.st_mtim), toFileTime(st.st_atim)};
}

bool setLastWriteTime(const fs::path& path, FileTime time) {
  const timespec times[2] = {timespec{0, UTIME_OMIT}, toTimespec(time)};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
    return fail(errno, "setLastWriteTime", path);
  return true;
}

uint32_t toCTime32(FileTime time) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
  return static_cast<uint32_t>(seconds);
}

FileTime fromCTime32(uint32_t seconds) { return FileTime(std::chrono::seconds(seconds)); }

bool moveFile(const fs::path& from, const fs::path& to, bool replaceExisting) {
  if (renameInto(from, to, replaceExisting) == 0) return true;
  if (errno != EXDEV) return fail(errno, "moveFile", from);

  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) return fail(errno, "moveFile", from);
  if (!S_ISREG(st.st_mode)) return fail(EXDEV, "moveFile (only files cross file systems)", from);
  if (!replaceExisting && ::lstat(to.c_str(), &st) == 0) return fail(EEXIST, "moveFile", to);
  if (!copyThroughTemp(from, to, replaceExisting, true, "moveFile")) return false;
  // The copy is complete; a source that cannot go leaves two good files.
  if (::unlink(from.c_str()) != 0) return fail(errno, "moveFile (deleting the source)", from);
  return true;
}

bool copyFile(const fs::path& from, const fs::path& to, bool failIfExists) {
  struct stat st {};
  if (failIfExists && ::lstat(to.c_str(), &st) == 0) return fail(EEXIST, "copyFile", to);
  return copyThroughTemp(from, to, !failIfExists, false, "copyFile");
}

std::optional<DiskSpace> diskSpace(const fs::path& path) {
  struct statvfs st {};
  if (::statvfs(path.c_str(), &st) != 0) {
    fail(errno, "diskSpace", path);
    return std::nullopt;
  }
  const uint64_t unit = st.f_frsize ? st.f_frsize : st.f_bsize;
  return DiskSpace{st.f_bavail * unit, st.f_blocks * unit, st.f_bfree * unit};
}

fs::path tempFolder() {
  const char* env = std::getenv("TMPDIR");
  if (env && env[0] == '/') {
    std::string folder = env;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
  }
  return "/tmp";
}

fs::path tempFileName(const fs::path& folder, std::string_view prefix, unsigned unique) {
  // Up to three characters, not bytes: a UTF-8 sequence is never cut.
  std::string head;
  int characters = 0;
  for (char c : prefix) {
    const bool continuation = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
    if (!continuation && ++characters > 3) break;
    head += c;
  }
  auto form = [&](unsigned number) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X.tmp", number);
    return folder / (head + hex);
  };
  if (unique != 0) return form(unique & 0xFFFF);

  // Start from the clock as the system does; mixing in the thread keeps
  // threads that start together from walking the same numbers.
  const auto ticks =
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                            std::hash<std::thread::id>{}(std::this_thread::get_id()));
  const unsigned start = static_cast<unsigned>((ticks ^ (ticks >> 16) ^ (ticks >> 32)) % 0xFFFF);
  for (unsigned i = 0; i < 0xFFFF; ++i) {
    const fs::path candidate = form((start + i) % 0xFFFF + 1);
    int fd;
    do {
      fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    if (errno != EEXIST) {
      fail(errno, "tempFileName in", folder);
      return {};
    }
  }
  fail(EEXIST, "tempFileName (every number taken) in", folder);
  return {};
}

std::string fileSystemName(const fs::path& path) {
  const auto magic = fileSystemMagic(path, "fileSystemName");
  if (!magic) return {};
  for (const FileSystemType& type : kFileSystemTypes)
    if (type.magic == *magic) return type.name;
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%X", *magic);
  return hex;
}

bool isCdRom(const fs::path& path) {
  const auto magic = fileSystemMagic(path, "isCdRom");
  return magic && (*magic == kIso9660Magic || *magic == kUdfMagic);
}

bool isNetworkPath(const fs::path& path) {
  const auto magic = fileSystemMagic(path, "isNetworkPath");
  return magic && (*magic == kNfsMagic || *magic == kCifsMagic || *magic == kSmb2Magic ||
                   *magic == kSmbMagic);
}

}  // namespace plat
