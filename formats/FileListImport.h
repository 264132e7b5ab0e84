// Loading many files at once: the file list of the load command, the play
// lists (".m3u") and cue sheets (".cue") in it, and the text helpers of the
// cue sheet reader.
//
// A cue sheet brings its audio file into a virtual project (VIP) with its CD
// structure: sheet texts into the project's CD data block, each AUDIO track
// as a CD track mark with its texts, ISRC and flags, pauses and sub-indices
// as CD marks (arranger/model/MarkerCdMarks.h). Every text is cut to its
// field; a sheet of 0 bytes or of 1 MiB and more is not read. Play lists
// are read by whole lines of any length.
//
// Loading a file and opening it as a project of its own belong to the
// application shell, which installs them in fileImportHooks(); unset, no
// file is loaded (the import reports null and the list ends).
//
// A list stops between files when Esc is held or the abort flag
// (processingCancelState().goOn, which the progress and abort windows'
// Cancel clears) has been cleared; the import sets it when it starts.
//
// Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ProjectRecords.h"

struct FileImportHooks {
  // LoadAudioFile(target, asImport, path, intoProject, 1, 1, flags,
  // importFlags): the loaded project or null.
  ProjektInfo* (*loadAudioFile)(ProjektInfo* target, int asImport, const char* path,
                                int intoProject, unsigned flags, unsigned importFlags) = nullptr;
  // OpenFileByType(path, ..., flags): a file opened as a project of its own.
  ProjektInfo* (*openFileByType)(const char* path, unsigned flags) = nullptr;
  // OpenProjectFile(path, 512) of a ".vip" in the list.
  ProjektInfo* (*openProjectFile)(const char* path, unsigned flags) = nullptr;
  // The audio engine: stop playback, move the play cursor of a project.
  void (*stopPlayback)() = nullptr;
  void (*setPlayCursor)(ProjektInfo* project, int64_t position) = nullptr;
  // The view: redraw a project after the import.
  void (*redrawProject)(ProjektInfo* project) = nullptr;
};
FileImportHooks& fileImportHooks();

// --- Cue sheet text helpers ----------------------------------------------------------
// `max` is the size of `out` with its terminating zero; a longer text is
// cut there and the cursor still moves past the whole of it, so the rest
// never reads as the next word.

// Skips blanks and tabs, then copies up to a blank (stopAtBlank), a line end
// or `end`. Answers the length copied.
int ReadCueWord(const char*& cursor, char* out, const char* end, int max, int stopAtBlank);
// The text between the next pair of double quotes on the line; without a
// closing quote the rest of the line. The cursor moves behind the closing
// quote (or to the line end). Answers the length copied, -1 when the line
// holds no quote.
int ReadCueQuoted(const char*& cursor, char* out, const char* end, int max);
// Moves past the next line feed (or to `end`).
void SkipCueLine(const char*& cursor, const char* end);

// "mm:ss:ff" (frames of 1/75 s) in samples at the project's rate; -1 when the
// text is no CD time.
int64_t ParseCdMsf(ProjektInfo* project, const char* text);

// The project's CD-TEXT block and a mark's, allocated on demand (null when
// no memory).
uint8_t* ProjectCdData(ProjektInfo* project);
uint8_t* MarkerCdText(MarkerListEntry* marker);
constexpr int kCdDataTitle = 4;
constexpr int kCdDataPerformer = 132;
constexpr int kCdDataSongwriter = 260;
constexpr int kCdDataCatalog = 1220;

// The largest cue sheet read, in bytes.
constexpr int64_t kMaxCueSheetBytes = 1048575;

// Imports a cue sheet into vip: the result of loading its audio file, or
// null (also when the sheet has no loadable FILE; marks and texts read stay).
ProjektInfo* ImportCueSheet(ProjektInfo* vip, const char* cueFile, int intoProject);

// The names of a play list, with "#EXT" lines skipped and names without a
// folder joined to the list's folder. False when the list cannot be read.
bool ReadPlayList(const char* listFile, std::vector<std::string>* names);

// Loads the files of a list into vip (or as projects of their own). position
// -1: at the cursor. Answers 1 when at least one file was loaded.
int ImportFileList(ProjektInfo* vip, const std::vector<std::string>& files, int intoProject,
                   int64_t position, unsigned flags);

// The file dialog's half of the load command: the chosen names (the file
// requester of core/FileRequester.h, multiple selection), ordered as the
// import options say, into ImportFileList. 1 when files were chosen.
int ImportFilesWithDialog(ProjektInfo* project, int type);
