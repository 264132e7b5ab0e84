#include "core/PathTable.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include "core/Memory.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/SampleStoreHooks.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "core/WaveMode.h"
#include "platform/base/FileSystem.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/Profile.h"
#include "platform/base/TextEncoding.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgramName = "corvadyne";

std::mutex folderMutex;
// The configured base folders, found once per program folder.
struct Configured {
  std::string programFolder;  // the folder they were found for
  bool found = false;
  std::string content, data;  // with '/', empty when not configured
};
Configured configured;
fs::path mountTable;

std::string withSlash(std::string f) {
  if (!f.empty() && f.back() != '/') f += '/';
  return f;
}

std::string installValue(const std::string& program, const char* key) {
  const auto install = plat::findCaseInsensitive(program, "Install.cfg");
  if (!install) return {};
  return plat::getProfileString("install", key, "", *install, 260);
}

const Configured& configuredFolders() {
  std::lock_guard lock(folderMutex);
  const std::string program = withSlash(plat::programFolder().string());
  if (!configured.found || configured.programFolder != program) {
    configured = Configured{};
    configured.programFolder = program;
    configured.found = true;
    for (auto [key, out] : {std::pair{"UserContentPath", &configured.content},
                            std::pair{"UserDataPath", &configured.data}}) {
      const std::string value = installValue(program, key);
      if (value.empty()) continue;
      const std::string folder = plat::fromWindowsPath(value);
      if (plat::isDirectory(folder)) {
        *out = withSlash(folder);
      } else {
        plat::log(plat::LogLevel::Warning, "paths: %s \"%s\" of Install.cfg does not exist", key,
                  value.c_str());
      }
    }
  }
  return configured;
}

std::string fallbackUserFolder() { return withSlash(plat::dataFolder().string()); }

// C + name; a shipped file or folder that C lacks is taken from P.
std::string contentOrProgram(const std::string& name, bool folder) {
  const std::string c = UserContentFolderPath() + name;
  if (folder ? plat::isDirectory(c) : plat::fileExists(c)) return c;
  if (const auto p = plat::findCaseInsensitive(plat::programFolder(), name)) {
    if (folder ? plat::isDirectory(*p) : plat::fileExists(*p))
      return folder ? withSlash(p->string()) : p->string();
  }
  return c;
}

// D + sub; a configured D drops a leading "Audio/".
std::string userData(std::string sub) {
  sub = plat::fromWindowsPath(sub);
  const Configured& c = configuredFolders();
  if (!c.data.empty()) {
    if (plat::equalsIgnoreCase(sub.substr(0, 5), "Audio") && (sub.size() == 5 || sub[5] == '/'))
      sub.erase(0, sub.size() > 5 ? 6 : 5);
    return c.data + sub;
  }
  return fallbackUserFolder() + sub;
}

std::string textOr(uint32_t id, const char* fallback) {
  const char* t = LoadTextById(id, "");
  return t && *t ? std::string(t) : std::string(fallback);
}

std::string tempDataFolder() { return userData("Audio/"); }

