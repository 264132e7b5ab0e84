// File handles with 64-bit positions on POSIX descriptors: positioned and
// current-position I/O, end-of-file and pre-sizing, write-through and
// unbuffered (O_DIRECT, sector-aligned) handles.
//
// A File is used by one thread at a time, except that readAt/writeAt may run
// concurrently on one handle (they never touch the current position). Every
// call returns a failure value instead of throwing and keeps the errno of the
// last failure in lastError(); failures are logged. A request on a handle
// that really is unbuffered must have its buffer, offset and length aligned
// to sectorSize(); otherwise it fails with EINVAL and transfers nothing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace plat {

enum class FileAccess { Read, Write, ReadWrite };

enum class FileDisposition {
  OpenExisting,      // fails when missing
  CreateNew,         // fails when it exists
  CreateAlways,      // creates or truncates
  OpenAlways,        // opens or creates
  TruncateExisting,  // fails when missing; needs write access
};

enum class FileFlags : uint32_t {
  None = 0,
  WriteThrough = 1 << 0,  // O_DSYNC: a write returns once its data is on the medium
  Unbuffered = 1 << 1,    // O_DIRECT where the file system allows it, else buffered
  Sequential = 1 << 2,    // read-ahead hint
  RandomAccess = 1 << 3,  // no read-ahead
  DeleteOnClose = 1 << 4,
};

constexpr FileFlags operator|(FileFlags a, FileFlags b) {
  return static_cast<FileFlags>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr bool hasFlag(FileFlags set, FileFlags flag) {
  return (static_cast<uint32_t>(set) & static_cast<uint32_t>(flag)) != 0;
}

enum class SeekOrigin { Begin, Current, End };

// strerror for an errno value, safe on any thread.
std::string errorText(int error);

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Closes any open handle first. Directories are refused (EISDIR).
  bool open(const std::filesystem::path& path, FileAccess access, FileDisposition disposition,
            FileFlags flags = FileFlags::None);
  // Closes the handle (deleting the file for DeleteOnClose). False when the
  // close reported an error, such as a failed delayed write.
  bool close();

  bool isOpen() const { return fd_ >= 0; }
  // True only when the handle really is O_DIRECT.
  bool isUnbuffered() const { return unbuffered_; }
  const std::filesystem::path& path() const { return path_; }

  // Bytes transferred, or -1. Reads stop early only at the end of the file;
  // writes transfer everything or fail (a failed write may have written part).
  int64_t readAt(void* buffer, size_t bytes, int64_t position);
  int64_t writeAt(const void* buffer, size_t bytes, int64_t position);

  // The same at the current position, which they advance.
  int64_t read(void* buffer, size_t bytes);
  int64_t write(const void* buffer, size_t bytes);
  // The new position, or -1 (a negative result is refused with EINVAL).
  // Seeking past the end is allowed.
  int64_t seek(int64_t offset, SeekOrigin origin = SeekOrigin::Begin);
  int64_t position() const { return position_; }

  // The file's size, or -1.
  int64_t size();
  // Cuts or extends (with zeros) the file at the current position.
  bool setEndOfFile();
  bool resize(int64_t size);
  // Reserves disk space for `size` bytes, growing the file to at least that
  // size; where the file system cannot reserve, it only grows the file.
  bool preallocate(int64_t size);
  // fsync: data and metadata on the medium.
  bool flush();

  // The alignment unbuffered transfers need: the direct-I/O offset alignment
  // the kernel reports, else the file system block size, else 512. Cached per
  // device. 512 when the handle is closed.
  uint32_t sectorSize();

  int lastError() const { return lastError_.load(std::memory_order_relaxed); }
  std::string lastErrorText() const { return errorText(lastError()); }

 private:
  bool fail(int error, const char* what);
  int64_t failIo(int error, const char* what);
  bool checkAligned(const void* buffer, size_t bytes, int64_t position, const char* what);
  void reset();

  int fd_ = -1;
  bool unbuffered_ = false;
  bool deleteOnClose_ = false;
  int64_t position_ = 0;
  std::filesystem::path path_;
  std::atomic<uint32_t> sector_{0};  // 0 until asked for
  std::atomic<int> lastError_{0};
};

}  // namespace plat
