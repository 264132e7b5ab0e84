#include "core/SettingsFiles.h"

#include <strings.h>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/CpuFeatures.h"
#include "core/Memory.h"
#include "core/PathTable.h"
#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "platform/base/FileSystem.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/Process.h"
#include "platform/base/Profile.h"

namespace fs = std::filesystem;

uint8_t SettingsBackupFlags = 0;
std::vector<std::string> RecentFileList;
VisuStateRecord VisuStates[2] = {};

namespace {

constexpr const char* kProgramName = "corvadyne";
constexpr unsigned kFamilyMask = 0xFFFF0000u;
std::vector<std::string> restartCommand;

std::string settingsFolder() { return MainSettingsFilePath().parent_path().string() + "/"; }

std::string fileFor(unsigned sub) {
  std::string out;
  GetSettingsFilePath(out, 0x210006, sub);
  return out;
}

std::string bakName(const std::string& path) {
  return fs::path(path).replace_extension(".bak").string();
}

// The factory file beside the settings, else the one the program ships.
std::string factoryFile(unsigned sub) {
  const std::string beside = fileFor(sub);
  if (plat::fileExists(beside)) return beside;
  if (const auto shipped = plat::resourcePath(fs::path(beside).filename().string()))
    return shipped->string();
  return {};
}

// with move: the file goes to its ".bak" name and the factory file (when
// there is one) is copied in its place; without: it is copied to ".bak".
void backUp(unsigned sub, unsigned factorySub, bool reset) {
  const std::string file = fileFor(sub);
  if (!plat::fileExists(file)) return;
  const std::string bak = bakName(file);
  if (reset) {
    const std::string factory = factoryFile(factorySub);
    if (!plat::moveFile(file, bak, true)) {
      plat::log(plat::LogLevel::Error, "settings: cannot move %s to %s", file.c_str(), bak.c_str());
      return;
    }
    if (!factory.empty() && !plat::copyFile(factory, file, false))
      plat::log(plat::LogLevel::Error, "settings: cannot copy %s to %s", factory.c_str(),
                file.c_str());
  } else if (!plat::copyFile(file, bak, false)) {
    plat::log(plat::LogLevel::Error, "settings: cannot copy %s to %s", file.c_str(), bak.c_str());
  }
}

std::vector<std::string> defaultRestartCommand() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return {exe.string()};
}

}  // namespace

const char* GetUiFontName(unsigned flags) {
  static char arial[100] = "Arial";
  if (!SysBase || (flags & 1)) return arial;
  return SysBase->sb_FontName[0] ? SysBase->sb_FontName : arial;
}

void InitUiFontFace(SystemBase* base) {
  if (!base) return;
  std::snprintf(base->sb_FontName, sizeof base->sb_FontName, "%s", "Arial");
}

int GetUiFontQuality() { return 5; }

void GetDataFolderForKind(std::string& out, unsigned kind) {
  const std::string P = ProgramFolderPath();
  switch (kind & kFamilyMask) {
    case 0xF0000:
      out = P + "Bitmaps/Default/SatFiles/";
      break;
    case 0x100000:
      out = P + "EPG/";
      break;
    case 0xB0000:
    case 0x200000:
      out.clear();
      break;
    default:
      out = P;
      break;
  }
}

void GetSettingsFilePath(std::string& out, unsigned kind, unsigned sub, int) {
  out.clear();
  if ((kind & 3) == 1) return;
  const unsigned family = kind & kFamilyMask;
  if (family == 0x220000) {
    out = GetPathByIdStatic(118) + std::string("ToolBar.ini");
    return;
  }
  if (((kind >> 2) & 3) == 1) {
    if (family == 0x210000) {
      const char* tag = ((sub >> 4) & 0xF) == 2 ? "_TB" : "";
      const char* ext = (sub & 0xF) == 3 ? ".0" : ".ini";
      out = settingsFolder() + kProgramName + tag + ext;
    } else {
      out = MainSettingsFilePath().string();
    }
    return;
  }
  if (family == 0xE0000) {
    out = ProgramFolderPath() + "devicemanager.dat";
  } else if (family == 0xB0000) {
    std::string folder;
    GetDataFolderForKind(folder, kind);
    if (!folder.empty()) out = folder + "installation.ini";
  } else {
    out = ProgramFolderPath() + "installation.ini";
  }
}

