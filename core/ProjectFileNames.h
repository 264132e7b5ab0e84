// Names of the files a project owns: channel files, overview files, the
// project's audio file, temporary files; and the helpers around them
// (trailing separators, free numbers, names cleaned of characters a file
// system refuses, long path names).
//
// Paths are the program's own ('/' separated, see core/FileNames.h).
// Names that come from a project file or a record (pi_Name, a caller's
// source file name) are reduced to their file name part before they are
// joined to a folder, so a stored "..\..\x" or an absolute path cannot
// make a name point outside its folder. The numbered-name helpers fail
// when every number is taken; they never hand back a name in use.
//
// GetProjectFilePath, GetTempDataFolder and GetTempFilesFolder return
// global buffers (the project path buffer, the last-file buffer): main
// thread only, overwritten by the next call. Everything else works on the
// caller's buffers.
//
// Effect files (the destination of destructive processing) are named
// <title>_FX<stamp or number>.WAV beside the project's audio file, or in
// the central HD-project folder (GetProjectFilesFolder) when that folder
// cannot be written. An input device's name in a stamp is cleaned of the
// characters a file name may not hold.
//
// The window helpers (FitPathToWindow, FitComboDropWidth) measure through
// the GUI tier's FileNameWindowHooks; without them they change nothing.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

// Storage flags of BuildChannelFileName.
constexpr uint32_t kStoreWaveFiles = 0x20;
constexpr uint32_t kStoreSourceFiles = 0x2000;
// si_Flags of a channel whose file is written as WAVE.
constexpr uint32_t kSiAsWav = 0x40000;

// folder + title of projectFile + "." + extension by the storage flags:
// WAVE files "wav" (one channel; sourceExt replaces it, sourceFileName is
// used as the whole name) or "wa<index hex>"; 0x2000 the source extension;
// otherwise raw "S<index hex>". 1 on success, 0 (out empty) when too long.
int BuildChannelFileName(char* out, const char* folder, const char* projectFile,
                         uint32_t storageFlags, int channels, int index, const char* sourceExt,
                         const char* sourceFileName);
// The same on a full path, then the source format's extension.
int BuildChannelFileNameFromPath(char* path, uint32_t storageFlags, int channels, int index,
                                 uint32_t sourceFlags);
// folder + title + "." + "H"/"HM"/"HA"/"HG"/"HP"/"HF" + index in hex.
int BuildOverviewFileName(char* out, const char* folder, const char* projectFile,
                          uint32_t sourceFlags, int index);
int BuildOverviewFileNameFromPath(char* path, uint32_t sourceFlags, int index);

// A VIP in wave mode answers for its linked wave project (through the
// wave-mode hook of core/SampleStoreHooks.h; without a link for itself).
const char* GetProjectFilePath(ProjektInfo* project, int asWav);
int GetProjectFilePathBuf(ProjektInfo* project, char* out, int size, int asWav);
const char* GetProjectFileTitle(ProjektInfo* project, int asWav);
int GetProjectFileTitleBuf(ProjektInfo* project, char* out, int size);

// The folder of path-table id 68 with a final '/', created when missing,
// in the project path buffer; empty when it cannot be created.
const char* GetTempDataFolder();
// The folder of path-table id 46 + text 1080 ("Audio\\ProjectFiles" when the
// text is missing or empty), created when missing, into out (kPathBytes)
// with a final '/'. When the program folder cannot be written, the same
// folder below the user's data folder. 1 when the folder exists.
int GetProjectFilesFolder(char* out);

// The system temporary folder + "<application title> Temporary Files/", in
// the last-file buffer. Not created here.
const char* GetTempFilesFolder();
// A ".tmp" name in the temporary files folder (created when missing): with a
// project, its title with date, time and milliseconds; without, a fresh
// file reserved in that folder. 1 on success, 0 (out empty) on failure.
int MakeTempFileName(ProjektInfo* project, char* out);

