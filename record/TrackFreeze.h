// Track and object freeze: a track of a virtual project, or some of its
// objects, is rendered with what acts on it into a wave file in the
// project's "FreezeData/" folder, and one new object that plays that file
// takes the place of the rendered objects. For every freeze a small
// virtual project, the freeze project, keeps the rendered material beside
// the wave file (same name, ".VIP"), so that it can be brought back
// (TrackUnfreeze.h).
//
// Object marks: in the selection word (ple_Flags) bit 0 selected and bit 2
// locked; in the flag word after it (ple_Flags2) 0x800000 a frozen track
// and 0x400000 a frozen object.
//
// The freeze record of a freeze wave project is its stored range "Take1"
// (which the bounce engine adds to every result): start and end in the
// file, the source position, and the path of the freeze project.
//
// Main thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

struct ProjektInfo;
struct PlayListEntry;
struct SampleInfo;
struct BounceOptionSet;
struct MarkerListEntry;

constexpr uint32_t kPleSelected = 0x1;
constexpr uint32_t kPleLocked = 0x4;
constexpr uint32_t kPleFrozenTrack = 0x800000;   // ple_Flags2
constexpr uint32_t kPleFrozenObject = 0x400000;  // ple_Flags2
constexpr uint32_t kFreezeColour = 0xFFC8C8;
constexpr uint32_t kFreezeColour2 = 0xC8A0A0;
// pi_Flags2 of a freeze wave project; bit 31 of pi_State: hidden.
constexpr uint32_t kPiFlags2FreezeData = 0x200000;
constexpr uint32_t kPiStateHidden = 0x80000000u;

constexpr int kUndoTrackFreeze = 593;
constexpr int kUndoObjectFreeze = 595;

struct FreezeRecord {
  int64_t start = 0;  // the rendered stretch in the file
  int64_t end = 0;
  int64_t sourcePosition = 0;  // where the stretch starts in the freeze project
  std::string path;            // the freeze project (as stored)
  MarkerListEntry* range = nullptr;
};

// The folder of the project's freeze data: its folder + "FreezeData/".
std::string FreezeDataFolder(ProjektInfo* project);

// The file name (without extension) of a freeze: "%s%02d_%04d_%02d-%02d-
// %04d_%02d-%02d-%02d" with an object (its id), else "%s%02d_%02d-%02d-
// %04d_%02d-%02d-%02d"; the two date fields are month and day, or day and
// month with dayFirst.
std::string FreezeFileTitle(const std::string& base, int trackIndex, const PlayListEntry* object,
                            const std::tm& when, bool dayFirst);
// The full path (without extension, at most 260 characters) of a freeze
// of the track now: the project's file name without extension and dots, or
// a single named object's cleaned name; the day comes first when text 96 of
// the interface language begins with 'D'. createFolder makes the folder.
// 1 when the path was made.
int MakeFreezeFileName(ProjektInfo* project, int trackIndex, char* out, PlayListEntry* object,
                       int createFolder);

// 1 when the path, with a trailing separator, ends with "/FreezeData/"
// (case-insensitive; Windows separators count).
int IsFreezeDataFolder(const char* path);

// The freeze record of an object's wave project: the first stored range
// with a path that starts at or before the object's source offset. The
// freeze project's path is resolved against the project (see
// ResolveFreezeProjectPath). 1 when found.
int FindFreezeRecord(ProjektInfo* project, PlayListEntry* object, std::string* outPath,
                     FreezeRecord* out);
// A freeze project path as stored: the project's own "FreezeData/" first,
// then the stored path when it is an existing file in a freeze folder,
// then the alternative freeze folder; else the path in the project's own
// folder (which does not exist, so that opening asks). Never an outside
// path as it stands.
std::string ResolveFreezeProjectPath(ProjektInfo* project, const std::string& stored);
// The folder remembered from the last successful "Suchen" ("" none).
std::string& AlternativeFreezeFolder();

// Copies the fade-in (4) or the fade-out (8) of `source` onto `target`;
// fades that together pass the object are shortened (with "Problems with
// FadeIn!" or "Problems with FadeOut!" once).
void CopyObjectFades(PlayListEntry* target, const PlayListEntry* source, int which);

int TrackHasFreezeData(ProjektInfo* project, int trackIndex);
// 1 when a selected object is a frozen object; *state 1 all selected
// objects frozen, 2 mixed, 0 none.
int GetSelectedFreezeState(ProjektInfo* project, int* state);

// The selected objects of the project: flag 8 counts audio objects only.
int CountSelectedTrackObjects(ProjektInfo* project, int flags);

int FreezeTrackCore(ProjektInfo* project, int trackIndex, int objectsOnly, PlayListEntry* single,
                    BounceOptionSet* options, const char* basePath, int number,
                    PlayListEntry** outObject);
void ObjectFreezeEach(ProjektInfo* project, BounceOptionSet* options, const char* basePath,
                      int useObjectNames);
void ObjectFreezeSpan(ProjektInfo* project, BounceOptionSet* options, const char* basePath,
                      int withUndo, int useObjectNames);

// The format of new freeze files from setting 42 ("FreezeFormat"): 16 and
// 24 integer widths (bounce width flags 0 and 0x2), anything else float.
void FreezeFileFormat(int* floatMix, unsigned* widthFlags);

// The bounce engine's continue flag for the object loops (cleared when a
// render gave nothing).
int& FreezeContinueFlag();
