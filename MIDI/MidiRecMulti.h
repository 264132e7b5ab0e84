// Multi-input MIDI recording: every MIDI record-armed track of an
// arrangement records from its own input port into a take object "MIDI
// Take%d" per pass, in step with the audio recording. The inputs are
// opened and started here (through the audio I/O layer's devices), the
// chunked input queue (MIDI/MidiInputQueues.h) is fetched every step into
// this recorder's record queue and then into the queue that recording
// reads, and each track turns the entries of its port into events of its
// take: corrected for clock drift and latency, key-split, held back at the
// pass edges by the 130 ms rules, merged at the pass end into the take's
// events (overdub or punch replace), and consolidated at the final step.
//
// The record start and stop (record/RecordStart.h) reach this through the
// MIDI record seams of recordStartHooks(), which record/ installs.
//
// Main thread, except where a declaration says otherwise.
#pragma once

#include <atomic>
#include <cstdint>

#include "MIDI/MidiEvents.h"
#include "MIDI/MidiInputQueues.h"
#include "MIDI/MidiIoServices.h"
#include "core/ProjectRecords.h"

// ProcessMidiRecording / RecordMidiTrack flags.
constexpr int kMidiRecNoFetch = 0x10;
constexpr int kMidiRecPunchOut = 0x20;
constexpr int kMidiRecFinal = 0x40;
constexpr int kMidiRecPassEnd = 0x60;
constexpr int kMidiRecLoopPass = 0x80;

// PrepareMidiInputs / StartMidiInputs flags.
constexpr int kMidiInputsMonitor = 0x2;
constexpr int kMidiInputsAtPlayPosition = 0x4;
constexpr int kMidiInputsDeferStart = 0x8;
constexpr int kMidiInputsRecord = 0x10;

// Record states.
constexpr int kMidiRecIdle = 0;
constexpr int kMidiRecArmed = 1;
constexpr int kMidiRecRecording = 2;
constexpr int kMidiRecFinished = 4;

// Chunks the pool keeps free while inputs run (64 chunks: 65536 entries
// between two steps).
constexpr int kMidiRecPoolChunks = 64;
constexpr int kMidiRecOpenWarningTicks = 21;
constexpr int kMidiRecUndoText = 563;
// The pass-edge window of the input rules, in milliseconds.
constexpr double kMidiRecEdgeMs = 130.0;

// What recording needs of the audio I/O layer's input devices and of the
// record side. Installed at start-up by the program (record/'s
// InstallMidiRecordServices); unset entries: no input opens (-1), none
// starts, nothing is cleared on the tracks, the play position is the
// record range start, no undo step is made.
struct MidiRecordServices {
  int (*openMidiInDevice)(int device, void* owner, uint32_t usage, void* userData) = nullptr;
  int (*startMidiInDevice)(int device, int option, uint32_t usage) = nullptr;
  int (*stopMidiInDevice)(int device, uint32_t usage) = nullptr;
  int (*closeMidiInDevice)(int device, uint32_t usage) = nullptr;
  void (*closeAllMidiInDevices)(uint32_t usage, int all) = nullptr;
  // ClearRecordRangeOnTracks of the record side.
  void (*clearRecordRange)(ProjektInfo* vip, int firstTrack, int count, int64_t position,
                           int64_t sourceStart, int64_t sourceEnd, int flag) = nullptr;
  int64_t (*playPosition)(ProjektInfo* project) = nullptr;
  // The transport's punch window; false when there is no punch-in.
  bool (*punchWindow)(ProjektInfo* project, int64_t* punchIn, int64_t* punchOut) = nullptr;
  // The main window, owner of the opened inputs.
  void* (*mainWindow)() = nullptr;
  // `DeliverInstrumentEvent` of the plug-in host: one live event for a
  // software instrument at a sample offset inside the block. Called on the
  // playback or ASIO thread; must not block. Unset: live input reaches no
  // instrument.
  void (*deliverInstrumentEvent)(InstrumentLiveInput* instrument, const MidiOutEvent* event,
                                 int offset) = nullptr;
  // `RecordControllerPoint` of the automation recorder: one point from MIDI
  // input (value (data 2 - 64) x 512 for a control change; sysEx/bytes for
  // a SysEx message) at a sample position. Main thread. Unset: the input
  // makes no automation.
  void (*recordControllerPoint)(ProjektInfo* project, int port, int channel, int controller,
                                int value, int64_t position, const uint8_t* sysEx,
                                int bytes) = nullptr;
  // The SysEx bodies the input layer captured since the last call, each
  // handed to `add` with the id its queue entry carries. Main thread.
  void (*takeSysExBodies)(void (*add)(int32_t id, const uint8_t* data, int bytes)) = nullptr;
};
MidiRecordServices& midiRecordServices();

