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
// GetProjectFilePath and GetTempFilesFolder return global buffers (the
// project path buffer, the last-file buffer): main thread only, overwritten
// by the next call. Everything else works on the caller's buffers.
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

const char* GetProjectFilePath(ProjektInfo* project, int asWav);
int GetProjectFilePathBuf(ProjektInfo* project, char* out, int size, int asWav);
const char* GetProjectFileTitle(ProjektInfo* project, int asWav);
int GetProjectFileTitleBuf(ProjektInfo* project, char* out, int size);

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
