// Positions and limits of the objects of a virtual project, without windows:
// finding the selected objects, moving and trimming one object, the limits
// each of these edits has for one object, keeping a track's objects sorted by
// start, keeping fades inside their object, and looking up stored ranges by
// name.
//
// The limits answer the delta an object allows: the requested delta cut
// towards 0 so that the object stays valid (it starts at or after 0, keeps at
// least one sample, its source range stays inside its source, its fades stay
// inside it). The editors ask every object they change and apply the
// smallest answer to all of them, so that a group keeps its shape.
//
// Main thread (the editing thread of the project); object lists are changed
// without a list lock, as every arrangement edit does.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

// ple_Flags bits of the object edits.
constexpr uint32_t kPleSelected = 0x1;
constexpr uint32_t kPleLocked = 0x4;
constexpr uint32_t kPleCrossfade = 0x100;      // crossfade with the previous object
constexpr uint32_t kPleFollowMark = 0x400000;  // follows the edit (work mark)
// si_Flags2: the track's objects are locked as a whole.
constexpr uint32_t kSiTrackLocked = 0x40;

// An object entry (not an undo reference or a marker) with its selection
// bit set.
inline bool IsSelectedObject(const PlayListEntry* e) {
  return e && e->ple_Kind == kEntryObject && (e->ple_Flags & kPleSelected);
}

// The object edit mode word (main setting "ObjectMode").
int GetObjectEditMode();

// The first selected object of the first track that has one (in track and
// list order), with its track; null when none is selected or `vip` is not a
// virtual project.
PlayListEntry* FindFirstSelectedObject(ProjektInfo* vip, SampleInfo** track = nullptr);

// The length of an object's source in samples (its wave project, else its
// sample); -1 when it has none, so the source gives no limit.
int64_t ObjectSourceLength(const PlayListEntry* object);

enum class ObjectEdge { Start, End };

// The part of `delta` an object allows for a move (it may not start before
// 0), an edge trim, a content shift (the source range moving inside the
// object) and a fade length change.
int64_t LimitObjectMove(const PlayListEntry* object, int64_t delta);
int64_t LimitObjectEdge(const PlayListEntry* object, ObjectEdge edge, int64_t delta);
int64_t LimitObjectContent(const PlayListEntry* object, int64_t delta);
int64_t LimitObjectFade(const PlayListEntry* object, bool fadeIn, int64_t delta);

// The edits themselves; they do not check the limits.
void MoveObjectBy(PlayListEntry* object, int64_t delta);
void TrimObjectEdge(PlayListEntry* object, ObjectEdge edge, int64_t delta);
void MoveObjectContent(PlayListEntry* object, int64_t delta);

// ClampObjectFades: core/ProjectRecords.h.

// Links `object` into the track's list after the last object that starts at
// or before it.
void InsertObjectSorted(SampleInfo* track, PlayListEntry* object);

// The stored range (pi_Ranges) whose name equals `name`, case ignored; null
// when there is none.
MarkerListEntry* FindRangeByName(ProjektInfo* project, const char* name);

// Hands FindRangeByName to core's range shortcuts (core/RangeShortcuts.h);
// the program calls it once at start-up.
void InstallRangeLookupHooks();
