// Profile files: the reader and writer of the system's INI files, with the
// rules of the Windows private profile functions that the code relies on.
//
// - Section and key names compare without case (ASCII folding); names and
//   values are trimmed of spaces and tabs. With duplicates, the first section
//   and, within it, the first key are the ones read and written.
// - Lines starting with ';' are comments: never keys, kept on writes.
// - Files hold code page 1252 with CR LF or LF line breaks; every string here
//   is UTF-8. A missing file reads as empty.
// - A write changes only the lines it concerns; every other byte of the file
//   stays as it was. It goes to a temporary file in the same folder that is
//   renamed over the original (keeping its permission bits), so a crash
//   leaves the old or the new file, never a torn one. The folder must exist.
//
// Callable from any thread: one process-wide lock serialises all calls.
// Parsed files are cached by path and revalidated with a stat per call, so
// repeated reads do not parse again. Never throws; failures return false or
// the default and log a line.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat {

using ProfileEntries = std::vector<std::pair<std::string, std::string>>;

// The value of `key` in `section`, or `defaultValue` when there is none (an
// empty value is a value). A value enclosed in a pair of double or single
// quotes loses them. Like the Windows buffer, the result holds at most
// bufferSize - 1 characters.
std::string getProfileString(std::string_view section, std::string_view key,
                             std::string_view defaultValue, const std::filesystem::path& file,
                             size_t bufferSize = 4096);

// The value's leading integer ("12abc" -> 12, "-5" -> -5, "abc" -> 0,
// "0x10" -> 0); `defaultValue` when the key is missing or its value empty.
int getProfileInt(std::string_view section, std::string_view key, int defaultValue,
                  const std::filesystem::path& file);

// Sets `key` to `value`. A null value deletes the key's line, a null key the
// section with all its lines; deleting what does not exist succeeds without
// touching the file. Names or values that a line cannot hold (line breaks,
// '=' in a key, ']' in a section name, an empty key) are refused.
bool writeProfileString(std::string_view section, const char* key, const char* value,
                        const std::filesystem::path& file);

// The names of all sections, each once, in file order.
std::vector<std::string> getProfileSectionNames(const std::filesystem::path& file);

// The key names of a section, each once, in file order; a line without '='
// counts as a key with an empty value.
std::vector<std::string> getProfileKeys(std::string_view section,
                                        const std::filesystem::path& file);

// The section's key lines as they are (quotes kept, duplicates included).
ProfileEntries getProfileSection(std::string_view section, const std::filesystem::path& file);

// Replaces the section's key lines by `entries` (appending the section when
// it is missing). Lines after its last key line are kept.
bool writeProfileSection(std::string_view section, const ProfileEntries& entries,
                         const std::filesystem::path& file);

}  // namespace plat
