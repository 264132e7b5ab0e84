#include "platform/base/Profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "platform/base/Log.h"
#include "platform/base/TextEncoding.h"

namespace plat {
namespace fs = std::filesystem;
namespace {

// --- Parsing ----------------------------------------------------------------

enum class LineKind { Blank, Comment, Header, BadHeader, Key, EmptyKey, NoEquals };

// Offsets into ParsedFile::bytes (views would dangle when the string moves).
struct Line {
  size_t begin = 0;  // first byte
  size_t end = 0;    // end of the text, before the line break
  size_t next = 0;   // first byte of the following line
  LineKind kind = LineKind::Blank;
  size_t nameBegin = 0, nameEnd = 0;    // trimmed section or key name
  size_t valueBegin = 0, valueEnd = 0;  // trimmed value
};

struct Section {
  size_t header = 0;   // line index of the header
  size_t end = 0;      // line index one past the section's last line
  size_t lastKey = 0;  // last key-like line, or the header when there is none
  std::unordered_map<std::string, size_t> keys;  // folded name -> first key line
};

struct ParsedFile {
  std::string bytes;
  std::vector<Line> lines;
  std::vector<Section> sections;                         // file order, duplicates too
  std::unordered_map<std::string, size_t> firstSection;  // folded name -> index
  std::string lineBreak = "\r\n";                        // the file's style; new files CR LF

