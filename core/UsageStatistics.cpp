#include "core/UsageStatistics.h"

#include <sys/utsname.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "core/InfoZip.h"
#include "core/PathTable.h"
#include "core/Settings.h"
#include "core/SmpteText.h"
#include "core/Texts.h"
#include "platform/base/FileSystem.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/Process.h"
#include "platform/base/TextEncoding.h"

#ifndef CORVADYNE_VERSION
#define CORVADYNE_VERSION "0.0.0"
#endif

namespace fs = std::filesystem;

UsageFeatureCounters UsageFeatures{};

namespace {

std::vector<std::string> lists[UsageListCount];

constexpr const char* kSections[UsageListCount] = {
    "AFX",     "Functions",    "Plugins",      "CRASH_MODUL", "BURN_SPEED",      "RECORD_FORMAT",
    "Tonha15", "IMPORT_TYPES", "EXPORT_TYPES", "NEWSFEED",    "ONLINE_SERVICES", "SCREEN_SHARING",
    "MODULES"};

std::string iniPath() { return GetPathByIdStatic(90); }
std::string datPath() { return GetPathByIdStatic(91); }

std::string now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[64];
  std::strftime(text, sizeof text, "%H:%M:%S %d.%m.%Y", &tm);
  return text;
}

void put(const char* section, const char* key, const std::string& value) {
  std::string copy = value;
  WriteProfileText(section, key, copy.data());
}

int getInt(const char* section, const char* key) {
  const std::string text = GetProfileText(section, key, "");
  long v = 0;
  return std::sscanf(text.c_str(), "%ld", &v) == 1 ? static_cast<int>(v) : 0;
}

void removeFile(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

void writeVersionKeys() {
  std::string key, number;
  put("VERSION", "Name", "corvadyne");
  GetProgramRegKey(key);
  put("VERSION", "ProgramKey", key);
  put("VERSION", "ProgramFullName", GetProductTitleTextFwd());
  GetVersionInfoString(number, "ProductVersion");
  std::string cleaned;
  for (char c : number) {
    if (c == ' ') continue;
    cleaned += c == ',' ? '.' : c;
  }
  put("VERSION", "Number", cleaned);
}

// Unpacks crm.dat beside crm.ini; false when it does not unpack.
bool unpackDat(CInfoZip& zip) {
  const fs::path folder = fs::path(iniPath()).parent_path();
  if (zip.UnzipFiles(datPath().c_str(), "crm.ini", folder.c_str()) != 1) return false;
  return plat::fileExists(iniPath());
}

struct CounterKey {
  const char* section;
  const char* key;
  int32_t UsageFeatureCounters::*field;
};

const CounterKey kCounters[] = {
    {"MODULES", "Recording", &UsageFeatureCounters::Recording},
    {"MODULES", "TimeStretch&Pitch", &UsageFeatureCounters::TimeStretchPitch},
    {"MODULES", "CDDBRegister", &UsageFeatureCounters::CDDBRegister},
    {"MODULES", "CDDBCalls", &UsageFeatureCounters::CDDBCalls},
    {"MODULES", "SurroundActivated", &UsageFeatureCounters::SurroundActivated},
    {"MODULES", "SurroundReverbActivated", &UsageFeatureCounters::SurroundReverbActivated},
    {"MODULES", "SurroundUsedForExport", &UsageFeatureCounters::SurroundUsedForExport},
    {"MODULES", "SurroundUsedForCDBurn", &UsageFeatureCounters::SurroundUsedForCDBurn},
    {"MODULES", "SmartAssistentClicks", &UsageFeatureCounters::SmartAssistentClicks},
    {"MODULES", "ImportFileOpened", &UsageFeatureCounters::ImportFileOpened},
    {"MODULES", "ImportFileOpenedFromTab", &UsageFeatureCounters::ImportFileOpenedFromTab},
    {"MODULES", "ExportTo_MusicOnVideoCD_DVD", &UsageFeatureCounters::ExportToMusicOnVideoDisc},
    {"MODULES", "ExportFileOpened", &UsageFeatureCounters::ExportFileOpened},
    {"MODULES", "ExportFileOpenedFromTab", &UsageFeatureCounters::ExportFileOpenedFromTab},
    {"CD", "CDImport", &UsageFeatureCounters::CDImport},
    {"CD", "CDBurnSucceeded", &UsageFeatureCounters::CDBurnSucceeded},
    {"CD", "CDBurnFailed", &UsageFeatureCounters::CDBurnFailed},
    {"CD", "CDBurnCompareFailed", &UsageFeatureCounters::CDBurnCompareFailed},
    {"CD", "ZUDeziRuvazoru", &UsageFeatureCounters::CDBurnProfiler},
    {"CD", "CDBurnOpened", &UsageFeatureCounters::CDBurnOpened},
    {"CD", "CDBurnOpenedFromTab", &UsageFeatureCounters::CDBurnOpenedFromTab},
    {"CD", "CallQVCDR", &UsageFeatureCounters::CallCDWriter},
    {"WIZARDS", "CleaningWizardStarted", &UsageFeatureCounters::CleaningWizardStarted},
    {"WIZARDS", "CleaningWizardCompleted", &UsageFeatureCounters::CleaningWizardCompleted},
    {"WIZARDS", "AutoCleaningWizardStarted", &UsageFeatureCounters::AutoCleaningWizardStarted},
    {"WIZARDS", "AutoCleaningWizardCompleted", &UsageFeatureCounters::AutoCleaningWizardCompleted},
    {"WIZARDS", "MasteringWizardStarted", &UsageFeatureCounters::MasteringWizardStarted},
    {"WIZARDS", "MasteringWizardCompleted", &UsageFeatureCounters::MasteringWizardCompleted},
    {"WIZARDS", "TrackWizardStarted", &UsageFeatureCounters::TrackWizardStarted},
    {"WIZARDS", "TrackWizardCompleted", &UsageFeatureCounters::TrackWizardCompleted},
    {"WIZARDS", "CDWizardStarted", &UsageFeatureCounters::CDWizardStarted},
    {"WIZARDS", "CDWizardCompleted", &UsageFeatureCounters::CDWizardCompleted},
    {"AUTOUPDATE", "RunAutoUpdate", &UsageFeatureCounters::RunAutoUpdate},
};

}  // namespace

