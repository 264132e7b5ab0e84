// MIDI source projects: the project records (kind 1, project flag 0x8) that
// hold a MIDI object's events, made, copied and attached to arrangement
// objects; an arrangement keeps its own in midiSources. Also the sharing of
// source projects between arrangements (private copies for pasted objects,
// re-pointing objects) and the purge of sources no object uses any more.
//
// Main thread.
#pragma once

#include <cstdint>

#include "core/MidiSourceList.h"
#include "core/ProjectRecords.h"

// The arrangement's list: IsArrangementMidiSource, AddArrangementMidiSource
// and RemoveArrangementMidiSource (core/MidiSourceList.h).

// --- Making and copying ---------------------------------------------------------------

// CopyMidiSourceProject flags.
constexpr unsigned kMidiCopyAlways = 0x1;
constexpr unsigned kMidiCopyNoSystem = 0x2;
constexpr unsigned kMidiCopyNoSysEx = 0x4;
constexpr unsigned kMidiCopyRecordEvents = 0x8;

// A new empty source project of `length` samples; with an arrangement a
// record only that joins its midiSources, without one a project of its own
// named after the path.
ProjektInfo* CreateMidiSourceProject(ProjektInfo* arrangement, int32_t length, const char* name);
// A copy of the events of source track `track` (-1 all) on the channels of
// `mask`; null when none pass (unless kMidiCopyAlways) or memory is short.
ProjektInfo* CopyMidiSourceProject(ProjektInfo* arrangement, ProjektInfo* source, int16_t track,
                                   uint16_t mask, unsigned flags);
// The object plays from the source (its first track); null clears both.
PlayListEntry* AttachMidiSource(ProjektInfo* arrangement, PlayListEntry* object, ProjektInfo* source);

uint16_t MidiChannelMask(const MidiEventArray* events);
int CountChannelBits(uint16_t mask);
void RecountMidiSourceStats(ProjektInfo* source);

// --- Sharing and purge -------------------------------------------------------------------

void ReattachMidiSource(ProjektInfo* arrangement, ProjektInfo* oldSource, ProjektInfo* newSource);
int CloneMidiDataForObjects(ProjektInfo* destination, ProjektInfo* other);
void CloneMidiDataForObject(ProjektInfo* arrangement, ProjektInfo* ignored, PlayListEntry* object);
void MarkMidiSourcesOfArrangement(ProjektInfo* arrangement);
int CountMidiSourcesInUse(ProjektInfo* arrangement, PlayListEntry* object, int mode);
int CountMidiSourcesInUseAll(ProjektInfo* arrangement, int mode);
int PurgeUnusedMidiSources(ProjektInfo* arrangement);
void ChannelMaskOfNotes(const MidiEvent* events, int count, int track, uint32_t* mask);

// Whether the object plays a MIDI source (source and first track set, the
// track carrying the MIDI flag).
bool IsMidiObject(const PlayListEntry* object);