  std::string_view text(size_t begin, size_t end) const {
    return std::string_view(bytes).substr(begin, end - begin);
  }
  std::string_view name(const Line& l) const { return text(l.nameBegin, l.nameEnd); }
  std::string_view value(const Line& l) const { return text(l.valueBegin, l.valueEnd); }
  size_t lineStart(size_t index) const {
    return index < lines.size() ? lines[index].begin : bytes.size();
  }
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::pair<size_t, size_t> trimmed(const std::string& s, size_t begin, size_t end) {
  while (begin < end && isBlank(s[begin])) ++begin;
  while (end > begin && isBlank(s[end - 1])) --end;
  return {begin, end};
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string folded(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = asciiLower(c);
  return out;
}

void classify(ParsedFile& pf, Line& line, size_t lineNumber, const fs::path& file) {
  const std::string& b = pf.bytes;
  auto [tb, te] = trimmed(b, line.begin, line.end);
  // Searches stay within the line, so a long file of odd lines parses in linear time.
  auto findInLine = [&, tb = tb, te = te](char c) {
    size_t at = std::string_view(b).substr(tb, te - tb).find(c);
    return at == std::string_view::npos ? std::string::npos : tb + at;
  };
  if (tb == te) {
    line.kind = LineKind::Blank;
  } else if (b[tb] == ';') {
    line.kind = LineKind::Comment;
  } else if (b[tb] == '[') {
    size_t close = findInLine(']');
    if (close == std::string::npos) {
      line.kind = LineKind::BadHeader;
      log(LogLevel::Warning, "%s:%zu: section header without ']' ignored", file.c_str(),
          lineNumber);
      return;
    }
    line.kind = LineKind::Header;
    std::tie(line.nameBegin, line.nameEnd) = trimmed(b, tb + 1, close);
  } else {
    size_t eq = findInLine('=');
    if (eq == std::string::npos) {
      line.kind = LineKind::NoEquals;
      line.nameBegin = tb;
      line.nameEnd = te;
      return;
    }
    std::tie(line.nameBegin, line.nameEnd) = trimmed(b, tb, eq);
    std::tie(line.valueBegin, line.valueEnd) = trimmed(b, eq + 1, te);
    line.kind = line.nameBegin == line.nameEnd ? LineKind::EmptyKey : LineKind::Key;
  }
}

std::shared_ptr<const ParsedFile> parse(std::string bytes, const fs::path& file) {
  auto pf = std::make_shared<ParsedFile>();
  pf->bytes = std::move(bytes);
  const std::string& b = pf->bytes;
  bool styleKnown = false;
  Section* current = nullptr;
  size_t pos = 0;
  while (pos < b.size()) {
    Line line;
    line.begin = pos;
    size_t nl = b.find('\n', pos);
    if (nl == std::string::npos) {
      line.end = line.next = b.size();
    } else {
      line.end = (nl > pos && b[nl - 1] == '\r') ? nl - 1 : nl;
      line.next = nl + 1;
      if (!styleKnown) {
        pf->lineBreak = line.end < nl ? "\r\n" : "\n";
        styleKnown = true;
      }
    }
    pos = line.next;
    classify(*pf, line, pf->lines.size() + 1, file);
    size_t index = pf->lines.size();
    if (line.kind == LineKind::Header) {
      if (current) current->end = index;
      pf->sections.push_back(Section{index, index, index, {}});
      current = &pf->sections.back();
      pf->firstSection.emplace(folded(pf->name(line)), pf->sections.size() - 1);
    } else if (current && (line.kind == LineKind::Key || line.kind == LineKind::EmptyKey ||
                           line.kind == LineKind::NoEquals)) {
      current->lastKey = index;
      if (line.kind == LineKind::Key) current->keys.emplace(folded(pf->name(line)), index);
    }
    pf->lines.push_back(line);
  }
  if (current) current->end = pf->lines.size();
  return pf;
}

// Names and values as the file holds them: code page 1252, trimmed.
std::string fileText(std::string_view utf8) { return utf8ToCp1252(trimmed(utf8)); }

const Section* findSection(const ParsedFile& pf, std::string_view cpName) {
  auto it = pf.firstSection.find(folded(cpName));
  return it == pf.firstSection.end() ? nullptr : &pf.sections[it->second];
}

const Line* findKey(const ParsedFile& pf, const Section& section, std::string_view cpKey) {
  auto it = section.keys.find(folded(cpKey));
  return it == section.keys.end() ? nullptr : &pf.lines[it->second];
}

std::optional<std::string_view> findValue(const ParsedFile& pf, std::string_view section,
                                          std::string_view key) {
  const Section* s = findSection(pf, fileText(section));
  if (!s) return std::nullopt;
  const Line* l = findKey(pf, *s, fileText(key));
  if (!l) return std::nullopt;
  std::string_view v = pf.value(*l);
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return v;
}

// --- The cache --------------------------------------------------------------

// Time stamps tick in steps of up to a few milliseconds (seconds on some file
// systems), so a same-size rewrite within one step keeps the stamp. Files
// changed this recently are compared byte for byte instead of trusted.
constexpr int64_t kRacyNanoseconds = 2'000'000'000;

struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t mtime = 0;  // nanoseconds
  int64_t ctime = 0;
  bool operator==(const FileStamp&) const = default;
};

int64_t nanoseconds(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

FileStamp stampOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

bool isRacy(const FileStamp& stamp) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return nanoseconds(now) - std::max(stamp.mtime, stamp.ctime) < kRacyNanoseconds;
}

struct CacheEntry {
  FileStamp stamp;
  bool racy = false;
  std::shared_ptr<const ParsedFile> parsed;
};

struct ProfileState {
  std::mutex mutex;
  std::unordered_map<std::string, CacheEntry> cache;
  const ParsedFile empty{};
};

ProfileState& state() {
  static ProfileState s;
  return s;
}

std::string cacheKey(const fs::path& file) {
  std::error_code ec;
  fs::path absolute = fs::absolute(file, ec);
  return (ec ? file : absolute).lexically_normal().string();
}

bool readWhole(const fs::path& file, std::string& bytes, FileStamp& stamp) {
  // Non-blocking, so that a FIFO put in a file's place cannot hang the caller.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    stamp = stampOf(st);
    bytes.resize(static_cast<size_t>(st.st_size) + 1);  // one more, to notice growth
    size_t done = 0;
    for (;;) {
      if (done == bytes.size()) bytes.resize(bytes.size() * 2);
      ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    bytes.resize(done);
  }
  int saved = errno;
  ::close(fd);
  errno = saved;
  return ok;
}

// The parsed file, from the cache when its stamp still matches. Lock held.
const ParsedFile& load(const fs::path& file) {
  ProfileState& s = state();
  std::string key = cacheKey(file);
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    if (errno != ENOENT && errno != ENOTDIR)
      log(LogLevel::Warning, "profile %s: %s", file.c_str(), std::strerror(errno));
    s.cache.erase(key);
    return s.empty;
  }
  if (!S_ISREG(st.st_mode)) {
    log(LogLevel::Warning, "profile %s is not a regular file", file.c_str());
    s.cache.erase(key);
    return s.empty;
  }
  auto it = s.cache.find(key);
  if (it != s.cache.end() && it->second.stamp == stampOf(st) && !it->second.racy)
    return *it->second.parsed;

