#include "core/ProjectFileNames.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/FileNames.h"
#include "core/Texts.h"
#include "platform/base/FileSystem.h"
#include "platform/base/Time.h"

namespace {

char g_projectPath[kPathBytes];
char g_projectTitle[kPathBytes];

constexpr const char* kInvalidChars = "\\*\"/?:<>|";

// The file name part of a stored name: both separators count, so a name
// written on another system cannot carry folders along.
std::string fileNamePart(const char* name) {
  std::string n = name ? name : "";
  const size_t cut = n.find_last_of("/\\");
  if (cut != std::string::npos) n.erase(0, cut + 1);
  if (n.size() >= 2 && n[1] == ':') n.erase(0, 2);
  if (n == "." || n == "..") n.clear();
  return n;
}

std::string titleOf(const char* file) {
  char name[kPathBytes];
  SplitPath(fileNamePart(file).c_str(), nullptr, nullptr, name, nullptr);
  return name;
}

bool fits(const std::string& s) { return s.size() < static_cast<size_t>(kPathBytes); }

bool putOut(char* out, const std::string& s) {
  if (!out) return false;
  if (!fits(s)) {
    out[0] = 0;
    return false;
  }
  std::memcpy(out, s.c_str(), s.size() + 1);
  return true;
}

std::string joinFolder(const char* folder, const std::string& name) {
  std::string f = folder ? folder : "";
  if (!f.empty() && f.back() != '/' && f.back() != ':') f += '/';
  return f + name;
}

std::string hexIndex(int index) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(index));
  return text;
}

const char* overviewPrefix(uint32_t flags) {
  if (flags & 0x80000000u) return "HM";
  if (flags & 0x8000000u) return "HA";
  if (flags & 0x2000000u) return "HG";
  if (flags & 0x800000u) return "HP";
  if (flags & 0x200000u) return "HF";
  return "H";
}

const char* sourceExtension(uint32_t flags) {
  if (flags & 0x80000000u) return ".mp3";
  if (flags & 0x8000000u) return ".aif";
  if (flags & 0x2000000u) return ".ogg";
  if (flags & 0x800000u) return ".mpg";
  if (flags & 0x200000u) return ".flac";
  return nullptr;
}

std::string channelExtension(uint32_t storage, int channels, int index, const char* sourceExt) {
  if (storage & kStoreWaveFiles) {
    if (channels > 1) return "wa" + hexIndex(index);
    if (sourceExt && *sourceExt) return sourceExt[0] == '.' ? sourceExt + 1 : sourceExt;
    return "wav";
  }
  if (storage & kStoreSourceFiles) {
    if (!sourceExt) return "";
    return sourceExt[0] == '.' ? sourceExt + 1 : sourceExt;
  }
  return "S" + hexIndex(index);
}

bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace

int BuildChannelFileName(char* out, const char* folder, const char* projectFile, uint32_t storage,
                         int channels, int index, const char* sourceExt,
                         const char* sourceFileName) {
  if (!out) return 0;
  if ((storage & kStoreWaveFiles) && channels <= 1 && sourceFileName && *sourceFileName) {
    const std::string name = fileNamePart(sourceFileName);
    return !name.empty() && putOut(out, joinFolder(folder, name)) ? 1 : (out[0] = 0, 0);
  }
  const std::string title = titleOf(projectFile);
  if (title.empty()) {
    out[0] = 0;
    return 0;
  }
  return putOut(out, joinFolder(folder, title) + "." +
                         channelExtension(storage, channels, index, sourceExt))
             ? 1
             : 0;
}

int BuildChannelFileNameFromPath(char* path, uint32_t storage, int channels, int index,
                                 uint32_t sourceFlags) {
  if (!path) return 0;
  // Every channel keeps its own index: cutting it would give two channels
  // one file.
  std::string ext = (storage & kStoreWaveFiles)
                        ? (channels > 1 ? ".wa" + hexIndex(index) : std::string(".wav"))
                        : ".S" + hexIndex(index);
  if (const char* source = sourceExtension(sourceFlags)) ext = source;
  char drive[kPathBytes], folder[kPathBytes], name[kPathBytes];
  SplitPath(path, drive, folder, name, nullptr);
  const std::string result = std::string(drive) + folder + name + ext;
  if (!fits(result)) return 0;
  std::memcpy(path, result.c_str(), result.size() + 1);
  return 1;
}

