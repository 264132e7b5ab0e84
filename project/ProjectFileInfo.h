// The project-wide chunks of a project file: "PROI" (project settings,
// display, video, CD, synchronisation and master words) and "pcdt" (the
// project's CD data block).
//
// The words this program keeps in fields of the project are written from
// those fields; every other word is kept as read (pi_InfoWords) and written
// back unchanged, so a project read and saved keeps what other services
// stored. The master level and output words are kept for the mixer.
//
// Main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "project/ProjectFileReader.h"
#include "project/ProjectFileWriter.h"

constexpr FOURCC kFccPcdt = Fcc("pcdt");
constexpr size_t kPcdtBytes = 1800;

// The 1560 bytes of "PROI" for the project.
void PackProjectInfo(const ProjektInfo* project, uint8_t out[kProiBytes]);
// The chunk as read (up to 1560 bytes, the reader defaults beyond) applied
// to the project; the merge form applies only the master words.
void UnpackProjectInfo(ProjektInfo* project, const uint8_t bytes[kProiBytes], bool merge);

// The bytes the distinct source files of a virtual project's objects take
// on disk (missing files count 0); stored at offset 1496.
int64_t ProjectSourceDiskSpace(const ProjektInfo* vip);

// "PROI", then "pcdt" when the project has CD data.
int WriteProjectInfoChunks(ProjectWriteContext& ctx);
int ReadProjectInfoChunk(ProjectReadContext& ctx, const ProjectChunk& chunk);
int ReadCdDataChunk(ProjectReadContext& ctx, const ProjectChunk& chunk);
