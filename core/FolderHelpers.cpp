#include "core/FolderHelpers.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/FileNames.h"
#include "platform/base/FileSystem.h"
#include "platform/base/Log.h"

namespace fs = std::filesystem;

namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string withoutTrailingSlash(const char* path) {
  std::string p = path ? path : "";
  if (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// Path= of a .trashinfo: an absolute path, every byte outside the
// unreserved set and '/' written as %XX.
std::string percentEncode(const std::string& path) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int IsDriveRoot(const char* path) {
  if (!path) return 0;
  if (std::strcmp(path, "/") == 0) return 1;
  const size_t n = std::strlen(path);
  if (n < 2 || n > 3 || !isLetter(path[0]) || path[1] != ':') return 0;
  return n == 2 || path[2] == '/' || path[2] == '\\' ? 1 : 0;
}

int CreateDirectoryPath(const char* path) {
  if (!path || !*path) return 0;
  if (IsDriveRoot(path)) return 1;
  std::error_code ec;
  fs::create_directories(withoutTrailingSlash(path), ec);
  return plat::isDirectory(withoutTrailingSlash(path)) ? 1 : 0;
}

int FolderExists(const char* path) {
  if (!path || !*path) return 0;
  if (IsDriveRoot(path)) return 1;
  return plat::isDirectory(withoutTrailingSlash(path)) ? 1 : 0;
}

std::string TrashFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return std::string(data) + "/Trash";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/Trash";
}

int DeleteFileToRecycleBin(const char* path) {
  if (!path || !*path) return 0;
  std::error_code ec;
  const fs::path source = fs::absolute(path, ec);
  if (ec || !fs::is_regular_file(fs::symlink_status(source, ec))) return 0;
  const fs::path trash = TrashFolder();
  const fs::path files = trash / "files";
  const fs::path info = trash / "info";
  fs::create_directories(files, ec);
  fs::create_directories(info, ec);
  if (!plat::isDirectory(files) || !plat::isDirectory(info)) {
    plat::log(plat::LogLevel::Warning, "DeleteFileToRecycleBin: no trash folder %s", trash.c_str());
    return 0;
  }

  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
  const std::string record = "[Trash Info]\nPath=" + percentEncode(source.lexically_normal()) +
                             "\nDeletionDate=" + stamp + "\n";

  const std::string base = source.filename().string();
  for (int n = 1; n < 10000; ++n) {
    const std::string name = n == 1 ? base : base + "." + std::to_string(n);
    const fs::path infoFile = info / (name + ".trashinfo");
    const int fd = ::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      plat::log(plat::LogLevel::Warning, "DeleteFileToRecycleBin: %s: %s", infoFile.c_str(),
                std::strerror(errno));
      return 0;
    }
    const bool written = writeAll(fd, record);
    ::close(fd);
    const fs::path target = files / name;
    if (written && fs::exists(fs::symlink_status(target, ec))) {
      // A file without its info record: leave it and take the next name.
      fs::remove(infoFile, ec);
      continue;
    }
    if (written && plat::moveFile(source, target, false)) return 1;
    fs::remove(infoFile, ec);
    return 0;
  }
  return 0;
}

int ComparePathsIgnoringTrailingBackslash(char* a, char* b) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  for (char* p : {a, b}) {
    const size_t n = std::strlen(p);
    if (n > 0 && p[n - 1] == '/') p[n - 1] = 0;
  }
  return strcasecmp(a, b);
}

namespace {

std::string nameOf(const char* path) {
  std::string n = path ? path : "";
  const size_t cut = n.find_last_of("/\\");
  if (cut != std::string::npos) n.erase(0, cut + 1);
  return n;
}

bool nameUsedByOthers(ProjektInfo* vip, ProjektInfo* own, const std::string& name) {
  if (!vip) return false;
  for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t)) {
    auto* track = reinterpret_cast<SampleInfo*>(t);
    for (ListNode* o = ListFirst(&track->si_Objects); o; o = ListNext(o)) {
      auto* object = reinterpret_cast<PlayListEntry*>(o);
      if (object->ple_Kind != kEntryObject) continue;
      ProjektInfo* p = object->ple_Project;
      if (!p || p == own || p->pi_Kind != kProjektKindWave) continue;
      if (strcasecmp(nameOf(p->pi_Name).c_str(), name.c_str()) == 0) return true;
    }
  }
  return false;
}

}  // namespace

int MakeProjectFileNameUnique(ProjektInfo* vip, ProjektInfo* own, char* path, int testOnly) {
  if (!path) return 0;
  if (!nameUsedByOthers(vip, own, nameOf(path))) return 1;
  if (testOnly) return 0;
  char drive[kPathBytes], folder[kPathBytes], title[kPathBytes], ext[kPathBytes];
  SplitPath(path, drive, folder, title, ext);
  std::string base = title;
  int start = 0;
  if (base.size() >= 2 && std::isdigit(static_cast<unsigned char>(base[base.size() - 1])) &&
      std::isdigit(static_cast<unsigned char>(base[base.size() - 2]))) {
    start = std::atoi(base.c_str() + base.size() - 2);
    base.resize(base.size() - 2);
  }
  for (int i = 1; i <= 1000; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%02d", start + i);
    const std::string name = base + number + ext;
    const std::string full = std::string(drive) + folder + name;
    if (full.size() >= static_cast<size_t>(kPathBytes)) return -1;
    if (!nameUsedByOthers(vip, own, name)) {
      std::memcpy(path, full.c_str(), full.size() + 1);
      return 0;
    }
  }
  return -1;
}

const char* FindTextNoCase(const char* text, const char* pattern) {
  if (!text || !pattern) return nullptr;
  const size_t n = std::strlen(pattern);
  for (const char* p = text; *p; ++p) {
    if (strncasecmp(p, pattern, n) == 0) return p;
  }
  return n == 0 ? text : nullptr;
}

FillRectHooks& fillRectHooks() {
  static FillRectHooks hooks;
  return hooks;
}

int FillRectWithColor(void* dc, const FillRectangle* rect, uint32_t colour) {
  if (!dc || !rect || !fillRectHooks().fillSolid) return 0;
  return fillRectHooks().fillSolid(dc, *rect, colour) ? 1 : 0;
}
