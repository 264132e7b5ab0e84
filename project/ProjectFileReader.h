// The project file reader: ReadProjectFile walks the chunks of a "KPRX"
// form, hands each to the reader of its id (the table in
// ProjectFileReader.cpp; chunk families add their rows there), finds the
// sources a virtual project refers to (LoadPhysicalFile) and brings the
// project into order at the end.
//
// Every size in the file is checked before it is used: a chunk must fit the
// chunk that holds it, records are read into buffers of their known size
// (a short chunk keeps the defaults, a longer one has its tail skipped),
// counts are bounded by the bytes present. A damaged file ends the read with
// a message; a project made before the damage stays open, marked changed and
// without a file name, so that saving asks for a name instead of writing
// over the good file.
//
// Paths stored in the file (Windows paths from other machines included) are
// kept as stored; they are resolved only by the source search, and only to
// open sources for reading through the installed opener.
//
// Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ProjectRecords.h"
#include "project/ProjectFileFormat.h"

// Read options (the options word of ReadProjectFile).
constexpr uint32_t kReadMerge = 0x1;
constexpr uint32_t kReadKeepMixerView = 0x4;
constexpr uint32_t kReadNoUndo = 0x10;
constexpr uint32_t kReadEffectProblems = 0x20;
constexpr uint32_t kReadNoActivate = 0x40;
constexpr uint32_t kReadSkipAllMissing = 0x100;
constexpr uint32_t kReadMovedSourceFound = 0x4000;
constexpr uint32_t kReadAllLongObjects = 0x8000;
constexpr uint32_t kReadNoChannelWord = 0x10000;
constexpr uint32_t kReadSingleTrack = 0x20000;
constexpr uint32_t kReadMatchById = 0x100000;
constexpr uint32_t kReadKeepSyncSettings = 0x200000;
constexpr uint32_t kReadOpeningSource = 0x2000000;
constexpr uint32_t kReadTrackNames = 0x20000000;
constexpr uint32_t kReadImport = 0x40000000;
constexpr uint32_t kReadNoPlugins = 0x80000000;

// Second flag word of a virtual project while its file is read.
constexpr uint32_t kPiFlags2Loading = 0x04000000;

// The services the reader reaches in higher tiers. Unset, each answers as a
// program without that service: no source can be opened, no freeze store,
// nothing to redraw, no please-wait text.
struct ProjectFileReadHooks {
  // Opens one source file for a virtual project (kind 0 HD wave project, 1
  // RAM wave project, 2 MIDI file, 5 plain wave file); the opened wave
  // project or null. *cancelled set when the user cancelled.
  ProjektInfo* (*openSource)(const char* path, int kind, ProjektInfo* vip,
                             int* cancelled) = nullptr;
  // The freeze store's project for a source (null: none); options is the
  // read's options word, which also keeps the freeze store's answers.
  // *pending set: the user chose not to rebuild the freeze file now and its
  // restore waits for the object, so the source is not asked for again.
  ProjektInfo* (*freezeStoreSource)(const char* folder, const char* name, uint32_t* options,
                                    int* pending) = nullptr;
  // An object with a freeze mark whose source is missing: 1 when the
  // frozen material was put back in its place and the object left the
  // track (it is then freed).
  int (*restorePendingFreeze)(ProjektInfo* vip, SampleInfo* track, PlayListEntry* object,
                              uint32_t* options) = nullptr;
  // A virtual project just read, its strips and effect lists in its channel
  // records: the frozen tracks the load restored take their freeze
  // projects' strips, which the file's strips (those of the frozen tracks)
  // would otherwise cover.
  void (*finishFreezeRestores)(ProjektInfo* vip) = nullptr;
  void (*redrawProject)(ProjektInfo* project) = nullptr;
  void (*pleaseWaitText)(const char* text) = nullptr;
  // The system's current MIDI and synchronisation settings as the info
  // chunk stores them (its bytes 684-760 and 1536-1559): copies them into
  // a chunk, which is where the reader's defaults and a new project's
  // chunk start. Unset: the group stays zero.
  void (*currentSyncGroup)(uint8_t proi[kProiBytes]) = nullptr;
  // Makes the group of a virtual project just read the system's current
  // settings (unless the read has kReadKeepSyncSettings). Unset: nothing
  // is applied.
  void (*applySyncGroup)(ProjektInfo* project) = nullptr;
};
ProjectFileReadHooks& projectFileReadHooks();

// One source that the last read did not find, with its number in the file's
// LIST "phys"; the writer renumbers it (-1: no longer referred to). Objects
// refer to it by index + 1 (ple_SourceIndex) while they have no source.
struct MissingSource {
  std::string path;
  int32_t number = -1;
};
std::vector<MissingSource>& MissingSourceList();

// The relocation memory of the source search: (stored folder, replacement)
// pairs, kept while the program runs.
void ClearSourceRelocations();

// The state of one read, handed to every chunk reader.
struct ProjectReadContext {
  ProjectFileIn* in = nullptr;
  std::string path, folder, name;  // the file being read
  ProjektInfo* target = nullptr;
  ProjektInfo* project = nullptr;  // the current project
  bool created = false;            // project was made by this read
  uint32_t* options = nullptr;
  int start = 0;
  int64_t insertAt = -1;  // an object file's insert position from the caller
  int32_t version = 0;
  int32_t formatMark = kHeaderFormatMark;
  int nextTrack = 0;  // tracks LISTs read so far
  int sourceNumber = 0;
  size_t missingBase = 0;     // the first missing source of this read
  bool midiListRead = false;  // "mpli" came before the tracks
  int skipped = 0;
  int relocated = 0;  // sources found elsewhere (the project counts as changed)
  bool cancelled = false;
  std::string error;  // the message of a failed read (already shown)
  // The master and plug-in chunks of this read replace the project's kept
  // ones (project/ProjectFileMaster.h); the old auxiliary-bus warning is
  // shown once.
  bool masterChunksRead = false;
  bool pluginChunksRead = false;
  bool oldAuxShown = false;
};

// Chunk readers return 1 to go on, 0 to end the read with failure (the
// reader sets ctx.error, or leaves it empty for a plain damaged file).
using ProjectChunkReader = int (*)(ProjectReadContext& ctx, const ProjectChunk& chunk);

// Reads a project file. With a target the file is read into it (object
// files, mixer setups). start is the track index of single-track mode and
// of an object file's objects; an object file's objects go to that track at
// the unsigned position when positionHigh is 1 or more, else to the edit
// track at the range start. Returns the project read, or null on failure (a
// project made before the failure stays open, see above).
ProjektInfo* ReadProjectFile(const char* path, HMMIO file, int show, ProjektInfo* target, int start,
                             int position, int positionHigh, uint32_t* options);

// 1 when the file is a "KPRX" form with a "PROI" chunk; the buffer (1560
// bytes) is zeroed and receives up to 1560 bytes of it.
int ReadProjectInfoOfFile(const char* path, uint8_t* buffer);

// Finds and opens one source ("file" entry). 1 to go on, 0 to fail.
int LoadPhysicalFile(ProjektInfo* project, const uint8_t* entry, const char* projectPath,
                     int sourceNumber, int* skipped, uint32_t* options, unsigned flags,
                     ProjektInfo** out);

// The message shown for a damaged or unreadable project file.
void ReportDamagedProjectFile(ProjectReadContext& ctx, const char* what);
