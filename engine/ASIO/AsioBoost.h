// The boost of the driver thread. The kernel-mode boost driver of the
// original design has no counterpart here; what stands in for it is a
// request for real-time scheduling of the calling (driver) thread. The
// setting "NoASIOBoost" (id 94) still switches it off.
//
// StartAsioBoostDriver runs on the driver thread inside the first real
// buffer switch (mode 0) or on the main thread in the silent pre-run (mode
// 0x1010, install only: nothing to install here). When real-time scheduling
// is refused, "ASIO Boost Driver not started" is logged; the driver thread
// never writes the log itself, the main thread does (FlushAsioBoostLog).
#pragma once

#include <cstdint>

constexpr int32_t kAsioBoostInstallOnly = 0x1010;

// command 'b', 'w' or 'd'. Never blocks, never allocates.
void StartAsioBoostDriver(char command, int32_t mode);
// Main thread: writes a pending "not started" line to the program log.
void FlushAsioBoostLog();
// How many boost requests were made and how many got real-time scheduling.
int32_t AsioBoostRequests();
int32_t AsioBoostGranted();
