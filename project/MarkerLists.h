// Marker list operations of the project model: deleting single markers and
// markers in a range, merging a new marker with an equal one at the same
// position (so that markers read again from a file, a project file or a
// copy are not doubled), moving a marker, and a marker's kind and its text
// form.
//
// A marker's mle_Flags holds its source bits (0x100 read from a sample
// file's cue list, 0x200 named by the file's label, 0x80000 set by
// automatic detection); its kind and tempo words are mle_KindFlags and
// mle_TempoFlags (bits in arranger/model/MarkerEntries.h).
//
// The tempo map, the CD audio moves, the displays and the transport are
// higher subsystems: they install MarkerServiceHooks at start-up. An unset
// hook does nothing (no tempo map to recompute, no display to repaint).
//
// InstallMarkerHooks hands MergeDuplicateMarker to the wave metadata reader
// of core (core/WaveMetadata.h); the program calls it once at start-up.
//
// Main thread (or the thread that owns the project while it is loaded).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/ProjectRecords.h"

constexpr uint32_t kMarkerSourceBits = 0x100 | 0x200 | 0x80000;

struct MarkerServiceHooks {
  // Tempo map.
  void (*storeObjectMusicalPositions)(ProjektInfo*, unsigned flags) = nullptr;
  void (*recalcTempoMap)(ProjektInfo*, int mode, MarkerListEntry* changed) = nullptr;
  void (*followTempoMap)(ProjektInfo*) = nullptr;
  // The tempo marker in effect at pos; null: the project's base tempo.
  MarkerListEntry* (*findTempoMarkerAt)(ProjektInfo*, int64_t pos) = nullptr;
  void (*setTempoMarkerFields)(ProjektInfo*, MarkerListEntry*, unsigned flags) = nullptr;
  MarkerListEntry* (*insertTempoMarker)(ProjektInfo*, int64_t pos, unsigned flags,
                                        double bpm) = nullptr;
  // CD code: moves the audio and marks of [start, end) to dest; 1 when done.
  int (*moveCDTrackRange)(ProjektInfo*, int64_t start, int64_t end, int64_t dest) = nullptr;
  void (*showTocText)(ProjektInfo*) = nullptr;
  // Displays and transport.
  int (*redrawProject)(ProjektInfo*, unsigned flags, int level) = nullptr;
  // display: index of the project's display, -1 none.
  void (*centerDisplayOnPosition)(ProjektInfo*, int display, int64_t pos, int redraw,
                                  int onlyWhenOutside) = nullptr;
  void (*setProjectLengthChecked)(ProjektInfo*, int64_t length, int redraw) = nullptr;
  // The position in the project's time format into out (64 bytes).
  void (*formatSmpteProject)(ProjektInfo*, int64_t pos, char* out) = nullptr;
};
MarkerServiceHooks& markerServiceHooks();

// Calls of the hooks that do nothing (or answer 0, or the plain sample
// count for the time format) when a hook is unset.
void RecalcTempoMap(ProjektInfo* project, int mode, MarkerListEntry* changed);
void FollowTempoMap(ProjektInfo* project);
void StoreObjectMusicalPositions(ProjektInfo* project, unsigned flags);
MarkerListEntry* FindTempoMarkerAt(ProjektInfo* project, int64_t pos);
int RedrawProject(ProjektInfo* project, unsigned flags, int level);
void CenterDisplayOnPosition(ProjektInfo* project, int display, int64_t pos, int redraw,
                             int onlyWhenOutside);
// Lengthens a project for a marker or object placed past its end: the
// program installs SetProjectLengthChecked (DSP/ProjectLength.h) as the hook.
// Without a hook the length grows to `length` (at most seven days at
// 44100 Hz).
void GrowProjectLengthChecked(ProjektInfo* project, int64_t length, int redraw);
void FormatSmpteProject(ProjektInfo* project, int64_t pos, char* out);

// A marker change marks a virtual project that is not in wave mode as
// modified; wave projects are left alone.
void MarkMarkersModified(ProjektInfo* project);

// Unlinks `marker` from marker list `list` (0 or 1) when that list has a
// count and frees it; clears the project's current entry when it is this
// marker. The free's result; 0 for a null marker.
int DeleteMarker(ProjektInfo* project, MarkerListEntry* marker, int list);

// Deletes the markers of lists 0 and 1 with from <= position <= to whose
// kind matches typeMask (-1 all, 0 those without a CD index bit, else a
// common kind bit) and whose name contains nameFilter (null: any), except
// those with a kind bit in excludeKinds or a tempo bit in excludeTempoFlags
// and those whose class viewFilter hides. excludeKinds bit 1 keeps markers
// without a kind bit in 0xFF00 unless their tempo flags have 0x1 or 0x8.
// With redraw the repaint's result, else 0.
int DeleteMarkersInRange(ProjektInfo* project, int64_t from, int64_t to, const char* nameFilter,
                         unsigned typeMask, int redraw, int unused, unsigned excludeKinds,
                         unsigned excludeTempoFlags, unsigned viewFilter);

// Looks at the markers at exactly `marker`'s position, first those before it
// in the list, then those after it, and deletes a redundant one: a plain
// neighbour read from the cue list with an empty or equal name when
// `marker` was not read from it; otherwise `marker` itself when a
// neighbour of equal kind has an equal or empty name (the neighbour takes
// over a name it lacks) or when both names are digits only and both came
// from the cue list. 1 when a marker was deleted, else 0.
int MergeDuplicateMarker(ProjektInfo* project, MarkerListEntry* marker, int list);

// The result of moving a marker.
enum class MarkerMove { Moved, Unchanged, Refused, Invalid };

// Moves a list-0 marker to pos (already limited by the caller): a position
// beyond the project's end lengthens a virtual project first, then is
// limited to length - 1; CD marks snap to a CD frame; a CD track mark must
// keep its spacing (text 185 when showMessage). When it moves: both
// positions, re-linked in order, CD tracks renumbered, the tempo map
// recomputed for a tempo marker, repainted and selected. `moved` (when
// given) receives the position it went to.
MarkerMove MoveMarkerChecked(ProjektInfo* project, MarkerListEntry* marker, int64_t pos,
                             int showMessage, int64_t* moved);

// MoveMarkerChecked for callers outside the marker manager: positions below
// 0 or beyond seven days at 44100 Hz become 0; centres the current display
// and records the undo step "Marker bewegen" for a virtual project.
MarkerMove MoveMarkerTo(ProjektInfo* project, MarkerListEntry* marker, int64_t pos);

// Name "Bar" (any case) makes a bar beat marker, "Quar" a quarter beat
// marker; other names change nothing.
void ApplyMarkerNameKind(MarkerListEntry* marker);

constexpr size_t kMarkerTypeTextBytes = 64;
// The marker's kind as the lists show it, into out (64 bytes).
void MarkerTypeText(const MarkerListEntry* marker, char* out);

void InstallMarkerHooks();