// The program-wide recording state (one recording at a time).
struct MidiRecordState {
  int state = kMidiRecIdle;
  ProjektInfo* project = nullptr;
  // Arrangement position at input time 0, the pass's start position and
  // the input time (samples since the inputs started) at which it begins.
  int64_t inputStartPosition = 0;
  int64_t passStart = 0;
  int64_t passOffset = 0;
  // System timer (ms): the inputs' start, the reference of this step.
  uint32_t startTimeMs = 0;
  uint32_t referenceTimeMs = 0;
  uint32_t latencyReferenceMs = 0;
  // Two pairs (expected duration ms, measured end time ms) from the audio
  // engine for the drift correction; cleared at start.
  double driftExpected[2] = {0, 0};
  double driftMeasuredEnd[2] = {0, 0};
  int takeNumber = 1;
  int inputKind = 0;
  int punchInCount = 0;
  int loopWrap[2] = {0, 0};
  // Input latency (ms) subtracted from every time stamp.
  double latencyMs = 0.0;
  double playSpeed = 1.0;
  // Entries left for the next pass; a take received events in this step.
  bool inputPending = false;
  bool takeProcessed = false;
  int64_t lastPosition = -1;
  int64_t recordedEnd = 0;
  // Set while the main thread's record step owns the input queue; the live
  // fetch of the audio threads takes it by exchange and returns at once
  // when it cannot.
  std::atomic<int> busy{0};
  std::atomic<uint32_t> lastLiveFetchMs{0};
  // This recorder's two queues: the record queue (moved chunks and
  // injected entries) and the queue that recording reads.
  MidiInputQueue recordQueue{};
  MidiInputQueue readQueue{};
};
MidiRecordState& midiRecordState();

// --- Queue helpers -----------------------------------------------------------------

// Both lists empty (count 0), no chunk being filled, SysEx flags 0; the
// chunks and SysEx entries listed before are not freed.
void ClearMidiInputQueue(MidiInputQueue* queue);
// Every chunk (at most as many as the count said) unlinked and given back
// to the pool; no chunk being filled. The SysEx list is not touched.
void FreeMidiInputQueueChunks(MidiInputQueue* queue);
// All chunks and SysEx entries of `from` to the end of `to`; `from` empty.
void MoveQueueContents(MidiInputQueue* from, MidiInputQueue* to);
// Frees the queue's SysEx entries, clears the closed mark of its chunks and
// hands the buffer of `kind` back to the input layer.
void ReleaseMidiInputQueue(MidiInputQueue* queue, int kind);

// --- The recorder's interface -----------------------------------------------------

// -1 when an input cannot be opened (all inputs closed, warning countdown
// 21, text 19144 with the port's name); 1 when one was opened, else 0.
int PrepareMidiInputs(ProjektInfo* project, int flags);
// 1 when at least one input started (record state armed), else 0.
int StartMidiInputs(ProjektInfo* project, int flags);
int StartMidiRecording(ProjektInfo* project, bool recording);
bool StopMidiInputs(ProjektInfo* project, bool drain);
bool CloseMidiInputs(ProjektInfo* project);
void StopMidiRecording(ProjektInfo* project);
// The 30 ms step; whether the state is recording.
bool MidiRecordTimer();
bool ProcessMidiRecording(ProjektInfo* project, int flags);
bool RecordMidiTrack(ProjektInfo* project, SampleInfo* track, MidiInputQueue* queue,
                     int64_t passStart, int64_t positionInPass, int takeNumber, int64_t passOffset,
                     int64_t windowLength, int flags);
void PullEarlyEventsToStart(MidiEventArray* events, double start);
int FinishMidiRecording(ProjektInfo* project, bool keep);

// --- Live input ---------------------------------------------------------------------

