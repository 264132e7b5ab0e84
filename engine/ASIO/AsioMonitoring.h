// Input monitoring through the engine: the switch that turns it on and off,
// a project's monitoring mode, and the monitoring matrix of gains from every
// source (input channel, track side, instrument output) to every destination
// (output channel, instrument column) that the buffer switch mixes with.
//
// The mixer side describes the monitored project's tracks in a
// MonitorProject (installed with SetMonitorProjectSource); the matrix is
// rebuilt from it on the main thread whenever routing, volume, pan, sends,
// solo, arming or instruments change. The entry count is published last and
// set to 0 under the device lock before a rebuild of another size, so the
// switch never reads a half-built matrix.
#pragma once

#include <atomic>
#include <cstdint>

struct ProjektInfo;

constexpr uint32_t kTrackSolo = 0x4;
constexpr uint32_t kTrackArmed = 0x100;
constexpr uint32_t kTrackInputMonitoring = 0x800;
constexpr uint32_t kTrackSurround = 0x10000;
constexpr uint32_t kTrackLiveSilent = 0x80000;
constexpr uint32_t kTypeToBusTrack = 0x1;
constexpr uint32_t kTypeBusMask = 0x6;
constexpr uint32_t kTypeInstrumentFed = 0x200;
constexpr uint32_t kProjectMonitoringOn = 0x20;

struct MonitorSend {
  int32_t target;  // track index
  uint32_t flags;  // 1 disabled, 2 post (letter 'J')
  float gain;
};

// One track as the monitoring matrix and the live pass see it.
struct MonitorTrack {
  uint32_t flags = 0;     // kTrack* bits of the track flag word
  uint32_t typeWord = 0;  // kType* bits
  int32_t inputPair = -1;
  int32_t inputKind = 0;  // 0 stereo, 1 left, 2 right, 8 mono sum
  bool inputSettingsComplete = false;
  int32_t firstMonitorSetting = 0;
  bool muted = false;  // muted for monitoring
  int32_t volume[2] = {32767, 32767};
  int32_t pan = 0;
  const char* chain = "GIKJ";
  const MonitorSend* sends = nullptr;
  int32_t sendCount = 0;
  int32_t output = 0;  // output pair, or the target track with kTypeToBusTrack; -2 none
  // Instrument outputs (flat numbers) that feed the track; -1 unused.
  int32_t instrumentOutputs[4] = {-1, -1, -1, -1};
  bool isMasterTrack = false;     // the master section's own channel settings
  bool isLiveInputTrack = false;  // its channel settings have bit 0x20000
  bool desynchronise = false;     // its monitoring set-up asks for a room number
  int32_t roomNumber = 0;         // written by UpdateMonitoringMatrix
};

struct MonitorProject {
  MonitorTrack* tracks = nullptr;
  int32_t trackCount = 0;
  int32_t instrumentOutputs = 0;  // G
  bool liveInputMode = false;
  bool playing = false;
  uint32_t monitoringFlags = 0;  // kProjectMonitoringOn
  int32_t masterOutputPair = -1;
  int32_t masterVolume[2] = {32767, -131072};  // -131072: right follows left
  // The master section has flag 0x20000: in the live input mode the tracks
  // on its output pair reach it through the live-input track.
  bool masterThroughLiveInput = false;
};

// The description of a project; null when it has none to give.
void SetMonitorProjectSource(MonitorProject* (*source)(ProjektInfo* project));
MonitorProject* GetMonitorProject(ProjektInfo* project);
bool MonitorProjectSourceInstalled();

void SetLiveInputMonitoring(int on);
void UpdateMonitoringMatrix(ProjektInfo* project, int mode);
void UpdateTrackMonitoring(ProjektInfo* project, int on);
// Applies a monitoring mode: a bit (0x40000 track-based, 0x80000000,
// 0x100000) or a dialog's list code -1 .. -4 (below -4: 0, off).
void SetInputMonitoringMode(int mode);
// Switches off the engine monitoring of every input unit (the record
// side's); unset: nothing to switch off.
void SetInputUnitMonitoringOff(void (*off)());
// Fills `matrix` (zeroed, (I + 2T + G) × (O + G)) for `inputs` I and
// `outputs` O; 1 on success, 0 when the work rows cannot be had.
int BuildMonitoringMatrix(MonitorProject& project, float* matrix, int32_t instrumentOutputs, int on,
                          int32_t inputs, int32_t outputs);

// The published matrix for the buffer switch: its entries and count (0
// while none is usable). Driver thread.
const float* AsioMonitoringMatrix(int32_t* count);
// Columns of the matrix: O + G.
int32_t AsioMonitoringColumns();
// Main thread: frees the matrix, the spare and the work rows.
void FreeMonitoringMatrix();