// The fixed places (46 and up); false for an unused id.
bool fixedPath(int id, std::string* out) {
  const std::string P = ProgramFolderPath();
  const std::string C = UserContentFolderPath();
  const std::string name = kProgramName;
  switch (id) {
    case 46:
    case 47:
      *out = P;
      return true;
    case 55:
      *out = P + "CDBurnProfiler";
      return true;
    case 57:
      *out = C + "crash.log";
      return true;
    case 58:
      *out = C + "Sync.log";
      return true;
    case 59:
      *out = P + "WavDest.ax";
      return true;
    case 62:
      *out = C + "AMLog.txt";
      return true;
    case 63:
      *out = C + "DxPlugins.ini";
      return true;
    case 64:
      *out = P + "DVDAudio/libdvdaudio.so";
      return true;
    case 66:
      *out = P + "manual.pdf";
      return true;
    case 68:
      *out = tempDataFolder();
      return true;
    case 70:
      *out = P + "CDWriter/cdwriter";
      return true;
    case 73: {
      const auto install = plat::findCaseInsensitive(plat::programFolder(), "Install.cfg");
      *out = install ? install->string() : P + "Install.cfg";
      return true;
    }
    case 75:
      *out = P + name + "-update";
      return true;
    case 76:
      *out = P + "libogg.so.0";
      return true;
    case 77:
      *out = P + "libvorbis.so.0";
      return true;
    case 78:
      *out = P + "libvorbisenc.so.2";
      return true;
    case 81:
      *out = withSlash(contentOrProgram("fx-preset", true));
      return true;
    case 82: {
      std::string sub = textOr(1080, "Audio\\ProjectFiles");
      *out = withSlash(userData(sub));
      return true;
    }
    case 83:
      *out = userData("Audio/FTP/");
      return true;
    case 84:
      *out = userData("RAP/");
      return true;
    case 86:
      *out = contentOrProgram("fx-preset/Metronom1.wav", false);
      return true;
    case 87:
      *out = contentOrProgram("fx-preset/Metronom2.wav", false);
      return true;
    case 89: {
      const Configured& c = configuredFolders();
      *out = (c.content.empty() ? withSlash(plat::configFolder().string()) : c.content) + name +
             ".ini";
      return true;
    }
    case 90:
      *out = C + "crm.ini";
      return true;
    case 91:
      *out = C + "crm.dat";
      return true;
    case 92:
      *out = P + name + "-runas";
      return true;
    case 93:
      *out = P + name + "-runas-user";
      return true;
    case 96:
      *out = P + name + ".CHM";
      return true;
    case 97:
      *out = P + "Sampler Instruments/UserZones/";
      return true;
    case 98:
      *out = C + "Synth/";
      return true;
    case 99:
      *out = P + "Tutorials/";
      return true;
    case 100:
      *out = C + "scrub.ini";
      return true;
    case 101:
      *out = P + "bitmaps/surface.ini";
      return true;
    case 102:
      *out = P + "tips.txt";
      return true;
    case 103:
      *out = C + "Agreement.rtf";
      return true;
    case 104:
      *out = P + "libinternet.so";
      return true;
    case 105:
      *out = P + "asiosupport.so";
      return true;
    case 107:
      *out = P + "wmproxy.so";
      return true;
    case 108:
      *out = C + "DrumMaps/";
      return true;
    case 111:
      *out = P + "MP3/libmp3encoder.so";
      return true;
    case 114:
      *out = P + "libmp3util.so";
      return true;
    case 115:
      *out = P + "CoverPrint";
      return true;
    case 116:
      *out = P + "CoverDesigner/CoverDesigner";
      return true;
    // Only the NT family's name: there is no older family here.
    case 117:
      *out = C + "CDImport.cfg";
      return true;
    case 118:
      *out = P + "bitmaps/";
      return true;
    case 120:
      *out = P + textOr(683, "CorStart") + ".hlp";
      return true;
    case 121:
      *out = withSlash(contentOrProgram(textOr(1079, "Vorlagen"), true));
      return true;
    case 122:
      *out = C + "installation.ini";
      return true;
    case 123:
      *out = C + "ZoZiveZevude.ini";
      return true;
    case 124:
      *out = C + "ZoZiveZevude.log";
      return true;
    case 125:
      *out = P + "bitmaps/ririd.4.0/";
      return true;
    case 126:
      *out = P + name + "-restart";
      return true;
    default:
      return false;
  }
}

// The remembered folder of ids 0 to 45; false for id 30 and unknown ids.
bool rememberedFolder(int id, std::string* out) {
  const ProgramSettings& s = MainSettings;
  if (id >= 1 && id <= 11)
    *out = s.ImportDirectory;
  else if (id == 0 || (id >= 12 && id <= 16) || (id >= 19 && id <= 28))
    *out = s.HDDirectory;
  else if (id == 17 || id == 18)
    *out = tempDataFolder();
  else if (id == 29 || id == 44)
    *out = s.OutputDirectoryName;
  else if (id == 31 || id == 32)
    *out = s.RamDirectory;
  else if ((id >= 33 && id <= 42) || id == 45)
    *out = s.VipDirectory;
  else if (id == 43)
    *out = s.RecordDirectory;
  else
    return false;
  return true;
}

std::string projectFolder(const ProjektInfo* p) {
  if (!p) return {};
  std::string folder = plat::fromWindowsPath(p->pi_Path);
  // pi_Path may name the project file itself.
  if (!folder.empty() && folder.back() != '/' && !plat::isDirectory(folder)) {
    const size_t slash = folder.rfind('/');
    const std::string tail = slash == std::string::npos ? folder : folder.substr(slash + 1);
    if (tail.find('.') != std::string::npos)
      folder.erase(slash == std::string::npos ? 0 : slash + 1);
  }
  return withSlash(folder);
}

