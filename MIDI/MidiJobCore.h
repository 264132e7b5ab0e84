// The MIDI job core: renders one MIDI object (or one loop repetition of
// it) for one block of the audio output. It picks the events of the block
// window, filters and maps them (object MIDI map, track channel and
// transposition, drum map), scales note-on velocities (object velocity,
// drum entry, track volume or volume curve, fades), quantises at play time,
// turns times into engine job times (latency, play speed, time correction)
// and sends them in jobs of at most 1024 events to the MIDI engine, or
// hands them to a software instrument or a bounce. The first job after a
// start or jump begins with the chased start state (jobs of 1008).
//
// Called by PlayMidiObjectBlock (MIDI/MidiPlayback.h) on the playback or
// ASIO thread. Never allocates: the job buffer of 1024 events and sort
// keys (about 48 KB) lives on the caller's stack, so those threads need a
// stack of at least a few hundred KB (Linux threads have 8 MB).
#pragma once

#include <cstdint>

#include "MIDI/MidiEvents.h"

struct MidiPlayUnit;
struct MidiEvent;

// Runs the job core for the object's events (pass 0) and, while a
// recording pass runs on it, for its record events (pass 1, with map bit 5
// as it was before pass 0).
void RenderMidiObjectPasses(ProjektInfo* project, SampleInfo* track, MidiPlayUnit* unit,
                            PlayListEntry* object, PlayListEntry* render, int64_t windowStart,
                            int64_t windowEnd, int64_t clipEnd, int trackNumber, int unitIndex,
                            BounceContext* context, int continuation);
void BuildMidiObjectJob(ProjektInfo* project, SampleInfo* track, MidiPlayUnit* unit,
                        PlayListEntry* object, PlayListEntry* render, int64_t windowStart,
                        int64_t windowEnd, int64_t clipEnd, int trackNumber, int unitIndex,
                        BounceContext* context, int pass, int continuation);
// Orders the job buffer by key, stably (equal keys keep their order);
// each event moves with its key. No allocation.
void SortJobEvents(int count, double* keys, MidiOutEvent* events);
// The first index whose time is not earlier than `seconds`, or -1.
int FindFirstEventAtTime(const MidiEvent* events, int count, double seconds);

// The engine overload text, posted to the main thread at most once per
// playback run (PrepareMidiPlayback starts a run).
constexpr const char* kMidiOverloadText = "MidiEngine overload !\nToo much MidiJobs.";
