// The tempo map of a virtual project: tempo markers (list-0 markers with
// kMarkerTempo) after the project's base tempo record, the lookups of the
// marker in force, the recomputation of the whole map after a change, the
// conversions between samples and bars or quarter notes through the map,
// and the musical positions with which objects and MIDI events follow it.
//
// Fields of a tempo marker (MarkerListEntry): mle_Start the position,
// mle_CueId / mle_Number2 the time signature, mle_TempoFlags the tempo
// mode (bits in arranger/model/MarkerEntries.h), mle_BarPosition,
// mle_QuarterPosition, mle_Tempo (BPM at the marker), mle_TempoSlope (BPM
// per second from the marker on), mle_NextTempoPosition (the next tempo
// marker's position, -1 none) and the work word mle_TempoWork, which is
// never stored.
//
// A marker is in force from one sample after its position. Markers that
// the recomputation had to disable (bar-locked onto the previous marker, a
// ramp needing a tempo below 1) are marked as such and tested again by the
// next recomputation; markers the user disabled stay disabled.
//
// Main thread; the audio threads read published snapshots (MIDI/Midi1.h).
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

// mle_TempoWork bits.
constexpr uint32_t kTempoWorkPending = 0x40000;
constexpr uint32_t kTempoWorkAutoDisabled = 0x1;
// Further tempo mode bits.
constexpr uint32_t kTempoPlacedByRule = 0x2000;
// pi_TempoFlags
constexpr uint32_t kTempoMapOff = 0x1;
// pi_TempoOptions
constexpr uint32_t kTempoOptMidiStays = 1u << 19;      // MIDI objects do not follow
constexpr uint32_t kTempoOptAudioFollows = 1u << 20;   // other objects move too
constexpr uint32_t kTempoOptPlainFollow = 1u << 22;    // plain markers follow
constexpr uint32_t kTempoOptNoKeepQuarter = 1u << 23;  // markers do not keep quarters
constexpr uint32_t kTempoOptLockedTracks = 1u << 24;   // tracks with 0x40 follow
// si_TrackFlags: the track's objects keep their places when the map changes.
constexpr uint32_t kTrackTempoLocked = 0x40;
// Conversion flags.
constexpr unsigned kMusicalQuarters = 4;
constexpr unsigned kMusicalFromHint = 8;

double ProjectRate(const ProjektInfo* project);  // 44100 below 1

// (Re)builds the base record from the project's tempo and signature.
MarkerListEntry* InitBaseTempo(ProjektInfo* project);
// The base record, initialised on first use.
MarkerListEntry* BaseTempo(ProjektInfo* project);

bool IsTempoMarker(const MarkerListEntry* marker);
bool IsEnabledTempoMarker(const MarkerListEntry* marker);

// The record in force at `position` (installed as the marker list's
// FindTempoMarkerAt hook, project/MarkerLists.h): the base record without
// tempo markers, with the map switched off or for a negative position;
// else the last enabled tempo marker before the position (one exactly at it
// is not yet in force), or the base record.
MarkerListEntry* TempoMarkerAt(ProjektInfo* project, int64_t position);
// The same walk from `start` (a tempo marker or the base record) over at
// most `count` list entries; falls back to the whole walk when `start`
// lies at or after the position.
MarkerListEntry* FindTempoMarkerFrom(ProjektInfo* project, int64_t position, MarkerListEntry* start,
                                     int count);
MarkerListEntry* FindNextTempoMarker(ProjektInfo* project, int64_t position,
                                     MarkerListEntry* marker);
MarkerListEntry* FindNextTempoMarkerAfter(ProjektInfo* project, int64_t position,
                                          MarkerListEntry* marker);
double TempoAt(ProjektInfo* project, int64_t position, MarkerListEntry* marker);
bool CanMoveTempoMarker(ProjektInfo* project, MarkerListEntry* marker, int64_t position);

void SetTempoMarkerFields(ProjektInfo* project, MarkerListEntry* marker, unsigned flags);
MarkerListEntry* InsertTempoMarker(ProjektInfo* project, int64_t position, unsigned flags,
                                   double bpm);
void CopyTempoFields(MarkerListEntry* destination, const MarkerListEntry* source);

// RecalcTempoMap (the marker list's hook of that name). mode 0 full; 1..3 with the tempo options
// (2: `changed` snaps to the grid, 3: only markers from `changed` on keep their quarters).
// Publishes a snapshot at the end.
void TempoRecalcMap(ProjektInfo* project, int mode, MarkerListEntry* changed);

// StoreObjectMusicalPositions. flags: 8 take the source's midiLengthQuarters, 0x10000 tell the MIDI
// editor, 0x20000 always round, 0x40000 part of a whole-project pass.
void TempoStoreObjectMusicalPositions(ProjektInfo* project, PlayListEntry* object, unsigned flags,
                                      double* origin, ProjektInfo* markerProject);
// FollowTempoMap. flags: 1 selected objects only, 2 MIDI objects only, 4 locked tracks too,
// 0x1000 no source copy, 0x2000 keep the start, 0x8000 MIDI follows anyway.
void TempoFollowMap(ProjektInfo* project, SampleInfo* track, PlayListEntry* object, unsigned flags);

// Samples to bars (flags 0) or quarters (kMusicalQuarters), through the
// map; with kMusicalFromHint the search starts at *hint, which receives the
// record used. rate 0: the project's.
double SamplesToMusicalTime(ProjektInfo* project, double samples, MarkerListEntry** hint,
                            unsigned flags, int rate);
double MusicalTimeToSamples(ProjektInfo* project, double position, MarkerListEntry** hint,
                            unsigned flags);
double QuartersToSamples(ProjektInfo* project, double quarters, MarkerListEntry** hint,
                         unsigned flags);

// Rounding of musical positions.
inline double RoundQuarters1024(double q) {
  return static_cast<double>(static_cast<int64_t>(q * 1024.0 + (q >= 0 ? 0.5 : -0.5))) / 1024.0;
}
