// The path table: every folder and fixed file of the program by number.
//
// Ids 0 to 45 are remembered working folders (import, hard-disk projects,
// output, RAM projects, virtual projects, recordings), kept in MainSettings
// and in section "Paths" of the main settings file; a project given to
// GetPathById can override them with its own folder. Ids 46 to 126 are fixed
// places below the three base folders:
// - P, the program folder (plat::programFolder(), read-only when installed);
// - C, the user content folder: "install"/"UserContentPath" of P's
//   "Install.cfg" when that folder exists, else $XDG_DATA_HOME/Orvanta/;
// - D, the user data folder: "install"/"UserDataPath" likewise.
// The main settings file (id 89) lies in the configured C, else in
// $XDG_CONFIG_HOME/Orvanta/. Files that ship with the program but belong
// to C (fx-preset, the metronome clicks, the templates) are looked up in C
// first and then in P.
//
// Every path uses '/'; folders end in '/'. A folder on a CD-ROM (ISO 9660
// or UDF in the mount table) is replaced by the temporary data folder
// (id 68) where the table says so.
//
// Main thread for SetPathById (it changes MainSettings); GetPathById and
// GetPathByIdStatic may be called from any thread (GetPathByIdStatic's
// buffer is per thread).
#pragma once

#include <filesystem>
#include <string>

struct ProjektInfo;

// Fills out (size bytes; the callers pass 260) and returns the length of
// the result, 0 for an unused id.
int GetPathById(int id, char* out, int size, ProjektInfo* project, const char* given);
// GetPathById into a buffer of the calling thread, valid until that
// thread's next call.
const char* GetPathByIdStatic(int id, ProjektInfo* project = nullptr, const char* given = nullptr);
// Remembers a folder; a null path means the calling thread's static buffer.
void SetPathById(unsigned id, ProjektInfo* project, const char* path);
// The project's folder with a final '/', "" for a null project; nothing
// when out is null.
void GetProjectFolder(ProjektInfo* project, char* out);
// The base folder followed by name (out holds 260 bytes).
void GetUserContentPath(const char* name, char* out);
void GetUserDataPath(const char* name, char* out);
void GetUserContentPathString(std::string& out, const char* name);
// The file-requester filter text id that fits a project's kind.
int GetProjectKindFilterTextId(ProjektInfo* project);

// The project flag "output folder differs from the project's folder".
constexpr unsigned kPiFlagOutputFolderDiffers = 0x80000;

// The base folders with a final '/' (the configured ones found once per
// program folder).
std::string ProgramFolderPath();
std::string UserContentFolderPath();
std::string UserDataFolderPath();
// The value of "install"/key in P's Install.cfg, "" without the file.
std::string GetInstallConfigValue(const char* key);
// Forgets the configured base folders found so far (tests, a changed
// program folder).
void ResetPathTableFolders();

// True when path lies on an ISO 9660 or UDF mount of the mount table.
bool IsPathOnCdRom(const std::string& path);
// The mount table read by IsPathOnCdRom; empty: /proc/self/mounts.
void SetMountTableFile(const std::filesystem::path& file);

// The record folder text of a virtual project (id 43), "" when it has none.
const char* GetProjectRecordFolder(const ProjektInfo* vip);
