#include "platform/base/Paths.h"

#include <cstdlib>
#include <system_error>
#include <vector>

#include "platform/base/TextEncoding.h"

namespace plat {
namespace fs = std::filesystem;

std::string fromWindowsPath(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::string toWindowsPath(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

std::optional<fs::path> findCaseInsensitive(const fs::path& base, std::string_view relative) {
  std::error_code ec;
  fs::path current = base;
  std::string rel = fromWindowsPath(relative);
  size_t start = 0;
  while (start <= rel.size()) {
    size_t end = rel.find('/', start);
    if (end == std::string::npos) end = rel.size();
    std::string part = rel.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") {
      if (end == rel.size()) break;
      continue;
    }
    if (part == "..") {
      current = current.parent_path();
    } else if (fs::exists(current / part, ec)) {
      current /= part;
    } else {
      std::optional<fs::path> match;
      for (fs::directory_iterator it(current, ec), last; !ec && it != last; it.increment(ec)) {
        if (equalsIgnoreCase(it->path().filename().string(), part)) {
          match = it->path();
          break;
        }
      }
      if (!match) return std::nullopt;
      current = *match;
    }
    if (end == rel.size()) break;
  }
  if (!fs::exists(current, ec)) return std::nullopt;
  return current;
}

fs::path executableFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path(ec);
  return exe.parent_path();
}

fs::path programFolder() {
  if (const char* env = std::getenv("CORVADYNE_RESOURCES"); env && *env) return env;
  std::error_code ec;
  fs::path installed = executableFolder().parent_path() / "share" / "corvadyne";
  if (fs::is_directory(installed, ec)) return installed;
  return CORVADYNE_BUILD_RESOURCE_DIR;
}

std::optional<fs::path> resourcePath(std::string_view relative) {
  return findCaseInsensitive(programFolder(), relative);
}

namespace {

fs::path xdgFolder(const char* variable, const char* fallback) {
  if (const char* env = std::getenv(variable); env && *env == '/') return fs::path(env) / "Orvanta";
  const char* home = std::getenv("HOME");
  fs::path base = (home && *home) ? fs::path(home) : fs::temp_directory_path();
  return base / fallback / "Orvanta";
}

}  // namespace

fs::path configFolder() { return xdgFolder("XDG_CONFIG_HOME", ".config"); }
fs::path dataFolder() { return xdgFolder("XDG_DATA_HOME", ".local/share"); }

}  // namespace plat
