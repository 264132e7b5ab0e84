#include "core/ProjectFileNames.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <algorithm>
#include <utility>
#include <vector>

#include "core/FileNames.h"
#include "core/FolderHelpers.h"
#include "core/SampleStoreHooks.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "platform/base/FileSystem.h"
#include "platform/base/Paths.h"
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
  if (project->pi_Kind == kProjektKindVip && (project->pi_State & 0x4000000u) &&
      sampleStoreHooks().linkedWaveProject) {
    ProjektInfo* wave = sampleStoreHooks().linkedWaveProject(project);
    if (wave && wave != project && wave->pi_Kind != kProjektKindVip) project = wave;
  }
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

const char* GetTempDataFolder() {
  std::string folder = GetPathById(68);
  g_projectPath[0] = 0;
  if (folder.empty() || !CreateDirectoryPath(folder.c_str())) return g_projectPath;
  if (folder.back() != '/') folder += '/';
  putOut(g_projectPath, folder);
  return g_projectPath;
}

namespace {

// The project-files folder below base, or empty when base is empty or the
// result would not fit.
std::string projectFilesFolderIn(std::string base) {
  if (base.empty()) return {};
  const char* text = LoadTextById(1080, "");
  std::string sub = plat::fromWindowsPath(text && *text ? text : "Audio\\ProjectFiles");
  while (!sub.empty() && sub.front() == '/') sub.erase(0, 1);
  if (base.back() != '/') base += '/';
  std::string folder = base + sub;
  if (folder.back() != '/') folder += '/';
  return fits(folder) ? folder : std::string();
}

// The central folder as it would be, without creating it.
std::string centralFolder(bool create) {
  std::string folder = projectFilesFolderIn(GetPathById(46));
  if (!folder.empty() &&
      (FolderExists(folder.c_str()) || (create && CreateDirectoryPath(folder.c_str()))))
    return folder;
  // An installed program folder is not writable: the user's data folder
  // takes the project files instead.
  folder = projectFilesFolderIn(plat::dataFolder().string());
  if (!folder.empty() &&
      (FolderExists(folder.c_str()) || (create && CreateDirectoryPath(folder.c_str()))))
    return folder;
  return {};
}

}  // namespace

int GetProjectFilesFolder(char* out) {
  if (!out) return 0;
  out[0] = 0;
  const std::string folder = centralFolder(true);
  return !folder.empty() && putOut(out, folder) ? 1 : 0;
}

