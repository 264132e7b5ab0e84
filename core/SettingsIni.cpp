#include "SettingsIni.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <unistd.h>

#include "core/PathTable.h"
#include "platform/base/FileSystem.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/Profile.h"

namespace {

std::mutex pathMutex;
std::filesystem::path mainPath;
std::filesystem::path usagePath;

// CP1252 bytes 0x8D 0x8A as the profile layer hands them over in UTF-8:
// U+008D and U+0160.
constexpr const char* storedLineBreak = "\xC2\x8D\xC5\xA0";

}  // namespace

std::filesystem::path MainSettingsFilePath() {
  std::lock_guard lock(pathMutex);
  if (!mainPath.empty()) return mainPath;
  const std::filesystem::path path = GetPathByIdStatic(89);
  std::error_code ec;
  if (!path.parent_path().empty()) std::filesystem::create_directories(path.parent_path(), ec);
  return path;
}

void SetMainSettingsFilePath(const std::filesystem::path& path) {
  std::lock_guard lock(pathMutex);
  mainPath = path;
}

std::filesystem::path UsageCountersFilePath() {
  std::lock_guard lock(pathMutex);
  if (usagePath.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(plat::configFolder(), ec);
    usagePath = plat::configFolder() / "UserInfo.ini";
  }
  return usagePath;
}

void SetUsageCountersFilePath(const std::filesystem::path& path) {
  std::lock_guard lock(pathMutex);
  usagePath = path;
}

std::filesystem::path ResolveIniFile(const char* file) {
  if (file == nullptr || *file == '\0') return MainSettingsFilePath();
  return std::filesystem::path(file);
}

std::string EncodeIniLineBreaks(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += storedLineBreak;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string DecodeIniLineBreaks(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const size_t n = std::strlen(storedLineBreak);
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, n, storedLineBreak) == 0) {
      out += "\r\n";
      i += n;
    } else {
      out += text[i++];
    }
  }
  return out;
}

int GetIniInt(const char* section, const char* key, int defaultValue, const char* file) {
  return plat::getProfileInt(section, key, defaultValue, ResolveIniFile(file));
}

int32_t GetIniLong(const char* section, const char* key, int32_t defaultValue, const char* file) {
  char def[32];
  std::snprintf(def, sizeof def, "%ld", static_cast<long>(defaultValue));
  const std::string text = GetIniString(section, key, def, file);
  long value = 0;
  if (std::sscanf(text.c_str(), "%ld", &value) != 1) return defaultValue;
  return static_cast<int32_t>(value);
}

double GetIniDouble(const char* section, const char* key, double defaultValue, const char* file) {
  char def[64];
  std::snprintf(def, sizeof def, "%lf", defaultValue);
  const std::string text = GetIniString(section, key, def, file);
  double value = 0;
  if (std::sscanf(text.c_str(), "%lf", &value) != 1) return defaultValue;
  return value;
}

std::string GetIniString(const char* section, const char* key, const char* defaultValue,
                         const char* file) {
  return DecodeIniLineBreaks(plat::getProfileString(section, key, defaultValue ? defaultValue : "",
                                                    ResolveIniFile(file), 4097));
}

int GetIniStringBuf(const char* section, const char* key, const char* defaultValue, char* out,
                    int size, const char* file) {
  if (out == nullptr || size <= 0) return 0;
  const std::string text = GetIniString(section, key, defaultValue, file);
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return static_cast<int>(n);
}

uint32_t GetIniColor(const char* section, const char* key, uint32_t defaultValue,
                     const char* file) {
  const std::string text = GetIniString(section, key, "", file);
  if (text.find(',') != std::string::npos) {
    long r = 0, g = 0, b = 0;
    if (std::sscanf(text.c_str(), "%ld,%ld,%ld", &r, &g, &b) == 3)
      return static_cast<uint32_t>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
    return defaultValue;
  }
  long value = 0;
  if (std::sscanf(text.c_str(), "%ld", &value) == 1) return static_cast<uint32_t>(value);
  return defaultValue;
}

bool WriteIniStringToFile(const char* section, const char* key, const char* value,
                          const char* file) {
  const std::filesystem::path path = ResolveIniFile(file);
  bool ok;
  if (value == nullptr) {
    ok = plat::writeProfileString(section, key, nullptr, path);
  } else {
    const std::string stored = EncodeIniLineBreaks(value);
    ok = plat::writeProfileString(section, key, stored.c_str(), path);
  }
  if (!ok)
    plat::log(plat::LogLevel::Warning, "settings: cannot write [%s] %s to %s", section,
              key ? key : "", path.c_str());
  return ok;
}

bool WriteIniString(const char* section, const char* key, const char* value) {
  return WriteIniStringToFile(section, key, value, nullptr);
}

bool WriteIniIntToFile(const char* section, const char* key, int value, const char* file) {
  char text[32];
  std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
  return WriteIniStringToFile(section, key, text, file);
}

bool WriteIniInt(const char* section, const char* key, int value) {
  return WriteIniIntToFile(section, key, value, nullptr);
}

bool WriteIniDouble(const char* section, const char* key, double value, const char* file) {
  char text[64];
  std::snprintf(text, sizeof text, "%lf", value);
  return WriteIniStringToFile(section, key, text, file);
}

bool WriteIniIntToFileFwd(const char* section, const char* key, int value, const char* file) {
  return WriteIniIntToFile(section, key, value, file);
}

IniIntPair GetIniIntPair(const char* section, const char* key, int a, int b, const char* file) {
  IniIntPair pair{a, b};
  const std::string text = GetIniString(section, key, "", file);
  if (text.find(',') == std::string::npos) return pair;
  long x = 0, y = 0;
  if (std::sscanf(text.c_str(), "%ld,%ld", &x, &y) != 2) return pair;
  pair.a = static_cast<int32_t>(x);
  pair.b = static_cast<int32_t>(y);
  return pair;
}

std::filesystem::path ProfileFilePath() { return GetPathByIdStatic(90); }

std::string GetProfileText(const char* section, const char* key, const char* defaultValue) {
  const std::string stored =
      plat::getProfileString(section, key, defaultValue ? defaultValue : "", ProfileFilePath(), 4097);
  std::string out;
  out.reserve(stored.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    if (stored[i] == '\\' && i + 1 < stored.size() && stored[i + 1] == 'n') {
      out += "\r\n";
      ++i;
    } else {
      out += stored[i];
    }
  }
  return out;
}

bool WriteProfileText(const char* section, const char* key, char* value) {
  const std::filesystem::path file = ProfileFilePath();
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (value) {
    // CR LF and "\n" have the same length: the caller's buffer is rewritten
    // in place.
    for (char* p = value; *p; ++p)
      if (p[0] == '\r' && p[1] == '\n') p[0] = '\\', p[1] = 'n';
  }
  const bool ok = plat::writeProfileString(section, key, value, file);
  if (!ok)
    plat::log(plat::LogLevel::Warning, "settings: cannot write [%s] %s to %s", section,
              key ? key : "", file.c_str());
  return ok;
}