int BuildOverviewFileName(char* out, const char* folder, const char* projectFile,
                          uint32_t sourceFlags, int index) {
  if (!out) return 0;
  const std::string title = titleOf(projectFile);
  if (title.empty()) {
    out[0] = 0;
    return 0;
  }
  return putOut(out,
                joinFolder(folder, title) + "." + overviewPrefix(sourceFlags) + hexIndex(index))
             ? 1
             : 0;
}

int BuildOverviewFileNameFromPath(char* path, uint32_t sourceFlags, int index) {
  if (!path) return 0;
  const std::string ext = std::string(".") + overviewPrefix(sourceFlags) + hexIndex(index);
  char folder[kPathBytes], drive[kPathBytes], name[kPathBytes];
  SplitPath(path, drive, folder, name, nullptr);
  const std::string result = std::string(drive) + folder + name + ext;
  if (!fits(result)) return 0;
  std::memcpy(path, result.c_str(), result.size() + 1);
  return 1;
}

int GetProjectFilePathBuf(ProjektInfo* project, char* out, int size, int asWav) {
  if (!out || size <= 0) return 0;
  out[0] = 0;
  if (!project) return 0;
  std::string path;
  const auto* first = reinterpret_cast<SampleInfo*>(ListFirst(&project->pi_Samples));
  if (project->pi_Kind == kProjektKindWave && first && first->si_Extension &&
      first->si_Extension->se_Path[0]) {
    char work[kPathBytes];
    std::snprintf(work, sizeof work, "%s", first->si_Extension->se_Path);
    if (asWav && (first->si_Flags & kSiAsWav)) SetFileExtension(work, ".wav", 1);
    path = work;
  } else {
    path = joinFolder(project->pi_Path, fileNamePart(project->pi_Name));
    if (!project->pi_Path[0]) path = fileNamePart(project->pi_Name);
  }
  if (path.size() >= static_cast<size_t>(size)) return 0;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return out[0] ? 1 : 0;
}

const char* GetProjectFilePath(ProjektInfo* project, int asWav) {
  GetProjectFilePathBuf(project, g_projectPath, kPathBytes, asWav);
  return g_projectPath;
}

int GetProjectFileTitleBuf(ProjektInfo* project, char* out, int size) {
  if (!out || size <= 0) return 0;
  char path[kPathBytes];
  GetProjectFilePathBuf(project, path, kPathBytes, 0);
  char name[kPathBytes];
  SplitPathDirName(path, nullptr, name);
  if (std::strlen(name) >= static_cast<size_t>(size)) {
    out[0] = 0;
    return 0;
  }
  std::memcpy(out, name, std::strlen(name) + 1);
  return out[0] ? 1 : 0;
}

const char* GetProjectFileTitle(ProjektInfo* project, int asWav) {
  char path[kPathBytes];
  GetProjectFilePathBuf(project, path, kPathBytes, asWav);
  SplitPathDirName(path, nullptr, g_projectTitle);
  return g_projectTitle;
}

const char* GetTempFilesFolder() {
  std::string folder = plat::tempFolder().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  char title[kPathBytes];
  std::snprintf(title, sizeof title, "%s", GetAppTitleText());
  RemoveInvalidFileNameChars(title);
  folder += title;
  folder += " Temporary Files/";
  putOut(LastFileBuffer(), folder);
  return LastFileBuffer();
}

