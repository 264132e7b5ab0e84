// The SysEx store of MIDI source projects and the tempo map snapshots that
// the audio threads read.
//
// SysEx store: the bodies of system-exclusive messages live outside the
// events, in the source project's SysExList; a SysEx event's message holds
// 0xF0 | id << 8. Entries and bodies come from the untyped allocator. Main
// thread (and the thread that owns a project while it is loaded).
//
// Tempo snapshots: four rings of 20 slots each, one per reader slot of the
// plug-in hosts' time information and one for the metronome's scheduler. The main thread publishes a copy of
// the base tempo record and of every tempo marker after each recomputation
// (PublishTempoSnapshot); a reader takes the slot written last, marks it
// held, looks the tempo up in the copies and lets it go. The writer never
// frees the held slot, so readers need no lock: acquiring and releasing are
// a few atomic operations, never block and never allocate.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

// --- SysEx store ---------------------------------------------------------------

// Re-initialises the head, zeroes count and flags; frees nothing.
void ClearSysExList(SysExList* list);
void FreeSysExEntry(SysExEntry* entry, SysExList* list);
void FreeSysExList(SysExList* list);
SysExEntry* FindSysEx(SysExList* list, int32_t id);
// A new entry with a body of `length` bytes appended to the list; null
// (nothing left allocated) when memory is short.
SysExEntry* AddSysEx(SysExList* list, int32_t length, int32_t id, int32_t flags);
SysExEntry* CopySysEx(SysExList* list, const SysExEntry* source);
// The destination becomes a copy of the source; false (and empty) when an
// entry cannot be copied.
bool CopySysExList(SysExList* destination, SysExList* source);
// Frees the entries that no SysEx event of midiEvents or midiRecordEvents
// refers to.
void PurgeUnusedSysEx(ProjektInfo* project);

// The next id of the program-wide SysEx counter: 1, 2, 3 ... never reused
// while the program runs. Any thread.
int32_t NewSysExId();

// --- Tempo snapshots -----------------------------------------------------------

// Rings 0 to 2 are the plug-in hosts' reader slots; the metronome's
// scheduler reads ring 3.
constexpr int kTempoSnapshotRings = 4;
constexpr int kTempoSnapshotSlots = 20;
constexpr int kMetronomeTempoRing = 3;

// One published map: the base record first, then the tempo markers in
// position order (copies made with CopyTempoFields; list links null).
struct TempoSnapshot {
  const ProjektInfo* project;  // whose map it is (compared, never read through)
  int32_t count;
  int32_t sampleRate;
  double projectTempo;
  MarkerListEntry records[1];  // `count` of them
};

// Main thread: publishes a copy of the project's base record and of its
// enabled and disabled tempo markers into every ring (only the base
// record when the tempo map is switched off or `baseOnly`).
void PublishTempoSnapshot(ProjektInfo* project, bool baseOnly);

// Reader slot 0..2: the snapshot written last, now held, or null when none
// was published. Any thread; lock-free.
const TempoSnapshot* AcquireTempoSnapshot(int ring);
void ReleaseTempoSnapshot(int ring);

// Lookups in a held snapshot: the record in force at `position` (the last
// enabled one before it; the base record when none), and the tempo there.
const MarkerListEntry* SnapshotTempoMarkerAt(const TempoSnapshot* snapshot, int64_t position);
double SnapshotTempoAt(const TempoSnapshot* snapshot, int64_t position);
// The next enabled tempo record at or after `position` behind `marker` (a
// record of the snapshot; null or the base record: from the first), null
// when there is none.
const MarkerListEntry* SnapshotNextTempoMarkerAfter(const TempoSnapshot* snapshot,
                                                    int64_t position,
                                                    const MarkerListEntry* marker);
// SamplesToMusicalTime and MusicalTimeToSamples (MIDI/TempoMap.h) through a
// held snapshot; flags kMusicalQuarters for quarters instead of bars.
double SnapshotSamplesToMusicalTime(const TempoSnapshot* snapshot, double samples,
                                    unsigned flags);
double SnapshotMusicalTimeToSamples(const TempoSnapshot* snapshot, double position,
                                    unsigned flags);

// Frees every slot that is not held (program end, tests).
void FreeTempoSnapshots();
