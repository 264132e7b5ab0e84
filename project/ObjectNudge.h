// Object nudging: the step commands that move the selected objects of a
// virtual project, move their start or end edge, lengthen or shorten their
// fades, move their content inside them, raise or lower their volume and
// shift a crossfade, in fixed steps from the keyboard and the menus.
//
// NudgeObjects maps a command to its edit target and sign, limits the step
// so that every affected object allows it (LimitNudge: object limits, the
// lock options, the object edit mode), applies it (ApplyNudge) and records
// one undo step; presses of one command on one object within 20 seconds
// merge into one undo step. Also here: the check that warns when a move
// collides with locked objects (AskLockConflict) and the shift of later
// objects (ShiftObjectsAfter).
//
// What belongs to other subsystems (the arranger's drag state and drawing,
// the scrub preview and the time display, the objects' followers and
// crossfades) is reached through ObjectEditHooks, which those subsystems
// install at start-up; an unset hook does nothing.
// Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "core/ProjectRecords.h"

// --- Step widths -----------------------------------------------------------------

constexpr int kObjectMoveStepCount = 10;
// The table of step widths in samples (main setting
// "ssb_ObjectMoveTimeInSamples") and the index of the current step.
int32_t* ObjectMoveSteps();
extern int32_t ObjectMoveStepIndex;
// Step set 0: the current step; step set 1: the second entry of the table.
int32_t GetObjectMoveStep(int set);

// --- Services of other subsystems ------------------------------------------------

enum class NudgeTarget {
  None,
  Move,
  StartEdge,
  EndEdge,
  BothEdges,
  FadeIn,
  FadeOut,
  Content,
  Volume
};

struct ObjectEditHooks {
  void (*endObjectDrag)(ProjektInfo*) = nullptr;
  void (*endScrubPreview)() = nullptr;
  // The followers of objects (markers, curves, objects that follow edits).
  void (*prepareFollowers)(ProjektInfo*) = nullptr;
  void (*shiftFollowers)(ProjektInfo*, int64_t delta) = nullptr;
  void (*finishFollowers)(ProjektInfo*) = nullptr;
  // Commands 42615/42616: the delta from the selected objects to the
  // previous (-1) or next (+1) object edge; unset: 0.
  int64_t (*findNeighbourEdgeDelta)(ProjektInfo*, int direction) = nullptr;
  // The object's curves follow an edge trim, fade change or content shift.
  void (*objectCurvesFollow)(PlayListEntry*, NudgeTarget, int64_t delta) = nullptr;
  void (*recomputeCrossfades)(ProjektInfo*) = nullptr;
  void (*showObjectTimes)(ProjektInfo*, PlayListEntry*) = nullptr;
  void (*redrawTracks)(ProjektInfo*) = nullptr;
  void (*refreshStepDisplay)() = nullptr;
  // The arranger scrolls so that `position` is in view.
  void (*showPosition)(ProjektInfo*, int64_t position) = nullptr;
  void (*storeMusicalPositions)(ProjektInfo*) = nullptr;
  // Whether the project's markers follow the edits of `track`; unset: no.
  bool (*markersFollowTrack)(ProjektInfo*, SampleInfo*) = nullptr;
  // Multimedia time in milliseconds; unset: the platform tick count.
  uint32_t (*milliseconds)() = nullptr;
};
ObjectEditHooks& objectEditHooks();

// --- Nudging ---------------------------------------------------------------------

// The command's edit target (None for a command that is not a nudge).
NudgeTarget NudgeTargetOfCommand(int command);

// Runs nudge command `command`. For commands 2, 3, 11 and 33144 `delta` is
// the step; for the others 0 means step set 0, 1 step set 1 and any other
// value is the step. Without `object` the first selected object is the one
// shown and recorded. Returns the delta applied.
int64_t NudgeObjects(ProjektInfo* vip, int command, int64_t delta, PlayListEntry* object);

// Limits `delta` (unless skipLimit) and applies it to the selected objects
// of every track; the delta applied. `volumeFactor` is the gain factor of
// the volume commands. `flags` is passed to LimitNudge.
int64_t ApplyNudge(ProjektInfo* vip, int64_t delta, double volumeFactor, int command,
                   unsigned flags, bool skipLimit);
// The largest part of `delta` that every affected object allows. No bit of
// `flags` is read yet.
int64_t LimitNudge(ProjektInfo* vip, int64_t delta, int command, unsigned flags);
// Sets the order bits of the selected objects (ple_CrossfadeMark bits 0 and
// 1) and clears them on the others; the number of selected objects.
int MarkNudgeOrder(ProjektInfo* vip);
// Records the undo step of a nudge under text `nameId`, merged with the
// previous one when that was less than 20000 ms ago on the same object with
// the same command. The merge key passed (5 merge, -5 new step).
int RecordNudgeUndo(ProjektInfo* vip, int nameId, const PlayListEntry* object, int command);
// Forgets the previous nudge (a new project, tests).
void ResetNudgeUndoMemory();
// Moves refused by locked tracks in the last limit pass.
int NudgeRefusedMoves();
// Shifts the fades of the crossfade pair (with `both` the fade-outs move
// against the fade-ins); the delta applied.
int64_t NudgeCrossfade(ProjektInfo* vip, int64_t delta, bool both);
// Commands 33415 and 33416 on the selected objects without limit pass.
int64_t NudgeBothEdges(ProjektInfo* vip, int64_t delta);

// 1 when the object edit mode has bit 1 or the VIP is in wave mode.
int UsesWaveEditing(ProjektInfo* vip);
// 16 when `flag` is 0, when the object edit mode has bit 1 or 2, or when it
// is 32; else 0. Tells editing code whether later objects follow an edit.
int GetProjectSampleBits(ProjektInfo* vip, int flag);

// --- Locked objects and later objects ----------------------------------------------

constexpr unsigned kLockCheckStraddling = 0x2000;  // objects reaching over the start count
constexpr unsigned kLockCheckSkipLockedTracks = 0x4000;

// Answers of AskLockConflict.
constexpr int kLockConflictNone = 0;
constexpr int kLockConflictDontMove = 1;  // leave later objects in place
constexpr int kLockConflictCancel = 2;
constexpr int kLockConflictIgnoreOnce = 5;
constexpr int kLockConflictIgnoreAlways = 6;

// 1 when a locked object (with the move lock on) lies at or after `start`
// (with kLockCheckStraddling also one reaching over it) on the track;
// `position` receives its start (the end of a straddling one). In object
// edit mode 32 the first gap after the previous object ends the search.
int FindLockedObjectInRange(SampleInfo* track, int64_t start, unsigned flags, int64_t* position);
// Checks the tracks firstTrack..lastTrack (indices) and asks the user at
// the first conflict; one of kLockConflict*.
int AskLockConflict(ProjektInfo* vip, int firstTrack, int lastTrack, int64_t start, unsigned flags);
// Moves every object of the track that starts at or after `position` by
// `delta`; with `withMarkers`, when the project's markers follow the track,
// the markers from `position` on too. The project grows to the latest end.
// 1 when anything moved.
int ShiftObjectsAfter(ProjektInfo* vip, SampleInfo* track, int64_t delta, int64_t position,
                      bool withMarkers);

// The project is made at least `end` long; 1 when it grew.
int GrowProjectTo(ProjektInfo* vip, int64_t end);
