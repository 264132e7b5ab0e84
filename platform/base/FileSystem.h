// Operations on paths: attributes (read-only, hidden), file times, moving and
// copying, free disk space, temporary folders and names, and what kind of
// volume a path is on.
//
// Callable from any thread; nothing here keeps shared state. A failing call
// returns false, an empty optional, an empty path or an empty string, logs a
// warning, and leaves the errno value in lastFileSystemError() of the calling
// thread. Moves and copies never leave a partial destination: data goes to a
// temporary name in the target folder first and is renamed into place.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// The errno of this thread's last failing call of this module.
int lastFileSystemError();

// Read-only means no write bit for anybody. Clearing it gives the owner the
// write bit back. isReadOnly is false for a missing path.
bool isReadOnly(const std::filesystem::path& path);
bool setReadOnly(const std::filesystem::path& path, bool readOnly);

// Hidden: the name starts with '.', or the extended attribute "user.hidden"
// is "1". setHidden sets or removes that attribute; it fails where the file
// system has no extended attributes, and when unhiding a name that starts
// with '.'.
bool isHidden(const std::filesystem::path& path);
bool setHidden(const std::filesystem::path& path, bool hidden);

bool isDirectory(const std::filesystem::path& path);
// True for an existing entry that is not a directory.
bool fileExists(const std::filesystem::path& path);

using FileTime = std::chrono::system_clock::time_point;

struct FileTimes {
  FileTime lastWrite;
  FileTime lastAccess;
};

std::optional<FileTimes> fileTimes(const std::filesystem::path& path);
bool setLastWriteTime(const std::filesystem::path& path, FileTime time);

// 32-bit C times as the system's files store them: seconds since 1970, the
// low 32 bits kept (so they read back unsigned, up to 2106).
uint32_t toCTime32(FileTime time);
FileTime fromCTime32(uint32_t seconds);

// A rename; across file systems a copy (data, permissions, times) followed
// by deleting the source. Directories move only within one file system.
// Without replaceExisting an existing destination fails with EEXIST.
bool moveFile(const std::filesystem::path& from, const std::filesystem::path& to,
              bool replaceExisting);
// Copies data, permissions and the last-write time. With failIfExists an
// existing destination fails with EEXIST.
bool copyFile(const std::filesystem::path& from, const std::filesystem::path& to,
              bool failIfExists);

struct DiskSpace {
  uint64_t freeForUser = 0;  // what an unprivileged caller may still use
  uint64_t total = 0;
  uint64_t free = 0;  // including blocks reserved for root
};

std::optional<DiskSpace> diskSpace(const std::filesystem::path& path);

// $TMPDIR when it is an absolute path, else /tmp. Not checked for existence.
std::filesystem::path tempFolder();

// folder / (up to 3 characters of prefix + hex number + ".tmp"). With unique
// 0 a free number is found and the file is created empty, reserving the name
// (never over an existing file); empty when none could be created. With a
// non-zero unique its low 16 bits form the name and nothing is created.
std::filesystem::path tempFileName(const std::filesystem::path& folder, std::string_view prefix,
                                   unsigned unique);

// The file system's name as volume queries report it: "FAT", "EXFAT",
// "NTFS", "EXT4", "TMPFS", "ISO9660", "UDF", "NFS", "CIFS", "FUSE", ...;
// an unknown type as its magic number in hex. Empty on failure.
std::string fileSystemName(const std::filesystem::path& path);
// On an ISO 9660 or UDF file system.
bool isCdRom(const std::filesystem::path& path);
// On NFS or SMB/CIFS.
bool isNetworkPath(const std::filesystem::path& path);

}  // namespace plat
