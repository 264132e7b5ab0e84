// The wave project files: the header file of an HD wave project ("SHDP",
// its samples stay in their wave files, split wave files are described by
// one "lwav" per channel) and the RAM wave project ("SRAP" with the samples
// of all channels in "data"). Both carry the range and marker lists, the
// view slots, "PROI", "pcdt" and LIST "INFO" of the virtual project.
//
// A RAM project file holds the only copy of its audio; like every project
// file it is written through a temporary file (WriteProjectFile), so a
// failed write leaves the old file whole. On reading, "data" must hold
// exactly the bytes of the channels the header describes; anything else is
// a damaged file, reported with its path.
//
// "mp3t" belongs to the decoder service, which this program does not have
// yet: a file with one is refused, as is a decoded source.
//
// Main thread.
#pragma once

#include <cstdint>

#include "project/ProjectFileReader.h"
#include "project/ProjectFileWriter.h"

constexpr FOURCC kFccLwav = Fcc("lwav");
constexpr FOURCC kFccMp3t = Fcc("mp3t");
constexpr size_t kLwavBytes = 72;

// 1 on success, 0 when the project has no channels or a write fails.
// Unless forced, an unchanged HD wave project writes nothing and answers 1.
int WriteWaveProjectFile(ProjektInfo* project, const char* path, ProjectFileOut& file, int force);
int WriteRamProjectFile(ProjektInfo* project, const char* path, ProjectFileOut& file);

int ReadHdWaveHeader(ProjectReadContext& ctx, const ProjectChunk& chunk);
int ReadRamWaveHeader(ProjectReadContext& ctx, const ProjectChunk& chunk);
int ReadRamData(ProjectReadContext& ctx, const ProjectChunk& chunk);
int ReadSplitParts(ProjectReadContext& ctx, const ProjectChunk& chunk);
int ReadDecoderChunk(ProjectReadContext& ctx, const ProjectChunk& chunk);

// Rebuilds the part table of a one-channel wave project (not RF64) from the
// part files on disk: parts follow each other from 0, a part smaller than a
// full part ends the set, a missing part file ends it too. The project's
// length follows the parts found. Nothing changes while the whole set fits
// in 31 bits. 1 when done or not needed, 0 when the project is not such a
// project or its size cannot be set.
int RescanSplitWaveParts(ProjektInfo* project);
