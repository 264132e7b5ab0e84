// Renaming, splitting and joining wave projects: the files that carry a
// wave project's name (the header file, one channel file per channel, the
// level-1 overview file per channel, the split parts of large waves and the
// ".ASC" companion) are kept in step with the project's name and channels.
//
// Guarantees: every target is checked before the first file moves; a move
// never replaces a file that was not agreed to be overwritten; and when a
// move fails part way, every file already moved is moved back, so the old
// set of files stays as it was and the project records point at it. Joining
// deletes only the program's own temporary and edit files that the source
// leaves behind (IsOwnTemporaryFile, core/ProjectLifecycle.h).
//
// Questions and messages go through the requesters (core/Requesters.h).
// Main thread.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

int RenameProjectCommand(ProjektInfo* project);
// newPath: the new header file path. 1 on success, 0 (files unchanged).
int RenameProject(ProjektInfo* project, char* newPath);
// Renames the channel and overview files and the header file within the
// project's folder; pi_Name becomes newName. 1, or 0 with nothing moved.
int RenameWaveProjectFiles(ProjektInfo* project, const char* newName);
// which 0: the channel file of `sample`; 1: the overview file (sample is
// then the level-1 overview; index + 2 when it holds minimum/maximum pairs).
// 1 when the file was moved (or there is no file to move).
int RenameChannelFile(ProjektInfo* project, SampleInfo* sample, int index, const char* newName,
                      int which);
int RenameChannelFileByPath(SampleInfo* sample, int index, const char* newPath, int which,
                            int count);
// 1 when newPath is free (or names the same file); without overwrite 0 with
// both names copied to the outputs (may be null); with overwrite the
// existing file is deleted (1, or 0 when it cannot be).
int CheckRenameTarget(const char* oldPath, char* newPath, int overwrite, char* outOld,
                      char* outNew);
int CheckChannelRenameTarget(ProjektInfo* project, SampleInfo* sample, int index,
                             const char* newName, int overwrite, char* outOld, char* outNew);
int CheckProjectRenameTargets(ProjektInfo* project, const char* newPath, int overwrite,
                              char* outOld, char* outNew);
int RenameVipCompanions(ProjektInfo* vip, const char* newName);

int SplitWaveProjectCommand(ProjektInfo* project);
ProjektInfo* SplitWaveProject(ProjektInfo* project);
void SplitStereoProjectsOfVip(ProjektInfo* vip);
// The first name title (cut to 20 characters) + number + extension, from
// number `first` on, that no loaded wave project uses. 1, or 0 when none
// below 1000 is free.
int MakeSplitProjectName(const char* path, char* out, int first);
int JoinWaveProjects(ProjektInfo* target, ProjektInfo* source);
// Two channels mixed into one (each value the average) and back: a second
// channel made like the first and given its content. 1 when done.
int MakeMonoCommand(ProjektInfo* project);
int MakeStereoCommand(ProjektInfo* project);
// A new channel shaped like `like` (length, bits, flags) under the channel
// file name of `index`, with its two overview levels when `like` has them;
// not yet in the project's list. Null when a file of those names exists
// already or a part cannot be made (nothing left behind).
SampleInfo* CreateChannelWithOverviews(ProjektInfo* project, SampleInfo* like, int index);
// Copies the values 0 to si_Size of `from` into `to`; 1 when all were copied.
int CopySampleContent(ProjektInfo* project, SampleInfo* from, SampleInfo* to);

// For tests: the file moves of these operations fail from the N-th on
// (counted from 0 since the last reset; -1 never).
struct WaveProjectFileTestHooks {
  int failMoveAt = -1;
  int moves = 0;
};
WaveProjectFileTestHooks& waveProjectFileTestHooks();
