// ZIP archives through libzip: packing a list of files and unpacking the
// entries that match a pattern into a folder.
//
// Unpacking writes only inside the target folder: entries with an absolute
// name, a drive letter, a ".." part (either separator), a symbolic link, or
// a path that would pass through a link leading out of the folder are
// refused and reported. Every path is absolute; the process's current
// directory is never used or changed.
//
// Any thread; one call per archive at a time. Never throws.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

struct ZipReport {
  std::vector<std::string> names;   // the entries packed or unpacked, in order
  std::vector<std::string> errors;  // one line per failure
};

// Packs each file under its own name (no folder) into archive, which is
// replaced. An empty list writes no archive and succeeds. False when a file
// cannot be read or the archive cannot be written.
bool zipFiles(const std::filesystem::path& archive, const std::vector<std::filesystem::path>& files,
              ZipReport* report);

// Unpacks the entries whose names match pattern ('*' and '?', without case;
// "*.*" matches every name) into folder, creating sub-folders as the names
// say. Returns the number of files written; -1 when the archive cannot be
// opened. Refused entries count as errors, not as files.
int unzipFiles(const std::filesystem::path& archive, std::string_view pattern,
               const std::filesystem::path& folder, ZipReport* report);

// True when the archive opens and every entry's data checks against its CRC.
bool testZip(const std::filesystem::path& archive, std::string* error);

}  // namespace plat
