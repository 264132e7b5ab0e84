#include "core/MemIniInterface.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/base/Log.h"
#include "platform/base/TextEncoding.h"

namespace {

constexpr size_t kMaxLine = 1023;
constexpr size_t kMaxSectionName = 255;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool equalNoCase(const char* a, size_t an, const char* b, size_t bn) {
  if (an != bn) return false;
  for (size_t i = 0; i < an; ++i)
    if (plat::asciiLower(a[i]) != plat::asciiLower(b[i])) return false;
  return true;
}

}  // namespace

CMemIniInterface::CMemIniInterface(const char* path, int byteLimit, int rememberPosition)
    : remember_(rememberPosition != 0) {
  if (!path) return;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return;
  long length = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
  if (length > 0 && std::fseek(f, 0, SEEK_SET) == 0) {
    size_t n = static_cast<size_t>(length);
    if (byteLimit > 0 && static_cast<size_t>(byteLimit) < n) n = static_cast<size_t>(byteLimit);
    try {
      bytes_.resize(n);
      bytes_.resize(std::fread(bytes_.data(), 1, n, f));
    } catch (const std::bad_alloc&) {
      bytes_.clear();
      plat::log(plat::LogLevel::Error, "ini: no memory for %s (%ld bytes)", path, length);
    }
  }
  std::fclose(f);
  const void* nul = std::memchr(bytes_.data(), '\0', bytes_.size());
  textEnd_ =
      nul ? static_cast<size_t>(static_cast<const char*>(nul) - bytes_.data()) : bytes_.size();
}

CMemIniInterface::Scan CMemIniInterface::scan(size_t from, size_t to, bool inSection,
                                              const char* section, const char* key, char* out,
                                              int size, int* length) {
  size_t keyLen = std::strlen(key);
  // A key ending in blanks matches every name that begins with the rest.
  bool prefix = false;
  while (keyLen > 0 && isBlank(key[keyLen - 1])) --keyLen, prefix = true;
  const size_t sectionLen = std::strlen(section);
  const char* b = bytes_.data();
  size_t pos = from;
  to = std::min(to, textEnd_);
  while (pos < to) {
    if (!inSection) {
      // Outside a wanted section only headers matter: jump to the next '['
      // that begins a line.
      size_t at = pos;
      for (;;) {
        const void* p = std::memchr(b + at, '[', to - at);
        if (!p) return Scan::End;
        at = static_cast<size_t>(static_cast<const char*>(p) - b);
        if (at == pos || b[at - 1] == '\n' || b[at - 1] == '\r') break;
        ++at;
      }
      pos = at;
    }
    const size_t lineStart = pos;
    // The text ends at the first NUL (textEnd_), so a line ends at CR or LF.
    const char* nl = static_cast<const char*>(std::memchr(b + pos, '\n', textEnd_ - pos));
    size_t end = nl ? static_cast<size_t>(nl - b) : textEnd_;
    if (const void* cr = std::memchr(b + pos, '\r', end - pos))
      end = static_cast<size_t>(static_cast<const char*>(cr) - b);
    size_t next = end;
    while (next < textEnd_ && (b[next] == '\r' || b[next] == '\n')) ++next;
    const size_t usedEnd = std::min(end, lineStart + kMaxLine);
    pos = next;
    if (usedEnd == lineStart || b[lineStart] == ';') continue;
    if (b[lineStart] == '[') {
      size_t close = usedEnd;
      for (size_t i = usedEnd; i > lineStart + 1; --i)
        if (b[i - 1] == ']') {
          close = i - 1;
          break;
        }
      const char* name = b + lineStart + 1;
      const size_t nameLen = close - lineStart - 1;
      inSection = equalNoCase(name, nameLen, section, sectionLen);
      if (inSection) {
        sectionOffset_ = static_cast<long>(lineStart);
        if (remember_) {
          lastSection_.assign(section, std::min(sectionLen, kMaxSectionName));
          keyOffset_ = static_cast<long>(lineStart);
        }
      }
      continue;
    }
    if (!inSection) continue;
    const char* line = b + lineStart;
    const size_t lineLen = usedEnd - lineStart;
    const void* eq = std::memchr(line, '=', lineLen);
    if (!eq) continue;
    size_t nameEnd = static_cast<const char*>(eq) - line;
    size_t valueBegin = nameEnd + 1;
    while (nameEnd > 0 && isBlank(line[nameEnd - 1])) --nameEnd;
    while (valueBegin < lineLen && isBlank(line[valueBegin])) ++valueBegin;
    size_t valueEnd = lineLen;
    while (valueEnd > valueBegin && isBlank(line[valueEnd - 1])) --valueEnd;
    const bool match = prefix ? (nameEnd >= keyLen && equalNoCase(line, keyLen, key, keyLen))
                              : equalNoCase(line, nameEnd, key, keyLen);
    if (!match) continue;
    size_t n = valueEnd - valueBegin;
    if (size <= 0)
      n = 0;
    else if (n > static_cast<size_t>(size - 1))
      n = static_cast<size_t>(size - 1);
    if (size > 0) {
      std::memcpy(out, line + valueBegin, n);
      out[n] = '\0';
    }
    if (remember_) keyOffset_ = static_cast<long>(next);
    *length = static_cast<int>(n);
    return Scan::Found;
  }
  return Scan::End;
}

int CMemIniInterface::GetString(const char* section, const char* key, const char* defaultValue,
                                char* out, int size) {
  auto fallback = [&] {
    if (out && size > 0)
      std::snprintf(out, static_cast<size_t>(size), "%s", defaultValue ? defaultValue : "");
    return 0;
  };
  if (!section || !key || !out || size <= 0 || bytes_.empty()) return fallback();
  const long total = static_cast<long>(bytes_.size());
  size_t start = 0;
  bool inSection = false;
  if (keyOffset_ < 0 || keyOffset_ > total) keyOffset_ = -1;
  if (sectionOffset_ < 0 || sectionOffset_ > total) sectionOffset_ = -1;
  if (remember_ && keyOffset_ >= 0) {
    if (lastSection_ == section) {
      start = static_cast<size_t>(keyOffset_);
      inSection = true;
    } else {
      keyOffset_ = -1;
    }
  }
  if (start == 0 && !inSection && sectionOffset_ >= 0) start = static_cast<size_t>(sectionOffset_);
  int length = 0;
  if (scan(start, bytes_.size(), inSection, section, key, out, size, &length) == Scan::Found)
    return length;
  // Once more from the start up to where this scan began.
  if (start > 0 && scan(0, start, false, section, key, out, size, &length) == Scan::Found)
    return length;
  return fallback();
}

int CMemIniInterface::GetInt(const char* section, const char* key, int defaultValue) {
  char text[100];
  if (GetString(section, key, "", text, sizeof text) == 0) return defaultValue;
  long value = 0;
  if (std::sscanf(text, "%ld", &value) != 1) return defaultValue;
  return static_cast<int>(value);
}

double CMemIniInterface::GetDouble(const char* section, const char* key, double defaultValue) {
  char text[100];
  if (GetString(section, key, "", text, sizeof text) == 0) return defaultValue;
  double value = 0;
  if (std::sscanf(text, "%lf", &value) != 1) return defaultValue;
  return value;
}
