#include "RIRIDLibraries/ririd/Source/QVIniFileReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string_view>

#include "platform/base/Paths.h"
#include "platform/base/TextEncoding.h"

namespace {

// A line longer than this arrives as several lines, as a reader with a
// fixed line buffer of 10240 characters would give it.
constexpr size_t kMaxLine = 10239;
constexpr int kMaxIncludeDepth = 5;
constexpr size_t kReserved = 20;

int collate(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(plat::asciiLower(a[i]));
    const auto cb = static_cast<unsigned char>(plat::asciiLower(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool collateLess(std::string_view a, std::string_view b) { return collate(a, b) < 0; }

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The value as lookups deliver it: without enclosing double quotes.
std::string_view unquoted(std::string_view value) {
  if (!value.empty() && value.front() == '"' && value.back() == '"') {
    return value.size() >= 2 ? value.substr(1, value.size() - 2) : std::string_view();
  }
  return value;
}

// Copies `text` into a buffer of `size` bytes, closed by a zero byte. A text
// that does not fit is cut before a UTF-8 character that would not fit whole.
// Returns false when the text had to be cut.
bool copyToBuffer(std::string_view text, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return text.empty();
  const auto capacity = static_cast<size_t>(size) - 1;
  if (text.size() <= capacity) {
    if (!text.empty()) std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return true;
  }
  size_t n = capacity;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  if (n > 0) std::memcpy(buffer, text.data(), n);
  std::memset(buffer + n, 0, static_cast<size_t>(size) - n);
  return false;
}

// The raw lines of a file as text mode delivers them: CR LF becomes LF, each
// line keeps its LF, a line longer than kMaxLine is cut into several.
// A folder (an include naming ".") or a file that cannot be read gives false.
bool readRawLines(const std::filesystem::path& path, std::vector<std::string>& lines) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string data;
  try {
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    return false;  // the stream buffer throws on a read error
  }
  if (in.bad()) return false;
  std::string line;
  for (size_t i = 0; i < data.size(); ++i) {
    char c = data[i];
    if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') continue;
    line += c;
    if (c == '\n' || line.size() == kMaxLine) {
      lines.push_back(std::move(line));
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return true;
}

bool isIncludeDirective(const std::string& line, std::string& name) {
  std::string packed;
  for (char c : line) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') packed += c;
  }
  static constexpr std::string_view kPrefix = "$include<";
  if (packed.size() < kPrefix.size() ||
      !plat::equalsIgnoreCase(std::string_view(packed).substr(0, kPrefix.size()), kPrefix))
    return false;
  const size_t close = packed.find('>', kPrefix.size());
  if (close == std::string::npos) return false;
  name = packed.substr(kPrefix.size(), close - kPrefix.size());
  return true;
}

// Expands the include directives of one load. Every distinct include path is
// read once and shares one read position, as an open file handle would: a
// file that includes itself is read again from its start at each level, and
// the deepest level consumes what follows the directive.
class IncludeExpander {
 public:
  IncludeExpander(std::filesystem::path folder, std::vector<std::string>& out)
      : folder_(std::move(folder)), out_(out) {}

  // Reads `file` from its start, appending its lines with their includes
  // expanded at `depth` + 1. False when `depth` exceeds the limit.
  bool read(std::vector<std::string>& lines, size_t& position, int depth) {
    if (depth > kMaxIncludeDepth) return false;
    position = 0;
    bool includesAllowed = true;
    std::string name;
    while (position < lines.size()) {
      const std::string& line = lines[position++];
      if (!isIncludeDirective(line, name)) {
        out_.push_back(line);
        continue;
      }
      OpenFile* file = open(name);
      if (file == nullptr || !includesAllowed) continue;
      if (!read(file->lines, file->position, depth + 1)) includesAllowed = false;
    }
    return true;
  }

 private:
  struct OpenFile {
    std::vector<std::string> lines;
    size_t position = 0;
  };

  OpenFile* open(const std::string& name) {
    std::string relative = plat::fromWindowsPath(name);
    while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
    const auto found = plat::findCaseInsensitive(folder_, relative);
    const std::string key = found ? found->string() : (folder_ / relative).string();
    if (auto it = files_.find(key); it != files_.end()) return it->second.get();
    auto file = std::make_unique<OpenFile>();
    if (!found || !readRawLines(*found, file->lines)) return nullptr;
    return files_.emplace(key, std::move(file)).first->second.get();
  }

  std::filesystem::path folder_;
  std::vector<std::string>& out_;
  std::map<std::string, std::unique_ptr<OpenFile>> files_;
};

}  // namespace

CQVIniFileReader::CQVIniFileReader() { sections_.reserve(kReserved); }

CQVIniFileReader::~CQVIniFileReader() = default;

void CQVIniFileReader::clear() {
  sections_.clear();
  loaded_ = false;
  path_.clear();
}

void CQVIniFileReader::invalidateCache() {
  cacheValid_ = false;
  cachedName_.clear();
  cachedIndex_ = 0;
}

const char* CQVIniFileReader::GetFileName() const { return loaded_ ? path_.c_str() : nullptr; }

bool CQVIniFileReader::LoadFromFile(const char* path) {
  if (loaded_) clear();
  invalidateCache();
  if (path == nullptr) return false;
  path_ = path;
  const std::filesystem::path top(plat::fromWindowsPath(path));
  std::vector<std::string> topLines;
  if (!readRawLines(top, topLines)) {
    path_.clear();
    return false;
  }
  std::vector<std::string> unrolled;
  IncludeExpander expander(top.parent_path(), unrolled);
  size_t position = 0;
  expander.read(topLines, position, 0);
  // The file's code page 1252 becomes UTF-8 here; the line limits above
  // count the file's own bytes.
  for (auto& line : unrolled) line = plat::cp1252ToUtf8(line);
  parse(unrolled);
  return true;
}

bool CQVIniFileReader::LoadFromMemory(const char* text, size_t n) {
  if (loaded_) clear();
  invalidateCache();
  if (text == nullptr) return false;
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < n && text[i] != '\0'; ++i) {
    const char c = text[i];
    if (c == '\r') {
      lines.push_back(std::move(line));
      line.clear();
      continue;
    }
    line += c;
    if (c == '\n' || line.size() == kMaxLine) {
      lines.push_back(std::move(line));
      line.clear();
    }
  }
  // Characters after the last line break are not read.
  parse(lines);
  return true;
}

void CQVIniFileReader::parse(const std::vector<std::string>& lines) {
  int32_t number = 0;
  CQVIniSection* current = nullptr;
  for (const std::string& raw : lines) {
    ++number;
    std::string_view line(raw);
    if (line.empty() || line[0] == '\n' || line[0] == '#' || line[0] == ';' ||
        line.starts_with("//"))
      continue;
    const bool ended = line.back() == '\n';
    if (ended) line.remove_suffix(1);
    if (line[0] == '[') {
      const size_t close = line.find(']');
      if (close != std::string_view::npos) {
        std::string name;
        for (char c : line.substr(0, close)) {
          if (c != '[') name += c;
        }
        auto it = std::find_if(sections_.begin(), sections_.end(),
                               [&](const CQVIniSection& s) { return s.name == name; });
        if (it == sections_.end()) {
          CQVIniSection section;
          section.name = std::move(name);
          section.line = number;
          section.entries.reserve(kReserved);
          sections_.push_back(std::move(section));
          current = &sections_.back();
        } else {
          current = &*it;
        }
        continue;
      }
    }
    if (current == nullptr) continue;
    const size_t eq = line.find('=');
    // Overlong lines: the fixed line buffer would have had no room for them.
    if (eq == std::string_view::npos ? (!ended && raw.size() >= kMaxLine) : eq >= kMaxLine - 1)
      continue;
    CQVIniEntry entry;
    if (eq == std::string_view::npos) {
      entry.key = trimBlanks(line);
      entry.value = entry.key;
    } else {
      entry.key = trimBlanks(line.substr(0, eq));
      entry.value = trimBlanks(line.substr(eq + 1));
    }
    entry.line = number;
    current->entries.push_back(std::move(entry));
  }
  std::stable_sort(
      sections_.begin(), sections_.end(),
      [](const CQVIniSection& a, const CQVIniSection& b) { return collateLess(a.name, b.name); });
  for (auto& s : sections_) {
    std::stable_sort(
        s.entries.begin(), s.entries.end(),
        [](const CQVIniEntry& a, const CQVIniEntry& b) { return collateLess(a.key, b.key); });
  }
  loaded_ = true;
}

int CQVIniFileReader::findSection(const char* name) const {
  if (name == nullptr) return -1;
  const auto it = std::lower_bound(
      sections_.begin(), sections_.end(), std::string_view(name),
      [](const CQVIniSection& s, std::string_view n) { return collateLess(s.name, n); });
  if (it == sections_.end() || collate(it->name, name) != 0) return -1;
  return static_cast<int>(it - sections_.begin());
}

int CQVIniFileReader::findSectionCached(const char* name) {
  if (name == nullptr) return -1;
  if (cacheValid_ && cachedName_ == name) return cachedIndex_;
  const int index = findSection(name);
  if (index >= 0) {
    cachedIndex_ = index;
    cachedName_ = name;
    cacheValid_ = true;
  }
  return index;
}

namespace {

const CQVIniEntry* findEntry(const CQVIniSection& s, const char* key) {
  if (key == nullptr) return nullptr;
  const auto it = std::lower_bound(
      s.entries.begin(), s.entries.end(), std::string_view(key),
      [](const CQVIniEntry& e, std::string_view k) { return collateLess(e.key, k); });
  if (it == s.entries.end() || collate(it->key, key) != 0) return nullptr;
  return &*it;
}

}  // namespace

int CQVIniFileReader::GetString(const char* section, const char* key, const char* defaultText,
                                char* buffer, int size) {
  if (defaultText == nullptr) defaultText = "";
  const CQVIniEntry* entry = nullptr;
  if (loaded_) {
    const int index = findSectionCached(section);
    if (index >= 0) entry = findEntry(sections_[static_cast<size_t>(index)], key);
  }
  std::string_view text = defaultText;
  int count = static_cast<int>(text.size());
  if (entry != nullptr) {
    text = unquoted(entry->value);
    count = static_cast<int>(entry->value.size());
    if (text.size() != entry->value.size()) --count;
  }
  if (!copyToBuffer(text, buffer, size)) return size > 0 ? size - 1 : 0;
  return buffer != nullptr && size > 0 ? count : 0;
}

int CQVIniFileReader::GetInt(const char* section, const char* key, int defaultValue) {
  if (!loaded_) return defaultValue;
  std::vector<char> buffer(10240);
  if (GetString(section, key, "", buffer.data(), static_cast<int>(buffer.size())) == 0)
    return defaultValue;
  errno = 0;
  const long long value = std::strtoll(buffer.data(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

int CQVIniFileReader::GetSectionNames(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  std::memset(buffer, 0, static_cast<size_t>(size));
  std::vector<const CQVIniSection*> ordered;
  ordered.reserve(sections_.size());
  for (const auto& s : sections_) ordered.push_back(&s);
  std::stable_sort(
      ordered.begin(), ordered.end(),
      [](const CQVIniSection* a, const CQVIniSection* b) { return a->line < b->line; });
  size_t p = 0;
  for (const CQVIniSection* s : ordered) {
    const size_t l = s->name.size();
    // The name, its zero byte and the list's closing zero byte must fit;
    // else the names so far stay (closed) and size - 2 says "too small".
    if (p + l + 2 > static_cast<size_t>(size)) return size - 2;
    std::memcpy(buffer + p, s->name.data(), l);
    p += l + 1;
  }
  return static_cast<int>(p);
}

int CQVIniFileReader::GetSection(const char* section, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  const int index = findSection(section);
  size_t total = 0;
  if (index >= 0) {
    for (const auto& e : sections_[static_cast<size_t>(index)].entries)
      total += e.key.size() + e.value.size() + 2;
  }
  if (index < 0) return 0;  // missing: the buffer is left as it was
  if (total >= static_cast<size_t>(size)) return size - 2;  // too small: nothing written
  char* p = buffer;
  for (const auto& e : sections_[static_cast<size_t>(index)].entries) {
    const std::string_view value = unquoted(e.value);
    std::memcpy(p, e.key.data(), e.key.size());
    p += e.key.size();
    *p++ = '=';
    if (!value.empty()) std::memcpy(p, value.data(), value.size());
    p += value.size();
    *p++ = '\0';
  }
  *p = '\0';
  return static_cast<int>(total);
}

const CQVIniSection* CQVIniFileReader::findSectionExact(const char* header) const {
  if (header == nullptr) return nullptr;
  std::string name;
  for (const char* c = header; *c != '\0' && *c != ']' && *c != '\n'; ++c) {
    if (*c != '[') name += *c;
  }
  for (const auto& s : sections_) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

bool CQVIniFileReader::copyEntry(const CQVIniSection& s, size_t index, char* key, int keySize,
                                 char* value, int valueSize) {
  copyToBuffer(s.entries[index].key, key, keySize);
  copyToBuffer(s.entries[index].value, value, valueSize);
  return true;
}

bool CQVIniFileReader::GetFirstEntry(const char* section, char* key, int keySize, char* value,
                                     int valueSize) {
  const CQVIniSection* s = findSectionExact(section);
  if (s == nullptr || s->entries.empty()) return false;
  cursor_ = 0;
  return copyEntry(*s, 0, key, keySize, value, valueSize);
}

bool CQVIniFileReader::GetNextEntry(const char* section, char* key, int keySize, char* value,
                                    int valueSize) {
  const CQVIniSection* s = findSectionExact(section);
  if (s == nullptr || static_cast<size_t>(cursor_) + 1 >= s->entries.size()) return false;
  ++cursor_;
  return copyEntry(*s, cursor_, key, keySize, value, valueSize);
}

bool CQVIniFileReader::HasSection(const char* name) const { return findSection(name) >= 0; }

uint32_t CQVIniFileReader::GetMemoryEstimate() const {
  uint32_t total = 32;
  for (const auto& s : sections_) {
    total += 16;
    if (!s.entries.empty()) {
      const auto& first = s.entries.front();
      total += static_cast<uint32_t>(s.entries.capacity() *
                                     (4 + first.key.capacity() + first.value.capacity()));
    }
  }
  return total;
}
