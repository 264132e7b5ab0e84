// EDL files: a plain-text description of a virtual project (sources,
// tracks with every object's positions, volume, fades and name, the volume
// and pan curves, the marker list), written on export and read back as a
// new VIP. The program's own header is written; it, the older "KPRX" name
// of the format and a foreign editing system's header are read.
//
// Reading is bounded throughout: every field is taken from a line of at
// most 360 characters into buffers of known size, quoted texts are cut at
// their fields' limits, and lines that do not parse are skipped. Writing
// puts whole 64-bit positions into every position field; a write that
// fails removes the partial file.
//
// Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "core/ProjectRecords.h"

constexpr const char* kEdlHeader = "Corvadyne EDL File Format Version";
constexpr const char* kEdlHeaderOld = "KPRX EDL File Format Version";
constexpr const char* kEdlHeaderForeign = "D-Vision Audio Project File Format Version";
constexpr size_t kEdlMaxLine = 360;

// The EDL text of a VIP (sources numbered into their reader index).
std::string FormatEdl(ProjektInfo* vip, int tracksOnly, int rangeOnly);
// Writes the text to path; 1 on success, 0 (no file left behind) on a
// failed or short write.
int WriteEdlFile(ProjektInfo* vip, const char* path, int tracksOnly, int rangeOnly,
                 int prepareSources);
// The export command: requester, overwrite question, write. 1 when written.
int ExportEdl(ProjektInfo* vip);
// Reads an EDL into a new VIP; path null asks with the requester.
ProjektInfo* ImportEdl(const char* path);
ProjektInfo* ReadEdlFile(const char* path);

// "%I64d" right-aligned in a field of n characters (wider numbers keep
// their digits).
std::string FormatRightAligned(int64_t value, int width);
// The number before the first quote of a line, -1 when there is none.
long ParseLeadingNumber(const char* line);
int IsEdlFileName(const char* name);

// For tests: writes fail once this many bytes are written (-1: never).
struct EdlTestHooks {
  int64_t failAfterBytes = -1;
};
EdlTestHooks& edlTestHooks();