// Appends '/' to a non-empty path without one; with remove, drops a final '/'.
void SetTrailingBackslash(char* path, int remove);

// With testFiles: name (with ext, ".wav" when none) and then the shortened
// title + "%02d" + ext for 1..999, until no file of that name is in folder.
// name receives the result; 1 when a free name was found, 0 when none is
// (name unchanged). Without testFiles the loaded projects would decide;
// that list is not kept in this tier, so the call fails (0).
int MakeUniqueNumberedFileName(ProjektInfo* source, char* name, const char* folder, const char* ext,
                               int testFiles);
// The first i in 1..999 for which name + "%03d.wav" does not exist; 0 when
// every one exists.
int FindFreeNumberSuffix(const char* name);

// Remove the nine characters \ * " / ? : < > | (or replace them by "_"
// unless removeOnly), then every "."; 1 when nothing had to change.
int SanitizeFileName(char* text, int removeOnly);
int RemoveInvalidFileNameChars(char* text);
// Removes the dots of the name part; folder and extension stay.
int RemoveDotsFromFileTitle(char* path);

// The long form of a path: there are no short names here, so the path as it
// is. Its length when it exists and fits, else 0 (out holds the copy).
uint32_t MyGetLongPathName(const char* path, char* out, uint32_t size);

// The effect-file name options of the recording and processing settings:
// stamped names (input device and local time) and numbered names.
extern int FxFileNameStamps;
extern int FxFileNameNumbers;

// Appends "_FX", then the stamp (with FxFileNameStamps and an input other
// than 255) or a number ("%03d": number when above 0, else with
// FxFileNameNumbers the first free one of name + "_FX%03d.wav"), and
// ".WAV". 1 on success; 0 (name unchanged) when every number is taken or
// the result would not fit.
int AppendFxSuffix(char* name, int number, int input);
// The effect file for project: see above. With strip or stripOther an old
// "_FX..." suffix is cut first and the name is tried in the project's folder
// and then in other's; a place that cannot be written, or a call without
// strip arguments, gives the central HD-project folder name (with "_" and
// the number when above 0, ".wav"). 1 and the path in out (kPathBytes), or
// 0 and out empty.
int MakeFxFileName(ProjektInfo* project, char* out, int number, int strip, int stripOther,
                   ProjektInfo* other, int input);
// Moves path into the central HD-project folder: the folder part (at most
// 128 characters) becomes a prefix of the name ("C:/Music/Song.S0" ->
// <central>/C_Music_Song.S0). 1 on success; 0 (path unchanged) when the
// central folder cannot be made or the result would not fit.
int MakeCentralHdpPath(char* path);
// True for a file directly in the central HD-project folder (not created).
bool IsInCentralHdpFolder(const char* path);

// What the GUI tier measures for the window helpers. Unset: nothing is
// measured and nothing changes.
using FileNameWindow = void*;
struct FileNameWindowHooks {
  // Client-area width of a window, and a text's width in the ANSI
  // variable-width stock font, both in pixels.
  int (*clientWidth)(FileNameWindow window) = nullptr;
  int (*textWidth)(FileNameWindow window, const char* text) = nullptr;
  // A combo box: its item count and item texts, the width of a vertical
  // scroll bar plus two edges, and setting the drop-down width.
  int (*comboItemCount)(FileNameWindow box) = nullptr;
  int (*comboItemText)(FileNameWindow box, int index, char* out, int size) = nullptr;
  int (*scrollBarAndEdges)() = nullptr;
  void (*setComboDropWidth)(FileNameWindow box, int width) = nullptr;
};
FileNameWindowHooks& fileNameWindowHooks();

// While path is wider than the window's client area, the part after the
// drive is shortened from the left at the next '/' ("C:/.../b/c.wav ").
void FitPathToWindow(FileNameWindow window, char* path);
// The drop-down width becomes the widest item's text plus a scroll bar and
// two edges.
void FitComboDropWidth(FileNameWindow box);