  std::string bytes;
  FileStamp stamp;
  if (!readWhole(file, bytes, stamp)) {
    log(LogLevel::Warning, "profile %s cannot be read: %s", file.c_str(), std::strerror(errno));
    s.cache.erase(key);
    return s.empty;
  }
  CacheEntry& entry = s.cache[key];
  if (!entry.parsed || entry.parsed->bytes != bytes) entry.parsed = parse(std::move(bytes), file);
  entry.stamp = stamp;
  entry.racy = isRacy(stamp);
  return *entry.parsed;
}

// --- Writing ----------------------------------------------------------------

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes a sibling temporary file and renames it over `target`.
bool replaceFile(const fs::path& target, const std::string& bytes, std::optional<mode_t> mode) {
  fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  static unsigned counter = 0;
  fs::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = folder / ("." + target.filename().string() + ".tmp" + std::to_string(::getpid()) + "-" +
                     std::to_string(counter++));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    log(LogLevel::Warning, "profile %s not written: cannot create a file in %s: %s", target.c_str(),
        folder.c_str(), std::strerror(errno));
    return false;
  }
  bool ok = writeAll(fd, bytes) && (!mode || ::fchmod(fd, *mode & 07777) == 0) && ::fsync(fd) == 0;
  int saved = errno;
  ok = (::close(fd) == 0) && ok;
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    log(LogLevel::Warning, "profile %s not written: %s", target.c_str(), std::strerror(saved));
    return false;
  }
  // The rename itself must reach the disk too.
  int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

// Replaces bytes [begin, end) of the file by `text`.
struct Splice {
  size_t begin = 0;
  size_t end = 0;
  std::string text;
};

using Edit = std::function<std::optional<Splice>(const ParsedFile&)>;

// Applies `edit` to the file under the lock; an edit without a splice leaves
// the file alone (and does not create it).
bool modify(const fs::path& file, const Edit& edit) {
  ProfileState& s = state();
  std::lock_guard lock(s.mutex);

  // Through a symbolic link, the file it points to is replaced, not the link.
  fs::path target = file;
  std::error_code ec;
  if (fs::is_symlink(file, ec)) {
    fs::path real = fs::canonical(file, ec);
    if (!ec) target = real;
  }

  std::optional<mode_t> mode;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      log(LogLevel::Warning, "profile %s not written: not a regular file", file.c_str());
      return false;
    }
    if ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) {
      log(LogLevel::Warning, "profile %s not written: the file is read-only", file.c_str());
      return false;
    }
    mode = st.st_mode;
  } else if (errno != ENOENT) {
    log(LogLevel::Warning, "profile %s not written: %s", file.c_str(), std::strerror(errno));
    return false;
  }

  const ParsedFile& pf = mode ? load(file) : s.empty;
  if (mode && pf.bytes.size() != static_cast<size_t>(st.st_size)) {
    log(LogLevel::Warning, "profile %s not written: it could not be read", file.c_str());
    return false;
  }
  std::optional<Splice> splice = edit(pf);
  if (!splice) return true;

  if (!mode) {
    fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, ec)) {
      log(LogLevel::Warning, "profile %s not written: folder %s does not exist", file.c_str(),
          folder.c_str());
      return false;
    }
  }

  std::string bytes =
      pf.bytes.substr(0, splice->begin) + splice->text + pf.bytes.substr(splice->end);
  if (mode && bytes == pf.bytes) return true;
  if (!replaceFile(target, bytes, mode)) return false;

  std::string key = cacheKey(file);
  if (::stat(file.c_str(), &st) == 0) {
    CacheEntry& entry = s.cache[key];
    entry.stamp = stampOf(st);
    entry.racy = isRacy(entry.stamp);
    entry.parsed = parse(std::move(bytes), file);
  } else {
    s.cache.erase(key);
  }
  return true;
}