UsageStatisticsHooks& usageStatisticsHooks() {
  static UsageStatisticsHooks hooks;
  return hooks;
}

const std::vector<std::string>& UsageEventList(UsageList list) { return lists[list]; }

void ResetUsageStatistics() {
  for (auto& l : lists) l.clear();
  UsageFeatures = UsageFeatureCounters{};
}

void RecordUsageEvent(const char* eventName) {
  if (!eventName) return;
  const std::string event = plat::fromWindowsPath(eventName);
  const size_t slash = event.rfind('/');
  const std::string file = slash == std::string::npos ? event : event.substr(slash + 1);
  const size_t dot = file.rfind('.');
  const std::string ext = dot == std::string::npos ? std::string() : file.substr(dot);
  const std::string name = dot == std::string::npos ? file : file.substr(0, dot);
  static constexpr std::pair<const char*, UsageList> kinds[] = {
      {".afx", UsageDialogs},      {".fct", UsageFunctions}, {".trackeffectplugins", UsagePlugins},
      {".crh", UsageCrashModules}, {".bs", UsageBurnSpeeds}, {".rec", UsageRecordFormats},
      {".tonha15", UsageEdition}};
  for (const auto& [kind, list] : kinds) {
    if (plat::equalsIgnoreCase(ext, kind)) {
      lists[list].push_back(name);
      return;
    }
  }
  std::string upper = ext;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  lists[name.empty() ? UsageExportTypes : UsageImportTypes].push_back(upper);
}

void RecordUsageCategory(const std::string& name, const std::string& category) {
  if (category == "NEWSFEED")
    lists[UsageNewsFeed].push_back(name);
  else if (category == "ONLINE_SERVICES")
    lists[UsageOnlineServices].push_back(name);
  else if (category == "SCREEN_SHARING")
    lists[UsageScreenSharing].push_back(name);
  else if (category == "MODULES")
    lists[UsageModules].push_back(name);
}

void IncrementUsageCounters(const char* section, std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    if (GetProfileText(section, key.c_str(), "").empty()) put(section, key.c_str(), "0");
    put(section, key.c_str(), std::to_string(getInt(section, key.c_str()) + 1));
  }
  keys.clear();
}

void AddToUsageCounter(const char* section, const char* key, int amount, int addToStored) {
  const int value = amount + (addToStored ? getInt(section, key) : 0);
  put(section, key, std::to_string(value));
}

void StartUsageSession() {
  CInfoZip zip;
  zip.LoadZipLibrary();
  if (!zip.LoadUnzipLibrary()) return;
  std::error_code ec;
  fs::create_directories(fs::path(iniPath()).parent_path(), ec);
  if (plat::fileExists(datPath())) {
    if (!unpackDat(zip)) {
      plat::log(plat::LogLevel::Warning, "usage: %s does not unpack; statistics start afresh",
                datPath().c_str());
      removeFile(datPath());
      return;
    }
    removeFile(datPath());
    if (GetProfileText("SESSIONS", "StartSessionFirst", "").empty())
      put("SESSIONS", "StartSessionFirst", now());
    writeVersionKeys();
    if (GetProfileText("SESSIONS", "StartSession", "").empty())
      put("SESSIONS", "StartSession", now());
    put("SESSIONS", "StartCount", std::to_string(getInt("SESSIONS", "StartCount") + 1));
    put("SYSTEM", "Betriebssystem", UsageOperatingSystemName());
    return;
  }
  put("SESSIONS", "StartCount", "1");
  writeVersionKeys();
  put("SESSIONS", "StartSession", now());
  put("SESSIONS", "StartSessionFirst", now());
}