// FetchLiveMidiInput flags.
constexpr int kLiveFetchSwap = 0x1;      // take the layer's buffer
constexpr int kLiveFetchFeed = 0x2;      // feed the instrument
constexpr int kLiveFetchToRecord = 0x4;  // hand the entries to the record queue
constexpr int kLiveFetchNoInstrument = 0x8;

// The live input of one block for one instrument (or, with no instrument
// and kLiveFetchToRecord, for the record step). blockStart: the block's
// first sample position. Returns the queue fetched (null: none, or the
// record step holds the queue: then it returns at once). Playback and ASIO
// threads once per block, and the main thread's record step. Never blocks,
// never allocates.
MidiInputQueue* FetchLiveMidiInput(ProjektInfo* project, InstrumentLiveInput* instrument,
                                   int blockSize, int flags, int64_t blockStart);
// The entries of the instrument's input ports, as MidiOutEvents at sample
// offsets inside the block: from the instrument's live reference (time,
// position) when it has one, else 0, 1, 2 ... in arrival order. The
// number delivered.
int FeedLiveMidiToInstrument(ProjektInfo* project, InstrumentLiveInput* instrument,
                             const MidiInputQueue* queue, int blockSize, int64_t blockStart);
// Moves the queue's chunks (closed) into the record queue and, with an
// entry, appends it marked injected (0x8) into the record queue's last
// chunk or a chunk from the pool. An entry that finds no chunk is dropped
// and counted. True when the entry (or, without one, the chunks) went in.
bool QueueInjectedMidiEvent(MidiInputQueue* queue, const MidiInputEntry* entry);

// The controller input that waits in the queue becomes automation: a
// control change a point of (data 2 - 64) x 512 for its controller and
// channel, a SysEx of 1..32 bytes a point carrying the message, at the
// record start plus the entry's time; everything else is left out. The
// buffer is handed back. The points made. Main thread.
int DrainMidiInputToAutomation(ProjektInfo* project);

// --- Controller learning -----------------------------------------------------------

// A learned SysEx controller: its length, the varying byte (-1 none), flags
// (bit 0: the value is split over two nibbles of two adjacent bytes) and
// the message.
constexpr int kLearnSysExBytes = 32;
constexpr int32_t kLearnTwoNibbles = 0x1;
constexpr int kLearnedSysEx = 0x10000;
struct SysExLearnPattern {
  int32_t length;
  int32_t varying;
  int32_t flags;
  uint8_t data[kLearnSysExBytes];
};

// The track's input port opened and started for learning (usage 8).
bool OpenLearnMidiInput(ProjektInfo* project, SampleInfo* track);
bool CloseLearnMidiInput(ProjektInfo* project, SampleInfo* track);
// Scans the live queue: after more than four equal messages in a row the
// 16-bit controller (status | data 1 << 8) of a control change, or
// kLearnedSysEx for a SysEx of 1..32 bytes (its pattern copied to
// `pattern`); -1 while nothing was learned. Main thread, while a learn
// dialog is open.
int LearnMidiController(SysExLearnPattern* pattern, bool twoNibbleValue);
// The same over one queue's entries (SysEx bodies from its SysEx list).
int LearnMidiControllerFromQueue(const MidiInputQueue* queue, SysExLearnPattern* pattern,
                                 bool twoNibbleValue);
// Forgets what the learning saw so far.
void ResetMidiLearning();
// The value a SysEx sample gives against the pattern, or -1 when it does
// not fit (other length; more than one differing byte, or two adjacent
// with the two-nibble flag; a difference away from the varying byte). The
// first difference fixes the varying byte when none is set.
int MatchSysExPattern(const uint8_t* sample, int length, SysExLearnPattern* pattern);

// The take object the track records into (null: none) and its read
// cursor; set by a record start that records into an existing object.
PlayListEntry* GetTrackMidiTake(SampleInfo* track);
void SetTrackMidiTake(SampleInfo* track, PlayListEntry* object);
// The time factor of this step: drift correction (1.0 outside 0.95..1.05)
// divided by the play speed.
double MidiRecordTimeFactor();

// The recorded-in-this-pass mark (0x80000 of the object state; read and
// cleared by IsRecordedInPass and ClearRecordedInPass of MIDI/MidiBounce.h).
PlayListEntry* SetRecordedInPass(PlayListEntry* object);
