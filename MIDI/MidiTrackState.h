// A track's MIDI play state (which notes sound, which channels and keys
// were played, the sustain pedals), the release of hanging notes, the
// program and bank of a track, and the reset of every MIDI output (panic).
//
// Threads: playback counts notes (CountTrackNote) on the playback thread;
// releases run on the thread that stops or relocates playback. The note
// counts and the flags word are relaxed atomics, so the two never race; a
// release may miss a note counted at the same instant, as before. The port
// tables are read, never changed, here.
//
// Output goes through the MIDI engine of platform/midi (jobs and immediate
// events), the routes of the audio I/O layer (MidiIoServices) or, when
// bouncing, into the bounce's destination.
#pragma once

#include <atomic>
#include <cstdint>

struct BounceContext;
struct PlayListEntry;
struct ProjektInfo;
struct SampleInfo;

// The chase snapshot of one output (MIDI/MidiPlayback.h fills it): the last
// value of every controller, the velocity of every sounding note, program,
// channel pressure and 14-bit pitch bend per channel (0xFF / 0xFFFF unset),
// and the arrangement time in ms of the event that set each value, in the
// slots kMidiStatus...Slot. Reset sets the values to all 0xFF bytes and the
// times to kMidiStatusUnsetTime (all 0x80 bytes: a large negative time), so
// any event found by a chase replaces them.
constexpr int32_t kMidiStatusUnsetTime = static_cast<int32_t>(0x80808080u);
constexpr int kMidiStatusNoteSlot = 2048;
constexpr int kMidiStatusProgramSlot = 4096;
constexpr int kMidiStatusPressureSlot = 4112;
constexpr int kMidiStatusBendSlot = 4128;
constexpr int kMidiStatusSlots = 4144;
class MIDIStatusStruct {
 public:
  MIDIStatusStruct() { Reset(); }
  virtual ~MIDIStatusStruct() = default;
  void Reset();

  uint8_t controller[16][128];
  uint8_t noteVelocity[16][128];
  uint8_t program[16];
  uint8_t pressure[16];
  uint16_t pitchBend[16];
  int32_t eventTime[kMidiStatusSlots];
};

constexpr uint32_t kMidiStateCounting = 0x1;     // stateFlags: notes are counted
constexpr uint32_t kMidiStateSustainShift = 16;  // stateFlags bits 16..31: sustain held
constexpr int kMaxNoteOffsPerKey = 64;

struct MidiTrackState {
  std::atomic<uint32_t> stateFlags;
  std::atomic<uint8_t> noteCount[16][128];
  uint32_t playWord;
  uint8_t playArea[16384];
  MIDIStatusStruct status;
  uint8_t routeA;
  uint8_t routeB;
  uint8_t notePlayed[16][128];
  uint8_t channelPlayed[16];
  SampleInfo* track;
  uint8_t enabled;
};

// The track's state, made (InitMidiTrackState) when create is set and
// there is none; null without memory.
MidiTrackState* GetMidiTrackState(SampleInfo* track, bool create);
// Sets the state up (counts, marks and flags 0, tables as above, enabled).
MidiTrackState* InitMidiTrackState(SampleInfo* track);
// Zeroes the note and channel marks and the track's used-channel mask and
// routing flag.
void ClearTrackNoteMarks(SampleInfo* track);

void SetTrackMidiChannelFlag(SampleInfo* track, int channel);
void SetTrackChannelsFromMask(SampleInfo* track, uint32_t mask);
void SetTrackNotePlayed(MidiTrackState* state, int channel, int key);
void SetTrackRouteBytes(SampleInfo* track, const uint16_t* instrumentInput);

// Playback thread: counts a note-on (up) or note-off (down) of the state,
// and a sustain pedal change. Never blocks or allocates.
void CountTrackNote(MidiTrackState* state, int channel, int key, bool on);
void SetTrackSustain(MidiTrackState* state, int channel, bool held);

// Releases: see the functions' names. Ports are output ports of the tables.
void ReleaseTrackNotes(ProjektInfo* project, SampleInfo* track, BounceContext* context);
void ReleaseTrackAllNotes(ProjektInfo* project, SampleInfo* track, BounceContext* context);
void ReleaseTrackNotesAt(ProjektInfo* project, int64_t position, SampleInfo* track, int port,
                         uint32_t channelMask, BounceContext* context);
int ReleaseNotesOfOtherTracks(ProjektInfo* project, int64_t position, uint32_t channelMask,
                              bool marksOnly, int exceptTrack);
// True (and the track's notes released at the position) when the position
// lies before `end` and at or after `start`, or the object's MIDI map has
// flag 0x10.
bool ReleaseNotesAtObjectEnd(ProjektInfo* project, SampleInfo* track, PlayListEntry* object,
                             int64_t position, int64_t start, int64_t end, int port,
                             BounceContext* context);
int ReleaseAllHangingNotes(ProjektInfo* project);

// Resets one output port (port >= 0, through the map) or all (-1); see
// Algorithms of the panic. All ports: 1 when done, 0 when cut short with
// Escape; one port: the engine's stop result.
int MidiPanicAllPorts(ProjektInfo* project, int port, bool noteOffs);

// Bank select (when both bank bytes are set) and program change of the
// track: through its route when live, else straight to its output port, or
// into the bounce.
void SendTrackProgramAndBank(SampleInfo* track, bool live, BounceContext* context);

// Where the play state is read: whether MIDI plays (the engine's timer
// runs) and the play start and MIDI time offset for position releases.
struct MidiPlayClock {
  bool (*playing)() = nullptr;                   // unset: the engine's timer runs
  uint32_t (*currentMs)() = nullptr;             // unset: the engine's position
  int64_t (*playStart)(ProjektInfo*) = nullptr;  // unset: 0
  int32_t (*timeOffsetMs)() = nullptr;           // unset: 0
};
MidiPlayClock& midiPlayClock();
