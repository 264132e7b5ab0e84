// The metronome, the count-in and the MIDI clock output. The metronome
// clicks on every beat while playing or recording, with an accented first
// beat of each bar, either as MIDI notes on the metronome output (the MIDI
// metronome, "Factors" Flags6 bit 0x4) or as one of two click sounds mixed
// into the audio output (the audio click). Before a recording it counts in
// "MetronomPreCount" bars. The same beat scheduler sends MIDI clock (0xF8,
// 24 per quarter note) on the sync output when "SyncFlags" 0x100 and
// 0x2000000 are both set; engine/MtcSync.cpp sends none then.
//
// Threads: MetronomeBlock runs on the playback or ASIO thread, once per
// output block (and once more with kMetronomeMidiClock while the clock
// output runs); it never allocates and never blocks: it only mixes click
// sounds that the main thread loaded (LoadClickWaves, called when the
// click is switched on, at the count-in and at playback preparation) and
// hands MIDI to the engine's job queue. Everything else: main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/ProjectRecords.h"

struct MidiPlayUnit;

// The metronome's parameters for the external MIDI engine
// (setMetronomParam); 28 bytes, little-endian, offsets fixed.
struct MetronomeParam {
  int32_t device;          // MetronomDeviceID
  uint8_t channel;         // MetronomChannel
  uint8_t accentKey;       // MetronomNote1
  uint8_t otherKey;        // MetronomNote2
  uint8_t accentVelocity;  // MetronomVelocity1
  uint8_t otherVelocity;   // MetronomVelocity2
  uint8_t reserved[3];
  int32_t beatsPerBar;
  int32_t clickLengthUs;  // always 50000
  int32_t usPerBeat;
  int32_t barPhase;
};
static_assert(sizeof(MetronomeParam) == 28);
static_assert(offsetof(MetronomeParam, device) == 0);
static_assert(offsetof(MetronomeParam, channel) == 4);
static_assert(offsetof(MetronomeParam, accentKey) == 5);
static_assert(offsetof(MetronomeParam, otherKey) == 6);
static_assert(offsetof(MetronomeParam, accentVelocity) == 7);
static_assert(offsetof(MetronomeParam, otherVelocity) == 8);
static_assert(offsetof(MetronomeParam, beatsPerBar) == 12);
static_assert(offsetof(MetronomeParam, clickLengthUs) == 16);
static_assert(offsetof(MetronomeParam, usPerBeat) == 20);
static_assert(offsetof(MetronomeParam, barPhase) == 24);

// Settings bits.
constexpr uint32_t kFlags2ClickPlaying = 0x10000000;
constexpr uint32_t kFlags2ClickRecording = 0x8000000;
constexpr uint32_t kFlags6MidiMetronome = 0x4;
constexpr uint32_t kFlags6ClickOnlyCountIn = 0x800;
constexpr uint32_t kFlagsPunch = 0x4;
constexpr uint32_t kSyncFlagsClockOut = 0x100;
constexpr uint32_t kSyncFlagsClockOutOn = 0x2000000;
// pi_Flags: a count-in runs before the project's record start.
constexpr uint32_t kPiCountIn = 0x8000000;
// MetronomeBlock flags.
constexpr unsigned kMetronome16Bit = 0x1;
constexpr unsigned kMetronomeMidiClock = 0x4;
constexpr int kMetronomeClickUs = 50000;

// What the metronome reads of the engine and recording (installed at
// start-up by InstallMetronomeServices, engine/MidiPlaybackLink.h; the
// click loader by the formats layer). Unset entries answer: nothing plays
// or records, no record input, float output, blocks of 1024 frames, no
// click file can be read. Play speed, ASIO latency, record start, edit
// range and record options come from midiPlaybackServices().
struct MetronomeServices {
  bool (*playbackRunning)() = nullptr;
  bool (*recordingRuns)() = nullptr;
  bool (*isVipRecording)(ProjektInfo* project) = nullptr;  // IsVipRecording
  // The running play position of that project; -1 when it does not play.
  int64_t (*playPosition)(ProjektInfo* project) = nullptr;
  // The position of the project's record input; -1 without one.
  int64_t (*recordInputPosition)(ProjektInfo* project) = nullptr;
  int (*audioOutputFormat)() = nullptr;  // 1 16-bit stereo, 2 float stereo
  int (*audioBlockFrames)() = nullptr;
  // The recording state's start and second stored position (punch count-in).
  void (*setRecordStartPositions)(int64_t start, int64_t second) = nullptr;
  // Opens a sound file as a wave project and reads its first track: stereo
  // float frames (a mono file on both sides) in memory of MyGlobalAllocMemPtr
  // type 13, or null for an empty or unreadable file. Main thread.
  float* (*loadWave)(const char* path, int* frames) = nullptr;
};
MetronomeServices& metronomeServices();

// The metronome state.
struct MetronomeState {
  uint32_t stateWord = 0;  // bit 0: the metronome or MIDI clock holds the engine clock
  int32_t clickOffset = 0;
  int32_t countInClicks = 0;
  int64_t countInStart = -1;
  int64_t countInRecordStart = -1;  // the record start the count-in leads to
  MarkerListEntry countInTempo{};
  bool countInTempoValid = false;
  double countInTempoPosition = 0;  // the count-in's first bar, by the record
  int32_t countInFirstBar = 0;
  bool countInFirstClick = false;  // the count-in's first click is still to come
  double clickMs = 0;
  double clockMs = 0;
  int64_t lastClick = -1;
  int64_t lastClock = -1;
  float* sounds[2] = {nullptr, nullptr};
  int32_t soundFrames[2] = {0, 0};
  int running = 0;  // the sound mixing on (1 or 2), 0 none
  int32_t runningMixed = 0;
  int64_t savedRangeStart = -1;  // the range start before an empty range was set
  int32_t openOutput = -1;       // the metronome output this module opened, -1 none
};
MetronomeState& metronomeState();

void UpdateMetronomeParameters(ProjektInfo* project, int64_t position, int offset);
// Opens the metronome output once; StopMetronome closes it again.
void OpenMetronomeOutput(ProjektInfo* project);
int EnsureMidiOutputRunning(ProjektInfo* project);
void StopMetronome(bool stopMidi);
void SetAudioClickEnabled(ProjektInfo* project, bool on);
bool IsClickOnForProject(ProjektInfo* project);
bool IsAudioClickActive();
int ComputeCountIn(ProjektInfo* project, int64_t* preRoll);
int MetronomeBlock(ProjektInfo* project, MidiPlayUnit* unit, void* buffer, int frames,
                   int64_t position, unsigned flags);
void LoadClickWaves();
float* LoadClickWave(const char* path, int* frames);
void ResetClickState();
int MixClick(int sound, int start, void* buffer, int frames, int offset, bool sixteenBit);
// The click and clock times start at the engine clock's window start.
void ResetMetronomeClock();
// The click sounds are let go (tests; the program keeps them for its life).
void FreeClickWaves();

// The record start's name for ComputeCountIn.
inline int GetCountInSamples(ProjektInfo* project, int64_t* preRoll) {
  return ComputeCountIn(project, preRoll);
}