void GetExistingSettingsFilePath(std::string& out, unsigned kind, unsigned sub, int) {
  out.clear();
  const unsigned family = kind & kFamilyMask;
  if (family == 0x210000 || family == 0x220000) {
    GetSettingsFilePath(out, kind | 2, sub);
    if (family == 0x210000 && !out.empty() && !plat::fileExists(out)) out.clear();
    return;
  }
  if (family == 0x200000) {
    std::string folder;
    GetDataFolderForKind(folder, kind);
    if (!folder.empty()) out = folder + "channelidentify.ini";
    return;
  }
  if (family == 0x30000 || family == 0x70000 || family == 0x80000 || family == 0x90000 ||
      family == 0xA0000) {
    out = GetPathByIdStatic(73);
    return;
  }
  const auto surface =
      plat::findCaseInsensitive(plat::programFolder(), "bitmaps/default/surface.ini");
  out = surface ? surface->string() : ProgramFolderPath() + "bitmaps/default/surface.ini";
}

void GetInstallSettingString(std::string& out, unsigned kind, const char* section, const char* key,
                             const char* defaultValue) {
  out = defaultValue ? defaultValue : "";
  if (!section || !key) return;
  const unsigned low = kind & 3;
  constexpr const char* kMissing = "\x01<none>";
  std::string file;
  if (low == 1 || low == 3) {
    GetExistingSettingsFilePath(file, kind, 0x11);
    if (!file.empty()) {
      const std::string v = plat::getProfileString(section, key, kMissing, file, 4097);
      if (v != kMissing) out = v;
    }
  }
  if (low == 2 || low == 3) {
    GetSettingsFilePath(file, kind, 0x11);
    if (!file.empty()) {
      const std::string v = plat::getProfileString(section, key, kMissing, file, 4097);
      if (v != kMissing) out = v;
    }
  }
}

int GetInstallSetting(char* out, int size, unsigned kind, const char* section, const char* key,
                      const char* defaultValue) {
  if (!out || size <= 0) return 0;
  std::string value;
  GetInstallSettingString(value, kind, section, key, defaultValue);
  const size_t n = std::min(value.size(), static_cast<size_t>(size - 1));
  std::memcpy(out, value.data(), n);
  out[n] = '\0';
  return static_cast<int>(n);
}

bool SwapFileContents(const char* a, const char* b) {
  if (!a || !b || !*a || !*b) return false;
  const fs::path pa = fs::absolute(a), pb = fs::absolute(b);
  const fs::path temp = plat::tempFileName(pa.parent_path(), "Bak", 0);
  if (temp.empty()) {
    plat::log(plat::LogLevel::Error, "settings: no temporary file beside %s", pa.c_str());
    return false;
  }
  std::error_code ec;
  if (pa.parent_path() == pb.parent_path()) {
    // The reserved temporary name is replaced by the first rename.
    if (!plat::moveFile(pa, temp, true)) return fs::remove(temp, ec), false;
    if (!plat::moveFile(pb, pa, true)) {
      plat::moveFile(temp, pa, true);
      return false;
    }
    if (!plat::moveFile(temp, pb, true)) {
      plat::moveFile(pa, pb, true);
      plat::moveFile(temp, pa, true);
      return false;
    }
    return true;
  }
  bool ok = plat::copyFile(pa, temp, false) && plat::copyFile(pb, pa, false) &&
            plat::copyFile(temp, pb, false);
  if (!ok) plat::log(plat::LogLevel::Error, "settings: cannot swap %s and %s", a, b);
  fs::remove(temp, ec);
  return ok;
}

void RestoreSettingsBackups() {
  for (unsigned sub : {0x1011u, 0x1021u}) {
    const std::string file = fileFor(sub);
    if (!plat::fileExists(file)) continue;
    const std::string bak = bakName(file);
    if (plat::fileExists(bak)) SwapFileContents(file.c_str(), bak.c_str());
  }
}

