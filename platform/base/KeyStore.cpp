#include "platform/base/KeyStore.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/Profile.h"
#include "platform/base/TextEncoding.h"

namespace plat {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr size_t kWholeValue = std::numeric_limits<size_t>::max();

void appendEscape(std::string& out, unsigned char c) {
  out += '%';
  out += kHexDigits[c >> 4];
  out += kHexDigits[c & 15];
}

bool isUnsafe(unsigned char c) { return c < 0x20 || c >= 0x7F || c == '%'; }

// Key path components and value names; the empty (default) value name is "@".
std::string encodeName(std::string_view name) {
  if (name.empty()) return "@";
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    bool edge = i == 0 || i + 1 == name.size();
    if (isUnsafe(c) || c == '=' || c == '[' || c == ']' || c == ';' || c == '\\' ||
        (edge && (c == ' ' || c == '\t')) || (i == 0 && c == '@'))
      appendEscape(out, c);
    else
      out += static_cast<char>(c);
  }
  return out;
}

// Texts follow the type prefix, so only a trailing blank would be trimmed away.
std::string encodeText(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (isUnsafe(c) || (i + 1 == text.size() && (c == ' ' || c == '\t')))
      appendEscape(out, c);
    else
      out += static_cast<char>(c);
  }
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return std::nullopt;
    int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

std::optional<std::string> decodeName(std::string_view name) {
  if (name == "@") return std::string();
  return unescape(name);
}

const char* rootName(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::LocalMachine:
      return "HKEY_LOCAL_MACHINE";
    case RegistryRoot::CurrentUser:
      return "HKEY_CURRENT_USER";
    case RegistryRoot::ClassesRoot:
      return "HKEY_CLASSES_ROOT";
  }
  return "";
}

// "SOFTWARE\Orvanta\" below HKLM -> "HKEY_LOCAL_MACHINE\SOFTWARE\Orvanta".
// Empty components (doubled or outer backslashes) are dropped.
std::string sectionName(RegistryRoot root, std::string_view keyPath, size_t* depth = nullptr) {
  std::string section = rootName(root);
  size_t components = 0;
  size_t start = 0;
  while (start <= keyPath.size()) {
    size_t end = std::min(keyPath.find('\\', start), keyPath.size());
    if (end > start) {
      section += '\\';
      section += encodeName(keyPath.substr(start, end - start));
      ++components;
    }
    start = end + 1;
  }
  if (depth) *depth = components;
  return section;
}

// True for `name` itself and the sections of its subkeys.
bool isAtOrBelow(std::string_view name, std::string_view section) {
  if (name.size() < section.size() || !equalsIgnoreCase(name.substr(0, section.size()), section))
    return false;
  return name.size() == section.size() || name[section.size()] == '\\';
}

bool isKnownType(std::string_view type) {
  return equalsIgnoreCase(type, "sz") || equalsIgnoreCase(type, "dword") ||
         equalsIgnoreCase(type, "hex");
}

}  // namespace

KeyStore::KeyStore() : KeyStore(configFolder() / "registry.ini") {}

KeyStore::KeyStore(std::filesystem::path file) : file_(std::move(file)) {}

std::optional<std::string> KeyStore::query(RegistryRoot root, std::string_view keyPath,
                                           std::string_view valueName,
                                           std::string_view type) const {
  std::string section = sectionName(root, keyPath);
  std::string name = encodeName(valueName);
  std::string raw;
  {
    std::lock_guard lock(mutex_);
    raw = getProfileString(section, name, "", file_, kWholeValue);
  }
  if (raw.empty()) return std::nullopt;
  size_t colon = raw.find(':');
  if (colon == std::string::npos || !isKnownType(std::string_view(raw).substr(0, colon))) {
    log(LogLevel::Warning, "key store %s: value %s of [%s] has no known type", file_.c_str(),
        name.c_str(), section.c_str());
    return std::nullopt;
  }
  if (!equalsIgnoreCase(std::string_view(raw).substr(0, colon), type)) return std::nullopt;
  return raw.substr(colon + 1);
}

std::optional<std::string> KeyStore::queryString(RegistryRoot root, std::string_view keyPath,
                                                 std::string_view valueName) const {
  std::optional<std::string> raw = query(root, keyPath, valueName, "sz");
  if (!raw) return std::nullopt;
  std::optional<std::string> text = unescape(*raw);
  if (!text)
    log(LogLevel::Warning, "key store %s: text of %s is damaged", file_.c_str(),
        sectionName(root, keyPath).c_str());
  return text;
}

std::optional<uint32_t> KeyStore::queryDword(RegistryRoot root, std::string_view keyPath,
                                             std::string_view valueName) const {
  std::optional<std::string> raw = query(root, keyPath, valueName, "dword");
  if (!raw) return std::nullopt;
  uint32_t value = 0;
  bool valid = !raw->empty() && raw->size() <= 8;
  for (char c : *raw) {
    int digit = hexValue(c);
    if (digit < 0) valid = false;
    value = value * 16 + static_cast<uint32_t>(std::max(digit, 0));
  }
  if (!valid) {
    log(LogLevel::Warning, "key store %s: number of %s is damaged", file_.c_str(),
        sectionName(root, keyPath).c_str());
    return std::nullopt;
  }
  return value;
}

