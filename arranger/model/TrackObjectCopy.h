// Track and object services of the arrangement model that the undo copies
// of virtual projects use: copying a track's objects between a project and
// its undo copies, finding objects by id, and making a new track shaped
// like another (tracks by identity pair: FindTrackByIdentity,
// core/ProjectRecords.h). CopyObjectRecord is also the copy that the object
// edits duplicate objects with.
//
// An undo copy never shares an object record with the live project, since
// the editing code changes live objects in place. Copying for undo (mode
// kCopyObjectsForUndo) gives the copy a reference entry (UndoPlayListEntry)
// to the newest earlier copy's object when the live object equals it, and a
// full record copy (same object id) otherwise; restoring (mode
// kCopyObjectsForRestore) gives the live track full copies. A full copy
// duplicates the name, the MIDI map and the object's curves (a curve that
// uses another's points gets its own copies of them, core/TrackCurves.h),
// locks the source sample and shares what the plug-in and effect hosts own.
//
// User thread; callers hold the locks of the projects they change.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

// The object an entry stands for: the entry itself, the target of a
// reference, or null.
PlayListEntry* ResolveObjectEntry(void* entry);

// 1 when the two objects differ in anything an undo step restores (list
// links, reference count and use-lock are not compared).
int ObjectsDiffer(const PlayListEntry* a, const PlayListEntry* b);

// CopyObjectRecord flags: a new object (its own id, none of the records
// the plug-in and effect hosts own) rather than an undo copy.
constexpr unsigned kCopyObjectAsNew = 1;

// A new object with the record, name, MIDI map and curves of `source` and
// its id; its source sample locked. Not linked. Null without memory.
PlayListEntry* CopyObjectRecord(const PlayListEntry* source, unsigned flags = 0);

// Copies the objects of `from` that meet [start, end) to the end of `to`
// (positions unchanged); see the header note for the modes. `compare` is
// the undo copy whose equal objects are shared (null: none). 1 when done,
// 0 when an object could not be copied (the ones copied stay).
int CopyTrackObjects(ProjektInfo* dst, ProjektInfo* src, SampleInfo* to, SampleInfo* from,
                     int64_t start, int64_t end, int mode, ProjektInfo* compare);

// Frees every entry of a track's object list, with the curves of the
// objects that go away with it.
void ReleaseTrackObjects(SampleInfo* track);

// A new empty track of a virtual project with the channel layout of `like`
// (mono without one), inserted at `index` (at the end when out of range).
// Never a master track. Null without memory.
SampleInfo* NewTrackLike(ProjektInfo* project, SampleInfo* like, int index, int flags);

// The project's object with that id (references stand for their objects),
// with its track and its index in the track's list; null when none.
PlayListEntry* FindObjectTrackAndIndex(ProjektInfo* project, int32_t objectId, SampleInfo** track,
                                       int* index);

// Installs these and the range, marker and curve copies into the undo
// copies' services (core/UndoServices.h). Once at start-up.
void InstallArrangerModelServices();