bool validName(std::string_view what, std::string_view name, const char* forbidden,
               const fs::path& file) {
  if (name.find_first_of(forbidden) == std::string_view::npos) return true;
  log(LogLevel::Warning, "profile %s not written: %.*s \"%.*s\" cannot be stored in a line",
      file.c_str(), static_cast<int>(what.size()), what.data(), static_cast<int>(name.size()),
      name.data());
  return false;
}

bool validKey(std::string_view key, const fs::path& file) {
  if (!validName("key", key, "\r\n=", file)) return false;
  if (key.empty() || key.front() == '[' || key.front() == ';') {
    log(LogLevel::Warning, "profile %s not written: key \"%.*s\" cannot be stored in a line",
        file.c_str(), static_cast<int>(key.size()), key.data());
    return false;
  }
  return true;
}

// A line break before an insertion after `line`, when that line has none.
std::string breakAfter(const ParsedFile& pf, const Line& line) {
  return line.end == line.next ? pf.lineBreak : std::string();
}

std::string keyLine(const std::string& key, const std::string& value) { return key + "=" + value; }

}  // namespace

// --- Reading ----------------------------------------------------------------

std::string getProfileString(std::string_view section, std::string_view key,
                             std::string_view defaultValue, const fs::path& file,
                             size_t bufferSize) {
  if (bufferSize == 0) return {};
  size_t limit = bufferSize - 1;
  {
    std::lock_guard lock(state().mutex);
    const ParsedFile& pf = load(file);
    if (std::optional<std::string_view> v = findValue(pf, section, key))
      return cp1252ToUtf8(v->substr(0, limit));
  }
  // The default is cut after `limit` characters, not bytes.
  size_t chars = 0;
  for (size_t i = 0; i < defaultValue.size(); ++i) {
    if ((static_cast<unsigned char>(defaultValue[i]) & 0xC0) == 0x80) continue;
    if (chars++ == limit) return std::string(defaultValue.substr(0, i));
  }
  return std::string(defaultValue);
}

int getProfileInt(std::string_view section, std::string_view key, int defaultValue,
                  const fs::path& file) {
  std::lock_guard lock(state().mutex);
  std::optional<std::string_view> v = findValue(load(file), section, key);
  if (!v || v->empty()) return defaultValue;
  size_t i = 0;
  bool negative = false;
  if ((*v)[0] == '-' || (*v)[0] == '+') {
    negative = (*v)[0] == '-';
    ++i;
  }
  uint32_t n = 0;  // wraps on overflow instead of being undefined
  for (; i < v->size() && (*v)[i] >= '0' && (*v)[i] <= '9'; ++i)
    n = n * 10 + static_cast<uint32_t>((*v)[i] - '0');
  return static_cast<int>(negative ? 0u - n : n);
}

std::vector<std::string> getProfileSectionNames(const fs::path& file) {
  std::lock_guard lock(state().mutex);
  const ParsedFile& pf = load(file);
  std::vector<std::string> names;
  for (size_t i = 0; i < pf.sections.size(); ++i) {
    std::string_view name = pf.name(pf.lines[pf.sections[i].header]);
    if (pf.firstSection.at(folded(name)) == i) names.push_back(cp1252ToUtf8(name));
  }
  return names;
}

