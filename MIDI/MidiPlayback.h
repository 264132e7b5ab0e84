// MIDI playback in step with the audio output: preparation and opening of
// the outputs, the play window and engine clock that advance with every
// rendered block, the per-object block render (chase, first-job start
// state, recording guard, clip end, loop segments, releases), the stop with
// its drain waits, the MIDI wave project's whole-list play, and the audio
// sync every kMidiSyncSamples.
//
// Threads: PrepareMidiPlayback, OpenMidiOutputForPlayback, StopMidiPlayback,
// PlayMidiObjectFromPosition and InitMidiEngineForProgram run on the main
// thread while no block renders. SetMidiWindowStart, AdvanceMidiWindow,
// PlayMidiObjectBlock and the job core (MIDI/MidiJobCore.h) run on the
// playback or ASIO thread in the audio engine's block loop: they never
// allocate (the port status table and track states are made at
// preparation) and never block. The play state is shared under the audio
// engine's sequencing of start, blocks and stop; no lock of its own.
#pragma once

#include <atomic>
#include <bitset>
#include <cstdint>

#include "MIDI/MidiTrackState.h"
#include "core/ProjectRecords.h"

struct BounceContext;

// What playback reads of the audio engine, which links the MIDI engine and
// installs these at start-up (InstallMidiPlaybackServices,
// engine/MidiPlaybackLink.h). Unset entries answer: speed 1, no live input,
// no latency, no edit range, the project range start as record start, no
// bounce, no recording, nothing muted, record options 0.
struct MidiPlaybackServices {
  double (*playSpeed)() = nullptr;                          // GetPlaySpeed
  int (*liveInputMode)(ProjektInfo* project) = nullptr;     // GetLiveInputMode
  int (*liveInputLatency)(ProjektInfo* project) = nullptr;  // samples
  int (*asioOutputLatency)() = nullptr;                     // samples
  bool (*editRange)(ProjektInfo* project, int64_t* left, int64_t* right) = nullptr;  // GetEditRange
  int64_t (*recordRangeStart)(ProjektInfo* project) = nullptr;  // GetRecordRangeStart
  bool (*bounceInProgress)() = nullptr;
  bool (*recordingRunning)(ProjektInfo* project) = nullptr;
  bool (*objectMuted)(const PlayListEntry* object, const SampleInfo* track) = nullptr;
  uint32_t (*recordOptions)() = nullptr;  // SystemBase record options
  // Punch-by-markers positions (markers of type 8192 and 0x4000); false
  // when the project has none.
  bool (*punchMarkers)(ProjektInfo* project, int64_t* in, int64_t* out) = nullptr;
};
MidiPlaybackServices& midiPlaybackServices();

// What the block render reads of the output unit that plays the block
// (filled by the audio engine for each block; null when none).
constexpr uint32_t kMidiUnitPlaysEditRange = 0x40;
struct MidiPlayUnit {
  int64_t endPosition = INT64_MAX;
  uint32_t flags = 0;
  int32_t unitIndex = -1;
  int64_t playedSamples = 0;
  int32_t offset = 0;
  ProjektInfo* playedVip = nullptr;  // the virtual project it plays (tempo)
  // The unit's level meter: level (peak velocity x 256) at a sample count.
  void* meterOwner = nullptr;
  void (*meter)(void* owner, int level, int64_t at) = nullptr;
};

// The one play state.
struct MidiPlayState {
  int64_t windowStart = 0;  // samples: the start of the block being rendered
  double clockMs = 0;       // engine time at the window start
  int32_t midiRunning = 0;
  int32_t timerRunning = 0;
  int32_t instrumentMidiUsed = 0;
  int32_t lastJobEvents = 0;
  int32_t lastJobResult = 0;
  int32_t countInLength = 0;  // samples
  // Main window timer ticks while "Midi-Device not available !" shows.
  std::atomic<int32_t> warningCountdown{0};
  char statusText[64] = {};
  int32_t warmUp = 1;
  // The audio sync's sample count since the last sync.
  int64_t syncSamples = 0;
  // The engine overload message has been posted in this playback run.
  std::atomic<bool> overloadReported{false};
  std::atomic<int32_t> overloadMessages{0};  // posted in the program's life
  // The output devices this run opened (once each); StopMidiPlayback
  // closes them.
  std::bitset<256> openOutputs;
};
MidiPlayState& midiPlayState();

