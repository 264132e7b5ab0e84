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
// A source read through a reader (a compressed or 24-bit sound file) opens
// through the sample store's reader hooks (core/SampleReaderHooks.h) and
// its "mp3t" reopen data through decoderChunkHooks(), both installed by the
// audio file formats; without them such a file is refused.
//
// Main thread.
#pragma once

#include <cstdint>
#include <vector>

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

// The reader's side of "mp3t": reopen the first sample's reader from the
// chunk (1 when reattached), and, when writing, whether the project keeps
// one and the chunk's bytes.
struct DecoderChunkHooks {
  int (*reopen)(ProjektInfo* project, const uint8_t* chunk, int size, const char* fileName) = nullptr;
  int (*hasStreamReader)(ProjektInfo* project) = nullptr;
  bool (*write)(ProjektInfo* project, const char* fileName, std::vector<uint8_t>* out) = nullptr;
};
DecoderChunkHooks& decoderChunkHooks();

// Rebuilds the part table of a one-channel wave project (not RF64) from the
// part files on disk: parts follow each other from 0, a part smaller than a
// full part ends the set, a missing part file ends it too. The project's
// length follows the parts found. Nothing changes while the whole set fits
// in 31 bits. 1 when done or not needed, 0 when the project is not such a
// project or its size cannot be set.
int RescanSplitWaveParts(ProjektInfo* project);
