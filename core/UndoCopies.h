// Undo copies of virtual projects: whole copies of the arrangement (tracks
// without audio, objects, curves, markers, ranges, view state), kept newest
// first in pi_UndoList; pi_RedoCount is the position of the copy the project
// shows. Wave projects use the wave undo history.
//
// A copy never shares an object record with the live project: unchanged
// objects are shared between copies by reference entries, changed ones are
// copied (arranger/model/TrackObjectCopy.h). Copies close together in time
// (under 20 s by the tick count) with the same name id and merge key replace
// each other, so a burst of edits is one step. The merge state is one set
// for the whole program. Without the arrangement model's object copy
// (core/UndoServices.h) no copy is made, since restoring it would lose the
// objects. A restore holds the play-buffer lock and the project's use-lock
// throughout and defers the plug-in resets announced meanwhile to its end,
// also when it is left by an exception.
// User thread.
#pragma once

#include <cstdint>

struct ProjektInfo;
struct VSTPlugin;

// CreateUndoProjekt flags.
constexpr unsigned kUndoEvenWhenOff = 1;
constexpr unsigned kUndoAllowMerge = 2;
constexpr unsigned kUndoMergeText = 4;
constexpr unsigned kUndoKeepChanges = 8;

// The Undo and Redo commands.
constexpr int kCommandUndo = 32968;
constexpr int kCommandRedo = 32969;

// pi_Flags2 of an undo copy.
constexpr uint32_t kPiFlags2UndoCopy = 0x2;

// nameId: 0 ("Unknown"), a text id, or 0x100000 + a menu command id. The
// new copy, or null when none was made (the edit itself goes on).
ProjektInfo* CreateUndoProjekt(ProjektInfo* project, int nameId, unsigned flags, int mergeKey,
                               const void* mergeData);
void DeleteUndoProjekt(ProjektInfo* copy, ProjektInfo* owner, int list);
void ClearUndoList(ProjektInfo* project, int keepOne, int list);
void DeleteRedoSteps(ProjektInfo* project, int list);
void DeleteAllUndoCopies(ProjektInfo* project);
void MarkUndoCopiesChanged(ProjektInfo* project);
void CopyDisplayViewState(ProjektInfo* from, ProjektInfo* to);
int SyncCurrentUndoView(ProjektInfo* project);
// 1 when markers or the track set changed so that the caller redraws fully.
int RestoreUndoStep(ProjektInfo* project, unsigned flags);
void UndoProjectStep(ProjektInfo* project, unsigned flags);
void RedoProjectStep(ProjektInfo* project);

// Suspends copies of one project while the depth count is above 0.
void SuspendUndo(ProjektInfo* project);
void ResumeUndo(ProjektInfo* project);

// Plug-in resets announced while a restore runs; 0 when none runs.
int DeferPluginReset(VSTPlugin* plugin);
int CancelPluginReset(VSTPlugin* plugin);
void EndPluginDeferral();

// For tests: the millisecond clock of the merge window (null: the tick
// count), and the state kept between copies back to its start.
void SetUndoClockForTesting(uint32_t (*clock)());
void ResetUndoStateForTesting();
