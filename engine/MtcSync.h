// MTC and MIDI clock synchronisation on the 1 ms periodic timer.
//
// As master, SyncTimerCallback (every ms on the timer thread of
// platform/base) sends MIDI clock (0xF8) and MTC quarter frames (0xF1) when
// due, locked to the audio clock by SyncFollowAudioClock. As slave,
// SyncMidiInMessage (from the MIDI-in callback) assembles incoming quarter
// frames, chases prepared units when the incoming time reaches the start
// offset, and CheckSyncStop detects a master that stopped.
//
// The sync variables are plain values with one writer each (timer thread,
// MIDI-in callback, audio callback), as the engine shares them. The clock
// is injectable (SyncHooks::now), so tests drive time themselves.
#pragma once

#include <atomic>
#include <cstdint>

struct PlayUnit;
struct ProjektInfo;

// Sync state word bits.
constexpr uint32_t kSyncRunning = 0x1;
constexpr uint32_t kSyncClockOut = 0x2;
constexpr uint32_t kSyncMtcOut = 0x4;
constexpr uint32_t kSyncRecording = 0x8;
constexpr uint32_t kSyncClockIn = 0x10;
constexpr uint32_t kSyncMtcIn = 0x20;
constexpr uint32_t kSyncVarispeed = 0x40;
constexpr uint32_t kSyncRecordChased = 0x80;
constexpr uint32_t kSync2997 = 0x200;
constexpr uint32_t kSyncBufferCount = 0x400;
constexpr uint32_t kSyncMtcWhileStopped = 0x2000;

// Messages to the main frame.
constexpr uint32_t kSyncMessage = 963;
constexpr uint32_t kSyncMtcFrameMessage = 20824;
constexpr uint32_t kSyncStopMessage = 20826;

extern std::atomic<uint32_t> SyncStateWord;
// The running copy of "SyncFlags" (0x1 MTC in, 0x2 clock in, 0x100 clock
// out, 0x800 MTC out, 0x2000000 no clock output, ...).
extern std::atomic<uint32_t> SyncRunFlags;

struct SmpteTime {
  int hours = 0, minutes = 0, seconds = 0, frames = 0;
  bool operator==(const SmpteTime&) const = default;
};

// Frames per second and frame length of an SMPTE type (2 30, 3 30 drop,
// 4 25, 5 24, 6 29.97); the nominal 30 for an unknown type.
int SmpteFramesPerSecond(int type);
double SmpteFrameLengthMs(int type);
// Milliseconds of a time (drop frame counts real frames) and back, rounded.
double SmpteTimeToMs(const SmpteTime& time, int type);
SmpteTime MsToSmpteTime(double ms, int type);
// Moves a time on by `frames`, with carry and the drop-frame skip (frames
// 0 and 1 at the start of each minute not divisible by 10, type 3).
void AdvanceSmpteTime(SmpteTime& time, int frames, int type);

// What the sync engine needs of the program; unset entries fall back to
// the real clock, SendMidiShortMessage and the main frame's message queue.
struct SyncHooks {
  uint32_t (*now)() = nullptr;
  void (*sendShort)(uint32_t message, int port) = nullptr;
  void (*post)(uint32_t message, uintptr_t wParam, intptr_t lParam) = nullptr;
  void (*flashLed)(int lamp) = nullptr;
  // Chase starts of prepared units: how many started.
  int (*startRecordingUnits)() = nullptr;
  int (*startPlaybackUnits)() = nullptr;
  // The device state word of the wave layer (bit 1: inputs being set up).
  uint32_t (*deviceState)() = nullptr;
};
SyncHooks& syncHooks();

struct SyncSettings {
  int noLoopedSyncTimecode = 0;  // "NoLoopedSyncTimecode"
};
SyncSettings& syncSettings();
// Takes "NoLoopedSyncTimecode" from the loaded main settings.
void ReadSyncSettings();

// The system's current MIDI and synchronisation settings in the form a
// project's info record stores them: bytes 684-763 and 1536-1559 of the
// 1560-byte record. CurrentSyncGroup copies them into such a record (a new
// project's, or the reader's defaults); ApplyProjectSyncSettings makes a
// project's group the current one, dropping the flags of its word 684 that
// need MIDI inputs (0x1 MTC in, 0x2 clock in) or outputs (0x100 clock out,
// 0x800 MTC out) when the system has none. The group is copied whole, so
// `force` (apply even an unchanged group) changes nothing here.
void CurrentSyncGroup(uint8_t* info);
void ApplyProjectSyncSettings(const ProjektInfo* project, int force);

struct ReceivedMtcFrame {
  int32_t size = sizeof(ReceivedMtcFrame);
  int32_t valid = 0;
  int32_t smpteType = 0;
  uint32_t packed = 0;
  double ms = 0.0;
  uint32_t arrival = 0;
};

void SetupSync(ProjektInfo* project, uint32_t modeBits, int rate, double tempo, int smpteType,
               double startMs, double gain, double offsetMs);
int StartSyncTimer();
int StopSyncTimer();
void SyncTimerCallback();
// Starts the clock and MTC outputs (for the clock-master unit only when a
// unit is given).
void StartSyncOutput(PlayUnit* unit);
void StartSyncOutputs();
void SyncFollowAudioClock(PlayUnit* unit, int64_t position, int frames);
// The same for a recording clock master (re-anchored also while recording;
// follow and stop detection only while recording is chased).
void SyncFollowRecordClock(int64_t position, int frames);
// The chase starts due at the next buffer of the low-latency driver (run-time
// flags 0x80000 and 0x100000); `count` becomes the sample counter.
void ChaseStartRecording(int64_t count);
void ChaseStartPlayback(int64_t count);
// A message of a synchronisation input, with the MIDI time stamp.
void SyncMidiInMessage(uint32_t message, uint32_t timestamp);
void CheckSyncStop(bool recording);
void ForceSyncStop();
ProjektInfo* GetSyncProject();
// The synchronisation output re-set: project (null: none), mode bits, rate,
// tempo (<= 0: 120), SMPTE type 2..6 and the start offset; the offset word
// and the whole offset are the stored time-code offset. The varispeed gain
// stays as it is.
void SetSyncOutputState(ProjektInfo* project, uint32_t flags, int sampleRate, double tempo,
                        int smpteType, double startMs, int offsetWord, int offset);
// A project that goes: the sync output no longer follows it (the timer
// reads the project's loop).
void ReleaseSyncProject(ProjektInfo* project);
void SetSyncBufferCountMode(int flag);

// Read-outs for the transport and tests.
double SyncSpeedFactor();
float SyncMeasuredDeviation();
double SyncVarispeedGain();
double SyncClockIntervalMs();
SmpteTime SyncOutputTime();
uint32_t SyncIncomingPacked();
double SyncIncomingMs();
const ReceivedMtcFrame* SyncReceivedFrames();  // 64 entries