std::vector<std::string> getProfileKeys(std::string_view section, const fs::path& file) {
  std::lock_guard lock(state().mutex);
  const ParsedFile& pf = load(file);
  std::vector<std::string> keys;
  const Section* s = findSection(pf, fileText(section));
  if (!s) return keys;
  std::unordered_set<std::string> seen;
  for (size_t i = s->header + 1; i < s->end; ++i) {
    const Line& l = pf.lines[i];
    if (l.kind != LineKind::Key && l.kind != LineKind::NoEquals) continue;
    if (seen.insert(folded(pf.name(l))).second) keys.push_back(cp1252ToUtf8(pf.name(l)));
  }
  return keys;
}

ProfileEntries getProfileSection(std::string_view section, const fs::path& file) {
  std::lock_guard lock(state().mutex);
  const ParsedFile& pf = load(file);
  ProfileEntries entries;
  const Section* s = findSection(pf, fileText(section));
  if (!s) return entries;
  for (size_t i = s->header + 1; i < s->end; ++i) {
    const Line& l = pf.lines[i];
    if (l.kind == LineKind::Key || l.kind == LineKind::NoEquals)
      entries.emplace_back(cp1252ToUtf8(pf.name(l)), cp1252ToUtf8(pf.value(l)));
  }
  return entries;
}

// --- Writing ----------------------------------------------------------------

bool writeProfileString(std::string_view section, const char* key, const char* value,
                        const fs::path& file) {
  std::string sec = fileText(section);
  if (!validName("section", sec, "\r\n]", file)) return false;
  std::string k = key ? fileText(key) : std::string();
  if (key && !validKey(k, file)) return false;
  std::string v = value ? fileText(value) : std::string();
  if (value && !validName("value", v, "\r\n", file)) return false;

  return modify(file, [&](const ParsedFile& pf) -> std::optional<Splice> {
    const Section* s = findSection(pf, sec);
    if (!key) {
      if (!s) return std::nullopt;
      return Splice{pf.lines[s->header].begin, pf.lineStart(s->end), {}};
    }
    const Line* l = s ? findKey(pf, *s, k) : nullptr;
    if (!value) {
      if (!l) return std::nullopt;
      return Splice{l->begin, l->next, {}};
    }
    if (l) return Splice{l->begin, l->end, keyLine(std::string(pf.name(*l)), v)};
    if (s) {
      const Line& after = pf.lines[s->lastKey];
      return Splice{after.next, after.next, breakAfter(pf, after) + keyLine(k, v) + pf.lineBreak};
    }
    std::string text;
    if (!pf.bytes.empty() && pf.bytes.back() != '\n') text = pf.lineBreak;
    text += "[" + sec + "]" + pf.lineBreak + keyLine(k, v) + pf.lineBreak;
    return Splice{pf.bytes.size(), pf.bytes.size(), std::move(text)};
  });
}

bool writeProfileSection(std::string_view section, const ProfileEntries& entries,
                         const fs::path& file) {
  std::string sec = fileText(section);
  if (!validName("section", sec, "\r\n]", file)) return false;
  std::vector<std::string> lines;
  for (const auto& [key, value] : entries) {
    std::string k = fileText(key), v = fileText(value);
    if (!validKey(k, file) || !validName("value", v, "\r\n", file)) return false;
    lines.push_back(keyLine(k, v));
  }

  return modify(file, [&](const ParsedFile& pf) -> std::optional<Splice> {
    std::string body;
    for (const std::string& line : lines) body += line + pf.lineBreak;
    if (const Section* s = findSection(pf, sec)) {
      const Line& header = pf.lines[s->header];
      size_t end = s->lastKey == s->header ? header.next : pf.lines[s->lastKey].next;
      if (!body.empty()) body.insert(0, breakAfter(pf, header));
      return Splice{header.next, end, std::move(body)};
    }
    std::string text;
    if (!pf.bytes.empty() && pf.bytes.back() != '\n') text = pf.lineBreak;
    text += "[" + sec + "]" + pf.lineBreak + body;
    return Splice{pf.bytes.size(), pf.bytes.size(), std::move(text)};
  });
}

}  // namespace plat
