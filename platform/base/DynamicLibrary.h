// Dynamic libraries loaded at run time (the plug-in synthesizer, the control
// panel), found from the names the system's code gives: "thumpora2.dll",
// "Plugins\\Foo.DLL" or "corsig521".
//
// A DynamicLibrary object belongs to one thread at a time; dlopen itself is
// thread-safe, so different objects may be used on different threads.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary();
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // Closes any library this object holds, then loads `name`. A name ending in
  // ".so" is passed to dlopen as it is. Otherwise backslashes become slashes,
  // a ".dll" suffix (any case) is dropped, and "<name>.so" then
  // "lib<name>.so" are looked for in each search folder (names compared
  // without case), then in the dynamic linker's own search path. False with
  // a warning and lastError() when nothing loads.
  bool open(std::string_view name, const std::vector<std::filesystem::path>& searchFolders = {});
  void close();
  bool isOpen() const { return handle_ != nullptr; }

  // The exported symbol, or nullptr with a warning and lastError().
  void* symbol(const char* name);

  std::string lastError() const { return lastError_; }

 private:
  void* handle_ = nullptr;
  std::string lastError_;
};

}  // namespace plat
