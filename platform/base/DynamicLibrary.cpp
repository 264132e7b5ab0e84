#include "platform/base/DynamicLibrary.h"

#include <dlfcn.h>

#include <utility>

#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/TextEncoding.h"

namespace plat {
namespace {

bool endsWithIgnoreCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         equalsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace

DynamicLibrary::~DynamicLibrary() { close(); }

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), lastError_(std::move(other.lastError_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, nullptr);
    lastError_ = std::move(other.lastError_);
  }
  return *this;
}

bool DynamicLibrary::open(std::string_view name,
                          const std::vector<std::filesystem::path>& searchFolders) {
  close();
  lastError_.clear();
  std::string mapped = fromWindowsPath(name);

  std::vector<std::string> candidates;
  if (mapped.size() > 3 && mapped.ends_with(".so")) {
    candidates.push_back(mapped);
  } else {
    if (endsWithIgnoreCase(mapped, ".dll")) mapped.resize(mapped.size() - 4);
    std::filesystem::path stem(mapped);
    std::string file = stem.filename().string();
    if (file.empty()) {
      lastError_ = "no library name";
    } else {
      std::string plain = mapped + ".so";
      std::string prefixed = (stem.parent_path() / ("lib" + file + ".so")).string();
      for (const std::filesystem::path& folder : searchFolders) {
        for (const std::string* relative : {&plain, &prefixed}) {
          if (auto found = findCaseInsensitive(folder, *relative)) {
            std::error_code ec;
            std::filesystem::path absolute = std::filesystem::absolute(*found, ec);
            candidates.push_back((ec ? *found : absolute).string());
          }
        }
      }
      candidates.push_back(plain);
      candidates.push_back(prefixed);
    }
  }

  // A file that exists but fails to load explains more than a missing one.
  std::string fileError;
  std::string searchError;
  for (const std::string& candidate : candidates) {
    handle_ = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_) return true;
    const char* error = dlerror();
    std::error_code ec;
    std::string& slot = std::filesystem::is_regular_file(candidate, ec) ? fileError : searchError;
    if (slot.empty()) slot = error ? error : "dlopen failed";
  }
  if (lastError_.empty()) lastError_ = !fileError.empty() ? fileError : searchError;
  log(LogLevel::Warning, "Cannot load library '%.*s': %s", static_cast<int>(name.size()),
      name.data(), lastError_.c_str());
  return false;
}

void DynamicLibrary::close() {
  if (!handle_) return;
  if (dlclose(handle_) != 0) {
    const char* error = dlerror();
    log(LogLevel::Warning, "Closing a library failed: %s", error ? error : "unknown error");
  }
  handle_ = nullptr;
}

void* DynamicLibrary::symbol(const char* name) {
  if (!handle_ || !name) {
    lastError_ = "no library open or no symbol name";
    log(LogLevel::Warning, "DynamicLibrary::symbol: %s", lastError_.c_str());
    return nullptr;
  }
  dlerror();
  void* address = dlsym(handle_, name);
  if (const char* error = dlerror()) {
    lastError_ = error;
    log(LogLevel::Warning, "Symbol '%s' not found: %s", name, error);
    return nullptr;
  }
  return address;
}

}  // namespace plat
