// The MIDI input queue: what the MIDI-in callback of the audio I/O layer
// (engine/MidiDevices.cpp) hands to the MIDI recorder and the live input
// consumers (MIDI/MidiRecMulti.h). Entries go into chunks of 1024; a queue
// is a list of chunks with the chunk being filled and the queue's SysEx
// list. The layer keeps one double-buffered queue: the callback fills one
// buffer while a consumer reads the other, swapped out by GetMidiInputQueue
// and handed back by ReleaseMidiInputQueueBuffer.
//
// Chunks come from a pool that the main thread prepares and tops up
// (PrepareMidiInputChunks); the callback and the audio threads only take
// from it and give back, under the queue's spin lock, so they never
// allocate. An entry that finds no chunk (or the lock held too long) is
// dropped and counted (MidiInputQueueDrops), with one log line per run of
// drops.
//
// Threads: PushMidiInputEntry on the MIDI driver's thread (never blocks
// beyond the bounded spin); GetMidiInputQueue, ReleaseMidiInputQueueBuffer,
// TakeMidiInputChunk and GiveBackMidiInputChunk on the main, playback or
// ASIO thread (never allocate); PrepareMidiInputChunks and
// ResetMidiInputQueues on the main thread only.
#pragma once

#include <cstdint>

#include "core/MidiRecords.h"

constexpr int kMidiInputChunkEntries = 1024;

// entryFlags
constexpr uint32_t kMidiEntryValid = 0x1;
constexpr uint32_t kMidiEntryThruConsumed = 0x4;  // consumed by live thru
constexpr uint32_t kMidiEntryInjected = 0x8;      // put in by the recorder itself

// chunk flags
constexpr uint32_t kMidiChunkClosed = 0x1;

struct MidiInputEntry {
  int32_t port;
  uint32_t message;
  uint32_t timestamp;  // ms of the system timer (plat::midiClockMs)
  uint32_t entryFlags;
};

struct MidiInputChunk {
  MidiInputChunk* next;
  uint32_t flags;
  int32_t count;
  MidiInputEntry entries[kMidiInputChunkEntries];
};

// A queue: the chunks in order (first .. last, chunkCount of them), the
// chunk being filled (null when none) and the SysEx bodies.
struct MidiInputQueue {
  MidiInputChunk* first;
  MidiInputChunk* last;
  int32_t chunkCount;
  MidiInputChunk* filling;
  SysExList sysEx;
};

// Whether the callback's entries go into the queue (off: dropped silently,
// not counted). Any thread.
void EnableMidiInputQueue(bool on);
bool MidiInputQueueEnabled();

// Appends one entry (flags kMidiEntryValid) to the buffer being filled.
// False when it was dropped. MIDI driver thread.
bool PushMidiInputEntry(int32_t port, uint32_t message, uint32_t timestamp);

// kind 1 (live) and 2 (record): the buffer being filled is closed and
// swapped out, the other one takes the callback's entries; kind 0: the
// buffer being filled without a swap (for the last read after the inputs
// stopped). null while a swapped-out buffer has not been handed back. last
// (may be null) gets the last entry the callback received.
MidiInputQueue* GetMidiInputQueue(int kind, MidiInputEntry* last);
// Hands the buffer of `kind` back: the chunks still listed in it go back
// to the pool and it is emptied.
void ReleaseMidiInputQueueBuffer(int kind);

// The pool: takes a chunk (count 0, flags 0, unlinked) or null when the
// pool is empty; gives one back.
MidiInputChunk* TakeMidiInputChunk();
void GiveBackMidiInputChunk(MidiInputChunk* chunk);
// Tops the pool up to at least `freeChunks` free chunks. The free count.
// Main thread.
int PrepareMidiInputChunks(int freeChunks);
int MidiInputChunksFree();
// Every buffer emptied (its chunks back in the pool), the last entry
// forgotten. Main thread, while no consumer holds a buffer.
void ResetMidiInputQueues();

// Entries dropped for want of a chunk or of the lock since the start.
int64_t MidiInputQueueDrops();
// Counts one drop of a consumer (an injected entry without a chunk) with
// the callback's drops.
void CountMidiInputQueueDrop(const char* what);