int MakeTempFileName(ProjektInfo* project, char* out) {
  if (!out) return 0;
  out[0] = 0;
  const std::string folder = GetTempFilesFolder();
  if (folder.empty()) return 0;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!plat::isDirectory(folder)) return 0;
  if (project) {
    char title[kPathBytes];
    std::snprintf(title, sizeof title, "%s", titleOf(project->pi_Name).c_str());
    RemoveInvalidFileNameChars(title);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "_%d_%m_%Y_%H_%M_%S", &local);
    char millis[16];
    std::snprintf(millis, sizeof millis, "_%03u", plat::tickCountMs() % 1000);
    return putOut(out, folder + title + stamp + millis + ".tmp") ? 1 : 0;
  }
  const std::filesystem::path name = plat::tempFileName(folder, "cor", 0);
  if (name.empty()) return 0;
  return putOut(out, name.string()) ? 1 : 0;
}

void SetTrailingBackslash(char* path, int remove) {
  if (!path || !path[0]) return;
  const size_t n = std::strlen(path);
  if (remove) {
    if (path[n - 1] == '/') path[n - 1] = 0;
  } else if (path[n - 1] != '/' && n + 1 < static_cast<size_t>(kPathBytes)) {
    path[n] = '/';
    path[n + 1] = 0;
  }
}

int MakeUniqueNumberedFileName(ProjektInfo* source, char* name, const char* folder, const char* ext,
                               int testFiles) {
  if (!name || !folder) return 0;
  if (!testFiles) return 0;
  std::string base = fileNamePart(source ? source->pi_Name : name);
  if (base.empty()) return 0;
  std::string extension = ext && *ext ? ext : ".wav";
  if (extension[0] != '.') extension.insert(0, ".");
  char title[kPathBytes];
  SplitPath(base.c_str(), nullptr, nullptr, title, nullptr);
  // The dot and the title's last character give way to two digits.
  std::string stem = std::string(title) + ".";
  stem.resize(stem.size() > 2 ? stem.size() - 2 : (stem.size() == 2 ? 1 : stem.size()));
  const std::string first = std::string(title) + extension;
  std::string candidate = first;
  for (int i = 0; i <= 999; ++i) {
    if (i > 0) {
      char number[16];
      std::snprintf(number, sizeof number, "%02d", i);
      candidate = stem + number + extension;
    }
    const std::string full = joinFolder(folder, candidate);
    if (!fits(full) || !fits(candidate)) return 0;
    if (!exists(full)) {
      std::memcpy(name, candidate.c_str(), candidate.size() + 1);
      return 1;
    }
  }
  return 0;
}

int FindFreeNumberSuffix(const char* name) {
  if (!name) return 0;
  for (int i = 1; i <= 999; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%03d", i);
    const std::string path = std::string(name) + number + ".wav";
    if (!fits(path)) return 0;
    if (!exists(path)) return i;
  }
  return 0;
}

namespace {

int cleanChars(char* text, bool replace, bool dropDots) {
  if (!text) return 1;
  int unchanged = 1;
  char* to = text;
  for (const char* from = text; *from; ++from) {
    const bool bad = std::strchr(kInvalidChars, *from) != nullptr;
    if (bad) {
      unchanged = 0;
      if (replace) *to++ = '_';
      continue;
    }
    if (dropDots && *from == '.') {
      unchanged = 0;
      continue;
    }
    *to++ = *from;
  }
  *to = 0;
  return unchanged;
}

}  // namespace

int SanitizeFileName(char* text, int removeOnly) { return cleanChars(text, !removeOnly, true); }

int RemoveInvalidFileNameChars(char* text) { return cleanChars(text, false, false); }

int RemoveDotsFromFileTitle(char* path) {
  if (!path) return 1;
  char drive[kPathBytes], folder[kPathBytes], name[kPathBytes], ext[kPathBytes];
  SplitPath(path, drive, folder, name, ext);
  std::string title;
  for (const char* c = name; *c; ++c) {
    if (*c != '.') title += *c;
  }
  if (title == name) return 1;
  const std::string result = std::string(drive) + folder + title + ext;
  std::memcpy(path, result.c_str(), result.size() + 1);
  return 0;
}

uint32_t MyGetLongPathName(const char* path, char* out, uint32_t size) {
  if (!path || !out || size == 0) return 0;
  std::snprintf(out, size, "%s", path);
  const size_t n = std::strlen(path);
  if (n >= size || !exists(path)) return 0;
  return static_cast<uint32_t>(n);
}
