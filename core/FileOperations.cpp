#include "core/FileOperations.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "core/FolderHelpers.h"
#include "core/Progress.h"
#include "core/Requesters.h"
#include "core/SampleFileIO.h"
#include "core/Texts.h"
#include "platform/base/FileSystem.h"
#include "platform/base/Log.h"

namespace fs = std::filesystem;

namespace {

FileOperationsTestHooks g_hooks;

// Puts the arguments in for each "%s" of a text in turn; other characters
// stay, so a translated text with different directives cannot misread them.
std::string withDots(int64_t value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, ".");
  return value < 0 ? "-" + digits : digits;
}

bool exists(const char* path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

bool sameFile(const char* a, const char* b) {
  if (std::strcmp(a, b) == 0) return true;
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

bool writeAll(int fd, const uint8_t* data, size_t bytes, int64_t at) {
  size_t done = 0;
  while (done < bytes) {
    if (g_hooks.failWriteAt >= 0 && at + static_cast<int64_t>(done) >= g_hooks.failWriteAt) {
      errno = ENOSPC;
      return false;
    }
    size_t piece = bytes - done;
    if (g_hooks.failWriteAt >= 0 && at + static_cast<int64_t>(done + piece) > g_hooks.failWriteAt) {
      piece = static_cast<size_t>(g_hooks.failWriteAt - at) - done;
    }
    const ssize_t n = ::write(fd, data + done, piece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

int64_t readSome(int fd, uint8_t* buffer, size_t bytes) {
  size_t done = 0;
  while (done < bytes) {
    const ssize_t n = ::read(fd, buffer + done, bytes - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Copies source to target in 2 MiB chunks through a temporary file beside
// the target, with a progress bar when asked; the target name appears only
// when the copy is complete. An existing target is replaced unless
// failIfExists. true on success; on failure nothing new is left behind.
bool copyInChunks(const char* source, const char* target, bool withProgress, bool failIfExists) {
  g_hooks.lastCopyChunks = 0;
  Fd in;
  in.fd = ::open(source, O_RDONLY | O_CLOEXEC);
  if (in.fd < 0) return false;
  struct stat st {};
  if (::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (failIfExists && exists(target)) {
    errno = EEXIST;
    return false;
  }
  const fs::path to = target;
  std::string pattern =
      (to.parent_path() / ("." + to.filename().string() + ".copy-XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  Fd out;
  out.fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (out.fd < 0) return false;
  const std::string temp = name.data();

  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kMoveCopyChunkBytes]);
  bool ok = buffer != nullptr;
  const int64_t size = st.st_size;
  if (ok && withProgress) StartProgress(0, size / 1024, 21371, 0, 0, 0);
  int64_t copied = 0;
  while (ok && copied < size) {
    const int64_t want = size - copied < kMoveCopyChunkBytes ? size - copied : kMoveCopyChunkBytes;
    const int64_t got = readSome(in.fd, buffer.get(), static_cast<size_t>(want));
    if (got != want || !writeAll(out.fd, buffer.get(), static_cast<size_t>(got), copied)) {
      ok = false;
      break;
    }
    copied += got;
    ++g_hooks.lastCopyChunks;
    if (withProgress) UpdateProgress(copied / 1024, 0, 0);
  }
  if (ok) {
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ok = ::ftruncate(out.fd, size) == 0 && ::fchmod(out.fd, st.st_mode & 07777) == 0 &&
         ::futimens(out.fd, times) == 0 && ::fsync(out.fd) == 0;
  }
  if (withProgress && buffer) EndProgress();
  const int saved = errno;
  if (::close(out.fd) != 0) ok = false;
  out.fd = -1;
  if (ok) {
    ok = failIfExists ? ::link(temp.c_str(), target) == 0 && ::unlink(temp.c_str()) == 0
                      : ::rename(temp.c_str(), target) == 0;
  }
  if (!ok) {
    plat::log(plat::LogLevel::Warning, "copy %s -> %s failed after %lld bytes: %s", source, target,
              static_cast<long long>(copied), std::strerror(errno ? errno : saved));
    ::unlink(temp.c_str());
  }
  return ok;
}

bool renameFile(const char* source, const char* target) {
  if (g_hooks.forceCopy) {
    errno = EXDEV;
    return false;
  }
  return ::rename(source, target) == 0;
}

}  // namespace

FileOperationsTestHooks& fileOperationsTestHooks() { return g_hooks; }

int GetFileAttributesChecked(const char* path, uint32_t* attributes) {
  if (attributes) *attributes = 0;
  if (!path || !exists(path)) return -1;
  uint32_t a = 0;
  if (plat::isReadOnly(path)) a |= kFileAttributeReadOnly;
  if (plat::isHidden(path)) a |= kFileAttributeHidden;
  if (plat::isDirectory(path)) a |= kFileAttributeDirectory;
  if (a == 0) a = kFileAttributeNormal;
  if (attributes) *attributes = a;
  return 0;
}

int SetFileAttributesChecked(const char* path, uint32_t attributes) {
  if (!path || !exists(path)) return -1;
  const bool readOnly = (attributes & kFileAttributeReadOnly) != 0;
  if (plat::isReadOnly(path) != readOnly && !plat::setReadOnly(path, readOnly)) return -1;
  const bool hidden = (attributes & kFileAttributeHidden) != 0;
  if (plat::isHidden(path) != hidden && !plat::setHidden(path, hidden)) return -1;
  return 0;
}

int MoveOrCopyFile(const char* source, const char* target) {
  if (!source || !target) return 0;
  if (renameFile(source, target)) return 1;
  if (!copyInChunks(source, target, false, false)) return 0;
  std::error_code ec;
  fs::remove(source, ec);
  return 1;
}

int CopyFileChecked(const char* source, const char* target, int failIfExists) {
  if (!source || !target || sameFile(source, target)) return 0;
  return copyInChunks(source, target, false, failIfExists != 0) ? 1 : 0;
}

int MoveFileAskOverwrite(const char* source, const char* target, int ask, int quiet) {
  if (!source || !target) return 0;
  if (!exists(source) || sameFile(source, target)) return -1;
  if (exists(target)) {
    if (ask && !quiet) {
      const std::string text = FormatTextArgs(LoadTextById(21389), {source, target, target});
      if (!TwoReq(text.c_str(), 333, 21368, nullptr, 0)) return 0;
    }
    // The target is replaced by the rename below, not deleted beforehand:
    // a move that fails then still leaves it.
    plat::setReadOnly(target, false);
  }
  if (renameFile(source, target)) return -1;
  if (errno != EXDEV) {
    plat::log(plat::LogLevel::Warning, "MoveFileAskOverwrite %s -> %s: %s", source, target,
              std::strerror(errno));
    if (ask) {
      MessageBoxText(FormatTextArgs(LoadTextById(21221), {source, target}).c_str(), 0);
    }
    return 0;
  }

  const int64_t needed = GetLargeWaveFileSize(source);
  fs::path folder = fs::path(target).parent_path();
  if (folder.empty()) folder = ".";
  int64_t freeSpace = -1;
  if (g_hooks.overrideFreeSpace) {
    freeSpace = g_hooks.freeSpace;
  } else if (auto space = plat::diskSpace(folder)) {
    freeSpace = static_cast<int64_t>(space->freeForUser);
  }
  // The destination is named by its folder: there are no drive letters.
  const std::string where = folder.string();
  if (freeSpace >= 0 && freeSpace < needed) {
    const std::string text =
        FormatTextArgs(LoadTextById(21407), {where, withDots(freeSpace), withDots(needed)});
    TwoReq(text.c_str(), 120, 21368, nullptr, 0);
    return 0;
  }
  if (freeSpace < 0) {
    const std::string text = FormatTextArgs(LoadTextById(21446), {where, withDots(needed)});
    if (!TwoReq(text.c_str(), 21247, 21368, nullptr, 0)) return 0;
  }
  if (copyInChunks(source, target, true, false)) {
    std::error_code ec;
    if (fs::remove(source, ec)) return -1;
    plat::log(plat::LogLevel::Warning, "MoveFileAskOverwrite: source %s kept: %s", source,
              ec.message().c_str());
    return -1;
  }
  if (ask) {
    MessageBoxText(FormatTextArgs(LoadTextById(21221), {source, target}).c_str(), 0);
  }
  return 0;
}

int MyDeleteFile(const char* path, int showError, int toRecycleBin) {
  if (!path || !exists(path)) return 0;
  if (toRecycleBin) return DeleteFileToRecycleBin(path);
  // Only the named file is ever deleted: no other name is tried when the
  // delete fails.
  if (::unlink(path) == 0) return 1;
  plat::log(plat::LogLevel::Warning, "MyDeleteFile %s: %s", path, std::strerror(errno));
  if (showError) {
    MessageBoxText(FormatTextArgs(LoadTextById(21260), {path}).c_str(), 0);
  }
  return 0;
}

int ResolveShellLink(WindowHandle, const char* linkPath, char* outPath, int outSize) {
  if (!linkPath || !outPath || outSize <= 0) return -1;
  std::error_code ec;
  const fs::path resolved = fs::canonical(linkPath, ec);
  if (ec) return -1;
  std::string text = resolved.string();
  const bool folder = fs::is_directory(resolved, ec);
  if (folder && (text.empty() || text.back() != '/')) text += '/';
  if (text.size() >= static_cast<size_t>(outSize)) return -1;
  std::memcpy(outPath, text.c_str(), text.size() + 1);
  return folder ? 1 : 0;
}
