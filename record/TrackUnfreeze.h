// Unfreeze, freeze projects and freeze data: frozen tracks and objects are
// brought back from their freeze projects; a freeze project opened for
// editing re-renders its wave file when it is saved; an edited source file
// can be written back; freeze files missing when a project is loaded are
// rebuilt (or the frozen objects restored instead); the freeze data of a
// project can be deleted.
//
// A freeze project is used only when it has exactly two tracks; its first
// track holds the frozen material.
//
// Main thread.
#pragma once

#include <cstdint>
#include <string>

struct ProjektInfo;
struct PlayListEntry;
struct SampleInfo;

// pi_Flags2: a freeze project opened for editing; a project whose audio is
// written back into its source file.
constexpr uint32_t kPiFlags2FreezeEdit = 0x100000;
constexpr uint32_t kPiFlags2WriteBack = 0x400000;

constexpr int kUndoTrackUnfreeze = 594;
constexpr int kUndoObjectUnfreeze = 596;

// Answer flags of a load (bits of the project reader's options word):
// skip all missing freeze projects, the question of text 398 asked, its
// answer yes.
constexpr uint32_t kFreezeSkipAll = 0x100;
constexpr uint32_t kFreezeAsked = 0x1000;
constexpr uint32_t kFreezeAnswerYes = 0x2000;

// A pan value in decibels: D(p) = -20 log10(32768 / (p + 32768)) below 0,
// else 20 log10(32768 / (32768 - p)); D(-32768) is minus infinity.
double PanToDecibel(int32_t pan);
// Back from decibels: r = 1 - 10^(-m/20) / 2 above 0, else 10^(m/20) / 2,
// and r x 65535 - 32767.5 truncated toward zero (minus infinity: -32767).
int32_t DecibelToPan(double decibel);
// The pan of a restored track: the restored pan moved by the decibels of
// the pan set while frozen (a frozen pan of 0 leaves it as it is).
int32_t CombineFrozenPan(int32_t frozenPan, int32_t restoredPan);
// The volume of a restored track: its factor times the factor of the
// volume set while frozen, rounded to the nearest step.
int32_t CombineFrozenVolume(int32_t frozenVolume, int32_t restoredVolume);

int UnfreezeTrack(ProjektInfo* project, int trackIndex, int objectsOnly);
void ObjectUnfreezeSelected(ProjektInfo* project);
void RestoreTrackFromFreezeProject(ProjektInfo* project, SampleInfo* track, int trackIndex,
                                   ProjektInfo* freezeProject, int64_t freezePosition,
                                   int64_t projectPosition, int64_t length);
// Opens the freeze project of the track's first frozen (selected) object
// for editing; the project or null.
ProjektInfo* OpenFreezeProject(ProjektInfo* project, int trackIndex, int objectsOnly);
// Renders the freeze project's source span into its wave file (the
// project's folder and name with ".wav"): into a file beside it that
// replaces it only after a complete render. The wave project or null.
ProjektInfo* RebounceFreezeProject(ProjektInfo* freezeProject);
void AskWriteBack(ProjektInfo* project);
// Closes hidden projects that nothing uses.
void CloseUnusedFreezeProjects();
// 1 when the project's freeze folder holds wave files; unless checkOnly
// they are deleted with their companions (text 399 tells so).
int DeleteFreezeData(ProjektInfo* project, int checkOnly);
// The command: closes the hidden projects nothing uses, deletes and shows
// text 399 when something was deleted. 1 then.
int DeleteFreezeDataCommand(ProjektInfo* project);
// For a sample file of a freeze folder that a load cannot find: asks once
// per load (text 398) and rebuilds it from its freeze project, or makes the
// freeze a pending restore. The rebuilt wave project or null.
ProjektInfo* RecreateFreezeFile(const char* folder, const char* fileName, int* notAsked,
                                uint32_t* answerFlags, const char* key, const char* name);
void RememberMissingFreeze(const char* freezeProjectPath, const char* key, const char* name);
// The pending entry of key and name (name without case) is restored in
// place of the object: 1 when an entry matched (the entry is then gone).
// *replaced (may be null) tells whether the frozen material came back and
// the object left the track; when the freeze project cannot be opened or
// has the wrong shape the object stays.
int RestorePendingFreeze(ProjektInfo* project, SampleInfo* track, const char* key, const char* name,
                         PlayListEntry* object, uint32_t* answerFlags, int* replaced = nullptr);
// A frozen track restored while its project is read takes its freeze
// project's strip only here, once the reader has read the file's strips and
// effect lists (installed as the reader's finishFreezeRestores).
void FinishFreezeRestores(ProjektInfo* project);
// The pending restores still waiting (for tests and the load's end).
int PendingFreezeCount();
void ClearPendingFreezes();

// Opens a freeze project for use (hidden, quiet); on failure the stored
// name is tried in the project's own "FreezeData/", then in the
// alternative folder, then "Could not open Freeze Project" offers "Suchen"
// (the chosen folder becomes the alternative folder) or cancel. Null when
// none was opened.
ProjektInfo* OpenFreezeProjectFile(ProjektInfo* project, const std::string& path,
                                   uint32_t openFlags);

// Installs the freeze services into the project layer: the save's
// follow-ups (re-render of an edited freeze project, the write-back
// question) and the reader's freeze store and pending restores.
void InstallFreezeHooks();
