// The record run-time state that the input units, the data path and the
// wave-in handler share, and the hooks through which they reach what the
// record start, the record stop, the record dialog and the multitrack record
// window own (higher in the program, or not built yet).
//
// Main thread, except where a word says otherwise: the flags read by the
// record thread and the buffer switch are atomics.
#pragma once

#include <atomic>
#include <cstdint>

struct ProjektInfo;
struct InputDeviceEntry;
class VideoExport2;

// RecordRunning is the engine's RecordingRunning word (engine/PlayUnit.h):
// the record thread allocates overflow buffers only while it is set.
extern std::atomic<int>& RecordRunning;
extern std::atomic<int> RecordPaused;
extern std::atomic<int> StopRequested;
extern std::atomic<int> OverloadStop;
extern std::atomic<int> DiskFullStop;
extern int WaitingForSync;
extern int MidiOnlyRecording;
extern int MonitoringOpen;
extern int MonitoringUnitsHeld;
extern ProjektInfo* RecordingProject;
// Bits: 0x1 wave/MIDI sync, 0x4 monitoring on, 0x200 the last monitoring
// open failed, 0x10000 a record start runs, 0x40000 record length limit,
// 0x80000 timed start, 0x10000000 monitoring through the track effects.
extern std::atomic<uint32_t> RunFlags;
// The record state word (0x2/0x4 VIP recording, 0x8 punched in, 0x80 punch
// pending, 0x200 refresh sizes, ...).
extern std::atomic<uint32_t> sb_RecordState;
// Bit 0x2 24-bit, 0x4 32-bit recording chosen.
extern uint32_t RecordSampleFormat;
// The encoder of a compressed record format (record/RecordFormat.h); null
// for wave.
extern VideoExport2* RecordEncoder;
// The record dialog's RAM/HD choice and channel mode (while it is closed:
// the remembered ones).
extern int RecordDialogRam;
extern int RecordDialogChannelMode;

// The ratio of device frames to stored frames and its two factors.
extern double RecordRateRatio;
extern double RecordSpeedFactor;
extern double RecordRateFactor;
// Rate adaptation time (ms) since the last measurement and the load (%).
extern int32_t RecordCpuTime;
extern int32_t RecordCpuLoad;
// The time spent in the wave-in handler (ms, accumulated).
extern int32_t WaveInHandlerTime;

// What the recording needs of the record start and stop, the record dialog,
// the multitrack record window and the live take objects. Unset entries:
// no dialog, no window, and the stop ends the recording by stopping the
// project's units (StopInputUnitsOfProject).
struct RecordEngineHooks {
  // The record stop (StopRecording) of a project; with 1 the normal stop.
  void (*stopRecording)(ProjektInfo* project, int normal) = nullptr;
  // The record dialog: whether it is open, its StopRecordCommand, its time
  // display (record ms) and the caption / record time texts.
  bool (*recordDialogOpen)() = nullptr;
  void (*dialogStopRecordCommand)() = nullptr;
  void (*dialogRecordTime)(double recordMs) = nullptr;
  // The multitrack record window: open, its end of recording, its display.
  bool (*multitrackWindowOpen)() = nullptr;
  void (*multitrackEnd)() = nullptr;
  void (*multitrackElapsed)(int64_t frames) = nullptr;
  // Text 146 of both windows ("Wait for PunchIn") and their caption.
  void (*recordTimeText)(const char* text) = nullptr;
  void (*recordCaption)(const char* text) = nullptr;
  // The live take objects (UpdateRecordObjects).
  void (*updateRecordObjects)(ProjektInfo* project) = nullptr;
  // The position displays of a project (UpdatePositionDisplays).
  void (*updatePositionDisplays)(ProjektInfo* project) = nullptr;
  // The per-target punch decision for a buffer of `frames` (UpdatePunchState):
  // 1 writes the buffer. first: the first target asked.
  int (*updatePunchState)(InputDeviceEntry* unit, int target, int otherOff, int64_t frames,
                          int first) = nullptr;
  // Told after every record page that reached a take file (tests, the
  // recording's own status); any thread.
  void (*takePageCommitted)(InputDeviceEntry* unit, int target, int64_t dataBytes) = nullptr;
};
RecordEngineHooks& recordEngineHooks();

// Ends the recording of a project the way the stop does when no record
// dialog and no record stop are installed: every started unit of the
// project is stopped, RecordRunning cleared.
void StopInputUnitsOfProject(ProjektInfo* project);