void WriteUsageStatistics() {
  removeFile(iniPath());
  CInfoZip zip;
  zip.LoadZipLibrary();
  if (!zip.LoadUnzipLibrary()) return;
  if (plat::fileExists(datPath())) {
    if (!unpackDat(zip))
      plat::log(plat::LogLevel::Warning, "usage: %s does not unpack; its counts are lost",
                datPath().c_str());
    removeFile(datPath());
  }
  put("SESSIONS", "EndSession", now());
  put("SESSIONS", "EndCount", std::to_string(getInt("SESSIONS", "EndCount") + 1));
  for (int i = 0; i < UsageListCount; ++i) IncrementUsageCounters(kSections[i], lists[i]);
  int width = 0, height = 0;
  if (usageStatisticsHooks().screenSize && usageStatisticsHooks().screenSize(&width, &height)) {
    char text[48];
    std::snprintf(text, sizeof text, "%d x %d", width, height);
    put("SESSIONS", "ScreenRes", text);
  }
  char text[64];
  FormatSmpteSync(1, static_cast<int64_t>(Usage.OpenTime), text, 3);
  put("SESSIONS", "ProgramOpenTime", text);
  std::snprintf(text, sizeof text, "%d MB", Usage.ExportedMB);
  put("SESSIONS", "ExportedFileSize", text);
  for (const CounterKey& c : kCounters) {
    const int32_t v = UsageFeatures.*c.field;
    if (v > 0) AddToUsageCounter(c.section, c.key, v, 1);
  }
  const int stored = getInt("MODULES", "MaxObjectsInVIP");
  if (UsageFeatures.MaxObjectsInVIP >= stored)
    AddToUsageCounter("MODULES", "MaxObjectsInVIP", UsageFeatures.MaxObjectsInVIP, 0);
  const int32_t keep = UsageFeatures.MaxObjectsInVIP;
  UsageFeatures = UsageFeatureCounters{};
  UsageFeatures.MaxObjectsInVIP = keep;
}

void PackUsageStatistics(int removeIni) {
  if (!plat::fileExists(iniPath())) return;
  removeFile(datPath());
  CInfoZip zip;
  if (!zip.LoadZipLibrary()) return;
  const std::string ini = iniPath();
  const char* files[] = {ini.c_str()};
  if (!zip.ZipFiles(datPath().c_str(), files, 1)) {
    plat::log(plat::LogLevel::Warning, "usage: cannot pack %s", ini.c_str());
    return;  // crm.ini stays, so the next session still finds the counts
  }
  zip.FreeZipLibrary();
  if (removeIni) removeFile(ini);
}

void RunAutoUpdateWithStatistics() {
  ++UsageFeatures.RunAutoUpdate;
  WriteUsageStatistics();
  PackUsageStatistics(0);
  const std::string program =
      usageStatisticsHooks().autoUpdateProgram ? usageStatisticsHooks().autoUpdateProgram() : "";
  if (program.empty()) return;
  // Only the installed updater runs, whatever the update data names.
  const std::string updater = GetPathByIdStatic(75);
  std::error_code ec;
  if (!fs::equivalent(program, updater, ec)) {
    plat::log(plat::LogLevel::Warning, "usage: refusing to start %s (not the installed updater)",
              program.c_str());
    return;
  }
  plat::startProgram({updater, "--statistics", iniPath()});
}

void GetVersionInfoString(std::string& out, const char* name) {
  out.clear();
  if (!name) return;
  if (std::strcmp(name, "ProductVersion") == 0 || std::strcmp(name, "FileVersion") == 0)
    out = CORVADYNE_VERSION;
  else if (std::strcmp(name, "ProductName") == 0)
    out = GetProductTitleTextFwd();
}

void GetProgramRegKey(std::string& out) {
  if (plat::fileExists(GetPathByIdStatic(73))) {
    out = GetInstallConfigValue("regkey");
    if (!out.empty()) return;
  }
  out = "corvadyne";
}

const char* GetProductTitleTextFwd() { return GetProductTitleText(); }

std::string UsageOperatingSystemName() {
  struct utsname u {};
  if (::uname(&u) != 0) return "Unknown";
  int major = 0, minor = 0, build = 0;
  std::sscanf(u.release, "%d.%d.%d", &major, &minor, &build);
  char text[160];
  std::snprintf(text, sizeof text, "%s_MajorV%i_MinorV%i_BuildN%i", u.sysname, major, minor, build);
  return text;
}

void InstallUsageStatisticsHooks() {
  settingsHooks().openUsageStatistics = &StartUsageSession;
  settingsHooks().packUsageStatistics = &PackUsageStatistics;
}
