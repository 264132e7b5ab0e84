// Undo copies of destructive edits on wave projects: before a command
// rewrites a range in place, every channel's range is copied into an
// unlisted RAM wave project (the undo project), which remembers the range it
// came from, the range the result will occupy, the project's length and
// sample rate before the edit and the command's undo kind. The wave undo
// (undoServices().waveUndo, installed by InstallWaveUndoHooks) copies the
// newest copy back: the channels get their old size again when the result
// range ended at the project end with another length (doubling, halving),
// and the old length and rate return.
//
// The undo history's list, redo and its limits are not kept here: a copy
// lives until it is undone or its project's copies are discarded.
//
// Main thread.
#pragma once

#include <cstdint>

struct ProjektInfo;

// type: 1, or 5 (skips the project's save-state test; no such test is made
// here). undoKind: the command's kind character or effect code. The undo
// project, or null when nothing could be copied (the keep-going flag is
// cleared then, as when the user cancels the copy).
ProjektInfo* CreateUndoRangeCopy(ProjektInfo* wave, int64_t start, int64_t end, int64_t resultStart,
                                 int64_t resultEnd, int type, int undoKind, int flags);

// Copies the newest undo copy of the wave project back and drops it: 1 when
// restored, 0 when it has none or the copy no longer fits its channels.
int RestoreWaveUndoCopy(ProjektInfo* wave);
// The number of undo copies kept for the project, and the undo kind of the
// newest (0 when none).
int WaveUndoCopyCount(ProjektInfo* wave);
int NewestWaveUndoKind(ProjektInfo* wave);
// Drops the newest copy of the project without restoring it (the edit it
// was made for did not happen).
void DropNewestWaveUndoCopy(ProjektInfo* wave);
// Drops every copy of the project (null: of all projects).
void DiscardWaveUndoCopies(ProjektInfo* wave);

// Installs RestoreWaveUndoCopy as the wave undo of core/UndoServices.h.
void InstallWaveUndoHooks();
