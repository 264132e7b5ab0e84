// The project-wide lists of a project file: the sources (LIST "phys"), the
// two marker lists (LIST "crss", "crsd" with their CD-TEXT blocks), the
// stored ranges (LIST "rngs"), the two grids of view slots (LIST "stvl")
// and the nine texts of LIST "INFO".
//
// Main thread.
#pragma once

#include <cstdint>

#include "project/ProjectFileReader.h"
#include "project/ProjectFileWriter.h"

constexpr size_t kFileEntryBytes = 520;
constexpr size_t kCrsrBytes = 232;
constexpr size_t kCcdtBytes = 1544;
constexpr size_t kRngeBytes = 368;
constexpr size_t kStvBytes = 104;
constexpr uint32_t kRangeKindStored = 0x10;
constexpr uint32_t kRangeKindTake = 0x200;

// Numbers the sources of the project (pi_SourceNumber of the open wave
// projects, the numbers of the missing-source list) and writes LIST "phys".
int WriteSourceList(ProjectWriteContext& ctx);
int WriteMarkerLists(ProjectWriteContext& ctx);  // "crss" and "crsd"
int WriteRangeList(ProjectWriteContext& ctx);
int WriteViewSlots(ProjectWriteContext& ctx);
int WriteInfoList(ProjectWriteContext& ctx);

int ReadSourceList(ProjectReadContext& ctx, const ProjectChunk& list);
int ReadMarkerList(ProjectReadContext& ctx, const ProjectChunk& list);
// Markers read without a tempo of their own hold kTempoPending until the
// whole file is read; then they take the project's tempo.
constexpr double kTempoPending = -1.0;
void ResolveMarkerTempos(ProjektInfo* project);
int ReadRangeList(ProjectReadContext& ctx, const ProjectChunk& list);
int ReadViewSlots(ProjectReadContext& ctx, const ProjectChunk& list);
int ReadInfoList(ProjectReadContext& ctx, const ProjectChunk& list);

// The file entry of one source: folder, name, kind and audio path.
void PackFileEntry(const char* folder, const char* name, int kind, const char* audioPath,
                   uint8_t out[kFileEntryBytes]);
