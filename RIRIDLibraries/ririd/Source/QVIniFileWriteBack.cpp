// Changing a reader's content and writing it back: every header and key
// keeps its line number, so a save puts each line back where it was read; a
// new key goes to the end of its section, a new section to the end of the
// file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string_view>

#include "RIRIDLibraries/ririd/Source/QVIniFileReader.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/TextEncoding.h"

namespace {

bool keyLess(const CQVIniEntry& a, const CQVIniEntry& b) {
  const size_t n = std::min(a.key.size(), b.key.size());
  for (size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(plat::asciiLower(a.key[i]));
    const auto cb = static_cast<unsigned char>(plat::asciiLower(b.key[i]));
    if (ca != cb) return ca < cb;
  }
  return a.key.size() < b.key.size();
}

bool nameLess(const CQVIniSection& a, const CQVIniSection& b) {
  CQVIniEntry x, y;
  x.key = a.name;
  y.key = b.name;
  return keyLess(x, y);
}

bool writeAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int32_t CQVIniFileReader::highestLine() const {
  int32_t highest = -1;
  for (const auto& s : sections_) {
    highest = std::max(highest, s.line);
    for (const auto& e : s.entries) highest = std::max(highest, e.line);
  }
  return highest;
}

int CQVIniFileReader::WriteString(const char* section, const char* key, const char* value) {
  if (section == nullptr) return 0;
  // The name as a header gives it, for the lookup as well as for a new
  // section, so that "[Name]" written twice stays one section.
  std::string name;
  for (const char* c = section; *c != '\0' && *c != ']'; ++c) {
    if (*c != '[') name += *c;
  }
  const int index = findSection(name.c_str());
  if (index < 0) {
    if (key == nullptr || value == nullptr) return 0;
    const int32_t last = highestLine();
    CQVIniSection created;
    created.name = std::move(name);
    created.line = last + 2;
    created.entries.reserve(20);
    created.entries.push_back({key, value, last + 3});
    sections_.insert(std::upper_bound(sections_.begin(), sections_.end(), created, nameLess),
                     std::move(created));
    invalidateCache();
    modified_ = true;
    return 1;
  }

  auto& s = sections_[static_cast<size_t>(index)];
  auto shift = [this](int32_t above, int32_t delta, bool headersToo) {
    for (auto& other : sections_) {
      if (headersToo && other.line > above) other.line += delta;
      for (auto& e : other.entries) {
        if (e.line > above) e.line += delta;
      }
    }
  };

  if (key == nullptr) {
    const int32_t first = s.line;
    int32_t last = s.line;
    for (const auto& e : s.entries) last = std::max(last, e.line);
    sections_.erase(sections_.begin() + index);
    shift(last, -(last - first + 1), true);
    invalidateCache();
    modified_ = true;
    return 1;
  }

  CQVIniEntry probe;
  probe.key = key;
  auto it = std::lower_bound(s.entries.begin(), s.entries.end(), probe, keyLess);
  const bool found = it != s.entries.end() && !keyLess(probe, *it);
  if (found) {
    if (value == nullptr) {
      const int32_t line = it->line;
      s.entries.erase(it);
      shift(line, -1, true);
    } else {
      it->value = value;
    }
    modified_ = true;
    return 1;
  }
  if (value == nullptr) return 0;

  int32_t next = s.line;
  for (const auto& e : s.entries) next = std::max(next, e.line);
  ++next;
  for (auto& other : sections_) {
    if (other.line >= next) ++other.line;
    for (auto& e : other.entries) {
      if (e.line > next) ++e.line;
    }
  }
  probe.value = value;
  probe.line = next;
  s.entries.insert(std::upper_bound(s.entries.begin(), s.entries.end(), probe, keyLess),
                   std::move(probe));
  modified_ = true;
  return 1;
}

bool CQVIniFileReader::WriteSection(const char* section, const char* pairs) {
  if (section == nullptr || pairs == nullptr) return false;
  for (const char* pair = pairs; *pair != '\0'; pair += std::strlen(pair) + 1) {
    const char* eq = std::strchr(pair, '=');
    if (eq == nullptr) return false;
    const std::string key(pair, eq);
    if (WriteString(section, key.c_str(), eq + 1) == 0) return false;
  }
  return true;
}

bool CQVIniFileReader::CopyFrom(const CQVIniFileReader& other) {
  if (&other == this) return true;
  for (const auto& s : other.sections_) {
    for (const auto& e : s.entries) WriteString(s.name.c_str(), e.key.c_str(), e.value.c_str());
  }
  return true;
}

bool CQVIniFileReader::Save() {
  if (!loaded_ || !modified_ || path_.empty()) return false;

  std::map<int32_t, std::string> lines;
  for (const auto& s : sections_) {
    if (s.entries.empty() || s.name.empty()) continue;
    bool put = false;
    for (const auto& e : s.entries) {
      if (e.key.empty()) continue;
      lines[e.line] = e.key + "=" + e.value + "\r\n";
      put = true;
    }
    if (put) lines[s.line] = "[" + s.name + "]\r\n";
  }
  std::string text;
  bool first = true;
  int32_t previous = 0;
  for (const auto& [number, line] : lines) {
    // Lines without text become one blank line each run, none at the start.
    if (!first && number != previous + 1) text += "\r\n";
    text += line;
    first = false;
    previous = number;
  }
  const std::string bytes = plat::utf8ToCp1252(text);

  // Write beside the file and rename over it, so that a failed write leaves
  // the old file as it was.
  const std::filesystem::path target(plat::fromWindowsPath(path_));
  std::string temp =
      (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    plat::log(plat::LogLevel::Warning, "cannot create a temporary file for %s: %s", path_.c_str(),
              std::strerror(errno));
    return false;
  }
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) ::fchmod(fd, info.st_mode & 07777);
  bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    plat::log(plat::LogLevel::Warning, "cannot write %s: %s", path_.c_str(), std::strerror(errno));
    ::unlink(temp.c_str());
    return false;
  }
  modified_ = false;
  return true;
}
