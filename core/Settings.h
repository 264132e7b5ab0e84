// The main settings file: LoadMainSettings reads it once at start-up into
// MainSettings, the numbered switches and the typed settings;
// SaveMainSettings writes it back once at shut-down, only what changed
// since loading plus the keys that are always written, so that entries the
// user edited by hand and keys the program does not know stay byte for byte.
//
// The catalogue is one table of rows {section, key, kind, field, count,
// clamp, flags, load hooks} walked by the loader, the saver and the tests.
// Main thread only, before the engine threads start and after they stop.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "SettingsGroups.h"
#include "SettingsIni.h"
#include "SettingsRecords.h"
#include "SettingsSwitches.h"

extern ProgramSettings MainSettings;
extern ProgramSettings MainSettingsSnapshot;

// Usage counters, kept in section "UserInfo" of UsageCountersFilePath().
struct UsageCounters {
  uint64_t Clicks = 0;
  uint64_t OpenTime = 0;  // total seconds the program has been open
  int32_t CDBurns = 0;
  int32_t ExportedMB = 0;
};
extern UsageCounters Usage;

// Lists that live beside the record.
extern std::vector<std::string> FormatFileDialogRecentDirs;
// Bits of the program's run-time flags word that loading sets (4, 0x80).
extern uint32_t ProgramRunTimeFlags;

// Services of other subsystems that loading and saving call. Each owner
// installs its own at start-up: the engine-tier ones through an Install...
// function of their folder (InstallRecordHooks, InstallAudioEffectsHooks,
// InstallOnlineHooks), the GUI tier and the device layers when they exist.
// An unset hook does nothing, and the queries answer as on a machine without
// that subsystem; a list without its owner is kept here, so that it goes
// back into the file as it was read.
struct SettingsHooks {
  // The device layers (SystemBase, wave and MIDI devices).
  int (*desktopWorkAreaRight)() = nullptr;       // unset: 1920
  int (*fullScreenClientHeight)() = nullptr;     // unset: 1080
  int (*commonControlsVersion)() = nullptr;      // major * 100 + minor; unset: 0
  const char* (*interfaceFontName)() = nullptr;  // unset: "Arial"
  int (*waveInCount)() = nullptr;                // devices plus extra ones; unset: 0
  int (*waveOutCount)() = nullptr;
  int (*midiInCount)() = nullptr;
  int (*midiOutCount)() = nullptr;
  void (*setDeviceLayerFlag400)(int) = nullptr;
  void (*setWaveFormatQuery)(bool) = nullptr;
  void (*setPageLimit)(int) = nullptr;  // SystemBase's sample page limit
  // Output, input and MIDI device name lists (their rebuild at loading, their
  // sections written right after "AsioDriverName" at saving).
  void (*rebuildDeviceLists)(int noZlmInit) = nullptr;
  void (*saveDeviceLists)() = nullptr;
  // The GUI tier: transport and time display, mixer skins, the GUI library,
  // the arranger's draw sizes, the options dialogs and the application shell.
  bool (*isTimeDisplayOpen)(int) = nullptr;
  bool (*isTransportConsoleOpen)() = nullptr;
  bool (*skinFileExists)(const char* skin, const char* file) = nullptr;  // unset: resources
  void (*setLibraryMenuOption)(int) = nullptr;
  void (*setAlphaBlendAllowed)(int) = nullptr;
  void (*updateDrawModeSizes)() = nullptr;
  void (*syncSettingsLoaded)(const ProgramSettings&) = nullptr;  // SyncEngineSettings copy
  void (*clearTemporaryFiles)() = nullptr;
  void (*saveMenuConfiguration)() = nullptr;
  void (*openUsageStatistics)() = nullptr;
  void (*packUsageStatistics)(int) = nullptr;
  uint64_t (*millisecondsSinceStart)() = nullptr;  // unset: steady clock since loading
  // The recording (InstallRecordHooks).
  void (*recordFlagsLoaded)(bool bit2, bool bit4) = nullptr;  // RecordFlagsWord + refresh
  void (*recordFormatTypeLoaded)(int) = nullptr;
  int (*recordFormatTypeForSave)(int current) = nullptr;  // unset: current
  // The effect framework (InstallAudioEffectsHooks).
  void (*disableAmpSimDefaults)() = nullptr;
  void (*setHumPresetDefaults)(int frequency, int showMode) = nullptr;
  // The news feed's item list, filled at loading and written at saving
  // (InstallOnlineHooks).
  std::vector<std::pair<int, int>>& (*newsFeedItemList)() = nullptr;
};
SettingsHooks& settingsHooks();

constexpr int IniFileVersionWritten = 10017;

void LoadMainSettings(const char* fontSection, LOGFONT* font);
// A settings file carrying the read-only attribute is made writable first,
// unless the program option respects write protection: then nothing is
// written and false is returned.
bool SaveMainSettings(const char* fontSection, LOGFONT* font, LOGFONT* loadedFont);
// Whether LoadMainSettings ran in this run.
bool MainSettingsLoaded();
// Back to the start values (start of a run, tests).
void ResetMainSettings();

// The catalogue.
enum class SettingKind {
  Int,         // GetIniInt, written "%ld"
  Long,        // GetIniLong, written "%ld"
  Byte,        // GetIniInt into a byte, written "%ld"
  Short,       // GetIniInt into 16 bits, written "%ld"
  Bool,        // GetIniInt, non-zero is yes, written 0 or 1
  Float,       // GetIniDouble into a 32-bit real, written "%lf"
  Double,      // GetIniDouble, written "%lf"
  FloatWhole,  // GetIniInt into a 32-bit real, written as a whole number
  ByteReal,    // GetIniInt into a byte, written "%lf"
  Text,        // GetIniString into a char field of `size`
};

constexpr int RowAlways = 1;           // written on every save
constexpr int RowReadOnly = 2;         // never written
constexpr int RowWriteOnly = 4;        // never read
constexpr int RowClampUnsigned = 8;    // integer clamp compares without sign
constexpr int RowExistingFolder = 16;  // text taken only when the folder exists

struct SettingRow {
  const char* section;
  const char* key;
  SettingKind kind;
  size_t offset;       // of element 0 in ProgramSettings
  size_t stride;       // element size
  int size;            // text field size
  int count;           // elements; keys get the element number appended
  int first;           // number of element 0
  const char* suffix;  // after the number
  int flags;
  double lo, hi;  // clamp, when lo < hi
  void (*before)(ProgramSettings&);
  void (*after)(ProgramSettings&);
};
const std::vector<SettingRow>& SettingsCatalogue();
// The key of element i of a row.
std::string SettingRowKey(const SettingRow& row, int i);
