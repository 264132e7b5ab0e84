// The settings files beside the main settings file, their backups with the
// reset-and-restart step, the recent-file list, the interface font, the
// marker-list accessors of a project, the processor's floating-point mode
// and the two visualisation state records.
//
// Files, named after the program ("corvadyne"), all in the folder of the
// main settings file (core/SettingsIni.h):
//   corvadyne.ini     main settings        kind 0x210006, sub 0x11 or 0x1011
//   corvadyne_TB.ini  toolbars and menus   kind 0x210006, sub 0x21 or 0x1021
//   corvadyne.0       factory settings     kind 0x210006, sub 0x13
//   corvadyne_TB.0    factory toolbars     kind 0x210006, sub 0x23
// and their ".bak" backups. A factory file missing beside the main settings
// file is taken from the program folder, where the program ships it.
//
// Main thread only (start-up and shut-down).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SystemBase;
struct ProjektInfo;
struct MarkerListEntry;

// The interface font face: "Arial" (the maker's own interface font is not
// available here). Bit 0 of flags asks for the heavy display face, which
// falls back to "Arial" as well.
const char* GetUiFontName(unsigned flags);
// Fills SystemBase's interface font field.
void InitUiFontFace(SystemBase* base);
// The LOGFONT quality: 5 (ClearType quality).
int GetUiFontQuality();

void GetSettingsFilePath(std::string& out, unsigned kind, unsigned sub, int unused = 0);
void GetExistingSettingsFilePath(std::string& out, unsigned kind, unsigned sub, int unused = 0);
void GetDataFolderForKind(std::string& out, unsigned kind);
void GetInstallSettingString(std::string& out, unsigned kind, const char* section, const char* key,
                             const char* defaultValue);
int GetInstallSetting(char* out, int size, unsigned kind, const char* section, const char* key,
                      const char* defaultValue);

// Bit 0x80 restores the backups at exit, bit 0x01 resets to the factory
// settings at exit (both restart the program); other bits only refresh the
// backups.
extern uint8_t SettingsBackupFlags;

// Exchanges the contents of two files (renames within one folder, copies
// across folders). False, with both files as they were, on failure.
bool SwapFileContents(const char* a, const char* b);
void RestoreSettingsBackups();
// The last step of the program's exit.
void BackupSettingsAndRestart();
void CarryRecentFilesFromBackup();
// The program and arguments that a restart starts; by default our own
// executable with the arguments the program was started with.
void SetRestartCommand(const std::vector<std::string>& argv);

// The recent-file list: 10 entries, "Recent File List"/"File1".."File10".
constexpr int kRecentFileCount = 10;
extern std::vector<std::string> RecentFileList;
// Null or empty: the main settings file.
void LoadRecentFileList(const char* file);
void SaveRecentFileList(const char* file);
// Puts a path at the head of the recent-file list (an equal entry, compared
// without case, moves up; the oldest falls off).
void AddRecentFile(const char* path);

// Marker list 0 or 1 of a project; 0 or null for a null project or another
// list number, and the first and last entry null when the list is empty.
int GetCursorEntryCount(ProjektInfo* project, unsigned list);
int32_t* GetCursorEntryCountPtr(ProjektInfo* project, unsigned list);
MarkerListEntry* GetFirstCursorEntry(ProjektInfo* project, unsigned list);
MarkerListEntry* GetLastCursorEntry(ProjektInfo* project, unsigned list);

// Sets the SSE control word to 0x9F80 (all exceptions masked, flush to
// zero, round to nearest) when the processor has SSE and it may be used.
// True when it was set.
bool SetSseControlWord();

// A visualisation state record: its dynamic list (buffer, count and
// capacity); the visualisation fills it in.
struct VisuStateRecord {
  void* vs_List;
  int32_t vs_Count;
  int32_t vs_Capacity;
};
extern VisuStateRecord VisuStates[2];
// Zeroes both records (program load) and frees their lists (program end).
void InitVisuStateRecords();
void FreeVisuStateRecords();

// Installs the interface font face into the settings load and SystemBase.
void InstallSettingsFilesHooks();