std::optional<std::vector<uint8_t>> KeyStore::queryBinary(RegistryRoot root,
                                                          std::string_view keyPath,
                                                          std::string_view valueName) const {
  std::optional<std::string> raw = query(root, keyPath, valueName, "hex");
  if (!raw) return std::nullopt;
  std::vector<uint8_t> bytes;
  bool valid = raw->size() % 2 == 0;
  for (size_t i = 0; valid && i < raw->size(); i += 2) {
    int hi = hexValue((*raw)[i]), lo = hexValue((*raw)[i + 1]);
    valid = hi >= 0 && lo >= 0;
    bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  if (!valid) {
    log(LogLevel::Warning, "key store %s: bytes of %s are damaged", file_.c_str(),
        sectionName(root, keyPath).c_str());
    return std::nullopt;
  }
  return bytes;
}

bool KeyStore::set(RegistryRoot root, std::string_view keyPath, std::string_view valueName,
                   const std::string& encoded) {
  std::lock_guard lock(mutex_);
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  if (ec) {
    log(LogLevel::Warning, "key store %s: cannot create its folder: %s", file_.c_str(),
        ec.message().c_str());
    return false;
  }
  return writeProfileString(sectionName(root, keyPath), encodeName(valueName).c_str(),
                            encoded.c_str(), file_);
}

bool KeyStore::setString(RegistryRoot root, std::string_view keyPath, std::string_view valueName,
                         std::string_view value) {
  return set(root, keyPath, valueName, "sz:" + encodeText(value));
}

bool KeyStore::setDword(RegistryRoot root, std::string_view keyPath, std::string_view valueName,
                        uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "dword:%08x", value);
  return set(root, keyPath, valueName, text);
}

bool KeyStore::setBinary(RegistryRoot root, std::string_view keyPath, std::string_view valueName,
                         const std::vector<uint8_t>& value) {
  std::string text = "hex:";
  for (uint8_t b : value) {
    text += kHexDigits[b >> 4];
    text += kHexDigits[b & 15];
  }
  return set(root, keyPath, valueName, text);
}

bool KeyStore::deleteValue(RegistryRoot root, std::string_view keyPath,
                           std::string_view valueName) {
  std::string section = sectionName(root, keyPath);
  std::string name = encodeName(valueName);
  std::lock_guard lock(mutex_);
  if (getProfileString(section, name, "", file_, 2).empty()) return false;
  return writeProfileString(section, name.c_str(), nullptr, file_);
}

bool KeyStore::deleteKey(RegistryRoot root, std::string_view keyPath) {
  size_t depth = 0;
  std::string section = sectionName(root, keyPath, &depth);
  if (depth == 0) {
    log(LogLevel::Warning, "key store %s: the root key %s cannot be deleted", file_.c_str(),
        section.c_str());
    return false;
  }
  std::lock_guard lock(mutex_);
  // Subkeys go first, so an interrupted deletion never leaves orphans below
  // a deleted key. Duplicate sections of a damaged file surface one by one.
  for (int round = 0;; ++round) {
    std::vector<std::string> doomed;
    for (std::string& name : getProfileSectionNames(file_))
      if (isAtOrBelow(name, section)) doomed.push_back(std::move(name));
    if (doomed.empty()) return round > 0;
    if (round == 1000) return false;
    std::stable_sort(doomed.begin(), doomed.end(), [](const std::string& a, const std::string& b) {
      return a.size() > b.size();
    });
    for (const std::string& name : doomed)
      if (!writeProfileString(name, nullptr, nullptr, file_)) return false;
  }
}

std::vector<std::string> KeyStore::subKeys(RegistryRoot root, std::string_view keyPath) const {
  std::string section = sectionName(root, keyPath);
  std::vector<std::string> names;
  std::vector<std::string> sections;
  {
    std::lock_guard lock(mutex_);
    sections = getProfileSectionNames(file_);
  }
  std::unordered_set<std::string> seen;
  for (const std::string& name : sections) {
    if (name.size() <= section.size() || !isAtOrBelow(name, section)) continue;
    std::string_view rest = std::string_view(name).substr(section.size() + 1);
    std::string_view child = rest.substr(0, rest.find('\\'));
    if (child.empty()) continue;
    std::string folded(child);
    for (char& c : folded) c = asciiLower(c);
    if (!seen.insert(folded).second) continue;
    if (std::optional<std::string> decoded = decodeName(child))
      names.push_back(std::move(*decoded));
    else
      log(LogLevel::Warning, "key store %s: key name %s is damaged", file_.c_str(), name.c_str());
  }
  return names;
}

std::vector<std::string> KeyStore::valueNames(RegistryRoot root, std::string_view keyPath) const {
  std::string section = sectionName(root, keyPath);
  std::vector<std::string> keys;
  {
    std::lock_guard lock(mutex_);
    keys = getProfileKeys(section, file_);
  }
  std::vector<std::string> names;
  for (const std::string& key : keys) {
    if (std::optional<std::string> decoded = decodeName(key))
      names.push_back(std::move(*decoded));
    else
      log(LogLevel::Warning, "key store %s: value name %s of [%s] is damaged", file_.c_str(),
          key.c_str(), section.c_str());
  }
  return names;
}

KeyStore& keyStore() {
  static KeyStore store;
  return store;
}

}  // namespace plat