void CarryRecentFilesFromBackup() {
  const std::string bak = bakName(fileFor(0x1011));
  LoadRecentFileList(bak.c_str());
  SaveRecentFileList(nullptr);
}

void SetRestartCommand(const std::vector<std::string>& argv) { restartCommand = argv; }

void BackupSettingsAndRestart() {
  const uint8_t flags = SettingsBackupFlags;
  if (flags == 0) return;
  if (flags & 0x80) {
    RestoreSettingsBackups();
  } else {
    const bool reset = flags & 0x01;
    backUp(0x1011, 0x13, reset);
    if (reset) CarryRecentFilesFromBackup();
    backUp(0x1021, 0x23, reset);
  }
  if (flags & 0x81) {
    const std::vector<std::string> argv =
        restartCommand.empty() ? defaultRestartCommand() : restartCommand;
    if (!plat::startProgram(argv))
      plat::log(plat::LogLevel::Error, "settings: the program could not be started again");
  }
}

void LoadRecentFileList(const char* file) {
  RecentFileList.assign(kRecentFileCount, std::string());
  for (int i = 0; i < kRecentFileCount; ++i)
    RecentFileList[i] =
        GetIniString("Recent File List", ("File" + std::to_string(i + 1)).c_str(), "", file);
}

void SaveRecentFileList(const char* file) {
  for (size_t i = 0; i < kRecentFileCount; ++i) {
    const std::string key = "File" + std::to_string(i + 1);
    if (i < RecentFileList.size() && !RecentFileList[i].empty())
      WriteIniStringToFile("Recent File List", key.c_str(), RecentFileList[i].c_str(), file);
    else if (!GetIniString("Recent File List", key.c_str(), "", file).empty())
      // An entry dropped from the list must not come back at the next start.
      WriteIniStringToFile("Recent File List", key.c_str(), nullptr, file);
  }
}

void AddRecentFile(const char* path) {
  if (!path || !path[0]) return;
  std::erase_if(RecentFileList, [&](const std::string& entry) {
    return entry.empty() || strcasecmp(entry.c_str(), path) == 0;
  });
  RecentFileList.insert(RecentFileList.begin(), path);
  // The list keeps its ten slots.
  RecentFileList.resize(kRecentFileCount);
}

int GetCursorEntryCount(ProjektInfo* project, unsigned list) {
  return project && list < 2 ? project->pi_MarkerCount[list] : 0;
}

int32_t* GetCursorEntryCountPtr(ProjektInfo* project, unsigned list) {
  return project && list < 2 ? &project->pi_MarkerCount[list] : nullptr;
}

MarkerListEntry* GetFirstCursorEntry(ProjektInfo* project, unsigned list) {
  if (GetCursorEntryCount(project, list) < 1) return nullptr;
  return reinterpret_cast<MarkerListEntry*>(ListFirst(&project->pi_Markers[list]));
}

MarkerListEntry* GetLastCursorEntry(ProjektInfo* project, unsigned list) {
  if (GetCursorEntryCount(project, list) < 1) return nullptr;
  return reinterpret_cast<MarkerListEntry*>(ListLast(&project->pi_Markers[list]));
}

bool SetSseControlWord() {
#if defined(__x86_64__) || defined(__i386__)
  const CpuFeatures& cpu = cpuFeatures();
  if (!cpu.hasSSE || !cpu.useSSE) return false;
  _mm_setcsr(0x9F80);
  return true;
#else
  return false;
#endif
}

void InitVisuStateRecords() {
  for (VisuStateRecord& r : VisuStates) r = VisuStateRecord{};
}

void FreeVisuStateRecords() {
  for (VisuStateRecord& r : VisuStates) {
    std::free(r.vs_List);
    r = VisuStateRecord{};
  }
}

namespace {
// The face InitUiFontFace gives, for the settings load and StartupDefaults.
const char* fontFaceForSettings() {
  static SystemBase probe;
  InitUiFontFace(&probe);
  return probe.sb_FontName;
}
}  // namespace

void InstallSettingsFilesHooks() { settingsHooks().interfaceFontName = &fontFaceForSettings; }