constexpr const char* kMidiDeviceMissingText = "Midi-Device not available !";
constexpr int kMidiWarningTicks = 21;
constexpr int kMidiOpenErrorTicks = 100;
constexpr int kMidiStartStateJob = 1008;
// Object flags read here: looped (ple_Flags) and "not stopped by the
// previous object" (ple_Flags); the recording pass mark (ple_State).
constexpr uint32_t kObjectLooped = 0x40;
constexpr uint32_t kObjectNotCutByPrevious = 0x100;
constexpr uint32_t kObjectRecordingPass = 0x40;
// Track flags (si_TrackFlags) of a track armed for recording.
constexpr uint32_t kTrackArmedForRecording = 0x10000100;

// The port status table: one snapshot per MIDI output device, made once.
MIDIStatusStruct* MidiPortStatus(int device);
int MidiPortStatusCount();

// Before playback; mode 0 opens the outputs, 1 and 2 only reset the chase
// state. 0 when playback must not start.
int PrepareMidiPlayback(ProjektInfo* project, int mode);
bool OpenMidiOutputForPlayback(ProjektInfo* project, int device, bool open, int mode);
void SetMidiWindowStart(MidiPlayUnit* unit, int64_t position);
bool StartMidiClock(ProjektInfo* project);
// After every audio block: window start += samples, clock += samples x
// 1000 / rate / |speed|; at speed 0 the clock stays.
void AdvanceMidiWindow(ProjektInfo* project, int samples);
// Renders one MIDI object for the block at the window start (or at the
// context's blockPosition unless it delivers in batches); the block length.
int PlayMidiObjectBlock(ProjektInfo* project, MidiPlayUnit* unit, PlayListEntry* object,
                        SampleInfo* track, int samples, BounceContext* context);
void ChaseTrackToPosition(ProjektInfo* project, SampleInfo* track, int64_t position,
                          bool ownStatus);
void ChaseObjectEvents(ProjektInfo* project, SampleInfo* track, PlayListEntry* object,
                       int64_t position, MIDIStatusStruct* status, DrumMap* drumMap);
void ChaseProjectEvents(ProjektInfo* project, int64_t position, int device);
int StopMidiPlayback(ProjektInfo* project);
int PlayMidiObjectFromPosition(ProjektInfo* project, int position, int device);
int MidiSynchEngine(int audioMs, int strength, int* outMicroseconds);
// The MIDI status text after a sync: "Lost Synch" for -1, else
// "MidiSynch +5% / 120 us" (sign "+", "-" or " ").
void SetMidiSyncStatusText(int result, int microseconds);
void InitMidiEngineForProgram();
// The top-level windows whose title begins with `text` (the shell counts
// them; without a shell: the program's instances).
int CountWindowsWithTitle(const char* text);
ObjectMidiMap* MarkObjectForResend(PlayListEntry* object);

// Tests: the waits of the stop (default: a real sleep).
using MidiStopSleep = void (*)(int milliseconds);
void SetMidiStopSleepForTesting(MidiStopSleep sleep);
// Tests and the bench: the output device count (default: the port table).
void SetMidiOutputDeviceCountForTesting(int count);
int MidiOutputDeviceCount();

// Installs the play window as the clock of position releases
// (midiPlayClock(), MIDI/MidiTrackState.h): a release at a position goes
// out at the engine time of that position in the current window.
void InstallMidiPlaybackClock();

// The main window's timer tick: while the warning countdown runs it counts
// down by one and answers kMidiDeviceMissingText for the status bar; else
// null. Main thread.
const char* TickMidiWarningCountdown();
