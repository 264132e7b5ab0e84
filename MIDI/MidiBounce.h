// MIDI bounce: renders the MIDI that tracks would play in a sample range,
// exactly as playback sends it (object MIDI maps, transposition, channel
// routing, chase, the track's program and bank), into a new MIDI source
// project instead of to a device. The block renderer of playback
// (PlayMidiObjectBlock, MIDI/MidiPlayback.h) and its job core write every
// emitted event into the bounce context (EmitToBounce). The commands built
// on it make a "MIDI Bounce" object, merge a track's objects into one,
// render one object anew into a source of its own, or insert a track's
// selected span again through the MIDI import's insertion.
//
// While playback runs, a bounce takes each bounced track's play state and
// each object's MIDI map out (a fresh state and a copy of the map with a
// fresh play state serve the bounce) and puts them back afterwards, under
// the engine's play lock, which the playback MIDI render takes too: the
// running playback's sounding notes are left as they were.
//
// Main thread.
#pragma once

#include <cstdint>

#include "MIDI/MidiEvents.h"
#include "core/ProjectRecords.h"

// Objects of a bounce: the exclusion mark (ple_State; the arrangement shows
// such objects as muted), the recorded-in-this-pass mark (ple_State) and
// the recording flag of a take object (ple_State).
constexpr uint32_t kObjectBounceExcluded = 0x4000;
constexpr uint32_t kObjectRecordedInPass = 0x80000;
constexpr uint32_t kObjectRecordingTake = 0x40;
// pi_Flags: the creation flag of the new-project parameters; a VIP with it
// is never bounced.
constexpr uint32_t kPiCreationFlag = 1u << 26;

constexpr int kMidiBounceBlock = 8000;
constexpr int kMidiBounceUndoText = 1085305;
constexpr const char* kMidiBounceUndoFallback = "MIDI Bounce";
constexpr const char* kMidiBounceObjectName = "MIDI Bounce";
constexpr const char* kMidiBounceSourceName = "Bouncing";

inline bool IsRecordedInPass(const PlayListEntry* o) {
  return o && (o->ple_State & kObjectRecordedInPass);
}
inline void ClearRecordedInPass(PlayListEntry* o) {
  if (o) o->ple_State &= ~kObjectRecordedInPass;
}

// What the bounce needs of higher tiers (installed at start-up by the
// program, InstallMidiBounceServices in engine/MidiPlaybackLink.h and the
// arranger's window code). Unset: playback never runs, nothing is
// redrawn, no object is open in the MIDI editor, the effects and the
// stretch factor are reset by the model's least forms, the dropped-event
// message goes to the requester of core/Requesters.h.
struct MidiBounceServices {
  bool (*playbackRunning)() = nullptr;  // the global play state is not 0
  void (*redrawArrangement)(ProjektInfo* project) = nullptr;
  bool (*openInMidiEditor)(const PlayListEntry* object) = nullptr;
  void (*tellMidiEditor)(ProjektInfo* project, PlayListEntry* object) = nullptr;
  void (*report)(const char* text) = nullptr;
};
MidiBounceServices& midiBounceServices();

// Hands one emitted event to the bounce: into the destination in time
// order (InsertMidiEventSorted), or without a destination to the
// instrument sink at that offset. 0 when taken, -1 when not (no context,
// or the event could not be stored; counted in droppedCount then).
int EmitToBounce(BounceContext* context, const MidiOutEvent* event, double sampleOffset,
                 SysExList* sourceSysEx);

// Renders the MIDI objects of track `track` (-1 all) between the sample
// positions from and to into a new source project "Bouncing" of length
// to - from, in blocks of kMidiBounceBlock samples. Null when the project
// is no VIP or the source cannot be made.
ProjektInfo* BounceMidiRange(ProjektInfo* project, int track, int from, int to);
// "MIDI Bounce" over the whole arrangement; with replaceAll every MIDI
// object of an unmuted track gives way to one object "MIDI Bounce" at 0 on
// the current track (one undo step).
ProjektInfo* BounceMidiToNewObject(ProjektInfo* project, bool replaceAll);
// "MIDI Bounce" over the project range; with onlySelected only selected
// objects sound, with insert the result is placed at the range start.
ProjektInfo* BounceMidiRangeToNewObject(ProjektInfo* project, bool insert, bool onlySelected);
// Replaces each track's MIDI objects in a span by one object (mode 0: the
// span of the selected objects; mode 1: from the object that holds `from`
// to the later of `to` and that object's end). *anyRemoved is set when a
// removed object was open in the MIDI editor. The last new object.
PlayListEntry* MergeTrackMidiObjects(ProjektInfo* project, bool* anyRemoved, int mode,
                                     SampleInfo* track, int from, int to);
// Renders one object's span of its track into a fresh source starting at 0.
void RebounceMidiObject(ProjektInfo* project, SampleInfo* track, PlayListEntry* object);
// The same for a recorded object, which also leaves recording and plays at
// factor 1.0.
void ConsolidateMidiObject(ProjektInfo* project, SampleInfo* track, PlayListEntry* object);
// For each track: its span of selected MIDI objects, bounced and inserted
// again at the span start through the import's insertion. 0.
int ReinsertSelectedMidiPerTrack(ProjektInfo* project);

// The events the last bounce could not store (its message names them).
int LastMidiBounceDropped();
// The text of the bounce's undo step.
const char* MidiBounceUndoText();