bool IsInCentralHdpFolder(const char* path) {
  if (!path || !*path) return false;
  const std::string folder = centralFolder(false);
  return !folder.empty() && std::strncmp(path, folder.c_str(), folder.size()) == 0 &&
         std::strchr(path + folder.size(), '/') == nullptr;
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

// ---- Effect files and the central HD-project folder ---------------------------

int FxFileNameStamps = 0;
int FxFileNameNumbers = 1;

namespace {

bool existsAnyCase(const std::string& stem, const char* ext1, const char* ext2) {
  return exists(stem + ext1) || exists(stem + ext2);
}

// The title without an old effect suffix: everything from "_FX_", a final
// "_FX", or "_FX" six characters from the end.
std::string cutFxSuffix(std::string title) {
  const size_t inner = title.find("_FX_");
  if (inner != std::string::npos) return title.substr(0, inner);
  const size_t n = title.size();
  if (n >= 3 && title.compare(n - 3, 3, "_FX") == 0) return title.substr(0, n - 3);
  if (n >= 6 && title.compare(n - 6, 3, "_FX") == 0) return title.substr(0, n - 6);
  return title;
}

// A place for a file: an existing one must open for writing, a new one must
// be creatable (and is removed again).
bool canWriteFile(const std::string& path) {
  if (exists(path)) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(path.c_str());
  return true;
}

}  // namespace

int AppendFxSuffix(char* name, int number, int input) {
  if (!name) return 0;
  std::string result = std::string(name) + "_FX";
  if (FxFileNameStamps && input != 255) {
    char device[kPathBytes] = "";
    if (sampleStoreHooks().recordInputName)
      sampleStoreHooks().recordInputName(input, device, sizeof device);
    device[sizeof device - 1] = 0;
    RemoveInvalidFileNameChars(device);
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    int first = t.tm_mon + 1, second = t.tm_mday;
    const char* language = LoadTextById(96, "");
    if (language && language[0] == 'D') std::swap(first, second);
    char stamp[kPathBytes + 64];
    std::snprintf(stamp, sizeof stamp, "_%s_%02d-%02d-%04d_%02d-%02d-%02d", device, first, second,
                  t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    result += stamp;
  } else if (number > 0 || FxFileNameNumbers) {
    int n = number;
    if (n <= 0) {
      for (int i = 1; i <= 999 && n <= 0; ++i) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%03d", i);
        if (!existsAnyCase(result + digits, ".WAV", ".wav")) n = i;
      }
      if (n <= 0) return 0;  // every number is taken
    }
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", n);
    result += digits;
  }
  result += ".WAV";
  if (!fits(result)) return 0;
  std::memcpy(name, result.c_str(), result.size() + 1);
  return 1;
}

int MakeCentralHdpPath(char* path) {
  if (!path || !*path) return 0;
  char folder[kPathBytes], name[kPathBytes];
  SplitPathDirName(path, folder, name);
  if (!name[0]) return 0;
  const std::string central = centralFolder(true);
  if (central.empty()) return 0;
  if (central.size() + std::strlen(name) > static_cast<size_t>(kPathBytes - 1)) return 0;
  const size_t room = static_cast<size_t>(kPathBytes - 1) - central.size() - std::strlen(name);
  std::string source = folder;
  if (source.size() > 128) source.resize(128);
  if (source.size() > room) source.resize(room);
  std::string prefix;
  for (size_t i = 0; i < source.size(); ++i) {
    const char c = source[i];
    if (c == ':') continue;
    if (c == '/' || c == '\\') {
      if (i >= 2) prefix += '_';
      continue;
    }
    prefix += c;
  }
  const std::string result = central + prefix + name;
  if (!fits(result)) return 0;
  std::memcpy(path, result.c_str(), result.size() + 1);
  return 1;
}

int MakeFxFileName(ProjektInfo* project, char* out, int number, int strip, int stripOther,
                   ProjektInfo* other, int input) {
  if (!out) return 0;
  out[0] = 0;
  if (!project) return 0;
  char audio[kPathBytes];
  GetProjectFilePathBuf(project, audio, kPathBytes, 0);
  std::string folder, title;
  if (stripOther && other) {
    folder = other->pi_Path;
    title = titleOf(audio);
  } else if (project->pi_State & 0x20) {
    folder = project->pi_Path;
    title = titleOf(project->pi_Name);
  } else {
    char f[kPathBytes];
    SplitPathDirName(audio, f, nullptr);
    folder = f;
    title = titleOf(audio);
  }
  if (title.empty()) return 0;
  if (strip || stripOther) {
    title = cutFxSuffix(title);
    std::vector<std::string> places{folder};
    if (other && other->pi_Path[0]) places.emplace_back(other->pi_Path);
    for (const std::string& place : places) {
      char candidate[kPathBytes];
      const std::string base = joinFolder(place.c_str(), title);
      if (!fits(base)) continue;
      std::memcpy(candidate, base.c_str(), base.size() + 1);
      if (!AppendFxSuffix(candidate, number, input)) continue;
      if (canWriteFile(candidate)) return putOut(out, candidate) ? 1 : 0;
    }
  }
  char central[kPathBytes];
  const std::string base = joinFolder(folder.c_str(), title);
  if (!fits(base)) return 0;
  std::memcpy(central, base.c_str(), base.size() + 1);
  if (!MakeCentralHdpPath(central)) return 0;
  std::string result = std::string(central) + "_";
  if (number > 0) result += std::to_string(number);
  result += ".wav";
  return putOut(out, result) ? 1 : 0;
}

// ---- Window helpers -------------------------------------------------------------

FileNameWindowHooks& fileNameWindowHooks() {
  static FileNameWindowHooks hooks;
  return hooks;
}

void FitPathToWindow(FileNameWindow window, char* path) {
  const FileNameWindowHooks& h = fileNameWindowHooks();
  if (!path || !h.clientWidth || !h.textWidth) return;
  const int width = h.clientWidth(window);
  std::string drive, rest = path;
  if (rest.size() >= 2 && rest[1] == ':') {
    drive = rest.substr(0, 2);
    rest.erase(0, 2);
  }
  std::string text = path;
  while (h.textWidth(window, text.c_str()) > width) {
    // The next folder after the one that starts rest.
    const size_t next = rest.find('/', 1);
    if (next == std::string::npos) break;
    rest.erase(0, next);
    text = drive + "/..." + rest + " ";
  }
  if (text.size() < static_cast<size_t>(kPathBytes))
    std::memcpy(path, text.c_str(), text.size() + 1);
}

void FitComboDropWidth(FileNameWindow box) {
  const FileNameWindowHooks& h = fileNameWindowHooks();
  if (!h.comboItemCount || !h.comboItemText || !h.textWidth || !h.setComboDropWidth) return;
  int widest = 0;
  const int count = h.comboItemCount(box);
  for (int i = 0; i < count; ++i) {
    char text[kPathBytes * 4];
    if (h.comboItemText(box, i, text, sizeof text) < 0) continue;
    text[sizeof text - 1] = 0;
    widest = std::max(widest, h.textWidth(box, text));
  }
  h.setComboDropWidth(box, widest + (h.scrollBarAndEdges ? h.scrollBarAndEdges() : 0));
}