bool isWaveUserId(int id) {
  return id == 0 || id == 13 || id == 14 || id == 20 || id == 21 || (id >= 23 && id <= 28) ||
         (id >= 30 && id <= 32);
}

// Ids 0 to 45. Returns the folder and whether the CD-ROM check applies.
std::string rememberedPath(int id, ProjektInfo* project, const char* given, bool* checkCd) {
  *checkCd = true;
  std::string folder;
  if (project && IsVIPProject(project)) {
    if (id >= 3 && id <= 11) {
      // the global folder, below
    } else if (id == 29 || id == 44) {
      if (!(project->pi_Flags & kPiFlagOutputFolderDiffers)) {
        *checkCd = false;
        return projectFolder(project);
      }
    } else if (id == 43) {
      const char* own = GetProjectRecordFolder(project);
      folder = *own ? withSlash(plat::fromWindowsPath(own)) : projectFolder(project);
      if (IsPathOnCdRom(folder)) folder = tempDataFolder();
      *checkCd = false;
      return folder;
    } else {
      *checkCd = false;
      return projectFolder(project);
    }
  } else if (project && IsProjectLoaded(project)) {
    if (isWaveUserId(id) || id == 44) {
      ProjektInfo* vip = FindVIPUsingProject(project);
      if (vip && (id != 44 || !(vip->pi_Flags & kPiFlagOutputFolderDiffers))) {
        *checkCd = false;
        return projectFolder(vip);
      }
    }
  }
  if (given) {
    folder = given;
  } else {
    if (!rememberedFolder(id, &folder)) return {};
    if ((id >= 33 && id <= 42) || id == 45) *checkCd = false;
  }
  return folder;
}

thread_local char staticBuffer[kPathBytes];

bool cdFsType(const std::string& type) { return type == "iso9660" || type == "udf"; }

