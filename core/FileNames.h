// File names by kind: the extensions of project, wave project, overview and
// export files, and the small helpers that split and join paths within the
// 260-byte path buffers of the records.
//
// Paths here are the program's own: '/' separates folders. Names the system
// stores with backslashes and drive letters are mapped at the boundary
// (plat::fromWindowsPath) before they reach these helpers; a leading "X:"
// is still split off as the drive so that mapped names keep their shape.
// Extensions are compared without case. Every helper that builds a path
// refuses (leaves its output unchanged or empty) a result longer than 259
// characters, so no buffer is overrun.
//
// Pure string work, callable from any thread, except the helpers that fill
// the global buffers (JoinPathToLastFile, GetFolderOfPathGlobal): main
// thread only, and the next call overwrites the result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/ProjectRecords.h"

// Source format flags of a sample (si_Flags of the first channel).
constexpr uint32_t kSrcMp3 = 0x80000000u;
constexpr uint32_t kSrcAiff = 0x08000000u;
constexpr uint32_t kSrcOgg = 0x02000000u;
constexpr uint32_t kSrcMpeg = 0x00800000u;
constexpr uint32_t kSrcFlac = 0x00200000u;
constexpr uint32_t kSrcCompressed = 0x20000000u;
constexpr uint32_t kSrcRamWave = 0x1u;
constexpr uint32_t kSrcMidi = 0x8u;
// si_State bit 26: the overview stores minimum and maximum per step.
constexpr uint32_t kSiStateOverviewMinMax = 0x04000000u;

// Import format kinds.
constexpr int kFormatKindMp3 = 1;
constexpr int kFormatKindMpeg = 2;
constexpr int kFormatKindAiff = 5;
constexpr int kFormatKindOgg = 7;
constexpr int kFormatKindFlac = 12;

// The last-file buffer: the file requesters' result and JoinPathToLastFile's.
char* LastFileBuffer();

// Replaces the extension (force 1) or adds one to a path without (force 0).
// The extension may be given with or without its dot.
void SetFileExtension(char* path, const char* extension, int force);

void SetExtHDP(char* path, int force);
void SetExtRAP(char* path, int force);
void SetExtWAV(char* path, int force);
void SetExtMP3(char* path, int force);
void SetExtWMA(char* path, int force);
void SetExtAIF(char* path, int force);
void SetExtOGG(char* path, int force);
void SetExtMID(char* path, int force);
void SetExtVIP(char* path, int force);
void SetExtASC(char* path, int force);
void SetExtCOR(char* path, int force);
void SetExtDMP(char* path, int force);
void SetExtTCX(char* path, int force);
void SetExtTOC(char* path, int force);
void SetExtMPG(char* path, int force);
void SetExtAVI(char* path, int force);
void SetExtOBJ(char* path, int force);
void SetExtEDL(char* path, int force);
void SetExtMIX(char* path, int force);

// The wave project file name and the overview companion's (always replacing).
void SetProjectExtByFlags(char* path, uint32_t sourceFlags);
void SetProjectExtByKind(char* path, int formatKind);
void SetOverviewExtByFlags(char* path, uint32_t sourceFlags, const ProjektInfo* project);
void SetOverviewExtByKind(char* path, int formatKind, const ProjektInfo* project);

// 1 for a hard-disk wave project file name (.HDP, .HMP, .HAP, .HGP, .HPP, .HFP).
int IsHDPFileName(const char* path);
// The source format flags (with the compressed bit) by extension, or 0.
uint32_t GetFormatFlagsFromExt(const char* path);

// Splits a path into drive ("X:" or empty), folder (with its final '/'),
// name and extension (with its dot). Any output may be null; each gets at
// most kPathBytes bytes.
void SplitPath(const char* path, char* drive, char* folder, char* name, char* extension);
// Splits a path that names a folder: the whole path becomes drive and folder.
void SplitDirectoryPath(const char* path, char* drive, char* folder, char* name, char* extension);
// out folder = drive and folder, out name = name and extension; either may be null.
void SplitPathDirName(const char* path, char* outFolder, char* outName);
void GetFolderOfPath(std::string_view path, char* out);
void GetFileNameOfPath(std::string_view path, char* out);
// The folder part in a global buffer (main thread only).
const char* GetFolderOfPathGlobal(const char* path);

// folder + '/' + name (a leading '/' of the name dropped); empty when the
// lengths add up to more than 259.
void JoinPath(const char* folder, const char* name, char* out);
// The same, keeping a leading '/' of the name.
void JoinPathRaw(char* out, const char* folder, const char* name);
// Empty when either is null or the result would reach 260 characters.
std::string JoinPathString(const char* folder, const char* name);
// path + '/' + sub path (+ "." + extension); unchanged beyond the limit.
void AppendPathAndExt(char* path, const char* subPath, const char* extension);
// JoinPath into the last-file buffer, which is returned.
char* JoinPathToLastFile(const char* folder, const char* name);
