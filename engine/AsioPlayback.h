// The device layer's part of the low-latency driver mode that needs the
// driver host: the driver services behind the layer's opens, rates and
// positions, the ASIO-playback-running and ASIO-recording-active flags that
// the buffer switch reads, the playback start and the stop handshake.
//
// Main thread unless said otherwise.
#pragma once

#include <atomic>
#include <cstdint>

struct PlayUnit;
struct ProjektInfo;

// Read by the buffer switch (any thread).
extern std::atomic<int> AsioPlaybackRunning;
extern std::atomic<int> AsioRecordingActive;

// Installs the driver host as the device layer's driver services
// (asioDeviceServices): opens go through EnsureAsioOpen with its fallback.
void InstallAsioDeviceServices();

// ASIO mode only: the playback start after the units started. Zeroes the
// relative counter and (under the device lock unless flags 0x200000 says
// the caller holds it) the lost-buffer count, sets the playback-running
// flag and with flags 0x100 the recording-active flag; with a project it
// waits at most 500 ms for the driver to reach the start position and
// starts the sync outputs of the project's main unit.
void StartAsioPlayback(ProjektInfo* project, unsigned flags);

// The stop of DLLwaveOutReset in ASIO mode: while playback runs on a
// running driver (and "NoPlayStartStopFades" is 0), sets the switch's stop
// countdown (1000 in the live input mode, else 1) under the device lock
// and waits at most 500 ms for the switch to signal that it faded out.
// Then the playback-running flag is cleared.
void AsioStopHandshake(PlayUnit* unit);
