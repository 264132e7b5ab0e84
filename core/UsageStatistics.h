// Usage statistics: how the program is used, counted per session and added
// to the profile file "crm.ini" (path id 90) at the end of the session.
// Between sessions only the ZIP archive "crm.dat" (path id 91, one entry
// "crm.ini") exists; StartUsageSession unpacks it at start-up, and
// PackUsageStatistics packs it again at the end of the settings load and
// at the end of the session.
//
// Events come in as names with a kind ("Undo.fct", "song.WAV", ".ogg") or
// as a name with a category; feature counters are plain integers that other
// parts increase. Main thread only; the lists are not guarded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The thirteen event lists, in the order their sections are written.
enum UsageList {
  UsageDialogs,         // ".afx" -> "AFX"
  UsageFunctions,       // ".fct" -> "Functions"
  UsagePlugins,         // ".trackeffectplugins" -> "Plugins"
  UsageCrashModules,    // ".crh" -> "CRASH_MODUL"
  UsageBurnSpeeds,      // ".bs" -> "BURN_SPEED"
  UsageRecordFormats,   // ".rec" -> "RECORD_FORMAT"
  UsageEdition,         // ".tonha15" -> "Tonha15"
  UsageImportTypes,     // another extension with a name -> "IMPORT_TYPES"
  UsageExportTypes,     // another extension without a name -> "EXPORT_TYPES"
  UsageNewsFeed,        // category "NEWSFEED"
  UsageOnlineServices,  // category "ONLINE_SERVICES"
  UsageScreenSharing,   // category "SCREEN_SHARING"
  UsageModules,         // category "MODULES"
  UsageListCount
};

// The feature counters of the session (all start at 0).
struct UsageFeatureCounters {
  int32_t Recording, TimeStretchPitch, CDDBRegister, CDDBCalls, SurroundActivated,
      SurroundReverbActivated, SurroundUsedForExport, SurroundUsedForCDBurn, SmartAssistentClicks,
      ImportFileOpened, ImportFileOpenedFromTab, ExportToMusicOnVideoDisc, ExportFileOpened,
      ExportFileOpenedFromTab;
  int32_t CDImport, CDBurnSucceeded, CDBurnFailed, CDBurnCompareFailed, CDBurnProfiler,
      CDBurnOpened, CDBurnOpenedFromTab, CallCDWriter;
  int32_t CleaningWizardStarted, CleaningWizardCompleted, AutoCleaningWizardStarted,
      AutoCleaningWizardCompleted, MasteringWizardStarted, MasteringWizardCompleted,
      TrackWizardStarted, TrackWizardCompleted, CDWizardStarted, CDWizardCompleted;
  int32_t RunAutoUpdate;
  int32_t MaxObjectsInVIP;  // the largest object count of one VIP this session
};
extern UsageFeatureCounters UsageFeatures;

// The session's entries of one list (tests, the writer).
const std::vector<std::string>& UsageEventList(UsageList list);
// Empties the lists and counters (start of a run, tests).
void ResetUsageStatistics();

void RecordUsageEvent(const char* eventName);
void RecordUsageCategory(const std::string& name, const std::string& category);
void StartUsageSession();
void WriteUsageStatistics();
void PackUsageStatistics(int removeIni);
void RunAutoUpdateWithStatistics();

// The program's "ProductVersion" and friends: the build's version for
// "ProductVersion" and "FileVersion", the product title for "ProductName";
// "" otherwise or for a null name.
void GetVersionInfoString(std::string& out, const char* name);
// "install"/"regkey" of Install.cfg (path id 73), else "corvadyne".
void GetProgramRegKey(std::string& out);
const char* GetProductTitleTextFwd();
// The operating system's name for "SYSTEM"/"Betriebssystem".
std::string UsageOperatingSystemName();

// Profile counters of crm.ini: each key increased by 1 (a missing or
// non-numeric text counts as 0); the list is emptied.
void IncrementUsageCounters(const char* section, std::vector<std::string>& keys);
// Writes amount, plus the stored value when addToStored is set.
void AddToUsageCounter(const char* section, const char* key, int amount, int addToStored);

// What the statistics need of the GUI tier and of the online services.
struct UsageStatisticsHooks {
  // Screen width and height in pixels; unset: "ScreenRes" is not written.
  bool (*screenSize)(int* width, int* height) = nullptr;
  // The program the auto-update asks to run ("" none); unset: none.
  std::string (*autoUpdateProgram)() = nullptr;
};
UsageStatisticsHooks& usageStatisticsHooks();

// Installs the statistics into the settings load (open at its start, pack
// at its end).
void InstallUsageStatisticsHooks();
