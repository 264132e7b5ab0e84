// Operations on the events of MIDI objects: filling an event's times from
// one time value through the tempo map, inserting emitted events of a
// bounce in time order, making a time window self-contained (no hanging
// notes), batching events into MIDI engine jobs, and recognising a MIDI
// file by its first bytes.
//
// Main thread, except SendMidiJob, SendMidiJobEx and PlayMidiEventNow,
// which the playback thread calls as well (they copy into a stack batch;
// only a job with SysEx bodies allocates, in the engine, for the copies it
// keeps until their time).
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

namespace plat {
class File;
}

// The form in which playback and bounce emit events.
struct MidiOutEvent : plat::MidiEngineEvent {
  double time;
  uint8_t routeA;
  uint8_t routeB;
  uint8_t attributes[4];
  uint8_t attribute5;
  uint32_t eventFlags;
};

// A software instrument's batch input (`VSTPlugin::QueueMidiBlock` of the
// plug-in host, which installs it with the instrument): hands `count` events
// of one block to the instrument. 0 accepted, -2 when its block queue could
// not take them. Called on the playback thread; must not block.
using MidiInstrumentQueue = int (*)(void* instrument, const MidiOutEvent* events, int count);

// One MIDI bounce (MIDI/MidiBounce.h), or a software instrument fed by
// playback: the destination source project, the sample position of the
// block being rendered and the correction subtracted from every event
// position, the events inserted so far (at the end the destination's
// event count); the job core's modes: raw events (no mapping, scaling or
// start state; flagged events included), the instrument that takes the
// events instead of a destination and whether it takes them in batches per
// block (else each goes at once to the bounce); the offset inside the
// block of the event being emitted (set by the job core and by note
// releases), and the events that could not be stored for want of memory.
// Zeroed at the start of a bounce and owned by the bounce call.
struct BounceContext {
  ProjektInfo* destination;
  int64_t blockPosition;
  int32_t positionCorrection;
  int32_t insertedCount;
  uint8_t rawEvents = 0;
  void* instrumentSink = nullptr;
  MidiInstrumentQueue queueMidiBlock = nullptr;
  uint8_t batchDelivery = 0;
  int32_t blockOffset = 0;
  int32_t droppedCount = 0;
};
// The emission of one event into a bounce is EmitToBounce (MIDI/MidiBounce.h):
// the sorted insert below, or the instrument sink.

constexpr int kMidiJobMaxEvents = 1024;

// SetMidiEventTime modes.
constexpr unsigned kMidiTimeSeconds = 0x1;
constexpr unsigned kMidiTimeBars = 0x2;
constexpr unsigned kMidiTimeQuarters = 0x4;
constexpr unsigned kMidiTimeRelative = 0x100;  // quarters already absolute

// Fills time, seconds, milliseconds and quarterPos of `event` from `value`
// (seconds, bars or quarters by mode). object may be null; *hint is the
// tempo cursor reused between calls (updated); quarterOffset (null: 0) the
// object's musical origin in quarters.
void SetMidiEventTime(ProjektInfo* project, PlayListEntry* object, MidiEvent* event, double value,
                      unsigned mode, MarkerListEntry** hint, const double* quarterOffset);

// Sets seconds and milliseconds of an event from its time.
void SetMidiEventClock(MidiEvent* event, double seconds);

// Appends one emitted event to the bounce's destination in time order
// (after the events of equal time); SysEx bodies are copied under new ids.
// An event that cannot be stored (memory short) counts in droppedCount.
void InsertMidiEventSorted(BounceContext* context, const MidiOutEvent* event, double sampleOffset,
                           SysExList* sourceSysEx);

// Marks note-offs without their note-on inside [from, to] deleted and ends
// notes still sounding at `to` (a note-off at to - 1 ms, velocity 64, or
// the note-on deleted when it starts less than 2 ms before the end).
// False when memory for the note-offs is short (nothing is added then).
bool TrimMidiEventsToWindow(MidiEventArray* events, double from, double to);
// The window of the object's source range on its source project's events
// (or record events).
bool TrimObjectSource(ProjektInfo* project, PlayListEntry* object, bool recordArray);

// One engine job of the engine parts of `count` events; counts above 1024
// go as several jobs of at most 1024. The last job's result (0 success).
int SendMidiJob(int count, int flags, const MidiEvent* events, int port);
// The same with the source project's SysEx bodies: a SysEx event plays the
// body of the list entry its message names, at its time.
int SendMidiJobEx(int count, int flags, const MidiEvent* events, int port, SysExList* sysEx);
// A job of playback's events (their engine parts), with the source
// project's SysEx bodies when the list has any. A job naming more than 64
// bodies goes as several jobs.
int SendMidiOutJob(int count, int flags, const MidiOutEvent* events, int port, SysExList* sysEx);
int PlayMidiEventNow(const plat::MidiEngineEvent* event, int port);

// Tests: where SendMidiJob hands its jobs (null: the engine's startMidiJob).
using MidiJobStarter = int (*)(int count, int flags, const plat::MidiEngineEvent* events, int port);
void SetMidiJobStarterForTesting(MidiJobStarter starter);

// "MThd", or "RIFF" <size> "RMID", at the file's current position.
bool IsMidiFile(plat::File& file);
