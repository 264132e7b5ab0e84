#include "platform/base/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_map>

#include "platform/base/Log.h"

namespace plat {
namespace {

constexpr uint32_t kMinSector = 512;

bool isPowerOfTwo(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Alignment per device, as the system keeps it per drive: probing costs a
// statx for every open otherwise.
struct SectorCache {
  std::mutex mutex;
  std::unordered_map<dev_t, uint32_t> sizes;
};

SectorCache& sectorCache() {
  static SectorCache cache;
  return cache;
}

uint32_t probeSectorSize(int fd, const struct stat& st) {
#ifdef STATX_DIOALIGN
  struct statx sx {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_DIOALIGN, &sx) == 0 && (sx.stx_mask & STATX_DIOALIGN) &&
      isPowerOfTwo(sx.stx_dio_offset_align))
    return std::max<uint32_t>(sx.stx_dio_offset_align, kMinSector);
#else
  (void)fd;
#endif
  // Without the kernel's answer the block size is a safe bound, but network
  // file systems report megabytes there; a page covers every local device.
  const auto block = static_cast<uint64_t>(st.st_blksize);
  if (isPowerOfTwo(block) && block >= kMinSector)
    return static_cast<uint32_t>(std::min<uint64_t>(block, 4096));
  return kMinSector;
}

bool addWouldOverflow(int64_t position, size_t bytes) {
  return bytes > static_cast<uint64_t>(std::numeric_limits<int64_t>::max() - position);
}

}  // namespace

std::string errorText(int error) {
  char buf[128];
  return ::strerror_r(error, buf, sizeof buf);
}

File::~File() { close(); }

File::File(File&& other) noexcept
    : fd_(other.fd_),
      unbuffered_(other.unbuffered_),
      deleteOnClose_(other.deleteOnClose_),
      position_(other.position_),
      path_(std::move(other.path_)),
      sector_(other.sector_.load(std::memory_order_relaxed)),
      lastError_(other.lastError()) {
  other.reset();
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    unbuffered_ = other.unbuffered_;
    deleteOnClose_ = other.deleteOnClose_;
    position_ = other.position_;
    path_ = std::move(other.path_);
    sector_.store(other.sector_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    lastError_.store(other.lastError(), std::memory_order_relaxed);
    other.reset();
  }
  return *this;
}

void File::reset() {
  fd_ = -1;
  unbuffered_ = false;
  deleteOnClose_ = false;
  position_ = 0;
  path_.clear();
  sector_.store(0, std::memory_order_relaxed);
}

bool File::fail(int error, const char* what) {
  lastError_.store(error, std::memory_order_relaxed);
  log(LogLevel::Warning, "File: %s \"%s\" failed: %s", what,
      path_.empty() ? "(no file open)" : path_.c_str(), errorText(error).c_str());
  return false;
}

int64_t File::failIo(int error, const char* what) {
  fail(error, what);
  return -1;
}

bool File::open(const std::filesystem::path& path, FileAccess access, FileDisposition disposition,
                FileFlags flags) {
  close();
  path_ = path;

  int oflags = O_CLOEXEC;
  switch (access) {
    case FileAccess::Read:
      oflags |= O_RDONLY;
      break;
    case FileAccess::Write:
      oflags |= O_WRONLY;
      break;
    case FileAccess::ReadWrite:
      oflags |= O_RDWR;
      break;
  }
  switch (disposition) {
    case FileDisposition::OpenExisting:
      break;
    case FileDisposition::CreateNew:
      oflags |= O_CREAT | O_EXCL;
      break;
    case FileDisposition::CreateAlways:
      oflags |= O_CREAT | O_TRUNC;
      break;
    case FileDisposition::OpenAlways:
      oflags |= O_CREAT;
      break;
    case FileDisposition::TruncateExisting:
      if (access == FileAccess::Read) {
        fail(EINVAL, "open (truncation needs write access)");
        path_.clear();
        return false;
      }
      oflags |= O_TRUNC;
      break;
  }
  if (hasFlag(flags, FileFlags::WriteThrough)) oflags |= O_DSYNC;

  int fd;
  do {
    fd = ::open(path.c_str(), oflags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    fail(errno, "open");
    path_.clear();
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    fail(error, "open");
    path_.clear();
    return false;
  }
  fd_ = fd;
  deleteOnClose_ = hasFlag(flags, FileFlags::DeleteOnClose);

  // O_DIRECT is set after the open so that a refusal (tmpfs on older
  // kernels, procfs, some FUSE file systems) cannot leave a created file
  // behind or race with CreateNew.
  if (hasFlag(flags, FileFlags::Unbuffered)) {
    const int current = ::fcntl(fd_, F_GETFL);
    if (current >= 0 && ::fcntl(fd_, F_SETFL, current | O_DIRECT) == 0) {
      unbuffered_ = true;
    } else {
      static std::once_flag logged;
      const int error = errno;
      std::call_once(logged, [&] {
        log(LogLevel::Debug, "File: \"%s\" refuses unbuffered I/O (%s); using a buffered handle",
            path_.c_str(), errorText(error).c_str());
      });
    }
  }
  if (hasFlag(flags, FileFlags::Sequential))
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  else if (hasFlag(flags, FileFlags::RandomAccess))
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_RANDOM);
  return true;
}

bool File::close() {
  if (fd_ < 0) return true;
  bool ok = true;
  if (deleteOnClose_ && ::unlink(path_.c_str()) != 0) ok = fail(errno, "delete on close of");
  if (::close(fd_) != 0 && errno != EINTR) ok = fail(errno, "close");
  reset();
  return ok;
}

bool File::checkAligned(const void* buffer, size_t bytes, int64_t position, const char* what) {
  if (!unbuffered_) return true;
  const uint32_t sector = sectorSize();
  if (reinterpret_cast<uintptr_t>(buffer) % sector == 0 && bytes % sector == 0 &&
      position % sector == 0)
    return true;
  lastError_.store(EINVAL, std::memory_order_relaxed);
  log(LogLevel::Warning,
      "File: unaligned unbuffered %s of \"%s\" refused (buffer %p, offset %lld, %zu bytes, "
      "sector %u)",
      what, path_.c_str(), buffer, static_cast<long long>(position), bytes, sector);
  return false;
}

int64_t File::readAt(void* buffer, size_t bytes, int64_t position) {
  if (fd_ < 0) return failIo(EBADF, "read");
  if (position < 0 || addWouldOverflow(position, bytes)) return failIo(EINVAL, "read");
  if (!checkAligned(buffer, bytes, position, "read")) return -1;
  auto* p = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < bytes) {
    const ssize_t n = ::pread(fd_, p + done, bytes - done, position + static_cast<int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return failIo(errno, "read");
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
    // An unbuffered read that ends off a sector boundary has met the end of
    // the file; a further read from there would be refused as unaligned.
    if (unbuffered_ && done % sectorSize() != 0) break;
  }
  return static_cast<int64_t>(done);
}

int64_t File::writeAt(const void* buffer, size_t bytes, int64_t position) {
  if (fd_ < 0) return failIo(EBADF, "write");
  if (position < 0 || addWouldOverflow(position, bytes)) return failIo(EINVAL, "write");
  if (!checkAligned(buffer, bytes, position, "write")) return -1;
  const auto* p = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < bytes) {
    const ssize_t n = ::pwrite(fd_, p + done, bytes - done, position + static_cast<int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return failIo(errno, "write");
    }
    if (n == 0) return failIo(ENOSPC, "write");
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t File::read(void* buffer, size_t bytes) {
  const int64_t n = readAt(buffer, bytes, position_);
  if (n > 0) position_ += n;
  return n;
}

int64_t File::write(const void* buffer, size_t bytes) {
  const int64_t n = writeAt(buffer, bytes, position_);
  if (n > 0) position_ += n;
  return n;
}

int64_t File::seek(int64_t offset, SeekOrigin origin) {
  if (fd_ < 0) return failIo(EBADF, "seek in");
  int64_t base = 0;
  if (origin == SeekOrigin::Current) base = position_;
  if (origin == SeekOrigin::End && (base = size()) < 0) return -1;
  int64_t target;
  if (__builtin_add_overflow(base, offset, &target) || target < 0) return failIo(EINVAL, "seek in");
  position_ = target;
  return target;
}

int64_t File::size() {
  if (fd_ < 0) return failIo(EBADF, "size of");
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return failIo(errno, "size of");
  return st.st_size;
}

bool File::setEndOfFile() { return resize(position_); }

bool File::resize(int64_t size) {
  if (fd_ < 0) return fail(EBADF, "resize");
  if (size < 0) return fail(EINVAL, "resize");
  int rc;
  do {
    rc = ::ftruncate(fd_, size);
  } while (rc != 0 && errno == EINTR);
  return rc == 0 || fail(errno, "resize");
}

bool File::preallocate(int64_t size) {
  if (fd_ < 0) return fail(EBADF, "preallocate");
  if (size < 0) return fail(EINVAL, "preallocate");
  if (size == 0) return true;
  // fallocate rather than posix_fallocate: glibc emulates the latter by
  // writing every block, which is slow and breaks on unbuffered handles.
  int rc;
  do {
    rc = ::fallocate(fd_, 0, 0, size);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return true;
  if (errno != EOPNOTSUPP && errno != ENOSYS) return fail(errno, "preallocate");
  const int64_t current = this->size();
  if (current < 0) return false;
  return current >= size || resize(size);
}

bool File::flush() {
  if (fd_ < 0) return fail(EBADF, "flush");
  return ::fsync(fd_) == 0 || fail(errno, "flush");
}

uint32_t File::sectorSize() {
  if (fd_ < 0) return kMinSector;
  if (uint32_t known = sector_.load(std::memory_order_relaxed)) return known;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return kMinSector;
  SectorCache& cache = sectorCache();
  uint32_t size = 0;
  {
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.sizes.find(st.st_dev); it != cache.sizes.end()) size = it->second;
  }
  if (size == 0) {
    const uint32_t probed = probeSectorSize(fd_, st);
    std::lock_guard lock(cache.mutex);
    size = cache.sizes.emplace(st.st_dev, probed).first->second;
  }
  sector_.store(size, std::memory_order_relaxed);
  return size;
}

}  // namespace plat
