// Input monitoring: the input units of a VIP's record-armed tracks opened
// and started without recording, so that the engine passes the inputs
// through and the track meters show the input levels. Opens, restarts and
// closes those units around playback and recording, answers whether a
// track's input is audible now, and computes the record latency offset.
//
// The tracks are those the mixer describes for the monitoring matrix
// (engine/ASIO/AsioMonitoring.h, MonitorProject): flags (kTrackArmed,
// kTrackInputMonitoring), input pair and input kind. Without a description
// no track is armed and nothing opens.
//
// Main thread, except GetTrackInputLevels (any thread, reads words).
#pragma once

#include <cstdint>

struct ProjektInfo;
struct InputDeviceEntry;
struct MonitorTrack;

constexpr int kMonitoringBufferFrames = 4096;
constexpr int kMonitoringBufferCount = 8;
constexpr int kMonitoringOpenError = 21;

// The monitoring error code (21 after a failed open, else 0) and the
// failing device (-1 none).
extern int MonitoringErrorCode;
extern int MonitoringFailedDevice;

void OpenInputMonitoringDevices(ProjektInfo* project, int rate, int switchDirect);
void CloseInputMonitoringDevices(ProjektInfo* project, int switchDirect);
void StartInputMonitoring(ProjektInfo* project);
int AreMonitoringDevicesOpen();
void AssignMonitorTracks(ProjektInfo* project);
void UpdateInputLevels(InputDeviceEntry* unit, int left, int right);
// The input levels UpdateInputLevels gave a track (the meters read them).
void GetTrackInputLevels(ProjektInfo* project, int track, int* left, int* right);

int IsRecordingNow(int requireMultitrack);
int IsProjectRecordingNow(ProjektInfo* project);
int GetMonitoringState(int type);
int TrackMonitorsInput(const MonitorTrack* track, int mode);
int IsAsioDirectMonitorInRecordMode();
int IsInputMonitoringOff();
int GetRecordLatencyOffset(ProjektInfo* project, int track);
// The driver rate message, direct monitoring and zero-latency monitoring
// have no counterpart on the devices here: nothing switches and each call
// answers 0 (unsupported).
int SetInputRateCorrection(InputDeviceEntry* unit, double factor);
int SetAsioDirectMonitoring(int on, int force);
int SetZeroLatencyMonitoring(int on);

// What the monitoring needs of the engine and the transport. Unset: the
// engine's state word says whether it is busy, its playback word whether
// anything plays, and the waits dispatch no message.
struct MonitoringHooks {
  bool (*engineBusy)() = nullptr;  // the engine's busy bits 0x1E
  bool (*playbackRuns)() = nullptr;
  // One pending window message dispatched (the wait passes).
  void (*dispatchOneMessage)() = nullptr;
};
MonitoringHooks& monitoringHooks();

// SetInputUnitMonitoringOff and the meters' input levels; start-up.
void InstallInputMonitoringHooks();
bool InputUnitMonitoringOffInstalled();