// Mount points use octal escapes for blanks and the like.
std::string unescapeMount(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size()) {
      const std::string oct = s.substr(i + 1, 3);
      if (oct.size() == 3 && oct.find_first_not_of("01234567") == std::string::npos) {
        out += static_cast<char>(std::stoi(oct, nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

bool underMount(const std::string& path, const std::string& mount) {
  if (mount == "/") return !path.empty() && path[0] == '/';
  if (path.compare(0, mount.size(), mount) != 0) return false;
  return path.size() == mount.size() || path[mount.size()] == '/';
}

}  // namespace

std::string ProgramFolderPath() { return withSlash(plat::programFolder().string()); }

std::string UserContentFolderPath() {
  const Configured& c = configuredFolders();
  return c.content.empty() ? fallbackUserFolder() : c.content;
}

std::string UserDataFolderPath() {
  const Configured& c = configuredFolders();
  return c.data.empty() ? fallbackUserFolder() : c.data;
}

std::string GetInstallConfigValue(const char* key) {
  return installValue(ProgramFolderPath(), key);
}

void ResetPathTableFolders() {
  std::lock_guard lock(folderMutex);
  configured = Configured{};
}

void SetMountTableFile(const fs::path& file) {
  std::lock_guard lock(folderMutex);
  mountTable = file;
}

bool IsPathOnCdRom(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  fs::path table;
  {
    std::lock_guard lock(folderMutex);
    table = mountTable.empty() ? fs::path("/proc/self/mounts") : mountTable;
  }
  std::ifstream in(table);
  if (!in) return false;
  std::string line, best, bestType;
  const std::string p = fs::path(path).lexically_normal().string();
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string device, mount, type;
    if (!(fields >> device >> mount >> type)) continue;
    mount = unescapeMount(mount);
    if (mount.size() > 1 && mount.back() == '/') mount.pop_back();
    // The last of equal mount points is the one on top.
    if (underMount(p, mount) && mount.size() >= best.size()) {
      best = mount;
      bestType = type;
    }
  }
  return !best.empty() && cdFsType(bestType);
}

const char* GetProjectRecordFolder(const ProjektInfo* vip) {
  return vip && vip->pi_RecordFolder ? vip->pi_RecordFolder : "";
}

int GetPathById(int id, char* out, int size, ProjektInfo* project, const char* given) {
  if (!out || size <= 0) return 0;
  out[0] = '\0';
  std::string path;
  if (id >= 0 && id <= 45) {
    bool checkCd = true;
    path = rememberedPath(id, project, given, &checkCd);
    if (!path.empty()) path = plat::fromWindowsPath(path);
    if (checkCd && !path.empty() && IsPathOnCdRom(path)) path = tempDataFolder();
  } else if (!fixedPath(id, &path)) {
    plat::log(plat::LogLevel::Warning, "paths: no path with id %d", id);
    return 0;
  }
  if (path.size() >= static_cast<size_t>(size)) {
    plat::log(plat::LogLevel::Warning, "paths: path %d does not fit %d bytes: %s", id, size,
              path.c_str());
    return 0;
  }
  std::memcpy(out, path.c_str(), path.size() + 1);
  return static_cast<int>(path.size());
}

const char* GetPathByIdStatic(int id, ProjektInfo* project, const char* given) {
  GetPathById(id, staticBuffer, sizeof staticBuffer, project, given);
  return staticBuffer;
}

const char* GetPathById(int id) {
  // A table installed by a test or another shell answers first.
  char buffer[kPathBytes];
  if (sampleStoreHooks().pathById && sampleStoreHooks().pathById(id, buffer, sizeof buffer)) {
    std::snprintf(staticBuffer, sizeof staticBuffer, "%s", buffer);
    return staticBuffer;
  }
  return GetPathByIdStatic(id, nullptr, nullptr);
}

void SetPathById(unsigned id, ProjektInfo* project, const char* path) {
  std::string value = path ? path : staticBuffer;
  ProgramSettings& s = MainSettings;
  auto put = [&](char* field) { std::snprintf(field, kPathBytes, "%s", value.c_str()); };
  ProjektInfo* vip = nullptr;
  if (project) {
    if (IsVIPProject(project))
      vip = project;
    else if (IsProjectLoaded(project))
      vip = FindVIPUsingProject(project);
  }
  if (id >= 1 && id <= 11) {
    put(s.ImportDirectory);
  } else if ((id >= 12 && id <= 16) || (id >= 19 && id <= 28)) {
    if (!vip) put(s.HDDirectory);
  } else if (id == 29 || id == 44) {
    if (vip) {
      const std::string own = projectFolder(vip);
      const std::string given = withSlash(plat::fromWindowsPath(value));
      if (plat::equalsIgnoreCase(own, given)) {
        vip->pi_Flags &= ~kPiFlagOutputFolderDiffers;
        return;
      }
      vip->pi_Flags |= kPiFlagOutputFolderDiffers;
    }
    put(s.OutputDirectoryName);
  } else if (id == 31 || id == 32) {
    if (!vip) put(s.RamDirectory);
  } else if (id >= 33 && id <= 42) {
    put(s.VipDirectory);
  } else if (id == 43) {
    if (project && IsVIPProject(project)) {
      char* copy = static_cast<char*>(MyMalloc(value.size() + 1, __FILE__, __LINE__));
      if (!copy) {
        plat::log(plat::LogLevel::Error, "paths: no memory for the record folder");
        return;
      }
      std::memcpy(copy, value.c_str(), value.size() + 1);
      MyFree(project->pi_RecordFolder);
      project->pi_RecordFolder = copy;
    } else {
      put(s.RecordDirectory);
    }
  }
}

void GetProjectFolder(ProjektInfo* project, char* out) {
  if (!out) return;
  std::snprintf(out, kPathBytes, "%s", projectFolder(project).c_str());
}

void GetUserContentPath(const char* name, char* out) {
  if (!out) return;
  std::snprintf(out, kPathBytes, "%s%s", UserContentFolderPath().c_str(),
                plat::fromWindowsPath(name ? name : "").c_str());
}

void GetUserDataPath(const char* name, char* out) {
  if (!out) return;
  std::snprintf(out, kPathBytes, "%s", userData(name ? name : "").c_str());
}

void GetUserContentPathString(std::string& out, const char* name) {
  char buffer[kPathBytes];
  GetUserContentPath(name, buffer);
  out = buffer;
}

int GetProjectKindFilterTextId(ProjektInfo* project) {
  if (!project) return 21265;
  ProjektInfo* wave = project;
  if (IsVIPProject(project)) {
    if (!project->pi_LinkedWave) return 21264;
    wave = GetLinkedWaveProject(project);
    if (!wave) return 21265;
  }
  const uint32_t f = wave->pi_Flags;
  if (f & 8) return 361;
  if (f & 0x80000000u) return 672;
  if (f & 0x8000000) return 19403;
  if (f & 0x2000000) return 19410;
  if (f & 0x800000) return 21432;
  if (f & 0x200000) return 19417;
  if ((f & 1) && !(f & 2)) return 21263;
  return 21265;
}
