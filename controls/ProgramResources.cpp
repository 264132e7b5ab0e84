#include "controls/ProgramResources.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>

#include "platform/base/File.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"

namespace {

std::filesystem::path& testFolder() {
  static std::filesystem::path folder;
  return folder;
}

std::map<unsigned, std::unique_ptr<plat::Icon>>& iconCache() {
  static std::map<unsigned, std::unique_ptr<plat::Icon>> cache;
  return cache;
}

// "#123" and "123" are numbers; a word of [A-Za-z0-9_] is a name.
std::optional<std::string> resourceFileName(const std::string& name) {
  std::string n = !name.empty() && name[0] == '#' ? name.substr(1) : name;
  if (n.empty() || n.size() > 64) return std::nullopt;
  for (char c : n)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return std::nullopt;
  // Numbers without leading zeros, so 0123 and 123 are one resource.
  if (std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    const size_t first = n.find_first_not_of('0');
    n = first == std::string::npos ? "0" : n.substr(first);
  }
  return n;
}

}  // namespace

void SetResourceFolderForTesting(const std::filesystem::path& folder) {
  testFolder() = folder;
  iconCache().clear();
}

std::optional<std::filesystem::path> FindProgramResource(const char* kind, const std::string& name,
                                                         const char* extension) {
  const auto file = resourceFileName(name);
  if (!file) return std::nullopt;
  const std::string relative = std::string("res/") + kind + "/" + *file + extension;
  if (!testFolder().empty())
    if (auto p = plat::findCaseInsensitive(testFolder(), relative)) return p;
  if (auto p = plat::resourcePath(relative)) return p;
#ifdef CORVADYNE_GENERATED_RESOURCE_DIR
  if (auto p = plat::findCaseInsensitive(CORVADYNE_GENERATED_RESOURCE_DIR, relative)) return p;
#endif
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> LoadBitmapResourceFile(const char* name) {
  if (!name) return std::nullopt;
  const auto path = FindProgramResource("bitmap", name, ".bmp");
  if (!path) return std::nullopt;
  plat::File file;
  if (!file.open(*path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting))
    return std::nullopt;
  const int64_t size = file.size();
  if (size <= 0 || size > (int64_t{1} << 28)) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (file.readAt(bytes.data(), bytes.size(), 0) != size) return std::nullopt;
  return bytes;
}

plat::HICON LoadSharedIconResource(unsigned id) {
  auto& cache = iconCache();
  if (auto it = cache.find(id); it != cache.end()) return it->second.get();
  const auto path = FindProgramResource("icon", std::to_string(id), ".png");
  if (!path) return nullptr;
  const auto picture = plat::decodePngFile(path->string());
  if (!picture) return nullptr;
  auto icon = plat::Icon::fromPicture(*picture);
  if (!icon) {
    plat::log(plat::LogLevel::Warning, "icon resource %u is not a 32-bit picture", id);
    return nullptr;
  }
  return (cache[id] = std::move(icon)).get();
}
